/*
 * Both subjects read their blocks from the same seeded 65536-sample pink-like noise and move a
 * read position on by one block each call, wrapping at the end. The floor runs only the
 * oversampling up and back down in double precision, while the processor subject runs the whole
 * float processor with every stage set on. The copy never runs past the end of the noise because
 * its length is a whole multiple of the block size, as with 64 and 512.
 */
#include "bench/BenchSubjects.h"
#include "tests/support/EveryStageOn.h"

OversamplingFloor::OversamplingFloor (double sampleRate, int blockSize)
    : oversampling (createOversampling (sampleRate, 2)),
      noise (makePinkNoise()),
      buffer (2, blockSize)
{
    oversampling->initProcessing ((size_t) blockSize);
    oversampling->reset();
}

void OversamplingFloor::processNextBlock() noexcept
{
    const auto blockSize = buffer.getNumSamples();

    for (int c = 0; c < 2; ++c)
        buffer.copyFrom (c, 0, noise, c, position, blockSize);

    // For example, with 512-sample blocks the position returns to 0 after 128 blocks.
    position = (position + blockSize) % noise.getNumSamples();

    juce::dsp::AudioBlock<double> block (buffer);
    auto up = oversampling->processSamplesUp (block);
    // Both DoNotOptimize calls keep the compiler from dropping the work whose results nothing else
    // reads.
    benchmark::DoNotOptimize (up.getChannelPointer (0));
    oversampling->processSamplesDown (block);
    benchmark::DoNotOptimize (buffer.getReadPointer (0));
}

//==============================================================================
ProcessorWithEveryStageOn::ProcessorWithEveryStageOn (double sampleRate, int blockSize)
    : buffer (2, blockSize)
{
    setEveryStageOn (processor);

    // The buses stay inactive, and the processor sees no channels, until a host enables them.
    processor.enableAllBuses();
    processor.prepareToPlay (sampleRate, blockSize);

    // makeCopyOf converts the double noise to float for the processor's buffer.
    noise.makeCopyOf (makePinkNoise());
}

void ProcessorWithEveryStageOn::processNextBlock() noexcept
{
    const auto blockSize = buffer.getNumSamples();

    for (int c = 0; c < 2; ++c)
        buffer.copyFrom (c, 0, noise, c, position, blockSize);

    position = (position + blockSize) % noise.getNumSamples();
    processor.processBlock (buffer, midi);
    benchmark::DoNotOptimize (buffer.getReadPointer (0));
}
