/*
 * Tests of what the processor shows a host: its fixed answers, when latency is announced, how long
 * the output gain ramp lasts and how it scales the audio, the two meter values, preparing again,
 * where the low cut starts working, and the bypass path. Each test builds its own processor and
 * drives it through the harness calls prepare, setPlainValue and processInBlocks. LatencyWatcher
 * is registered as a listener so that the latency test can count the change notices that prepare
 * sends.
 */
#include <gtest/gtest.h>

#include "support/ProcessorHarness.h"

namespace
{
    /** Counts the latency announcements a host would receive. */
    struct LatencyWatcher : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        // Only notices whose details flag a latency change are counted; any other processor change
        // passes without effect.
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.latencyChanged)
                ++announcements;
        }

        int announcements = 0;
    };
}

TEST (PluginProcessor, ConstantAnswersToTheHost)
{
    HalvaneAudioProcessor processor;
    EXPECT_EQ (processor.getName(), juce::String ("Quarle"));
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());
    processor.changeProgramName (0, "ignored");
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());
    // Before any prepare the reported latency is 0.
    EXPECT_EQ (processor.getLatencySamples(), 0);

    // One stereo input and one stereo output bus, enabled by the host.
    processor.enableAllBuses();
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), juce::String ("Input"));
}

TEST (PluginProcessor, LatencyIsAnnouncedOnlyWhenItChanges)
{
    HalvaneAudioProcessor processor;
    LatencyWatcher watcher;
    processor.addListener (&watcher);

    prepare (processor, 48000.0, 512);
    const auto latency48 = processor.getLatencySamples();
    EXPECT_GT (latency48, 0);
    // The reported latency is the saturation stage's fractional latency rounded to whole samples.
    EXPECT_EQ (latency48, juce::roundToInt (processor.saturationStage.getLatencyInSamples()));
    EXPECT_EQ (watcher.announcements, 1);

    // Same rate with a smaller block: the latency is unchanged, so no second notice may arrive.
    prepare (processor, 48000.0, 256);
    EXPECT_EQ (processor.getLatencySamples(), latency48);
    EXPECT_EQ (watcher.announcements, 1);

    // Doubling the rate changes the latency in samples, which must give exactly one more notice.
    prepare (processor, 96000.0, 256);
    EXPECT_NE (processor.getLatencySamples(), latency48);
    EXPECT_EQ (watcher.announcements, 2);

    processor.removeListener (&watcher);
}

namespace
{
    struct RampCase
    {
        double sampleRate;
        // The number of getNextValue calls until the smoother stops reporting that it is
        // smoothing.
        int steps;

        friend void PrintTo (const RampCase& row, std::ostream* os) { *os << row.sampleRate << " Hz"; }
    };
    class OutputGainRamp : public ::testing::TestWithParam<RampCase> {};
}

// The ramp is set for 0.01 s in single precision, so it is one step short of 10 ms at 48 kHz.
TEST_P (OutputGainRamp, LastsTheSpecifiedNumberOfSteps)
{
    HalvaneAudioProcessor processor;
    prepare (processor, GetParam().sampleRate, 512);

    setPlainValue (processor, ParamIDs::out, 6.0f);
    // Applies the new value without processing audio, so the ramp is still at its first step when
    // counting starts.
    processor.applyPendingParameterChanges();

    const auto target = (double) juce::Decibels::decibelsToGain (6.0f);
    EXPECT_DOUBLE_EQ (processor.outputGain.getTargetValue(), target);

    int steps = 0;
    while (processor.outputGain.isSmoothing())
    {
        processor.outputGain.getNextValue();
        ++steps;
    }

    EXPECT_EQ (steps, GetParam().steps);
    EXPECT_DOUBLE_EQ (processor.outputGain.getCurrentValue(), target);
}

// The single-precision 0.01 s is just below 0.01, so the step count is rounded down: at 44.1 kHz
// about 440.99999 gives 440, and at 96 kHz about 959.99998 gives 959.
INSTANTIATE_TEST_SUITE_P (Rates, OutputGainRamp,
                          ::testing::Values (RampCase { 44100.0, 440 }, RampCase { 48000.0, 479 }, RampCase { 96000.0, 959 }),
                          [] (const auto& info) { return std::to_string ((int) info.param.sampleRate) + "Hz"; });

TEST (PluginProcessor, OutputGainRampsThroughTheAudio)
{
    HalvaneAudioProcessor processor;
    prepare (processor, 44100.0, 1024);

    // Settle the chain on silence, then compare a block with -20 dB output against a plain ramp.
    juce::AudioBuffer<float> silence (2, 1024);
    silence.clear();
    processInBlocks (processor, silence, { 1024 });

    // A second processor fed the same silence and then the same noise gives the output with no
    // level change; the two outputs can then differ only by the output gain, so each ramped sample
    // should be the plain sample times the ramp.
    auto reference = makeNoise (2, 1024, 0.1f);
    HalvaneAudioProcessor unchanged;
    prepare (unchanged, 44100.0, 1024);
    processInBlocks (unchanged, silence, { 1024 });
    const auto plain = processInBlocks (unchanged, reference, { 1024 });

    setPlainValue (processor, ParamIDs::out, -20.0f);
    const auto ramped = processInBlocks (processor, reference, { 1024 });

    const auto target = (double) juce::Decibels::decibelsToGain (-20.0f);
    const auto step = (target - 1.0) / 440.0;

    for (int i = 0; i < 1024; ++i)
    {
        // The ramp moves linearly from 1 to the target in 440 steps, and sample i already has i +
        // 1 steps applied: sample 0 gets 1 + step and sample 439 gets the full target.
        const auto gain = i < 440 ? 1.0 + step * (i + 1) : target;
        ASSERT_NEAR (ramped.getSample (0, i), plain.getSample (0, i) * gain, 1e-6) << "sample " << i;
    }
}

TEST (PluginProcessor, MeterValues)
{
    HalvaneAudioProcessor processor;
    prepare (processor, 48000.0, 256);
    juce::MidiBuffer midi;

    // The output peak is a running maximum: a quieter block leaves it where it was.
    auto loud = makeNoise (2, 256, 0.5f);
    // The first block after prepare sets the meter to that block's output magnitude.
    processor.processBlock (loud, midi);
    const auto loudPeak = loud.getMagnitude (0, 256);
    EXPECT_FLOAT_EQ (processor.outputLevelMeterValue.load(), loudPeak);

    auto quiet = makeNoise (2, 256, 0.01f, 2);
    processor.processBlock (quiet, midi);
    EXPECT_FLOAT_EQ (processor.outputLevelMeterValue.load(), loudPeak);

    // Gain reduction is stored anew every block: a compressed block, then one without compression.
    setPlainValue (processor, ParamIDs::amt, 1.0f);
    setPlainValue (processor, ParamIDs::thres, -40.0f);
    // Several loud blocks at a -40 dB threshold and full amount give the compressor time to push
    // its gain below one half.
    for (int i = 0; i < 8; ++i)
    {
        auto block = makeNoise (2, 256, 0.5f, 3 + i);
        processor.processBlock (block, midi);
    }
    EXPECT_LT (processor.gainReductionMeterValue.load(), 0.5f);

    setPlainValue (processor, ParamIDs::amt, 0.0f);
    juce::AudioBuffer<float> silence (2, 256);
    // With amount 0 and silent input, eight blocks bring the stored gain back to exactly 1, which
    // means no reduction.
    for (int i = 0; i < 8; ++i)
    {
        silence.clear();
        processor.processBlock (silence, midi);
    }
    EXPECT_FLOAT_EQ (processor.gainReductionMeterValue.load(), 1.0f);

    // A zero-sample block: gain reduction 1, output level and ring position unchanged.
    processor.outputLevelMeterValue = 0.25f;
    const auto writeIndex = processor.bypassDelay.writeIndex;
    juce::AudioBuffer<float> empty (2, 0);
    processor.processBlock (empty, midi);
    EXPECT_FLOAT_EQ (processor.gainReductionMeterValue.load(), 1.0f);
    EXPECT_FLOAT_EQ (processor.outputLevelMeterValue.load(), 0.25f);
    EXPECT_EQ (processor.bypassDelay.writeIndex, writeIndex);
}

TEST (PluginProcessor, PrepareAgainWithOtherRatesAndBlockSizes)
{
    HalvaneAudioProcessor processor;
    setEveryStageOn (processor);

    const std::pair<double, int> settings[] = { { 44100.0, 512 }, { 96000.0, 64 }, { 48000.0, 2048 }, { 44100.0, 128 } };

    for (auto [rate, blockSize] : settings)
    {
        prepare (processor, rate, blockSize);
        EXPECT_EQ (processor.workBuffer.getNumSamples(), blockSize);
        EXPECT_EQ (processor.workBuffer.getNumChannels(), 2);
        // The bypass ring holds one second at the rounded rate plus one block; for example, 44100
        // Hz with 512-sample blocks gives 44612 samples.
        EXPECT_EQ (processor.bypassDelay.length, juce::roundToInt (rate) + blockSize);

        const auto output = processInBlocks (processor, makeNoise (2, blockSize * 4, 0.3f), { blockSize });
        EXPECT_TRUE (allFinite (output));
        EXPECT_GT (output.getMagnitude (0, output.getNumSamples()), 0.0f);
    }

    // Releasing resources empties the work buffer and gives the bypass ring a length of 0.
    processor.releaseResources();
    EXPECT_EQ (processor.workBuffer.getNumSamples(), 0);
    EXPECT_EQ (processor.bypassDelay.length, 0);
}

TEST (PluginProcessor, LowCutRunsOnlyAbove20Hz)
{
    // A 10 Hz tone passes the chain with the low cut at 20 Hz and loses level at 21 Hz and more
    // (each of the two stages sits at two thirds of the setting).
    auto runTone = [] (float cutoff)
    {
        HalvaneAudioProcessor processor;
        setPlainValue (processor, ParamIDs::hpf, cutoff);
        prepare (processor, 48000.0, 480);

        juce::AudioBuffer<float> tone (2, 48000);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < tone.getNumSamples(); ++i)
                tone.setSample (c, i, 0.1f * (float) std::sin (juce::MathConstants<double>::twoPi * 10.0 * i / 48000.0));

        const auto out = processInBlocks (processor, tone, { 480 });
        // The RMS is measured over the second half of the output, after the filters' start-up has
        // died away; for a sine of amplitude 0.1 it is 0.1/√2 ≈ 0.0707.
        return out.getRMSLevel (0, 24000, 24000);
    };

    const auto off = runTone (20.0f);
    EXPECT_NEAR (off, 0.1f / std::sqrt (2.0f), 0.01f);
    // At 21 Hz each stage sits at 14 Hz, close enough to the 10 Hz tone that the test requires at
    // least a 10% drop in level.
    EXPECT_LT (runTone (21.0f), off * 0.9f);
    EXPECT_LT (runTone (100.0f), off * 0.2f);
}

TEST (PluginProcessor, BypassPlaysTheInputDelayedByTheLatency)
{
    HalvaneAudioProcessor processor;
    setEveryStageOn (processor);
    setPlainValue (processor, ParamIDs::byp, 1.0f);
    prepare (processor, 44100.0, 256);
    const auto latency = processor.getLatencySamples();
    ASSERT_GT (latency, 0);

    const auto input = makeNoise (2, 4096, 0.5f);
    // Uneven block sizes, including a single sample, make the bypass delay cross block boundaries
    // at many offsets.
    const auto output = processInBlocks (processor, input, { 256, 1, 100, 37, 256 });

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (c, i), i < latency ? 0.0f : input.getSample (c, i - latency))
                << "channel " << c << " sample " << i;

    // The compressor keeps running while bypassed.
    EXPECT_LT (processor.gainReductionMeterValue.load(), 1.0f);
}
