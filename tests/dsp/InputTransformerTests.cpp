/*
 * Checks the input transformer stage and its power shaper against closed forms, hand-worked tables
 * and a plain sample-by-sample model. The single-value tests cover the shaper, the mapping from
 * impedance to band gains and Q, and the limit of 0.499 x the rate on every corner. The timing
 * tests drive process in blocks and read the band gain smoothers, showing a 480-sample ramp at 48
 * kHz and that neither update nor process allocates. The longer runs measure how much of a 5 Hz
 * tone leaks through the high-pass, require exact silence after a long silent tail, and compare
 * every sample with the reference across uneven blocks and a settings change made while running.
 */
#include <gtest/gtest.h>

#include "dsp/InputTransformer.h"
#include "support/AllocationCounter.h"
#include "support/PlainInputTransformer.h"
#include "support/TestNames.h"

#include <cmath>
#include <vector>

using Makers = juce::dsp::IIR::ArrayCoefficients<double>;

//==============================================================================
struct ShaperCase
{
    int order;
    double x;
    double expected;

    friend void PrintTo (const ShaperCase& row, std::ostream* os) { *os << "power " << row.order << " at " << row.x; }
};

class PowerShaperValues : public ::testing::TestWithParam<ShaperCase> {};

TEST_P (PowerShaperValues, MatchesClosedForm)
{
    const auto [order, x, expected] = GetParam();
    // The tolerance is relative, so the row at x = 0 demands an exact zero. For order 3 at x = 1,
    // a = 2/3 and -(2/3)^3 / 3 / (2/3) = -4/27.
    EXPECT_NEAR (powerShaper (x, order), expected, 1.0e-15 * std::abs (expected));

    // The buffer form shapes the first n samples of every channel and nothing after them.
    juce::AudioBuffer<double> buffer (2, 3);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 3; ++i)
            buffer.setSample (channel, i, x);

    // Only n = 2 samples per channel are shaped, so the third must still hold x exactly, which the
    // EXPECT_EQ below checks.
    applyPowerShaper (buffer, order, 2);

    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_NEAR (buffer.getSample (channel, 0), expected, 1.0e-15 * std::abs (expected));
        EXPECT_NEAR (buffer.getSample (channel, 1), expected, 1.0e-15 * std::abs (expected));
        EXPECT_EQ (buffer.getSample (channel, 2), x);
    }
}

// -(a x)^n / n / a with a = (n - 1) / n, worked out by hand: at x = 1 it is -a^(n-1) / n.
INSTANTIATE_TEST_SUITE_P (Orders, PowerShaperValues, ::testing::Values (
    ShaperCase { 2,  1.0, -0.25 },
    ShaperCase { 2, -1.0, -0.25 },
    ShaperCase { 3,  1.0, -4.0 / 27.0 },
    ShaperCase { 3, -1.0,  4.0 / 27.0 },
    ShaperCase { 4,  1.0, -27.0 / 256.0 },
    ShaperCase { 4, -1.0, -27.0 / 256.0 },
    ShaperCase { 9,  1.0, -16777216.0 / 43046721.0 / 9.0 },   // (8/9)^8 / 9 = 0.0433049
    ShaperCase { 9, -1.0,  16777216.0 / 43046721.0 / 9.0 },
    ShaperCase { 9,  0.5, -262144.0 / 387420489.0 / 8.0 },    // (4/9)^9 / 8
    ShaperCase { 3,  0.0,  0.0 }),
    [] (const auto& info) { return "Power" + std::to_string (info.param.order) + "At" + toTestName (info.param.x); });

//==============================================================================
struct ImpedanceCase
{
    double impedance;
    double q;
    // Expected gains of the four bands in decibels, turned into linear factors below as 10^(dB /
    // 20), so 12 dB is about 3.981.
    std::array<double, 4> gainsDecibels;

    friend void PrintTo (const ImpedanceCase& row, std::ostream* os) { *os << "impedance " << row.impedance; }
};

class InputTransformerImpedance : public ::testing::TestWithParam<ImpedanceCase> {};

TEST_P (InputTransformerImpedance, SetsBandGainsAndQ)
{
    const auto& row = GetParam();

    InputTransformer transformer;
    transformer.impedance = row.impedance;
    // Every band's frequency and the high-pass cutoff are expected to equal this tuning exactly.
    transformer.tuning = 30.0;

    // Before prepare a new gain applies at once.
    transformer.update();

    for (size_t band = 0; band < 4; ++band)
    {
        const auto expectedGain = std::pow (10.0, row.gainsDecibels[band] / 20.0);
        EXPECT_NEAR (transformer.bandGains[band].getCurrentValue(), expectedGain, 1.0e-12 * expectedGain) << "band " << band;
        EXPECT_NEAR (transformer.bands[band].q, row.q, 1.0e-15) << "band " << band;
        EXPECT_EQ (transformer.bands[band].frequency, 30.0);
    }

    EXPECT_EQ (transformer.highPass.cutoff, 30.0);
}

// Each column moves linearly with impedance. Q is 1 + 3 x impedance, and band 1's gain rises 18 dB
// per half step, from -24 through -6 to 12 dB.
INSTANTIATE_TEST_SUITE_P (Settings, InputTransformerImpedance, ::testing::Values (
    ImpedanceCase { 0.0, 1.0, { -33.0, -24.0, -52.0, -42.0 } },
    ImpedanceCase { 0.5, 2.5, { -21.0,  -6.0, -30.0, -25.5 } },
    ImpedanceCase { 1.0, 4.0, {  -9.0,  12.0,  -8.0,  -9.0 } }),
    [] (const auto& info) { return "Impedance" + toTestName (info.param.impedance); });

TEST (InputTransformer, CornersAreLimitedBelowNyquist)
{
    InputTransformer transformer;
    transformer.tuning = 80.0;
    // At a 100 Hz rate a tuning of 80 Hz lies above Nyquist, so every corner, the low-pass one
    // included, is expected at 0.499 x 100 = 49.9 Hz.
    transformer.prepare (100.0, 64);

    for (auto& band : transformer.bands)
        EXPECT_NEAR (band.frequency, 49.9, 1.0e-12);

    EXPECT_NEAR (transformer.highPass.cutoff, 49.9, 1.0e-12);
    EXPECT_NEAR (transformer.lowPass.cutoff, 49.9, 1.0e-12);
}

TEST (InputTransformer, ImpedanceChangeRampsBandGainsOver10msWithoutAllocating)
{
    InputTransformer transformer;
    transformer.prepare (48000.0, 512);

    juce::AudioBuffer<double> block (2, 512);
    block.clear();
    transformer.process (block, 512); // the first ramp, from 0, ends within 480 samples

    // Band 1's settled gain under the default settings, which is where the next ramp starts.
    const auto before = transformer.bandGains[1].getCurrentValue();
    transformer.impedance = 1.0;
    transformer.tuning = 40.0;

    {
        ScopedAllocationCounter counter;
        // Retargeting the smoothers in update must not allocate.
        transformer.update();
        EXPECT_EQ (counter.counts().allocations, 0u);
    }

    // Impedance 1 gives band 1 its 12 dB, the value the ramp heads for.
    const auto after = transformer.bandGains[1].getTargetValue();
    ASSERT_NEAR (after, std::pow (10.0, 12.0 / 20.0), 1.0e-12);

    {
        ScopedAllocationCounter counter;
        // 240 samples are half of the 480-sample ramp (10 ms at 48 kHz), so a linear ramp sits at
        // its midpoint, as checked below.
        transformer.process (block, 240);
        EXPECT_EQ (counter.counts().allocations, 0u);
    }

    EXPECT_NEAR (transformer.bandGains[1].getCurrentValue(), before + (after - before) * 0.5, 1.0e-9);

    // After 479 samples the ramp is one step short of its end.
    transformer.process (block, 239);
    EXPECT_TRUE (transformer.bandGains[1].isSmoothing());

    // The 480th sample lands on the target with no rounding left over, hence the exact comparison.
    transformer.process (block, 1);
    EXPECT_FALSE (transformer.bandGains[1].isSmoothing());
    EXPECT_EQ (transformer.bandGains[1].getCurrentValue(), after);
}

// Amplitude of the component at frequency in x[start, start + window).
static double toneAmplitude (const std::vector<double>& x, int start, int window, double frequency, double sampleRate)
{
    const auto omega = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    double sinSum = 0.0, cosSum = 0.0;

    // Over a window of whole periods the tone's sine and cosine parts separate cleanly, and the
    // factor 2 / window turns the projection into the peak amplitude.
    for (int t = start; t < start + window; ++t)
    {
        sinSum += x[(size_t) t] * std::sin (omega * t);
        cosSum += x[(size_t) t] * std::cos (omega * t);
    }

    return 2.0 * std::sqrt (sinSum * sinSum + cosSum * cosSum) / window;
}

TEST (InputTransformer, WholeAudioIsHighPassed)
{
    // At a tuning of 18.5 Hz the fourth-order cascade sits at 12.33332 Hz, so a 5 Hz tone comes
    // out about 31 dB down; the harmonics the bands add at 5 Hz are far smaller than that.
    constexpr double sampleRate = 48000.0;
    constexpr double amplitude = 0.5;
    InputTransformer transformer;
    transformer.impedance = 0.5;
    transformer.prepare (sampleRate, 480);

    // Three seconds of the 5 Hz sine are run. Only the last second, exactly five periods, is
    // measured, once the filters and the ramps from 0 have settled.
    const auto total = 3 * (int) sampleRate;
    std::vector<double> output;
    juce::AudioBuffer<double> block (2, 480);

    for (int start = 0; start < total; start += 480)
    {
        for (int i = 0; i < 480; ++i)
        {
            const auto x = amplitude * std::sin (juce::MathConstants<double>::twoPi * 5.0 * (start + i) / sampleRate);
            block.setSample (0, i, x);
            block.setSample (1, i, x);
        }

        transformer.process (block, 480);

        for (int i = 0; i < 480; ++i)
            output.push_back (block.getSample (0, i));
    }

    // This is one stage of the low cut at 18.5 x 0.666666 = 12.33332 Hz with Q 0.777777, and the
    // two-stage cascade gives its square.
    const auto stage = juce::dsp::IIR::Coefficients<double> (Makers::makeHighPass (sampleRate, 18.5 * 0.666666, 0.777777))
                           .getMagnitudeForFrequency (5.0, sampleRate);
    const auto measured = toneAmplitude (output, total - (int) sampleRate, (int) sampleRate, 5.0, sampleRate);

    // A factor of 0.035 is about -29 dB, a loose bound below the roughly 31 dB the design
    // predicts; the next check pins the value to within 1 %.
    EXPECT_LT (measured, amplitude * 0.035);
    EXPECT_NEAR (measured, amplitude * stage * stage, amplitude * stage * stage * 0.01);
}

TEST (InputTransformer, SilenceAfterSoundSettlesToExactSilence)
{
    InputTransformer transformer;
    transformer.impedance = 1.0;
    transformer.prepare (48000.0, 512);

    juce::Random random (5);
    juce::AudioBuffer<double> block (2, 512);

    for (int n = 0; n < 20; ++n)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 512; ++i)
                block.setSample (channel, i, random.nextDouble() * 2.0 - 1.0);

        transformer.process (block, 512);
    }

    // Guards the test: the noise must come out loud, or the silent tail would prove nothing.
    ASSERT_GT (block.getMagnitude (0, 512), 0.01);

    // Snapping the filter states to zero lets every tail die out completely.
    for (int n = 0; n < 400; ++n)
    {
        // 400 blocks of 512 samples are about 4.3 s at 48 kHz, and the last of them must be
        // exactly 0 in every sample.
        block.clear();
        transformer.process (block, 512);
    }

    EXPECT_EQ (block.getMagnitude (0, 512), 0.0);
}

//==============================================================================
// The stage against the plain sample-by-sample model, built from the framework's coefficient
// makers, with the doubled copy, the band powers and gains and the final cascade written out.

struct ModelCase
{
    const char* label;
    double sampleRate;
    int numChannels;
    double impedance, tuning;           // set before prepare
    double laterImpedance, laterTuning; // set while running

    friend void PrintTo (const ModelCase& row, std::ostream* os) { *os << row.label; }
};

class InputTransformerModel : public ::testing::TestWithParam<ModelCase> {};

TEST_P (InputTransformerModel, MatchesSampleBySample)
{
    const auto& row = GetParam();
    constexpr int maximumBlock = 256;
    const int blockSizes[] = { 256, 1, 17, 100, 255, 3, 64 };

    InputTransformer transformer;
    transformer.impedance = row.impedance;
    transformer.tuning = row.tuning;
    transformer.prepare (row.sampleRate, maximumBlock); // band gains ramp up from 0

    PlainInputTransformer reference;
    reference.prepare (row.sampleRate);
    // The reference gets the same settings after its prepare, the ones the transformer read during
    // its own prepare.
    reference.set (row.impedance, row.tuning);

    juce::Random random (11);
    juce::AudioBuffer<double> block (row.numChannels, maximumBlock);
    juce::AudioBuffer<double> referenceBlock (row.numChannels, maximumBlock);
    const auto total = juce::roundToInt (row.sampleRate * 0.25);
    int start = 0;

    for (int blockIndex = 0; start < total; ++blockIndex)
    {
        // The block sizes add up to 696 samples per round and include 1 and 3, so state must carry
        // across odd boundaries. Only the final block is cut short, to end at total.
        const auto n = juce::jmin (blockSizes[blockIndex % std::size (blockSizes)], total - start);

        // Block 20 starts after two full rounds and six more blocks, at sample 2024 in every row,
        // well inside the quarter second.
        if (blockIndex == 20)
        {
            transformer.impedance = row.laterImpedance;
            transformer.tuning = row.laterTuning;
            transformer.update();
            reference.set (row.laterImpedance, row.laterTuning);
        }

        // Loud low-frequency content plus noise, different per channel.
        for (int channel = 0; channel < row.numChannels; ++channel)
        {
            for (int i = 0; i < n; ++i)
            {
                const auto t = (start + i) / row.sampleRate;
                // Channel 1 carries 35 Hz against channel 0's 25 Hz, so any mixing between the
                // channels would show.
                const auto x = 0.9 * std::sin (juce::MathConstants<double>::twoPi * (25.0 + 10.0 * channel) * t)
                             + 0.1 * (random.nextDouble() - 0.5);
                block.setSample (channel, i, x);
                referenceBlock.setSample (channel, i, x);
            }
        }

        transformer.process (block, n);
        // The reference is handed a sub-block of exactly n samples, matching the n the transformer
        // is told to process.
        reference.process (juce::dsp::AudioBlock<double> (referenceBlock).getSubBlock (0, (size_t) n));

        // Cascades with corners near 1e-4 of the rate amplify last-bit differences in the
        // coefficients and the shaping to about 1e-11 of the signal (of order 1).
        for (int channel = 0; channel < row.numChannels; ++channel)
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR (block.getSample (channel, i), referenceBlock.getSample (channel, i), 1.0e-9)
                    << "channel " << channel << ", sample " << start + i;

        start += n;
    }
}

// The rows cover three rates and mono, move the tuning both up and down, and sweep impedance from
// 1 to 0 in the 44.1 kHz row.
INSTANTIATE_TEST_SUITE_P (Settings, InputTransformerModel, ::testing::Values (
    ModelCase { "stereo48k",      48000.0, 2, 0.5, 18.5, 1.0, 40.0 },
    ModelCase { "stereo44kHigh",  44100.0, 2, 1.0, 80.0, 0.0, 10.0 },
    ModelCase { "stereo96kLow",   96000.0, 2, 0.0, 10.0, 0.7, 25.0 },
    ModelCase { "mono48k",        48000.0, 1, 0.3, 30.0, 0.9, 60.0 }),
    [] (const auto& info) { return std::string (info.param.label); });
