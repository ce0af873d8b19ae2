/*
 * These tests drive MySlider by calling its mouseDown, mouseDrag and mouseUp directly with events
 * built by leftButtonEvent, so no window or real pointer is needed for most of them. Every drag or
 * release event carries the press position, so a test always sends mouseDown first and measures
 * the movement from that point. setUpKnob gives each slider the panel's knob setup, and the
 * cursor, pointer and popup tests then change the style or attach a MyLookAndFeel on top of it.
 * The one test that moves the real pointer skips itself when hasDisplay finds no display.
 */
#include <gtest/gtest.h>

#include "gui/MyLookAndFeel.h"
#include "gui/MySlider.h"

/** True when the framework reached an X display, so the pointer can be moved and read. */
static bool hasDisplay()
{
    // The framework's display list has no primary display when no display could be reached, so a
    // null pointer here means there is no screen to move the pointer on.
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

/** A left-button event on the slider at `position`, for a press that began at `downPosition`. */
static juce::MouseEvent leftButtonEvent (juce::Component& target, juce::Point<float> position,
                                         juce::Point<float> downPosition)
{
    // One timestamp serves as both the event time and the press time.
    const auto now = juce::Time::getCurrentTime();
    // The event and its originating component are both the target, and the click count is 1. The
    // last argument reports a drag only when the position differs from the press position, so an
    // event at the press point reads as a plain click.
    return { juce::Desktop::getInstance().getMainMouseSource(), position,
             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &target, &target, now, downPosition, now, 1,
             position != downPosition };
}

/** A knob as the panel sets it up: vertical drag, no text box, range 0 to 1. */
static void setUpKnob (MySlider& knob, double value)
{
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setRange (0.0, 1.0);
    knob.setValue (value, juce::dontSendNotification);
    // At 71 by 72 pixels, the press point (35, 36) that the tests use lies at the middle of the
    // knob.
    knob.setBounds (0, 0, 71, 72);
}

//==============================================================================
struct DragCase
{
    const char* name;
    double startValue;
    // For example, -100 moves the pointer 100 pixels down the screen.
    float pixelsUp;             // negative: downwards
    double expectedValue;

    // Lets googletest print the case by its name instead of as raw bytes.
    friend void PrintTo (const DragCase& c, std::ostream* os) { *os << c.name; }
};

class MySliderDrag : public ::testing::TestWithParam<DragCase> {};

// With the range 0 to 1, the value moves by pixelsUp / 1000. From 0, 250 pixels up gives 0.25.
// From 0.5, 100 pixels down gives 0.4. From 0.5, 1000 pixels up would give 1.5, but the value is
// held at the maximum of 1.
TEST_P (MySliderDrag, ThousandPixelsCoverTheWholeTravel)
{
    const auto& c = GetParam();
    MySlider knob ("knob");
    setUpKnob (knob, c.startValue);

    const juce::Point<float> down (35.0f, 36.0f);
    // Screen y grows downwards, so moving up subtracts pixelsUp from y.
    const auto to = down.translated (0.0f, -c.pixelsUp);

    knob.mouseDown (leftButtonEvent (knob, down, down));
    knob.mouseDrag (leftButtonEvent (knob, to, down));
    EXPECT_NEAR (knob.getValue(), c.expectedValue, 1.0e-9);

    // The value is checked again after release to show that mouseUp leaves the dragged value in
    // place.
    knob.mouseUp (leftButtonEvent (knob, to, down));
    EXPECT_NEAR (knob.getValue(), c.expectedValue, 1.0e-9);
}

INSTANTIATE_TEST_SUITE_P (MySlider, MySliderDrag, ::testing::Values (
    DragCase { "QuarterTravelIn250Pixels", 0.0, 250.0f, 0.25 },
    DragCase { "FullTravelIn1000Pixels", 0.0, 1000.0f, 1.0 },
    DragCase { "StopsAtTheMaximum", 0.5, 1000.0f, 1.0 },
    DragCase { "DownwardsLowersTheValue", 0.5, -100.0f, 0.4 },
    DragCase { "ClickWithoutMovementKeepsTheValue", 0.3, 0.0f, 0.3 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (MySlider, ClickOnALinearSliderDoesNotJumpToTheClick)
{
    MySlider slider ("linear");
    slider.setSliderStyle (juce::Slider::LinearVertical);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange (0.0, 1.0);
    slider.setValue (0.5, juce::dontSendNotification);
    // The track is 200 pixels tall, so a press at y 190 lies close to its bottom end.
    slider.setBounds (0, 0, 39, 200);

    // Near the bottom end, which a snapping slider would jump to.
    const juce::Point<float> down (19.0f, 190.0f);
    slider.mouseDown (leftButtonEvent (slider, down, down));
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.5);
    slider.mouseUp (leftButtonEvent (slider, down, down));
}

// setUpKnob sets a rotary style first; the loop then replaces it, while the 71 by 72 bounds stay.
TEST (MySlider, PointerIsHiddenWhileHeldAndNormalAfterwardsInEveryStyle)
{
    for (const auto style : { juce::Slider::RotaryVerticalDrag, juce::Slider::LinearVertical })
    {
        MySlider slider ("slider");
        setUpKnob (slider, 0.5);
        slider.setSliderStyle (style);

        const juce::Point<float> down (35.0f, 36.0f);
        slider.mouseDown (leftButtonEvent (slider, down, down));
        EXPECT_TRUE (slider.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::NoCursor)) << style;

        slider.mouseUp (leftButtonEvent (slider, down, down));
        EXPECT_TRUE (slider.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::NormalCursor)) << style;
    }
}

// The real pointer is moved between press and release, so the test can tell whether mouseUp puts
// it back.
TEST (MySlider, ReleasePutsThePointerBackForRotaryStylesOnly)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display to move the pointer";

    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> pressAt (100.0f, 120.0f);
    const juce::Point<float> releaseAt (300.0f, 250.0f);

    for (const auto style : { juce::Slider::RotaryVerticalDrag, juce::Slider::Rotary,
                              juce::Slider::LinearVertical, juce::Slider::LinearHorizontal })
    {
        MySlider slider ("slider");
        setUpKnob (slider, 0.5);
        slider.setSliderStyle (style);

        mouse.setScreenPosition (pressAt);
        const juce::Point<float> down (35.0f, 36.0f);
        slider.mouseDown (leftButtonEvent (slider, down, down));
        // The slider records the pointer's screen position at the press, pressAt, not the event's
        // local point (35, 36).
        EXPECT_EQ (slider.mouseDownScreenPosition, pressAt) << style;

        // The drag ends somewhere else on the screen.
        mouse.setScreenPosition (releaseAt);
        slider.mouseUp (leftButtonEvent (slider, down, down));

        // Rotary styles must return the pointer to where the press began. Linear styles must leave
        // it where the drag ended. A tolerance of 1 pixel allows for rounding.
        const auto expected = MySlider::isRotaryStyle (style) ? pressAt : releaseAt;
        EXPECT_LT (mouse.getScreenPosition().getDistanceFrom (expected), 1.0f) << style;
    }
}

TEST (MySlider, ValuePopupOpensBelowTheKnobWithoutShadow)
{
    // The popup is given a parent here, so that it needs no desktop window.
    MyLookAndFeel look;
    juce::Component window;
    window.setBounds (0, 0, 400, 400);

    MySlider knob ("knob");
    setUpKnob (knob, 0.5);
    knob.setBounds (200, 200, 71, 72);
    window.addAndMakeVisible (knob);
    knob.setLookAndFeel (&look);
    // The popup is shown on drag but not on hover, with the window as its parent, so it shows up
    // among the window's children once the press begins.
    knob.setPopupDisplayEnabled (true, false, &window, -1);

    const juce::Point<float> down (35.0f, 36.0f);
    knob.mouseDown (leftButtonEvent (knob, down, down));

    juce::BubbleComponent* popup = nullptr;

    // The scan keeps the last BubbleComponent found among the window's children.
    for (auto* child : window.getChildren())
        if (auto* bubble = dynamic_cast<juce::BubbleComponent*> (child))
            popup = bubble;

    ASSERT_NE (popup, nullptr);
    // With no component effect set, nothing such as a drop shadow is drawn around the bubble.
    EXPECT_EQ (popup->getComponentEffect(), nullptr);
    // The knob's bottom is at y 272 (200 + 72), so the popup's centre must lie below that.
    EXPECT_GT (popup->getBounds().getCentreY(), knob.getBottom());

    // The body is black inside a grey outline.
    const auto image = popup->createComponentSnapshot (popup->getLocalBounds());
    int opaque = 0, black = 0, grey = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            opaque += pixel.isOpaque() ? 1 : 0;
            black += pixel.getARGB() == 0xff000000u ? 1 : 0;
            grey += pixel.getARGB() == 0xff7f7f7fu ? 1 : 0;
        }

    // Everything drawn is opaque (no shadow around it); most of it is the black body
    // (the rest is the value text) and its edge is grey.
    EXPECT_GT (black, opaque / 2);
    // At least 41 pixels must match the grey exactly, which is enough for a drawn outline rather
    // than a few stray pixels of the text.
    EXPECT_GT (grey, 40);

    knob.mouseUp (leftButtonEvent (knob, down, down));
    knob.setLookAndFeel (nullptr);
}
