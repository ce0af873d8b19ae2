#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "gui/PluginEditorComposition.h"

/** The editor's own look: the four-stroke resizable corner. As the editor's look it also draws the
    reset button and the hint line's text box. */
class ResizerLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Four parallel diagonal strokes in 0xff555555 towards the bottom right corner of a w by h
        area, each min (w, h) * 0.075 thick; hovering and dragging do not change them. */
    void drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging) override;
};

/**
    The plug-in's editor: the fixed 980 by 295 design (PluginEditorComposition) drawn at any scale
    from 50 % to 200 % with the aspect ratio fixed, a size-reset button in the bottom right corner,
    and the scale kept as `sizeRatio` (editor width / 980) in a properties file, so the editor
    reopens at the size it was left at.
*/
class ResizeableAudioProcessorEditor : public juce::AudioProcessorEditor,
                                       public juce::Button::Listener
{
public:
    /** processor must be the effect's HalvaneAudioProcessor and state its parameter tree; both must
        outlive the editor. Opens at the stored sizeRatio times the design size. */
    ResizeableAudioProcessorEditor (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& state);
    ~ResizeableAudioProcessorEditor() override;

    /** Scales the composition to the new width, stores the ratio and places the reset button. */
    void resized() override;

    /** The reset button puts the editor back to 980 by 295 at its current position. */
    void buttonClicked (juce::Button* button) override;

    /** The ratio an editor opens at for a stored sizeRatio: the stored value, unless it would give
        no window at all (zero, negative, not a number, less than one pixel high, or a size beyond
        an int), in which case 1.0. */
    static double getOpeningRatio (double storedRatio) noexcept;

    /** The largest scale ratio whose editor (ratio x the design size, truncated) is at most
        maxWidth by maxHeight pixels; not limited to the resizing limits. */
    static double getLargestRatioWithin (int maxWidth, int maxHeight) noexcept;

    /** Keeps the editor within maxWidth by maxHeight pixels (but never below half the design
        size): the corner cannot drag it larger, and an editor that is larger now shrinks to the
        largest ratio that fits. That reduction is not stored, so the stored ratio comes back on
        a larger screen; the next resize by the user is stored as usual. */
    void limitSizeTo (int maxWidth, int maxHeight);

    /** The options of the settings file: "Quarle.settings", shared by all users, or the user's own
        when the shared one cannot be written; XML, saved 3 s after the last change. */
    static juce::PropertiesFile::Options getDefaultSettingsOptions();

    /** The options every new editor uses for its settings file; getDefaultSettingsOptions() unless
        a test points folderName at a folder of its own, away from the user's settings. */
    static juce::PropertiesFile::Options settingsOptions;

    /** The design size in pixels (the limits are half and double of it) and the key of the ratio. */
    static constexpr int designWidth = 980;
    static constexpr int designHeight = 295;
    static constexpr const char* sizeRatioKey = "sizeRatio";

    PluginEditorComposition composition;
    juce::ApplicationProperties appProperties;
    juce::TextButton resetButton;
    ResizerLookAndFeel resizerLookAndFeel;

private:
    /** The width limitSizeTo() gave the editor, while the editor still has it; -1 otherwise. */
    int unstoredWidth = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResizeableAudioProcessorEditor)
};
