#include <benchmark/benchmark.h>

#include "bench/BenchSubjects.h"

#include <chrono>

// The whole processor with every stage doing work (see ProcessorWithEveryStageOn).
// Arguments: host rate in Hz, block size.
static void BM_ProcessorAllStages (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    const auto blockSize = (int) state.range (1);
    ProcessorWithEveryStageOn processor (sampleRate, blockSize);

    for (auto _ : state)
        processor.processNextBlock();

    setRealtimeCounter (state, blockSize, sampleRate);
}
BENCHMARK (BM_ProcessorAllStages)->ArgNames ({ "rate", "block" })->ArgsProduct (realtimeCases);

// The processor and its floor block by block in turn, each block timed: a change in the
// machine's load falls on both alike, so their ratio ("ratio", processor time over floor time)
// holds steady where two separate runs would not. Arguments: host rate in Hz, block size.
static void BM_ProcessorAgainstFloor (benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;

    const auto sampleRate = (double) state.range (0);
    const auto blockSize = (int) state.range (1);
    OversamplingFloor oversamplingFloor (sampleRate, blockSize);
    ProcessorWithEveryStageOn processor (sampleRate, blockSize);
    Clock::duration floorTime {}, processorTime {};

    for (auto _ : state)
    {
        const auto start = Clock::now();
        oversamplingFloor.processNextBlock();
        const auto middle = Clock::now();
        processor.processNextBlock();
        const auto end = Clock::now();

        floorTime += middle - start;
        processorTime += end - middle;
    }

    state.counters["ratio"] = std::chrono::duration<double> (processorTime).count()
                            / std::chrono::duration<double> (floorTime).count();
}
BENCHMARK (BM_ProcessorAgainstFloor)->ArgNames ({ "rate", "block" })->ArgsProduct (realtimeCases);
