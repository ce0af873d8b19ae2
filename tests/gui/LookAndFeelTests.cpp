#include <gtest/gtest.h>

#include "gui/DentedKnobShape.h"
#include "gui/Meter.h"
#include "gui/MyLookAndFeel.h"
#include "gui/MySlider.h"
#include "gui/MyToggleButton.h"

#include "RenderTestHelpers.h"

//==============================================================================
/** Smallest and largest distance from the origin over the points of a path. */
static juce::Range<float> radiusRange (const juce::Path& path, int& numPoints)
{
    auto range = juce::Range<float>::emptyRange (std::numeric_limits<float>::max());
    bool first = true;
    numPoints = 0;

    for (juce::Path::Iterator it (path); it.next();)
    {
        if (it.elementType != juce::Path::Iterator::startNewSubPath && it.elementType != juce::Path::Iterator::lineTo)
            continue;

        const auto r = std::hypot (it.x1, it.y1);
        range = first ? juce::Range<float> (r, r) : range.getUnionWith (r);
        first = false;
        ++numPoints;
    }

    return range;
}

static bool pathIsClosed (const juce::Path& path)
{
    bool closed = false;

    for (juce::Path::Iterator it (path); it.next();)
        closed = it.elementType == juce::Path::Iterator::closePath;

    return closed;
}

TEST (DentedKnobShape, PanelCapsStayWithinTheirAnalyticRadii)
{
    MyLookAndFeel look;
    int numPoints = 0;

    // Big cap: r = 0.83 + 0.02 (tanh (1.5 s) - 1) with |s| <= 1, so 0.83 - 0.02 (1 + tanh 1.5)
    // to 0.83 - 0.02 (1 - tanh 1.5). The outline samples the extremes within a fraction of a dent.
    const auto big = radiusRange (look.bigKnobShape.getPath(), numPoints);
    EXPECT_EQ (numPoints, 375);
    EXPECT_TRUE (pathIsClosed (look.bigKnobShape.getPath()));
    EXPECT_GE (big.getStart(), 0.83f - 0.02f * (1.0f + std::tanh (1.5f)) - 1.0e-5f);
    EXPECT_LE (big.getEnd(), 0.83f - 0.02f * (1.0f - std::tanh (1.5f)) + 1.0e-5f);
    EXPECT_NEAR (big.getStart(), 0.792f, 0.002f);
    EXPECT_NEAR (big.getEnd(), 0.828f, 0.002f);

    // Medium cap: 1 - 0.03 (1 -/+ tanh 4).
    const auto medium = radiusRange (look.mediumKnobShape.getPath(), numPoints);
    EXPECT_EQ (numPoints, 375);
    EXPECT_GE (medium.getStart(), 0.940f - 1.0e-5f);
    EXPECT_LE (medium.getEnd(), 1.000f + 1.0e-6f);
    EXPECT_NEAR (medium.getStart(), 0.940f, 0.002f);
    EXPECT_NEAR (medium.getEnd(), 1.000f, 0.002f);
}

TEST (DentedKnobShape, FirstPointFollowsTheDentFormula)
{
    // At angle 0 the radius is (tanh (sin (dentOffset) * dentShape + dentAsimmetry) - 1) * dentThickness + radiusScale.
    DentedKnobShape shape;
    const auto expected = (std::tanh (std::sin (0.0f) * 0.7f - 1.0f) - 1.0f) * 0.16f + 1.12f;

    const auto path = shape.getPath();
    juce::Path::Iterator it (path);
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.elementType, juce::Path::Iterator::startNewSubPath);
    EXPECT_NEAR (it.x1, expected, 1.0e-6f);
    EXPECT_NEAR (it.y1, 0.0f, 1.0e-6f);

    int numPoints = 0;
    radiusRange (shape.getPath(), numPoints);
    EXPECT_EQ (numPoints, 70);
}

TEST (DentedKnobShape, SetParameterIgnoresCaseAndAlwaysForcesARebuild)
{
    DentedKnobShape shape;
    shape.getPath();
    ASSERT_FALSE (shape.needsRebuild);

    shape.setParameter ("RADIUSSCALE", 0.5f);
    EXPECT_FLOAT_EQ (shape.radiusScale, 0.5f);
    EXPECT_TRUE (shape.needsRebuild);

    shape.setParameter ("dentasimmetry", 0.25f);
    EXPECT_FLOAT_EQ (shape.dentAsimmetry, 0.25f);

    int numPoints = 0;
    EXPECT_LE (radiusRange (shape.getPath(), numPoints).getEnd(), 0.5f + 1.0e-6f);

    // An unknown name changes no style value but still rebuilds: a path spoiled behind
    // the shape's back comes back whole.
    shape.outlinePath.clear();
    shape.setParameter ("noSuchValue", 9.0f);
    EXPECT_FLOAT_EQ (shape.radiusScale, 0.5f);
    EXPECT_FLOAT_EQ (shape.numberOfDents, 7.0f);
    EXPECT_FLOAT_EQ (shape.dentOffset, 0.0f);
    EXPECT_FLOAT_EQ (shape.dentShape, 0.7f);
    EXPECT_FLOAT_EQ (shape.dentThickness, 0.16f);
    EXPECT_FLOAT_EQ (shape.dentAsimmetry, 0.25f);
    EXPECT_TRUE (shape.needsRebuild);
    EXPECT_GT (radiusRange (shape.getPath(), numPoints).getEnd(), 0.0f);
    EXPECT_EQ (numPoints, 70);
}

TEST (DentedKnobShape, TwoGetPathCallsBuildOnce)
{
    DentedKnobShape shape;
    shape.useFineResolution();

    const auto first = shape.getPath();

    // Mark the cache: a second build would overwrite the mark.
    shape.outlinePath.addRectangle (10.0f, 10.0f, 1.0f, 1.0f);
    const auto marked = shape.outlinePath;
    const auto second = shape.getPath();

    EXPECT_TRUE (second == marked);
    EXPECT_FALSE (second == first);
}

//==============================================================================
/** Renders a component over opaque black at its own size. */
static juce::Image renderOverBlack (juce::Component& component, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) component.getWidth() * scale),
                       juce::roundToInt ((float) component.getHeight() * scale), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, false);
    return image;
}

/** Largest or smallest perceived brightness in the 3 by 3 pixels around a point. */
static float brightnessAround (const juce::Image& image, juce::Point<float> p, bool largest)
{
    auto result = largest ? 0.0f : 1.0f;

    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            const auto b = image.getPixelAt ((int) std::floor (p.x) + dx, (int) std::floor (p.y) + dy).getPerceivedBrightness();
            result = largest ? juce::jmax (result, b) : juce::jmin (result, b);
        }

    return result;
}

/** The point at `distance` from the centre in the direction of `angle` (clockwise from 12 o'clock). */
static juce::Point<float> pointAt (juce::Point<float> centre, float angle, float distance)
{
    return centre + juce::Point<float> (distance * std::sin (angle), -distance * std::cos (angle));
}

struct KnobCase
{
    const char* name;
    int width, height;
    double position;            // proportion 0 to 1

    friend void PrintTo (const KnobCase& c, std::ostream* os) { *os << c.name; }
};

class KnobLook : public ::testing::TestWithParam<KnobCase> {};

TEST_P (KnobLook, PointerShowsWhereTheAngleSays)
{
    const auto& c = GetParam();
    MyLookAndFeel look;
    MySlider knob ("knob");
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setRange (0.0, 1.0);
    knob.setValue (c.position, juce::dontSendNotification);
    knob.setSize (c.width, c.height);
    knob.setLookAndFeel (&look);

    const auto image = renderOverBlack (knob);
    knob.setLookAndFeel (nullptr);

    const auto params = knob.getRotaryParameters();
    const auto angle = params.startAngleRadians + (float) c.position * (params.endAngleRadians - params.startAngleRadians);
    const juce::Point<float> centre ((float) c.width / 2.0f, (float) c.height / 2.0f);
    const auto smaller = juce::jmin (c.width, c.height);
    const auto radius = (float) smaller / 2.0f - 4.0f;

    if (smaller >= 50)
    {
        // Layered knob: a light pointer over a dark cap. Big knobs: 0.91 R to 0.63 R from
        // the centre; medium knobs: 0.75 R to the centre.
        const auto isBig = smaller >= 90;
        const auto along = isBig ? std::vector<float> { 0.68f, 0.77f, 0.86f } : std::vector<float> { 0.3f, 0.45f, 0.6f };

        for (const auto proportion : along)
        {
            const auto distance = proportion * radius;
            EXPECT_GT (brightnessAround (image, pointAt (centre, angle, distance), true), 0.7f) << "on the pointer at " << proportion;

            for (const auto offset : { juce::MathConstants<float>::halfPi, juce::MathConstants<float>::pi, -juce::MathConstants<float>::halfPi })
                EXPECT_LT (brightnessAround (image, pointAt (centre, angle + offset, distance), true), 0.3f)
                    << "off the pointer at " << proportion << ", turned by " << offset;
        }

        // The dots: the first at the start angle, the last at the end angle, none beyond.
        const auto dotDistance = (float) c.height / 2.0f - 2.25f;
        EXPECT_GT (brightnessAround (image, pointAt (centre, params.startAngleRadians, dotDistance), true), 0.6f);
        EXPECT_GT (brightnessAround (image, pointAt (centre, params.endAngleRadians, dotDistance), true), 0.6f);
        EXPECT_LT (brightnessAround (image, pointAt (centre, params.startAngleRadians - 0.2f, dotDistance), true), 0.05f);
        EXPECT_LT (brightnessAround (image, pointAt (centre, params.endAngleRadians + 0.2f, dotDistance), true), 0.05f);

        EXPECT_EQ (look.knobDrawState.tickCount, isBig ? 21 : 11);
        EXPECT_FLOAT_EQ (look.knobDrawState.knobAngle, angle);
    }
    else
    {
        // Simple knob: a dark slot right through a lighter body of diameter 0.85 (0.6 m - 1).
        const auto body = 0.85f * (0.6f * (float) smaller - 1.0f);

        for (const auto distance : { 0.35f * body, -0.35f * body })
        {
            EXPECT_LT (brightnessAround (image, pointAt (centre, angle, distance), false), 0.22f) << "in the slot";

            for (const auto offset : { juce::MathConstants<float>::halfPi, -juce::MathConstants<float>::halfPi })
                EXPECT_GT (brightnessAround (image, pointAt (centre, angle + offset, distance), false), 0.3f) << "beside the slot";
        }

        EXPECT_EQ (look.knobDrawState.tickCount, 0) << "the simple knob leaves the layer state alone";
    }
}

INSTANTIATE_TEST_SUITE_P (MyLookAndFeel, KnobLook, ::testing::Values (
    KnobCase { "BigAtStart", 111, 112, 0.0 },
    KnobCase { "BigAtMiddle", 111, 112, 0.5 },
    KnobCase { "BigAtEnd", 111, 112, 1.0 },
    KnobCase { "MediumAtStart", 71, 72, 0.0 },
    KnobCase { "MediumAtMiddle", 71, 72, 0.5 },
    KnobCase { "MediumAtEnd", 71, 72, 1.0 },
    KnobCase { "SmallAtStart", 31, 32, 0.0 },
    KnobCase { "SmallAtMiddle", 31, 32, 0.5 },
    KnobCase { "SmallAtEnd", 31, 32, 1.0 }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct SizeClassCase
{
    const char* name;
    int width, height;
    int tickCount;              // 0: simple knob, which leaves the layer state alone
    float radius, boxX, boxY, boxSize;

    friend void PrintTo (const SizeClassCase& c, std::ostream* os) { *os << c.name; }
};

class KnobSizeClass : public ::testing::TestWithParam<SizeClassCase> {};

TEST_P (KnobSizeClass, SmallerSideChoosesTheLook)
{
    const auto& c = GetParam();
    MyLookAndFeel look;
    juce::Slider slider;
    juce::Image image (juce::Image::ARGB, c.width, c.height, true);
    juce::Graphics g (image);

    look.drawRotarySlider (g, 0, 0, c.width, c.height, 0.5f, 0.0f, 1.0f, slider);

    EXPECT_EQ (look.knobDrawState.tickCount, c.tickCount);

    if (c.tickCount > 0)
    {
        EXPECT_FLOAT_EQ (look.knobDrawState.knobRadius, c.radius);
        EXPECT_FLOAT_EQ (look.knobDrawState.knobBoxX, c.boxX);
        EXPECT_FLOAT_EQ (look.knobDrawState.knobBoxY, c.boxY);
        EXPECT_FLOAT_EQ (look.knobDrawState.knobBoxSize, c.boxSize);
        EXPECT_FLOAT_EQ (look.knobDrawState.knobAngle, 0.5f);
    }
}

INSTANTIATE_TEST_SUITE_P (MyLookAndFeel, KnobSizeClass, ::testing::Values (
    SizeClassCase { "PanelBig", 111, 112, 21, 51.5f, 7.0f, 7.5f, 97.0f },
    SizeClassCase { "PanelMedium", 71, 72, 11, 31.5f, 7.0f, 7.5f, 57.0f },
    SizeClassCase { "SquareAt90IsBig", 90, 90, 21, 41.0f, 7.0f, 7.0f, 76.0f },
    SizeClassCase { "SmallerSideDecides", 89, 200, 11, 40.5f, 7.0f, 62.5f, 75.0f },
    SizeClassCase { "SquareAt49IsSimple", 49, 49, 0, 0.0f, 0.0f, 0.0f, 0.0f }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct SwitchCase
{
    const char* name;
    double value;               // 0 bottom, 1 top
    bool tipAbove, tipBelow;

    friend void PrintTo (const SwitchCase& c, std::ostream* os) { *os << c.name; }
};

class SwitchLook : public ::testing::TestWithParam<SwitchCase> {};

TEST_P (SwitchLook, LeverTipFollowsThePosition)
{
    // A tall switch, so that the lever reaches past the mounting ring and its tip ball
    // stands alone on the background: the area is 80 by 176 from y 12 (the framework
    // keeps a 12-pixel thumb margin at each end), centre y 100, ring diameter 79, and the
    // tip lies at 100 -/+ 0.75 * 88 = 34 or 166.
    const auto& c = GetParam();
    MyLookAndFeel look;
    juce::Slider toggleSwitch;
    toggleSwitch.setSliderStyle (juce::Slider::LinearVertical);
    toggleSwitch.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    toggleSwitch.setRange (0.0, 1.0);
    toggleSwitch.setValue (c.value, juce::dontSendNotification);
    toggleSwitch.setSize (80, 200);
    toggleSwitch.setLookAndFeel (&look);

    const auto image = renderOverBlack (toggleSwitch);
    toggleSwitch.setLookAndFeel (nullptr);

    EXPECT_EQ (brightnessAround (image, { 40.0f, 34.0f }, true) > 0.5f, c.tipAbove);
    EXPECT_EQ (brightnessAround (image, { 40.0f, 166.0f }, true) > 0.5f, c.tipBelow);

    // The shaft runs from the centre to the tip: light on the tip's side of the ring,
    // beside it (outside the lever's width) the dark ring.
    if (c.tipAbove || c.tipBelow)
    {
        const auto shaftY = c.tipAbove ? 55.0f : 145.0f;
        EXPECT_GT (brightnessAround (image, { 40.0f, shaftY }, false), 0.3f);
        EXPECT_LT (brightnessAround (image, { 40.0f + 20.0f, shaftY }, true), 0.1f);
    }
}

INSTANTIATE_TEST_SUITE_P (MyLookAndFeel, SwitchLook, ::testing::Values (
    SwitchCase { "TopPositionTipAboveTheCentre", 1.0, true, false },
    SwitchCase { "BottomPositionTipBelowTheCentre", 0.0, false, true },
    SwitchCase { "CentrePositionTipOverTheBushing", 0.5, false, false }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
/** Pixels darker than the inner box's fill inside the inner box less a 2-pixel border,
    and their bounding box.
*/
static int symbolPixels (const juce::Image& image, juce::Rectangle<float> innerBox, juce::Rectangle<int>& bounds)
{
    const auto area = innerBox.reduced (2.0f).getSmallestIntegerContainer();
    int count = 0;
    bounds = {};

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getPerceivedBrightness() < 0.75f)
            {
                bounds = count == 0 ? juce::Rectangle<int> (x, y, 1, 1) : bounds.getUnion ({ x, y, 1, 1 });
                ++count;
            }

    return count;
}

struct TickBoxCase
{
    const char* name;
    int symbolType;
    bool ticked, down;
    float scale;                // inner box relative to the button

    friend void PrintTo (const TickBoxCase& c, std::ostream* os) { *os << c.name; }
};

class TickBoxLook : public ::testing::TestWithParam<TickBoxCase> {};

TEST_P (TickBoxLook, SymbolSitsInsideTheInnerBox)
{
    // Twice the panel's 46 by 24, so that the 2 * scale pixel lines are resolved.
    constexpr int width = 92, height = 48;
    const auto& c = GetParam();

    MyLookAndFeel look;
    MyToggleButton toggle ({});
    toggle.symbolType = c.symbolType;
    toggle.setSize (width, height);
    toggle.setToggleState (c.ticked, juce::dontSendNotification);

    juce::Image image (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (image);
        look.drawTickBox (g, toggle, 4.0f, 4.0f, 10.0f, 10.0f, c.ticked, true, false, c.down);
    }

    const auto s = c.scale;
    const juce::Rectangle<float> innerBox (width / 2.0f - s * width / 2.0f, height / 2.0f - s * height / 2.0f, s * width, s * height);

    // The inner box is light (white when ticked, 0xe7 grey when not) and ends where the
    // scale says: just outside it the black frame shows.
    const auto fill = image.getPixelAt ((int) innerBox.getX() + 3, (int) innerBox.getY() + 3);
    EXPECT_EQ (fill.getRed(), c.ticked ? 0xff : 0xe7);
    EXPECT_LT (image.getPixelAt (width / 2, (int) std::floor (innerBox.getY()) - 2).getPerceivedBrightness(), 0.1f);
    EXPECT_GT (image.getPixelAt (width / 2, (int) std::ceil (innerBox.getY()) + 2).getPerceivedBrightness(), 0.5f);

    juce::Rectangle<int> bounds;
    const auto count = symbolPixels (image, innerBox, bounds);

    if (c.symbolType == 1)
    {
        // Leads reach 0.36 of the inner width to each side of the centre; the windings
        // are 2 * 0.23 of the inner height tall.
        ASSERT_GT (count, 50);
        EXPECT_NEAR ((float) bounds.getX(), innerBox.getCentreX() - 0.36f * innerBox.getWidth(), 1.5f);
        EXPECT_NEAR ((float) bounds.getRight(), innerBox.getCentreX() + 0.36f * innerBox.getWidth(), 1.5f);
        EXPECT_NEAR ((float) bounds.getHeight(), 0.46f * innerBox.getHeight() + 2.0f * s, 2.0f);
        EXPECT_NEAR ((float) bounds.getCentreY(), innerBox.getCentreY(), 1.0f);
    }
    else if (c.symbolType == 2)
    {
        // "BYP", centred (the capitals' ink sits a little above the centre of the line,
        // which leaves room for descenders), well inside the box.
        ASSERT_GT (count, 50);
        EXPECT_NEAR ((float) bounds.getCentreX(), innerBox.getCentreX(), 2.0f);
        EXPECT_NEAR ((float) bounds.getCentreY(), innerBox.getCentreY(), 4.0f);
        EXPECT_TRUE (innerBox.reduced (2.0f).contains (bounds.toFloat()));

        // The symbol is darker when ticked: 0x4d instead of 0x5d at its darkest.
        int darkest = 255;

        for (int y = bounds.getY(); y < bounds.getBottom(); ++y)
            for (int x = bounds.getX(); x < bounds.getRight(); ++x)
                darkest = juce::jmin (darkest, (int) image.getPixelAt (x, y).getRed());

        EXPECT_NEAR (darkest, c.ticked ? 0x4d : 0x5d, 2);
    }
    else
    {
        EXPECT_EQ (count, 0);
    }
}

INSTANTIATE_TEST_SUITE_P (MyLookAndFeel, TickBoxLook, ::testing::Values (
    TickBoxCase { "TransformerIdle", 1, false, false, 0.88f },
    TickBoxCase { "TransformerTicked", 1, true, false, 0.8f },
    TickBoxCase { "BypassIdle", 2, false, false, 0.88f },
    TickBoxCase { "BypassTicked", 2, true, false, 0.8f },
    TickBoxCase { "BypassPressedWhileTicked", 2, true, true, 0.75f },
    TickBoxCase { "NoSymbol", 0, true, false, 0.8f },
    TickBoxCase { "UnknownSymbol", 7, false, true, 0.75f }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (TickBoxLook, PlainToggleButtonGetsTheBoxWithoutSymbol)
{
    MyLookAndFeel look;
    juce::ToggleButton plain ("BYP");
    plain.setButtonText ({});
    plain.setSize (92, 48);
    plain.setToggleState (true, juce::dontSendNotification);
    plain.setLookAndFeel (&look);

    const auto image = renderOverBlack (plain);
    plain.setLookAndFeel (nullptr);

    const auto innerBox = juce::Rectangle<float> (92.0f, 48.0f).withSizeKeepingCentre (0.8f * 92.0f, 0.8f * 48.0f);
    juce::Rectangle<int> bounds;
    EXPECT_EQ (symbolPixels (image, innerBox, bounds), 0);
    EXPECT_EQ (image.getPixelAt (46, 24).getARGB(), 0xffffffffu);
}

//==============================================================================
/** A bubble with nothing inside, to be drawn by a look-and-feel. */
struct EmptyBubble : public juce::BubbleComponent
{
    void getContentSize (int& w, int& h) override { w = 60; h = 20; }
    void paintContent (juce::Graphics&, int, int) override {}
};

TEST (BubbleLook, BlackBodyWithGreyOutlineAndNoShadow)
{
    MyLookAndFeel look;
    EmptyBubble bubble;
    ASSERT_NE (bubble.getComponentEffect(), nullptr) << "the framework's bubble starts with a shadow";

    look.setComponentEffectForBubbleComponent (bubble);
    EXPECT_EQ (bubble.getComponentEffect(), nullptr);

    juce::Image image (juce::Image::ARGB, 60, 20, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        look.drawBubble (g, bubble, { 30.0f, -5.0f }, { 0.0f, 0.0f, 60.0f, 20.0f });
    }

    // The outline, one pixel wide, runs along the body's edge; the rest is black.
    for (const auto edge : { juce::Point<int> (0, 10), juce::Point<int> (59, 10), juce::Point<int> (30, 0), juce::Point<int> (30, 19) })
        EXPECT_EQ (image.getPixelAt (edge.x, edge.y).getARGB(), 0xff7f7f7fu) << edge.toString();

    EXPECT_TRUE (renderTest::regionIsUniform (image, { 1, 1, 58, 18 }, juce::Colours::black));
}

TEST (BubbleLook, SliderTextBoxIsBlackWithGreyOutline)
{
    MyLookAndFeel look;
    juce::Slider slider;
    slider.setLookAndFeel (&look);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, true, 60, 20);
    slider.setSize (100, 60);

    const auto image = renderOverBlack (slider);
    slider.setLookAndFeel (nullptr);

    // The text box is 60 by 20, centred at the bottom: outline at its edge, black inside
    // apart from the value text in the middle.
    EXPECT_EQ (image.getPixelAt (20, 50).getARGB(), 0xff7f7f7fu);
    EXPECT_EQ (image.getPixelAt (22, 50).getARGB(), 0xff000000u);
}

//==============================================================================
/** Every widget of the panel at its panel size, with the look set once on their parent as the
    panel does. Each must draw with that look wherever it sits: its area of the whole picture
    equals the widget drawn alone with the look set on itself, and (but for the meters, which
    draw themselves) differs from the framework's own look. The picture, at three times its
    size, stays in the test output for a person to look at.
*/
TEST (WidgetGallery, EveryWidgetDrawsWithThePanelsLookFromItsParent)
{
    MyLookAndFeel look;
    juce::Component gallery;
    gallery.setSize (520, 330);
    gallery.setLookAndFeel (&look);
    juce::OwnedArray<juce::Component> widgets;

    const auto addKnob = [&] (int x, int y, int w, int h, double value)
    {
        auto* knob = new MySlider ("knob");
        widgets.add (knob);
        knob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob->setRange (0.0, 1.0);
        knob->setValue (value, juce::dontSendNotification);
        knob->setBounds (x, y, w, h);
        gallery.addAndMakeVisible (knob);
    };

    for (int i = 0; i < 3; ++i)
    {
        addKnob (10 + 120 * i, 10, 111, 112, 0.5 * i);
        addKnob (380 + 45 * (i % 3), 10 + 0 * i, 31, 32, 0.5 * i);
        addKnob (10 + 80 * i, 130, 71, 72, 0.5 * i);
    }

    for (int i = 0; i < 3; ++i)
    {
        auto* toggleSwitch = new juce::Slider ("switch");
        widgets.add (toggleSwitch);
        toggleSwitch->setSliderStyle (juce::Slider::LinearVertical);
        toggleSwitch->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        toggleSwitch->setRange (0.0, 2.0, 1.0);
        toggleSwitch->setValue (i, juce::dontSendNotification);
        toggleSwitch->setBounds (260 + 45 * i, 140, 39, 48);
        gallery.addAndMakeVisible (toggleSwitch);
    }

    for (int i = 0; i < 4; ++i)
    {
        auto* toggle = new MyToggleButton ({});
        widgets.add (toggle);
        toggle->setName ("toggle");
        toggle->symbolType = 1 + i / 2;
        toggle->setToggleState (i % 2 == 1, juce::dontSendNotification);
        toggle->setBounds (10 + 60 * i, 220, 46, 24);
        gallery.addAndMakeVisible (toggle);
    }

    static std::atomic<float> level { 0.3f }, reduction { 0.5f };
    level = 0.3f;
    reduction = 0.5f;

    for (int i = 0; i < 2; ++i)
    {
        auto* meter = new Meter();
        widgets.add (meter);
        meter->setName ("meter");
        meter->gainReductionMode = i == 1;
        meter->levelSource = i == 0 ? &level : &reduction;
        meter->setBounds (420 + 45 * i, 60, 30, 112);
        gallery.addAndMakeVisible (meter);
    }

    // Painting a meter decays its shared level, so each picture starts from the same levels.
    const auto snapshot = [&] (juce::Component& component, juce::Rectangle<int> area)
    {
        level = 0.3f;
        reduction = 0.5f;
        return component.createComponentSnapshot (area, true, 1.0f);
    };

    const auto sameImage = [] (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                    return false;

        return true;
    };

    juce::LookAndFeel_V4 frameworkLook;

    for (auto* w : widgets)
    {
        const auto inGallery = snapshot (gallery, w->getBounds());

        w->setLookAndFeel (&look);
        const auto alone = snapshot (*w, w->getLocalBounds());
        w->setLookAndFeel (&frameworkLook);
        const auto withFrameworkLook = snapshot (*w, w->getLocalBounds());
        w->setLookAndFeel (nullptr);

        EXPECT_TRUE (sameImage (inGallery, alone)) << w->getName() << " at " << w->getBounds().toString();
        EXPECT_FALSE (renderTest::regionIsUniform (inGallery, inGallery.getBounds(), juce::Colours::transparentBlack))
            << w->getName() << " at " << w->getBounds().toString();

        if (dynamic_cast<Meter*> (w) == nullptr)
        {
            EXPECT_FALSE (sameImage (inGallery, withFrameworkLook)) << w->getName() << " at " << w->getBounds().toString();
        }
    }

    const auto image = [&]
    {
        level = 0.3f;
        reduction = 0.5f;
        juce::Image picture (juce::Image::RGB, 520 * 3, 330 * 3, true);
        juce::Graphics g (picture);
        g.addTransform (juce::AffineTransform::scale (3.0f));
        g.fillAll (juce::Colour (0xff9f0f11));

        EmptyBubble bubble;
        juce::Graphics::ScopedSaveState state (g);
        gallery.paintEntireComponent (g, false);
        look.drawBubble (g, bubble, {}, { 260.0f, 220.0f, 70.0f, 20.0f });
        g.setColour (juce::Colours::lightgrey);
        g.setFont (12.0f);
        g.drawText ("0.5 dB", juce::Rectangle<int> (260, 220, 70, 20), juce::Justification::centred);
        return picture;
    }();

    for (auto* w : widgets)
        w->setLookAndFeel (nullptr);
    gallery.setLookAndFeel (nullptr);

    renderTest::savePng (image, "widgets");
}
