#include <benchmark/benchmark.h>

#include "bench/BenchSubjects.h"

// The floor of the effect's cost: JUCE's oversampling up and straight back down, with exactly
// the stages the saturation stage uses at the host rate, on the same audio the processor gets.
// Arguments: host rate in Hz, block size.
static void BM_OversamplingFloor (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    const auto blockSize = (int) state.range (1);
    OversamplingFloor oversamplingFloor (sampleRate, blockSize);

    for (auto _ : state)
        oversamplingFloor.processNextBlock();

    setRealtimeCounter (state, blockSize, sampleRate);
}
BENCHMARK (BM_OversamplingFloor)->ArgNames ({ "rate", "block" })->ArgsProduct (realtimeCases);
