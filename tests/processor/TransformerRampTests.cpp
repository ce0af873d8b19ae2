#include <gtest/gtest.h>

#include "support/ProcessorHarness.h"

#include <cmath>

// After the first prepare the transformer's band gains rise from 0 to their targets over
// floor (0.01 x rate) steps; the parameter values that the processor applies when it is
// constructed are its starting settings and must not put the gains at their targets early.
// The ramp advances only while the transformer runs, one step per sample.

struct TransformerRampCase
{
    double sampleRate;
    int rampSteps;
};

static void PrintTo (const TransformerRampCase& row, std::ostream* os)
{
    *os << row.sampleRate << " Hz, " << row.rampSteps << " steps";
}

class TransformerRamp : public ::testing::TestWithParam<TransformerRampCase> {};

TEST_P (TransformerRamp, BandGainsRiseFromZeroAfterTheFirstPrepare)
{
    const auto sampleRate = GetParam().sampleRate;
    const auto rampSteps = GetParam().rampSteps;

    HalvaneAudioProcessor processor;
    prepare (processor, sampleRate, 512);
    setPlainValue (processor, ParamIDs::tract, 1.0f);

    // Band gains in dB at the default impedance 0, for the powers 2, 3, 4 and 9.
    const double targetsDecibels[] = { -33.0, -24.0, -52.0, -42.0 };
    auto& gains = processor.inputTransformer.bandGains;
    double targets[4];

    for (size_t band = 0; band < 4; ++band)
    {
        targets[band] = std::pow (10.0, targetsDecibels[band] / 20.0);
        EXPECT_NEAR (gains[band].getTargetValue(), targets[band], 1.0e-12 * targets[band]) << "band " << band;
        EXPECT_EQ (gains[band].getCurrentValue(), 0.0) << "band " << band;
    }

    // One sample per block, so that every step of the ramp is seen: an equal step each sample,
    // and the target itself, exactly, at the last one.
    juce::AudioBuffer<float> sample (2, 1);
    juce::MidiBuffer midi;

    for (int step = 1; step <= rampSteps; ++step)
    {
        sample.clear();
        processor.processBlock (sample, midi);

        for (size_t band = 0; band < 4; ++band)
        {
            const auto current = gains[band].getCurrentValue();

            if (step < rampSteps)
            {
                ASSERT_NEAR (current, targets[band] * step / rampSteps, 1.0e-12 * targets[band])
                    << "band " << band << ", step " << step;
            }
            else
            {
                ASSERT_EQ (current, gains[band].getTargetValue()) << "band " << band;
            }
        }
    }

    for (auto& gain : gains)
        EXPECT_FALSE (gain.isSmoothing());

    // It stays there.
    processInBlocks (processor, makeNoise (2, 700, 0.1f), { 512 });

    for (size_t band = 0; band < 4; ++band)
        EXPECT_EQ (gains[band].getCurrentValue(), gains[band].getTargetValue()) << "band " << band;
}

INSTANTIATE_TEST_SUITE_P (Rates, TransformerRamp,
                          ::testing::Values (TransformerRampCase { 44100.0, 441 }, TransformerRampCase { 48000.0, 480 }),
                          [] (const auto& info) { return "Hz" + std::to_string ((int) info.param.sampleRate); });

TEST (TransformerRamp, APrepareAfterTheFirstKeepsTheGains)
{
    // Only the first prepare starts from 0: a later one ends any ramp at its target and sets the
    // same targets again, so the gains stay where they are.
    HalvaneAudioProcessor processor;
    prepare (processor, 48000.0, 512);
    setPlainValue (processor, ParamIDs::tract, 1.0f);
    processInBlocks (processor, makeNoise (2, 1024, 0.1f), { 512 });

    auto& gains = processor.inputTransformer.bandGains;
    double reached[4];

    for (size_t band = 0; band < 4; ++band)
    {
        reached[band] = gains[band].getCurrentValue();
        ASSERT_EQ (reached[band], gains[band].getTargetValue()) << "band " << band;
        ASSERT_GT (reached[band], 0.0) << "band " << band;
    }

    prepare (processor, 44100.0, 256);

    for (size_t band = 0; band < 4; ++band)
    {
        EXPECT_FALSE (gains[band].isSmoothing()) << "band " << band;
        EXPECT_EQ (gains[band].getCurrentValue(), reached[band]) << "band " << band;
        EXPECT_EQ (gains[band].getTargetValue(), reached[band]) << "band " << band;
    }
}
