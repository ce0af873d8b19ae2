#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A slider with a slow, fine drag for the panel's knobs.

    While a mouse button is held the pointer is hidden and free of the screen edges; on
    release the normal cursor comes back and, for the rotary styles, the pointer is put
    back where the press began, so a long drag never leaves it somewhere else on screen.
    Drawing is left to the look-and-feel.
*/
class MySlider : public juce::Slider
{
public:
    /** Creates the slider with this component name; no snapping to the mouse position and
        a drag of dragSensitivityPixels for the whole travel. Style, range, text box and
        popup are the owner's to set.
    */
    explicit MySlider (const juce::String& componentName);

    ~MySlider() override = default;

    /** Starts the drag, hides the pointer and frees it from the screen edges. */
    void mouseDown (const juce::MouseEvent&) override;

    /** Ends the drag, shows the normal cursor and, for rotary styles, puts the pointer
        back at mouseDownScreenPosition.
    */
    void mouseUp (const juce::MouseEvent&) override;

    /** Where the mouse was last pressed (at construction: where it was then), in logical
        screen coordinates, i.e. with the desktop's global scale applied.
    */
    juce::Point<float> mouseDownScreenPosition;

    /** Pixels of drag that cover the slider's whole travel, proportion 0 to 1. */
    static constexpr int dragSensitivityPixels = 1000;

    /** True for the four rotary styles, whose release puts the pointer back. */
    static bool isRotaryStyle (juce::Slider::SliderStyle) noexcept;

private:
    void removeValuePopupShadow();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MySlider)
};
