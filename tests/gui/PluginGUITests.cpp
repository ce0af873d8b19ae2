/*
 * Checks the plugin's panel against fixed tables: its children by creation order, how each control
 * is bound to the processor's parameters, its teardown order and the pixels of its own painted
 * layer. Each test gets a fresh processor and a panel built on it in SetUp, so controls start at a
 * fresh program's values. The componentCases rows drive per-child checks, and getControlCases
 * keeps only the rows with a parameter ID. Controls are read and moved as proportions from 0 to 1,
 * so one tolerance fits knobs, switches and toggles alike. The paint tests render the panel and
 * compare sampled pixels with the background, the band colour and the textCases rectangles.
 */
#include <gtest/gtest.h>

#include "gui/PluginGUI.h"
#include "processor/PluginProcessor.h"

// Everything here runs on the message thread, where a parameter change reaches its control
// synchronously, so no message loop has to be pumped.

namespace
{
    // Picks which type-specific branch of KindNameBoundsAndTooltip runs for a row.
    enum class Kind { label, toggle, knob, switchControl, meter };

    /** One child of the panel, at its index among the panel's children (its creation order). */
    struct ComponentCase
    {
        // Used with getChildComponent, so the rows depend on the order in which the panel adds its
        // children; adding or reordering a child shifts every later row.
        int index;
        const char* member;
        Kind kind;
        const char* componentName;
        juce::Rectangle<int> bounds;
        // Rows with nullptr here are left out of getControlCases and of the destruction probe.
        const char* parameterID;      // nullptr: not bound
        // Compared with getTooltip(); a child that is not a TooltipClient is expected to give the
        // empty string.
        const char* tooltip;          // "" for none
        // Compared with the knob's text value suffix; switches are expected to have none.
        const char* popupSuffix;      // knobs only
        // Compared with getControlProportion to within 1e-5, and fed to oppositeEnd to pick a
        // value that is surely different.
        float initialProportion;      // position of a fresh program's value, 0 bottom to 1 top
        // Compared with getTextFromValue on the knob's current value, so it includes the suffix.
        const char* initialValueText; // what a knob's value popup shows for that value
    };

    // The component name can differ from the member, as for compAmount, softSaturation and the two
    // meters, and makerLabel reuses the name "nameLabel"; the tests check names exactly as listed.
    const ComponentCase componentCases[] = {
        {  0, "nameLabel", Kind::label, "nameLabel", { 72, 168, 238, 72 }, nullptr, "", "", 0, "" },
        {  1, "transformerActive", Kind::toggle, "transformerActive", { 104, 160, 46, 24 }, "tract",
           "Enable input transformer.", "", 0.0f, "" },
        {  2, "transformerTune", Kind::knob, "transformerTune", { 96, 192, 31, 32 }, "tun",
           "Change transformer tuning (involves high-pass filtering).", " Hz", 8.5f / 70.0f, "18.5 Hz" },
        {  3, "impedence", Kind::knob, "impedence", { 96, 56, 71, 72 }, "imp",
           "Change input impedance from low to high Z.", "", 0.0f, "0.00" },
        {  4, "saturation", Kind::knob, "saturation", { 184, 32, 111, 112 }, "gain",
           "Input saturation, the dynamic behavior will let transients pass through.", " dB", 0.0f, "0.00 dB" },
        {  5, "powerCap", Kind::knob, "powerCap", { 192, 152, 31, 32 }, "caps",
           "Power capacitor tuning scale (acts like a saturation attack time).", "", 0.5f, "1.000" },
        {  6, "biasCap", Kind::knob, "biasCap", { 192, 192, 31, 32 }, "bias",
           "Bias capacitor tuning scale (acts like a saturation release time).", "", 1.0f, "1.000" },
        {  7, "dryWet", Kind::knob, "dryWet", { 312, 56, 71, 72 }, "dw",
           "Dry/wet saturation control.", "", 1.0f, "1.00" },
        {  8, "hpf", Kind::knob, "hpf", { 416, 56, 71, 72 }, "hpf",
           "Low-cut frequency (off when set to 20 Hz).", " Hz", 0.0f, "20 Hz" },
        {  9, "air", Kind::knob, "air", { 416, 152, 71, 72 }, "air",
           "High-shelf gain.", " dB", 0.5f, "0.0 dB" },
        { 10, "outGain", Kind::knob, "outGain", { 816, 32, 111, 112 }, "out",
           "Output gain.", " dB", 0.5f, "0.0 dB" },
        { 11, "threshold", Kind::knob, "threshold", { 584, 56, 71, 72 }, "thres",
           "Compressor threshold. Compressor is before EQ!", " dB", 1.0f, "0.0 dB" },
        { 12, "compAmount", Kind::knob, "comp amount", { 672, 56, 71, 72 }, "amt",
           "Compression amount (from 1:1 to brick wall limiting). Compressor is before EQ!", "", 0.0f, "0.00" },
        { 13, "release", Kind::switchControl, "release", { 648, 176, 39, 48 }, "reles",
           "Compression release.", "", 0.5f, "" },
        { 14, "attack", Kind::switchControl, "attack", { 576, 176, 39, 48 }, "attak",
           "Compression attack.", "", 1.0f, "" },
        { 15, "bypass", Kind::toggle, "bypass", { 848, 160, 46, 24 }, "byp",
           "Bypass.", "", 0.0f, "" },
        { 16, "softSaturation", Kind::switchControl, "Soft saturation", { 304, 176, 39, 48 }, "soft",
           "Toggle between soft and hard saturation.", "", 0.0f, "" },
        { 17, "chLink", Kind::switchControl, "chLink", { 720, 176, 39, 48 }, "lnk",
           "Toggle between independent channel compression and linked channel compression.", "", 1.0f, "" },
        { 18, "grMeter", Kind::meter, "GR", { 776, 48, 30, 112 }, nullptr, "", "", 0, "" },
        { 19, "outLevelMeter", Kind::meter, "OutLevel", { 936, 48, 30, 112 }, nullptr, "", "", 0, "" },
        { 20, "lift", Kind::knob, "lift", { 488, 104, 71, 72 }, "lift",
           "Bass lift.", " dB", 0.0f, "0.0 dB" },
        { 21, "makerLabel", Kind::label, "nameLabel", { 792, 192, 174, 40 }, nullptr, "", "", 0, "" },
    };

    // Must match both the row count above and the panel's child count; the ASSERT in
    // KindNameBoundsAndTooltip stops before child() is asked for a missing index.
    constexpr int numChildren = 22;

    // Lets googletest print a failing row by its member name instead of dumping the struct's
    // bytes.
    void PrintTo (const ComponentCase& c, std::ostream* os) { *os << c.member; }

    /** The rows of the controls, the children bound to a parameter. */
    std::vector<ComponentCase> getControlCases()
    {
        // Returned by value because ValuesIn needs a container that lives through instantiation;
        // rows stay in table order.
        std::vector<ComponentCase> controls;
        for (const auto& c : componentCases)
            if (c.parameterID != nullptr)
                controls.push_back (c);
        return controls;
    }

    /** Where a control stands, 0 at its bottom (or off) to 1 at its top (or on). */
    double getControlProportion (juce::Component& control)
    {
        // Goes through the slider's own range and skew, so the result matches the parameter's
        // normalised value only while the slider's range equals the parameter's, which
        // ShowsAFreshProgramsValue checks.
        if (auto* slider = dynamic_cast<juce::Slider*> (&control))
            return slider->valueToProportionOfLength (slider->getValue());

        // A button can only be at one end: 1 when on, 0 when off.
        if (auto* button = dynamic_cast<juce::Button*> (&control))
            return button->getToggleState() ? 1.0 : 0.0;

        // -1 lies outside 0 to 1, so any proportion check made after this failure also fails.
        ADD_FAILURE() << control.getName() << " is not a control";
        return -1.0;
    }

    /** Moves a control as the user would, with synchronous notification. */
    void setControlProportion (juce::Component& control, double proportion)
    {
        // Synchronous notification makes the attachment update the parameter before setValue
        // returns, which the checks straight after need with no message loop running.
        if (auto* slider = dynamic_cast<juce::Slider*> (&control))
            slider->setValue (slider->proportionOfLengthToValue (proportion), juce::sendNotificationSync);
        else if (auto* button = dynamic_cast<juce::Button*> (&control))
            button->setToggleState (proportion >= 0.5, juce::sendNotificationSync);
    }

    /** The far end from a value: 1 for values in the lower half, 0 otherwise. */
    float oppositeEnd (float proportion) { return proportion < 0.5f ? 1.0f : 0.0f; }

    // processor is declared before panel, so the panel, which holds references to the processor
    // and its state, is destroyed first.
    class PluginGUITest : public ::testing::Test
    {
    protected:
        // Builds the panel after the processor is complete; the destruction test resets it by hand
        // to watch teardown.
        void SetUp() override { panel = std::make_unique<PluginGUI> (processor, processor.apvts); }

        // index is the creation-order position from componentCases.
        juce::Component& child (int index)
        {
            auto* c = panel->getChildComponent (index);
            jassert (c != nullptr);
            return *c;
        }

        // Looks up by the parameter ID in the processor's state; the returned reference lives as
        // long as the processor.
        juce::RangedAudioParameter& parameter (const char* id)
        {
            auto* p = processor.apvts.getParameter (id);
            jassert (p != nullptr);
            return *p;
        }

        HalvaneAudioProcessor processor;
        std::unique_ptr<PluginGUI> panel;
    };

    // Runs once per componentCases row, bound or not.
    class PluginGUIComponentTest : public PluginGUITest,
                                   public ::testing::WithParamInterface<ComponentCase>
    {
    };

    // A separate type so it can be instantiated with only the bound rows from getControlCases.
    class PluginGUIControlTest : public PluginGUIComponentTest
    {
    };
}

TEST_F (PluginGUITest, HasTheFixedSizeAndTheLookOfItsOwn)
{
    EXPECT_EQ (panel->getWidth(), 980);
    EXPECT_EQ (panel->getHeight(), 240);
    // Also guards the fixed indices used by child() in the other tests.
    EXPECT_EQ (panel->getNumChildComponents(), numChildren);
    // The panel's look must be a MyLookAndFeel; every child is later required to inherit it.
    EXPECT_NE (dynamic_cast<MyLookAndFeel*> (&panel->getLookAndFeel()), nullptr);
}

TEST_P (PluginGUIComponentTest, KindNameBoundsAndTooltip)
{
    const auto& expected = GetParam();
    // Stops here if the count is wrong, so child() is never asked for an index that does not
    // exist.
    ASSERT_EQ (panel->getNumChildComponents(), numChildren);
    auto& c = child (expected.index);

    EXPECT_EQ (c.getName(), juce::String (expected.componentName));
    EXPECT_EQ (c.getBounds(), expected.bounds);
    EXPECT_TRUE (c.isVisible());

    // Children that are not tooltip clients, such as the meters, are expected to have the row's
    // empty tooltip.
    auto* tooltipClient = dynamic_cast<juce::TooltipClient*> (&c);
    EXPECT_EQ (tooltipClient != nullptr ? tooltipClient->getTooltip() : juce::String(),
               juce::String (expected.tooltip));

    // Every child draws with the panel's look, none with one of its own.
    EXPECT_NE (dynamic_cast<MyLookAndFeel*> (&c.getLookAndFeel()), nullptr);

    switch (expected.kind)
    {
        case Kind::knob:
        {
            // Knobs must be MySlider, a rotary without a text box; the value is seen only through
            // the popup suffix.
            auto* knob = dynamic_cast<MySlider*> (&c);
            ASSERT_NE (knob, nullptr);
            EXPECT_EQ (knob->getSliderStyle(), juce::Slider::RotaryVerticalDrag);
            EXPECT_EQ (knob->getTextBoxPosition(), juce::Slider::NoTextBox);
            EXPECT_EQ (knob->getTextValueSuffix(), juce::String (expected.popupSuffix));
            break;
        }
        case Kind::switchControl:
        {
            // Switches are sliders too, but plain juce::Slider and never MySlider, drawn as
            // vertical linear sliders.
            auto* control = dynamic_cast<juce::Slider*> (&c);
            ASSERT_NE (control, nullptr);
            EXPECT_EQ (dynamic_cast<MySlider*> (&c), nullptr);
            EXPECT_EQ (control->getSliderStyle(), juce::Slider::LinearVertical);
            EXPECT_EQ (control->getTextBoxPosition(), juce::Slider::NoTextBox);
            EXPECT_EQ (control->getTextValueSuffix(), juce::String());
            break;
        }
        case Kind::toggle:
        {
            // symbolType is 2 for the bypass toggle and 1 for every other toggle; the button
            // itself shows no text.
            auto* toggle = dynamic_cast<MyToggleButton*> (&c);
            ASSERT_NE (toggle, nullptr);
            EXPECT_EQ (toggle->getButtonText(), juce::String());
            EXPECT_EQ (toggle->symbolType, juce::String (expected.member) == "bypass" ? 2 : 1);
            break;
        }
        case Kind::meter:
        {
            // Meters are wired by address to the processor's atomic meter values; the GR meter is
            // the only one in gain-reduction mode.
            auto* meter = dynamic_cast<Meter*> (&c);
            ASSERT_NE (meter, nullptr);
            const bool isGainReduction = juce::String (expected.member) == "grMeter";
            EXPECT_EQ (meter->gainReductionMode, isGainReduction);
            EXPECT_EQ (meter->levelSource, isGainReduction ? &processor.gainReductionMeterValue
                                                           : &processor.outputLevelMeterValue);
            break;
        }
        case Kind::label:
        {
            // Both labels are read-only captions in bold sans serif with a translucent yellow text
            // colour.
            auto* label = dynamic_cast<juce::Label*> (&c);
            ASSERT_NE (label, nullptr);
            EXPECT_FALSE (label->isEditableOnSingleClick());
            EXPECT_FALSE (label->isEditableOnDoubleClick());
            EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colour (0x6cf7db5c));
            EXPECT_EQ (label->getFont().getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
            EXPECT_EQ (label->getFont().getTypefaceStyle(), juce::String ("Bold"));
            break;
        }
    }
}

// Checks each bound control against a fresh program, in value and, for sliders, in range.
TEST_P (PluginGUIControlTest, ShowsAFreshProgramsValue)
{
    const auto& expected = GetParam();

    auto& control = child (expected.index);
    EXPECT_NEAR (getControlProportion (control), expected.initialProportion, 1e-5) << expected.member;

    if (auto* slider = dynamic_cast<juce::Slider*> (&control))
    {
        const auto range = parameter (expected.parameterID).getNormalisableRange();
        // The slider's range must equal the parameter's normalisable range, or proportions on the
        // two sides would not agree.
        EXPECT_DOUBLE_EQ (slider->getMinimum(), range.start);
        EXPECT_DOUBLE_EQ (slider->getMaximum(), range.end);

        // A knob's value popup shows the parameter's value text and the suffix.
        if (expected.kind == Kind::knob)
        {
            // For transformerTune, for example, the expected text is "18.5 Hz", the value text
            // followed by the " Hz" suffix.
            EXPECT_EQ (slider->getTextFromValue (slider->getValue()), juce::String (expected.initialValueText));
        }
    }
}

// Checks that a new panel reads the current parameter values, not the defaults.
TEST_P (PluginGUIControlTest, ShowsAValueSetBeforeConstruction)
{
    const auto& expected = GetParam();

    // Destroy the panel first so no attachment is alive to be moved by the change below.
    panel.reset();
    auto& p = parameter (expected.parameterID);
    const float target = oppositeEnd (expected.initialProportion);
    // The value is normalised; setting the far end makes sure it differs from the fresh value.
    p.setValueNotifyingHost (target);

    panel = std::make_unique<PluginGUI> (processor, processor.apvts);
    EXPECT_NEAR (getControlProportion (child (expected.index)), target, 1e-5) << expected.member;
}

// Checks both directions of the binding, then a value in the middle.
TEST_P (PluginGUIControlTest, ControlAndParameterFollowEachOther)
{
    const auto& expected = GetParam();

    auto& control = child (expected.index);
    auto& p = parameter (expected.parameterID);
    const float target = oppositeEnd (expected.initialProportion);

    // Control to parameter: the synchronous move must already show in the parameter.
    setControlProportion (control, target);
    EXPECT_NEAR (p.getValue(), target, 1e-5) << "the control did not move its parameter";

    // Parameter to control: setting the initial value back must move the control back.
    p.setValueNotifyingHost (expected.initialProportion);
    EXPECT_NEAR (getControlProportion (control), expected.initialProportion, 1e-5)
        << "the parameter did not move its control";

    // A middle value: a knob's middle, the middle of a three-position switch, the top of a
    // two-position one (a boolean rounds one half up).
    if (dynamic_cast<juce::Slider*> (&control) != nullptr)
    {
        // The parameter snaps 0.5 to its own steps: a boolean turns it into on, which is 1, and a
        // three-position choice keeps it at 0.5; the control has to match the snapped value.
        p.setValueNotifyingHost (0.5f);
        EXPECT_NEAR (getControlProportion (control), p.convertTo0to1 (p.convertFrom0to1 (0.5f)), 1e-5);
    }
}

// Test names are the member names from the table.
INSTANTIATE_TEST_SUITE_P (AllChildren, PluginGUIComponentTest, ::testing::ValuesIn (componentCases),
                          [] (const auto& info) { return std::string (info.param.member); });

// Only the bound rows; their member names are all different, so the test names are unique.
INSTANTIATE_TEST_SUITE_P (AllControls, PluginGUIControlTest, ::testing::ValuesIn (getControlCases()),
                          [] (const auto& info) { return std::string (info.param.member); });

// Checks text, font height, justification and placement of both labels.
TEST_F (PluginGUITest, ProductNameRunsUpTheLeftEdgeAndMakerLineSitsBottomRight)
{
    auto* name = dynamic_cast<juce::Label*> (&child (0));
    auto* maker = dynamic_cast<juce::Label*> (&child (21));
    ASSERT_NE (name, nullptr);
    ASSERT_NE (maker, nullptr);

    EXPECT_EQ (name->getText(), juce::String ("Quarle"));
    EXPECT_FLOAT_EQ (name->getFont().getHeight(), 68.3f);
    EXPECT_EQ (name->getJustificationType(), juce::Justification (juce::Justification::centred));

    // A quarter turn anticlockwise about the label's bottom left corner (72, 240) stands the
    // 238 by 72 label up along the left edge, over x 0 to 72 and y 2 to 240.
    const auto turned = name->getBounds().toFloat().transformedBy (name->getTransform());
    // The label's bounds run from (72, 168) to (310, 240); turned a quarter turn anticlockwise
    // about (72, 240), they cover x 0 to 72 and y 2 to 240.
    EXPECT_NEAR (turned.getX(), 0.0f, 1e-3f);
    EXPECT_NEAR (turned.getY(), 2.0f, 1e-3f);
    EXPECT_NEAR (turned.getRight(), 72.0f, 1e-3f);
    EXPECT_NEAR (turned.getBottom(), 240.0f, 1e-3f);

    // Reading from bottom to top: the text's start (the label's left edge) is at the bottom.
    float startX = 72.0f, startY = 204.0f;
    // (72, 204) is the middle of the label's left edge, since 168 + 72 / 2 = 204; it should land
    // at the middle of the bottom, at (36, 240).
    name->getTransform().transformPoint (startX, startY);
    EXPECT_NEAR (startX, 36.0f, 1e-3f);
    EXPECT_NEAR (startY, 240.0f, 1e-3f);

    EXPECT_EQ (maker->getText(), juce::String ("Tambrook\nVersion 1.0"));
    EXPECT_FLOAT_EQ (maker->getFont().getHeight(), 14.0f);
    EXPECT_EQ (maker->getJustificationType(), juce::Justification (juce::Justification::centredRight));
    // The maker line is not turned.
    EXPECT_TRUE (maker->getTransform().isIdentity());
}

// A child deleted while an attachment is still alive could have a parameter change reach it, so
// the probe checks the state at the first child deletion.
TEST_F (PluginGUITest, DestructionDetachesTheLookThenEveryAttachmentBeforeAnyChild)
{
    // At the first child's deletion, no look may be attached and no attachment may be alive:
    // a parameter change must then leave every control that still exists where it was.
    struct FirstDeletionProbe : juce::ComponentListener
    {
        // Holds references; the panel is gone once the probe has fired, so panel must not be used
        // after that.
        FirstDeletionProbe (PluginGUI& p, HalvaneAudioProcessor& proc) : panel (p), processor (proc) {}

        // Called for every child as it is deleted; only the first call takes the measurements.
        void componentBeingDeleted (juce::Component& dying) override
        {
            if (fired)
                return;

            fired = true;
            // If the panel still reports its own look here, the look was detached after the
            // children started to go.
            lookStillAttached = dynamic_cast<MyLookAndFeel*> (&panel.getLookAndFeel()) != nullptr;

            for (const auto& c : componentCases)
            {
                auto* control = panel.getChildComponent (c.index);
                // Skips labels and meters, children already gone, and the child being deleted
                // right now.
                if (c.parameterID == nullptr || control == nullptr || control == &dying)
                    continue;

                const auto before = getControlProportion (*control);
                auto* p = processor.apvts.getParameter (c.parameterID);
                // Moves the parameter to its far end; if the control follows, its attachment is
                // still listening.
                p->setValueNotifyingHost (oppositeEnd (p->getValue()));

                if (getControlProportion (*control) != before)
                    stillAttached.add (c.member);
            }
        }

        PluginGUI& panel;
        HalvaneAudioProcessor& processor;
        bool fired = false;
        // Starts true so that, if the probe never fires, this check also fails.
        bool lookStillAttached = true;
        // Member names of controls that still followed their parameter, printed when the test
        // fails.
        juce::StringArray stillAttached;
    };

    FirstDeletionProbe probe (*panel, processor);
    // The probe must be registered on every child, since which child goes first is not known.
    for (auto* c : panel->getChildren())
        c->addComponentListener (&probe);

    // Runs the panel's destructor, and with it the probe, while the probe and the processor still
    // live.
    panel.reset();

    ASSERT_TRUE (probe.fired);
    EXPECT_FALSE (probe.lookStillAttached);
    EXPECT_TRUE (probe.stillAttached.isEmpty()) << probe.stillAttached.joinIntoString (", ");

    // With every control gone, parameter changes reach nothing (checked for stale listeners
    // when run under AddressSanitizer).
    for (auto* p : processor.getParameters())
        p->setValueNotifyingHost (oppositeEnd (p->getValue()));
}

//==============================================================================
// The painted layer.

namespace
{
    // The opaque background that the panel fills outside the band.
    const juce::Colour backgroundColour { 0xff9f0f11 };
    const juce::Colour textColour { 0xffebebeb };

    /** The band's colour: black at alpha 26 of 255 over the background. */
    juce::Colour expectedBandColour()
    {
        // Alpha 0x1a is 26 of 255, so the band is the background darkened by about a tenth.
        return backgroundColour.overlaidWith (juce::Colour (0x1a000000));
    }

    struct TextCase
    {
        // Compared by content; Fast, Slow and Mid appear twice, and the rows differ only by their
        // areas.
        const char* text;
        // The titles start at y -1, so their top row lies above the panel and is clipped.
        juce::Rectangle<int> area;
        float fontHeight;
        // Left-aligned text is checked at its left edge; the other rows are checked at their
        // horizontal centre.
        bool leftAligned;
    };

    void PrintTo (const TextCase& t, std::ostream* os) { *os << t.text; }

    const TextCase textCases[] = {
        { "SATURATION",  { 176,  -1, 126, 27 }, 15.0f, false },
        { "EQ",          { 455,  -1,  68, 27 }, 15.0f, false },
        { "COMPRESSION", { 606,  -1, 128, 27 }, 15.0f, false },
        { "OUTPUT",      { 800,  -1, 141, 27 }, 15.0f, false },
        { "Imp",         { 102,  31,  58, 22 }, 14.0f, false },
        { "Tuning",      { 119, 199,  56, 19 }, 14.0f, false },
        { "Pow cap",     { 222, 159,  56, 20 }, 14.0f, false },
        { "Bias cap",    { 222, 199,  56, 20 }, 14.0f, false },
        { "Soft",        { 342, 175,  38, 16 }, 11.0f, true },
        { "Hard",        { 342, 207,  38, 16 }, 11.0f, true },
        { "HPF",         { 430,  31,  42, 22 }, 14.0f, false },
        { "Air",         { 426, 127,  48, 22 }, 14.0f, false },
        { "Thresh.",     { 590,  31,  58, 22 }, 14.0f, false },
        { "Amount",      { 678,  31,  58, 22 }, 14.0f, false },
        { "Atk",         { 590, 152,  40, 13 }, 14.0f, true },
        { "Rel",         { 662, 152,  40, 13 }, 14.0f, true },
        { "Ch",          { 734, 152,  40, 13 }, 14.0f, true },
        { "GR",          { 767,  23,  43, 22 }, 14.0f, false },
        { "Out",         { 920,  23,  57, 22 }, 14.0f, false },
        { "Blend",       { 318,  31,  58, 22 }, 14.0f, false },
        { "Shape",       { 318, 151,  52, 16 }, 14.0f, true },
        { "Fast",        { 614, 175,  38, 16 }, 11.0f, true },
        { "Slow",        { 614, 207,  38, 16 }, 11.0f, true },
        { "Mid",         { 614, 191,  38, 16 }, 11.0f, true },
        { "Fast",        { 686, 175,  38, 16 }, 11.0f, true },
        { "Slow",        { 686, 207,  38, 16 }, 11.0f, true },
        { "Mid",         { 686, 191,  38, 16 }, 11.0f, true },
        { "Link",        { 758, 175,  38, 16 }, 11.0f, true },
        { "Ind.",        { 758, 207,  38, 16 }, 11.0f, true },
        { "Lift",        { 496,  79,  55, 22 }, 14.0f, false },
    };

    /** A pixel of the light caption text, at least half covered. The labels' translucent
        yellow and the red background stay well below this in green and blue.
    */
    bool isTextPixel (juce::Colour c)
    {
        // The text colour has green and blue 235, the background 15 and 17; a pixel passes only
        // when green and blue are both above 120, which is about half coverage or more.
        return c.getGreen() > 120 && c.getBlue() > 120;
    }

    /** The box around the text pixels inside an area; empty when there are none. */
    juce::Rectangle<int> findTextPixels (const juce::Image& image, juce::Rectangle<int> area)
    {
        // Clipped to the image first, so areas that start above row 0 are safe to scan.
        area = area.getIntersection (image.getBounds());
        // The bounds start inverted, so that the first text pixel found sets all four of them.
        int left = area.getRight(), right = area.getX() - 1, top = area.getBottom(), bottom = area.getY() - 1;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (isTextPixel (image.getPixelAt (x, y)))
                {
                    left = std::min (left, x);
                    right = std::max (right, x);
                    top = std::min (top, y);
                    bottom = std::max (bottom, y);
                }

        // right below left means no pixel was found; otherwise the box includes both end pixels,
        // hence the + 1.
        return right < left ? juce::Rectangle<int>() : juce::Rectangle<int> (left, top, right - left + 1, bottom - top + 1);
    }

    bool coloursMatch (juce::Colour actual, juce::Colour expected, int tolerance)
    {
        // Alpha must be exactly 255: the layers are expected to be fully opaque wherever they are
        // checked.
        return std::abs (actual.getRed() - expected.getRed()) <= tolerance
            && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
            && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance
            && actual.getAlpha() == 255;
    }

    class PluginGUIPaintTest : public PluginGUITest
    {
    protected:
        /** The whole panel with its children, as the editor would show it unscaled. */
        juce::Image renderPanel()
        {
            // Includes the children, at scale 1, so pixels match panel coordinates one to one.
            return panel->createComponentSnapshot (panel->getLocalBounds(), true, 1.0f)
                         .convertedToFormat (juce::Image::ARGB);
        }

        /** Only the panel's own layer, without children. */
        juce::Image renderPaintedLayer()
        {
            // A cleared image with only the panel's paint and no children, so captions are
            // measured on the band or the background alone.
            juce::Image image (juce::Image::ARGB, panel->getWidth(), panel->getHeight(), true);
            juce::Graphics g (image);
            panel->paint (g);
            return image;
        }

        /** True where no child and no caption rectangle reaches (with a margin for antialiasing). */
        bool isBare (juce::Point<int> p)
        {
            // Two pixels of margin keep antialiased child edges out of the check.
            for (auto* c : panel->getChildren())
                if (c->getBoundsInParent().expanded (2).contains (p))
                    return false;

            // Three pixels, more than the child margin, because text can spill past its rectangle,
            // as the text test allows.
            for (const auto& t : textCases)
                if (t.area.expanded (3).contains (p))
                    return false;

            return true;
        }
    };

    class PluginGUITextTest : public PluginGUIPaintTest,
                              public ::testing::WithParamInterface<TextCase>
    {
    };
}

// Checks each bare sampled pixel against the band colour inside columns 407 to 567 and the
// background elsewhere, then writes the picture out.
TEST_F (PluginGUIPaintTest, BackgroundAndBandAwayFromEveryChildAndText)
{
    // Meter lamps lit as while audio plays, for the picture written below.
    processor.gainReductionMeterValue = 0.5f;
    // Meters draw from these atomics, so setting them here gives lit lamps in the saved picture.
    processor.outputLevelMeterValue = 0.6f;
    const auto image = renderPanel();
    ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 980, 240));

    int checkedOutside = 0, checkedInside = 0;

    // A stride of 3 in both directions keeps the scan short while still covering both regions.
    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3)
        {
            if (! isBare ({ x, y }))
                continue;

            // Both end columns belong to the band.
            const auto inBand = x >= 407 && x <= 567;
            const auto expected = inBand ? expectedBandColour() : backgroundColour;
            const auto actual = image.getPixelAt (x, y);

            // The band is blended, so allow one step of rounding; the background is an opaque fill.
            ASSERT_TRUE (coloursMatch (actual, expected, inBand ? 1 : 0))
                << "at " << x << ", " << y << ": " << actual.toDisplayString (true);

            // Counts the samples per region for the check below.
            ++(inBand ? checkedInside : checkedOutside);
        }

    // The sampling must reach both regions for the check to mean anything.
    EXPECT_GT (checkedOutside, 1000);
    // Far fewer samples fall inside the band, which is narrow and crowded with children.
    EXPECT_GT (checkedInside, 100);

    // For a person to look at.
    const auto file = juce::File (QUARLE_TEST_OUTPUT_DIR).getChildFile ("PluginGUI.png");
    // Removed first so an old picture is never mistaken for this run's; reloading it below checks
    // that the write worked.
    file.deleteFile();
    {
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
    }
    EXPECT_EQ (juce::ImageFileFormat::loadFrom (file).getBounds(), image.getBounds());
}

// Checks the band's edges on every row, with a one-step rounding tolerance inside it.
TEST_F (PluginGUIPaintTest, BandCoversColumns407To567OnEveryRow)
{
    const auto image = renderPanel();
    const auto band = expectedBandColour();

    // No child reaches these four columns, so the painted layer shows on every row.
    for (int y = 0; y < image.getHeight(); ++y)
    {
        // Column 406 must still be plain background, so the band starts exactly at 407 and ends
        // exactly at 568's left.
        ASSERT_TRUE (coloursMatch (image.getPixelAt (406, y), backgroundColour, 0)) << "row " << y;
        ASSERT_TRUE (coloursMatch (image.getPixelAt (407, y), band, 1)) << "row " << y;
        ASSERT_TRUE (coloursMatch (image.getPixelAt (567, y), band, 1)) << "row " << y;
        ASSERT_TRUE (coloursMatch (image.getPixelAt (568, y), backgroundColour, 0)) << "row " << y;
    }
}

// Checks that captions are drawn over the children, using the full render.
TEST_F (PluginGUIPaintTest, CaptionsAndTitlesShowAboveTheChildren)
{
    const auto image = renderPanel();

    for (const auto* text : { "SATURATION", "EQ", "Thresh.", "Link" })
    {
        const auto it = std::find_if (std::begin (textCases), std::end (textCases),
                                      [text] (const TextCase& t) { return juce::String (t.text) == text; });
        ASSERT_NE (it, std::end (textCases));
        // Any light pixel inside the rectangle counts as text.
        EXPECT_FALSE (findTextPixels (image, it->area).isEmpty()) << text;
    }

    // Below the EQ knobs and the saturation switch's marks there is no caption.
    EXPECT_TRUE (findTextPixels (image, { 384, 226, 192, 14 }).isEmpty());
}

// Measures each caption on the panel's own layer: width, alignment, vertical centre and colour.
TEST_P (PluginGUITextTest, IsDrawnInItsRectangleWithItsJustification)
{
    const auto& expected = GetParam();
    const auto image = renderPaintedLayer();

    // A little room above and below: a 14-high font centred in a 13-high rectangle may
    // reach a row past it.
    const auto ink = findTextPixels (image, expected.area.expanded (0, 3));
    ASSERT_FALSE (ink.isEmpty()) << expected.text;

    // The same height and style as the expected caption, used only to predict its width.
    const auto font = juce::Font (expected.fontHeight, juce::Font::plain).withTypefaceStyle ("Regular");
    const auto fullWidth = font.getStringWidthFloat (expected.text);

    // A caption that fits must be about its full width; one that does not must stay inside its
    // rectangle.
    if (fullWidth <= (float) expected.area.getWidth())
        EXPECT_NEAR ((float) ink.getWidth(), fullWidth, 3.0f) << expected.text;
    else
        EXPECT_LE (ink.getWidth(), expected.area.getWidth()) << expected.text << " should end in an ellipsis";

    if (expected.leftAligned)
    {
        EXPECT_GE (ink.getX(), expected.area.getX()) << expected.text;
        EXPECT_LE (ink.getX(), expected.area.getX() + 2) << expected.text;
    }
    else
    {
        // Centred text: the box centre must be within 2 pixels of the rectangle centre.
        EXPECT_NEAR (ink.toFloat().getCentreX(), expected.area.toFloat().getCentreX(), 2.0f) << expected.text;
    }

    // Clipped at row 0, a title's text still lies in the middle of its 27 rows.
    EXPECT_NEAR (ink.toFloat().getCentreY(), expected.area.toFloat().getCentreY(), 3.0f) << expected.text;

    // The brightest pixel is the text colour laid over the layer beneath at some coverage;
    // a different text colour leaves red and blue off that line.
    juce::Point<int> brightest = ink.getPosition();
    // The brightest pixel is taken by green, the channel where text and background differ most.
    for (int y = ink.getY(); y < ink.getBottom(); ++y)
        for (int x = ink.getX(); x < ink.getRight(); ++x)
            if (image.getPixelAt (x, y).getGreen() > image.getPixelAt (brightest.x, brightest.y).getGreen())
                brightest = { x, y };

    // Same column test as the band, so the layer beneath is chosen correctly.
    const auto beneath = (brightest.x >= 407 && brightest.x <= 567) ? expectedBandColour() : backgroundColour;
    const auto actual = image.getPixelAt (brightest.x, brightest.y);
    // Coverage from green: over the background (green 15) a pixel with green 191 gives (191 - 15)
    // / (235 - 15) = 0.8.
    const auto coverage = (float) (actual.getGreen() - beneath.getGreen()) / (float) (textColour.getGreen() - beneath.getGreen());
    EXPECT_GT (coverage, 0.8f) << expected.text;
    // Red and blue must fit the same blend within 3 levels, which a text colour other than the
    // light grey would fail.
    EXPECT_TRUE (coloursMatch (actual, beneath.interpolatedWith (textColour, coverage), 3))
        << expected.text << ": " << actual.toDisplayString (true);
}

// Names keep only letters, then x and y + 1; the + 1 turns the titles' -1 into 0, so no minus sign
// reaches a test name, and the repeated captions differ by x.
INSTANTIATE_TEST_SUITE_P (AllTexts, PluginGUITextTest, ::testing::ValuesIn (textCases),
                          [] (const auto& info)
                          {
                              const auto& t = info.param;
                              return juce::String (t.text).retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")
                                         .toStdString()
                                     + "_" + std::to_string (t.area.getX()) + "_" + std::to_string (t.area.getY() + 1);
                          });
