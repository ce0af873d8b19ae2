#include <gtest/gtest.h>

#include <juce_audio_utils/juce_audio_utils.h>

#include <cmath>

#include "support/ProcessorHarness.h"

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    /** One second of a 1 kHz sine at 0.25, as a musician's single input would carry it. */
    constexpr int numBlocks = 188;
    constexpr float amplitude = 0.25f;

    float sineAt (int sample) noexcept
    {
        return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * sample / sampleRate);
    }

    /** An audio interface with the given numbers of active inputs and outputs, as the framework's
        player sees one: only its channel counts, rate and block size are asked for. */
    struct StandInDevice : juce::AudioIODevice
    {
        StandInDevice (int inputs, int outputs)
            : juce::AudioIODevice ("Stand-in", "Stand-in"), numInputs (inputs), numOutputs (outputs) {}

        juce::StringArray getOutputChannelNames() override      { return names (numOutputs); }
        juce::StringArray getInputChannelNames() override       { return names (numInputs); }
        juce::Array<double> getAvailableSampleRates() override  { return { sampleRate }; }
        juce::Array<int> getAvailableBufferSizes() override     { return { blockSize }; }
        int getDefaultBufferSize() override                     { return blockSize; }
        juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
        void close() override                                   {}
        bool isOpen() override                                  { return true; }
        void start (juce::AudioIODeviceCallback*) override      {}
        void stop() override                                    {}
        bool isPlaying() override                               { return true; }
        juce::String getLastError() override                    { return {}; }
        int getCurrentBufferSizeSamples() override              { return blockSize; }
        double getCurrentSampleRate() override                  { return sampleRate; }
        int getCurrentBitDepth() override                       { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return firstChannels (numOutputs); }
        juce::BigInteger getActiveInputChannels() const override  { return firstChannels (numInputs); }
        int getOutputLatencyInSamples() override                { return 0; }
        int getInputLatencyInSamples() override                 { return 0; }

        static juce::StringArray names (int count)
        {
            juce::StringArray result;

            for (int c = 0; c < count; ++c)
                result.add ("Channel " + juce::String (c + 1));

            return result;
        }

        static juce::BigInteger firstChannels (int count)
        {
            juce::BigInteger bits;
            bits.setRange (0, count, true);
            return bits;
        }

        const int numInputs, numOutputs;
    };

    /** What a device with that many channels plays on its outputs, for a second of the sine
        into every input, with the effect played through the framework's own player as the
        standalone application plays it. The output buffers start each block full of a stale
        value, as a driver's may. */
    juce::AudioBuffer<float> outputThroughThePlayer (int numInputs, int numOutputs)
    {
        HalvaneAudioProcessor processor;
        juce::AudioProcessorPlayer player;
        StandInDevice device (numInputs, numOutputs);

        player.setProcessor (&processor);
        player.audioDeviceAboutToStart (&device);

        juce::AudioBuffer<float> inputs (juce::jmax (1, numInputs), blockSize), outputs (numOutputs, numBlocks * blockSize);

        for (int block = 0; block < numBlocks; ++block)
        {
            for (int c = 0; c < numInputs; ++c)
                for (int i = 0; i < blockSize; ++i)
                    inputs.setSample (c, i, sineAt (block * blockSize + i));

            juce::AudioBuffer<float> output (outputs.getArrayOfWritePointers(), numOutputs, block * blockSize, blockSize);

            for (int c = 0; c < numOutputs; ++c)
                juce::FloatVectorOperations::fill (output.getWritePointer (c), 0.5f, blockSize);

            player.audioDeviceIOCallbackWithContext (inputs.getArrayOfReadPointers(), numInputs,
                                                     output.getArrayOfWritePointers(), numOutputs,
                                                     blockSize, {});
        }

        player.audioDeviceStopped();
        player.setProcessor (nullptr);
        return outputs;
    }

    /** The effect's output as a two-in, two-out host plays it, called directly: for the sine on
        both inputs, or for silence. */
    juce::AudioBuffer<float> stereoReference (bool withSine)
    {
        HalvaneAudioProcessor processor;
        prepare (processor, sampleRate, blockSize);

        juce::AudioBuffer<float> input (2, numBlocks * blockSize);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample (c, i, withSine ? sineAt (i) : 0.0f);

        return processInBlocks (processor, input, { blockSize });
    }

    /** The RMS level of a channel over the second half of the second, past the effect's ramps. */
    float settledLevel (const juce::AudioBuffer<float>& buffer, int channel)
    {
        const auto start = buffer.getNumSamples() / 2;
        return buffer.getRMSLevel (channel, start, buffer.getNumSamples() - start);
    }

    struct DeviceChannelsRow
    {
        const char* label;
        int inputs, outputs;

        friend void PrintTo (const DeviceChannelsRow& row, std::ostream* os) { *os << row.inputs << " in, " << row.outputs << " out"; }
    };

    class DeviceChannels : public ::testing::TestWithParam<DeviceChannelsRow> {};
}

// A device with one input plays it on every output, processed as the two-in, two-out path
// processes it, at the same level; with no input, every output carries the effect's silence,
// never what the driver left in the buffer; with no output, the effect runs without a fault.
TEST_P (DeviceChannels, EveryOutputCarriesTheEffectAtTheSameLevel)
{
    const auto& row = GetParam();
    auto played = outputThroughThePlayer (row.inputs, row.outputs);
    const auto expected = stereoReference (row.inputs > 0);

    ASSERT_EQ (played.getNumChannels(), row.outputs);
    ASSERT_TRUE (row.inputs == 0 || settledLevel (expected, 0) > 0.05f) << settledLevel (expected, 0);

    for (int c = 0; c < row.outputs; ++c)
    {
        const juce::AudioBuffer<float> output (played.getArrayOfWritePointers() + c, 1, played.getNumSamples());
        EXPECT_NEAR (settledLevel (played, c), settledLevel (expected, 0), 1.0e-5f) << "output " << c + 1 << " of " << row.outputs;
        EXPECT_EQ (maxDifference (output, expected), 0.0f) << "output " << c + 1 << " of " << row.outputs;
    }
}

INSTANTIATE_TEST_SUITE_P (Devices, DeviceChannels, ::testing::Values (
    DeviceChannelsRow { "OneInTwoOut", 1, 2 },
    DeviceChannelsRow { "TwoInTwoOut", 2, 2 },
    DeviceChannelsRow { "OneInOneOut", 1, 1 },
    DeviceChannelsRow { "NoInputTwoOut", 0, 2 },
    DeviceChannelsRow { "OneInNoOutput", 1, 0 }),
    [] (const auto& info) { return std::string (info.param.label); });
