#include <gtest/gtest.h>

#include "dsp/SaturationStage.h"
#include "dsp/ShapingFunctions.h"
#include "support/PlainSaturationChannel.h"
#include "support/TestNames.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace
{
    std::vector<double> makeNoise (size_t length, double peak, juce::int64 seed)
    {
        juce::Random random (seed);
        std::vector<double> x (length);

        for (auto& sample : x)
            sample = peak * (2.0 * random.nextDouble() - 1.0);

        return x;
    }

    /** Noise followed by an exponential sweep (20 Hz to 20 kHz) whose level rises from -30 dB to
        +6 dB, so the model meets quiet, loud and changing input.
    */
    std::vector<double> makeNoiseAndSweep (size_t length, double rate, juce::int64 seed)
    {
        auto x = makeNoise (length / 2, 1.0, seed);
        const auto sweepLength = length - x.size();
        double phase = 0.0;

        for (size_t i = 0; i < sweepLength; ++i)
        {
            const auto position = (double) i / (double) sweepLength;
            phase += juce::MathConstants<double>::twoPi * 20.0 * std::pow (1000.0, position) / rate;
            x.push_back (std::pow (10.0, (-30.0 + 36.0 * position) / 20.0) * std::sin (phase));
        }

        return x;
    }

    juce::AudioBuffer<double> makeStereoBuffer (const std::vector<double>& left, const std::vector<double>& right)
    {
        juce::AudioBuffer<double> buffer (2, (int) left.size());
        std::copy (left.begin(), left.end(), buffer.getWritePointer (0));
        std::copy (right.begin(), right.end(), buffer.getWritePointer (1));
        return buffer;
    }

    void processInBlocks (SaturationStage& stage, juce::AudioBuffer<double>& buffer, int blockSize)
    {
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            const auto n = std::min (blockSize, buffer.getNumSamples() - start);
            auto block = juce::dsp::AudioBlock<double> (buffer).getSubBlock ((size_t) start, (size_t) n);
            stage.process (juce::dsp::ProcessContextReplacing<double> (block));
        }
    }

    /** Whole-stage settings shared by several tests. */
    struct StageSettings
    {
        double drive = 1.0, powerCapScale = 1.0, biasCapScale = 1.0, wet = 1.0;
        bool softMode = false;
        double thresholdDb = 0.0, amount = 0.0;
        bool linkChannels = false;

        void applyTo (SaturationStage& stage) const
        {
            for (auto* channel : stage.channels)
            {
                channel->setDrive (drive);
                channel->setPowerCapScale (powerCapScale);
                channel->setBiasCapScale (biasCapScale);
                channel->softMode = softMode;
            }

            stage.dryWetMixer.setWetMixProportion (wet);
            stage.compressor.thresholdDb = thresholdDb;
            stage.compressor.amount = amount;
            stage.compressor.attackTime = 0.0003;
            stage.compressor.releaseTime = 0.25;
            stage.compressor.linkChannels = linkChannels;
            stage.compressor.updateCoefficients();
        }
    };
}

//==============================================================================
struct FactorCase
{
    double hostRate;
    int numStages;
    int factor;
    double oversampledRate;

    friend void PrintTo (const FactorCase& row, std::ostream* os) { *os << row.hostRate << " Hz"; }
};

class SaturationStageFactor : public ::testing::TestWithParam<FactorCase> {};

TEST_P (SaturationStageFactor, FollowsTheHostRate)
{
    const auto& p = GetParam();

    const auto plan = getOversamplingPlan (p.hostRate);
    EXPECT_EQ (plan.numStages, p.numStages);
    EXPECT_EQ (plan.factor, p.factor);
    EXPECT_EQ (plan.oversampledRate, p.oversampledRate);

    SaturationStage stage;
    stage.prepare ({ p.hostRate, 64, 2 });
    EXPECT_EQ (stage.oversamplingFactor, p.factor);
    EXPECT_EQ (stage.oversampledRate, p.oversampledRate);
    EXPECT_EQ ((int) stage.oversampling->getOversamplingFactor(), p.factor);
    EXPECT_EQ (stage.compressor.sampleRate, p.oversampledRate);
    EXPECT_EQ (stage.compressor.sideChain.getNumSamples(), 64 * p.factor);
    EXPECT_EQ (stage.channels[1]->sampleRate, p.oversampledRate);

    // Integer latency: a whole number of host samples, and none without filtering stages.
    const auto latency = stage.getLatencyInSamples();
    EXPECT_EQ (latency, std::round (latency));
    EXPECT_EQ (latency == 0.0, p.numStages == 0);
}

INSTANTIATE_TEST_SUITE_P (
    SaturationStage, SaturationStageFactor,
    ::testing::Values (FactorCase { 8000.0, 5, 32, 256000.0 },
                       FactorCase { 16000.0, 4, 16, 256000.0 },
                       FactorCase { 22050.0, 3, 8, 176400.0 },
                       FactorCase { 32000.0, 3, 8, 256000.0 },
                       FactorCase { 44100.0, 2, 4, 176400.0 },
                       FactorCase { 48000.0, 2, 4, 192000.0 },
                       FactorCase { 64000.0, 2, 4, 256000.0 },
                       FactorCase { 88200.0, 1, 2, 176400.0 },
                       FactorCase { 96000.0, 1, 2, 192000.0 },
                       FactorCase { 128000.0, 1, 2, 256000.0 },  // 1.5 rounds to the even 2
                       FactorCase { 176400.0, 0, 1, 176400.0 },
                       FactorCase { 192000.0, 0, 1, 192000.0 },
                       FactorCase { 384000.0, 0, 1, 384000.0 }), // 0.5 rounds to 0, floored at 1
    [] (const auto& info) { return std::to_string ((int) info.param.hostRate) + "Hz"; });

TEST (SaturationStage, HalfBandStagesGetShallowerAndWiderAfterTheFirst)
{
    const auto first = getHalfBandStageDesign (0);
    EXPECT_EQ (first.transitionWidthUp, 0.05f);
    EXPECT_EQ (first.stopbandDbUp, -90.0f);
    EXPECT_EQ (first.transitionWidthDown, 0.06f);
    EXPECT_EQ (first.stopbandDbDown, -75.0f);

    const auto third = getHalfBandStageDesign (2);
    EXPECT_EQ (third.transitionWidthUp, 0.1f);
    EXPECT_EQ (third.stopbandDbUp, -70.0f);
    EXPECT_EQ (third.transitionWidthDown, 0.12f);
    EXPECT_EQ (third.stopbandDbDown, -55.0f);
}

//==============================================================================
struct SoftClipCase
{
    const char* label;
    double x, limit, expected;

    friend void PrintTo (const SoftClipCase& row, std::ostream* os) { *os << row.label; }
};

class CubicSoftClip : public ::testing::TestWithParam<SoftClipCase> {};

TEST_P (CubicSoftClip, MatchesTheCubicKnee)
{
    const auto& p = GetParam();
    EXPECT_NEAR (cubicSoftClip (p.x, p.limit), p.expected, 1.0e-15 * std::max (1.0, std::abs (p.expected)));
}

// Inside the knee the clipper is x - 4 x^3 / (27 limit^2); it reaches the limit at 1.5 x limit.
INSTANTIATE_TEST_SUITE_P (
    SaturationStage, CubicSoftClip,
    ::testing::Values (SoftClipCase { "Zero", 0.0, 0.5, 0.0 },
                       SoftClipCase { "LinearNearZero", 1.0e-7, 0.3, 1.0e-7 },
                       SoftClipCase { "InsideTheKnee", 0.375, 0.5, 0.34375 },
                       SoftClipCase { "InsideTheKneeNegative", -0.375, -0.5, -0.34375 },
                       SoftClipCase { "ReachesTheLimit", 0.75, 0.5, 0.5 },
                       SoftClipCase { "StaysAtTheLimit", 10.0, 0.5, 0.5 },
                       SoftClipCase { "ReachesTheNegativeLimit", -0.75, -0.5, -0.5 },
                       SoftClipCase { "StaysAtTheNegativeLimit", -1.0e6, -0.2, -0.2 },
                       SoftClipCase { "InfinityClipsToTheLimit", std::numeric_limits<double>::infinity(), 0.4, 0.4 }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST (SaturationStage, CubicSoftClipMatchesTheBranchingFormAcrossTheKnee)
{
    // The clipper avoids branches and two of the formula's three divisions; that may change the
    // last bits only.
    for (auto limit : { 0.3, -0.2, 0.5 })
    {
        for (int i = -3000; i <= 3000; ++i)
        {
            const auto x = i * 0.0003;
            const auto expected = plainSoftClip (x, limit);
            ASSERT_NEAR (cubicSoftClip (x, limit), expected, 4.0e-16 * std::max (std::abs (expected), 1.0e-3))
                << "x " << x << " limit " << limit;
        }
    }
}

//==============================================================================
struct ChannelCase
{
    const char* label;
    bool softMode;
    double powerCapScale, biasCapScale, driveBefore, driveAfter;

    friend void PrintTo (const ChannelCase& row, std::ostream* os) { *os << row.label; }
};

class SaturationChannelMatchesReference : public ::testing::TestWithParam<ChannelCase> {};

TEST_P (SaturationChannelMatchesReference, SampleBySample)
{
    const auto& p = GetParam();
    constexpr double rate = 192000.0;

    PlainSaturationChannel reference;
    reference.softMode = p.softMode;
    reference.powerCapScale = p.powerCapScale;
    reference.biasCapScale = p.biasCapScale;
    reference.setDrive (p.driveBefore);
    reference.prepare (rate);
    reference.setDrive (p.driveAfter);  // ramps

    SaturationChannel channel;
    channel.softMode = p.softMode;
    channel.setPowerCapScale (p.powerCapScale);
    channel.setBiasCapScale (p.biasCapScale);
    channel.setDrive (p.driveBefore);
    channel.prepare (rate);
    channel.setDrive (p.driveAfter);

    auto x = makeNoiseAndSweep (40000, rate, 21);
    const auto input = x;

    for (size_t start = 0; start < x.size(); start += 300)
        channel.process (x.data() + start, (int) std::min<size_t> (300, x.size() - start));

    // Differences come only from rounding in the block code; the model's state does not
    // depend on the clipped output, so they do not grow.
    for (size_t i = 0; i < x.size(); ++i)
    {
        const auto expected = reference.processSample (input[i]);
        ASSERT_NEAR (x[i], expected, 1.0e-9 * std::max (1.0, std::abs (expected))) << i;
    }

    EXPECT_NEAR (channel.biasState, reference.bias, 1.0e-12);
    EXPECT_NEAR (channel.positiveRail, reference.upper, 1.0e-12);
    EXPECT_NEAR (channel.negativeRail, reference.lower, 1.0e-12);
}

INSTANTIATE_TEST_SUITE_P (
    SaturationStage, SaturationChannelMatchesReference,
    ::testing::Values (ChannelCase { "HardAtRest", false, 1.0, 1.0, 1.0, 1.0 },
                       ChannelCase { "HardDriveRampUp", false, 1.0, 1.0, 1.0, 30.0 },
                       ChannelCase { "HardFastCaps", false, 0.05, 0.01, 10.0, 10.0 },
                       ChannelCase { "HardInstantCaps", false, 0.0, 0.0, 100.0, 100.0 },
                       ChannelCase { "SoftAtRest", true, 1.0, 1.0, 1.0, 1.0 },
                       ChannelCase { "SoftDriveRampDown", true, 0.3, 0.2, 100.0, 3.0 },
                       ChannelCase { "SoftInstantCaps", true, 0.0, 0.0, 10.0, 10.0 }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST (SaturationStage, StereoChannelsSideBySideMatchOneByOne)
{
    // Different settings per channel, and a drive ramp, so a mix-up of the lanes would show.
    auto makeChannel = [] (bool soft, double caps, double bias, double drive)
    {
        SaturationChannel channel;
        channel.softMode = soft;
        channel.setPowerCapScale (caps);
        channel.setBiasCapScale (bias);
        channel.prepare (192000.0);
        channel.setDrive (drive);
        return channel;
    };

    for (auto soft : { false, true })
    {
        auto left = makeChannel (soft, 0.3, 0.05, 20.0), right = makeChannel (soft, 1.0, 0.5, 3.0);
        auto leftAlone = makeChannel (soft, 0.3, 0.05, 20.0), rightAlone = makeChannel (soft, 1.0, 0.5, 3.0);

        auto l = makeNoiseAndSweep (6000, 192000.0, 31), r = makeNoiseAndSweep (6000, 192000.0, 32);
        auto lAlone = l, rAlone = r;

        for (size_t start = 0; start < l.size(); start += 1000)
        {
            SaturationChannel::processStereo (left, right, l.data() + start, r.data() + start, 1000);
            leftAlone.process (lAlone.data() + start, 1000);
            rightAlone.process (rAlone.data() + start, 1000);
        }

        for (size_t i = 0; i < l.size(); ++i)
        {
            ASSERT_NEAR (l[i], lAlone[i], 1.0e-15 * std::max (1.0, std::abs (lAlone[i]))) << i;
            ASSERT_NEAR (r[i], rAlone[i], 1.0e-15 * std::max (1.0, std::abs (rAlone[i]))) << i;
        }

        EXPECT_EQ (left.biasState, leftAlone.biasState);
        EXPECT_EQ (right.negativeRail, rightAlone.negativeRail);
    }
}

//==============================================================================
class SaturationChannelRails : public ::testing::TestWithParam<bool> {};

TEST_P (SaturationChannelRails, ClippedSampleStaysWithinTheRails)
{
    const auto soft = GetParam();

    SaturationChannel channel;
    channel.softMode = soft;
    channel.setPowerCapScale (0.2);
    channel.setBiasCapScale (0.05);
    channel.setDrive (100.0);
    channel.prepare (192000.0);

    const auto makeup = channel.makeupGain.getTargetValue();
    auto x = makeNoiseAndSweep (20000, 192000.0, 4);
    double largest = 0.0;

    for (auto sample : x)
    {
        channel.process (&sample, 1);
        const auto y = sample / makeup;  // before the make-up gain, to rounding
        const auto tolerance = 1.0e-12;

        if (soft)
        {
            const auto rail = y < 0.0 ? channel.negativeRail : channel.positiveRail;
            ASSERT_LE (std::abs (y), 1.8 * std::abs (rail) + tolerance);
        }
        else
        {
            ASSERT_GE (y, channel.negativeRail - tolerance);
            ASSERT_LE (y, channel.positiveRail + tolerance);
        }

        largest = std::max (largest, std::abs (y));
    }

    // The loud part really reached the rails.
    EXPECT_GT (largest, 0.15);
}

INSTANTIATE_TEST_SUITE_P (SaturationStage, SaturationChannelRails, ::testing::Bool(),
                          [] (const auto& info) { return info.param ? "Soft" : "Hard"; });

TEST (SaturationStage, HardModeBetweenTheRailsPassesTheSampleTimesMakeup)
{
    SaturationChannel channel;
    channel.setDrive (2.0);
    channel.prepare (192000.0);

    // Driven to 0.0457, below the knee: no bias, rails at rest, so the sample comes back whole.
    double sample = 0.25;
    channel.process (&sample, 1);
    EXPECT_NEAR (sample, 0.25, 1.0e-15);
    EXPECT_EQ (channel.biasState, 0.0);
}

TEST (SaturationStage, BiasDecaysAfterLoudInput)
{
    constexpr double rate = 192000.0;

    SaturationChannel channel;
    channel.setBiasCapScale (0.01);  // 10 ms
    channel.setDrive (10.0);
    channel.prepare (rate);

    std::vector<double> loud (19200, 1.0);
    channel.process (loud.data(), (int) loud.size());

    const auto biasAfterLoud = channel.biasState;
    EXPECT_LT (biasAfterLoud, -0.5);

    // Silence: the bias decays by its coefficient each sample, towards 0 with a 10 ms time
    // constant, and the wet output is the bias clipped at the lower rail.
    const auto makeup = channel.makeupGain.getTargetValue();

    for (int i = 1; i <= 9600; ++i)
    {
        double sample = 0.0;
        channel.process (&sample, 1);
        ASSERT_EQ (sample, std::max (channel.negativeRail, channel.biasState) * makeup);
        ASSERT_LT (sample, 0.0);
    }

    // The time constant in samples carries the coefficient's small offset of 0.001.
    const auto decay = std::pow (std::exp (-1.0 / (0.01 * rate + 0.001)), 9600.0);
    EXPECT_NEAR (channel.biasState, biasAfterLoud * decay, 1.0e-9 * std::abs (biasAfterLoud));
    EXPECT_NEAR (decay, std::exp (-5.0), 1.0e-5);
}

TEST (SaturationStage, CapScaleZeroFollowsAtOnce)
{
    SaturationChannel channel;
    channel.setPowerCapScale (0.0);
    channel.setBiasCapScale (0.0);
    channel.prepare (192000.0);

    EXPECT_EQ (channel.positiveRailCoefficient, 0.0);
    EXPECT_EQ (channel.negativeRailCoefficient, 0.0);
    EXPECT_EQ (channel.biasCoefficient, 0.0);

    // Driven to 0.457: the bias jumps to -1.5 times the excess over the knee, and the rails take
    // the targets of the biased sample (-0.095: below the lower knee) in one step.
    double sample = 5.0;
    channel.process (&sample, 1);
    const auto driven = 5.0 * SaturationChannel::inputScaling;
    const auto bias = -(driven - SaturationChannel::knee) * 1.5;
    EXPECT_NEAR (channel.biasState, bias, 1.0e-15);
    EXPECT_EQ (channel.positiveRail, SaturationChannel::positiveRailRest);
    EXPECT_EQ (channel.negativeRail, SaturationChannel::negativeRailSagged);

    // Back to silence, the bias and the rails are at rest from the next sample.
    sample = 0.0;
    channel.process (&sample, 1);
    EXPECT_EQ (channel.biasState, 0.0);
    EXPECT_EQ (channel.positiveRail, SaturationChannel::positiveRailRest);
    EXPECT_EQ (channel.negativeRail, SaturationChannel::negativeRailRest);
    EXPECT_EQ (sample, 0.0);
}

TEST (SaturationStage, DriveRampsTenMillisecondsAndPrepareEndsIt)
{
    SaturationChannel channel;
    channel.setDrive (4.0);  // before prepare: applies at once
    EXPECT_EQ (channel.driveGain.getCurrentValue(), 4.0 * SaturationChannel::inputScaling);

    channel.prepare (176400.0);
    channel.setDrive (10.0);

    std::vector<double> x (1763, 0.0);
    channel.process (x.data(), (int) x.size());
    EXPECT_TRUE (channel.driveGain.isSmoothing());
    EXPECT_TRUE (channel.makeupGain.isSmoothing());

    channel.process (x.data(), 1);  // the 1764th step of floor (0.01 x 176400)
    EXPECT_FALSE (channel.driveGain.isSmoothing());
    EXPECT_EQ (channel.driveGain.getCurrentValue(), 10.0 * SaturationChannel::inputScaling);
    EXPECT_EQ (channel.makeupGain.getCurrentValue(), 1.0 / (10.0 * SaturationChannel::inputScaling));

    channel.setDrive (2.0);
    EXPECT_TRUE (channel.driveGain.isSmoothing());
    channel.prepare (192000.0);
    EXPECT_FALSE (channel.driveGain.isSmoothing());
    EXPECT_EQ (channel.driveGain.getCurrentValue(), 2.0 * SaturationChannel::inputScaling);
}

TEST (SaturationStage, ZeroDriveKeepsTheOutputFinite)
{
    SaturationChannel channel;
    channel.setDrive (0.0);
    channel.prepare (192000.0);

    EXPECT_TRUE (std::isfinite (channel.makeupGain.getTargetValue()));

    auto x = makeNoise (4096, 1.0, 8);
    channel.process (x.data(), (int) x.size());

    for (auto sample : x)
        ASSERT_TRUE (std::isfinite (sample));
}

//==============================================================================
TEST (SaturationStage, SilenceStaysSilent)
{
    SaturationStage stage;
    StageSettings { 100.0, 0.5, 0.5, 0.7, true, -24.0, 1.0, true }.applyTo (stage);
    stage.prepare ({ 48000.0, 512, 2 });

    juce::AudioBuffer<double> buffer (2, 2048);
    buffer.clear();
    processInBlocks (stage, buffer, 512);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (c, i), 0.0);

    EXPECT_EQ (stage.compressor.minGain, 1.0);
}

TEST (SaturationStage, EmptyBlockChangesNothing)
{
    SaturationStage stage;
    StageSettings { 10.0, 1.0, 1.0, 1.0, false, -12.0, 1.0, true }.applyTo (stage);
    stage.prepare ({ 44100.0, 64, 2 });

    // A block before and after the empty one gives the same as the two blocks alone.
    auto withEmpty = makeStereoBuffer (makeNoise (128, 0.8, 40), makeNoise (128, 0.8, 41));
    auto withoutEmpty = withEmpty;

    SaturationStage reference;
    StageSettings { 10.0, 1.0, 1.0, 1.0, false, -12.0, 1.0, true }.applyTo (reference);
    reference.prepare ({ 44100.0, 64, 2 });
    processInBlocks (reference, withoutEmpty, 64);

    auto first = juce::dsp::AudioBlock<double> (withEmpty).getSubBlock (0, 64);
    stage.process (juce::dsp::ProcessContextReplacing<double> (first));
    auto empty = juce::dsp::AudioBlock<double> (withEmpty).getSubBlock (64, 0);
    stage.process (juce::dsp::ProcessContextReplacing<double> (empty));
    auto second = juce::dsp::AudioBlock<double> (withEmpty).getSubBlock (64, 64);
    stage.process (juce::dsp::ProcessContextReplacing<double> (second));

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ (withEmpty.getSample (c, i), withoutEmpty.getSample (c, i)) << c << " " << i;
}

class SaturationStageLatency : public ::testing::TestWithParam<double> {};

TEST_P (SaturationStageLatency, ReportedLatencyIsTheImpulseDelay)
{
    // At the initial settings a quiet impulse stays below the knee: the model passes it whole
    // and the compressor does nothing, so what is left is the oversampling filters' delay.
    SaturationStage stage;
    stage.prepare ({ GetParam(), 256, 2 });

    const auto latency = stage.getLatencyInSamples();
    ASSERT_EQ (latency, std::round (latency));
    ASSERT_GT (latency, 0.0);

    constexpr int impulseAt = 10;
    juce::AudioBuffer<double> buffer (2, 1024);
    buffer.clear();
    buffer.setSample (0, impulseAt, 0.5);
    buffer.setSample (1, impulseAt, -0.5);
    processInBlocks (stage, buffer, 256);

    for (int c = 0; c < 2; ++c)
    {
        const auto* samples = buffer.getReadPointer (c);
        const auto peak = std::max_element (samples, samples + buffer.getNumSamples(),
                                            [] (double a, double b) { return std::abs (a) < std::abs (b); });
        EXPECT_EQ (peak - samples - impulseAt, juce::roundToInt (latency)) << "channel " << c;
        // The fractional part of the filters' delay is made whole by an all-pass, which spreads
        // the impulse over neighbouring samples; most of it stays on the peak.
        EXPECT_GT (std::abs (*peak), 0.3);
    }
}

INSTANTIATE_TEST_SUITE_P (SaturationStage, SaturationStageLatency, ::testing::Values (44100.0, 48000.0, 96000.0),
                          [] (const auto& info) { return std::to_string ((int) info.param) + "Hz"; });

class SaturationStageBlockSize : public ::testing::TestWithParam<int> {};

TEST_P (SaturationStageBlockSize, GivesTheSameOutputAsOneBlock)
{
    // Drive and blend change after prepare, so their ramps run across block boundaries too.
    const StageSettings settings { 10.0, 0.5, 0.3, 1.0, true, -18.0, 0.8, true };
    const auto input = makeStereoBuffer (makeNoiseAndSweep (2048, 48000.0, 2),
                                         makeNoiseAndSweep (2048, 48000.0, 3));

    auto run = [&] (int blockSize)
    {
        SaturationStage stage;
        settings.applyTo (stage);
        stage.prepare ({ 48000.0, (juce::uint32) blockSize, 2 });

        for (auto* channel : stage.channels)
            channel->setDrive (30.0);

        stage.dryWetMixer.setWetMixProportion (0.6);

        auto buffer = input;
        processInBlocks (stage, buffer, blockSize);
        return buffer;
    };

    const auto whole = run (2048);
    const auto pieces = run (GetParam());

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < whole.getNumSamples(); ++i)
            ASSERT_NEAR (pieces.getSample (c, i), whole.getSample (c, i), 1.0e-12) << c << " " << i;
}

INSTANTIATE_TEST_SUITE_P (SaturationStage, SaturationStageBlockSize, ::testing::Values (1, 37, 512),
    [] (const auto& info) { return "BlocksOf" + std::to_string (info.param); });

//==============================================================================
class SaturationStageDryPath : public ::testing::TestWithParam<double> {};

TEST_P (SaturationStageDryPath, FullyDryBlendIsTheCompressedUpsampledInput)
{
    // With no wet part, the heavy drive must not be heard: the result is the bare oversampler
    // with the compressor at the oversampled rate in between.
    const auto amount = GetParam();
    const StageSettings settings { 100.0, 1.0, 1.0, 0.0, true, -20.0, amount, true };
    const auto input = makeStereoBuffer (makeNoiseAndSweep (4096, 48000.0, 6), makeNoise (4096, 0.2, 7));

    SaturationStage stage;
    settings.applyTo (stage);
    stage.prepare ({ 48000.0, 512, 2 });
    auto actual = input;
    processInBlocks (stage, actual, 512);

    auto oversampling = createOversampling (48000.0, 2);
    oversampling->initProcessing (512);
    oversampling->reset();

    Compressor compressor;
    compressor.thresholdDb = -20.0;
    compressor.amount = amount;
    compressor.attackTime = 0.0003;
    compressor.releaseTime = 0.25;
    compressor.linkChannels = true;
    compressor.prepare (192000.0, 2048);

    auto expected = input;

    for (int start = 0; start < expected.getNumSamples(); start += 512)
    {
        auto block = juce::dsp::AudioBlock<double> (expected).getSubBlock ((size_t) start, 512);
        auto up = oversampling->processSamplesUp (block);
        compressor.process (up);
        oversampling->processSamplesDown (block);
    }

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            ASSERT_NEAR (actual.getSample (c, i), expected.getSample (c, i), 1.0e-12) << c << " " << i;

    EXPECT_EQ (stage.compressor.minGain < 1.0, amount > 0.0);
}

INSTANTIATE_TEST_SUITE_P (SaturationStage, SaturationStageDryPath, ::testing::Values (0.0, 1.0),
    [] (const auto& info) { return "Amount" + toTestName (info.param); });

TEST (SaturationStage, MonoRunsChannelZeroLikeTheLeftOfAStereoRun)
{
    const StageSettings settings { 20.0, 0.5, 0.5, 0.8, true, -12.0, 0.5, false };
    const auto left = makeNoiseAndSweep (2048, 44100.0, 12);

    SaturationStage stereo;
    settings.applyTo (stereo);
    stereo.prepare ({ 44100.0, 256, 2 });
    auto stereoBuffer = makeStereoBuffer (left, makeNoise (2048, 1.0, 13));
    processInBlocks (stereo, stereoBuffer, 256);

    SaturationStage mono;
    settings.applyTo (mono);
    mono.prepare ({ 44100.0, 256, 1 });
    juce::AudioBuffer<double> monoBuffer (1, 2048);
    std::copy (left.begin(), left.end(), monoBuffer.getWritePointer (0));
    processInBlocks (mono, monoBuffer, 256);

    for (int i = 0; i < 2048; ++i)
        ASSERT_NEAR (monoBuffer.getSample (0, i), stereoBuffer.getSample (0, i), 1.0e-12) << i;

    // Both channels are prepared; the second one is left alone.
    EXPECT_EQ (mono.channels[1]->sampleRate, 176400.0);
    EXPECT_EQ (mono.channels[1]->biasState, 0.0);
}

//==============================================================================
// Alias rejection. A hard-driven sine makes harmonics far above the host's Nyquist frequency;
// what the half-band filters let through of those folds back into the audio band at frequencies
// that are not harmonics of the sine. The input repeats every 8192 samples and the bias follows
// the signal at once (bias cap scale 0); the rails smooth over 8 and 12 ms and settle within
// the first half second. From then on the output repeats with the input, and a rectangular DFT
// over one repetition puts every component on one bin with no leakage. Each harmonic j of the
// sine has a known bin at the host rate; it sits there either because it is a genuine harmonic
// below the host's Nyquist frequency, or because the oversampled stream itself folds it below
// that frequency (which no filter can undo), or else only because the filters let it through.
// Only that last group is the filters' work, and it is what is measured. The smooth rails keep
// the clipping free of steps, so the harmonics fall fast enough that those folded from far up
// do not cover it.

namespace
{
    struct AliasCase
    {
        const char* label;
        double hostRate;
        int sineBin;            // sine frequency in bins of the DFT below
        bool softMode;
        double limitDb;         // bound on the filtered aliases, relative to the fundamental

        friend void PrintTo (const AliasCase& row, std::ostream* os) { *os << row.label; }
    };

    struct AliasMeasurement
    {
        double filteredDb = 0.0;        // what the filters should have removed
        double unfilterableDb = 0.0;    // folded inside the oversampled stream
        double harmonicsDb = 0.0;       // genuine harmonics below the host's Nyquist frequency
    };

    AliasMeasurement measureAliases (const AliasCase& row)
    {
        constexpr int n = 8192;        // DFT length, in host samples
        const int settle = juce::roundToInt (row.hostRate * 0.5);
        const auto plan = getOversamplingPlan (row.hostRate);

        SaturationStage stage;
        StageSettings { 100.0, 1.0, 0.0, 1.0, row.softMode, 0.0, 0.0, true }.applyTo (stage);
        stage.prepare ({ row.hostRate, 512, 2 });

        juce::AudioBuffer<double> buffer (2, settle + n);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto x = 0.5 * std::sin (juce::MathConstants<double>::twoPi * row.sineBin * (i % n) / n);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }

        processInBlocks (stage, buffer, 512);

        const auto* y = buffer.getReadPointer (0, settle);
        auto power = [y] (int bin)
        {
            double re = 0.0, im = 0.0;

            for (int i = 0; i < n; ++i)
            {
                // (bin * i) mod n keeps the angle exact for long sums.
                const auto angle = juce::MathConstants<double>::twoPi * (double) (((juce::int64) bin * i) % n) / n;
                re += y[i] * std::cos (angle);
                im -= y[i] * std::sin (angle);
            }

            return re * re + im * im;
        };

        auto fold = [] (juce::int64 bin, juce::int64 length)
        {
            bin %= length;
            return bin <= length / 2 ? bin : length - bin;
        };

        // Just above the host's Nyquist frequency the filters are still in their transition
        // band; from 0.6 of the host rate on they must reject.
        const auto stopBandStart = (juce::int64) (0.6 * n);
        std::set<juce::int64> harmonic, unfilterable, transition, filtered;

        for (juce::int64 j = 1; j * row.sineBin < (juce::int64) n * plan.factor * 8; ++j)
        {
            const auto frequency = j * row.sineBin;   // in host-rate bins, unfolded
            const auto hostBin = fold (frequency, n);
            const auto oversampledBin = fold (frequency, (juce::int64) n * plan.factor);

            if (frequency < n / 2)
                harmonic.insert (hostBin);
            else if (oversampledBin < n / 2)
                unfilterable.insert (hostBin);
            else if (oversampledBin < stopBandStart)
                transition.insert (hostBin);
            else
                filtered.insert (hostBin);
        }

        auto sumDb = [&] (const std::set<juce::int64>& bins, auto&& keep)
        {
            double sum = 0.0;

            for (auto bin : bins)
                if (bin != 0 && keep (bin))
                    sum += power ((int) bin);

            return 10.0 * std::log10 (sum / power (row.sineBin) + 1.0e-300);
        };

        AliasMeasurement m;
        m.harmonicsDb = sumDb (harmonic, [&] (auto bin) { return bin != row.sineBin; });
        m.unfilterableDb = sumDb (unfilterable, [&] (auto bin) { return harmonic.count (bin) == 0; });
        m.filteredDb = sumDb (filtered, [&] (auto bin)
        {
            return harmonic.count (bin) == 0 && unfilterable.count (bin) == 0 && transition.count (bin) == 0;
        });
        return m;
    }

    class SaturationStageAliasing : public ::testing::TestWithParam<AliasCase> {};
}

TEST_P (SaturationStageAliasing, FiltersKeepFoldedHarmonicsDown)
{
    const auto& row = GetParam();
    const auto m = measureAliases (row);

    // The sine is driven hard: its harmonics below the host's Nyquist frequency reach within
    // 20 dB of it, and those folded inside the oversampled stream within 45 dB, so much of its
    // energy lies far above the audio band and the filters have work to do.
    EXPECT_GT (m.harmonicsDb, -20.0);
    EXPECT_GT (m.unfilterableDb, -45.0);

    // Measured with the filters as designed: 81 to 97 dB below the fundamental; each bound
    // leaves about 5 dB. Stop bands 20 dB weaker raise these figures by 16 to 25 dB.
    EXPECT_LT (m.filteredDb, row.limitDb) << "harmonics " << m.harmonicsDb << " dB, folded inside the "
                                          << "oversampled stream " << m.unfilterableDb << " dB";
}

INSTANTIATE_TEST_SUITE_P (SaturationStage, SaturationStageAliasing, ::testing::Values (
    AliasCase { "hard48k", 48000.0, 1707, false, -78.0 },    // sine at 10.0 kHz
    AliasCase { "soft48k", 48000.0, 1707, true,  -80.0 },
    AliasCase { "hard44k", 44100.0, 1901, false, -76.0 },    // 10.2 kHz
    AliasCase { "soft44k", 44100.0, 1901, true,  -79.0 },
    AliasCase { "hard96k", 96000.0, 1203, false, -91.0 },    // 14.1 kHz, one 2x stage
    AliasCase { "hard22k", 22050.0,  999, false, -75.0 }),   // 2.7 kHz, three 2x stages
    [] (const auto& info) { return std::string (info.param.label); });
