#include "dsp/InputTransformer.h"

#include <algorithm>
#include <cmath>

// Band gain in dB = (impedance x slope - offset) + 24, per band.
static constexpr std::array<double, 4> bandGainSlopes  { 24.0, 36.0, 44.0, 33.0 };
static constexpr std::array<double, 4> bandGainOffsets { 57.0, 48.0, 76.0, 66.0 };

double InputTransformer::bandGainDecibels (int band, double impedance) noexcept
{
    jassert (band >= 0 && band < 4);
    return (impedance * bandGainSlopes[(size_t) band] - bandGainOffsets[(size_t) band]) + 24.0;
}

double InputTransformer::bandQ (double impedance) noexcept
{
    return impedance * 3.0 + 1.0;
}

void InputTransformer::prepare (double sampleRate, int newMaximumBlockSize)
{
    maximumBlockSize = newMaximumBlockSize;

    // The corners are clamped for the new rate before any coefficients are computed.
    highPass.sampleRate = sampleRate;
    highPass.reset();

    for (auto& band : bands)
    {
        band.sampleRate = sampleRate;
        band.reset();
    }

    lowPass.sampleRate = sampleRate;
    lowPass.reset();
    lowPass.cutoff = limitCornerToRate (1000.0, sampleRate);
    lowPass.update();

    // A running ramp ends at its target, and update() then sets the new targets.
    for (auto& gain : bandGains)
        gain.reset (rampLengthInSteps (sampleRate));

    update();
}

void InputTransformer::update()
{
    highPass.cutoff = limitCornerToRate (tuning, highPass.sampleRate);
    highPass.update();

    for (auto& band : bands)
    {
        band.frequency = limitCornerToRate (tuning, band.sampleRate);
        band.q = bandQ (impedance);
        band.update();
    }

    for (size_t band = 0; band < bandGains.size(); ++band)
        bandGains[band].setTargetValue (juce::Decibels::decibelsToGain (bandGainDecibels ((int) band, impedance)));
}

void InputTransformer::release()
{
    maximumBlockSize = 0;
}

void InputTransformer::process (juce::AudioBuffer<double>& buffer, int numSamples) noexcept
{
    jassert (buffer.getNumChannels() <= 2);
    jassert (numSamples >= 0 && numSamples <= maximumBlockSize && numSamples <= buffer.getNumSamples());

    auto* const* channels = buffer.getArrayOfWritePointers();
    const auto rampingGains = std::any_of (bandGains.begin(), bandGains.end(),
                                           [] (const auto& gain) { return gain.isSmoothing(); });

    if (buffer.getNumChannels() == 2)
    {
        if (rampingGains)
            processLanes<2, true> (channels, numSamples);
        else
            processLanes<2, false> (channels, numSamples);
    }
    else if (buffer.getNumChannels() == 1)
    {
        if (rampingGains)
            processLanes<1, true> (channels, numSamples);
        else
            processLanes<1, false> (channels, numSamples);
    }
}

template <int numLanes, bool rampingGains>
void InputTransformer::processLanes (double* const* channels, int numSamples) noexcept
{
    // Every filter of the stage runs in this one loop, sample by sample, with the channels side
    // by side: the eleven recursions overlap instead of each waiting on itself over a whole
    // block. Each value is computed as the block-wise description has it (doubled copy, low-pass,
    // per band high-pass, band-pass, shaping, gain, sum in band order, then the final cascade),
    // so the result is the same.
    BiquadLanes<numLanes> lowPassLanes (lowPass.filters);

    BiquadLanes<numLanes> highPass0 (bands[0].highPassFilters), bandPass0 (bands[0].bandPassFilters),
                          highPass1 (bands[1].highPassFilters), bandPass1 (bands[1].bandPassFilters),
                          highPass2 (bands[2].highPassFilters), bandPass2 (bands[2].bandPassFilters),
                          highPass3 (bands[3].highPassFilters), bandPass3 (bands[3].bandPassFilters);

    BiquadLanes<numLanes> finalFirst (highPass.firstStage), finalSecond (highPass.secondStage);

    double gain[4];

    for (size_t band = 0; band < 4; ++band)
        gain[band] = bandGains[band].getTargetValue();

    for (int i = 0; i < numSamples; ++i)
    {
        // While any gain ramps, every band takes one step per sample position, shared by the
        // channels; a gain that is not ramping gives its target.
        if constexpr (rampingGains)
            for (size_t band = 0; band < 4; ++band)
                gain[band] = bandGains[band].getNextValue();

        double input[numLanes], copy[numLanes];

        for (int lane = 0; lane < numLanes; ++lane)
        {
            input[lane] = channels[lane][i];
            copy[lane] = input[lane] * 2.0;
        }

        lowPassLanes.process (copy);

        double shaped0[numLanes], shaped1[numLanes], shaped2[numLanes], shaped3[numLanes];

        for (int lane = 0; lane < numLanes; ++lane)
            shaped0[lane] = shaped1[lane] = shaped2[lane] = shaped3[lane] = copy[lane];

        highPass0.process (shaped0);
        bandPass0.process (shaped0);
        highPass1.process (shaped1);
        bandPass1.process (shaped1);
        highPass2.process (shaped2);
        bandPass2.process (shaped2);
        highPass3.process (shaped3);
        bandPass3.process (shaped3);

        double sum[numLanes];

        for (int lane = 0; lane < numLanes; ++lane)
        {
            sum[lane] = input[lane]
                      + powerShaper<bandPowers[0]> (shaped0[lane]) * gain[0]
                      + powerShaper<bandPowers[1]> (shaped1[lane]) * gain[1]
                      + powerShaper<bandPowers[2]> (shaped2[lane]) * gain[2]
                      + powerShaper<bandPowers[3]> (shaped3[lane]) * gain[3];
        }

        finalFirst.process (sum);
        finalSecond.process (sum);

        for (int lane = 0; lane < numLanes; ++lane)
            channels[lane][i] = sum[lane];
    }

    lowPassLanes.finish();

    for (auto* lanes : { &highPass0, &bandPass0, &highPass1, &bandPass1,
                         &highPass2, &bandPass2, &highPass3, &bandPass3, &finalFirst, &finalSecond })
        lanes->finish();
}
