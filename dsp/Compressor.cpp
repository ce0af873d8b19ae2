#include "dsp/Compressor.h"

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

    /** Replaces the scaled level in `levels` with the wanted gain reduction 1 - d, where d is the
        static curve's gain. `powerOfLevel` raises the scaled level to curveRatio - 1.
    */
    template <typename PowerFunction>
    void computeWantedReduction (double* levels, int numSamples, double scale, double ratio,
                                 double aboveKneeNumerator, PowerFunction&& powerOfLevel) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto s = levels[i] * scale;

            // Both branches of the curve are computed and one is selected, so the loop has no
            // data-dependent branch and vectorises; the unused one may be infinite.
            const auto above = aboveKneeNumerator / s;
            const auto below = 1.0 - powerOfLevel (s) / ratio;
            const auto gain = s > 1.0 ? above : below;

            levels[i] = 1.0 - gain;
        }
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
    const auto aboveKneeNumerator = curveRatioMinusOne / curveRatio;

    if (curveRatioMinusOne == 16.0)
        computeWantedReduction (levels, numSamples, curveScale, curveRatio, aboveKneeNumerator,
                                powSixteen);
    else
        computeWantedReduction (levels, numSamples, curveScale, curveRatio, aboveKneeNumerator,
                                [exponent = curveRatioMinusOne] (double s) { return std::pow (s, exponent); });

    if (channel == 0 && smoothedAmount.isSmoothing())
        applyEnvelopeAndBlend<true> (samples, levels, channel, numSamples);
    else
        applyEnvelopeAndBlend<false> (samples, levels, channel, numSamples);
}

template <bool amountRamps>
void Compressor::applyEnvelopeAndBlend (double* samples, double* levels, int channel,
                                        int numSamples) noexcept
{
    auto env = envelope[(size_t) channel];
    auto lowest = minGain;
    const auto release = releaseCoefficient;
    const auto attack = attackCoefficient;

    // Without a running ramp the next value and the current value are both the target.
    auto a = smoothedAmount.getCurrentValue();
    auto dry = 1.0 - a;

    for (int i = 0; i < numSamples; ++i)
    {
        // Release decays every sample; the attack step then closes part of the distance to the
        // wanted reduction when that lies above. max() makes the step 0 otherwise, which gives
        // the same value as skipping it, without a data-dependent branch.
        env *= release;
        env += std::max (levels[i] - env, 0.0) * attack;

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
