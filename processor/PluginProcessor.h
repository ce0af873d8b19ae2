#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>

#include "dsp/BypassDelay.h"
#include "dsp/FilterBlocks.h"
#include "dsp/InputTransformer.h"
#include "dsp/SaturationStage.h"
#include "processor/ParameterLayout.h"
#include "processor/PresetsHandler.h"

/** The effect's audio processor: owns the processing chain, the 18 parameters with their undo
    history, the program name and description, and the two meter values the editor shows.

    Hand-over between the threads that set parameters and the audio thread
    ---------------------------------------------------------------------
    parameterChanged() may run on any thread while processBlock() runs. It never touches the chain:
    it stores the new plain value in `pendingValues[index]` (an atomic float) and then sets the
    parameter's bit in `pendingMask` (release). At the start of every block the audio thread takes
    the whole mask with one exchange (acquire) and, for each set bit, reads the value and applies it
    to the chain through the conversions of applyParameter(). A value stored after the exchange sets
    its bit again and is applied at the next block, so every change made before a block starts is in
    force in that block, and the chain is only ever read and written by one thread at a time: no
    torn coefficient sets, ramps or compressor coefficients. Filter updates write coefficients into
    storage sized in prepareToPlay, so applying a change allocates nothing. The constructor and
    prepareToPlay() apply pending changes too; neither runs beside processBlock() (prepareToPlay
    runs under the host's callback lock).
*/
class HalvaneAudioProcessor : public juce::AudioProcessor,
                              public juce::AudioProcessorValueTreeState::Listener
{
public:
    HalvaneAudioProcessor();
    ~HalvaneAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    /** True for one input and one output channel, or two of each: the layouts the effect declares
        (and both buses off, as the processor starts). A host with one input and two outputs then
        plays the effect as two in, two out with the one input on both channels, so that both
        outputs carry it; with no input and two outputs, on two silent inputs. */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** Queues a parameter's new plain value for the chain; see the hand-over note above. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Applies every queued parameter change to the chain. Called by the constructor, at the start
        of each block and in prepareToPlay(); outside those, only while no block can run (e.g. in
        tests). */
    void applyPendingParameterChanges() noexcept;

    //==============================================================================
    /** Sets one parameter to its default, inside its own change gesture. */
    void resetParameterToDefault (const juce::String& parameterID);
    /** Sets one parameter to its default or, by the toss of a coin, to a normalised value drawn from
        offset to offset + range (both 0 to 1). */
    void randomizeParameter (const juce::String& parameterID, float offset, float range);
    /** Puts every parameter back to its default and names the program "Default program"; one undo
        step of its own. */
    void loadDefaultProgram();
    /** Randomises 16 of the 18 parameters (never the bypass or the output level); one undo step of
        its own. */
    void loadRandomizedProgram();

    /** Ends the undo step in progress. The tree state writes a gesture's values into the undo
        history only on its own timer (ten times a second) or when its state is copied; this writes
        whatever is still waiting into the step of the gesture that made it, and makes the next
        recorded change begin a new step. Run before anything that must act on, or stay apart from,
        everything the user has done so far: the programs, undo and redo. Message thread. */
    void endCurrentUndoStep();

    //==============================================================================
    /** Program name and description, preset list and loading. */
    PresetsHandler presets;

    /** The last block's smallest compressor gain, linear (1 = no reduction). Audio thread writes.
        It starts at 1 so the gain-reduction meter shows no reduction before the first block. */
    std::atomic<float> gainReductionMeterValue { 1.0f };
    /** The running output peak, linear; only rises here, the editor's meter decays it. */
    std::atomic<float> outputLevelMeterValue { 0.0f };

    juce::AudioProcessorValueTreeState apvts;
    juce::UndoManager undoManager;
    juce::AudioBuffer<double> workBuffer;
    juce::Random random;

    SaturationStage saturationStage;
    TwoStageHighPass lowCut;
    AirShelf airShelf;
    BassLiftShelf bassLiftShelf;
    InputTransformer inputTransformer;

    /** Output gain, linear, ramped over 10 ms. */
    juce::SmoothedValue<double> outputGain;

    /** The input delayed by the latency, played while bypassed. */
    BypassDelay bypassDelay;

    bool transformerOn = false;
    bool bypassOn = false;

private:
    void processChunk (juce::AudioBuffer<float>& buffer, int numChannels);
    void applyParameter (ParamIndex index, float value) noexcept;

    /** One bit per parameter, at its index in parameterOrder. */
    using ParameterMask = std::uint32_t;
    static_assert (numParameters <= std::numeric_limits<ParameterMask>::digits,
                   "every parameter needs its own bit in the queue's mask");

    std::array<std::atomic<float>, numParameters> pendingValues {};
    std::atomic<ParameterMask> pendingMask { 0 };

    /** Channels and block size of the last prepare; 0 while unprepared or released. */
    int preparedChannels = 0;
    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalvaneAudioProcessor)
};

/** Registers a listener on every parameter that the tree state's current document names. */
void addListenerToAllParameters (juce::AudioProcessorValueTreeState& state,
                                 juce::AudioProcessorValueTreeState::Listener* listener);
