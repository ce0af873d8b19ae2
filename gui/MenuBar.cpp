#include "gui/MenuBar.h"

#include "BinaryData.h"
#include "gui/DocumentOpener.h"
#include "processor/PluginProcessor.h"
#include "processor/PresetFileWriter.h"
#include "processor/PresetPaths.h"

//==============================================================================
MenuLookAndFeel::MenuLookAndFeel()
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff000000));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (pressedWashColour));
}

void MenuLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                            const juce::Colour& backgroundColour,
                                            bool /*shouldDrawButtonAsHighlighted*/,
                                            bool shouldDrawButtonAsDown)
{
    g.setColour (shouldDrawButtonAsDown ? juce::Colour (pressedWashColour) : backgroundColour);
    g.fillRect (0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight());
}

//==============================================================================
namespace
{
    /** The buttons' own colour: alpha zero, so only the painted drawings show through. */
    const juce::Colour transparentButtonColour { 0x00a45c94 };

    /** text broken into lines of at most maxWidth pixels in font, each line ended after a path
        separator where one fits, else after as many characters as fit (at least one). */
    juce::StringArray breakIntoLines (const juce::String& text, const juce::Font& font, float maxWidth)
    {
        juce::StringArray lines;
        auto rest = text;

        while (rest.isNotEmpty())
        {
            int fitting = 1;

            while (fitting < rest.length() && font.getStringWidthFloat (rest.substring (0, fitting + 1)) <= maxWidth)
                ++fitting;

            if (fitting < rest.length())
            {
                const auto separator = rest.substring (0, fitting).lastIndexOfChar (juce::File::getSeparatorChar());

                if (separator >= 0)
                    fitting = separator + 1;
            }

            lines.add (rest.substring (0, fitting));
            rest = rest.substring (fitting);
        }

        return lines;
    }
}

//==============================================================================
MenuBar::MenuBar (juce::AudioProcessor& processorToUse, juce::AudioProcessorValueTreeState& state)
    : processor (static_cast<HalvaneAudioProcessor&> (processorToUse)),
      valueTreeState (state)
{
    jassert (dynamic_cast<HalvaneAudioProcessor*> (&processorToUse) != nullptr);

    setName ("Menu bar");

    // Creation order is z-order: the presets button, made last, lies in front of the label's
    // last seven columns.
    const auto makeButton = [this] (std::unique_ptr<juce::TextButton>& button, const char* name,
                                     bool connectedOnRight)
    {
        button = std::make_unique<juce::TextButton> (name);
        addAndMakeVisible (*button);
        button->setButtonText ({});

        if (connectedOnRight)
            button->setConnectedEdges (juce::Button::ConnectedOnRight);

        button->addListener (this);
        button->setColour (juce::TextButton::buttonColourId, transparentButtonColour);
    };

    makeButton (undoButton, "Undo button", false);
    makeButton (redoButton, "Redo button", false);

    programNameLabel = std::make_unique<juce::Label> ("Name label", juce::translate ("Default program"));
    addAndMakeVisible (*programNameLabel);
    programNameLabel->setFont (juce::Font (15.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
    programNameLabel->setJustificationType (juce::Justification::centred);
    programNameLabel->setEditable (false, false);
    programNameLabel->setColour (juce::Label::textColourId, juce::Colour (0xff808080));

    makeButton (previousButton, "Previous button", true);
    makeButton (nextButton, "Next button", true);
    makeButton (loadButton, "Load button", true);
    makeButton (saveButton, "Save button", true);
    makeButton (helpButton, "Help button", true);
    makeButton (presetsButton, "Presets button", true);

    undoRedoIcons = juce::Drawable::createFromImageData (BinaryData::UndoRedoIcons_svg, BinaryData::UndoRedoIcons_svgSize);
    presetIcons = juce::Drawable::createFromImageData (BinaryData::PresetIcons_svg, BinaryData::PresetIcons_svgSize);
    menuBox = juce::Drawable::createFromImageData (BinaryData::MenuBox_svg, BinaryData::MenuBox_svgSize);

    undoButton->setTooltip (juce::translate ("Undo last action"));
    redoButton->setTooltip (juce::translate ("Redo last undone action"));
    loadButton->setTooltip (juce::translate ("Load preset from XML file"));
    saveButton->setTooltip (juce::translate ("Save preset to XML file (the file name will be copied to the preset metadata as preset name)"));
    helpButton->setTooltip (juce::translate ("Open user guide (if present in the user documents folder)"));
    presetsButton->setTooltip (juce::translate ("Show presets list (if present in the user documents folder)"));

    // The handler tells the current name at once, so the label never shows a stale one.
    processor.presets.setListener (this);

    refreshPresetMenu();

    setLookAndFeel (&menuLookAndFeel);
    presetMenu.setLookAndFeel (&menuLookAndFeel);

    programNameLabel->setBounds (120, 0, 546, 30);
    undoButton->setBounds (0, 1, 60, 28);
    redoButton->setBounds (60, 1, 60, 28);
    presetsButton->setBounds (659, 1, 80, 28);
    previousButton->setBounds (739, 1, 40, 28);
    nextButton->setBounds (779, 1, 40, 28);
    loadButton->setBounds (819, 1, 60, 28);
    saveButton->setBounds (879, 1, 60, 28);
    helpButton->setBounds (940, 1, 40, 28);
    setSize (1060, 30);
}

MenuBar::~MenuBar()
{
    processor.presets.removeListener();

    setLookAndFeel (nullptr);
    presetMenu.setLookAndFeel (nullptr);

    undoButton.reset();
    redoButton.reset();
    programNameLabel.reset();
    previousButton.reset();
    nextButton.reset();
    loadButton.reset();
    saveButton.reset();
    helpButton.reset();
    presetsButton.reset();
    undoRedoIcons.reset();
    presetIcons.reset();
    menuBox.reset();
}

//==============================================================================
void MenuBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));

    // Each strip's drawable bounds (canvas plus half the hidden frame's stroke) fit inside its
    // rectangle, so it is drawn unscaled and centred, its cell lines on the buttons' edges.
    const auto unscaledCentred = juce::RectanglePlacement (juce::RectanglePlacement::centred
                                                           | juce::RectanglePlacement::onlyReduceInSize);

    if (undoRedoIcons != nullptr)
        undoRedoIcons->drawWithin (g, { -1.0f, -1.0f, 122.0f, 32.0f }, unscaledCentred, 1.0f);

    if (presetIcons != nullptr)
        presetIcons->drawWithin (g, { 658.0f, -1.0f, 322.0f, 32.0f }, unscaledCentred, 1.0f);

    // The frame, stroke included, is squeezed to the design width and lies on top of both strips.
    if (menuBox != nullptr)
        menuBox->drawWithin (g, { 0.0f, 0.0f, 980.0f, 30.0f }, juce::RectanglePlacement::stretchToFit, 1.0f);
}

void MenuBar::resized()
{
}

//==============================================================================
void MenuBar::programNameChanged (const juce::String& newName)
{
    programNameLabel->setText (newName, juce::sendNotification);
}

void MenuBar::refreshPresetMenu()
{
    processor.presets.scanPresets (&presetMenu);

    // A separator added to an empty menu adds nothing, so without preset folders the two
    // programs stand alone.
    presetMenu.addSeparator();
    presetMenu.addItem (-1, juce::translate ("Randomize"));
    presetMenu.addItem (-2, juce::translate ("Default"));
}

void MenuBar::showPresetMenu()
{
    handlePresetMenuResult (presetMenu.showAt (presetsButton.get()));
}

void MenuBar::handlePresetMenuResult (int result)
{
    if (result == -1)
        processor.loadRandomizedProgram();
    else if (result == -2)
        processor.loadDefaultProgram();
    else if (result >= 1)
        processor.presets.loadPresetByIndex (result - 1);
}

void MenuBar::buttonClicked (juce::Button* button)
{
    // A gesture's values reach the undo history only at the tree state's next tick, up to 100 ms
    // after it; they are written first, so that undo and redo act on the user's last step rather
    // than on the one before it.
    if (button == undoButton.get())
    {
        processor.endCurrentUndoStep();

        if (valueTreeState.undoManager != nullptr)
            valueTreeState.undoManager->undo();
    }
    else if (button == redoButton.get())
    {
        processor.endCurrentUndoStep();

        if (valueTreeState.undoManager != nullptr)
            valueTreeState.undoManager->redo();
    }
    else if (button == previousButton.get())
    {
        processor.presets.loadPreviousPreset();
    }
    else if (button == nextButton.get())
    {
        processor.presets.loadNextPreset();
    }
    else if (button == loadButton.get())
    {
        showLoadDialog();
    }
    else if (button == saveButton.get())
    {
        showSaveDialog();
    }
    else if (button == helpButton.get())
    {
        // A missing manual makes the system's request fail; nothing is reported.
        openDocumentDetached (manualFile.getFullPathName());
    }
    else if (button == presetsButton.get())
    {
        showPresetMenu();
    }
}

//==============================================================================
juce::File MenuBar::UserDialogs::chooseFileToLoad (const juce::File& startFolder)
{
    juce::FileChooser chooser (juce::translate ("Select preset to load..."), startFolder, "*.xml", true, false, nullptr);

    if (chooser.showDialog (juce::FileBrowserComponent::openMode
                              | juce::FileBrowserComponent::canSelectFiles, nullptr))
        return chooser.getResult();

    return {};
}

juce::File MenuBar::UserDialogs::chooseFileToSave (const juce::File& startFolder)
{
    juce::FileChooser chooser (juce::translate ("Select save position..."), startFolder, "*.xml", true, false, nullptr);

    if (chooser.showDialog (juce::FileBrowserComponent::saveMode
                              | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting, nullptr))
        return chooser.getResult();

    return {};
}

bool MenuBar::UserDialogs::confirmReplacing (const juce::File& file)
{
    return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon,
                                               juce::translate ("Replace preset?"),
                                               juce::translate ("There's already a file called: FLNM")
                                                   .replace ("FLNM", file.getFullPathName())
                                                 + "\n\n" + juce::translate ("Are you sure you want to overwrite it?"),
                                               juce::translate ("Overwrite"), juce::translate ("Cancel"));
}

void MenuBar::UserDialogs::showSaveFailure (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
}

//==============================================================================
juce::File MenuBar::withPresetExtension (const juce::File& typed)
{
    if (typed.getFileName().endsWithIgnoreCase (".xml"))
        return typed;

    return typed.getSiblingFile (typed.getFileName() + ".xml");
}

juce::File MenuBar::nearestExistingFolder (const juce::File& folder)
{
    auto nearest = folder;

    // The root's parent is the root itself, which ends the climb on any path.
    while (! nearest.isDirectory() && nearest.getParentDirectory() != nearest)
        nearest = nearest.getParentDirectory();

    return nearest;
}

juce::String MenuBar::describeSaveFailure (const juce::File& file, const juce::String& reason)
{
    const auto font = juce::LookAndFeel::getDefaultLookAndFeel().getAlertWindowMessageFont();

    // The label stands on the first line of what it labels, so both share that line's width.
    const auto labelled = [&font] (const juce::String& label, const juce::String& text)
    {
        auto lines = breakIntoLines (label + text, font, maxSaveFailureLineWidth);
        return lines.joinIntoString ("\n");
    };

    return labelled (juce::translate ("File: "), file.getFileName()) + "\n"
         + labelled (juce::translate ("Folder: "), file.getParentDirectory().getFullPathName())
         + "\n\n" + reason;
}

void MenuBar::showLoadDialog()
{
    const auto file = dialogs->chooseFileToLoad (nearestExistingFolder (processor.presets.lastFolder));

    if (file != juce::File())
        loadPresetFromChosenFile (file);

    // Chosen or not: files added or removed by other means show up now.
    refreshPresetMenu();
}

void MenuBar::showSaveDialog()
{
    // No installer makes the user's preset folder, so the first save of a new account does: the
    // dialog then opens in it with an empty name, and what is saved there is listed. Only that
    // folder and its missing parents are made, and only below a documents folder the system knows.
    const auto userFolder = processor.presets.rootFolder.getChildFile (userFolderName);

    if (documentsFolder.getFullPathName().isNotEmpty() && ! userFolder.isDirectory())
        userFolder.createDirectory();

    auto typed = dialogs->chooseFileToSave (nearestExistingFolder (processor.presets.lastFolder));

    // A name that is an existing folder opens that folder, as in any save dialog, instead of
    // becoming a preset named after it beside it.
    while (typed.isDirectory())
        typed = dialogs->chooseFileToSave (typed);

    if (typed != juce::File())
    {
        const auto file = withPresetExtension (typed);

        // The dialog asked about the name as typed; a file that the added extension lands on is
        // asked about here. A folder or a circle of links there is not asked about: the save
        // refuses it and says why.
        if (file == typed || ! file.existsAsFile() || dialogs->confirmReplacing (file))
        {
            // The alert names the file that the save meant to write: where links lead, not the link.
            const PresetFileWriter writer (file);
            const auto result = savePresetWith (writer, file);

            if (result.failed())
                dialogs->showSaveFailure (juce::translate ("Preset not saved"),
                                          describeSaveFailure (writer.getTarget(), result.getErrorMessage()));
        }
    }

    refreshPresetMenu();
}

void MenuBar::loadPresetFromChosenFile (const juce::File& file)
{
    // A file that is not a state leaves everything as it was; its folder is remembered all the same.
    processor.presets.loadPreset (file);
    processor.presets.setLastFolder (file.getParentDirectory());
}

juce::Result MenuBar::savePresetToChosenFile (const juce::File& file)
{
    const PresetFileWriter writer (file);
    return savePresetWith (writer, file);
}

juce::Result MenuBar::savePresetWith (const PresetFileWriter& writer, const juce::File& file)
{
    auto& presets = processor.presets;
    presets.setLastFolder (file.getParentDirectory());
    const auto previousName = presets.getProgramName();
    bool named = false;

    // The name is the chosen file's, a link's too, and is set only once the file could be
    // opened: the state block carries it, so it is set before the state is taken.
    const auto result = writer.write ([&]
    {
        presets.setProgramName (file.getFileName().dropLastCharacters (4));
        named = true;
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    });

    if (result.failed() && named)
        presets.setProgramName (previousName);

    return result;
}
