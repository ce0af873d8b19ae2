#pragma once

#include "processor/PluginProcessor.h"

#include <array>

/** One parameter at a plain value: its range's unit (dB, Hz, a fraction from 0 to 1, 0 or 1 for
    a switch). */
struct PlainParameterValue
{
    const juce::String& id;
    float value;
};

/** Every stage doing work, as a user driving the effect hard would set it: transformer on at
    impedance 0.6, 12 dB of saturation (a drive of 24 dB) in soft mode, a 70 % blend, full
    compression amount at -18 dB, low cut at 80 Hz, air and bass lift at +3 dB each. The rest
    stay at their defaults. The benchmarks time this setting and the tests run it, so both speak
    of the same work.
*/
inline const std::array<PlainParameterValue, 10> everyStageOn { {
    { ParamIDs::tract, 1.0f },
    { ParamIDs::imp,   0.6f },
    { ParamIDs::soft,  1.0f },
    { ParamIDs::gain,  12.0f },
    { ParamIDs::dw,    0.7f },
    { ParamIDs::amt,   1.0f },
    { ParamIDs::thres, -18.0f },
    { ParamIDs::hpf,   80.0f },
    { ParamIDs::air,   3.0f },
    { ParamIDs::lift,  3.0f },
} };

/** Sets everyStageOn through the tree state, as a control or a host would. */
inline void setEveryStageOn (HalvaneAudioProcessor& processor)
{
    for (const auto& setting : everyStageOn)
    {
        auto* parameter = processor.apvts.getParameter (setting.id);
        jassert (parameter != nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (setting.value));
    }
}
