#include "dsp/SaturationChannel.h"

#include "dsp/ShapingFunctions.h"

#include <algorithm>
#include <cmath>

SaturationChannel::SaturationChannel() = default;

void SaturationChannel::prepare (double oversampledRate)
{
    jassert (oversampledRate > 0.0);

    sampleRate = oversampledRate;
    updateRailCoefficients();
    updateBiasCoefficient();

    positiveRail = positiveRailRest;
    negativeRail = negativeRailRest;
    biasState = 0.0;

    // 10 ms ramps; reset also ends a running ramp at its target.
    const auto rampSteps = (int) std::floor (oversampledRate * 0.01);
    driveGain.reset (rampSteps);
    makeupGain.reset (rampSteps);
}

void SaturationChannel::setDrive (double linearDrive) noexcept
{
    // A drive of 0 would make the make-up gain infinite; the comparison also turns NaN away.
    const auto drive = linearDrive > minimumDrive ? linearDrive : minimumDrive;
    const auto scaling = drive * inputScaling;

    driveGain.setTargetValue (scaling);
    makeupGain.setTargetValue (1.0 / scaling);
}

void SaturationChannel::setPowerCapScale (double scale) noexcept
{
    powerCapScale = scale;
    updateRailCoefficients();
}

void SaturationChannel::setBiasCapScale (double scale) noexcept
{
    biasCapScale = scale;
    updateBiasCoefficient();
}

double SaturationChannel::smootherCoefficient (double timeConstantInSamples, double offset) noexcept
{
    return std::exp (-1.0 / (timeConstantInSamples + offset));
}

void SaturationChannel::updateRailCoefficients() noexcept
{
    positiveRailCoefficient = smootherCoefficient (sampleRate * 0.008 * powerCapScale, 0.0001);
    negativeRailCoefficient = smootherCoefficient (sampleRate * 0.012 * powerCapScale, 0.0001);
}

void SaturationChannel::updateBiasCoefficient() noexcept
{
    biasCoefficient = smootherCoefficient (biasCapScale * sampleRate, 0.001);
}

//==============================================================================
void SaturationChannel::process (double* samples, int numSamples) noexcept
{
    driveGain.applyGain (samples, numSamples);

    if (softMode)
        shape<true> (samples, numSamples);
    else
        shape<false> (samples, numSamples);

    makeupGain.applyGain (samples, numSamples);
}

template <bool soft>
void SaturationChannel::shape (double* samples, int numSamples) noexcept
{
    // The state lives in locals for the loop; the selections below compile to blends, not
    // branches, since the level crosses the knee unpredictably.
    auto bias = biasState;
    auto upper = positiveRail;
    auto lower = negativeRail;

    const auto biasSmoothing = biasCoefficient;
    const auto biasInput = 1.0 - biasCoefficient;
    const auto upperSmoothing = positiveRailCoefficient;
    const auto upperInput = 1.0 - positiveRailCoefficient;
    const auto lowerSmoothing = negativeRailCoefficient;
    const auto lowerInput = 1.0 - negativeRailCoefficient;

    for (int i = 0; i < numSamples; ++i)
    {
        auto x = samples[i];

        // The louder the driven input above the knee, the further the operating point moves
        // negative; the new bias acts on this same sample.
        const auto excess = std::clamp (std::abs (x) - knee, 0.0, 1.0);
        bias = biasSmoothing * bias - excess * 1.5 * biasInput;
        x += bias;

        const auto upperTarget = x < knee ? positiveRailRest : positiveRailSagged;
        const auto lowerTarget = x > -knee ? negativeRailRest : negativeRailSagged;
        upper = upperTarget * upperInput + upperSmoothing * upper;
        lower = lowerTarget * lowerInput + lowerSmoothing * lower;

        if constexpr (soft)
        {
            samples[i] = cubicSoftClip (x, 1.8 * (x < 0.0 ? lower : upper));
        }
        else
        {
            samples[i] = lower > x ? lower : std::min (upper, x);
        }
    }

    biasState = bias;
    positiveRail = upper;
    negativeRail = lower;
}
