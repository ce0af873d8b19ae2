#include "gui/PluginEditorComposition.h"

#include "processor/PluginProcessor.h"

PluginEditorComposition::PluginEditorComposition (juce::AudioProcessor& processorToUse,
                                                  juce::AudioProcessorValueTreeState& state)
    : processor (static_cast<HalvaneAudioProcessor&> (processorToUse)),
      valueTreeState (state),
      menuBar (processorToUse, state),
      gui (processorToUse, state)
{
    jassert (dynamic_cast<HalvaneAudioProcessor*> (&processorToUse) != nullptr);

    addAndMakeVisible (descriptionEditor);
    descriptionEditor.setMultiLine (false);
    descriptionEditor.setReturnKeyStartsNewLine (false);
    descriptionEditor.setReadOnly (false);
    descriptionEditor.setScrollbarsShown (false);
    descriptionEditor.setCaretVisible (true);
    descriptionEditor.setPopupMenuEnabled (false);
    // Typing and pasting stop at the longest description a saved state can carry and load again.
    descriptionEditor.setInputRestrictions (PresetsHandler::maxProgramDescriptionLength);
    descriptionEditor.setColour (juce::TextEditor::textColourId, juce::Colour (initialTextColour));
    descriptionEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    // Set before onTextChange is attached, so nobody is told of it.
    descriptionEditor.setText (juce::translate ("Current settings are based on the default program. "
                                                "Click here to enter a description."));
    descriptionEditor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    descriptionEditor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000));
    descriptionEditor.onTextChange = [this] { descriptionTextChanged(); };
    descriptionEditor.setBounds (16, 270, 895, 25);

    addAndMakeVisible (gui);
    gui.setBounds (0, 30, 980, 240);

    // Added last, so the menu bar is frontmost.
    addAndMakeVisible (menuBar);
    menuBar.setName ("Menu bar");
    menuBar.setBounds (0, 0, 980, 30);

    startTimer (hintLineIntervalMs);
    setSize (980, 295);
}

PluginEditorComposition::~PluginEditorComposition()
{
    stopTimer();
}

void PluginEditorComposition::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
}

juce::String PluginEditorComposition::getTooltipForComponent (juce::Component& component)
{
    if (auto* client = dynamic_cast<juce::TooltipClient*> (&component))
        if (! component.isCurrentlyBlockedByAnotherModalComponent())
            return client->getTooltip();

    return {};
}

void PluginEditorComposition::timerCallback()
{
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    auto* hovered = source.isTouch() ? nullptr : source.getComponentUnderMouse();

    // Over a window of its own (the preset menu, a knob's value popup, a host dialog) the hint
    // line keeps what it shows.
    if (hovered != nullptr && getParentComponent() != nullptr && hovered->getPeer() != getPeer())
        return;

    const auto tip = hovered != nullptr ? getTooltipForComponent (*hovered) : juce::String();
    const auto text = tip.isNotEmpty() ? tip : processor.presets.getProgramDescription();

    // lastTip holds the tooltip, not the text shown: with no tooltip and a description, every
    // update counts as changed, which puts the description back after an edit lost the focus.
    const auto changed = text != lastTip || hovered != lastHovered;

    lastHovered = hovered;
    lastTip = tip;

    if (descriptionEditor.hasKeyboardFocus (true))
    {
        if (tip.isEmpty())
            return; // the user is editing the description

        descriptionEditor.giveAwayKeyboardFocus();
    }

    if (changed)
    {
        descriptionEditor.setColour (juce::TextEditor::textColourId,
                                     juce::Colour (tip.isNotEmpty() ? tooltipTextColour : descriptionTextColour));
        descriptionEditor.setText (text, false);
    }
}

void PluginEditorComposition::descriptionTextChanged()
{
    // Without notification: the preset handler's listener (the menu bar) is not told.
    processor.presets.setProgramDescription (descriptionEditor.getText(), false);
}
