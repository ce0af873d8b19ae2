#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "gui/PluginEditorComposition.h"
#include "gui/SettingsFiles.h"

#include <optional>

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
    reopens at the size it was left at. Neither its corner nor its reset button takes any edge of
    its window beyond the user area of the display the window stands on.
*/
class ResizeableAudioProcessorEditor : public juce::AudioProcessorEditor,
                                       public juce::Button::Listener
{
public:
    /** processor must be the effect's HalvaneAudioProcessor and state its parameter tree; both must
        outlive the editor. Opens at the stored sizeRatio times the design size, and stores nothing
        until the user sets a size. */
    ResizeableAudioProcessorEditor (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& state);
    ~ResizeableAudioProcessorEditor() override;

    /** Scales the composition to the new width, stores the ratio (unless the editor was given the
        size by itself: as it opened, or to fit the screen) and places the reset button. */
    void resized() override;

    /** The reset button puts the editor back to 980 by 295 at its current position and stores 1.0;
        where that would take the window beyond its display, to the largest size that fits, which
        is not stored. */
    void buttonClicked (juce::Button* button) override;

    /** The settings file that holds sizeRatio (the shared one, or the user's own when that cannot
        be written), or none. A resize reaches the disk 3 s later or as the editor is deleted; a
        quit writes this file at once, with the session, so that a second quit signal cannot lose
        the size. */
    juce::PropertiesFile* getSizeSettings();

    /** The ratio an editor opens at for a stored sizeRatio: the stored value, unless it would give
        no window at all (zero, negative, not a number, less than one pixel high, or a size beyond
        an int), in which case 1.0. */
    static double getOpeningRatio (double storedRatio) noexcept;

    /** The editor size, in pixels at position 0, 0, for a scale ratio: ratio x 980 by ratio x 295,
        truncated toward zero, except that a product less than sizeHair below a whole number counts
        as that number, so a width stored as a single-precision ratio comes back exactly. */
    static juce::Rectangle<int> getSizeForRatio (double ratio) noexcept;

    /** How far below a whole number of pixels a ratio x design size product may fall and still count
        as that number. A stored ratio is width / 980 in single precision, off by at most 2^-24 of
        itself: at most 1.2e-4 pixels at 1960 wide. The heights such ratios give are whole, or at
        least 1/196 of a pixel (about 0.005) from a whole number, and stay truncated. */
    static constexpr double sizeHair = 1.0e-3;

    /** The largest scale ratio whose editor (ratio x the design size, truncated) is at most
        maxWidth by maxHeight pixels; not limited to the resizing limits. */
    static double getLargestRatioWithin (int maxWidth, int maxHeight) noexcept;

    /** The largest editor size, in pixels at position 0, 0, that keeps every edge of the editor's
        top-level window inside the user area of the display that window stands on, the frame the
        window adds around the editor included, while the window grows with the editor from where it
        stands: to the right and down, or to the left (right edge fixed) when growingLeft and up
        (bottom edge fixed) when growingUp. At the fixed aspect ratio, and within the resizing
        limits: never below half the design size (where even that does not fit) nor above double.
        Double the design size when the window is on no display (not on the desktop). */
    juce::Rectangle<int> getLargestSizeOnItsDisplay (bool growingLeft = false, bool growingUp = false) const;

    /** Shrinks the editor, if it is wider than maxWidth or taller than maxHeight pixels, to the
        largest ratio within them, but never below half the design size. That reduction is not
        stored, so the stored ratio comes back on a larger screen; the next resize by the user is
        stored as usual. */
    void shrinkToFit (int maxWidth, int maxHeight);

    /** Fits the editor's window, as it opens, inside the user area of the display it was placed
        on: shrinks the editor, if need be, so that the whole window fits that area (shrinkToFit(),
        not stored), then moves the window inside it. The window is never resized otherwise: where
        even half size does not fit (a screen narrower than about 500 pixels), it keeps that size
        and takes the area's top left corner, and the stored ratio stays as it was. */
    void fitWindowInsideItsDisplay();

    /** Shrinks the editor, if its window leaves the user area of its display to the right or
        below, to getLargestSizeOnItsDisplay(): the window stays where it is and ends inside its
        display. Not stored, like shrinkToFit(). The editor does this itself shortly after it is
        put into a window on the desktop (for instance when the host re-creates it), so that a
        stored size too large for the display does not open beyond it. */
    void fitToItsDisplay();

    /** The options of the settings file: "Quarle.settings", shared by all users, or the user's own
        when the shared one cannot be written; XML, saved 3 s after the last change. A path that
        holds no plain file is passed over (see openSettingsFile). */
    static juce::PropertiesFile::Options getDefaultSettingsOptions();

    /** The options every new editor uses for its settings file; getDefaultSettingsOptions() unless
        a test points folderName at a folder of its own, away from the user's settings. */
    static juce::PropertiesFile::Options settingsOptions;

    /** The design size in pixels (the limits are half and double of it) and the key of the ratio. */
    static constexpr int designWidth = 980;
    static constexpr int designHeight = 295;
    static constexpr const char* sizeRatioKey = "sizeRatio";

    PluginEditorComposition composition;
    CheckedApplicationProperties appProperties;
    juce::TextButton resetButton;
    ResizerLookAndFeel resizerLookAndFeel;

protected:
    /** The frame a window manager draws around the editor's top-level window (title bar and
        borders outside the window's own bounds), in pixels: the one its peer reports, none where
        it reports none. A test stands in a frame here, as no window manager runs on its display. */
    virtual juce::BorderSize<int> getWindowManagerFrame() const;

private:
    /** The resizing limits: half to double the design size at the fixed aspect ratio and, while an
        edge is dragged, at most getLargestSizeOnItsDisplay() for that edge, worked out afresh at
        every check so that it follows the window's position and display. Used by the editor's
        corner and by the host's own checks of the window's size; a check with no edge dragged (a
        move of the window) keeps only the fixed limits.

        A drag of one edge changes both dimensions: the window grows from the edges that are not
        dragged, to the right and down (left border: to the left and down, right edge fixed; top
        border: up and to the right, bottom edge fixed). A size already at the aspect ratio (within
        a pixel) comes through unchanged, so the host's second check of a size this gave it
        changes nothing; where the display leaves less room, a drag stops at the largest size that
        fits, and a drag outward never makes the window smaller than it was. */
    struct DisplayConstrainer : public juce::ComponentBoundsConstrainer
    {
        explicit DisplayConstrainer (ResizeableAudioProcessorEditor& e) : editor (e) {}

        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                          const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                          bool isStretchingBottom, bool isStretchingRight) override;

        ResizeableAudioProcessorEditor& editor;
    };

    /** Follows the editor onto the desktop: when it gets there (in a new window, or as a new editor
        in the host's window) it is fitted to the display once the window has taken its size. */
    struct WindowWatcher : public juce::ComponentMovementWatcher,
                           private juce::AsyncUpdater
    {
        explicit WindowWatcher (ResizeableAudioProcessorEditor& e) : juce::ComponentMovementWatcher (&e), editor (e) {}

        void componentMovedOrResized (bool, bool) override {}
        void componentPeerChanged() override;
        void componentVisibilityChanged() override {}
        void handleAsyncUpdate() override;

        ResizeableAudioProcessorEditor& editor;
    };

    /** The room, in the editor's pixels at position 0, 0, that the user area of the display under
        the editor's top-level window leaves the editor while the window grows with it from where
        it stands (see getLargestSizeOnItsDisplay()); none when the window is on no display. Its
        width or height is below half size, or negative, where the window already leaves the
        display. */
    std::optional<juce::Rectangle<int>> getRoomOnItsDisplay (bool growingLeft, bool growingUp) const;

    /** What the editor's top-level window adds around the editor on each side, in screen pixels:
        the title bar, the borders and any notice bar of the host's window, and the frame of the
        window manager (getWindowManagerFrame()). None for an editor that is its own window. */
    juce::BorderSize<int> getFrameAroundEditor() const;

    /** Sets the editor to size without storing its ratio (the size it opens at, a reduction to fit
        the screen). */
    void setSizeUnstored (juce::Rectangle<int> size);

    /** The width the editor opened at or a reduction to fit the screen gave it, while the editor
        still has it; -1 once the user has set a size. */
    int unstoredWidth = -1;

    DisplayConstrainer displayConstrainer { *this };
    WindowWatcher windowWatcher { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResizeableAudioProcessorEditor)
};
