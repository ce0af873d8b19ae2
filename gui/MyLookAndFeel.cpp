/*
 * Draws the editor's controls: rotary knobs in three styles chosen by size, a lever switch for
 * linear sliders, tick boxes with an optional symbol, and the slider text boxes and value bubbles.
 * For medium and big knobs, drawRotarySlider() first fills the member knobDrawState with geometry
 * and colours. It then calls the knob helpers, which read only that state, in back-to-front order:
 * ticks, base, bar (big knobs only), dented cap, centre and pointer. The two dented cap outlines
 * are set up once in the constructor and reused on every paint.
 */
#include "MyLookAndFeel.h"
#include "MyToggleButton.h"

/** A gradient from `top` at the rectangle's top-left corner to `bottom` straight below. */
static juce::ColourGradient verticalGradient (juce::Colour top, juce::Colour bottom, juce::Rectangle<float> area)
{
    return { top, area.getX(), area.getY(), bottom, area.getX(), area.getBottom(), false };
}

static juce::Rectangle<float> discAt (float centreX, float centreY, float diameter)
{
    return { centreX - diameter / 2.0f, centreY - diameter / 2.0f, diameter, diameter };
}

// Sets the same named parameters on either cap shape; only the radius scale, dent count, dent
// shape and dent thickness differ between the two callers.
static void setUpCapShape (DentedKnobShape& shape, float radiusScale, float numberOfDents, float dentShape, float dentThickness)
{
    shape.useFineResolution();
    shape.setParameter ("radiusScale", radiusScale);
    shape.setParameter ("numberOfDents", numberOfDents);
    shape.setParameter ("dentOffset", juce::MathConstants<float>::halfPi);
    shape.setParameter ("dentShape", dentShape);
    shape.setParameter ("dentThickness", dentThickness);
    shape.setParameter ("dentAsimmetry", 0.0f);
}

MyLookAndFeel::MyLookAndFeel()
{
    // Big knobs get 24 dents, medium knobs 12 with a thicker dent setting.
    setUpCapShape (bigKnobShape, 0.83f, 24.0f, 1.5f, 0.02f);
    setUpCapShape (mediumKnobShape, 1.0f, 12.0f, 4.0f, 0.03f);
}

MyLookAndFeel::~MyLookAndFeel() = default;

//==============================================================================
void MyLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                      float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                                      juce::Slider&)
{
    const auto smallerSide = juce::jmin (width, height);
    // Example: with sliderPos 0.5 and a range from -2.4 to 2.4 radians, the angle is 0 and the
    // pointer stands straight up.
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);

    // Small knobs are drawn straight from the arguments and never touch knobDrawState.
    if (smallerSide < mediumKnobMinSize)
    {
        drawSimpleKnob (g, x, y, width, height, angle);
        return;
    }

    const auto isBig = smallerSide >= bigKnobMinSize;
    auto& s = knobDrawState;

    s.knobBoxMargin = 3.0f;
    s.tickWidth = 3.0f;
    s.tickHeight = 3.0f;
    s.tickColour = juce::Colour (0xffd7d8de);
    // Example: a 60 by 60 knob at the origin has radius 26 and centre (30, 30). Its box starts at
    // 30 - 26 + 3 = 7 and is (26 - 3) * 2 = 46 wide.
    s.knobRadius = juce::jmin ((float) width / 2.0f, (float) height / 2.0f) - 4.0f;
    s.knobCentreX = (float) x + (float) width / 2.0f;
    s.knobCentreY = (float) y + (float) height / 2.0f;
    s.knobBoxX = s.knobCentreX - s.knobRadius + s.knobBoxMargin;
    s.knobBoxY = s.knobCentreY - s.knobRadius + s.knobBoxMargin;
    s.knobBoxSize = (s.knobRadius - s.knobBoxMargin) * 2.0f;
    s.knobAngle = angle;

    s.tickCount = isBig ? 21 : 11;
    s.baseInset = isBig ? 7.0f : 0.0f;
    s.baseColour1 = juce::Colour (0xff0e0f11);
    s.baseColour2 = juce::Colour (0xff1d1e21);
    s.capScale = isBig ? 0.7f : 0.89f;
    s.capColour1 = juce::Colour (0xff1d1e21);
    s.capColour2 = juce::Colour (0xff0e0f11);
    s.centreScale = isBig ? 0.45f : 0.78f;
    s.centreColour1 = juce::Colour (isBig ? 0xff9d9faa : 0xff0e0f11);
    s.centreColour2 = juce::Colour (isBig ? 0xffcacdd4 : 0xff1d1e21);
    s.pointerColour = juce::Colour (0xffd7d8de);
    s.pointerLength = isBig ? 0.28f : 0.75f;
    s.pointerOffset = isBig ? 0.91f : 0.75f;
    s.pointerWidth = 2.5f;
    s.pointerCornerSize = 1.0f;

    // Each helper paints over the one before, so this order sets what covers what.
    drawKnobTicks (g, rotaryStartAngle, rotaryEndAngle);
    drawKnobBase (g);

    if (isBig)
        drawKnobBar (g);

    drawKnobDents (g, isBig ? bigKnobShape : mediumKnobShape);
    drawKnobCentre (g);
    drawKnobPointer (g);
}

void MyLookAndFeel::drawKnobTicks (juce::Graphics& g, float startAngle, float endAngle)
{
    const auto& s = knobDrawState;

    // Straight up from the origin; the distance from the centre is knobCentreY - 0.75 * tickHeight,
    // which for a knob drawn from y = 0 is half its height less 2.25 pixels.
    juce::Path dot;
    dot.addEllipse (-s.tickWidth / 2.0f, s.tickHeight - s.knobCentreY - 0.75f * s.tickHeight, s.tickWidth, s.tickHeight);

    g.setColour (s.tickColour);

    for (int i = 0; i < s.tickCount; ++i)
    {
        // Dividing by tickCount - 1 puts the first dot at the start angle and the last at the end
        // angle; 21 ticks give 20 equal gaps.
        const auto dotAngle = startAngle + ((float) i / (float) (s.tickCount - 1)) * (endAngle - startAngle);
        // Rotating before translating turns the dot about the knob's centre rather than about the
        // component's corner.
        g.fillPath (dot, juce::AffineTransform::rotation (dotAngle).translated (s.knobCentreX, s.knobCentreY));
    }
}

void MyLookAndFeel::drawKnobBase (juce::Graphics& g)
{
    const auto& s = knobDrawState;
    // The big knob's inset of 7 on each side makes its base 14 pixels narrower than the box; the
    // medium knob's base fills the box.
    const auto diameter = s.knobBoxSize - 2.0f * s.baseInset;
    const juce::Rectangle<float> disc (s.knobBoxX + s.baseInset, s.knobBoxY + s.baseInset, diameter, diameter);

    g.setGradientFill (verticalGradient (s.baseColour2, s.baseColour1, disc));
    g.fillEllipse (disc);

    g.setGradientFill (verticalGradient (juce::Colour (0x66ffffff), juce::Colour (0x99000000), disc));
    g.drawEllipse (disc, 1.0f);
}

void MyLookAndFeel::drawKnobBar (juce::Graphics& g)
{
    const auto& s = knobDrawState;
    const auto r = s.knobRadius;
    const auto bx = s.knobBoxX, by = s.knobBoxY, bs = s.knobBoxSize;

    juce::Path bar;
    // The bar is built in unit coordinates, running from -1 to 1 along y and 0.24 wide, so that
    // scaling by 0.95 * radius makes it span 1.9 radii across the knob.
    bar.addRoundedRectangle (-0.12f, -1.0f, 0.24f, 2.0f, 0.07f, 0.38f, true, true, true, true);
    bar.applyTransform (juce::AffineTransform::scale (0.95f * r)
                            .rotated (s.knobAngle)
                            .translated (s.knobCentreX, s.knobCentreY));

    // A radial gradient centred on the box's middle column, a tenth of a radius below its top, so
    // the light stays at the top while the bar turns.
    g.setGradientFill (juce::ColourGradient (s.capColour1.brighter (0.1f), bx + r, by + 2.0f * (r - 0.95f * r),
                                             s.capColour2.darker (0.1f), bx + r, by + 0.95f * bs,
                                             true));
    g.fillPath (bar);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0x99000000), bx, by + 0.95f * bs,
                                             juce::Colour (0x66ffffff), bx, by,
                                             false));
    g.strokePath (bar, juce::PathStrokeType (1.0f));
}

void MyLookAndFeel::drawKnobDents (juce::Graphics& g, DentedKnobShape& shape)
{
    const auto& s = knobDrawState;
    const auto r = s.knobRadius;
    const auto bx = s.knobBoxX, by = s.knobBoxY, bs = s.knobBoxSize;

    // getPath() hands back a copy, so the transform below leaves the stored shape untouched for
    // the next paint.
    auto cap = shape.getPath();
    cap.applyTransform (juce::AffineTransform::scale (s.capScale * r)
                            .rotated (s.knobAngle)
                            .translated (s.knobCentreX, s.knobCentreY));

    // The same radial lighting as the bar, with its centre and reach scaled by capScale so that it
    // fits the smaller cap.
    g.setGradientFill (juce::ColourGradient (s.capColour1, bx + r, by + 2.0f * (r - r * s.capScale),
                                             s.capColour2, bx + r, by + s.capScale * bs,
                                             true));
    g.fillPath (cap);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0x99000000), bx, by + s.capScale * bs,
                                             juce::Colour (0x66ffffff), bx, by,
                                             false));
    g.strokePath (cap, juce::PathStrokeType (shape.outlineThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void MyLookAndFeel::drawKnobCentre (juce::Graphics& g)
{
    const auto& s = knobDrawState;
    // The diameter is 2 * radius * centreScale: 0.9 of a radius on a big knob and 1.56 on a medium
    // one.
    const auto disc = discAt (s.knobCentreX, s.knobCentreY, 2.0f * s.knobRadius * s.centreScale);

    g.setGradientFill (verticalGradient (s.centreColour2, s.centreColour1, disc));
    g.fillEllipse (disc);

    g.setGradientFill (verticalGradient (juce::Colour (0x30ffffff), juce::Colour (0x50000000), disc));
    g.drawEllipse (disc, 1.0f);
}

void MyLookAndFeel::drawKnobPointer (juce::Graphics& g)
{
    const auto& s = knobDrawState;
    const auto r = s.knobRadius;

    juce::Path pointer;
    // The pointer lies along -y before rotation. On a big knob it runs from 0.91 to 0.63 of the
    // radius out, a short mark near the rim; on a medium knob it runs from 0.75 of the radius out
    // down to the centre.
    pointer.addRoundedRectangle (-s.pointerWidth / 2.0f, -r * s.pointerOffset, s.pointerWidth, r * s.pointerLength,
                                 s.pointerCornerSize);
    pointer.applyTransform (juce::AffineTransform::rotation (s.knobAngle).translated (s.knobCentreX, s.knobCentreY));

    // A linear gradient from the box's bottom to its top, fixed to the box, so the pointer gets
    // lighter as it points upward whatever its angle.
    g.setGradientFill (juce::ColourGradient (s.pointerColour.brighter (0.1f), s.knobBoxX, s.knobBoxY + s.knobBoxSize,
                                             s.pointerColour.brighter (0.9f), s.knobBoxX, s.knobBoxY,
                                             false));
    g.fillPath (pointer);
}

void MyLookAndFeel::drawSimpleKnob (juce::Graphics& g, int x, int y, int width, int height, float angle)
{
    const auto smallerSide = (double) juce::jmin (width, height);
    const auto centreX = (double) x + (double) width / 2.0;
    const auto centreY = (double) y + (double) height / 2.0;

    const auto disc = [centreX, centreY] (double diameter)
    {
        return juce::Rectangle<double> (centreX - diameter / 2.0, centreY - diameter / 2.0, diameter, diameter).toFloat();
    };

    // A dark mounting ring with a translucent shading edge.
    const auto outerDiameter = 0.6 * smallerSide - 1.0;
    const auto outer = disc (outerDiameter);
    g.setColour (juce::Colour (0xff000000));
    g.fillEllipse (outer);
    g.setGradientFill (verticalGradient (juce::Colour (0x54000000), juce::Colour (0x54ffffff), outer));
    g.drawEllipse (outer, 1.0f);

    // The metal body, lit from above and below.
    const auto bodyDiameter = 0.85 * outerDiameter;
    const auto body = disc (bodyDiameter);
    auto bodyFill = verticalGradient (juce::Colour (0xffededed), juce::Colour (0xff9e9e9e), body);
    bodyFill.addColour (0.5, juce::Colour (0xff5d5d5d));
    g.setGradientFill (bodyFill);
    g.fillEllipse (body);
    g.setGradientFill (verticalGradient (juce::Colour (0xccffffff), juce::Colour (0xcc000000), body));
    g.drawEllipse (body, 1.0f);

    // A slot through the whole body shows the position.
    juce::Path slot;
    // The slot is a fifth of the body wide and as long as its diameter, centred on the origin so
    // that the rotation below turns it about the knob's centre.
    slot.addRectangle ((float) (-0.1 * bodyDiameter), (float) (-0.5 * bodyDiameter), (float) (0.2 * bodyDiameter), (float) bodyDiameter);
    g.setColour (juce::Colour (0xff555555).darker (0.8f));
    g.fillPath (slot, juce::AffineTransform::rotation (angle).translated ((float) centreX, (float) centreY));
}

//==============================================================================
void MyLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                      float sliderPos, float, float,
                                      juce::Slider::SliderStyle, juce::Slider& slider)
{
    // The framework hands a linear slider its track, shortened by the thumb radius at each end
    // (39 by 24 for a 39 by 48 switch). The switch is sized by the whole component, so its mounting
    // ring spans it (38 across), centred on the track; the lever follows the track's position.
    const auto cx = (float) x + (float) width / 2.0f;
    const auto cy = (float) y + (float) height / 2.0f;
    const auto d = (float) juce::jmin (slider.getWidth(), slider.getHeight()) - 1.0f;

    // The switch is always drawn vertically; its lever goes three quarters of the way
    // from the centre towards the slider position.
    const auto tipY = (float) ((double) cy + 0.75 * ((double) sliderPos - (double) cy));

    const auto ring = discAt (cx, cy, d);
    g.setColour (juce::Colour (0xff000000));
    g.fillEllipse (ring);
    g.setGradientFill (verticalGradient (juce::Colour (0x54000000), juce::Colour (0x54ffffff), ring));
    g.drawEllipse (ring, 1.0f);

    // Each disc is a fixed fraction of the last: for d = 38 the nut is 32.3 across, the hole 22.6,
    // the inner disc 18.8 and the lever 13.6.
    const auto d2 = 0.85f * d;
    const auto nut = discAt (cx, cy, d2);
    auto nutFill = verticalGradient (juce::Colour (0xffededed), juce::Colour (0xffededed), nut);
    nutFill.addColour (0.5, juce::Colour (0xff5d5d5d));
    g.setGradientFill (nutFill);
    g.fillEllipse (nut);
    g.setGradientFill (verticalGradient (juce::Colour (0xccffffff), juce::Colour (0xcc000000), nut));
    g.drawEllipse (nut, 1.0f);

    const auto d3 = 0.7f * d2;
    const auto hole = discAt (cx, cy, d3);
    g.setColour (juce::Colour (0xff000000));
    g.fillEllipse (hole);
    g.setGradientFill (verticalGradient (juce::Colour (0xcc000000), juce::Colour (0xccffffff), hole));
    g.drawEllipse (hole, 1.0f);

    const auto d4 = 0.83f * d3;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff767676), cx, cy - d4 / 2.0f + d4 / 4.0f,
                                             juce::Colour (0xff1f1f1f), cx, cy + d4 / 2.0f,
                                             true));
    g.fillEllipse (discAt (cx, cy, d4));

    const auto d5 = 0.6f * d3;
    const auto leverLeft = cx - d5 / 2.0f;
    const juce::ColourGradient shade (juce::Colour (0xff5d5d5d), leverLeft, cy,
                                      juce::Colour (0xffededed), leverLeft, tipY - d5 / 4.0f,
                                      false);
    // The pivot disc is centred 15 percent of the way from the switch centre towards the tip.
    const auto pivotTop = 0.85f * cy + 0.15f * tipY - d5 / 2.0f;
    // Transparent at both edges with a faint white band in the middle, this gives the lever a
    // vertical sheen across its width.
    juce::ColourGradient highlight (juce::Colour (0x00ededed), leverLeft, pivotTop,
                                    juce::Colour (0x00ededed), cx + d5 / 2.0f, pivotTop,
                                    false);
    highlight.addColour (0.5, juce::Colour (0x33ffffff));

    const juce::Rectangle<float> pivot (leverLeft, pivotTop, d5, d5);
    // jmin and abs keep the shaft's height positive whether the lever points up or down.
    const juce::Rectangle<float> shaft (leverLeft, juce::jmin (tipY, cy), d5, std::abs (cy - tipY));

    // The pivot and the shaft each get the shade first and then the highlight painted over it.
    g.setGradientFill (shade);
    g.fillEllipse (pivot);
    g.setGradientFill (highlight);
    g.fillEllipse (pivot);
    g.setGradientFill (shade);
    g.fillRect (shaft);
    g.setGradientFill (highlight);
    g.fillRect (shaft);

    const auto d6 = 1.1f * d5;
    // The tip is drawn last, so it covers the end of the shaft.
    const auto tip = discAt (cx, tipY, d6);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffffffff), cx, tipY - d6 / 2.0f + d6 / 4.0f,
                                             juce::Colour (0xff5d5d5d), cx, tipY + d6 / 2.0f,
                                             true));
    g.fillEllipse (tip);
    g.setGradientFill (verticalGradient (juce::Colour (0x80ffffff), juce::Colour (0x80000000), tip));
    g.drawEllipse (tip, 1.0f);
}

//==============================================================================
void MyLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component,
                                 float, float, float, float,
                                 bool ticked, bool,
                                 bool, bool shouldDrawButtonAsDown)
{
    const auto width = (float) component.getWidth();
    const auto height = (float) component.getHeight();
    // The inner box shrinks as the state changes: 0.88 of the size when off, 0.8 when ticked and
    // 0.75 while pressed. A 40 wide box that is off gets an inner box 35.2 wide starting at x 2.4.
    const auto scale = shouldDrawButtonAsDown ? 0.75f : (ticked ? 0.8f : 0.88f);
    const juce::Rectangle<float> innerBox (width / 2.0f - scale * width / 2.0f, height / 2.0f - scale * height / 2.0f,
                                           scale * width, scale * height);

    g.setColour (juce::Colour (0xff000000));
    // The fill is inset half a pixel and the outline is drawn on the full bounds, so the one pixel
    // edge shades the fill's border.
    g.fillRoundedRectangle (0.5f, 0.5f, width - 1.0f, height - 1.0f, 1.5f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x54000000), 0.0f, 0.0f,
                                             juce::Colour (0x54ffffff), 0.0f, height, false));
    g.drawRoundedRectangle (0.0f, 0.0f, width, height, 1.5f, 1.0f);

    g.setColour (ticked ? juce::Colour (0xffffffff) : juce::Colour (0xffffffff).darker (0.1f));
    g.fillRoundedRectangle (innerBox, 3.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x54ffffff), 0.0f, 0.0f,
                                             juce::Colour (0x54000000), 0.0f, height, false));
    g.drawRoundedRectangle (innerBox, 3.0f, 1.0f);

    // Only a MyToggleButton gets a symbol; any other button gets just the two boxes.
    const auto* toggle = dynamic_cast<const MyToggleButton*> (&component);

    if (toggle == nullptr)
        return;

    const auto symbolColour = juce::Colour (0xff5d5d5d);
    g.setColour (ticked ? symbolColour.darker (0.2f) : symbolColour);

    // A symbolType other than 1 or 2 draws no symbol.
    if (toggle->symbolType == 1)
    {
        drawTransformerSymbol (g, innerBox, scale);
    }
    else if (toggle->symbolType == 2)
    {
        // The font height is clamped to at least 0.1, so a collapsed box still gets a usable font.
        g.setFont (juce::Font (juce::jlimit (0.1f, 10000.0f, 0.6f * innerBox.getHeight()), juce::Font::bold));
        g.drawFittedText (juce::translate ("BYP"),
                          juce::Rectangle<int> ((int) innerBox.getX(), (int) innerBox.getY(),
                                                (int) innerBox.getWidth(), (int) innerBox.getHeight()),
                          juce::Justification::centred, 1, 0.0f);
    }
}

void MyLookAndFeel::drawTransformerSymbol (juce::Graphics& g, juce::Rectangle<float> innerBox, float scale)
{
    // Two overlapping windings with a lead out of each side.
    const auto thickness = 2.0f * scale;
    const auto xc = innerBox.getCentreX();
    const auto yc = innerBox.getCentreY();
    // The windings have a radius of 0.23 of the box height and sit 0.55 radius either side of the
    // centre, so they overlap by 0.9 of a radius.
    const auto r = 0.23f * innerBox.getHeight();
    const auto o = 0.55f * r;

    juce::Path windings;
    windings.addEllipse (xc - o - r, yc - r, 2.0f * r, 2.0f * r);
    windings.addEllipse (xc + o - r, yc - r, 2.0f * r, 2.0f * r);
    g.strokePath (windings, juce::PathStrokeType (thickness));

    // Each lead runs from 0.36 of the box width out from the centre in to the outer edge of its
    // winding, 1.55 radii from the centre.
    g.drawLine (xc - 0.36f * innerBox.getWidth(), yc, xc - r - o, yc, thickness);
    g.drawLine (xc + 0.36f * innerBox.getWidth(), yc, xc + r + o, yc, thickness);
}

//==============================================================================
juce::Label* MyLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The base class creates the label. Giving the editing and normal states the same outline and
    // background means the box looks the same while it is being edited.
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    label->setColour (juce::Label::outlineColourId, juce::Colour (0xff7f7f7f));
    label->setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (0xff7f7f7f));
    label->setColour (juce::Label::backgroundColourId, juce::Colour (0xff000000));
    label->setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0xff000000));
    label->setFont (juce::Font (12.0f, juce::Font::plain));
    return label;
}

juce::Font MyLookAndFeel::getSliderPopupFont (juce::Slider&)
{
    return juce::Font (12.0f, juce::Font::plain);
}

int MyLookAndFeel::getSliderPopupPlacement (juce::Slider&)
{
    // The value bubble is placed under the slider.
    return juce::BubbleComponent::below;
}

void MyLookAndFeel::drawBubble (juce::Graphics& g, juce::BubbleComponent&,
                                const juce::Point<float>&, const juce::Rectangle<float>& body)
{
    juce::Path outline;
    // Reduced by half a pixel so the one pixel outline falls inside the body.
    outline.addRectangle (body.reduced (0.5f));

    g.setColour (juce::Colour (0xff000000));
    g.fillPath (outline);
    g.setColour (juce::Colour (0xff7f7f7f));
    g.strokePath (outline, juce::PathStrokeType (1.0f));
}

void MyLookAndFeel::setComponentEffectForBubbleComponent (juce::BubbleComponent& bubble)
{
    // Passing nullptr takes away any effect on the bubble, so it is drawn with nothing but the
    // flat box above.
    bubble.setComponentEffect (nullptr);
}
