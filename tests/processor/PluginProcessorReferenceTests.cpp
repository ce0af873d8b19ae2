#include <gtest/gtest.h>

#include "support/PlainCompressor.h"
#include "support/PlainInputTransformer.h"
#include "support/PlainSaturationChannel.h"
#include "support/ProcessorHarness.h"

#include <cmath>

// The processor against the whole chain written out in its most straightforward form: the
// framework's oversampling, filters run over each block one after the other and dry/wet mixer,
// and the plain transformer, saturation and compressor models that the blocks' own tests use,
// sample by sample with std::pow, branches and divisions. The processor's fused loops must give the same audio to
// within rounding. The reference works out its settings from the parameters' plain values by
// the conversions written out below, so the parameter mapping is compared as well.

namespace
{
    using Filter       = juce::dsp::IIR::Filter<double>;
    using Coefficients = juce::dsp::IIR::Coefficients<double>;
    using Makers       = juce::dsp::IIR::ArrayCoefficients<double>;

    /** The chain's settings, worked out from the parameters' plain values (dB, Hz, fractions,
        switch and choice values) with every conversion written out here, not read back from the
        chain: a wrong conversion in the processor makes its audio differ from this reference. */
    struct ChainSettings
    {
        bool bypassOn = false, transformerOn = false;
        double impedance = 0.0, tuning = 18.5;
        double drive = 1.0, powerCapScale = 1.0, biasCapScale = 1.0;
        bool softMode = false;
        double wetProportion = 1.0;
        double thresholdDb = 0.0, amount = 0.0, attackTime = 0.0, releaseTime = 0.0;
        bool linkChannels = false;
        double lowCutHz = 20.0, airGain = 1.0, liftGain = 1.0, outputGain = 1.0;

        /** The low cut is limited below the host rate's Nyquist frequency, so the rate is needed. */
        static ChainSettings fromParameters (HalvaneAudioProcessor& processor, double sampleRate)
        {
            auto plain = [&processor] (const juce::String& id)
            {
                return processor.apvts.getRawParameterValue (id)->load();
            };

            auto isOn = [&plain] (const juce::String& id) { return plain (id) > 0.5f; };

            // Shelves and output level: dB to linear in single precision, then widened; -100 dB
            // and below is silence.
            auto singlePrecisionGain = [&plain] (const juce::String& id)
            {
                const auto dB = plain (id);
                return dB > -100.0f ? (double) std::pow (10.0f, dB * 0.05f) : 0.0;
            };

            // Choices: the rounded index picks the entry; any index other than 0 and 1 the third.
            auto choice = [&plain] (const juce::String& id, double first, double second, double third)
            {
                const auto index = juce::roundToInt (plain (id));
                return index == 0 ? first : (index == 1 ? second : third);
            };

            // The saturation parameter's dB are doubled (0 to 20 dB gives a drive of 1 to 100),
            // in double precision.
            const auto driveDb = 2.0 * (double) plain (ParamIDs::gain);

            ChainSettings s;
            s.bypassOn = isOn (ParamIDs::byp);
            s.transformerOn = isOn (ParamIDs::tract);
            s.impedance = plain (ParamIDs::imp);
            s.tuning = plain (ParamIDs::tun);
            s.drive = driveDb > -100.0 ? std::pow (10.0, driveDb * 0.05) : 0.0;
            s.powerCapScale = std::pow ((double) plain (ParamIDs::caps), 1.75);
            s.biasCapScale = std::pow ((double) plain (ParamIDs::bias), 1.75);
            s.softMode = isOn (ParamIDs::soft);
            s.wetProportion = juce::jlimit (0.0, 1.0, (double) plain (ParamIDs::dw));
            s.thresholdDb = plain (ParamIDs::thres);
            s.amount = plain (ParamIDs::amt);
            s.releaseTime = choice (ParamIDs::reles, 0.8, 0.25, 0.05);
            s.attackTime = choice (ParamIDs::attak, 0.035, 0.005, 0.0003);
            s.linkChannels = isOn (ParamIDs::lnk);
            s.lowCutHz = std::min (0.499 * sampleRate, (double) plain (ParamIDs::hpf));
            s.airGain = singlePrecisionGain (ParamIDs::air);
            s.liftGain = singlePrecisionGain (ParamIDs::lift);
            s.outputGain = singlePrecisionGain (ParamIDs::out);
            return s;
        }
    };

    void setCoefficients (Filter& filter, const std::array<double, 6>& values)
    {
        filter.coefficients = new Coefficients (values);
    }

    /** Runs a framework filter over n samples of one channel, then clears its tiny state. */
    void runFilter (Filter& filter, double* samples, int n)
    {
        juce::dsp::AudioBlock<double> block (&samples, 1, (size_t) n);
        filter.process (juce::dsp::ProcessContextReplacing<double> (block));
        filter.snapToZero();
    }

    //==============================================================================
    /** The whole chain at the host boundary: float in, double inside, the output in double. */
    struct PlainChain
    {
        /** The settings in force at prepare hold from the first sample, without ramps: the
            processor applies them before it prepares its blocks. */
        void prepare (double sampleRate, int maximumBlock, const ChainSettings& s)
        {
            rate = sampleRate;
            const auto plan = getOversamplingPlan (rate);
            oversampling = createOversampling (rate, 2);
            oversampling->initProcessing ((size_t) maximumBlock);
            oversampling->reset();

            const auto oversampledBlock = (juce::uint32) (plan.factor * maximumBlock);
            mixer.setWetMixProportion (s.wetProportion);
            mixer.prepare ({ plan.oversampledRate, oversampledBlock, 2 });

            // Before their prepare the models take new settings at once, as the chain's blocks do.
            setChannels (s);

            for (auto& channel : channels)
                channel.prepare (plan.oversampledRate);

            setCompressor (s);
            compressor.prepare (plan.oversampledRate);
            // The transformer's band gains are the one exception: they start at 0 and rise to
            // their targets over the ramp after the first prepare (set() below gives the targets).
            transformer.set (s.impedance, s.tuning);

            for (auto& gain : transformer.gains)
                gain.setCurrentAndTargetValue (0.0);

            transformer.prepare (rate);
            outputGain.setCurrentAndTargetValue (s.outputGain);
            outputGain.reset (rate, 0.01f);
            work.setSize (2, maximumBlock);
            set (s);
        }

        /** Drive, clipping mode and capacitor scales of both saturation channels. */
        void setChannels (const ChainSettings& s)
        {
            for (auto& channel : channels)
            {
                channel.setDrive (s.drive);
                channel.softMode = s.softMode;
                channel.setCapScales (s.powerCapScale, s.biasCapScale);
            }
        }

        void set (const ChainSettings& s)
        {
            settings = s;
            transformer.set (s.impedance, s.tuning);
            setChannels (s);
            mixer.setWetMixProportion (s.wetProportion);
            setCompressor (s);
            compressor.update();

            for (int c = 0; c < 2; ++c)
            {
                for (auto& stage : lowCut[c])
                    setCoefficients (stage, Makers::makeHighPass (rate, s.lowCutHz * 0.666666, 0.777777));

                setCoefficients (air[c], Makers::makeHighShelf (rate, std::min (0.499 * rate, 10000.0), 0.5,
                                                                std::max (s.airGain, 1.0e-15)));
                setCoefficients (lift[c], Makers::makeLowShelf (rate, std::min (0.499 * rate, 60.0), 0.46,
                                                                std::max (s.liftGain, 1.0e-15)));
            }

            outputGain.setTargetValue (s.outputGain);
        }

        void setCompressor (const ChainSettings& s)
        {
            compressor.thresholdDb = s.thresholdDb;
            compressor.releaseTime = s.releaseTime;
            compressor.attackTime = s.attackTime;
            compressor.amount = s.amount;
            compressor.linkChannels = s.linkChannels;
        }

        /** Processes one block; the result stays in `work`. */
        void process (const juce::AudioBuffer<float>& input)
        {
            const auto n = input.getNumSamples();

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    work.setSample (c, i, (double) input.getSample (c, i));

            juce::dsp::AudioBlock<double> block (work.getArrayOfWritePointers(), 2, (size_t) n);

            if (settings.transformerOn)
                transformer.process (block);

            auto up = oversampling->processSamplesUp (block);
            mixer.pushDrySamples (up);

            for (int c = 0; c < 2; ++c)
                channels[c].process (up.getChannelPointer ((size_t) c), (int) up.getNumSamples());

            mixer.mixWetSamples (up);
            compressor.process (up);
            oversampling->processSamplesDown (block);

            for (int c = 0; c < 2; ++c)
            {
                auto* samples = work.getWritePointer (c);

                if (settings.lowCutHz > 20.0)
                {
                    runFilter (lowCut[c][0], samples, n);
                    runFilter (lowCut[c][1], samples, n);
                }

                runFilter (air[c], samples, n);
            }

            for (int c = 0; c < 2; ++c)
                runFilter (lift[c], work.getWritePointer (c), n);

            outputGain.applyGain (work, n);
        }

        double rate = 44100.0;
        ChainSettings settings;
        std::unique_ptr<juce::dsp::Oversampling<double>> oversampling;
        juce::dsp::DryWetMixer<double> mixer;
        PlainSaturationChannel channels[2];
        PlainCompressor compressor;
        PlainInputTransformer transformer;
        Filter lowCut[2][2], air[2], lift[2];
        juce::SmoothedValue<double> outputGain { 1.0 };
        juce::AudioBuffer<double> work;
    };

    //==============================================================================
    enum class Signal { pinkNoise, sineSweep };

    /** Stereo test audio: pink-like noise at about -12 dBFS RMS, or an exponential sine sweep
        from 20 Hz to 20 kHz at -6 dBFS; the two channels differ. */
    juce::AudioBuffer<float> makeSignal (Signal signal, double rate, int length)
    {
        juce::AudioBuffer<float> buffer (2, length);

        for (int c = 0; c < 2; ++c)
        {
            juce::Random random (17 + c);
            double b0 = 0, b1 = 0, b2 = 0, phase = 0.3 * c;

            for (int i = 0; i < length; ++i)
            {
                double x;

                if (signal == Signal::pinkNoise)
                {
                    const auto white = 2.0 * random.nextDouble() - 1.0;
                    b0 = 0.99765 * b0 + white * 0.0990460;
                    b1 = 0.96300 * b1 + white * 0.2965164;
                    b2 = 0.57000 * b2 + white * 1.0526913;
                    x = 0.12 * (b0 + b1 + b2 + white * 0.1848);
                }
                else
                {
                    phase += juce::MathConstants<double>::twoPi * 20.0 * std::pow (1000.0, (double) i / length) / rate;
                    x = (c == 0 ? 0.5 : 0.4) * std::sin (phase);
                }

                buffer.setSample (c, i, (float) x);
            }
        }

        return buffer;
    }

    struct ReferenceCase
    {
        const char* label;
        double sampleRate;
        Signal signal;
        bool softMode, linked, lowCutOn;

        friend void PrintTo (const ReferenceCase& row, std::ostream* os) { *os << row.label; }
    };

    class PluginProcessorReference : public ::testing::TestWithParam<ReferenceCase> {};
}

TEST_P (PluginProcessorReference, FusedLoopsGiveThePlainChainsAudio)
{
    const auto& row = GetParam();
    constexpr int maximumBlock = 512;
    const int blockSizes[] = { 512, 64, 1, 300, 511, 37, 512, 128 };
    const auto length = juce::roundToInt (row.sampleRate * 0.4);

    HalvaneAudioProcessor processor;
    prepare (processor, row.sampleRate, maximumBlock);

    PlainChain reference;
    reference.prepare (row.sampleRate, maximumBlock, ChainSettings::fromParameters (processor, row.sampleRate));

    // While bypassed the output is the input delayed by the oversampling's latency, rounded.
    const auto latency = juce::roundToInt (reference.oversampling->getLatencyInSamples());

    setEveryStageOn (processor);
    setPlainValue (processor, ParamIDs::soft, row.softMode ? 1.0f : 0.0f);
    setPlainValue (processor, ParamIDs::lnk, row.linked ? 1.0f : 0.0f);
    setPlainValue (processor, ParamIDs::hpf, row.lowCutOn ? 80.0f : 20.0f);
    reference.set (ChainSettings::fromParameters (processor, row.sampleRate));

    const auto input = makeSignal (row.signal, row.sampleRate, length);
    juce::MidiBuffer midi;
    double peak = 0.0;
    struct Output
    {
        double expected;
        float actual;
        int channel, sample;
    };

    std::vector<Output> outputs;
    outputs.reserve ((size_t) (2 * length));

    int start = 0;

    for (int blockIndex = 0; start < length; ++blockIndex)
    {
        // Every parameter changes while audio runs, and every ramp runs once, across block
        // boundaries: band gains, drive, blend, amount, low cut and shelves, output level.
        if (blockIndex == 12)
        {
            setPlainValue (processor, ParamIDs::imp, 0.2f);
            setPlainValue (processor, ParamIDs::tun, 35.0f);
            setPlainValue (processor, ParamIDs::gain, 6.0f);
            setPlainValue (processor, ParamIDs::dw, 0.4f);
            setPlainValue (processor, ParamIDs::amt, 0.6f);
            setPlainValue (processor, ParamIDs::caps, 0.5f);
            setPlainValue (processor, ParamIDs::air, -2.0f);
            setPlainValue (processor, ParamIDs::lift, 6.0f);
            setPlainValue (processor, ParamIDs::out, -3.0f);

            if (row.lowCutOn)
                setPlainValue (processor, ParamIDs::hpf, 120.0f);

            reference.set (ChainSettings::fromParameters (processor, row.sampleRate));
        }

        // The settings that take effect without a ramp, and a bias cap scale below 1, where the
        // power of the conversion shows. The compressor's threshold, release and attack each
        // change in a block of their own, so that each must recompute the coefficients itself.
        if (blockIndex == 20)
        {
            setPlainValue (processor, ParamIDs::bias, 0.4f);
            setPlainValue (processor, ParamIDs::thres, -30.0f);
            setPlainValue (processor, ParamIDs::soft, row.softMode ? 0.0f : 1.0f);
            setPlainValue (processor, ParamIDs::lnk, row.linked ? 0.0f : 1.0f);
            reference.set (ChainSettings::fromParameters (processor, row.sampleRate));
        }

        if (blockIndex == 22)
        {
            setPlainValue (processor, ParamIDs::reles, 2.0f);
            reference.set (ChainSettings::fromParameters (processor, row.sampleRate));
        }

        if (blockIndex == 24)
        {
            setPlainValue (processor, ParamIDs::attak, 0.0f);
            reference.set (ChainSettings::fromParameters (processor, row.sampleRate));
        }

        // The transformer off and on again, then the bypass on and off again; the chain runs on
        // while bypassed.
        if (blockIndex == 26 || blockIndex == 32)
        {
            setPlainValue (processor, ParamIDs::tract, blockIndex == 26 ? 0.0f : 1.0f);
            reference.set (ChainSettings::fromParameters (processor, row.sampleRate));
        }

        if (blockIndex == 38 || blockIndex == 44)
        {
            setPlainValue (processor, ParamIDs::byp, blockIndex == 38 ? 1.0f : 0.0f);
            reference.set (ChainSettings::fromParameters (processor, row.sampleRate));
        }

        const auto n = juce::jmin (blockSizes[blockIndex % (int) std::size (blockSizes)], length - start);
        juce::AudioBuffer<float> block (2, n);

        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input, c, start, n);

        reference.process (block);
        processor.processBlock (block, midi);

        EXPECT_NEAR (processor.gainReductionMeterValue.load(), (float) reference.compressor.minGain, 1.0e-6f)
            << "block " << blockIndex;
        reference.compressor.minGain = 1.0;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
            {
                const auto delayed = start + i - latency;
                const auto expected = ! reference.settings.bypassOn ? reference.work.getSample (c, i)
                                    : (delayed >= 0 ? (double) input.getSample (c, delayed) : 0.0);
                peak = std::max (peak, std::abs (expected));
                outputs.push_back ({ expected, block.getSample (c, i), c, start + i });
            }

        start += n;
    }

    ASSERT_GT (peak, 0.05);

    // The output is float: it may differ from the double reference by the float rounding of the
    // sample (half a unit in the last place, 2^-24 relative) plus what the reordered arithmetic
    // changes, which must stay within 1e-9 of the signal's peak.
    for (const auto& output : outputs)
    {
        const auto tolerance = std::abs (output.expected) * std::ldexp (1.0, -24) + 1.0e-9 * peak;
        ASSERT_NEAR ((double) output.actual, output.expected, tolerance)
            << "channel " << output.channel << ", sample " << output.sample;
    }
}

INSTANTIATE_TEST_SUITE_P (Chain, PluginProcessorReference, ::testing::Values (
    ReferenceCase { "noise48kSoftLinked",   48000.0, Signal::pinkNoise, true,  true,  true },
    ReferenceCase { "sweep44kSoftLinked",   44100.0, Signal::sineSweep, true,  true,  true },
    ReferenceCase { "noise96kHardUnlinked", 96000.0, Signal::pinkNoise, false, false, false },
    ReferenceCase { "sweep48kHardNoLowCut", 48000.0, Signal::sineSweep, false, true,  false }),
    [] (const auto& info) { return std::string (info.param.label); });
