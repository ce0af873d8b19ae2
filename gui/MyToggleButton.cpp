/*
 * Passes the text to the base class; symbolType stays 0, so no symbol, until the owner sets it.
 */
#include "MyToggleButton.h"

MyToggleButton::MyToggleButton (const juce::String& buttonText)
    : juce::ToggleButton (buttonText)
{
}
