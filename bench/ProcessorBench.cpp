#include <benchmark/benchmark.h>

#include "processor/PluginProcessor.h"

// Realtime factor of the whole processor: seconds of audio per second of CPU.
static void BM_ProcessorDefaults (benchmark::State& state)
{
    constexpr double sampleRate = 48000.0;
    const auto blockSize = (int) state.range (0);

    HalvaneAudioProcessor processor;
    processor.enableAllBuses();
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (1);

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));

        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["realtime"] = benchmark::Counter ((double) blockSize / sampleRate,
                                                     benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (BM_ProcessorDefaults)->Arg (64)->Arg (512);
