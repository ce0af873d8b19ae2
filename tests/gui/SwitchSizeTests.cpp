#include <gtest/gtest.h>

#include "gui/MyLookAndFeel.h"
#include "gui/MySlider.h"

// The panel's 39 by 48 switches: the framework gives the look only the 24-pixel track, but the
// mounting ring is sized by the whole component, 38 across, from y 5 to y 43.
TEST (SwitchLook, MountingRingSpansTheComponent)
{
    MyLookAndFeel look;
    MySlider slider ("attack");
    slider.setLookAndFeel (&look);
    slider.setSliderStyle (juce::Slider::LinearVertical);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange (0.0, 2.0, 1.0);
    slider.setValue (2.0, juce::dontSendNotification);
    slider.setBounds (0, 0, 39, 48);

    const auto image = slider.createComponentSnapshot (slider.getLocalBounds(), false, 1.0f);

    // Inside the ring near its top and bottom edges (black fill), outside it at the very edges.
    EXPECT_GT (image.getPixelAt (19, 7).getAlpha(), 200);
    EXPECT_GT (image.getPixelAt (19, 41).getAlpha(), 200);
    EXPECT_GT (image.getPixelAt (2, 24).getAlpha(), 200);
    EXPECT_EQ (image.getPixelAt (19, 2).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (19, 46).getAlpha(), 0);

    slider.setLookAndFeel (nullptr);
}
