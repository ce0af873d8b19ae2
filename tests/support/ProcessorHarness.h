#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

#include "processor/PluginProcessor.h"
#include "support/EveryStageOn.h"

/** Prepares as a host does: the main buses (stereo, inactive until a host enables them) are
    enabled first, so the processor sees two channels. */
inline void prepare (HalvaneAudioProcessor& processor, double sampleRate, int blockSize)
{
    processor.enableAllBuses();
    processor.prepareToPlay (sampleRate, blockSize);
}

/** Sets a parameter to a plain value through the tree state, as a control or a host would. */
inline void setPlainValue (HalvaneAudioProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.apvts.getParameter (id);
    jassert (parameter != nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

/** Deterministic stereo noise, uniform in [-amplitude, amplitude]. */
inline juce::AudioBuffer<float> makeNoise (int numChannels, int numSamples, float amplitude, juce::int64 seed = 1)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::Random random (seed);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

    return buffer;
}

/** Runs audio through the processor in blocks of the given sizes (cycled) and returns the output. */
inline juce::AudioBuffer<float> processInBlocks (HalvaneAudioProcessor& processor,
                                                 const juce::AudioBuffer<float>& input,
                                                 const std::vector<int>& blockSizes)
{
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    size_t next = 0;

    for (int start = 0; start < input.getNumSamples();)
    {
        const auto length = juce::jmin (blockSizes[next++ % blockSizes.size()], input.getNumSamples() - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, length);
        processor.processBlock (block, midi);
        start += length;
    }

    return output;
}

/** The largest absolute sample difference between two buffers of the same shape. */
inline float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b,
                            int startSample = 0)
{
    float largest = 0.0f;

    for (int c = 0; c < juce::jmin (a.getNumChannels(), b.getNumChannels()); ++c)
        for (int i = startSample; i < juce::jmin (a.getNumSamples(), b.getNumSamples()); ++i)
            largest = juce::jmax (largest, std::abs (a.getSample (c, i) - b.getSample (c, i)));

    return largest;
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;

    return true;
}
