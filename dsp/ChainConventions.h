#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

/*  Rules that every block of the chain follows alike. */

/** Corner frequencies are limited to this fraction of the rate at which their filter runs,
    which keeps them below the Nyquist rate. */
inline constexpr double maximumCornerRatio = 0.499;

/** A corner in Hz, or maximumCornerRatio x sampleRate where that is lower. */
inline double limitCornerToRate (double frequency, double sampleRate) noexcept
{
    return juce::jmin (maximumCornerRatio * sampleRate, frequency);
}

/** The length in seconds of the chain's own smoothing ramps (gains, drive, amount). */
inline constexpr double rampSeconds = 0.01;

/** The number of steps of a ramp at the rate of the block that owns it: floor (rate x 10 ms). */
inline int rampLengthInSteps (double sampleRate) noexcept
{
    return (int) std::floor (sampleRate * rampSeconds);
}
