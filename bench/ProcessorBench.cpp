#include <benchmark/benchmark.h>

#include "bench/BenchSignals.h"
#include "processor/PluginProcessor.h"

namespace
{
    void setPlainValue (HalvaneAudioProcessor& processor, const juce::String& id, float plainValue)
    {
        auto* parameter = processor.apvts.getParameter (id);
        jassert (parameter != nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }
}

// The whole processor with every stage doing work: transformer on, soft clipping, a 70 % blend,
// full compression amount at -18 dB, low cut at 80 Hz, air and bass lift at +3 dB each.
// Arguments: host rate in Hz, block size.
static void BM_ProcessorAllStages (benchmark::State& state)
{
    const auto sampleRate = (double) state.range (0);
    const auto blockSize = (int) state.range (1);

    HalvaneAudioProcessor processor;
    setPlainValue (processor, ParamIDs::tract, 1.0f);
    setPlainValue (processor, ParamIDs::soft, 1.0f);
    setPlainValue (processor, ParamIDs::dw, 0.7f);
    setPlainValue (processor, ParamIDs::amt, 1.0f);
    setPlainValue (processor, ParamIDs::thres, -18.0f);
    setPlainValue (processor, ParamIDs::hpf, 80.0f);
    setPlainValue (processor, ParamIDs::air, 3.0f);
    setPlainValue (processor, ParamIDs::lift, 3.0f);

    // The buses stay inactive, and the processor sees no channels, until a host enables them.
    processor.enableAllBuses();
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> noise;
    noise.makeCopyOf (makePinkNoise());

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, noise, c, position, blockSize);

        position = (position + blockSize) % noise.getNumSamples();
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    setRealtimeCounter (state, blockSize, sampleRate);
}
BENCHMARK (BM_ProcessorAllStages)->ArgNames ({ "rate", "block" })->ArgsProduct (realtimeCases);
