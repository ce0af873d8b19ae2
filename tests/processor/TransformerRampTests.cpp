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

    auto expectGainsAt = [&] (int step)
    {
        for (size_t band = 0; band < 4; ++band)
        {
            const auto target = std::pow (10.0, targetsDecibels[band] / 20.0);
            EXPECT_NEAR (gains[band].getCurrentValue(), target * step / rampSteps, 1.0e-12 * target)
                << "band " << band << ", step " << step;
            EXPECT_NEAR (gains[band].getTargetValue(), target, 1.0e-12 * target) << "band " << band;
        }
    };

    expectGainsAt (0);

    const auto silence = [] (int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        buffer.clear();
        return buffer;
    };

    processInBlocks (processor, silence (100), { 100 });
    expectGainsAt (100);

    processInBlocks (processor, silence (rampSteps - 101), { 512 });
    expectGainsAt (rampSteps - 1);
    EXPECT_TRUE (gains[3].isSmoothing());

    processInBlocks (processor, silence (1), { 1 });
    expectGainsAt (rampSteps);
    EXPECT_FALSE (gains[3].isSmoothing());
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

    prepare (processor, 44100.0, 256);

    for (auto& gain : processor.inputTransformer.bandGains)
    {
        EXPECT_FALSE (gain.isSmoothing());
        EXPECT_GT (gain.getCurrentValue(), 0.0);
    }
}
