#include "dsp/SaturationChannel.h"

#include "dsp/ChainConventions.h"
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

    // The chain's ramps, at the oversampled rate; reset also ends a running ramp at its target.
    const auto rampSteps = rampLengthInSteps (oversampledRate);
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
    SaturationChannel* lanes[] = { this };
    double* laneSamples[] = { samples };
    processLanes<1> (lanes, laneSamples, numSamples);
}

void SaturationChannel::processStereo (SaturationChannel& left, SaturationChannel& right,
                                       double* leftSamples, double* rightSamples,
                                       int numSamples) noexcept
{
    if (left.softMode != right.softMode)
    {
        left.process (leftSamples, numSamples);
        right.process (rightSamples, numSamples);
        return;
    }

    SaturationChannel* lanes[] = { &left, &right };
    double* laneSamples[] = { leftSamples, rightSamples };
    processLanes<2> (lanes, laneSamples, numSamples);
}

void SaturationChannel::processAndBlend (double* samples, int numSamples, Blend blend) noexcept
{
    SaturationChannel* lanes[] = { this };
    double* laneSamples[] = { samples };
    processLanesAndBlend<1> (lanes, laneSamples, numSamples, blend);
}

void SaturationChannel::processStereoAndBlend (SaturationChannel& left, SaturationChannel& right,
                                               double* leftSamples, double* rightSamples,
                                               int numSamples, Blend blend) noexcept
{
    if (left.softMode != right.softMode)
    {
        left.processAndBlend (leftSamples, numSamples, blend);
        right.processAndBlend (rightSamples, numSamples, blend);
        return;
    }

    SaturationChannel* lanes[] = { &left, &right };
    double* laneSamples[] = { leftSamples, rightSamples };
    processLanesAndBlend<2> (lanes, laneSamples, numSamples, blend);
}

template <int numLanes>
void SaturationChannel::processLanesAndBlend (SaturationChannel* const* lanes, double* const* samples,
                                              int numSamples, Blend blend) noexcept
{
    for (int c = 0; c < numLanes; ++c)
        jassert (lanes[c]->hasSteadyGains());

    if (lanes[0]->softMode)
        shape<numLanes, true, true, true> (lanes, samples, numSamples, blend);
    else
        shape<numLanes, false, true, true> (lanes, samples, numSamples, blend);
}

template <int numLanes>
void SaturationChannel::processLanes (SaturationChannel* const* lanes, double* const* samples,
                                      int numSamples) noexcept
{
    auto rampRuns = false;

    for (int c = 0; c < numLanes; ++c)
        rampRuns = rampRuns || lanes[c]->driveGain.isSmoothing() || lanes[c]->makeupGain.isSmoothing();

    const auto soft = lanes[0]->softMode;

    // Steady gains are applied inside the model's loop; ramping ones in passes of their own.
    if (rampRuns)
    {
        for (int c = 0; c < numLanes; ++c)
            lanes[c]->driveGain.applyGain (samples[c], numSamples);

        if (soft)
            shape<numLanes, true, false, false> (lanes, samples, numSamples, Blend {});
        else
            shape<numLanes, false, false, false> (lanes, samples, numSamples, Blend {});

        for (int c = 0; c < numLanes; ++c)
            lanes[c]->makeupGain.applyGain (samples[c], numSamples);
    }
    else
    {
        if (soft)
            shape<numLanes, true, true, false> (lanes, samples, numSamples, Blend {});
        else
            shape<numLanes, false, true, false> (lanes, samples, numSamples, Blend {});
    }
}

template <int numLanes, bool soft, bool steadyGains, bool blended>
void SaturationChannel::shape (SaturationChannel* const* lanes, double* const* samples,
                               int numSamples, [[maybe_unused]] Blend blend) noexcept
{
    static_assert (steadyGains || ! blended, "the blend follows the make-up gain");

    // Each lane is one channel with its own state; the lanes run side by side in one loop, so
    // the compiler can pack their identical operations into vector instructions and the
    // channels' one-pole recurrences overlap. The state lives in locals for the loop.
    //
    // Every selection is a min, a max or a choice between two values, which compile to
    // branch-free instructions: the level crosses the knee unpredictably.
    double bias[numLanes], upper[numLanes], lower[numLanes];
    double biasSmoothing[numLanes], biasInput[numLanes];
    double upperSmoothing[numLanes], upperInput[numLanes];
    double lowerSmoothing[numLanes], lowerInput[numLanes];
    double drive[numLanes], makeup[numLanes];

    for (int c = 0; c < numLanes; ++c)
    {
        const auto& lane = *lanes[c];
        bias[c] = lane.biasState;
        upper[c] = lane.positiveRail;
        lower[c] = lane.negativeRail;
        biasSmoothing[c] = lane.biasCoefficient;
        biasInput[c] = 1.0 - lane.biasCoefficient;
        upperSmoothing[c] = lane.positiveRailCoefficient;
        upperInput[c] = 1.0 - lane.positiveRailCoefficient;
        lowerSmoothing[c] = lane.negativeRailCoefficient;
        lowerInput[c] = 1.0 - lane.negativeRailCoefficient;
        drive[c] = lane.driveGain.getTargetValue();
        makeup[c] = lane.makeupGain.getTargetValue();
    }

    for (int i = 0; i < numSamples; ++i)
    {
        double dry[numLanes], x[numLanes];

        for (int c = 0; c < numLanes; ++c)
        {
            dry[c] = samples[c][i];
            x[c] = steadyGains ? dry[c] * drive[c] : dry[c];
        }

        for (int c = 0; c < numLanes; ++c)
        {
            // The louder the driven input above the knee, the further the operating point moves
            // negative; the new bias acts on this same sample.
            const auto aboveKnee = positivePart (std::abs (x[c]) - knee);
            const auto excess = aboveKnee - positivePart (aboveKnee - 1.0);  // limited to 1, exactly
            bias[c] = biasSmoothing[c] * bias[c] - excess * 1.5 * biasInput[c];
            x[c] += bias[c];

            const auto upperTarget = x[c] < knee ? positiveRailRest : positiveRailSagged;
            const auto lowerTarget = x[c] > -knee ? negativeRailRest : negativeRailSagged;
            upper[c] = upperTarget * upperInput[c] + upperSmoothing[c] * upper[c];
            lower[c] = lowerTarget * lowerInput[c] + lowerSmoothing[c] * lower[c];

            if constexpr (soft)
            {
                // The rail on the side of x. Two lanes pick it with a vector blend; a single lane
                // picks it by index, since a choice between two values that changed this sample
                // would compile to a jump on the sign of x.
                double rail;

                if constexpr (numLanes == 1)
                {
                    const double rails[] = { upper[c], lower[c] };
                    rail = rails[x[c] < 0.0 ? 1 : 0];
                }
                else
                {
                    rail = x[c] < 0.0 ? lower[c] : upper[c];
                }

                x[c] = cubicSoftClip (x[c], 1.8 * rail);
            }
            else
            {
                // The lower rail if x is below it, else the smaller of x and the upper rail; the
                // upper rail always lies above the lower one.
                x[c] = std::max (lower[c], std::min (upper[c], x[c]));
            }
        }

        for (int c = 0; c < numLanes; ++c)
        {
            const auto wet = steadyGains ? x[c] * makeup[c] : x[c];
            samples[c][i] = blended ? (wet * blend.wetGain) + (dry[c] * blend.dryGain) : wet;
        }
    }

    for (int c = 0; c < numLanes; ++c)
    {
        auto& lane = *lanes[c];
        lane.biasState = bias[c];
        lane.positiveRail = upper[c];
        lane.negativeRail = lower[c];
    }
}
