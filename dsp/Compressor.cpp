#include "dsp/Compressor.h"

#include "dsp/ShapingFunctions.h"

#include <algorithm>
#include <cmath>

namespace
{
    /** s^16 by four squarings: within a few ulp of std::pow and several times cheaper. */
    inline double powSixteen (double s) noexcept
    {
        const auto s2 = s * s;
        const auto s4 = s2 * s2;
        const auto s8 = s4 * s4;
        return s8 * s8;
    }
}

//==============================================================================
Compressor::Compressor() = default;

void Compressor::prepare (double newSampleRate, int maximumNumSamples)
{
    jassert (newSampleRate > 0.0);
    jassert (maximumNumSamples >= 0);

    sampleRate = newSampleRate;
    updateCoefficients();

    // A 10 ms ramp from now on. Resetting after the update ends any ramp at its target, so an
    // amount stored before prepare applies from the first block.
    smoothedAmount.reset ((int) std::floor (sampleRate * 0.01));

    sideChain.setSize (2, maximumNumSamples, false, false, false);
    sideChain.clear();
}

void Compressor::updateCoefficients() noexcept
{
    jassert (amount >= 0.0 && amount <= 1.0);

    thresholdGain = thresholdDb > -100.0 ? std::pow (10.0, thresholdDb * 0.05) : 0.0;
    releaseCoefficient = std::exp (-1.0 / std::max (1.0, sampleRate * releaseTime));
    curveRatio = ratio;
    attackCoefficient = 1.0 / std::max (1.0, sampleRate * attackTime);
    smoothedAmount.setTargetValue (std::sqrt (amount));
    curveRatioMinusOne = curveRatio - 1.0;

    // A threshold of silence (gain 0) has no finite scale; the curve then holds at the lowest
    // threshold the dB conversion distinguishes from silence, so the block stays finite.
    curveScale = curveRatioMinusOne / (curveRatio * std::max (thresholdGain, lowestThresholdGain));
}

void Compressor::process (const juce::dsp::AudioBlock<double>& block) noexcept
{
    const auto numChannels = (int) block.getNumChannels();
    const auto numSamples = (int) block.getNumSamples();

    jassert (numChannels <= 2);
    jassert (numSamples <= sideChain.getNumSamples());

    for (int channel = 0; channel < numChannels; ++channel)
        juce::FloatVectorOperations::abs (sideChain.getWritePointer (channel),
                                          block.getChannelPointer ((size_t) channel), numSamples);

    if (linkChannels && numChannels > 1)
    {
        auto* left = sideChain.getWritePointer (0);
        auto* right = sideChain.getWritePointer (1);
        juce::FloatVectorOperations::max (left, left, right, numSamples);
        juce::FloatVectorOperations::copy (right, left, numSamples);
    }

    // Channel 0 first: it advances the amount ramp that channel 1 then reads.
    for (int channel = 0; channel < numChannels; ++channel)
        processChannel (block.getChannelPointer ((size_t) channel), channel, numSamples);
}

void Compressor::processChannel (double* samples, int channel, int numSamples) noexcept
{
    jassert (juce::isPositiveAndBelow (channel, 2));

    auto* levels = sideChain.getWritePointer (channel);
    const auto rampAmount = channel == 0 && smoothedAmount.isSmoothing();

    if (curveRatioMinusOne == 16.0)
    {
        if (rampAmount)
            compress<true> (samples, levels, channel, numSamples, powSixteen);
        else
            compress<false> (samples, levels, channel, numSamples, powSixteen);
    }
    else
    {
        auto power = [exponent = curveRatioMinusOne] (double s) { return std::pow (s, exponent); };

        if (rampAmount)
            compress<true> (samples, levels, channel, numSamples, power);
        else
            compress<false> (samples, levels, channel, numSamples, power);
    }
}

template <bool amountRamps, typename PowerFunction>
void Compressor::compress (double* samples, double* levels, int channel, int numSamples,
                           PowerFunction&& powerOfLevel) noexcept
{
    const auto scale = curveScale;
    const auto kneeGain = curveRatioMinusOne / curveRatio;  // the curve's gain at the knee
    const auto inverseRatio = 1.0 / curveRatio;

    const auto release = releaseCoefficient;
    const auto attack = attackCoefficient;
    const auto releaseThenKeep = releaseCoefficient * (1.0 - attackCoefficient);

    auto env = envelope[(size_t) channel];
    auto lowest = minGain;

    // Without a running ramp the next value and the current value are both the target.
    auto a = smoothedAmount.getCurrentValue();
    auto dry = 1.0 - a;

    for (int i = 0; i < numSamples; ++i)
    {
        // Wanted reduction 1 - d: s^(R-1) / R up to the knee (s <= 1), 1 - kneeGain / s above.
        // With c = 1 / max (s, 1) both parts are summed, s c^(R-1) / R + kneeGain (1 - c): below
        // the knee c is exactly 1 and the second part 0, above it s c is 1 and the first part
        // 1 / R. No branch on the level, and one division.
        const auto s = levels[i] * scale;
        const auto c = 1.0 / (1.0 + positivePart (s - 1.0));
        const auto wanted = powerOfLevel (s * c) * inverseRatio + (kneeGain - kneeGain * c);

        // Release decays every sample, then the attack step closes part of the distance to the
        // wanted reduction when that lies above: e r + (w - e r) a, which exceeds e r exactly
        // when w does, so the larger of the two is the step, without a branch.
        const auto released = env * release;
        env = std::max (released, env * releaseThenKeep + wanted * attack);

        const auto gain = 1.0 - env;
        levels[i] = gain;

        if constexpr (amountRamps)
        {
            a = smoothedAmount.getNextValue();
            dry = 1.0 - a;
        }

        const auto wetGain = a * gain;
        samples[i] = wetGain * samples[i] + dry * samples[i];
        lowest = std::min ((wetGain + 1.0) - a, lowest);
    }

    envelope[(size_t) channel] = env;
    minGain = lowest;
}
