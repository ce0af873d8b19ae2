#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
    /** Parameter identifiers by index, in the order of the parameter layout. */
    const juce::String* const parameterIdsByIndex[] = {
        &ParamIDs::byp,  &ParamIDs::tract, &ParamIDs::soft, &ParamIDs::imp,   &ParamIDs::tun,
        &ParamIDs::gain, &ParamIDs::caps,  &ParamIDs::bias, &ParamIDs::dw,    &ParamIDs::hpf,
        &ParamIDs::air,  &ParamIDs::lift,  &ParamIDs::out,  &ParamIDs::lnk,   &ParamIDs::thres,
        &ParamIDs::amt,  &ParamIDs::reles, &ParamIDs::attak
    };

    enum ParameterIndex
    {
        bypIndex, tractIndex, softIndex, impIndex, tunIndex, gainIndex, capsIndex, biasIndex, dwIndex,
        hpfIndex, airIndex, liftIndex, outIndex, lnkIndex, thresIndex, amtIndex, relesIndex, attakIndex
    };

    int indexOfParameter (const juce::String& parameterID) noexcept
    {
        for (int i = 0; i < (int) std::size (parameterIdsByIndex); ++i)
            if (*parameterIdsByIndex[i] == parameterID)
                return i;

        return -1;
    }

    /** Hosts may hand over NaN or infinity; the chain's filters and envelopes would keep them for
        good. NaN becomes silence and an infinity the nearer full-scale value. */
    void replaceNonFiniteSamples (juce::AudioBuffer<float>& buffer, int numChannels) noexcept
    {
        for (int c = 0; c < numChannels; ++c)
        {
            auto* data = buffer.getWritePointer (c);

            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (data[i]))
                    data[i] = std::isnan (data[i]) ? 0.0f : (data[i] > 0.0f ? 1.0f : -1.0f);
        }
    }
}

//==============================================================================
HalvaneAudioProcessor::HalvaneAudioProcessor()
    : apvts (*this, &undoManager, "QuarleParams", createParameterLayout())
{
    addListenerToAllParameters (apvts, this);

    outputGain.setCurrentAndTargetValue (1.0);

    // The chain always follows the parameters, also before the first change of each: queue every
    // parameter's current value, to be applied at the first prepare or block.
    for (int i = 0; i < numParameters; ++i)
        if (auto* parameter = apvts.getRawParameterValue (*parameterIdsByIndex[i]))
            parameterChanged (*parameterIdsByIndex[i], parameter->load());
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
    return new juce::GenericAudioProcessorEditor (*this);
}

void HalvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void HalvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        if (xml->hasTagName (apvts.state.getType()))
            apvts.replaceState (juce::ValueTree::fromXml (*xml));
}

//==============================================================================
void HalvaneAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const auto numChannels = juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels());

    // Settings queued while unprepared reach the blocks before they compute coefficients.
    applyPendingParameterChanges();

    setLatencySamples (0);

    outputGain.reset (sampleRate, 0.01f);

    workBuffer.setSize (numChannels, maximumExpectedSamplesPerBlock);
    workBuffer.clear();

    preparedChannels = juce::jmin (numChannels, 2);
    preparedBlockSize = maximumExpectedSamplesPerBlock;
}

void HalvaneAudioProcessor::releaseResources()
{
    workBuffer.setSize (0, 0);
    preparedChannels = 0;
    preparedBlockSize = 0;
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

    applyPendingParameterChanges();

    replaceNonFiniteSamples (buffer, numChannels);

    // A block longer than promised is processed in pieces the buffers were sized for.
    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        const auto length = juce::jmin (preparedBlockSize, numSamples - start);
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), numChannels, start, length);
        processChunk (chunk, numChannels);
    }

    gainReductionMeterValue.store (1.0f);

    const auto peak = numChannels > 0 ? buffer.getMagnitude (0, numSamples) : 0.0f;
    const auto previous = outputLevelMeterValue.load();
    outputLevelMeterValue.exchange (juce::jmax (previous, peak));
}

void HalvaneAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, int numChannels)
{
    const auto numSamples = buffer.getNumSamples();

    for (int c = 0; c < numChannels; ++c)
    {
        const auto* in = buffer.getReadPointer (c);
        auto* work = workBuffer.getWritePointer (c);

        for (int i = 0; i < numSamples; ++i)
            work[i] = (double) in[i];
    }

    outputGain.applyGain (workBuffer, numSamples);

    for (int c = 0; c < numChannels; ++c)
    {
        const auto* work = workBuffer.getReadPointer (c);
        auto* out = buffer.getWritePointer (c);

        for (int i = 0; i < numSamples; ++i)
            out[i] = (float) work[i];
    }
}

//==============================================================================
void HalvaneAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    const auto index = indexOfParameter (parameterID);

    // A non-finite value (a hand-edited preset, a misbehaving host) never reaches the chain.
    if (index < 0 || ! std::isfinite (newValue))
        return;

    pendingValues[(size_t) index].store (newValue, std::memory_order_relaxed);
    pendingMask.fetch_or (1u << index, std::memory_order_release);
}

void HalvaneAudioProcessor::applyPendingParameterChanges() noexcept
{
    auto mask = pendingMask.exchange (0, std::memory_order_acquire);

    // In the order of the mapping table, so that dependent settings land as they always have.
    static constexpr ParameterIndex order[] = {
        bypIndex, tractIndex, impIndex, tunIndex, gainIndex, capsIndex, biasIndex, softIndex, dwIndex,
        hpfIndex, airIndex, liftIndex, outIndex, thresIndex, relesIndex, attakIndex, amtIndex, lnkIndex
    };

    for (auto index : order)
        if ((mask & (1u << index)) != 0)
            applyParameter (index, pendingValues[(size_t) index].load (std::memory_order_relaxed));
}

void HalvaneAudioProcessor::applyParameter (int index, float v) noexcept
{
    switch (index)
    {
        case bypIndex:   bypassOn = v > 0.5f; break;
        case tractIndex: transformerOn = v > 0.5f; break;
        case outIndex:   outputGain.setTargetValue ((double) juce::Decibels::decibelsToGain (v)); break;
        default: break;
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
