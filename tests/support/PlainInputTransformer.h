#pragma once

#include <juce_dsp/juce_dsp.h>

#include "support/ReferenceBiquad.h"

#include <algorithm>
#include <array>
#include <cmath>

/** The input transformer written out plainly, one sample at a time, from the framework's
    coefficient makers: the input doubled and low-passed at 1 kHz, four bands (a high pass and a
    band pass at the tuning frequency, Q = 3 impedance + 1) shaped with powers 2, 3, 4 and 9 at
    gains set by the impedance, added to the input, and two high passes at two thirds of the
    tuning. The reference that the block code of the transformer and of the whole processor is
    compared with. Filter states below 1e-8 are cleared after every block, as the block code does.
*/
struct PlainInputTransformer
{
    using Makers = juce::dsp::IIR::ArrayCoefficients<double>;

    static constexpr int powers[4] = { 2, 3, 4, 9 };

    /** Gain of band b in dB, before the common +24 dB: impedance * slope - offset. */
    static constexpr double slopes[4] = { 24, 36, 44, 33 };
    static constexpr double offsets[4] = { 57, 48, 76, 66 };

    /** Host rate in Hz. The band gains ramp over 10 ms from here on; before the first prepare a
        new setting applies at once. */
    void prepare (double newSampleRate)
    {
        sampleRate = newSampleRate;

        for (auto& gain : gains)
            gain.reset ((int) std::floor (sampleRate * 0.01));

        for (auto& filter : lowPass)
            filter.setCoefficients (Makers::makeLowPass (sampleRate, std::min (0.499 * sampleRate, 1000.0)));

        updateFilters();
    }

    /** Impedance from 0 to 1, tuning in Hz (limited below Nyquist). */
    void set (double newImpedance, double newTuning)
    {
        impedance = newImpedance;
        tuning = newTuning;
        updateFilters();

        for (int b = 0; b < 4; ++b)
            gains[b].setTargetValue (std::pow (10.0, ((impedance * slopes[b] - offsets[b]) + 24.0) * 0.05));
    }

    /** One or two channels, in place. */
    void process (const juce::dsp::AudioBlock<double>& block)
    {
        const auto numChannels = (int) block.getNumChannels();
        const auto n = (int) block.getNumSamples();

        for (int i = 0; i < n; ++i)
        {
            // The band gains step once per sample for all channels.
            std::array<double, 4> g;

            for (int b = 0; b < 4; ++b)
                g[(size_t) b] = gains[b].getNextValue();

            for (int c = 0; c < numChannels; ++c)
            {
                const auto x = block.getSample (c, i);
                const auto copy = lowPass[c].process (2.0 * x);
                auto y = x;

                for (int b = 0; b < 4; ++b)
                {
                    const auto band = bandPass[c][b].process (highPass[c][b].process (copy));
                    const auto p = powers[b];
                    const auto a = (p - 1.0) / p;
                    y += -std::pow (a * band, p) / p / a * g[(size_t) b];
                }

                block.setSample (c, i, finalStages[c][1].process (finalStages[c][0].process (y)));
            }
        }

        for (int c = 0; c < numChannels; ++c)
        {
            lowPass[c].snap();

            for (int b = 0; b < 4; ++b)
            {
                highPass[c][b].snap();
                bandPass[c][b].snap();
            }

            finalStages[c][0].snap();
            finalStages[c][1].snap();
        }
    }

    double sampleRate = 44100.0, impedance = 0.0, tuning = 18.5;
    ReferenceBiquad lowPass[2], highPass[2][4], bandPass[2][4], finalStages[2][2];
    juce::SmoothedValue<double> gains[4];

private:
    void updateFilters()
    {
        const auto frequency = std::min (0.499 * sampleRate, tuning);

        for (int c = 0; c < 2; ++c)
        {
            for (int b = 0; b < 4; ++b)
            {
                highPass[c][b].setCoefficients (Makers::makeHighPass (sampleRate, frequency));
                bandPass[c][b].setCoefficients (Makers::makeBandPass (sampleRate, frequency, impedance * 3.0 + 1.0));
            }

            for (auto& stage : finalStages[c])
                stage.setCoefficients (Makers::makeHighPass (sampleRate, frequency * 0.666666, 0.777777));
        }
    }
};
