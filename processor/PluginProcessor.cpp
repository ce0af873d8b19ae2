#include "processor/PluginProcessor.h"
#include "gui/ResizeableAudioProcessorEditor.h"
#include "processor/StateBlock.h"

#include <cmath>

namespace
{
    /** The time in seconds that a choice parameter's plain value selects: the nearest index,
        where any index other than 0 and 1 takes the third choice. */
    double selectTiming (const TimingChoice (&choices)[3], float value) noexcept
    {
        const auto index = juce::roundToInt (value);
        return choices[index == 0 || index == 1 ? index : 2].seconds;
    }

    /** Hosts may hand over NaN or infinity; the chain's filters and envelopes would keep them for
        good. Such a sample carries no usable value, so it becomes silence: a full-scale value in
        place of an infinity would be a click and would pump the compressor for its release time. */
    void replaceNonFiniteSamples (juce::AudioBuffer<float>& buffer, int numChannels) noexcept
    {
        for (int c = 0; c < numChannels; ++c)
        {
            auto* data = buffer.getWritePointer (c);

            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (data[i]))
                    data[i] = 0.0f;
        }
    }
}

//==============================================================================
HalvaneAudioProcessor::HalvaneAudioProcessor()
    : presets (*this),
      apvts (*this, &undoManager, "QuarleParams", createParameterLayout())
{
    // The processor's listener first, so the chain follows a change before the program name is
    // marked as modified.
    addListenerToAllParameters (apvts, this);
    addListenerToAllParameters (apvts, &presets);

    outputGain.setCurrentAndTargetValue (1.0);

    // The chain always follows the parameters, also before the first change of each: every
    // parameter's current value is applied now, while no audio can run.
    for (auto* id : parameterOrder)
        if (auto* parameter = apvts.getRawParameterValue (*id))
            parameterChanged (*id, parameter->load());

    applyPendingParameterChanges();

    // Those were the chain's starting settings, not changes: the transformer's band gains, which
    // have no ramp before the first prepare and so took their targets at once, start again from
    // 0, so that after the first prepare they rise from 0 over the ramp.
    for (auto& gain : inputTransformer.bandGains)
        gain.setCurrentAndTargetValue (0.0);
}

HalvaneAudioProcessor::~HalvaneAudioProcessor() = default;

//==============================================================================
const juce::String HalvaneAudioProcessor::getName() const { return "Quarle"; }
double HalvaneAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool HalvaneAudioProcessor::acceptsMidi() const { return false; }
bool HalvaneAudioProcessor::producesMidi() const { return false; }
bool HalvaneAudioProcessor::hasEditor() const { return true; }
int HalvaneAudioProcessor::getNumPrograms() { return 1; }
int HalvaneAudioProcessor::getCurrentProgram() { return 0; }
void HalvaneAudioProcessor::setCurrentProgram (int) {}
const juce::String HalvaneAudioProcessor::getProgramName (int) { return {}; }
void HalvaneAudioProcessor::changeProgramName (int, const juce::String&) {}

juce::AudioProcessorEditor* HalvaneAudioProcessor::createEditor()
{
    return new ResizeableAudioProcessorEditor (*this, apvts);
}

void HalvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    saveStateToBinary (destData, apvts, presets);
}

void HalvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    loadStateFromBinary (data, sizeInBytes, apvts, presets);
}

//==============================================================================
void HalvaneAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // The chain's per-channel stores hold two channels; a wider layout's extra channels are silenced.
    const auto numChannels = juce::jlimit (1, 2, juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels()));

    // Settings queued while unprepared reach the blocks before they compute coefficients.
    applyPendingParameterChanges();

    saturationStage.prepare ({ sampleRate, (juce::uint32) maximumExpectedSamplesPerBlock, (juce::uint32) numChannels });

    // setLatencySamples tells the host only when the value differs from the one it held.
    const auto latency = juce::roundToInt (saturationStage.getLatencyInSamples());
    setLatencySamples (latency);

    inputTransformer.prepare (sampleRate, maximumExpectedSamplesPerBlock);
    lowCut.prepare (sampleRate);
    airShelf.prepare (sampleRate);
    bassLiftShelf.prepare (sampleRate);

    // The ramp time in single precision: 440 steps at 44.1 kHz, 479 at 48 kHz.
    outputGain.reset (sampleRate, (float) rampSeconds);

    workBuffer.setSize (numChannels, maximumExpectedSamplesPerBlock);
    workBuffer.clear();

    bypassDelay.prepare (sampleRate, maximumExpectedSamplesPerBlock, latency);

    preparedChannels = numChannels;
    preparedBlockSize = maximumExpectedSamplesPerBlock;
}

void HalvaneAudioProcessor::releaseResources()
{
    inputTransformer.release();
    workBuffer.setSize (0, 0);
    bypassDelay.release();
    preparedChannels = 0;
    preparedBlockSize = 0;
}

bool HalvaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    // Both buses off is how the processor starts, before a host enables them.
    return layouts.getMainInputChannelSet() == output
        && (output.isDisabled() || output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo());
}

void HalvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();

    // A host that calls before prepareToPlay or after releaseResources gets silence.
    if (preparedBlockSize <= 0)
    {
        buffer.clear();
        return;
    }

    // The chain's stores hold two channels: further channels are silenced.
    const auto numChannels = juce::jmin (buffer.getNumChannels(), preparedChannels);

    for (int c = numChannels; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, numSamples);

    // No channel to play (a device with inputs only): the oversampling filters must not see a
    // block without channels.
    if (numChannels == 0)
        return;

    applyPendingParameterChanges();

    replaceNonFiniteSamples (buffer, numChannels);

    // A block longer than promised is processed in pieces the buffers were sized for.
    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        const auto length = juce::jmin (preparedBlockSize, numSamples - start);
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), numChannels, start, length);
        processChunk (chunk, numChannels);
    }

    gainReductionMeterValue.store ((float) saturationStage.compressor.minGain);
    saturationStage.compressor.minGain = 1.0;

    const auto peak = numChannels > 0 ? buffer.getMagnitude (0, numSamples) : 0.0f;
    const auto previous = outputLevelMeterValue.load();
    outputLevelMeterValue.exchange (juce::jmax (previous, peak));
}

void HalvaneAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, int numChannels)
{
    const auto numSamples = buffer.getNumSamples();

    bypassDelay.write (buffer);

    for (int c = 0; c < numChannels; ++c)
    {
        const auto* in = buffer.getReadPointer (c);
        auto* work = workBuffer.getWritePointer (c);

        for (int i = 0; i < numSamples; ++i)
            work[i] = (double) in[i];
    }

    if (transformerOn)
        inputTransformer.process (workBuffer, numSamples);

    {
        juce::dsp::AudioBlock<double> block (workBuffer.getArrayOfWritePointers(), (size_t) numChannels, (size_t) numSamples);
        saturationStage.process (juce::dsp::ProcessContextReplacing<double> (block));
    }

    // The low cut (off at its lowest setting) and the two shelves run as one cascade:
    // the same result as one block after the other, with the recursions overlapping.
    if (lowCut.cutoff > lowCutOffAtHz)
    {
        processBiquadCascade (std::array<BiquadArray*, 4> { &lowCut.firstStage, &lowCut.secondStage,
                                                             &airShelf.filters, &bassLiftShelf.filters },
                              workBuffer, numSamples);
    }
    else
    {
        processBiquadCascade (std::array<BiquadArray*, 2> { &airShelf.filters, &bassLiftShelf.filters },
                              workBuffer, numSamples);
    }

    outputGain.applyGain (workBuffer, numSamples);

    for (int c = 0; c < numChannels; ++c)
    {
        const auto* work = workBuffer.getReadPointer (c);
        auto* out = buffer.getWritePointer (c);

        for (int i = 0; i < numSamples; ++i)
            out[i] = (float) work[i];
    }

    if (bypassOn)
        bypassDelay.readDelayed (buffer);

    bypassDelay.advance (numSamples);
}

//==============================================================================
void HalvaneAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    const auto index = findParameterIndexByText (parameterID);

    // A non-finite value (a hand-edited preset, a misbehaving host) never reaches the chain.
    if (index < 0 || ! std::isfinite (newValue))
        return;

    pendingValues[(size_t) index].store (newValue, std::memory_order_relaxed);
    pendingMask.fetch_or (ParameterMask (1) << index, std::memory_order_release);
}

void HalvaneAudioProcessor::applyPendingParameterChanges() noexcept
{
    auto mask = pendingMask.exchange (0, std::memory_order_acquire);

    // In the order of the mapping table, so that dependent settings land as they always have.
    static constexpr ParamIndex order[] = {
        ParamIndex::byp,  ParamIndex::tract, ParamIndex::imp,   ParamIndex::tun,   ParamIndex::gain, ParamIndex::caps,
        ParamIndex::bias, ParamIndex::soft,  ParamIndex::dw,    ParamIndex::hpf,   ParamIndex::air,  ParamIndex::lift,
        ParamIndex::out,  ParamIndex::thres, ParamIndex::reles, ParamIndex::attak, ParamIndex::amt,  ParamIndex::lnk
    };
    static_assert (std::size (order) == numParameters && []
                   {
                       bool listed[numParameters] {};

                       for (auto index : order)
                       {
                           if (listed[(int) index])
                               return false;

                           listed[(int) index] = true;
                       }

                       return true;
                   }(), "the mapping order lists every parameter once");

    for (auto index : order)
        if ((mask & (ParameterMask (1) << (int) index)) != 0)
            applyParameter (index, pendingValues[(size_t) index].load (std::memory_order_relaxed));
}

void HalvaneAudioProcessor::applyParameter (ParamIndex index, float v) noexcept
{
    auto& compressor = saturationStage.compressor;

    switch (index)
    {
        case ParamIndex::byp:   bypassOn = v > 0.5f; break;
        case ParamIndex::tract: transformerOn = v > 0.5f; break;

        case ParamIndex::imp:
            inputTransformer.impedance = (double) v;
            inputTransformer.update();
            break;

        case ParamIndex::tun:
            inputTransformer.tuning = (double) v;
            inputTransformer.update();
            break;

        case ParamIndex::gain:
        {
            // The drive uses twice the parameter's dB: 0 to 20 dB become 1 to 100.
            const auto drive = juce::Decibels::decibelsToGain (2.0 * (double) v);
            for (auto* channel : saturationStage.channels)
                channel->setDrive (drive);
            break;
        }

        case ParamIndex::caps:
            for (auto* channel : saturationStage.channels)
                channel->setPowerCapScale (std::pow ((double) v, 1.75));
            break;

        case ParamIndex::bias:
            for (auto* channel : saturationStage.channels)
                channel->setBiasCapScale (std::pow ((double) v, 1.75));
            break;

        case ParamIndex::soft:
            for (auto* channel : saturationStage.channels)
                channel->softMode = v > 0.5f;
            break;

        case ParamIndex::dw:
            // The mixer limits the proportion to 0 to 1 itself but asserts on values outside it.
            saturationStage.dryWetMixer.setWetMixProportion (juce::jlimit (0.0, 1.0, (double) v));
            break;

        case ParamIndex::hpf:
            lowCut.cutoff = limitCornerToRate ((double) v, lowCut.sampleRate);
            lowCut.update();
            break;

        // The shelves and the output level convert in single precision.
        case ParamIndex::air:
            airShelf.gainFactor = (double) juce::Decibels::decibelsToGain (v);
            airShelf.update();
            break;

        case ParamIndex::lift:
            bassLiftShelf.gainFactor = (double) juce::Decibels::decibelsToGain (v);
            bassLiftShelf.update();
            break;

        case ParamIndex::out:
            outputGain.setTargetValue ((double) juce::Decibels::decibelsToGain (v));
            break;

        case ParamIndex::thres:
            compressor.thresholdDb = (double) v;
            compressor.updateCoefficients();
            break;

        case ParamIndex::reles:
            compressor.releaseTime = selectTiming (releaseTimings, v);
            compressor.updateCoefficients();
            break;

        case ParamIndex::attak:
            compressor.attackTime = selectTiming (attackTimings, v);
            compressor.updateCoefficients();
            break;

        case ParamIndex::amt:
            compressor.amount = (double) v;
            compressor.updateCoefficients();
            break;

        case ParamIndex::lnk:
            compressor.linkChannels = v > 0.5f;
            break;
    }
}

//==============================================================================
void addListenerToAllParameters (juce::AudioProcessorValueTreeState& state,
                                 juce::AudioProcessorValueTreeState::Listener* listener)
{
    if (auto xml = state.copyState().createXml())
        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        {
            const auto id = child->getStringAttribute ("id");

            // addParameterListener ignores unknown identifiers and listeners already registered.
            state.addParameterListener (id, listener);
        }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new HalvaneAudioProcessor();
}
