#include <benchmark/benchmark.h>

#include "dsp/SaturationStage.h"

// The saturation stage against the bare oversampling it is built on, at 48 kHz stereo. Both
// report "realtime": seconds of audio processed per second of CPU. Their ratio is what the model,
// the blend and the compressor add to the filters.

namespace
{
    constexpr double benchRate = 48000.0;

    /** One block of stereo noise at about -6 dBFS, copied in before each run so both benchmarks
        do the same copying.
    */
    juce::AudioBuffer<double> makeNoiseBlock (int blockSize)
    {
        juce::AudioBuffer<double> source (2, blockSize);
        juce::Random random (1);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                source.setSample (c, i, 0.5 * (2.0 * random.nextDouble() - 1.0));

        return source;
    }

    void setRealtimeCounter (benchmark::State& state, int blockSize)
    {
        state.counters["realtime"] = benchmark::Counter ((double) blockSize / benchRate,
                                                         benchmark::Counter::kIsIterationInvariantRate);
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

    setRealtimeCounter (state, blockSize);
}
BENCHMARK (BM_SaturationStage)->ArgNames ({ "soft", "block" })->ArgsProduct ({ { 0, 1 }, { 64, 512 } });

// Argument: block size.
static void BM_BareOversampling (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);

    auto oversampling = createOversampling (benchRate, 2);
    oversampling->initProcessing ((size_t) blockSize);
    oversampling->reset();

    const auto source = makeNoiseBlock (blockSize);
    juce::AudioBuffer<double> buffer (2, blockSize);

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, source, c, 0, blockSize);

        juce::dsp::AudioBlock<double> block (buffer);
        auto up = oversampling->processSamplesUp (block);
        benchmark::DoNotOptimize (up.getChannelPointer (0));
        oversampling->processSamplesDown (block);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    setRealtimeCounter (state, blockSize);
}
BENCHMARK (BM_BareOversampling)->ArgName ("block")->Arg (64)->Arg (512);
