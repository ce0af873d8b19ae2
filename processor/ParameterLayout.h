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

/** Each parameter's position in parameterOrder, named as its identifier in ParamIDs: the
    index as a type of its own, for case labels and array positions, with no look-up of the
    identifier's text or address. */
enum class ParamIndex : int
{
    byp, tract, soft, imp, tun, gain, caps, bias, dw, hpf, air, lift, out, lnk, thres, amt, reles, attak
};

// Each position names the identifier at that place in parameterOrder. Only equal addresses are
// compared: GCC's undefined-behaviour sanitizer does not treat a comparison of two different
// objects' addresses as a constant expression, so a wrong entry stops the build either way.
static_assert ((int) ParamIndex::attak + 1 == numParameters
                && parameterOrder[(int) ParamIndex::byp]   == &ParamIDs::byp
                && parameterOrder[(int) ParamIndex::tract] == &ParamIDs::tract
                && parameterOrder[(int) ParamIndex::soft]  == &ParamIDs::soft
                && parameterOrder[(int) ParamIndex::imp]   == &ParamIDs::imp
                && parameterOrder[(int) ParamIndex::tun]   == &ParamIDs::tun
                && parameterOrder[(int) ParamIndex::gain]  == &ParamIDs::gain
                && parameterOrder[(int) ParamIndex::caps]  == &ParamIDs::caps
                && parameterOrder[(int) ParamIndex::bias]  == &ParamIDs::bias
                && parameterOrder[(int) ParamIndex::dw]    == &ParamIDs::dw
                && parameterOrder[(int) ParamIndex::hpf]   == &ParamIDs::hpf
                && parameterOrder[(int) ParamIndex::air]   == &ParamIDs::air
                && parameterOrder[(int) ParamIndex::lift]  == &ParamIDs::lift
                && parameterOrder[(int) ParamIndex::out]   == &ParamIDs::out
                && parameterOrder[(int) ParamIndex::lnk]   == &ParamIDs::lnk
                && parameterOrder[(int) ParamIndex::thres] == &ParamIDs::thres
                && parameterOrder[(int) ParamIndex::amt]   == &ParamIDs::amt
                && parameterOrder[(int) ParamIndex::reles] == &ParamIDs::reles
                && parameterOrder[(int) ParamIndex::attak] == &ParamIDs::attak,
               "ParamIndex lists parameterOrder's identifiers in its order");

/** The position in parameterOrder of the parameter whose identifier has this text, found by
    comparing the texts at run time; -1 if no parameter has it. */
int findParameterIndexByText (const juce::String& parameterID) noexcept;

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
