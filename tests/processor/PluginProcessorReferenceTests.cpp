#include <gtest/gtest.h>

#include "support/ProcessorHarness.h"

#include <cmath>

// The processor against the whole chain written out in its most straightforward form: the
// framework's filters run over each block one after the other, the framework's dry/wet mixer,
// the shaping and the saturation and compressor models sample by sample as plain formulas with
// std::pow, branches and divisions. The processor's fused loops must give the same audio to
// within rounding. The reference takes its settings from the chain's blocks after the parameter
// mapping has run, so the mapping is not what is compared here: the audio arithmetic is.

namespace
{
    using Filter       = juce::dsp::IIR::Filter<double>;
    using Coefficients = juce::dsp::IIR::Coefficients<double>;
    using Makers       = juce::dsp::IIR::ArrayCoefficients<double>;

    /** What the mapping gave the chain's blocks, read back from the processor. */
    struct ChainSettings
    {
        bool transformerOn = false;
        double impedance = 0.0, tuning = 18.5;
        double driveScaling = 0.0, makeupGain = 0.0, powerCapScale = 1.0, biasCapScale = 1.0;
        bool softMode = false;
        double wetProportion = 1.0;
        double thresholdDb = 0.0, amount = 0.0, attackTime = 0.0, releaseTime = 0.0;
        bool linkChannels = false;
        double lowCutHz = 20.0, airGain = 1.0, liftGain = 1.0, outputGain = 1.0;

        static ChainSettings readFrom (HalvaneAudioProcessor& processor)
        {
            processor.applyPendingParameterChanges();

            const auto& stage = processor.saturationStage;
            const auto& channel = *stage.channels[0];
            const auto& compressor = stage.compressor;

            ChainSettings s;
            s.transformerOn = processor.transformerOn;
            s.impedance = processor.inputTransformer.impedance;
            s.tuning = processor.inputTransformer.tuning;
            s.driveScaling = channel.driveGain.getTargetValue();
            s.makeupGain = channel.makeupGain.getTargetValue();
            s.powerCapScale = channel.powerCapScale;
            s.biasCapScale = channel.biasCapScale;
            s.softMode = channel.softMode;
            s.wetProportion = stage.dryWetMixer.getWetGain();
            s.thresholdDb = compressor.thresholdDb;
            s.amount = compressor.amount;
            s.attackTime = compressor.attackTime;
            s.releaseTime = compressor.releaseTime;
            s.linkChannels = compressor.linkChannels;
            s.lowCutHz = processor.lowCut.cutoff;
            s.airGain = processor.airShelf.gainFactor;
            s.liftGain = processor.bassLiftShelf.gainFactor;
            s.outputGain = processor.outputGain.getTargetValue();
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
    struct PlainTransformer
    {
        static constexpr int powers[4] = { 2, 3, 4, 9 };
        static constexpr double slopes[4] = { 24, 36, 44, 33 };
        static constexpr double offsets[4] = { 57, 48, 76, 66 };

        /** After the first prepare the band gains rise from 0 to those of the impedance in force. */
        void prepare (double sampleRate, int maximumBlock, double impedance)
        {
            rate = sampleRate;
            copy.setSize (2, maximumBlock);

            for (auto& band : bands)
                band.setSize (2, maximumBlock);

            for (auto& filter : lowPass)
                setCoefficients (filter, Makers::makeLowPass (rate, std::min (0.499 * rate, 1000.0)));

            for (int b = 0; b < 4; ++b)
            {
                gains[b].reset ((int) std::floor (rate * 0.01));
                gains[b].setTargetValue (gain (b, impedance));
            }
        }

        static double gain (int band, double impedance)
        {
            return std::pow (10.0, ((impedance * slopes[band] - offsets[band]) + 24.0) * 0.05);
        }

        void set (double impedance, double tuning)
        {
            const auto frequency = std::min (0.499 * rate, tuning);

            for (int c = 0; c < 2; ++c)
            {
                for (int b = 0; b < 4; ++b)
                {
                    setCoefficients (highPass[c][b], Makers::makeHighPass (rate, frequency));
                    setCoefficients (bandPass[c][b], Makers::makeBandPass (rate, frequency, impedance * 3.0 + 1.0));
                }

                for (auto& stage : finalStages[c])
                    setCoefficients (stage, Makers::makeHighPass (rate, frequency * 0.666666, 0.777777));
            }

            for (int b = 0; b < 4; ++b)
                gains[b].setTargetValue (gain (b, impedance));
        }

        void process (juce::AudioBuffer<double>& buffer, int n)
        {
            for (int c = 0; c < 2; ++c)
            {
                copy.copyFrom (c, 0, buffer, c, 0, n);
                copy.applyGain (c, 0, n, 2.0);
                runFilter (lowPass[c], copy.getWritePointer (c), n);

                for (int b = 0; b < 4; ++b)
                {
                    bands[b].copyFrom (c, 0, copy, c, 0, n);
                    runFilter (highPass[c][b], bands[b].getWritePointer (c), n);
                    runFilter (bandPass[c][b], bands[b].getWritePointer (c), n);

                    const auto p = powers[b];
                    const auto a = (p - 1.0) / p;

                    for (int i = 0; i < n; ++i)
                    {
                        const auto x = bands[b].getSample (c, i);
                        bands[b].setSample (c, i, -std::pow (a * x, p) / p / a);
                    }
                }
            }

            for (int i = 0; i < n; ++i)
                for (int b = 0; b < 4; ++b)
                {
                    const auto g = gains[b].getNextValue();

                    for (int c = 0; c < 2; ++c)
                        bands[b].setSample (c, i, bands[b].getSample (c, i) * g);
                }

            for (int c = 0; c < 2; ++c)
            {
                for (int b = 0; b < 4; ++b)
                    buffer.addFrom (c, 0, bands[b], c, 0, n);

                runFilter (finalStages[c][0], buffer.getWritePointer (c), n);
                runFilter (finalStages[c][1], buffer.getWritePointer (c), n);
            }
        }

        double rate = 44100.0;
        juce::AudioBuffer<double> copy, bands[4];
        Filter lowPass[2], highPass[2][4], bandPass[2][4], finalStages[2][2];
        juce::SmoothedValue<double> gains[4];
    };

    //==============================================================================
    struct PlainSaturationChannel
    {
        void prepare (double oversampledRate, const ChainSettings& s)
        {
            rate = oversampledRate;
            setCapScales (s);
            upper = 0.286713;
            lower = -0.194912;
            bias = 0.0;
            drive.reset ((int) std::floor (rate * 0.01));
            makeup.reset ((int) std::floor (rate * 0.01));
        }

        void setCapScales (const ChainSettings& s)
        {
            upperCoefficient = std::exp (-1.0 / (rate * 0.008 * s.powerCapScale + 0.0001));
            lowerCoefficient = std::exp (-1.0 / (rate * 0.012 * s.powerCapScale + 0.0001));
            biasCoefficient = std::exp (-1.0 / (s.biasCapScale * rate + 0.001));
        }

        static double softClip (double x, double limit)
        {
            const auto s = 2.0 / (limit * 3.0);
            const auto u = x * s;
            const auto r = u <= -1.0 ? -0.6666666666666666 : (u >= 1.0 ? 0.6666666666666666 : u - (u * u * u) / 3.0);
            return r / s;
        }

        void process (double* samples, int n)
        {
            for (int i = 0; i < n; ++i)
                samples[i] *= drive.getNextValue();

            for (int i = 0; i < n; ++i)
            {
                auto x = samples[i];
                const auto g = juce::jlimit (0.0, 1.0, std::abs (x) - 0.0889589);
                bias = biasCoefficient * bias - g * 1.5 * (1.0 - biasCoefficient);
                x += bias;

                upper = (0.151124 + (x < 0.0889589 ? 0.135589 : 0.0)) * (1.0 - upperCoefficient) + upperCoefficient * upper;
                lower = (-0.0457113 - (x > -0.0889589 ? 0.1492007 : 0.0)) * (1.0 - lowerCoefficient) + lowerCoefficient * lower;

                if (softMode)
                    samples[i] = softClip (x, 1.8 * (x < 0.0 ? lower : upper));
                else if (lower > x)
                    samples[i] = lower;
                else
                    samples[i] = std::min (upper, x);
            }

            for (int i = 0; i < n; ++i)
                samples[i] *= makeup.getNextValue();
        }

        double rate = 192000.0, upper = 0, lower = 0, bias = 0;
        double upperCoefficient = 0, lowerCoefficient = 0, biasCoefficient = 0;
        bool softMode = false;
        juce::SmoothedValue<double> drive { 0.0914226 }, makeup { 1.0 / 0.0914226 };
    };

    //==============================================================================
    struct PlainCompressor
    {
        void prepare (double oversampledRate, int maximumLength, const ChainSettings& s)
        {
            rate = oversampledRate;
            set (s);
            amount.reset ((int) std::floor (rate * 0.01));
            levels.setSize (2, maximumLength);
        }

        void set (const ChainSettings& s)
        {
            threshold = s.thresholdDb > -100.0 ? std::pow (10.0, s.thresholdDb * 0.05) : 0.0;
            release = std::exp (-1.0 / std::max (1.0, rate * s.releaseTime));
            attack = 1.0 / std::max (1.0, rate * s.attackTime);
            amount.setTargetValue (std::sqrt (s.amount));
            linked = s.linkChannels;
        }

        void process (const juce::dsp::AudioBlock<double>& block)
        {
            const auto n = (int) block.getNumSamples();

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    levels.setSample (c, i, std::abs (block.getSample (c, i)));

            if (linked)
                for (int i = 0; i < n; ++i)
                {
                    const auto louder = std::max (levels.getSample (0, i), levels.getSample (1, i));
                    levels.setSample (0, i, louder);
                    levels.setSample (1, i, louder);
                }

            const auto scale = (ratio - 1.0) / (ratio * threshold);

            for (int c = 0; c < 2; ++c)
            {
                auto* x = block.getChannelPointer ((size_t) c);

                for (int i = 0; i < n; ++i)
                {
                    const auto s = levels.getSample (c, i) * scale;
                    const auto d = s > 1.0 ? (ratio - 1.0) / ratio / s : 1.0 - std::pow (s, ratio - 1.0) / ratio;
                    const auto wanted = 1.0 - d;

                    envelope[c] *= release;

                    if (wanted > envelope[c])
                        envelope[c] = (wanted - envelope[c]) * attack + envelope[c];

                    const auto g = 1.0 - envelope[c];
                    const auto a = c == 0 ? amount.getNextValue() : amount.getCurrentValue();
                    x[i] = (a * g) * x[i] + (1.0 - a) * x[i];
                    minGain = std::min (((a * g) + 1.0) - a, minGain);
                }
            }
        }

        static constexpr double ratio = 17.0;
        double rate = 1.0, threshold = 1.0, release = 1.0, attack = 1.0;
        bool linked = false;
        juce::SmoothedValue<double> amount;
        juce::AudioBuffer<double> levels;
        double envelope[2] {};
        double minGain = 1.0;
    };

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

            for (auto& channel : channels)
            {
                channel.drive.setCurrentAndTargetValue (s.driveScaling);
                channel.makeup.setCurrentAndTargetValue (s.makeupGain);
                channel.prepare (plan.oversampledRate, s);
            }

            compressor.prepare (plan.oversampledRate, (int) oversampledBlock, s);
            transformer.prepare (rate, maximumBlock, s.impedance);
            outputGain.setCurrentAndTargetValue (s.outputGain);
            outputGain.reset (rate, 0.01f);
            work.setSize (2, maximumBlock);
            set (s);
        }

        void set (const ChainSettings& s)
        {
            settings = s;
            transformer.set (s.impedance, s.tuning);

            for (auto& channel : channels)
            {
                channel.drive.setTargetValue (s.driveScaling);
                channel.makeup.setTargetValue (s.makeupGain);
                channel.softMode = s.softMode;
                channel.setCapScales (s);
            }

            mixer.setWetMixProportion (s.wetProportion);
            compressor.set (s);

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

        /** Processes one block; the result stays in `work`. */
        void process (const juce::AudioBuffer<float>& input)
        {
            const auto n = input.getNumSamples();

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    work.setSample (c, i, (double) input.getSample (c, i));

            if (settings.transformerOn)
                transformer.process (work, n);

            juce::dsp::AudioBlock<double> block (work.getArrayOfWritePointers(), 2, (size_t) n);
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
        PlainTransformer transformer;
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
    reference.prepare (row.sampleRate, maximumBlock, ChainSettings::readFrom (processor));

    setEveryStageOn (processor);
    setPlainValue (processor, ParamIDs::soft, row.softMode ? 1.0f : 0.0f);
    setPlainValue (processor, ParamIDs::lnk, row.linked ? 1.0f : 0.0f);
    setPlainValue (processor, ParamIDs::hpf, row.lowCutOn ? 80.0f : 20.0f);
    reference.set (ChainSettings::readFrom (processor));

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
        // Every ramp runs once, across block boundaries: band gains, drive, blend, amount,
        // low cut and shelves, output level.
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

            reference.set (ChainSettings::readFrom (processor));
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
                const auto expected = reference.work.getSample (c, i);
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
