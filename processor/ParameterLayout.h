#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <iterator>

/** Identifiers of the effect's parameters. They are what states and preset files store, so
    they never change (the spellings "reles" and "attak" included). */
struct ParamIDs
{
    static inline const juce::String byp   { "byp" };
    static inline const juce::String tract { "tract" };
    static inline const juce::String soft  { "soft" };
    static inline const juce::String imp   { "imp" };
    static inline const juce::String tun   { "tun" };
    static inline const juce::String gain  { "gain" };
    static inline const juce::String caps  { "caps" };
    static inline const juce::String bias  { "bias" };
    static inline const juce::String dw    { "dw" };
    static inline const juce::String hpf   { "hpf" };
    static inline const juce::String air   { "air" };
    static inline const juce::String lift  { "lift" };
    static inline const juce::String out   { "out" };
    static inline const juce::String lnk   { "lnk" };
    static inline const juce::String thres { "thres" };
    static inline const juce::String amt   { "amt" };
    static inline const juce::String reles { "reles" };
    static inline const juce::String attak { "attak" };
};

/** The parameters in their fixed order: the position in this table is the processor's (and a
    host's) parameter index. */
inline constexpr const juce::String* parameterOrder[] {
    &ParamIDs::byp,  &ParamIDs::tract, &ParamIDs::soft, &ParamIDs::imp,   &ParamIDs::tun,
    &ParamIDs::gain, &ParamIDs::caps,  &ParamIDs::bias, &ParamIDs::dw,    &ParamIDs::hpf,
    &ParamIDs::air,  &ParamIDs::lift,  &ParamIDs::out,  &ParamIDs::lnk,   &ParamIDs::thres,
    &ParamIDs::amt,  &ParamIDs::reles, &ParamIDs::attak
};

/** The number of parameters. */
inline constexpr int numParameters = (int) std::size (parameterOrder);

/** The position in parameterOrder of one of the ParamIDs constants, found by its address, so
    that it can be a case label; -1 for any other string. */
constexpr int parameterIndex (const juce::String& paramID) noexcept
{
    for (int i = 0; i < numParameters; ++i)
        if (parameterOrder[i] == &paramID)
            return i;

    return -1;
}

/** The position in parameterOrder of the parameter with this identifier, or -1 if none has it. */
int findParameterIndex (const juce::String& parameterID) noexcept;

//==============================================================================
/** One choice of the "Attack" or "Release" parameter: its name and the compressor time in
    seconds that it selects. */
struct TimingChoice
{
    const char* name;
    double seconds;
};

/** The "Attack" choices, index 0 to 2, with the compressor's attack time for each. */
inline constexpr TimingChoice attackTimings[] { { "Slow", 0.035 }, { "Fast", 0.005 }, { "Limiter", 0.0003 } };

/** The "Release" choices, index 0 to 2, with the compressor's release time for each. */
inline constexpr TimingChoice releaseTimings[] { { "Slow", 0.8 }, { "Medium", 0.25 }, { "Fast", 0.05 } };

/** The names of a table of timing choices, in its order. */
template <size_t numChoices>
juce::StringArray getChoiceNames (const TimingChoice (&choices)[numChoices])
{
    juce::StringArray names;

    for (const auto& choice : choices)
        names.add (choice.name);

    return names;
}

/** Choices of the "Attack" parameter, index 0 to 2. */
inline const juce::StringArray attackChoices = getChoiceNames (attackTimings);

/** Choices of the "Release" parameter, index 0 to 2. */
inline const juce::StringArray releaseChoices = getChoiceNames (releaseTimings);

//==============================================================================
/** The lowest setting of the "Low cut" parameter in Hz, the start of its range and its
    default: at this setting the low cut does not run at all. */
inline constexpr float lowCutOffAtHz = 20.0f;

/** Builds the parameters in the order of parameterOrder. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
