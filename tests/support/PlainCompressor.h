#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

/** The compressor written out plainly, one sample at a time, with std::pow and branches: the
    reference that the block code of the compressor and of the whole processor is compared with.
    A 17:1 curve above the threshold, a peak envelope with instant-ish attack and exponential
    release, and a dry/compressed blend by the square root of the amount.
*/
struct PlainCompressor
{
    /** The oversampled rate in Hz; the amount ramps over 10 ms at it. */
    void prepare (double oversampledRate)
    {
        rate = oversampledRate;
        update();
        smoothedAmount.reset ((int) std::floor (rate * 0.01));
    }

    /** Coefficients from the settings below; the amount ramps towards its new value. */
    void update()
    {
        threshold = thresholdDb > -100.0 ? std::pow (10.0, thresholdDb * 0.05) : 0.0;
        release = std::exp (-1.0 / std::max (1.0, rate * releaseTime));
        attack = 1.0 / std::max (1.0, rate * attackTime);
        smoothedAmount.setTargetValue (std::sqrt (amount));
    }

    /** One or two channels, in place; the amount ramp advances on channel 0. */
    void process (const juce::dsp::AudioBlock<double>& block)
    {
        const auto numChannels = (int) block.getNumChannels();
        const auto n = (int) block.getNumSamples();
        std::vector<double> levels[2];

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < n; ++i)
                levels[c].push_back (std::abs (block.getSample (c, i)));

        if (linkChannels && numChannels > 1)
            for (int i = 0; i < n; ++i)
                levels[0][(size_t) i] = levels[1][(size_t) i] = std::max (levels[0][(size_t) i], levels[1][(size_t) i]);

        const auto scale = (ratio - 1.0) / (ratio * threshold);

        for (int c = 0; c < numChannels; ++c)
        {
            auto* x = block.getChannelPointer ((size_t) c);

            for (int i = 0; i < n; ++i)
            {
                const auto s = levels[c][(size_t) i] * scale;
                const auto d = s > 1.0 ? (ratio - 1.0) / ratio / s : 1.0 - std::pow (s, ratio - 1.0) / ratio;
                const auto wanted = 1.0 - d;

                envelope[c] *= release;

                if (wanted > envelope[c])
                    envelope[c] += (wanted - envelope[c]) * attack;

                const auto g = 1.0 - envelope[c];
                const auto a = c == 0 ? smoothedAmount.getNextValue() : smoothedAmount.getCurrentValue();
                x[i] = a * g * x[i] + (1.0 - a) * x[i];
                minGain = std::min (minGain, a * g + 1.0 - a);
            }
        }
    }

    /** Settings: threshold in dB, times in seconds, amount from 0 to 1. */
    double thresholdDb = 0.0, releaseTime = 0.25, attackTime = 0.0003, amount = 0.0;
    bool linkChannels = true;

    static constexpr double ratio = 17.0;
    double rate = 192000.0, threshold = 1.0, release = 1.0, attack = 1.0;
    juce::SmoothedValue<double> smoothedAmount { 0.0 };
    double envelope[2] {};

    /** The smallest gain applied since it was last set to 1. */
    double minGain = 1.0;
};
