#pragma once

// Included after the framework's standalone host window (juce_StandaloneFilterWindow.h).

#include "processor/PlainFileCheck.h"
#include "processor/PresetsHandler.h"
#include "processor/StateBlock.h"

#include <memory>

//==============================================================================
/**
    The framework's standalone host window, whose Options > "Load a saved state..." reads the
    chosen file as the preset loader does: only a plain file of at most maxStateBlockBytes, without
    waiting for a writer or a device. Anything else is refused with a message that names the file
    and says why, and the state stays as it was. The framework's own loader reads whatever it is
    given, on the message thread: a FIFO that nobody writes would hang the application.
*/
class StateLoadingWindow : public juce::StandaloneFilterWindow
{
public:
    using juce::StandaloneFilterWindow::StandaloneFilterWindow;

    /** Lets the user choose a saved state and loads it, or says why it cannot be loaded. */
    void askUserToLoadState()
    {
        auto& host = *pluginHolder;
        stateChooser = std::make_unique<juce::FileChooser> (TRANS ("Load a saved state"), host.getLastFile());

        stateChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                   [this] (const juce::FileChooser& chooser)
        {
            const auto file = chooser.getResult();

            if (file == juce::File())
                return;

            pluginHolder->setLastFile (chooser);
            juce::MemoryBlock data;

            if (PresetsHandler::readStateFile (file, data))
                pluginHolder->processor->setStateInformation (data.getData(), (int) data.getSize());
            else
                juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                        TRANS ("Error whilst loading"), describeRefusal (file));
        });
    }

    /** The refusal's message: the file and why it cannot be loaded. */
    static juce::String describeRefusal (const juce::File& file)
    {
        auto reason = findWhyNotAPlainFile (file, (juce::int64) maxStateBlockBytes);

        if (reason.isEmpty())
            reason = "it could not be read";

        return TRANS ("Couldn't read from the specified file!") + "\n\n" + file.getFullPathName() + ":\n" + reason + ".";
    }

private:
    /** The framework's Options menu, item for item; only the load is this window's own. */
    void buttonClicked (juce::Button*) override
    {
        juce::PopupMenu menu;
        menu.addItem (1, TRANS ("Audio/MIDI Settings..."));
        menu.addSeparator();
        menu.addItem (2, TRANS ("Save current state..."));
        menu.addItem (loadStateItem, TRANS ("Load a saved state..."));
        menu.addSeparator();
        menu.addItem (4, TRANS ("Reset to default state"));

        menu.showMenuAsync (juce::PopupMenu::Options(),
                            juce::ModalCallbackFunction::forComponent (handleOptionsMenuResult, this));
    }

    static void handleOptionsMenuResult (int result, StateLoadingWindow* window)
    {
        if (window == nullptr || result == 0)
            return;

        if (result == loadStateItem)
            window->askUserToLoadState();
        else
            window->handleMenuResult (result);
    }

    /** The framework's id of the menu item "Load a saved state...". */
    static constexpr int loadStateItem = 3;

    std::unique_ptr<juce::FileChooser> stateChooser;
};
