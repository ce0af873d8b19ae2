#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "gui/MenuBar.h"
#include "gui/PluginGUI.h"

class HalvaneAudioProcessor;

/**
    The whole editor at its design size of 980 by 295 pixels; the editor window shows it scaled.

    From top to bottom: the menu bar (0, 0, 980, 30), the control panel (0, 30, 980, 240) and the
    hint line, a one-line text box at 16, 270, 895, 25. The hint line shows the tooltip of the
    control under the mouse or, when there is none, the current program's description, which the
    user can edit in place. The editor has no tooltip window: its tooltips appear only here. A
    200 ms timer keeps the hint line up to date; the description itself lives in the processor's
    preset handler, is copied into the box by the timer and copied back on every edit.
*/
class PluginEditorComposition : public juce::Component,
                                public juce::Timer
{
public:
    /** processor must be the effect's HalvaneAudioProcessor and state its parameter tree; both are
        handed on to the menu bar and the panel and must outlive the composition. */
    PluginEditorComposition (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& state);
    ~PluginEditorComposition() override;

    /** Fills the whole area with 0xff191919; only the hint-line row shows it. */
    void paint (juce::Graphics&) override;

    /** The hint-line update, every 200 ms: tooltip of the control under the main mouse source in
        0x60ffffff, otherwise the program description in 0x90ffffff. Leaves the box alone while the
        mouse is over another window, and while the user edits the box and no tooltip is found. */
    void timerCallback() override;

    /** The box's onTextChange: stores its whole text as the program description, without telling
        the preset handler's listener. */
    void descriptionTextChanged();

    /** The component's tooltip when it is a TooltipClient not blocked by a modal component;
        otherwise an empty string. */
    static juce::String getTooltipForComponent (juce::Component& component);

    /** Interval of the hint-line update, in milliseconds. */
    static constexpr int hintLineIntervalMs = 200;

    /** The hint line's text colours: before the first update, over a tooltip, over the description. */
    static constexpr juce::uint32 initialTextColour     = 0x80ffffff;
    static constexpr juce::uint32 tooltipTextColour     = 0x60ffffff;
    static constexpr juce::uint32 descriptionTextColour = 0x90ffffff;

    /** The colour behind the hint line. */
    static constexpr juce::uint32 backgroundColour = 0xff191919;

private:
    HalvaneAudioProcessor& processor;
    /** Handed on to the menu bar and the panel; the composition itself does not use it. */
    [[maybe_unused]] juce::AudioProcessorValueTreeState& valueTreeState;

public:
    MenuBar menuBar;
    PluginGUI gui;
    juce::TextEditor descriptionEditor;

private:
    /** The component under the mouse at the last update; only compared, never dereferenced. */
    juce::Component* lastHovered = nullptr;
    /** The tooltip found at the last update; empty when there was none. */
    juce::String lastTip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditorComposition)
};
