#pragma once

#include "bench/BenchSignals.h"
#include "dsp/SaturationStage.h"
#include "processor/PluginProcessor.h"

#include <memory>

/** The floor of the effect's cost: JUCE's oversampling up and straight back down, stereo, with
    exactly the stages the saturation stage uses at the host rate. Each block is the next piece
    of the pink-like noise, copied in first. */
class OversamplingFloor
{
public:
    OversamplingFloor (double sampleRate, int blockSize);

    void processNextBlock() noexcept;

    /** The last block, back at the host rate. */
    const juce::AudioBuffer<double>& getBuffer() const noexcept { return buffer; }

private:
    std::unique_ptr<juce::dsp::Oversampling<double>> oversampling;
    juce::AudioBuffer<double> noise, buffer;
    int position = 0;
};

/** The whole processor, stereo, with every stage doing work: the tests' everyStageOn setting
    (tests/support/EveryStageOn.h), set through the tree state. Each block is the next piece of
    the pink-like noise, copied in first. */
class ProcessorWithEveryStageOn
{
public:
    ProcessorWithEveryStageOn (double sampleRate, int blockSize);

    void processNextBlock() noexcept;

    /** The last block's output. */
    const juce::AudioBuffer<float>& getBuffer() const noexcept { return buffer; }

private:
    HalvaneAudioProcessor processor;
    juce::AudioBuffer<float> noise, buffer;
    juce::MidiBuffer midi;
    int position = 0;
};
