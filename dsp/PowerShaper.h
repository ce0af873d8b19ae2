#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** x raised to a whole, non-negative exponent by repeated squaring (no general pow). */
inline double integerPower (double x, int exponent) noexcept
{
    jassert (exponent >= 0);
    auto result = 1.0;

    for (; exponent > 0; exponent >>= 1, x *= x)
        if ((exponent & 1) != 0)
            result *= x;

    return result;
}

/** The input transformer's harmonic shaper: -(a x)^order / order / a with a = (order - 1) / order.

    order is 2 or more. For x = 1 it gives -0.25 (order 2), -0.148148 (3), -0.10546875 (4) and
    -0.0433049 (9). Odd orders give odd functions; even orders are never positive, so they add a
    level-dependent negative offset that a following high-pass removes.
*/
inline double powerShaper (double x, int order) noexcept
{
    jassert (order >= 2);
    const auto a = (double) (order - 1) / (double) order;
    return -integerPower (a * x, order) / (double) order / a;
}

/** Applies powerShaper to the first numSamples samples of every channel of the buffer. */
inline void applyPowerShaper (juce::AudioBuffer<double>& buffer, int order, int numSamples) noexcept
{
    jassert (numSamples >= 0 && numSamples <= buffer.getNumSamples());

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);

        for (int i = 0; i < numSamples; ++i)
            samples[i] = powerShaper (samples[i], order);
    }
}
