#include "gui/PluginGUI.h"

#include "processor/ParameterLayout.h"
#include "processor/PluginProcessor.h"

/** Colour of both labels: a translucent yellow over the red background. */
static const juce::Colour labelTextColour { 0x6cf7db5c };

static juce::Font makeBoldLabelFont (float height)
{
    return juce::Font (height, juce::Font::plain).withTypefaceStyle ("Bold");
}

static void configureLabel (juce::Label& label, float fontHeight, juce::Justification justification,
                            juce::Rectangle<int> bounds)
{
    label.setFont (makeBoldLabelFont (fontHeight));
    label.setJustificationType (justification);
    label.setEditable (false, false, false);
    label.setColour (juce::Label::textColourId, labelTextColour);
    label.setBounds (bounds);
}

static void configureToggle (juce::Button& toggle, const char* tooltip, juce::Rectangle<int> bounds)
{
    toggle.setTooltip (juce::translate (tooltip));
    toggle.setButtonText (juce::String());
    toggle.setBounds (bounds);
}

static void configureSlider (juce::Slider& slider, juce::Slider::SliderStyle style,
                             const char* tooltip, juce::Rectangle<int> bounds)
{
    slider.setTooltip (juce::translate (tooltip));
    slider.setSliderStyle (style);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setBounds (bounds);
}

/** Knob sizes; the knob look tells the three apart by the smaller side. */
static constexpr int bigKnobWidth = 111, bigKnobHeight = 112;
static constexpr int mediumKnobWidth = 71, mediumKnobHeight = 72;
static constexpr int smallKnobWidth = 31, smallKnobHeight = 32;
static constexpr int switchWidth = 39, switchHeight = 48;
static constexpr int toggleWidth = 46, toggleHeight = 24;
static constexpr int meterWidth = 30, meterHeight = 112;

/** Quarter turn anticlockwise, in single precision, that stands the product name upright. */
static constexpr float nameLabelRotation = -1.5707964f;

PluginGUI::PluginGUI (juce::AudioProcessor& processorToUse, juce::AudioProcessorValueTreeState& state)
    : processor (processorToUse),
      valueTreeState (state)
{
    // Children are created in this order, which is also their order among the panel's children.
    nameLabel = std::make_unique<juce::Label> ("nameLabel", juce::translate ("Quarle"));
    addAndMakeVisible (nameLabel.get());
    configureLabel (*nameLabel, 68.3f, juce::Justification::centred, { 72, 168, 238, 72 });

    transformerActive = std::make_unique<MyToggleButton> ("transformerActive");
    addAndMakeVisible (transformerActive.get());
    configureToggle (*transformerActive, "Enable input transformer.", { 104, 160, toggleWidth, toggleHeight });

    auto addKnob = [this] (std::unique_ptr<MySlider>& knob, const char* name, const char* tooltip,
                           juce::Rectangle<int> bounds)
    {
        knob = std::make_unique<MySlider> (name);
        addAndMakeVisible (knob.get());
        configureSlider (*knob, juce::Slider::RotaryVerticalDrag, tooltip, bounds);
    };

    auto addSwitch = [this] (std::unique_ptr<juce::Slider>& control, const char* name, const char* tooltip,
                             juce::Rectangle<int> bounds)
    {
        control = std::make_unique<juce::Slider> (name);
        addAndMakeVisible (control.get());
        configureSlider (*control, juce::Slider::LinearVertical, tooltip, bounds);
    };

    addKnob (transformerTune, "transformerTune",
             "Change transformer tuning (involves high-pass filtering).",
             { 96, 192, smallKnobWidth, smallKnobHeight });
    addKnob (impedence, "impedence",
             "Change input impedance from low to high Z.",
             { 96, 56, mediumKnobWidth, mediumKnobHeight });
    addKnob (saturation, "saturation",
             "Input saturation, the dynamic behavior will let transients pass through.",
             { 184, 32, bigKnobWidth, bigKnobHeight });
    addKnob (powerCap, "powerCap",
             "Power capacitor tuning scale (acts like a saturation attack time).",
             { 192, 152, smallKnobWidth, smallKnobHeight });
    addKnob (biasCap, "biasCap",
             "Bias capacitor tuning scale (acts like a saturation release time).",
             { 192, 192, smallKnobWidth, smallKnobHeight });
    addKnob (dryWet, "dryWet",
             "Dry/wet saturation control.",
             { 312, 56, mediumKnobWidth, mediumKnobHeight });
    addKnob (hpf, "hpf",
             "Low-cut frequency (off when set to 20 Hz).",
             { 416, 56, mediumKnobWidth, mediumKnobHeight });
    addKnob (air, "air",
             "High-shelf gain.",
             { 416, 152, mediumKnobWidth, mediumKnobHeight });
    addKnob (outGain, "outGain",
             "Output gain.",
             { 816, 32, bigKnobWidth, bigKnobHeight });
    addKnob (threshold, "threshold",
             "Compressor threshold. Compressor is before EQ!",
             { 584, 56, mediumKnobWidth, mediumKnobHeight });
    addKnob (compAmount, "comp amount",
             "Compression amount (from 1:1 to brick wall limiting). Compressor is before EQ!",
             { 672, 56, mediumKnobWidth, mediumKnobHeight });

    addSwitch (release, "release", "Compression release.", { 648, 176, switchWidth, switchHeight });
    addSwitch (attack, "attack", "Compression attack.", { 576, 176, switchWidth, switchHeight });

    bypass = std::make_unique<MyToggleButton> ("bypass");
    addAndMakeVisible (bypass.get());
    configureToggle (*bypass, "Bypass.", { 848, 160, toggleWidth, toggleHeight });

    addSwitch (softSaturation, "Soft saturation",
               "Toggle between soft and hard saturation.",
               { 304, 176, switchWidth, switchHeight });
    addSwitch (chLink, "chLink",
               "Toggle between independent channel compression and linked channel compression.",
               { 720, 176, switchWidth, switchHeight });

    grMeter = std::make_unique<Meter>();
    addAndMakeVisible (grMeter.get());
    grMeter->setName ("GR");
    grMeter->setBounds (776, 48, meterWidth, meterHeight);

    outLevelMeter = std::make_unique<Meter>();
    addAndMakeVisible (outLevelMeter.get());
    outLevelMeter->setName ("OutLevel");
    outLevelMeter->setBounds (936, 48, meterWidth, meterHeight);

    addKnob (lift, "lift", "Bass lift.", { 488, 104, mediumKnobWidth, mediumKnobHeight });

    // Both labels share the component name "nameLabel".
    makerLabel = std::make_unique<juce::Label> ("nameLabel", juce::translate ("Tambrook\nVersion 1.0"));
    addAndMakeVisible (makerLabel.get());
    configureLabel (*makerLabel, 14.0f, juce::Justification::centredRight, { 792, 192, 174, 40 });

    // Turned about its bottom left corner, the product name reads upwards along the left edge,
    // inside x 0 to 72 and y 2 to 240.
    nameLabel->setTransform (juce::AffineTransform::rotation (nameLabelRotation, 72.0f, 240.0f));

    // Each attachment gives its control the parameter's range and current value at once.
    tractAttachment = std::make_unique<ButtonAttachment> (valueTreeState, ParamIDs::tract, *transformerActive);
    bypAttachment   = std::make_unique<ButtonAttachment> (valueTreeState, ParamIDs::byp, *bypass);
    softAttachment  = std::make_unique<SliderAttachment> (valueTreeState, ParamIDs::soft, *softSaturation);
    lnkAttachment   = std::make_unique<SliderAttachment> (valueTreeState, ParamIDs::lnk, *chLink);
    tunAttachment   = std::make_unique<SliderAttachment> (valueTreeState, ParamIDs::tun, *transformerTune);
    impAttachment   = std::make_unique<SliderAttachment> (valueTreeState, ParamIDs::imp, *impedence);
    gainAttachment  = std::make_unique<SliderAttachment> (valueTreeState, ParamIDs::gain, *saturation);
    capsAttachment  = std::make_unique<SliderAttachment> (valueTreeState, ParamIDs::caps, *powerCap);
    biasAttachment  = std::make_unique<SliderAttachment> (valueTreeState, ParamIDs::bias, *biasCap);
    dwAttachment    = std::make_unique<SliderAttachment> (valueTreeState, ParamIDs::dw, *dryWet);
    hpfAttachment   = std::make_unique<SliderAttachment> (valueTreeState, ParamIDs::hpf, *hpf);
    airAttachment   = std::make_unique<SliderAttachment> (valueTreeState, ParamIDs::air, *air);
    liftAttachment  = std::make_unique<SliderAttachment> (valueTreeState, ParamIDs::lift, *lift);
    outAttachment   = std::make_unique<SliderAttachment> (valueTreeState, ParamIDs::out, *outGain);
    thresAttachment = std::make_unique<SliderAttachment> (valueTreeState, ParamIDs::thres, *threshold);
    amtAttachment   = std::make_unique<SliderAttachment> (valueTreeState, ParamIDs::amt, *compAmount);
    relesAttachment = std::make_unique<SliderAttachment> (valueTreeState, ParamIDs::reles, *release);
    attakAttachment = std::make_unique<SliderAttachment> (valueTreeState, ParamIDs::attak, *attack);

    transformerActive->symbolType = 1;
    bypass->symbolType = 2;

    // No child sets a look of its own, so all of them draw with this one.
    setLookAndFeel (&myLookAndFeel);

    // The meters draw nothing until they have a source. A processor of another type has no
    // meter values: the meters then stay blank rather than read foreign memory.
    if (auto* effect = dynamic_cast<HalvaneAudioProcessor*> (&processor))
    {
        grMeter->levelSource = &effect->gainReductionMeterValue;
        outLevelMeter->levelSource = &effect->outputLevelMeterValue;
    }
    else
    {
        jassertfalse;
    }

    grMeter->gainReductionMode = true;

    configureKnobPopup (*transformerTune, " Hz");
    configureKnobPopup (*impedence, {});
    configureKnobPopup (*saturation, " dB");
    configureKnobPopup (*powerCap, {});
    configureKnobPopup (*biasCap, {});
    configureKnobPopup (*dryWet, {});
    configureKnobPopup (*hpf, " Hz");
    configureKnobPopup (*air, " dB");
    configureKnobPopup (*outGain, " dB");
    configureKnobPopup (*threshold, " dB");
    configureKnobPopup (*compAmount, {});
    configureKnobPopup (*lift, " dB");

    setSize (panelWidth, panelHeight);
}

PluginGUI::~PluginGUI()
{
    // The look goes first, so that no child is deleted while it still draws with it.
    setLookAndFeel (nullptr);

    // Every attachment before any control: an attachment unregisters itself from its
    // control when deleted, so the control must still exist then.
    bypAttachment = nullptr;
    tractAttachment = nullptr;
    softAttachment = nullptr;
    lnkAttachment = nullptr;
    tunAttachment = nullptr;
    impAttachment = nullptr;
    gainAttachment = nullptr;
    capsAttachment = nullptr;
    biasAttachment = nullptr;
    dwAttachment = nullptr;
    hpfAttachment = nullptr;
    airAttachment = nullptr;
    liftAttachment = nullptr;
    outAttachment = nullptr;
    thresAttachment = nullptr;
    amtAttachment = nullptr;
    relesAttachment = nullptr;
    attakAttachment = nullptr;

    // Then the components, in creation order.
    nameLabel = nullptr;
    transformerActive = nullptr;
    transformerTune = nullptr;
    impedence = nullptr;
    saturation = nullptr;
    powerCap = nullptr;
    biasCap = nullptr;
    dryWet = nullptr;
    hpf = nullptr;
    air = nullptr;
    outGain = nullptr;
    threshold = nullptr;
    compAmount = nullptr;
    release = nullptr;
    attack = nullptr;
    bypass = nullptr;
    softSaturation = nullptr;
    chLink = nullptr;
    grMeter = nullptr;
    outLevelMeter = nullptr;
    lift = nullptr;
    makerLabel = nullptr;
}

void PluginGUI::configureKnobPopup (juce::Slider& slider, juce::String suffix)
{
    // A hover timeout of -1 would keep a hover popup until the mouse leaves; with hover
    // popups off it only matters if they are ever turned on.
    slider.setPopupDisplayEnabled (true, false, getParentComponent(), -1);

    if (suffix.isNotEmpty())
        slider.setTextValueSuffix (suffix);
}

void PluginGUI::resized()
{
}

//==============================================================================
static const juce::Colour backgroundColour { 0xff9f0f11 };
static const juce::Colour eqBandColour { 0x1a000000 };
static const juce::Colour paintedTextColour { 0xffebebeb };

void PluginGUI::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);

    // The band runs from one row above the panel to two below it, so it covers every row.
    g.setColour (eqBandColour);
    g.fillRect (407, -1, 161, 243);

    /** One fixed text of this layer, in the panel's units. */
    struct PaintedText
    {
        const char* text;
        int x, y, width, height;
        float fontHeight;
        int justification;
    };

    // Font heights: section titles, captions of knobs, switches and meters, switch-position marks.
    constexpr float title = 15.0f, caption = 14.0f, mark = 11.0f;
    constexpr int centred = juce::Justification::centred;
    constexpr int left = juce::Justification::centredLeft;

    // In drawing order. The titles' rectangles start one row above the panel. The marks' three
    // rows of 16 from y 175 line up with the thirds of the 48-high switches, highest value at
    // the top; they are fixed words, not the parameters' choice names (beside the attack
    // switch "Fast" stands at "Limiter" and "Mid" at "Fast").
    static const PaintedText texts[] {
        { "SATURATION",  176,  -1, 126, 27, title,   centred },
        { "EQ",          455,  -1,  68, 27, title,   centred },
        { "COMPRESSION", 606,  -1, 128, 27, title,   centred },
        { "OUTPUT",      800,  -1, 141, 27, title,   centred },
        { "Imp",         102,  31,  58, 22, caption, centred },
        { "Tuning",      119, 199,  56, 19, caption, centred },
        { "Pow cap",     222, 159,  56, 20, caption, centred },
        { "Bias cap",    222, 199,  56, 20, caption, centred },
        { "Soft",        342, 175,  38, 16, mark,    left },
        { "Hard",        342, 207,  38, 16, mark,    left },
        { "HPF",         430,  31,  42, 22, caption, centred },
        { "Air",         426, 127,  48, 22, caption, centred },
        { "Thresh.",     590,  31,  58, 22, caption, centred },
        { "Amount",      678,  31,  58, 22, caption, centred },
        { "Atk",         590, 152,  40, 13, caption, left },
        { "Rel",         662, 152,  40, 13, caption, left },
        { "Ch",          734, 152,  40, 13, caption, left },
        { "GR",          767,  23,  43, 22, caption, centred },
        { "Out",         920,  23,  57, 22, caption, centred },
        { "Blend",       318,  31,  58, 22, caption, centred },
        { "Shape",       318, 151,  52, 16, caption, left },
        { "Fast",        614, 175,  38, 16, mark,    left },
        { "Slow",        614, 207,  38, 16, mark,    left },
        { "Mid",         614, 191,  38, 16, mark,    left },
        { "Fast",        686, 175,  38, 16, mark,    left },
        { "Slow",        686, 207,  38, 16, mark,    left },
        { "Mid",         686, 191,  38, 16, mark,    left },
        { "Link",        758, 175,  38, 16, mark,    left },
        { "Ind.",        758, 207,  38, 16, mark,    left },
        { "Lift",        496,  79,  55, 22, caption, centred },
    };

    for (const auto& item : texts)
    {
        const auto text = juce::translate (item.text);
        g.setColour (paintedTextColour);
        g.setFont (juce::Font (item.fontHeight, juce::Font::plain).withTypefaceStyle ("Regular"));
        g.drawText (text, item.x, item.y, item.width, item.height, item.justification, true);
    }
}
