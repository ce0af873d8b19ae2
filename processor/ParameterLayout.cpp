/*
 * Builds the effect's parameter objects and finds an identifier's position in parameterOrder.
 * createParameterLayout makes each parameter through a helper for its type and places it, via
 * findParameterIndexByText, in its identifier's slot. The returned layout therefore lists the
 * parameters in parameterOrder's order, the index the processor and hosts use.
 */
#include "processor/ParameterLayout.h"

int findParameterIndexByText (const juce::String& parameterID) noexcept
{
    // A linear scan comparing texts, not addresses, so an identifier read from a state or preset
    // is found too.
    for (int i = 0; i < numParameters; ++i)
        if (*parameterOrder[i] == parameterID)
            return i;

    return -1;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    // Each parameter takes its place in parameterOrder, whatever the order of the calls below.
    std::array<std::unique_ptr<juce::RangedAudioParameter>, (size_t) numParameters> params;

    auto place = [&params] (std::unique_ptr<juce::RangedAudioParameter> parameter)
    {
        const auto index = findParameterIndexByText (parameter->paramID);
        // An identifier missing from parameterOrder, or one placed twice, stops a debug build
        // here. In a release build the parameter of a missing identifier is dropped as parameter
        // goes out of scope.
        jassert (index >= 0 && params[(size_t) index] == nullptr);

        if (index >= 0)
            params[(size_t) index] = std::move (parameter);
    };

    auto addBool = [&place] (const juce::String& id, const juce::String& name, bool defaultValue)
    {
        place (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 0 }, name, defaultValue));
    };

    // Ranges are start, end, interval, skew; a skew of 0.5 makes the plain value grow with the
    // square of the normalised one, which gives the drive and capacitor scales finer control low down.
    auto addFloat = [&place] (const juce::String& id, const juce::String& name,
                              float start, float end, float interval, float skew, float defaultValue)
    {
        place (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 }, name,
                                                            juce::NormalisableRange<float> (start, end, interval, skew),
                                                            defaultValue));
    };

    auto addChoice = [&place] (const juce::String& id, const juce::String& name,
                               const juce::StringArray& choices, int defaultIndex)
    {
        place (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 0 }, name, choices, defaultIndex));
    };

    addBool   (ParamIDs::byp,   "Bypass unit", false);
    addBool   (ParamIDs::tract, "Input transformer", false);
    addBool   (ParamIDs::soft,  "Soft mode", false);
    addFloat  (ParamIDs::imp,   "Input impedence", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f);
    addFloat  (ParamIDs::tun,   "Transformer tuning (Hz)", 10.0f, 80.0f, 0.1f, 1.0f, 18.5f);
    // With skew 0.5 the normalised value is squared: the control's middle, 0.5, gives 0.25 x 20 =
    // 5 dB.
    addFloat  (ParamIDs::gain,  "Saturation (dB)", 0.0f, 20.0f, 0.01f, 0.5f, 0.0f);
    // The control's middle gives 0.25 x 4 = 1.0, so the default sits at mid-travel.
    addFloat  (ParamIDs::caps,  "Power cap scale", 0.0f, 4.0f, 0.001f, 0.5f, 1.0f);
    addFloat  (ParamIDs::bias,  "Bias cap scale", 0.0f, 1.0f, 0.001f, 0.5f, 1.0f);
    addFloat  (ParamIDs::dw,    "Blend (%)", 0.0f, 1.0f, 0.01f, 1.0f, 1.0f);
    addFloat  (ParamIDs::hpf,   "Low cut (Hz)", lowCutOffAtHz, 200.0f, 1.0f, 1.0f, lowCutOffAtHz);
    addFloat  (ParamIDs::air,   "Air (dB)", -12.0f, 12.0f, 0.1f, 1.0f, 0.0f);
    addFloat  (ParamIDs::lift,  "Bass lift (dB)", 0.0f, 12.0f, 0.1f, 1.0f, 0.0f);
    addFloat  (ParamIDs::out,   "Out level (dB)", -20.0f, 20.0f, 0.1f, 1.0f, 0.0f);
    addBool   (ParamIDs::lnk,   "Comp. linked channels", true);
    addFloat  (ParamIDs::thres, "Threshold (dB)", -48.0f, 0.0f, 0.1f, 1.0f, 0.0f);
    addFloat  (ParamIDs::amt,   "Amount (%)", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f);
    // Default index 1 is "Medium" (0.25 s); for attack below, index 2 is "Limiter" (0.0003 s).
    addChoice (ParamIDs::reles, "Release", releaseChoices, 1);
    addChoice (ParamIDs::attak, "Attack", attackChoices, 2);

    // The layout takes the parameters in array order, which is parameterOrder's whatever order the
    // add calls ran in.
    return { params.begin(), params.end() };
}
