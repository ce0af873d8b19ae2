/*
 * Checks Compressor against PlainCompressor sample by sample, then tests single behaviours of
 * Compressor alone: transparency at amount zero, settling at the threshold, limiting, channel
 * linking, the amount ramp, what prepare keeps, empty blocks, coefficients and extreme thresholds.
 * Signals are vectors of double channels from makeNoise or makeSweep, and processInBlocks runs
 * them in place through either type in blocks. apply copies one Settings onto either type. The
 * tests set parameters before prepare, and a later amount change is followed by updateCoefficients
 * (or update on the reference) so that it takes effect.
 */
#include <gtest/gtest.h>

#include "dsp/Compressor.h"
#include "support/PlainCompressor.h"
#include "support/TestNames.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
    // Every coefficient expectation below is derived from this rate; for example, a 0.0003 s
    // attack spans 0.0003 × 192000 = 57.6 samples.
    constexpr double rate = 192000.0;

    using Channels = std::vector<std::vector<double>>;

    // nextDouble lies in [0, 1), so each sample lies in [-peak, peak). A fixed seed makes every
    // run produce the same signal.
    Channels makeNoise (size_t numChannels, size_t length, double peak, juce::int64 seed)
    {
        juce::Random random (seed);
        // One Random feeds all channels in turn, so channel 1 continues the sequence and differs
        // from channel 0.
        Channels x (numChannels, std::vector<double> (length));

        for (auto& channel : x)
            for (auto& sample : channel)
                sample = peak * (2.0 * random.nextDouble() - 1.0);

        return x;
    }

    /** Exponential sine sweep from 20 Hz to 20 kHz whose level rises from -40 dB to +6 dB, so
        that it crosses the knee; the second channel runs at half the level.
    */
    Channels makeSweep (size_t numChannels, size_t length)
    {
        Channels x (numChannels, std::vector<double> (length));
        const auto duration = (double) length / rate;
        // With k = ln 1000, the frequency climbs from 20 Hz at t = 0 to 20 × 1000 = 20 kHz at t =
        // duration.
        const auto k = std::log (1000.0);
        double phase = 0.0;

        for (size_t i = 0; i < length; ++i)
        {
            const auto t = (double) i / rate;
            const auto frequency = 20.0 * std::exp (k * t / duration);
            // Phase is accumulated step by step rather than computed as 2π f t, so the
            // instantaneous frequency tracks the swept value.
            phase += juce::MathConstants<double>::twoPi * frequency / rate;
            // The level in dB runs linearly from -40 to -40 + 46 = +6 over the sweep.
            const auto level = std::pow (10.0, (-40.0 + 46.0 * t / duration) / 20.0);

            for (size_t c = 0; c < numChannels; ++c)
                x[c][i] = level * std::sin (phase) / (double) (c + 1);
        }

        return x;
    }

    /** The compressor under test or the plain one, over the channels in blocks of a size. */
    template <typename CompressorType>
    void processInBlocks (CompressorType& compressor, Channels& x, size_t blockSize)
    {
        // Assumes at least one channel, and that every channel has the length of channel 0.
        const auto length = x[0].size();

        for (size_t start = 0; start < length; start += blockSize)
        {
            // The last block may be short; for example, 24000 samples in blocks of 37 give 648
            // full blocks and then 24 samples.
            const auto n = std::min (blockSize, length - start);
            // Pointers are rebuilt for each block, aimed at offset start in every channel, so the
            // compressor writes its output back into x.
            std::vector<double*> pointers;

            for (auto& channel : x)
                pointers.push_back (channel.data() + start);

            compressor.process (juce::dsp::AudioBlock<double> (pointers.data(), pointers.size(), n));
        }
    }

    struct Settings
    {
        // Aggregate initialisers elsewhere in this file list these fields in this order:
        // threshold, release, attack, amount, link.
        double thresholdDb = 0.0, releaseTime = 0.4, attackTime = 0.0002, amount = 0.0;
        bool linkChannels = false;
    };

    template <typename CompressorType>
    void apply (const Settings& settings, CompressorType& compressor)
    {
        // Called before prepare, which derives the coefficients from these fields.
        compressor.thresholdDb = settings.thresholdDb;
        compressor.releaseTime = settings.releaseTime;
        compressor.attackTime = settings.attackTime;
        compressor.amount = settings.amount;
        compressor.linkChannels = settings.linkChannels;
    }
}

//==============================================================================
struct ReferenceCase
{
    const char* label;
    Settings settings;
    double amountAfterPrepare;  // < 0: no change, so no ramp runs
    size_t numChannels;
    bool sweep;
    // Used both as prepare's maximum block size and as the processing block size.
    size_t blockSize;

    friend void PrintTo (const ReferenceCase& row, std::ostream* os) { *os << row.label; }
};

class CompressorMatchesReference : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P (CompressorMatchesReference, SampleBySample)
{
    const auto& p = GetParam();
    constexpr size_t length = 24000;

    // A noise peak of 1.5 goes above full scale, so the compressor is driven hard.
    auto input = p.sweep ? makeSweep (p.numChannels, length) : makeNoise (p.numChannels, length, 1.5, 7);
    // Separate copies let each compressor process identical input in place.
    auto expected = input;
    auto actual = input;

    PlainCompressor reference;
    apply (p.settings, reference);
    reference.prepare (rate);

    Compressor compressor;
    apply (p.settings, compressor);
    compressor.prepare (rate, (int) p.blockSize);

    // Changing amount after prepare starts a ramp, so these cases check that both implementations
    // ramp alike.
    if (p.amountAfterPrepare >= 0.0)
    {
        reference.amount = compressor.amount = p.amountAfterPrepare;
        reference.update();
        compressor.updateCoefficients();
    }

    processInBlocks (reference, expected, p.blockSize);
    processInBlocks (compressor, actual, p.blockSize);

    // Differences come only from rounding (s^16 by squaring, a selection instead of a branch).
    for (size_t c = 0; c < p.numChannels; ++c)
        for (size_t i = 0; i < length; ++i)
            ASSERT_NEAR (actual[c][i], expected[c][i], 1.0e-9 * std::max (1.0, std::abs (expected[c][i])))
                << "channel " << c << " sample " << i;

    EXPECT_NEAR (compressor.minGain, reference.minGain, 1.0e-9);
    // Every case must reduce the gain at least once, or the comparison would prove little.
    EXPECT_LT (compressor.minGain, 1.0);
    EXPECT_NEAR (compressor.envelope[0], reference.envelope[0], 1.0e-9);
}

INSTANTIATE_TEST_SUITE_P (
    Compressor, CompressorMatchesReference,
    ::testing::Values (
        ReferenceCase { "NoiseUnlinkedLimiter", { -12.0, 0.25, 0.0003, 1.0, false }, -1.0, 2, false, 512 },
        ReferenceCase { "NoiseLinkedSlow", { -24.0, 0.8, 0.035, 0.6, true }, -1.0, 2, false, 512 },
        ReferenceCase { "SweepLinkedFast", { -6.0, 0.05, 0.005, 0.8, true }, -1.0, 2, true, 37 },
        ReferenceCase { "SweepUnlinkedFast", { -30.0, 0.05, 0.0003, 0.3, false }, -1.0, 2, true, 256 },
        ReferenceCase { "AmountRampOverBlocks", { -18.0, 0.25, 0.0003, 0.0, false }, 0.9, 2, false, 512 },
        ReferenceCase { "AmountRampLinked", { -18.0, 0.25, 0.005, 1.0, true }, 0.2, 2, true, 100 },
        ReferenceCase { "MonoLinkedFlag", { -12.0, 0.25, 0.0003, 0.7, true }, -1.0, 1, false, 512 }),
    [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
TEST (Compressor, AmountZeroIsTransparentAndLeavesMinGainAtOne)
{
    Compressor compressor;
    // amount is left unset; the test relies on its default giving no reduction.
    compressor.thresholdDb = -30.0;
    compressor.attackTime = 0.0003;
    compressor.updateCoefficients();
    compressor.prepare (rate, 1024);

    auto x = makeNoise (2, 4096, 2.0, 3);
    const auto input = x;
    processInBlocks (compressor, x, 1024);

    // Exact equality: the output must be bit-identical to the input.
    EXPECT_EQ (x, input);
    EXPECT_EQ (compressor.minGain, 1.0);

    // The envelope still follows the level, so raising the amount later starts from it.
    EXPECT_GT (compressor.envelope[0], 0.5);
}

TEST (Compressor, ConstantInputAtThresholdSettlesOnTheKneeCurve)
{
    // The settled envelope e solves e = e r (1 - a) + w a, with r the release and a the attack
    // coefficient and w the wanted reduction: it lies a little below w because the release acts
    // on every sample.
    Compressor compressor;
    compressor.thresholdDb = -12.0;
    compressor.attackTime = 0.005;
    compressor.releaseTime = 0.25;
    compressor.amount = 1.0;
    compressor.prepare (rate, 4096);

    const auto threshold = std::pow (10.0, -12.0 / 20.0);
    // Half a second, 96000 samples, held exactly at the threshold.
    Channels x (1, std::vector<double> ((size_t) rate / 2, threshold));
    processInBlocks (compressor, x, 4096);

    // At the threshold the scaled level is 16/17, so the wanted reduction is (16/17)^16 / 17 ≈
    // 0.0223.
    const auto wanted = std::pow (16.0 / 17.0, 16.0) / 17.0;
    const auto r = std::exp (-1.0 / (rate * 0.25));
    const auto a = 1.0 / (rate * 0.005);
    // Here a = 1/960 and r ≈ 0.9999792, so the settled envelope is about 0.98 w ≈ 0.0219 and the
    // gain about 0.978.
    const auto settledGain = 1.0 - wanted * a / (1.0 - r * (1.0 - a));

    EXPECT_NEAR (x[0].back() / threshold, settledGain, 1.0e-9);
    EXPECT_NEAR (1.0 - wanted, 0.9777, 1.0e-4);
    EXPECT_NEAR (settledGain, 0.9777, 1.0e-3);
    // The test expects the lowest gain seen to be the settled one.
    EXPECT_NEAR (compressor.minGain, settledGain, 1.0e-9);
}

TEST (Compressor, AmountOneLimitsALoudSineToTheThreshold)
{
    Compressor compressor;
    // The sine below has amplitude 1, 20 dB above this 0.1 threshold.
    compressor.thresholdDb = -20.0;
    compressor.attackTime = 0.0003;
    compressor.releaseTime = 0.05;
    compressor.amount = 1.0;
    compressor.prepare (rate, 512);

    // A 1 kHz sine 20 dB above the threshold for one second.
    Channels x (1, std::vector<double> ((size_t) rate));

    for (size_t i = 0; i < x[0].size(); ++i)
        x[0][i] = std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (double) i / rate);

    processInBlocks (compressor, x, 512);

    // The last 100 ms: peaks just above the threshold, by the envelope's ripple between peaks.
    const auto settled = std::vector<double> (x[0].end() - (long) (rate / 10), x[0].end());
    // Largest absolute sample among the last 19200.
    const auto peak = std::abs (*std::max_element (settled.begin(), settled.end(),
                                                   [] (double p, double q) { return std::abs (p) < std::abs (q); }));
    // The bound allows for the 50 ms release, which lets about 1 % of the reduction go between
    // two peaks half a millisecond apart.
    EXPECT_GT (peak, 0.1);
    EXPECT_LT (peak, 0.1 * 1.25);
}

//==============================================================================
class CompressorLinking : public ::testing::TestWithParam<bool> {};

TEST_P (CompressorLinking, QuietChannelFollowsTheLoudOneOnlyWhenLinked)
{
    const auto linked = GetParam();

    Compressor compressor;
    compressor.thresholdDb = -20.0;
    compressor.attackTime = 0.0003;
    compressor.amount = 1.0;
    compressor.linkChannels = linked;
    compressor.prepare (rate, 512);

    auto x = makeNoise (2, 8192, 1.0, 11);
    // Channel 1 holds a constant 1e-3, so dividing by its input below is always defined.
    std::fill (x[1].begin(), x[1].end(), 1.0e-3);  // far below the threshold
    const auto input = x;
    processInBlocks (compressor, x, 512);

    for (size_t i = 0; i < x[0].size(); ++i)
    {
        // The gain applied to the quiet channel at this sample.
        const auto quietGain = x[1][i] / input[1][i];

        if (linked)
        {
            // The same envelope gives the same gain; a loud sample's gain is visible on both.
            if (std::abs (input[0][i]) > 1.0e-3)
            {
                ASSERT_NEAR (quietGain, x[0][i] / input[0][i], 1.0e-12) << i;
            }
        }
        else
        {
            // Unlinked, the quiet channel passes through unchanged.
            ASSERT_NEAR (quietGain, 1.0, 1.0e-15) << i;
        }
    }

    EXPECT_LT (compressor.minGain, 0.5);
    // Only the linked envelope follows the loud channel high enough to pass 0.5.
    EXPECT_EQ (compressor.envelope[1] > 0.5, linked);
}

INSTANTIATE_TEST_SUITE_P (Compressor, CompressorLinking, ::testing::Bool(),
                          [] (const auto& info) { return info.param ? "Linked" : "Unlinked"; });

//==============================================================================
TEST (Compressor, AmountRampAdvancesOnChannelZeroOnly)
{
    Compressor compressor;
    compressor.thresholdDb = -20.0;
    compressor.attackTime = 0.0003;
    compressor.prepare (rate, 4096);

    compressor.amount = 1.0;
    // Changing amount after prepare starts the ramp checked below.
    compressor.updateCoefficients();

    // Both channels get the same audio, so they differ only by the blend factor each uses.
    const auto rampLength = (size_t) std::floor (rate * 0.01);
    auto x = makeNoise (1, rampLength - 1, 1.0, 5);
    // Channel 1 gets the same samples as channel 0.
    x.push_back (x[0]);
    processInBlocks (compressor, x, rampLength - 1);

    EXPECT_TRUE (compressor.smoothedAmount.isSmoothing());
    const auto reached = compressor.smoothedAmount.getCurrentValue();
    EXPECT_GT (reached, 0.99);
    EXPECT_LT (reached, 1.0);

    // Channel 1 held the value channel 0 reached at the block's end, for the whole block.
    EXPECT_EQ (x[1].back(), x[0].back());
    // Early in the block, channel 0 still used a lower ramp value than channel 1 did.
    EXPECT_NE (x[1][10], x[0][10]);

    // One more sample completes the ramp of floor (0.01 x rate) steps.
    Channels one { { 0.5 }, { 0.5 } };
    // The 1920th step finishes the ramp.
    processInBlocks (compressor, one, 1);
    EXPECT_FALSE (compressor.smoothedAmount.isSmoothing());
    EXPECT_EQ (compressor.smoothedAmount.getCurrentValue(), 1.0);
}

TEST (Compressor, PrepareKeepsEnvelopeAndMinGainAndEndsTheAmountRamp)
{
    Compressor compressor;
    compressor.thresholdDb = -20.0;
    compressor.amount = 1.0;
    compressor.prepare (rate, 512);

    auto x = makeNoise (2, 512, 1.0, 9);
    processInBlocks (compressor, x, 512);
    // Saved so that they can be compared after the second prepare.
    const auto envelope = compressor.envelope;
    const auto minGain = compressor.minGain;

    compressor.amount = 0.25;
    compressor.updateCoefficients();
    // A ramp is in progress when prepare is called.
    EXPECT_TRUE (compressor.smoothedAmount.isSmoothing());

    compressor.prepare (96000.0, 256);
    EXPECT_EQ (compressor.envelope, envelope);
    EXPECT_EQ (compressor.minGain, minGain);
    EXPECT_FALSE (compressor.smoothedAmount.isSmoothing());
    EXPECT_EQ (compressor.smoothedAmount.getCurrentValue(), 0.5);
    // The side-chain buffer is resized to the new maximum block size.
    EXPECT_EQ (compressor.sideChain.getNumSamples(), 256);
}

TEST (Compressor, EmptyBlockChangesNothing)
{
    Compressor compressor;
    compressor.amount = 1.0;
    compressor.prepare (rate, 64);

    auto x = makeNoise (2, 64, 1.0, 17);
    processInBlocks (compressor, x, 64);
    const auto envelope = compressor.envelope;
    const auto minGain = compressor.minGain;

    // Two channels with zero samples.
    juce::AudioBuffer<double> empty (2, 0);
    compressor.process (juce::dsp::AudioBlock<double> (empty));

    EXPECT_EQ (compressor.envelope, envelope);
    EXPECT_EQ (compressor.minGain, minGain);
}

TEST (Compressor, CoefficientsAtTheOversampledRate)
{
    Compressor compressor;
    compressor.attackTime = 0.0003;
    compressor.releaseTime = 0.05;
    compressor.prepare (rate, 16);

    // Attack is 1/(rate × attackTime): 192000 × 0.0003 = 57.6 samples.
    EXPECT_NEAR (compressor.attackCoefficient, 1.0 / 57.6, 1.0e-15);
    // Release is exp(-1/(rate × releaseTime)): 192000 × 0.05 = 9600 samples.
    EXPECT_NEAR (compressor.releaseCoefficient, std::exp (-1.0 / 9600.0), 1.0e-15);

    compressor.attackTime = 0.035;
    compressor.updateCoefficients();
    // updateCoefficients alone recomputes the attack; 192000 × 0.035 = 6720 samples.
    EXPECT_NEAR (compressor.attackCoefficient, 1.0 / 6720.0, 1.0e-15);

    // The knee sits at 17/16 of the threshold.
    EXPECT_NEAR (compressor.curveScale * 1.0625, 1.0, 1.0e-15);
}

//==============================================================================
class CompressorSilentThreshold : public ::testing::TestWithParam<double> {};

TEST_P (CompressorSilentThreshold, BlockStaysFinite)
{
    Compressor compressor;
    compressor.thresholdDb = GetParam();
    compressor.attackTime = 0.0003;
    compressor.amount = 1.0;
    compressor.linkChannels = true;
    compressor.prepare (rate, 512);

    // Even for infinite or NaN thresholds, the curve scale must stay finite.
    EXPECT_TRUE (std::isfinite (compressor.curveScale));

    auto x = makeNoise (2, 2048, 1.0, 13);
    // An exact zero and a huge spike probe division by zero and overflow in the level path.
    x[0][100] = 0.0;
    x[1][200] = 1.0e6;
    processInBlocks (compressor, x, 512);

    for (const auto& channel : x)
        for (auto sample : channel)
            ASSERT_TRUE (std::isfinite (sample));

    // The lowest gain must also stay finite.
    EXPECT_TRUE (std::isfinite (compressor.minGain));

    // Held at -100 dB, the compressor pulls the loud noise down by some 60 dB or more.
    for (size_t i = x[0].size() - 100; i < x[0].size(); ++i)
        EXPECT_LT (std::abs (x[0][i]), 1.0e-3);
}

// toTestName turns each threshold, including infinity and NaN, into a name gtest accepts.
INSTANTIATE_TEST_SUITE_P (Compressor, CompressorSilentThreshold,
                          ::testing::Values (-100.0, -200.0, -std::numeric_limits<double>::infinity(),
                                             std::numeric_limits<double>::quiet_NaN()),
    [] (const auto& info) { return "Threshold" + toTestName (info.param); });
