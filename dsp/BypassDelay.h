#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Keeps the last second (plus one block) of the host input, so that bypassed audio can be
    played delayed by exactly the effect's latency and stay time-aligned with processed audio.

    Every block: write (before processing), readDelayed (only while bypassed), then advance.
    The ring is written whether or not the bypass is on, so switching it on plays delayed input
    at once. prepare and release may allocate; write, readDelayed and advance never do.
*/
struct BypassDelay
{
    /** Sizes and clears the ring (2 channels x (round (sampleRate) + maximumBlockSize)), sets the
        delay to latencyInSamples (0 to round (sampleRate)) and starts writing at sample 0. */
    void prepare (double newSampleRate, int maximumBlockSize, int latencyInSamples);

    /** Stores the block's samples (1 or 2 channels, at most the prepared block size) at writeIndex.
        A buffer flagged as silent writes zeros. */
    void write (const juce::AudioBuffer<float>& buffer) noexcept;

    /** Replaces the block's samples with the input written the delay earlier. */
    void readDelayed (juce::AudioBuffer<float>& buffer) noexcept;

    /** Moves writeIndex on by numSamples, wrapping at the ring's end. */
    void advance (int numSamples) noexcept;

    /** Frees the ring; prepare must run before the next block. */
    void release();

    /** The stored input, 2 channels x length samples once prepared. */
    juce::AudioBuffer<float> ring;

    /** The delay in seconds (the reported latency). */
    double latencySeconds = 0.0;

    /** Host sample rate in Hz. */
    double sampleRate = 1.0;

    /** Ring length in samples; 0 before prepare and after release. */
    int length = 0;

    /** Where the next block's first sample goes, 0 to length - 1. */
    int writeIndex = 0;
};
