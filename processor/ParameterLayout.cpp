#include "processor/ParameterLayout.h"

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;

    auto addBool = [&params] (const juce::String& id, const juce::String& name, bool defaultValue)
    {
        params.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 0 }, name, defaultValue));
    };

    // Ranges are start, end, interval, skew; a skew of 0.5 makes the plain value grow with the
    // square of the normalised one, which gives the drive and capacitor scales finer control low down.
    auto addFloat = [&params] (const juce::String& id, const juce::String& name,
                               float start, float end, float interval, float skew, float defaultValue)
    {
        params.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 }, name,
                                                                       juce::NormalisableRange<float> (start, end, interval, skew),
                                                                       defaultValue));
    };

    auto addChoice = [&params] (const juce::String& id, const juce::String& name,
                                const juce::StringArray& choices, int defaultIndex)
    {
        params.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 0 }, name, choices, defaultIndex));
    };

    addBool   (ParamIDs::byp,   "Bypass unit", false);
    addBool   (ParamIDs::tract, "Input transformer", false);
    addBool   (ParamIDs::soft,  "Soft mode", false);
    addFloat  (ParamIDs::imp,   "Input impedence", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f);
    addFloat  (ParamIDs::tun,   "Transformer tuning (Hz)", 10.0f, 80.0f, 0.1f, 1.0f, 18.5f);
    addFloat  (ParamIDs::gain,  "Saturation (dB)", 0.0f, 20.0f, 0.01f, 0.5f, 0.0f);
    addFloat  (ParamIDs::caps,  "Power cap scale", 0.0f, 4.0f, 0.001f, 0.5f, 1.0f);
    addFloat  (ParamIDs::bias,  "Bias cap scale", 0.0f, 1.0f, 0.001f, 0.5f, 1.0f);
    addFloat  (ParamIDs::dw,    "Blend (%)", 0.0f, 1.0f, 0.01f, 1.0f, 1.0f);
    addFloat  (ParamIDs::hpf,   "Low cut (Hz)", 20.0f, 200.0f, 1.0f, 1.0f, 20.0f);
    addFloat  (ParamIDs::air,   "Air (dB)", -12.0f, 12.0f, 0.1f, 1.0f, 0.0f);
    addFloat  (ParamIDs::lift,  "Bass lift (dB)", 0.0f, 12.0f, 0.1f, 1.0f, 0.0f);
    addFloat  (ParamIDs::out,   "Out level (dB)", -20.0f, 20.0f, 0.1f, 1.0f, 0.0f);
    addBool   (ParamIDs::lnk,   "Comp. linked channels", true);
    addFloat  (ParamIDs::thres, "Threshold (dB)", -48.0f, 0.0f, 0.1f, 1.0f, 0.0f);
    addFloat  (ParamIDs::amt,   "Amount (%)", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f);
    addChoice (ParamIDs::reles, "Release", releaseChoices, 1);
    addChoice (ParamIDs::attak, "Attack", attackChoices, 2);

    return { params.begin(), params.end() };
}
