#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/Meter.h"
#include "gui/MyLookAndFeel.h"
#include "gui/MySlider.h"
#include "gui/MyToggleButton.h"

/**
    The 980 by 240 control panel: twelve rotary knobs, four vertical switches, two toggles,
    the gain-reduction and output meters and two labels, each control bound to its parameter
    and carrying the tooltip that the hint line shows.

    Every bound is fixed in the constructor, in the panel's own unscaled coordinates; the
    editor scales the whole panel. The background, section titles and captions are painted
    by paint(), which reads nothing but constants.

    Teardown order matters: the look is detached first, then every attachment goes before
    any control, so no attachment ever listens to a control that no longer exists.
*/
class PluginGUI : public juce::Component
{
public:
    /** Builds and binds every control. `processor` must be the effect's processor (its two
        meter values feed the meters) and `state` its parameter tree; both must outlive the
        panel. The panel must have no parent yet, so that the knobs' value popups open as
        windows of their own on the desktop.
    */
    PluginGUI (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& state);

    /** Detaches the look, deletes the attachments, then the controls. */
    ~PluginGUI() override;

    /** Draws the background, the darker band behind the EQ controls and the 30 fixed texts. */
    void paint (juce::Graphics&) override;

    /** Does nothing: every bound is set in the constructor and the panel never changes size. */
    void resized() override;

    /** The panel's size in its own units. */
    static constexpr int panelWidth = 980;
    static constexpr int panelHeight = 240;

private:
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    /** Shows the knob's value in a popup while it is dragged (never on hover), followed by
        `suffix` when that is not empty. The popup's parent is the panel's parent at the time
        of the call; made from the constructor, that is none, so the popup is a small window
        of its own on the desktop and is not scaled with the editor.
    */
    void configureKnobPopup (juce::Slider& slider, juce::String suffix);

    juce::AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& valueTreeState;

    std::unique_ptr<ButtonAttachment> tractAttachment;
    std::unique_ptr<ButtonAttachment> bypAttachment;
    std::unique_ptr<SliderAttachment> softAttachment;
    std::unique_ptr<SliderAttachment> lnkAttachment;
    std::unique_ptr<SliderAttachment> tunAttachment;
    std::unique_ptr<SliderAttachment> impAttachment;
    std::unique_ptr<SliderAttachment> gainAttachment;
    std::unique_ptr<SliderAttachment> capsAttachment;
    std::unique_ptr<SliderAttachment> biasAttachment;
    std::unique_ptr<SliderAttachment> dwAttachment;
    std::unique_ptr<SliderAttachment> hpfAttachment;
    std::unique_ptr<SliderAttachment> airAttachment;
    std::unique_ptr<SliderAttachment> liftAttachment;
    std::unique_ptr<SliderAttachment> outAttachment;
    std::unique_ptr<SliderAttachment> thresAttachment;
    std::unique_ptr<SliderAttachment> amtAttachment;
    std::unique_ptr<SliderAttachment> relesAttachment;
    std::unique_ptr<SliderAttachment> attakAttachment;

    MyLookAndFeel myLookAndFeel;

    std::unique_ptr<juce::Label> nameLabel;
    std::unique_ptr<MyToggleButton> transformerActive;
    std::unique_ptr<MySlider> transformerTune;
    std::unique_ptr<MySlider> impedence;
    std::unique_ptr<MySlider> saturation;
    std::unique_ptr<MySlider> powerCap;
    std::unique_ptr<MySlider> biasCap;
    std::unique_ptr<MySlider> dryWet;
    std::unique_ptr<MySlider> hpf;
    std::unique_ptr<MySlider> air;
    std::unique_ptr<MySlider> outGain;
    std::unique_ptr<MySlider> threshold;
    std::unique_ptr<MySlider> compAmount;
    std::unique_ptr<juce::Slider> release;
    std::unique_ptr<juce::Slider> attack;
    std::unique_ptr<MyToggleButton> bypass;
    std::unique_ptr<juce::Slider> softSaturation;
    std::unique_ptr<juce::Slider> chLink;
    std::unique_ptr<Meter> grMeter;
    std::unique_ptr<Meter> outLevelMeter;
    std::unique_ptr<MySlider> lift;
    std::unique_ptr<juce::Label> makerLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginGUI)
};
