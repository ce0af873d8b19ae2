#include <gtest/gtest.h>

#include "gui/Meter.h"
#include "RenderTestHelpers.h"

#include <cmath>
#include <vector>

// The panel's meters are 30 by 112 pixels.
static constexpr int panelMeterWidth = 30;
static constexpr int panelMeterHeight = 112;

//==============================================================================
TEST (MeterLayout, PanelSizeGivesSevenSegmentsWithTheTableOfLabelsAndColours)
{
    const auto layout = Meter::getLayout (panelMeterWidth, panelMeterHeight);

    EXPECT_EQ (layout.numSegments, 7);
    EXPECT_TRUE (layout.vertical);
    EXPECT_FLOAT_EQ (layout.pitch, 15.0f);
    EXPECT_FLOAT_EQ (layout.ringDiameter, 11.75f);
    EXPECT_FLOAT_EQ (layout.lampDiameter, 9.4f);
    EXPECT_EQ (layout.labelSize, 15);
    EXPECT_FLOAT_EQ (layout.labelFontHeight, 9.4f);

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (layout.getLabelBox (i), juce::Rectangle<int> (15, 15 * i, 15, 15)) << "segment " << i;

    const char* levelLabels[] = { "-0", "-6", "-12", "-18", "-24", "-30", "-36" };
    const char* reductionLabels[] = { "-3", "-6", "-9", "-12", "-15", "-18", "-21" };
    const juce::uint32 levelColours[] = { 0xffff0000, 0xffffa500, 0xff00aa00, 0xff00aa00, 0xff00aa00, 0xff00aa00, 0xff00aa00 };

    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (Meter::getLabel (i, false), levelLabels[i]);
        EXPECT_FLOAT_EQ (Meter::getThreshold (i, false), -6.0f * (float) i);
        EXPECT_EQ (Meter::getLampColour (i, false, true).getARGB(), levelColours[i]);

        EXPECT_EQ (Meter::getLabel (i, true), reductionLabels[i]);
        EXPECT_FLOAT_EQ (Meter::getThreshold (i, true), -3.0f * (float) (i + 1));
        EXPECT_EQ (Meter::getLampColour (i, true, true).getARGB(), 0xff00aa00u);
    }

    // Unlit lamps: each channel divided by 1.99, truncated.
    EXPECT_EQ (Meter::getLampColour (0, false, false).getARGB(), 0xff800000u);
    EXPECT_EQ (Meter::getLampColour (1, false, false).getARGB(), 0xff805200u);
    EXPECT_EQ (Meter::getLampColour (3, true, false).getARGB(), 0xff005500u);
}

//==============================================================================
/** Draws a meter at its own size over opaque white and returns the picture. */
static juce::Image paintMeter (Meter& meter)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, meter.getWidth()), juce::jmax (1, meter.getHeight()), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    meter.paint (g);
    return image;
}

/** The colour that the lamp's radial gradient has at the lamp's centre, half way from
    its top colour to its end colour.
*/
static juce::Colour expectedLampCentre (int segment, bool gainReductionMode, bool lit)
{
    const auto colour = Meter::getLampColour (segment, gainReductionMode, lit);
    return colour.interpolatedWith (colour.darker (lit ? 0.2f : 0.8f), 0.5f);
}

/** Which lamps the picture shows as lit, told by the pixel at each lamp's centre. */
static std::vector<bool> litLampsInPicture (const juce::Image& image, bool gainReductionMode, int numSegments,
                                            std::function<juce::Point<float> (int)> lampCentre)
{
    std::vector<bool> lit;

    for (int i = 0; i < numSegments; ++i)
    {
        const auto c = lampCentre (i);
        const auto pixel = image.getPixelAt ((int) c.x, (int) c.y);
        const auto onColour = expectedLampCentre (i, gainReductionMode, true);
        const auto offColour = expectedLampCentre (i, gainReductionMode, false);

        // The gradient varies by a few levels across one pixel, so allow that much.
        const auto isOn = renderTest::coloursClose (pixel, onColour, 8);
        const auto isOff = renderTest::coloursClose (pixel, offColour, 8);
        EXPECT_NE (isOn, isOff) << "lamp " << i << " is neither clearly lit nor unlit: " << pixel.toString();
        lit.push_back (isOn);
    }

    return lit;
}

/** Lamp centres of a vertical meter: a quarter of the width across, pitch * i + ring / 2 down. */
static juce::Point<float> verticalLampCentre (int width, float pitch, float ring, int segment)
{
    return { (float) width / 4.0f, pitch * (float) segment + ring / 2.0f };
}

struct LitCase
{
    const char* name;
    bool gainReductionMode;
    int height;                 // 112: the panel's 7 segments; taller meters reach -48 dB
    float level;
    std::vector<bool> expected; // top segment first

    friend void PrintTo (const LitCase& c, std::ostream* os) { *os << c.name; }
};

class MeterLitLamps : public ::testing::TestWithParam<LitCase> {};

TEST_P (MeterLitLamps, PaintLightsTheLampsThatTheLevelReaches)
{
    const auto& c = GetParam();
    std::atomic<float> shared { c.level };

    Meter meter;
    meter.gainReductionMode = c.gainReductionMode;
    meter.levelSource = &shared;
    meter.setSize (panelMeterWidth, c.height);

    const auto layout = Meter::getLayout (panelMeterWidth, c.height);
    ASSERT_EQ (layout.numSegments, (int) c.expected.size());

    const auto image = paintMeter (meter);
    const auto lit = litLampsInPicture (image, c.gainReductionMode, layout.numSegments, [&] (int i)
    {
        return verticalLampCentre (panelMeterWidth, 15.0f, 11.75f, i);
    });

    EXPECT_EQ (lit, c.expected);
}

INSTANTIATE_TEST_SUITE_P (Meter, MeterLitLamps, ::testing::Values (
    LitCase { "LevelFullScaleLightsAll", false, 112, 1.0f, { true, true, true, true, true, true, true } },
    LitCase { "LevelAboveFullScaleLightsAll", false, 112, 4.0f, { true, true, true, true, true, true, true } },
    // 0.5 is -6.02 dB: just short of the "-6" lamp.
    LitCase { "LevelHalfLightsFromMinus12Down", false, 112, 0.5f, { false, false, true, true, true, true, true } },
    LitCase { "LevelZeroLightsNone", false, 112, 0.0f, { false, false, false, false, false, false, false } },
    LitCase { "LevelNegativeLightsNone", false, 112, -0.5f, { false, false, false, false, false, false, false } },
    LitCase { "LevelNaNLightsNone", false, 112, std::numeric_limits<float>::quiet_NaN(), { false, false, false, false, false, false, false } },
    // 9 segments: the last threshold is -48 dB, which the floor reaches exactly.
    LitCase { "LevelOnTheFloorThresholdLightsIt", false, 135, 0.0f, { false, false, false, false, false, false, false, false, true } },
    LitCase { "ReductionNoneLightsNone", true, 112, 1.0f, { false, false, false, false, false, false, false } },
    LitCase { "ReductionHalfLightsMinus3AndMinus6", true, 112, 0.5f, { true, true, false, false, false, false, false } },
    LitCase { "ReductionTotalLightsAll", true, 112, 0.0f, { true, true, true, true, true, true, true } },
    // 16 segments: the last threshold is -48 dB, which the floor reaches exactly.
    LitCase { "ReductionOnTheFloorThresholdLightsIt", true, 240, 0.0f, std::vector<bool> (16, true) }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (MeterLitLamps, LevelExactlyOnAThresholdLightsThatSegmentInBothModes)
{
    // A level whose dB value is exactly -6 in float arithmetic.
    auto level = std::pow (10.0f, -6.0f / 20.0f);

    for (int step = 0; step < 64 && 20.0f * std::log10 (level) != -6.0f; ++step)
        level = std::nextafter (level, 20.0f * std::log10 (level) < -6.0f ? 1.0f : 0.0f);

    ASSERT_EQ (Meter::levelToDecibels (level), -6.0f);

    EXPECT_TRUE (Meter::isLit (-6.0f, 1, false));
    EXPECT_TRUE (Meter::isLit (-6.0f, 1, true));
    EXPECT_FALSE (Meter::isLit (std::nextafter (-6.0f, -7.0f), 1, false));
    EXPECT_FALSE (Meter::isLit (std::nextafter (-6.0f, 0.0f), 1, true));

    for (const bool gainReduction : { false, true })
    {
        std::atomic<float> shared { level };
        Meter meter;
        meter.gainReductionMode = gainReduction;
        meter.levelSource = &shared;
        meter.setSize (panelMeterWidth, panelMeterHeight);

        const auto image = paintMeter (meter);
        const auto lit = litLampsInPicture (image, gainReduction, 7, [] (int i)
        {
            return verticalLampCentre (panelMeterWidth, 15.0f, 11.75f, i);
        });

        // "-6" is segment 1 in both modes.
        EXPECT_TRUE (lit[1]) << (gainReduction ? "gain reduction" : "level");
        EXPECT_EQ (lit[0], gainReduction);
        EXPECT_EQ (lit[2], ! gainReduction);
    }
}

//==============================================================================
TEST (MeterDecay, TwoPaintsWithoutNewAudioLeaveEToTheMinus8InLevelMode)
{
    std::atomic<float> shared { 0.7f };
    Meter meter;
    meter.levelSource = &shared;
    meter.setSize (panelMeterWidth, panelMeterHeight);

    paintMeter (meter);
    EXPECT_FLOAT_EQ (shared.load(), 0.7f * std::exp (-4.0f));

    paintMeter (meter);
    EXPECT_NEAR (shared.load(), 0.7f * std::exp (-8.0f), 1.0e-9f);
}

TEST (MeterDecay, StoppedStreamOnAGainReductionMeterFadesToNoReduction)
{
    // The last block reduced by 6 dB; then no more blocks arrive.
    std::atomic<float> shared { 0.5f };
    Meter meter;
    meter.gainReductionMode = true;
    meter.levelSource = &shared;
    meter.setSize (panelMeterWidth, panelMeterHeight);

    const auto lampCentre = [] (int i) { return verticalLampCentre (panelMeterWidth, 15.0f, 11.75f, i); };

    auto image = paintMeter (meter);
    EXPECT_EQ (litLampsInPicture (image, true, 7, lampCentre),
               (std::vector<bool> { true, true, false, false, false, false, false }));
    EXPECT_NEAR (shared.load(), 1.0f - 0.5f * std::exp (-4.0f), 1.0e-6f);

    image = paintMeter (meter);
    EXPECT_EQ (litLampsInPicture (image, true, 7, lampCentre), std::vector<bool> (7, false));
    EXPECT_NEAR (shared.load(), 1.0f - 0.5f * std::exp (-8.0f), 1.0e-6f);

    // A stream that stopped after a silent block (gain 0) shows no reduction from the
    // second paint on, instead of every lamp forever.
    shared = 0.0f;
    paintMeter (meter);
    image = paintMeter (meter);
    EXPECT_EQ (litLampsInPicture (image, true, 7, lampCentre), std::vector<bool> (7, false));
}

TEST (MeterDecay, TimerRepaintsEvery40Milliseconds)
{
    Meter meter;
    EXPECT_TRUE (meter.isTimerRunning());
    EXPECT_EQ (meter.getTimerInterval(), 40);
}

//==============================================================================
TEST (MeterGeometry, SquareMeterIsHorizontalWithTwoSegments)
{
    std::atomic<float> shared { 1.0f };
    Meter meter;
    meter.levelSource = &shared;
    meter.setSize (30, 30);

    const auto layout = Meter::getLayout (30, 30);
    EXPECT_EQ (layout.numSegments, 2);
    EXPECT_FALSE (layout.vertical);

    // Lamps side by side a quarter of the height down, labels in the lower half.
    const auto image = paintMeter (meter);
    const auto lit = litLampsInPicture (image, false, 2, [] (int i)
    {
        return juce::Point<float> (15.0f * (float) i + 11.75f / 2.0f, 30.0f / 4.0f);
    });
    EXPECT_EQ (lit, (std::vector<bool> { true, true }));
    EXPECT_EQ (layout.getLabelBox (1), juce::Rectangle<int> (15, 15, 15, 15));

    // Labels in the lower half, starting at half the height; nothing right of the last ring.
    EXPECT_FALSE (renderTest::regionIsUniform (image, { 0, 15, 30, 15 }, juce::Colours::white));
    EXPECT_TRUE (renderTest::regionIsUniform (image, { 28, 0, 2, 14 }, juce::Colours::white));
}

TEST (MeterGeometry, ZeroSizedMeterDrawsNothing)
{
    for (const auto size : { juce::Point<int> (0, 112), juce::Point<int> (30, 0), juce::Point<int> (0, 0) })
    {
        EXPECT_EQ (Meter::getLayout (size.x, size.y).numSegments, 0);

        std::atomic<float> shared { 1.0f };
        Meter meter;
        meter.levelSource = &shared;
        meter.setSize (size.x, size.y);

        // Draw into a larger picture: nothing may appear anywhere.
        juce::Image image (juce::Image::ARGB, 40, 120, true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colours::white);
            meter.paint (g);
        }
        EXPECT_TRUE (renderTest::regionIsUniform (image, image.getBounds(), juce::Colours::white));
    }
}

TEST (MeterGeometry, NullSourceDrawsNothingAndTouchesNothing)
{
    // The meter keeps no level and no source of its own: once its source is taken away it draws
    // nothing, and the value it showed before is neither read nor decayed any more.
    std::atomic<float> formerSource { 1.0f };
    Meter meter;
    meter.levelSource = &formerSource;
    meter.setSize (panelMeterWidth, panelMeterHeight);

    const auto lit = paintMeter (meter);
    EXPECT_FALSE (renderTest::regionIsUniform (lit, lit.getBounds(), juce::Colours::white));
    const auto decayed = formerSource.load();
    ASSERT_LT (decayed, 1.0f);

    meter.levelSource = nullptr;

    for (int i = 0; i < 3; ++i)
    {
        meter.timerCallback();
        const auto image = paintMeter (meter);
        EXPECT_TRUE (renderTest::regionIsUniform (image, image.getBounds(), juce::Colours::white));
    }

    EXPECT_EQ (formerSource.load(), decayed);
}

TEST (MeterGeometry, RingsAreBlackAndLabelsSitRightOfTheLamps)
{
    std::atomic<float> shared { 0.0f };
    Meter meter;
    meter.levelSource = &shared;
    meter.setSize (panelMeterWidth, panelMeterHeight);
    const auto image = paintMeter (meter);

    for (int i = 0; i < 7; ++i)
    {
        // Between lamp and ring edge, on the horizontal through the centre: black ring.
        const auto ringPixel = image.getPixelAt (2, (int) (15.0f * (float) i + 5.875f));
        EXPECT_LT (ringPixel.getBrightness(), 0.2f) << "segment " << i;

        // Some label text in the right half of the segment's row, none in the gap between
        // ring and label.
        EXPECT_FALSE (renderTest::regionIsUniform (image, { 15, 15 * i, 15, 15 }, juce::Colours::white)) << "segment " << i;
        EXPECT_TRUE (renderTest::regionIsUniform (image, { 14, 15 * i, 1, 15 }, juce::Colours::white)) << "segment " << i;
    }
}
