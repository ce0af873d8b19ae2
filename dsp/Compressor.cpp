#include "dsp/Compressor.h"

#include "dsp/ChainConventions.h"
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

    // The chain's ramp from now on. Resetting after the update ends any ramp at its target, so an
    // amount stored before prepare applies from the first block.
    smoothedAmount.reset (rampLengthInSteps (sampleRate));

    sideChain.setSize (2, maximumNumSamples, false, false, false);
    sideChain.clear();
}

void Compressor::updateCoefficients() noexcept
{
    jassert (amount >= 0.0 && amount <= 1.0);

    thresholdGain = juce::Decibels::decibelsToGain (thresholdDb);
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

    if (numSamples == 0)
        return;

    // Without a running amount ramp both channels see the same blend factor, and they run side
    // by side in one loop that also rectifies (and links) the levels as it goes. During a ramp,
    // or for one channel, the levels are rectified into the side chain first; channel 0 then
    // goes first: it advances the ramp, and channel 1 holds the value it reached.
    if (numChannels == 2 && ! smoothedAmount.isSmoothing())
    {
        double* samples[] = { block.getChannelPointer (0), block.getChannelPointer (1) };

        if (linkChannels)
            compressWithCurve<2, false, LevelSource::louderLane> (samples, 0, numSamples);
        else
            compressWithCurve<2, false, LevelSource::ownSample> (samples, 0, numSamples);

        return;
    }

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

    for (int channel = 0; channel < numChannels; ++channel)
        processChannel (block.getChannelPointer ((size_t) channel), channel, numSamples);
}

void Compressor::processChannel (double* samples, int channel, int numSamples) noexcept
{
    jassert (juce::isPositiveAndBelow (channel, 2));

    double* lanes[] = { samples };

    if (channel == 0 && smoothedAmount.isSmoothing())
        compressWithCurve<1, true, LevelSource::sideChain> (lanes, channel, numSamples);
    else
        compressWithCurve<1, false, LevelSource::sideChain> (lanes, channel, numSamples);
}

template <int numLanes, bool amountRamps, Compressor::LevelSource levelSource>
void Compressor::compressWithCurve (double* const* samples, int firstChannel, int numSamples) noexcept
{
    if (curveRatioMinusOne == 16.0)
        compress<numLanes, amountRamps, levelSource> (samples, firstChannel, numSamples,
                                                      [] (double s) { return powSixteen (s); });
    else
        compress<numLanes, amountRamps, levelSource> (samples, firstChannel, numSamples,
                                                      [exponent = curveRatioMinusOne] (double s) { return std::pow (s, exponent); });
}

template <int numLanes, bool amountRamps, Compressor::LevelSource levelSource, typename PowerFunction>
void Compressor::compress (double* const* samples, int firstChannel, int numSamples,
                           PowerFunction&& powerOfLevel) noexcept
{
    static_assert (numLanes == 1 || ! amountRamps, "only channel 0 alone advances the ramp");
    static_assert (levelSource != LevelSource::louderLane || numLanes == 2, "linking takes two lanes");

    // Each lane is one channel, with its side-chain channel (the levels, unless the loop takes
    // them from the samples; the gains at the end); the lanes run side by side, so the compiler
    // can pack their identical operations into vector instructions and the two envelopes'
    // recurrences overlap.
    const auto scale = curveScale;
    const auto kneeGain = curveRatioMinusOne / curveRatio;  // the curve's gain at the knee
    const auto inverseRatio = 1.0 / curveRatio;

    const auto release = releaseCoefficient;
    const auto attack = attackCoefficient;
    const auto releaseThenKeep = releaseCoefficient * (1.0 - attackCoefficient);

    double* levels[numLanes];
    double env[numLanes], lowest[numLanes];

    for (int c = 0; c < numLanes; ++c)
    {
        levels[c] = sideChain.getWritePointer (firstChannel + c);
        env[c] = envelope[(size_t) (firstChannel + c)];
        lowest[c] = minGain;
    }

    // Without a running ramp the next value and the current value are both the target.
    auto a = smoothedAmount.getCurrentValue();
    auto dry = 1.0 - a;

    for (int i = 0; i < numSamples; ++i)
    {
        if constexpr (amountRamps)
        {
            a = smoothedAmount.getNextValue();
            dry = 1.0 - a;
        }

        // All loads first and all stores last, so the lanes' work can be packed although the
        // pointers might alias.
        double level[numLanes], x[numLanes], gain[numLanes];

        for (int c = 0; c < numLanes; ++c)
        {
            x[c] = samples[c][i];
            level[c] = levelSource == LevelSource::sideChain ? levels[c][i] : std::abs (x[c]);
        }

        if constexpr (levelSource == LevelSource::louderLane)
            level[0] = level[numLanes - 1] = std::max (level[0], level[numLanes - 1]);

        for (int c = 0; c < numLanes; ++c)
        {
            // Wanted reduction 1 - d: s^(R-1) / R up to the knee (s <= 1), 1 - kneeGain / s
            // above. With k = 1 / max (s, 1) both parts are summed, s k^(R-1) / R +
            // kneeGain (1 - k): below the knee k is exactly 1 and the second part 0, above it
            // s k is 1 and the first part 1 / R. No branch on the level, and one division.
            const auto s = level[c] * scale;
            const auto k = 1.0 / (1.0 + positivePart (s - 1.0));
            const auto wanted = powerOfLevel (s * k) * inverseRatio + (kneeGain - kneeGain * k);

            // Release decays every sample, then the attack step closes part of the distance to
            // the wanted reduction when that lies above: e r + (w - e r) a, which exceeds e r
            // exactly when w does, so the larger of the two is the step, without a branch.
            const auto released = env[c] * release;
            env[c] = std::max (released, env[c] * releaseThenKeep + wanted * attack);
            gain[c] = 1.0 - env[c];

            const auto wetGain = a * gain[c];
            x[c] = wetGain * x[c] + dry * x[c];
            lowest[c] = std::min ((wetGain + 1.0) - a, lowest[c]);
        }

        for (int c = 0; c < numLanes; ++c)
        {
            levels[c][i] = gain[c];
            samples[c][i] = x[c];
        }
    }

    for (int c = 0; c < numLanes; ++c)
    {
        envelope[(size_t) (firstChannel + c)] = env[c];
        minGain = std::min (lowest[c], minGain);
    }
}
