#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/PresetsHandler.h"

class HalvaneAudioProcessor;
class PresetFileWriter;

//==============================================================================
/** The menu bar's look: the default dark V4 look with a black preset menu and a translucent white
    highlight, and buttons that show nothing but a white wash while they are held down. */
class MenuLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** The wash of a held cell and of the highlighted preset menu entry, 0xAARRGGBB. */
    static constexpr juce::uint32 pressedWashColour = 0x3fffffff;

    MenuLookAndFeel();

    /** Fills the button's whole rectangle with pressedWashColour while it is down, otherwise with
        backgroundColour (transparent for the bar's buttons). Hover and connected edges play no part. */
    void drawButtonBackground (juce::Graphics& g, juce::Button& button,
                               const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;
};

//==============================================================================
/** The strip across the top of the editor (design size 980 by 30): UNDO and REDO, the current
    program's name, then PRESETS, previous, next, LOAD, SAVE and the manual's question mark.

    The bar paints everything the user sees from three drawings compiled into the program; over each
    cell lies a transparent text button that takes the clicks and carries the hint-line tooltip.
    The bar is the preset handler's one listener and shows every program name it announces.

    What the user is asked and told goes through `dialogs`; loadPresetFromChosenFile() and
    savePresetToChosenFile() do the work once a file is chosen, and handlePresetMenuResult() acts on
    a preset menu entry, so that all of it runs without anything modal on screen.
*/
class MenuBar : public juce::Component,
                public PresetHandlerListener,
                public juce::Button::Listener
{
public:
    /** processor must be the effect's HalvaneAudioProcessor and valueTreeState its parameter tree;
        both must outlive the bar. Registers the bar as the preset handler's listener. */
    MenuBar (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& valueTreeState);
    /** Stops listening to the preset handler before anything else is released. */
    ~MenuBar() override;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    /** Does nothing: the children keep their design bounds whatever size the bar is given. */
    void resized() override;

    /** Shows the announced program name in the label. Runs on the message thread, or on another
        thread that holds the message-manager lock. */
    void programNameChanged (const juce::String& newName) override;

    /** Undo, redo, previous, next, load and save dialogs, the manual, the preset menu. */
    void buttonClicked (juce::Button* button) override;

    //==============================================================================
    /** Rebuilds the preset menu: one sub-menu per preset folder, then a separator (only if there
        is a folder), "Randomize" (id -1) and "Default" (id -2). */
    void refreshPresetMenu();

    /** Shows the preset menu under the presets button, waits for a choice and acts on it. */
    void showPresetMenu();

    /** Acts on a preset menu result: -1 the randomised program, -2 the default program, 1 or more
        the preset file of index result - 1 (made current only if it could be read), 0 nothing. */
    void handlePresetMenuResult (int result);

    /** What the load dialog does with a chosen file: loads it (the current preset index stays) and
        remembers its folder for the next dialog. */
    void loadPresetFromChosenFile (const juce::File& file);

    /** What the save dialog does with a chosen file: remembers its folder, names the program after
        the file (its name less the last four characters) and writes exactly the state block into
        it, through PresetFileWriter: where links lead, never over a folder or a read-only preset,
        and so that a failure leaves any old file as it was.
        @returns ok when the file now holds the state; otherwise, with the program name unchanged,
                 a failure whose message says why, in words for the user. */
    juce::Result savePresetToChosenFile (const juce::File& file);

    /** The file a name typed into the save dialog stands for: the name with ".xml" appended unless
        it already ends in ".xml" in any case, so that the file is listed as a preset. */
    static juce::File withPresetExtension (const juce::File& typed);

    /** The folder itself if it exists, else its nearest existing parent: where a dialog opens. */
    static juce::File nearestExistingFolder (const juce::File& folder);

    /** The message of the alert for a preset that could not be saved: the file's name and its
        folder, each on lines of their own, then the reason. Names and paths are broken into lines
        no wider than maxSaveFailureLineWidth in the alert's message font, after a path separator
        where possible, so that the alert shows all of them whatever their length. */
    static juce::String describeSaveFailure (const juce::File& file, const juce::String& reason);

    /** The widest line of a path in the save failure alert, in pixels of the alert's message font:
        the alert's text then fits its window on any screen from 800 pixels wide. */
    static constexpr float maxSaveFailureLineWidth = 400.0f;

    //==============================================================================
    /** What the bar asks of the user and tells the user. The default shows the framework's file
        dialogs and alert windows; a test puts in its own answers. */
    struct UserDialogs
    {
        virtual ~UserDialogs() = default;

        /** The load dialog, opened at startFolder: the chosen file, or an empty File if cancelled. */
        virtual juce::File chooseFileToLoad (const juce::File& startFolder);
        /** The save dialog, opened at startFolder: the typed or chosen file, or an empty File. */
        virtual juce::File chooseFileToSave (const juce::File& startFolder);
        /** Asked before a save replaces an existing file that the save dialog did not ask about
            (the name was typed without its extension): true to replace it. */
        virtual bool confirmReplacing (const juce::File& file);
        /** Tells the user that a preset could not be saved; returns at once. */
        virtual void showSaveFailure (const juce::String& title, const juce::String& message);
    };

    /** The dialogs the load and save buttons use; never null. */
    std::unique_ptr<UserDialogs> dialogs { std::make_unique<UserDialogs>() };

    /** The preset menu as last rebuilt. */
    const juce::PopupMenu& getPresetMenu() const noexcept  { return presetMenu; }

private:
    void showLoadDialog();
    void showSaveDialog();
    /** savePresetToChosenFile() with the writer that the save dialog also asks what to name. */
    juce::Result savePresetWith (const PresetFileWriter& writer, const juce::File& file);

    HalvaneAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& valueTreeState;

    // Declared before the menu and every child, so that it outlives them all.
    MenuLookAndFeel menuLookAndFeel;
    juce::PopupMenu presetMenu;

    // Children in declaration order; the destructor deletes them in this order.
    std::unique_ptr<juce::TextButton> undoButton, redoButton;
    std::unique_ptr<juce::Label> programNameLabel;
    std::unique_ptr<juce::TextButton> previousButton, nextButton, loadButton, saveButton,
                                      helpButton, presetsButton;
    std::unique_ptr<juce::Drawable> undoRedoIcons, presetIcons, menuBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuBar)
};
