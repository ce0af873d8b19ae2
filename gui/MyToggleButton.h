#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A toggle button that tells the look-and-feel which symbol to draw in its tick box.
    It paints nothing itself.
*/
class MyToggleButton : public juce::ToggleButton
{
public:
    /** The text is used as both the component name and the button text. */
    explicit MyToggleButton (const juce::String& buttonText);

    ~MyToggleButton() override = default;

    /** The symbol inside the box: 0 none, 1 the input-transformer symbol, 2 the text
        "BYP"; any other value draws no symbol.
    */
    int symbolType = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyToggleButton)
};
