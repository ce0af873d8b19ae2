#include "dsp/InputTransformer.h"

#include <cmath>

// Band gain in dB = (impedance x slope - offset) + 24, per band.
static constexpr std::array<double, 4> bandGainSlopes  { 24.0, 36.0, 44.0, 33.0 };
static constexpr std::array<double, 4> bandGainOffsets { 57.0, 48.0, 76.0, 66.0 };

// Corners stay below the Nyquist rate.
static constexpr double maximumCornerRatio = 0.499;

double InputTransformer::bandGainDecibels (int band, double impedance) noexcept
{
    jassert (band >= 0 && band < 4);
    return (impedance * bandGainSlopes[(size_t) band] - bandGainOffsets[(size_t) band]) + 24.0;
}

double InputTransformer::bandQ (double impedance) noexcept
{
    return impedance * 3.0 + 1.0;
}

void InputTransformer::prepare (double sampleRate, int maximumBlockSize)
{
    inputCopy.setSize (2, maximumBlockSize);
    inputCopy.clear();

    for (auto& bandBuffer : bandBuffers)
    {
        bandBuffer.setSize (2, maximumBlockSize);
        bandBuffer.clear();
    }

    // The corners are clamped for the new rate before any coefficients are computed.
    highPass.sampleRate = sampleRate;
    highPass.reset();

    for (auto& band : bands)
    {
        band.sampleRate = sampleRate;
        band.reset();
    }

    lowPass.sampleRate = sampleRate;
    lowPass.reset();
    lowPass.cutoff = juce::jmin (maximumCornerRatio * sampleRate, 1000.0);
    lowPass.update();

    // 10 ms ramps; a running ramp ends at its target, and update() then sets the new targets.
    for (auto& gain : bandGains)
        gain.reset ((int) std::floor (sampleRate * 0.01));

    update();
}

void InputTransformer::update()
{
    highPass.cutoff = juce::jmin (maximumCornerRatio * highPass.sampleRate, tuning);
    highPass.update();

    for (auto& band : bands)
    {
        band.frequency = juce::jmin (maximumCornerRatio * band.sampleRate, tuning);
        band.q = bandQ (impedance);
        band.update();
    }

    for (size_t band = 0; band < bandGains.size(); ++band)
    {
        const auto decibels = bandGainDecibels ((int) band, impedance);
        bandGains[band].setTargetValue (decibels > -100.0 ? std::pow (10.0, decibels * 0.05) : 0.0);
    }
}

void InputTransformer::release()
{
    inputCopy.setSize (0, 0);

    for (auto& bandBuffer : bandBuffers)
        bandBuffer.setSize (0, 0);
}

template <int power>
void InputTransformer::processBand (juce::AudioBuffer<double>& bandBuffer, BandFilterPair& pair,
                                    juce::SmoothedValue<double>& gain, int numSamples) noexcept
{
    pair.process (bandBuffer, numSamples);

    const auto numChannels = bandBuffer.getNumChannels();
    auto* const* channels = bandBuffer.getArrayOfWritePointers();

    // Shape, then scale; while the gain ramps, every channel gets the same step per sample.
    if (gain.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto g = gain.getNextValue();

            for (int channel = 0; channel < numChannels; ++channel)
                channels[channel][i] = powerShaper (channels[channel][i], power) * g;
        }
    }
    else
    {
        const auto g = gain.getTargetValue();

        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* samples = channels[channel];

            for (int i = 0; i < numSamples; ++i)
                samples[i] = powerShaper (samples[i], power) * g;
        }
    }
}

void InputTransformer::process (juce::AudioBuffer<double>& buffer, int numSamples) noexcept
{
    const auto numChannels = buffer.getNumChannels();
    jassert (numChannels <= inputCopy.getNumChannels());
    jassert (numSamples >= 0 && numSamples <= inputCopy.getNumSamples()
             && numSamples <= buffer.getNumSamples());

    // Views of the scratch buffers with the block's channel count: no allocation, and no work
    // on a channel the block does not have.
    juce::AudioBuffer<double> copy (inputCopy.getArrayOfWritePointers(), numChannels, numSamples);
    std::array<juce::AudioBuffer<double>, 4> bandViews;

    for (size_t band = 0; band < bandViews.size(); ++band)
        bandViews[band].setDataToReferTo (bandBuffers[band].getArrayOfWritePointers(), numChannels, numSamples);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* destination = copy.getWritePointer (channel);

        if (buffer.hasBeenCleared())
            juce::FloatVectorOperations::clear (destination, numSamples);
        else
            juce::FloatVectorOperations::copyWithMultiply (destination, buffer.getReadPointer (channel),
                                                           2.0, numSamples);
    }

    lowPass.process (copy, numSamples);

    for (int channel = 0; channel < numChannels; ++channel)
        for (auto& view : bandViews)
            juce::FloatVectorOperations::copy (view.getWritePointer (channel), copy.getReadPointer (channel),
                                               numSamples);

    processBand<bandPowers[0]> (bandViews[0], bands[0], bandGains[0], numSamples);
    processBand<bandPowers[1]> (bandViews[1], bands[1], bandGains[1], numSamples);
    processBand<bandPowers[2]> (bandViews[2], bands[2], bandGains[2], numSamples);
    processBand<bandPowers[3]> (bandViews[3], bands[3], bandGains[3], numSamples);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);
        const auto* band0 = bandViews[0].getReadPointer (channel);
        const auto* band1 = bandViews[1].getReadPointer (channel);
        const auto* band2 = bandViews[2].getReadPointer (channel);
        const auto* band3 = bandViews[3].getReadPointer (channel);

        for (int i = 0; i < numSamples; ++i)
            samples[i] = samples[i] + band0[i] + band1[i] + band2[i] + band3[i];
    }

    highPass.process (buffer, numSamples);
}
