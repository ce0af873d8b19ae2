#include "processor/PluginProcessor.h"

namespace
{
    /** One row of the randomised program: a parameter and the normalised interval, from offset to
        offset + range, from which its value is drawn when the coin does not keep its default. */
    struct RandomizedParameter
    {
        const juce::String& parameterID;
        float offset;
        float range;
    };

    /** The randomised program in call order; the order fixes which draw goes to which parameter.
        The bypass and the output level are never randomised. The offsets keep a drawn drive at or
        above 0.8 dB, a drawn blend at or above 0.25 and a drawn threshold at or above -36 dB, and
        turn the transformer on in two thirds of the draws. */
    const RandomizedParameter randomizedProgram[] = {
        { ParamIDs::tract, 0.25f, 0.75f },
        { ParamIDs::imp,   0.0f,  1.0f },
        { ParamIDs::tun,   0.0f,  1.0f },
        { ParamIDs::gain,  0.2f,  0.8f },
        { ParamIDs::soft,  0.0f,  1.0f },
        { ParamIDs::caps,  0.0f,  1.0f },
        { ParamIDs::bias,  0.0f,  1.0f },
        { ParamIDs::dw,    0.25f, 0.75f },
        { ParamIDs::hpf,   0.0f,  1.0f },
        { ParamIDs::air,   0.0f,  1.0f },
        { ParamIDs::lift,  0.0f,  1.0f },
        { ParamIDs::amt,   0.0f,  1.0f },
        { ParamIDs::thres, 0.25f, 0.75f },
        { ParamIDs::reles, 0.0f,  1.0f },
        { ParamIDs::attak, 0.0f,  1.0f },
        { ParamIDs::lnk,   0.0f,  1.0f },
    };

    const juce::String randomizedProgramName { "Randomized program" };
    const juce::String randomizedProgramDescription {
        "Current settings have been randomly generated. Click here to enter a description." };

    /** Sets a parameter to a normalised value inside its own change gesture, so the host, the
        controls, the chain and the preset handler all follow. */
    void setParameterInGesture (juce::RangedAudioParameter& parameter, float normalisedValue)
    {
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (normalisedValue);
        parameter.endChangeGesture();
    }

    /** Makes everything a program changes one undo step of its own while it exists: the step of
        the last gesture is ended first, and once the program is done its own values are written
        at once, into its own step, before any later change can join them. */
    class ScopedProgramUndoStep
    {
    public:
        explicit ScopedProgramUndoStep (HalvaneAudioProcessor& processorToUse)
            : processor (processorToUse)
        {
            processor.endCurrentUndoStep();
        }

        ~ScopedProgramUndoStep()
        {
            processor.endCurrentUndoStep();
        }

    private:
        HalvaneAudioProcessor& processor;

        JUCE_DECLARE_NON_COPYABLE (ScopedProgramUndoStep)
    };
}

void HalvaneAudioProcessor::endCurrentUndoStep()
{
    // Copying the state is the tree state's public way of writing the values it has not written
    // yet; the controls begin a new transaction only at their gestures, so those values land in
    // the step of the gesture that made them.
    apvts.copyState();
    undoManager.beginNewTransaction();
}

void HalvaneAudioProcessor::resetParameterToDefault (const juce::String& parameterID)
{
    auto* parameter = apvts.getParameter (parameterID);
    jassert (parameter != nullptr); // callers pass one of the 18 identifiers

    if (parameter != nullptr)
        setParameterInGesture (*parameter, parameter->getDefaultValue());
}

void HalvaneAudioProcessor::randomizeParameter (const juce::String& parameterID, float offset, float range)
{
    auto* parameter = apvts.getParameter (parameterID);
    jassert (parameter != nullptr); // callers pass one of the 18 identifiers

    if (parameter == nullptr)
        return;

    // The coin comes first; a value is drawn only when it falls false, so each call takes one or
    // two numbers from the generator.
    const auto value = random.nextBool() ? parameter->getDefaultValue()
                                         : random.nextFloat() * range + offset;

    setParameterInGesture (*parameter, value);
}

void HalvaneAudioProcessor::loadDefaultProgram()
{
    const ScopedProgramUndoStep undoStep (*this);

    // Walk a copy: resetting a parameter writes into the tree state's own document.
    const auto xml = apvts.copyState().createXml();

    // In document order, so the listeners hear the parameters in the order the state holds them.
    // The tree state binds a child to a parameter by its id alone, so the tag is not checked; a
    // loaded state can carry children that name no parameter of this effect, which are skipped.
    for (auto* child : xml->getChildIterator())
    {
        const auto parameterID = child->getStringAttribute ("id");

        if (apvts.getParameter (parameterID) != nullptr)
            resetParameterToDefault (parameterID);
    }

    // Named after the last parameter, so the "*" that the changes appended is replaced.
    presets.setProgramName (PresetsHandler::defaultProgramName);
    presets.setProgramDescription (PresetsHandler::defaultProgramDescription, true);
}

void HalvaneAudioProcessor::loadRandomizedProgram()
{
    const ScopedProgramUndoStep undoStep (*this);

    for (const auto& row : randomizedProgram)
        randomizeParameter (row.parameterID, row.offset, row.range);

    presets.setProgramName (randomizedProgramName);
    presets.setProgramDescription (randomizedProgramDescription, true);
}
