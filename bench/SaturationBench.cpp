#include <benchmark/benchmark.h>

#include "bench/BenchSignals.h"
#include "dsp/SaturationStage.h"

// The saturation stage alone at 48 kHz stereo. It reports "realtime": seconds of audio processed
// per second of CPU. Set beside BM_OversamplingFloor at 48 kHz, the ratio is what the model, the
// blend and the compressor add to the oversampling filters they sit between.

namespace
{
    constexpr double benchRate = 48000.0;

    /** One block of stereo noise at about -6 dBFS, copied in before each run as the
        oversampling floor copies its input. */
    juce::AudioBuffer<double> makeNoiseBlock (int blockSize)
    {
        juce::AudioBuffer<double> source (2, blockSize);
        juce::Random random (1);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                source.setSample (c, i, 0.5 * (2.0 * random.nextDouble() - 1.0));

        return source;
    }
}

// Arguments: soft mode (0 or 1), block size.
static void BM_SaturationStage (benchmark::State& state)
{
    const auto softMode = state.range (0) != 0;
    const auto blockSize = (int) state.range (1);

    SaturationStage stage;

    for (auto* channel : stage.channels)
    {
        channel->setDrive (10.0);
        channel->softMode = softMode;
    }

    stage.compressor.thresholdDb = -12.0;
    stage.compressor.amount = 0.5;
    stage.compressor.attackTime = 0.0003;
    stage.compressor.releaseTime = 0.25;
    stage.compressor.linkChannels = true;
    stage.compressor.updateCoefficients();
    stage.prepare ({ benchRate, (juce::uint32) blockSize, 2 });

    const auto source = makeNoiseBlock (blockSize);
    juce::AudioBuffer<double> buffer (2, blockSize);

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, source, c, 0, blockSize);

        juce::dsp::AudioBlock<double> block (buffer);
        stage.process (juce::dsp::ProcessContextReplacing<double> (block));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    setRealtimeCounter (state, blockSize, benchRate);
}
BENCHMARK (BM_SaturationStage)->ArgNames ({ "soft", "block" })->ArgsProduct ({ { 0, 1 }, { 64, 512 } });
