#include <benchmark/benchmark.h>

#include "bench/BenchSignals.h"
#include "dsp/SaturationStage.h"

// The floor of the effect's cost: JUCE's oversampling up and straight back down, with exactly
// the stages the saturation stage uses at the host rate, on the same audio the processor gets.
// Arguments: host rate in Hz, block size.
static void BM_OversamplingFloor (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    const auto blockSize = (int) state.range (1);

    auto oversampling = createOversampling (sampleRate, 2);
    oversampling->initProcessing ((size_t) blockSize);
    oversampling->reset();

    const auto noise = makePinkNoise();
    juce::AudioBuffer<double> buffer (2, blockSize);
    int position = 0;

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, noise, c, position, blockSize);

        position = (position + blockSize) % noise.getNumSamples();

        juce::dsp::AudioBlock<double> block (buffer);
        auto up = oversampling->processSamplesUp (block);
        benchmark::DoNotOptimize (up.getChannelPointer (0));
        oversampling->processSamplesDown (block);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    setRealtimeCounter (state, blockSize, sampleRate);
}
BENCHMARK (BM_OversamplingFloor)->ArgNames ({ "rate", "block" })->ArgsProduct (realtimeCases);
