#include <gtest/gtest.h>

#include "dsp/BypassDelay.h"
#include "support/AllocationCounter.h"

// Input sample t of channel c: distinct, non-zero and exact in float for t below 2^23.
static float inputSample (int channel, juce::int64 t)
{
    return (float) (t + 1) + (channel == 0 ? 0.0f : 0.5f);
}

// Runs totalSamples samples through write, readDelayed and advance in blocks of blockSize and
// checks every output sample against the input delayed by latency, with zeros before the start.
static void runBypassed (BypassDelay& delay, int numChannels, int blockSize, int latency, int totalSamples)
{
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::int64 start = 0;

    while (start < totalSamples)
    {
        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < blockSize; ++i)
                block.setSample (channel, i, inputSample (channel, start + i));

        {
            ScopedAllocationCounter counter;
            delay.write (block);
            delay.readDelayed (block);
            delay.advance (blockSize);
            ASSERT_EQ (counter.counts().allocations, 0u);
        }

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto t = start + i;
                const auto expected = t >= latency ? inputSample (channel, t - latency) : 0.0f;

                // Plain comparison first: millions of samples are checked.
                if (block.getSample (channel, i) != expected)
                    FAIL() << "block size " << blockSize << ", channel " << channel << ", sample " << t
                           << ": got " << block.getSample (channel, i) << ", expected " << expected;
            }

        start += blockSize;
        ASSERT_EQ (delay.writeIndex, (int) (start % delay.length)) << "block size " << blockSize;
    }
}

struct DelayCase
{
    const char* label;
    double sampleRate;
    int maximumBlockSize;
    int latency;

    friend void PrintTo (const DelayCase& row, std::ostream* os) { *os << row.label; }
};

class BypassDelayTiming : public ::testing::TestWithParam<DelayCase> {};

TEST_P (BypassDelayTiming, EveryBlockSizeGivesInputDelayedByLatency)
{
    const auto& row = GetParam();
    BypassDelay delay;

    // One object, prepared again for each size: every run must start from a cleared ring.
    for (int blockSize = 1; blockSize <= row.maximumBlockSize; ++blockSize)
    {
        delay.prepare (row.sampleRate, row.maximumBlockSize, row.latency);
        ASSERT_EQ (delay.length, juce::roundToInt (row.sampleRate) + row.maximumBlockSize);

        // Enough blocks to wrap the ring at least twice.
        runBypassed (delay, 2, blockSize, row.latency, 2 * delay.length + row.maximumBlockSize);

        if (::testing::Test::HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P (Settings, BypassDelayTiming, ::testing::Values (
    DelayCase { "shortRing",         100.0,   64,  7 },
    DelayCase { "noLatency",         100.0,   64,  0 },
    DelayCase { "latencyAboveBlock", 100.0,   16,  40 },
    DelayCase { "latencyOneSecond",  100.0,   64,  100 },
    DelayCase { "host48k",           48000.0, 512, 23 }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST (BypassDelay, ShorterRingAfterPrepareKeepsWriteIndexInside)
{
    BypassDelay delay;
    delay.prepare (96000.0, 1024, 48);

    juce::AudioBuffer<float> block (2, 1024);
    block.clear();

    for (int n = 0; n < 60; ++n)
    {
        delay.write (block);
        delay.advance (1024);
    }

    ASSERT_GT (delay.writeIndex, 44100 + 256); // beyond the end of the ring prepared next

    delay.prepare (44100.0, 256, 22);
    EXPECT_EQ (delay.length, 44356);
    EXPECT_GE (delay.writeIndex, 0);
    EXPECT_LT (delay.writeIndex, delay.length);

    runBypassed (delay, 2, 256, 22, 3 * delay.length);
}

TEST (BypassDelay, MonoBufferUsesRingChannelZeroOnly)
{
    BypassDelay delay;
    delay.prepare (100.0, 32, 5);

    runBypassed (delay, 1, 13, 5, 500);

    EXPECT_GT (delay.ring.getMagnitude (0, 0, delay.length), 0.0f);
    EXPECT_EQ (delay.ring.getMagnitude (1, 0, delay.length), 0.0f);
}
