#include <gtest/gtest.h>

#include "dsp/DryWetBlend.h"

#include <vector>

// The blend must give, value for value, what the framework's dry/wet mixer gives with its linear
// rule and no wet latency, ramps included; and while no ramp runs, its two steady gains applied
// by hand must give the same.

namespace
{
    struct BlendCase
    {
        const char* label;
        double sampleRate;
        int numChannels;
        std::vector<double> proportions; // one new proportion every fifth block

        friend void PrintTo (const BlendCase& row, std::ostream* os) { *os << row.label; }
    };

    class DryWetBlendMatchesFrameworkMixer : public ::testing::TestWithParam<BlendCase> {};
}

TEST_P (DryWetBlendMatchesFrameworkMixer, BlockByBlock)
{
    const auto& row = GetParam();
    constexpr int maximumBlock = 700;
    const int blockSizes[] = { 700, 1, 64, 333, 2, 512 };

    DryWetBlend blend;
    juce::dsp::DryWetMixer<double> mixer;
    const juce::dsp::ProcessSpec spec { row.sampleRate, (juce::uint32) maximumBlock, (juce::uint32) row.numChannels };
    blend.prepare (spec);
    mixer.prepare (spec);

    juce::Random random (3);
    juce::AudioBuffer<double> dry (2, maximumBlock), wet (2, maximumBlock), expected (2, maximumBlock);

    // The first numChannels channels of the first n samples.
    auto view = [&row] (juce::AudioBuffer<double>& buffer, int n)
    {
        return juce::dsp::AudioBlock<double> (buffer).getSubsetChannelBlock (0, (size_t) row.numChannels)
                                                     .getSubBlock (0, (size_t) n);
    };
    int steadyBlocks = 0;

    for (int blockIndex = 0; blockIndex < 5 * (int) row.proportions.size() + 40; ++blockIndex)
    {
        if (blockIndex % 5 == 0 && blockIndex / 5 < (int) row.proportions.size())
        {
            blend.setWetMixProportion (row.proportions[(size_t) blockIndex / 5]);
            mixer.setWetMixProportion (row.proportions[(size_t) blockIndex / 5]);
        }

        const auto n = blockSizes[blockIndex % (int) std::size (blockSizes)];

        for (int c = 0; c < row.numChannels; ++c)
            for (int i = 0; i < n; ++i)
            {
                dry.setSample (c, i, random.nextDouble() - 0.5);
                wet.setSample (c, i, 2.0 * random.nextDouble() - 1.0);
            }

        auto dryBlock = view (dry, n);
        auto expectedBlock = view (expected, n);
        expectedBlock.copyFrom (view (wet, n));
        mixer.pushDrySamples (dryBlock);
        mixer.mixWetSamples (expectedBlock);

        if (! blend.isSmoothing())
        {
            // The steady gains, as the saturation stage applies them inside its own loop.
            ++steadyBlocks;

            for (int c = 0; c < row.numChannels; ++c)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ ((wet.getSample (c, i) * blend.getWetGain()) + (dry.getSample (c, i) * blend.getDryGain()),
                               expected.getSample (c, i)) << "block " << blockIndex;
        }

        auto wetBlock = view (wet, n);
        blend.pushDrySamples (dryBlock);
        blend.mixWetSamples (wetBlock);

        for (int c = 0; c < row.numChannels; ++c)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (wet.getSample (c, i), expected.getSample (c, i)) << "block " << blockIndex << ", channel " << c;
    }

    // Both the ramps and the steady stretches between them were compared.
    EXPECT_GT (steadyBlocks, 0);
}

INSTANTIATE_TEST_SUITE_P (DryWetBlend, DryWetBlendMatchesFrameworkMixer, ::testing::Values (
    BlendCase { "stereoRamps192k", 192000.0, 2, { 0.7, 0.0, 1.0, 0.25 } },
    BlendCase { "monoRamps176k",   176400.0, 1, { 0.3, 0.9 } },
    BlendCase { "stereoNoChange",  48000.0,  2, { 1.0 } }),
    [] (const auto& info) { return std::string (info.param.label); });
