/*
 * Checks that the processor's output stays well behaved when a host misbehaves: blocks longer than
 * prepared, more than two channels, processing before prepare or after release, bursts of NaN,
 * infinite or denormal samples, and repeated changes of rate and block size. Most tests set up two
 * processors the same way with every stage on, feed them noise through processInBlocks, and
 * compare one fed awkwardly against one fed well. Others check that the output is finite, silent
 * or within a level bound.
 */
#include <gtest/gtest.h>

#include "support/ProcessorHarness.h"
#include "support/TestNames.h"

#include <limits>

namespace
{
    class OversizedBlocks : public ::testing::TestWithParam<int> {};
}

// A host that hands over more samples than it promised gets the same audio as one that keeps
// its promise: the processor works through the block in prepared-size pieces.
TEST_P (OversizedBlocks, EqualPreparedSizeBlocks)
{
    constexpr int prepared = 128;
    // 40 prepared blocks, 5120 samples per channel, so every multiplier gives several oversized
    // calls.
    const auto input = makeNoise (2, prepared * 40, 0.6f);

    HalvaneAudioProcessor keeping, breaking;
    setEveryStageOn (keeping);
    setEveryStageOn (breaking);
    prepare (keeping, 48000.0, prepared);
    prepare (breaking, 48000.0, prepared);

    const auto expected = processInBlocks (keeping, input, { prepared });
    // With parameter 2, each call hands over 256 samples although prepare announced 128.
    const auto actual = processInBlocks (breaking, input, { prepared * GetParam() });

    // The comparison is exact, with no tolerance, so splitting a block must not change a single
    // sample.
    EXPECT_EQ (maxDifference (expected, actual), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (TimesPrepared, OversizedBlocks, ::testing::Values (2, 3, 10),
    [] (const auto& info) { return "Prepared" + std::to_string (info.param) + "Times"; });

namespace
{
    class ExtraChannels : public ::testing::TestWithParam<int> {};
}

TEST_P (ExtraChannels, FirstTwoProcessedTheRestSilenced)
{
    const auto numChannels = GetParam();
    auto input = makeNoise (numChannels, 2048, 0.5f);

    HalvaneAudioProcessor stereo, wide;
    setEveryStageOn (stereo);
    setEveryStageOn (wide);
    prepare (stereo, 44100.0, 256);
    prepare (wide, 44100.0, 256);

    // Copies only the first two channels of the same noise, so both processors see identical
    // samples there.
    juce::AudioBuffer<float> stereoInput (2, 2048);
    for (int c = 0; c < 2; ++c)
        stereoInput.copyFrom (c, 0, input, c, 0, 2048);

    const auto expected = processInBlocks (stereo, stereoInput, { 256 });
    const auto actual = processInBlocks (wide, input, { 256 });

    EXPECT_EQ (maxDifference (expected, actual), 0.0f);

    // Every channel past the second must come out exactly zero, whatever noise it carried in.
    for (int c = 2; c < numChannels; ++c)
        EXPECT_EQ (actual.getMagnitude (c, 0, 2048), 0.0f) << "channel " << c;
}

INSTANTIATE_TEST_SUITE_P (Counts, ExtraChannels, ::testing::Values (3, 8),
    [] (const auto& info) { return std::to_string (info.param) + "Channels"; });

TEST (ProcessorRobustness, UnpreparedProcessorOutputsSilence)
{
    HalvaneAudioProcessor processor;
    juce::MidiBuffer midi;

    auto before = makeNoise (2, 512, 0.5f);
    processor.processBlock (before, midi);
    // getMagnitude over a sample range spans all channels, so both channels must be silent.
    EXPECT_EQ (before.getMagnitude (0, 512), 0.0f);

    prepare (processor, 48000.0, 512);
    // Release must bring the processor back to the unprepared, silent behaviour.
    processor.releaseResources();

    auto after = makeNoise (2, 512, 0.5f);
    processor.processBlock (after, midi);
    EXPECT_EQ (after.getMagnitude (0, 512), 0.0f);

    // And it works again after a new prepare.
    prepare (processor, 48000.0, 512);
    auto again = makeNoise (2, 512, 0.5f);
    processor.processBlock (again, midi);
    // Noise input gives non-zero output once prepared again, which shows processing resumed.
    EXPECT_GT (again.getMagnitude (0, 512), 0.0f);
}

namespace
{
    // A sample value written into both channels for burstLength samples, starting at a fixed
    // position.
    struct BadInputCase
    {
        const char* label;
        float value;
        int burstLength;

        // Lets gtest print the case's label instead of its raw bytes.
        friend void PrintTo (const BadInputCase& row, std::ostream* os) { *os << row.label; }
    };

    class BadInput : public ::testing::TestWithParam<BadInputCase> {};
}

// Bad samples must cost at most their neighbourhood: once clean input resumes, the output soon
// matches a processor that saw silence in their place.
TEST_P (BadInput, DoesNotPoisonTheChain)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    const auto& c = GetParam();

    auto clean = makeNoise (2, 48000, 0.5f);
    auto dirty = clean;
    constexpr int burstStart = 9000;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = burstStart; i < burstStart + c.burstLength; ++i)
        {
            dirty.setSample (ch, i, c.value);
            // The reference sees silence wherever the processor under test sees the bad values.
            clean.setSample (ch, i, 0.0f);
        }

    HalvaneAudioProcessor reference, processor;
    for (auto* p : { &reference, &processor })
    {
        setEveryStageOn (*p);
        prepare (*p, rate, blockSize);
    }

    const auto expected = processInBlocks (reference, clean, { blockSize });
    const auto actual = processInBlocks (processor, dirty, { blockSize });

    EXPECT_TRUE (allFinite (actual));

    // For the NaN case this gives 9000 + 300 + 4800 = 14100, leaving 0.1 s after the burst for the
    // chain to recover.
    const auto settled = burstStart + c.burstLength + (int) (0.1 * rate);
    EXPECT_LT (maxDifference (expected, actual, settled), 1.0e-5f); // -100 dB
}

INSTANTIATE_TEST_SUITE_P (Kinds, BadInput,
    ::testing::Values (BadInputCase { "NaNBurst", std::numeric_limits<float>::quiet_NaN(), 300 },
                       BadInputCase { "PositiveInfinity", std::numeric_limits<float>::infinity(), 1 },
                       BadInputCase { "NegativeInfinity", -std::numeric_limits<float>::infinity(), 1 },
                       BadInputCase { "DenormalFlood", 1.0e-40f, 4000 }),
    [] (const auto& info) { return std::string (info.param.label); });

// Any sequence of prepares, as a user changing the device's rate and buffer size produces, leaves
// a processor whose output is finite and in range.
TEST (ProcessorRobustness, RateAndBlockSizeChanges)
{
    HalvaneAudioProcessor processor;
    setEveryStageOn (processor);

    const double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0, 22050.0, 8000.0 };
    // Includes a single-sample block and an odd size, 17.
    const int blockSizes[] = { 1, 4096, 64, 17, 512, 2048 };

    for (int round = 0; round < 2; ++round)
        for (size_t r = 0; r < std::size (rates); ++r)
        {
            // Round 1 shifts the pairing by three, so each rate meets a second block size, e.g.
            // 44100 Hz gets 1 and then 17.
            const auto blockSize = blockSizes[(r + (size_t) round * 3) % std::size (blockSizes)];
            prepare (processor, rates[r], blockSize);

            // Seeding with r gives each rate different noise, and the length is at least 4096 and
            // at least two blocks; the block list also includes a third of the block size, never
            // below 1.
            const auto output = processInBlocks (processor, makeNoise (2, juce::jmax (4096, blockSize * 2), 0.9f, (juce::int64) r),
                                                 { blockSize, juce::jmax (1, blockSize / 3) });
            // ASSERT stops the test at the first non-finite output, naming the rate and block
            // size.
            ASSERT_TRUE (allFinite (output)) << rates[r] << " Hz, " << blockSize;
            EXPECT_LT (output.getMagnitude (0, output.getNumSamples()), 16.0f) << rates[r] << " Hz, " << blockSize;
        }
}
