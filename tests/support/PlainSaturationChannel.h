#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

/** The soft clipper as its formula reads, with branches: linear near 0, the limit from
    |x| >= 1.5 |limit| on. The limit has the sign of x. */
inline double plainSoftClip (double x, double limit)
{
    const auto s = 2.0 / (limit * 3.0);
    const auto u = x * s;
    double r;

    if (u <= -1.0)
        r = -0.6666666666666666;
    else if (u >= 1.0)
        r = 0.6666666666666666;
    else
        r = u - (u * u * u) / 3.0;

    return r / s;
}

/** One channel of the saturation model written out plainly, one sample at a time: drive, a bias
    that follows the level, two sagging supply rails, hard or soft clipping at the rails, make-up
    gain. The reference that the block code of the saturation channel and of the whole processor
    is compared with.
*/
struct PlainSaturationChannel
{
    /** The oversampled rate in Hz; coefficients and 10 ms ramps are taken at it. */
    void prepare (double oversampledRate)
    {
        rate = oversampledRate;
        setCapScales (powerCapScale, biasCapScale);
        upper = 0.286713;
        lower = -0.194912;
        bias = 0.0;

        // Also ends a running ramp at its target.
        drive.reset ((int) std::floor (rate * 0.01));
        makeup.reset ((int) std::floor (rate * 0.01));
    }

    /** Time constants of 8 and 12 ms times the power scale for the rails, the bias scale in
        seconds for the bias; 0 makes them follow at once. */
    void setCapScales (double newPowerCapScale, double newBiasCapScale)
    {
        powerCapScale = newPowerCapScale;
        biasCapScale = newBiasCapScale;
        upperCoefficient = std::exp (-1.0 / (rate * 0.008 * powerCapScale + 0.0001));
        lowerCoefficient = std::exp (-1.0 / (rate * 0.012 * powerCapScale + 0.0001));
        biasCoefficient = std::exp (-1.0 / (biasCapScale * rate + 0.001));
    }

    /** Linear drive d: the input is scaled by d * 0.0914226 and made up by its reciprocal, both
        ramping once prepared. */
    void setDrive (double d)
    {
        drive.setTargetValue (d * 0.0914226);
        makeup.setTargetValue (1.0 / (d * 0.0914226));
    }

    double processSample (double x)
    {
        x *= drive.getNextValue();

        const auto g = juce::jlimit (0.0, 1.0, std::abs (x) - 0.0889589);
        bias = biasCoefficient * bias - g * 1.5 * (1.0 - biasCoefficient);
        x += bias;

        upper = (0.151124 + (x < 0.0889589 ? 0.135589 : 0.0)) * (1.0 - upperCoefficient) + upperCoefficient * upper;
        lower = (-0.0457113 - (x > -0.0889589 ? 0.1492007 : 0.0)) * (1.0 - lowerCoefficient) + lowerCoefficient * lower;

        double y;

        if (softMode)
            y = plainSoftClip (x, 1.8 * (x < 0.0 ? lower : upper));
        else if (lower > x)
            y = lower;
        else
            y = std::min (upper, x);

        return y * makeup.getNextValue();
    }

    void process (double* samples, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] = processSample (samples[i]);
    }

    double rate = 192000.0;
    double powerCapScale = 1.0, biasCapScale = 1.0;
    bool softMode = false;

    juce::SmoothedValue<double> drive { 0.0914226 }, makeup { 1.0 / 0.0914226 };
    double upper = 0.286713, lower = -0.194912, bias = 0.0;
    double upperCoefficient = 0.0, lowerCoefficient = 0.0, biasCoefficient = 0.0;
};
