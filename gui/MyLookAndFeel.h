#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "DentedKnobShape.h"

/**
    The control panel's look: layered rotary knobs in three size classes, vertical
    sliders drawn as panel toggle switches, tick boxes with the input-transformer symbol
    or "BYP", a black slider text box and a black, shadowless value popup below the knob.

    Built on the framework's default dark scheme; it sets no colours of its own.
*/
class MyLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Sets up the big and the medium cap shapes. */
    MyLookAndFeel();

    ~MyLookAndFeel() override;

    //==============================================================================
    /** The tick box over the whole component (the given box is ignored), with the symbol
        of a MyToggleButton's symbolType inside; other buttons get no symbol.
    */
    void drawTickBox (juce::Graphics&, juce::Component&,
                      float x, float y, float w, float h,
                      bool ticked, bool isEnabled,
                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** A black rectangle with a grey outline; the arrow tip is not drawn. */
    void drawBubble (juce::Graphics&, juce::BubbleComponent&,
                     const juce::Point<float>& tipPosition, const juce::Rectangle<float>& body) override;

    /** Removes any component effect from the bubble, so the value popup has no shadow.
        JUCE 7.0.5 does not call this itself; MySlider hands its popup here.
    */
    void setComponentEffectForBubbleComponent (juce::BubbleComponent&);

    /** A vertical toggle switch whose lever tip moves three quarters of the way from the
        centre of the area towards sliderPos (pixels, in the area's coordinates).
    */
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;

    /** A knob whose look depends on the smaller side m of the area: layered with 21 dots
        and a bar for m >= 90, layered with 11 dots for 50 <= m < 90, a plain body with a
        slot for m < 50. sliderPos is a proportion 0 to 1; angles are radians clockwise
        from 12 o'clock.
    */
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;

    /** The framework's text box with a black background, a grey outline and 12-pixel text. */
    juce::Label* createSliderTextBox (juce::Slider&) override;

    /** 12-pixel plain default typeface. */
    juce::Font getSliderPopupFont (juce::Slider&) override;

    /** The value popup opens below the knob. */
    int getSliderPopupPlacement (juce::Slider&) override;

    //==============================================================================
    /** What drawRotarySlider works out for the big or medium knob being drawn; the layer
        functions read it. Lengths in pixels, angles in radians, scales relative to
        knobRadius.
    */
    struct KnobDrawState
    {
        float knobRadius = 0.0f;            ///< min (width, height) / 2 - 4
        float knobCentreX = 0.0f;
        float knobCentreY = 0.0f;
        float knobBoxMargin = 3.0f;
        float knobBoxX = 0.0f;              ///< top-left corner of the square knob box
        float knobBoxY = 0.0f;
        float knobBoxSize = 0.0f;           ///< side of the knob box
        float knobAngle = 0.0f;             ///< pointer angle, clockwise from 12 o'clock
        int tickCount = 0;                  ///< dots of the scale, start to end angle inclusive
        float tickWidth = 3.0f;
        float tickHeight = 3.0f;
        juce::Colour tickColour;
        float baseInset = 0.0f;             ///< inset of the base disc inside the knob box
        juce::Colour baseColour1, baseColour2;      ///< base gradient, bottom and top
        float capScale = 0.0f;
        juce::Colour capColour1, capColour2;
        float centreScale = 0.0f;           ///< radius of the centre disc
        juce::Colour centreColour1, centreColour2;  ///< centre gradient, bottom and top
        juce::Colour pointerColour;
        float pointerLength = 0.0f;
        float pointerOffset = 0.0f;         ///< distance of the pointer's outer end from the centre
        float pointerWidth = 0.0f;          ///< pixels
        float pointerCornerSize = 0.0f;     ///< pixels
    };

    /** Cap of knobs whose smaller side is 90 or more. */
    DentedKnobShape bigKnobShape;

    /** Cap of knobs whose smaller side is 50 to 89. */
    DentedKnobShape mediumKnobShape;

    /** Filled in for each big or medium knob; carries nothing from one knob to the next. */
    KnobDrawState knobDrawState;

    /** Smallest side, in pixels, of a big knob and of a medium knob. */
    static constexpr int bigKnobMinSize = 90;
    static constexpr int mediumKnobMinSize = 50;

private:
    void drawKnobTicks (juce::Graphics&, float startAngle, float endAngle);
    void drawKnobBase (juce::Graphics&);
    void drawKnobBar (juce::Graphics&);
    void drawKnobDents (juce::Graphics&, DentedKnobShape&);
    void drawKnobCentre (juce::Graphics&);
    void drawKnobPointer (juce::Graphics&);

    void drawSimpleKnob (juce::Graphics&, int x, int y, int width, int height, float angle);
    void drawTransformerSymbol (juce::Graphics&, juce::Rectangle<float> innerBox, float scale);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyLookAndFeel)
};
