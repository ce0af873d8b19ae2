#include <gtest/gtest.h>

#include "dsp/FilterBlocks.h"
#include "support/AllocationCounter.h"
#include "support/ReferenceBiquad.h"

#include <cmath>
#include <functional>
#include <vector>

using Coefficients = juce::dsp::IIR::Coefficients<double>;
using Makers       = juce::dsp::IIR::ArrayCoefficients<double>;

static void expectSameCoefficients (const Biquad& filter, const BiquadCoefficients& expected)
{
    const Coefficients reference (expected);
    const auto& actual = filter.coefficients->coefficients;
    ASSERT_EQ (actual.size(), reference.coefficients.size());

    for (int i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], reference.coefficients[i], 1.0e-14 * std::abs (reference.coefficients[i]) + 1.0e-300)
            << "coefficient " << i;
}

// Fills both channels with deterministic noise in [-0.5, 0.5).
static juce::AudioBuffer<double> makeNoise (int numSamples, juce::int64 seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<double> buffer (2, numSamples);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, random.nextDouble() - 0.5);

    return buffer;
}

//==============================================================================
TEST (TwoStageHighPass, BothStagesSitAtTwoThirdsOfTheCutoffWithTheirQ)
{
    TwoStageHighPass highPass;
    highPass.cutoff = 30.0;
    highPass.prepare (48000.0);

    const auto expected = Makers::makeHighPass (48000.0, 19.99998, 0.777777);

    for (int channel = 0; channel < 2; ++channel)
    {
        expectSameCoefficients (*highPass.firstStage[channel], expected);
        expectSameCoefficients (*highPass.secondStage[channel], expected);
    }

    // A bilinear second-order high-pass has magnitude Q at its own corner.
    EXPECT_NEAR (highPass.firstStage[0]->coefficients->getMagnitudeForFrequency (19.99998, 48000.0), 0.777777, 1.0e-9);
}

//==============================================================================
// Each shelf's design: its maker and Q, its corner limited to 0.499 x the rate, and its gain
// raised to the floor of 1e-15. The shelved end (Nyquist for the air shelf, DC for the bass
// lift) has the shelf's gain and the other end unity, whatever the corner.
struct ShelfDesignCase
{
    const char* label;
    bool air;
    double sampleRate;
    double gainFactor;
    double expectedCorner;
    double expectedGain;
};

static void PrintTo (const ShelfDesignCase& row, std::ostream* os)
{
    *os << row.label << " (" << (row.air ? "air" : "bass lift") << ", gain " << row.gainFactor
        << " at " << row.sampleRate << " Hz)";
}

class ShelfDesign : public ::testing::TestWithParam<ShelfDesignCase> {};

TEST_P (ShelfDesign, MakerCornerAndGainFloor)
{
    const auto& row = GetParam();

    AirShelf air;
    BassLiftShelf lift;
    ToneShelf& shelf = row.air ? static_cast<ToneShelf&> (air) : lift;
    shelf.gainFactor = row.gainFactor;
    shelf.prepare (row.sampleRate);

    const auto expected = row.air ? Makers::makeHighShelf (row.sampleRate, row.expectedCorner, 0.5, row.expectedGain)
                                  : Makers::makeLowShelf (row.sampleRate, row.expectedCorner, 0.46, row.expectedGain);

    for (int channel = 0; channel < 2; ++channel)
        expectSameCoefficients (*shelf.filters[channel], expected);

    const auto& coefficients = *shelf.filters[0]->coefficients;
    const auto nyquist = row.sampleRate / 2.0;
    const auto shelvedEnd = row.air ? nyquist : 0.0;
    const auto flatEnd = row.air ? 0.0 : nyquist;

    // At the floor the shelved end is what cancellation leaves of coefficients near 1, which keeps
    // rounding errors up to a percent of it; the flat end of such a 300 dB shelf is a few 1e-9 off.
    EXPECT_NEAR (coefficients.getMagnitudeForFrequency (shelvedEnd, row.sampleRate), row.expectedGain,
                 1.0e-9 * row.expectedGain + 1.0e-17);
    EXPECT_NEAR (coefficients.getMagnitudeForFrequency (flatEnd, row.sampleRate), 1.0, 1.0e-8);
}

INSTANTIATE_TEST_SUITE_P (Shelves, ShelfDesign, ::testing::Values (
    ShelfDesignCase { "airAt16k",         true,  16000.0, 2.0, 7984.0,  2.0 },
    ShelfDesignCase { "airAt48k",         true,  48000.0, 2.0, 10000.0, 2.0 },
    ShelfDesignCase { "airSilent",        true,  48000.0, 0.0, 10000.0, 1.0e-15 },
    ShelfDesignCase { "liftAt100Hz",      false, 100.0,   4.0, 49.9,    4.0 },
    ShelfDesignCase { "liftAt44k",        false, 44100.0, 4.0, 60.0,    4.0 },
    ShelfDesignCase { "liftSilent",       false, 48000.0, 0.0, 60.0,    1.0e-15 }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST (Shelves, UnityGainIsTransparent)
{
    const auto input = makeNoise (4096, 1);

    AirShelf air;
    air.prepare (44100.0);
    auto airOutput = input;
    processBiquadCascade (air.getSections(), airOutput, airOutput.getNumSamples());

    BassLiftShelf lift;
    lift.prepare (44100.0);
    auto liftOutput = input;
    processBiquadCascade (lift.getSections(), liftOutput, liftOutput.getNumSamples());

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            ASSERT_NEAR (airOutput.getSample (channel, i), input.getSample (channel, i), 1.0e-12);
            ASSERT_NEAR (liftOutput.getSample (channel, i), input.getSample (channel, i), 1.0e-12);
        }
}

TEST (FilterBlocks, UpdateAndProcessDoNotAllocate)
{
    SKIP_UNLESS_ALLOCATIONS_ARE_COUNTED();

    // Updates run on the audio thread between blocks: they must fill the existing coefficient
    // objects, and the first block after a prepare must find the filter state already sized.
    TwoStageHighPass lowCut;
    AirShelf air;
    BassLiftShelf lift;
    lowCut.prepare (48000.0);
    air.prepare (48000.0);
    lift.prepare (48000.0);

    const auto* object = lowCut.secondStage[1]->coefficients.get();
    const auto* data = object->getRawCoefficients();
    auto block = makeNoise (512, 9);

    {
        ScopedAllocationCounter counter;
        processBiquadCascade (lowCut.getSections(), block, 512);
        processBiquadCascade (air.getSections(), block, 512);
        processBiquadCascade (lift.getSections(), block, 512);

        lowCut.cutoff = 250.0;
        air.gainFactor = 0.5;
        lift.gainFactor = 2.0;
        lowCut.update();
        air.update();
        lift.update();

        processBiquadCascade (lowCut.getSections(), block, 512);
        processBiquadCascade (air.getSections(), block, 512);
        processBiquadCascade (lift.getSections(), block, 512);

        EXPECT_EQ (counter.counts().allocations, 0u);
        EXPECT_EQ (counter.counts().frees, 0u);
    }

    EXPECT_EQ (lowCut.secondStage[1]->coefficients.get(), object);
    EXPECT_EQ (lowCut.secondStage[0]->coefficients.get(), object);
    EXPECT_EQ (object->getRawCoefficients(), data);
    expectSameCoefficients (*lowCut.secondStage[1], Makers::makeHighPass (48000.0, 250.0 * 0.666666, 0.777777));
}

//==============================================================================
// State values of magnitude up to 1e-8 are cleared after each block. An impulse of height h at a
// block's last sample leaves h (b1 - b0 a1) in the first state value, which is the first output
// of the next (silent) block.
struct SnapCase
{
    double stateValue;
    bool survives;
};

class FilterSnapToZero : public ::testing::TestWithParam<SnapCase> {};

TEST_P (FilterSnapToZero, SmallStateIsCleared)
{
    const auto [stateValue, survives] = GetParam();

    AirShelf shelf;
    shelf.gainFactor = 2.0;
    shelf.prepare (48000.0);

    const auto* c = shelf.filters[0]->coefficients->getRawCoefficients(); // b0 b1 b2 a1 a2
    const auto height = stateValue / (c[1] - c[0] * c[3]);

    juce::AudioBuffer<double> block (1, 8);
    block.clear();
    block.setSample (0, 7, height);
    processBiquadCascade (shelf.getSections(), block, 8);

    block.clear();
    processBiquadCascade (shelf.getSections(), block, 1);

    EXPECT_NEAR (block.getSample (0, 0), survives ? stateValue : 0.0, 1.0e-20);
}

INSTANTIATE_TEST_SUITE_P (Values, FilterSnapToZero,
                          ::testing::Values (SnapCase { 5.0e-9, false }, SnapCase { -5.0e-9, false },
                                             SnapCase { 2.0e-8, true }, SnapCase { -2.0e-8, true }),
                          [] (const auto& info)
                          {
                              return std::string (info.param.stateValue < 0.0 ? "Minus" : "Plus")
                                       + (std::abs (info.param.stateValue) < 1.0e-8 ? "5e9Cleared" : "2e8Kept");
                          });

//==============================================================================
// Measured steady-state gain of a tone through each block, against the magnitude of its design
// worked out in closed form. The framework's makers are bilinear transforms of analog prototypes
// with the corner pre-warped, so a frequency f sits at w = tan (pi f / fs) / tan (pi f0 / fs) on
// the prototype's axis, where the corner f0 is at 1. At DC, at the corner and at Nyquist the
// forms reduce to plain numbers, which the table gives as they are.

static double prototypeFrequency (double frequency, double corner, double sampleRate)
{
    const auto pi = juce::MathConstants<double>::pi;
    return std::tan (pi * frequency / sampleRate) / std::tan (pi * corner / sampleRate);
}

// |s^2 / (s^2 + s / q + 1)| at s = jw: q at the corner.
static double highPassMagnitude (double w, double q)
{
    return w * w / std::hypot (1.0 - w * w, w / q);
}

// The shelves, with A = sqrt (gain) and k = sqrt (A) / q: the low shelf is
// A (s^2 + k s + A) / (A s^2 + k s + 1), the high shelf A (A s^2 + k s + 1) / (s^2 + k s + A).
// Both have the gain sqrt (gain) at the corner; the low shelf has the gain at DC and 1 at
// Nyquist, the high shelf the other way round.
static double lowShelfMagnitude (double w, double q, double gain)
{
    const auto a = std::sqrt (gain), k = std::sqrt (a) / q;
    return a * std::hypot (a - w * w, k * w) / std::hypot (1.0 - a * w * w, k * w);
}

static double highShelfMagnitude (double w, double q, double gain)
{
    const auto a = std::sqrt (gain), k = std::sqrt (a) / q;
    return a * std::hypot (1.0 - a * w * w, k * w) / std::hypot (a - w * w, k * w);
}

// The low cut's stages sit at 0.666666 x cutoff with Q 0.777777; the cascade squares one stage.
static double lowCutMagnitude (double frequency, double cutoff, double sampleRate)
{
    const auto stage = highPassMagnitude (prototypeFrequency (frequency, cutoff * 0.666666, sampleRate), 0.777777);
    return stage * stage;
}

static double airMagnitude (double frequency, double gain, double sampleRate)
{
    return highShelfMagnitude (prototypeFrequency (frequency, 10000.0, sampleRate), 0.5, gain);
}

static double liftMagnitude (double frequency, double gain, double sampleRate)
{
    return lowShelfMagnitude (prototypeFrequency (frequency, 60.0, sampleRate), 0.46, gain);
}

// Runs a cosine through the block in 512-sample blocks, settles for a second and measures its
// amplitude on whole periods; channel 1 carries the same tone inverted at half level, so
// independent channels give exactly -0.5 times channel 0. At DC and at Nyquist the cosine is a
// constant and an alternating sequence, whose amplitude is the plain mean of the correlation.
static double measureGain (const std::function<void (juce::AudioBuffer<double>&, int)>& process,
                           double sampleRate, double frequency)
{
    const auto settle = juce::roundToInt (sampleRate);
    const auto atEdge = frequency == 0.0 || frequency == sampleRate / 2.0;
    // Whole periods in about one second keep the correlation free of leakage.
    const auto window = frequency == 0.0 ? settle
                                         : juce::roundToInt (std::ceil (frequency) * sampleRate / frequency);
    const auto total = settle + window;

    const auto omega = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    double sinSum = 0.0, cosSum = 0.0, channelMismatch = 0.0;
    juce::AudioBuffer<double> buffer (2, 512);

    for (int start = 0; start < total; start += 512)
    {
        const auto n = juce::jmin (512, total - start);

        for (int i = 0; i < n; ++i)
        {
            const auto x = std::cos (omega * (start + i));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, -0.5 * x);
        }

        process (buffer, n);

        for (int i = 0; i < n; ++i)
        {
            const auto t = start + i;
            channelMismatch = juce::jmax (channelMismatch, std::abs (buffer.getSample (1, i) + 0.5 * buffer.getSample (0, i)));

            if (t >= settle)
            {
                sinSum += buffer.getSample (0, i) * std::sin (omega * t);
                cosSum += buffer.getSample (0, i) * std::cos (omega * t);
            }
        }
    }

    EXPECT_LT (channelMismatch, 1.0e-12) << "the channels are not filtered independently";
    return (atEdge ? 1.0 : 2.0) * std::hypot (sinSum, cosSum) / window;
}

enum class Block { lowCut, air, lift };

struct ResponseCase
{
    const char* label;
    Block block;
    double sampleRate;
    double setting;   // low cut: cutoff in Hz; shelves: linear gain
    double frequency;
    double expected;  // magnitude of the design
};

static void PrintTo (const ResponseCase& row, std::ostream* os)
{
    *os << row.label << " (" << row.frequency << " Hz at " << row.sampleRate << " Hz, expecting " << row.expected << ")";
}

class FilterResponse : public ::testing::TestWithParam<ResponseCase> {};

TEST_P (FilterResponse, MeasuredGainMatchesDesign)
{
    const auto& row = GetParam();

    TwoStageHighPass lowCut;
    AirShelf air;
    BassLiftShelf lift;
    std::function<void (juce::AudioBuffer<double>&, int)> process;

    switch (row.block)
    {
        case Block::lowCut:
            lowCut.cutoff = row.setting;
            lowCut.prepare (row.sampleRate);
            process = [&] (auto& b, int n) { processBiquadCascade (lowCut.getSections(), b, n); };
            break;
        case Block::air:
            air.gainFactor = row.setting;
            air.prepare (row.sampleRate);
            process = [&] (auto& b, int n) { processBiquadCascade (air.getSections(), b, n); };
            break;
        case Block::lift:
            lift.gainFactor = row.setting;
            lift.prepare (row.sampleRate);
            process = [&] (auto& b, int n) { processBiquadCascade (lift.getSections(), b, n); };
            break;
    }

    // The window holds whole periods to within half a sample: about 1e-5 of relative error. The
    // low cut's DC gain is 0 in theory: what is left after the settling second is far below 1e-9.
    EXPECT_NEAR (measureGain (process, row.sampleRate, row.frequency), row.expected, 1.0e-4 * row.expected + 1.0e-9);
}

INSTANTIATE_TEST_SUITE_P (Blocks, FilterResponse, ::testing::Values (
    ResponseCase { "lowCutDC",          Block::lowCut, 48000.0, 30.0,  0.0,      0.0 },
    ResponseCase { "lowCutCorner",      Block::lowCut, 48000.0, 30.0,  19.99998, 0.777777 * 0.777777 },
    ResponseCase { "lowCutStopBand",    Block::lowCut, 48000.0, 30.0,  10.0,     lowCutMagnitude (10.0, 30.0, 48000.0) },
    ResponseCase { "lowCutPassBand",    Block::lowCut, 48000.0, 30.0,  1000.0,   lowCutMagnitude (1000.0, 30.0, 48000.0) },
    ResponseCase { "lowCutHigh",        Block::lowCut, 44100.0, 300.0, 150.0,    lowCutMagnitude (150.0, 300.0, 44100.0) },
    ResponseCase { "lowCutNyquist",     Block::lowCut, 44100.0, 300.0, 22050.0,  1.0 },
    ResponseCase { "airBoostDC",        Block::air,    48000.0, 4.0,   0.0,      1.0 },
    ResponseCase { "airBoostLow",       Block::air,    48000.0, 4.0,   200.0,    airMagnitude (200.0, 4.0, 48000.0) },
    ResponseCase { "airBoostCorner",    Block::air,    48000.0, 4.0,   10000.0,  2.0 },
    ResponseCase { "airBoostTop",       Block::air,    48000.0, 4.0,   20000.0,  airMagnitude (20000.0, 4.0, 48000.0) },
    ResponseCase { "airBoostNyquist",   Block::air,    48000.0, 4.0,   24000.0,  4.0 },
    ResponseCase { "airCut",            Block::air,    44100.0, 0.25,  15000.0,  airMagnitude (15000.0, 0.25, 44100.0) },
    ResponseCase { "airCutNyquist",     Block::air,    44100.0, 0.25,  22050.0,  0.25 },
    ResponseCase { "airAt16kCorner",    Block::air,    16000.0, 2.0,   7984.0,   std::sqrt (2.0) },
    ResponseCase { "liftBoostDC",       Block::lift,   48000.0, 4.0,   0.0,      4.0 },
    ResponseCase { "liftBoostBottom",   Block::lift,   48000.0, 4.0,   10.0,     liftMagnitude (10.0, 4.0, 48000.0) },
    ResponseCase { "liftBoostCorner",   Block::lift,   48000.0, 4.0,   60.0,     2.0 },
    ResponseCase { "liftBoostHigh",     Block::lift,   48000.0, 4.0,   5000.0,   liftMagnitude (5000.0, 4.0, 48000.0) },
    ResponseCase { "liftBoostNyquist",  Block::lift,   48000.0, 4.0,   24000.0,  1.0 },
    ResponseCase { "liftHalfBoost",     Block::lift,   44100.0, 2.0,   100.0,    liftMagnitude (100.0, 2.0, 44100.0) }),
    [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
// Filtering in uneven blocks, with coefficient updates between blocks, gives the same output as
// a plain transposed direct form II biquad whose coefficients change at the same samples and
// whose state carries on.

TEST (FilterBlocks, UnevenBlocksAndUpdatesMatchReference)
{
    constexpr double sampleRate = 48000.0;
    const auto input = makeNoise (6000, 7);
    const int blockSizes[] = { 1, 31, 512, 7, 300, 2, 1024, 64, 129 };

    TwoStageHighPass lowCut;
    lowCut.cutoff = 80.0;
    lowCut.prepare (sampleRate);
    AirShelf air;
    air.gainFactor = 3.0;
    air.prepare (sampleRate);
    BassLiftShelf lift;
    lift.gainFactor = 2.0;
    lift.prepare (sampleRate);

    std::array<std::array<ReferenceBiquad, 4>, 2> reference; // per channel: two high-pass stages, air, lift

    auto setReference = [&]
    {
        for (auto& channel : reference)
        {
            channel[0].setCoefficients (Makers::makeHighPass (sampleRate, lowCut.cutoff * 0.666666, 0.777777));
            channel[1].setCoefficients (Makers::makeHighPass (sampleRate, lowCut.cutoff * 0.666666, 0.777777));
            channel[2].setCoefficients (Makers::makeHighShelf (sampleRate, 10000.0, 0.5, air.gainFactor));
            channel[3].setCoefficients (Makers::makeLowShelf (sampleRate, 60.0, 0.46, lift.gainFactor));
        }
    };
    setReference();

    juce::AudioBuffer<double> block (2, 1024);
    int start = 0;

    for (int blockIndex = 0; start < input.getNumSamples(); ++blockIndex)
    {
        const auto n = juce::jmin (blockSizes[blockIndex % std::size (blockSizes)], input.getNumSamples() - start);

        if (blockIndex % 3 == 2)
        {
            lowCut.cutoff *= 1.5;
            air.gainFactor *= 0.5;
            lift.gainFactor += 0.5;
            lowCut.update();
            air.update();
            lift.update();
            setReference();
        }

        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom (channel, 0, input, channel, start, n);

        processBiquadCascade (lowCut.getSections(), block, n);
        processBiquadCascade (air.getSections(), block, n);
        processBiquadCascade (lift.getSections(), block, n);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < n; ++i)
            {
                auto expected = input.getSample (channel, start + i);

                for (auto& biquad : reference[(size_t) channel])
                    expected = biquad.process (expected);

                ASSERT_NEAR (block.getSample (channel, i), expected, 1.0e-12)
                    << "channel " << channel << ", sample " << start + i;
            }

        start += n;
    }
}

TEST (FilterBlocks, PrepareClearsTheState)
{
    TwoStageHighPass lowCut;
    lowCut.cutoff = 100.0;
    lowCut.prepare (48000.0);
    auto noise = makeNoise (256, 3);
    processBiquadCascade (lowCut.getSections(), noise, 256);

    lowCut.prepare (48000.0);
    juce::AudioBuffer<double> silence (2, 64);
    silence.clear();
    processBiquadCascade (lowCut.getSections(), silence, 64);

    EXPECT_EQ (silence.getMagnitude (0, 64), 0.0);
}

TEST (ButterworthLowPass, HalfPowerAtCutoff)
{
    ButterworthLowPass lowPass;
    lowPass.sampleRate = 44100.0;
    lowPass.cutoff = 1000.0;
    lowPass.reset();
    lowPass.update();

    EXPECT_NEAR (measureGain ([&] (auto& b, int n) { processBiquadCascade (lowPass.getSections(), b, n); }, 44100.0, 1000.0),
                 std::sqrt (0.5), 1.0e-4);
}

TEST (BandFilterPair, PeaksAtItsFrequency)
{
    // The band-pass has unity gain at its centre and the high-pass Q 1/sqrt 2 there.
    BandFilterPair pair;
    pair.sampleRate = 48000.0;
    pair.frequency = 40.0;
    pair.q = 4.0;
    pair.reset();
    pair.update();

    EXPECT_NEAR (measureGain ([&] (auto& b, int n) { processBiquadCascade (pair.getSections(), b, n); }, 48000.0, 40.0),
                 std::sqrt (0.5), 1.0e-4);
}
