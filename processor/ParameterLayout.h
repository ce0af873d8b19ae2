#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Identifiers of the effect's 18 parameters. They are what states and preset files store, so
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

/** Choices of the "Attack" parameter, index 0 to 2. */
inline const juce::StringArray attackChoices { "Slow", "Fast", "Limiter" };

/** Choices of the "Release" parameter, index 0 to 2. */
inline const juce::StringArray releaseChoices { "Slow", "Medium", "Fast" };

/** Builds the 18 parameters in their fixed order (the processor's and a host's parameter index). */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
