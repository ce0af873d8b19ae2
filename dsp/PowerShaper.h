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

/** x raised to a whole, non-negative exponent known at compile time, by the same repeated
    squaring as integerPower (x, exponent), written out so that no loop or branch remains. */
template <int exponent>
constexpr double integerPower (double x) noexcept
{
    static_assert (exponent >= 0);

    if constexpr (exponent == 0)
        return 1.0;
    else if constexpr (exponent == 1)
        return x;
    else if constexpr (exponent % 2 == 1)
        return x * integerPower<exponent / 2> (x * x);
    else
        return integerPower<exponent / 2> (x * x);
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

    // Dividing by order and then by a is dividing by order a = order - 1: with a constant order
    // that is one multiplication by a constant in place of two divisions, exact for orders 2, 3
    // and 9 (order - 1 a power of two) and within an ulp of the two roundings otherwise.
    return integerPower (a * x, order) * (-1.0 / (double) (order - 1));
}

/** powerShaper (x, order) for an order known at compile time: the same value, no loop. */
template <int order>
constexpr double powerShaper (double x) noexcept
{
    static_assert (order >= 2);
    constexpr auto a = (double) (order - 1) / (double) order;
    return integerPower<order> (a * x) * (-1.0 / (double) (order - 1));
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
