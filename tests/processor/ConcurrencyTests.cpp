#include <gtest/gtest.h>

#include "support/ProcessorHarness.h"

#include <thread>

// One thread changes every parameter at random, a second processes blocks, a third loads states.
// Under ThreadSanitizer this proves the hand-over between them free of races; in every build the
// output must stay finite.
TEST (ProcessorConcurrency, ParametersStatesAndBlocksAtOnce)
{
    HalvaneAudioProcessor processor;
    prepare (processor, 48000.0, 128);

    juce::MemoryBlock savedState;
    processor.getStateInformation (savedState);

    std::atomic<bool> running { true };
    std::atomic<bool> allFiniteOutput { true };
    std::atomic<int> blocksDone { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        juce::Random random (3);

        while (running.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 128; ++i)
                    buffer.setSample (c, i, 0.8f * (2.0f * random.nextFloat() - 1.0f));

            processor.processBlock (buffer, midi);

            if (! allFinite (buffer))
                allFiniteOutput = false;

            ++blocksDone;
        }
    });

    std::thread parameters ([&]
    {
        juce::Random random (5);
        auto& all = processor.getParameters();

        for (int i = 0; i < 20000 && running.load(); ++i)
            all[random.nextInt (all.size())]->setValueNotifyingHost (random.nextFloat());
    });

    std::thread states ([&]
    {
        for (int i = 0; i < 200 && running.load(); ++i)
            processor.setStateInformation (savedState.getData(), (int) savedState.getSize());
    });

    parameters.join();
    states.join();

    // Let the audio thread pick up the last changes before it stops.
    const auto target = blocksDone.load() + 20;
    while (blocksDone.load() < target)
        std::this_thread::yield();

    running = false;
    audio.join();

    EXPECT_TRUE (allFiniteOutput.load());
    EXPECT_GT (blocksDone.load(), 20);
}
