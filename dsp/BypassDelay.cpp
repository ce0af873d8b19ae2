#include "dsp/BypassDelay.h"

void BypassDelay::prepare (double newSampleRate, int maximumBlockSize, int latencyInSamples)
{
    jassert (newSampleRate > 0.0 && maximumBlockSize > 0);
    jassert (latencyInSamples >= 0 && latencyInSamples <= juce::roundToInt (newSampleRate));

    sampleRate = newSampleRate;
    length = juce::roundToInt (newSampleRate) + maximumBlockSize;
    ring.setSize (2, length);
    ring.clear();
    latencySeconds = latencyInSamples / newSampleRate;

    // The ring has just been cleared, so nothing is lost by starting again at its start; a
    // shorter ring (lower rate or smaller block) must not keep a write position beyond its end.
    writeIndex = 0;
}

void BypassDelay::write (const juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    jassert (length > 0 && numSamples <= length);
    jassert (buffer.getNumChannels() <= ring.getNumChannels());
    jassert (writeIndex >= 0 && writeIndex < length);

    const auto firstPart = juce::jmin (numSamples, length - writeIndex);

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        ring.copyFrom (channel, writeIndex, buffer, channel, 0, firstPart);

        if (firstPart < numSamples)
            ring.copyFrom (channel, 0, buffer, channel, firstPart, numSamples - firstPart);
    }
}

void BypassDelay::readDelayed (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    const auto delay = juce::roundToInt (sampleRate * latencySeconds);

    // The samples read must not have been overwritten by this block's write.
    jassert (length > 0 && delay >= 0 && delay + numSamples <= length);
    jassert (buffer.getNumChannels() <= ring.getNumChannels());

    const auto readPosition = (writeIndex + length - delay) % length;
    const auto firstPart = juce::jmin (numSamples, length - readPosition);

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        buffer.copyFrom (channel, 0, ring, channel, readPosition, firstPart);

        if (firstPart < numSamples)
            buffer.copyFrom (channel, firstPart, ring, channel, 0, numSamples - firstPart);
    }
}

void BypassDelay::advance (int numSamples) noexcept
{
    jassert (length > 0 && numSamples >= 0);
    writeIndex = (writeIndex + numSamples) % length;
}

void BypassDelay::release()
{
    ring.setSize (0, 0);
    length = 0;
}
