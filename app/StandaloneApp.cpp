/*  The standalone application: JUCE's standalone host window around the effect, with two things
    the framework's own application object does not do:

    - Ctrl+C in the terminal (SIGINT) and a logout or `kill` (SIGTERM) quit through the same path
      as the window's close button, so the effect's state, the audio set-up and the window
      position are saved. The framework's own SIGINT handling quits without saving.
    - The window opens inside the user area of its display: a stored editor size that would not
      fit is reduced to the largest that does, and the corner cannot drag it beyond that area.
*/

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

// The framework's standalone host window; the header expects the modules above to be included.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <csignal>

#include "gui/ResizeableAudioProcessorEditor.h"

namespace
{
    /** The first quit signal received, 0 before any. Written only by the signal handler. */
    volatile std::sig_atomic_t receivedQuitSignal = 0;

    /** Only records the signal: everything else runs on the message thread. A second signal while
        the first is being handled ends the process at once, with the signal's default action. */
    extern "C" void handleQuitSignal (int signalNumber)
    {
        if (receivedQuitSignal != 0)
        {
            std::signal (signalNumber, SIG_DFL);
            std::raise (signalNumber);
            return;
        }

        receivedQuitSignal = signalNumber;
    }

    void installQuitSignalHandlers()
    {
       #if JUCE_LINUX || JUCE_BSD || JUCE_MAC
        struct sigaction action {};
        action.sa_handler = handleQuitSignal;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART;

        // Replaces the framework's SIGINT handler, which quits without saving.
        sigaction (SIGINT, &action, nullptr);
        sigaction (SIGTERM, &action, nullptr);
       #endif
    }
}

//==============================================================================
class QuarleStandaloneApp : public juce::JUCEApplication,
                            private juce::Timer
{
public:
    QuarleStandaloneApp()
    {
        // The framework's standalone settings file, unchanged: ~/.config/Quarle.settings on Linux.
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
       #if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
       #else
        options.folderName = "";
       #endif

        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override            { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override         { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override                  { return true; }
    void anotherInstanceStarted (const juce::String&) override  {}

    void initialise (const juce::String&) override
    {
        juce::StandalonePluginHolder::PluginInOuts channels[] = { JucePlugin_PreferredChannelConfigurations };

        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            appProperties.getUserSettings(), false, juce::String(), nullptr,
            juce::Array<juce::StandalonePluginHolder::PluginInOuts> (channels, juce::numElementsInArray (channels)));

        fitWindowToItsDisplay();
        mainWindow->setVisible (true);

        installQuitSignalHandlers();
        startTimer (100);
    }

    void shutdown() override
    {
        stopTimer();
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    /** The close button's path: save the effect's state, close any modal dialog, then quit (the
        window saves its position and the audio set-up as it is deleted). */
    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    /** Polls for a quit signal on the message thread (also inside modal loops). */
    void timerCallback() override
    {
        if (receivedQuitSignal != 0 && ! quitting)
        {
            quitting = true;
            systemRequestedQuit();
        }
    }

    /** Shrinks the editor, if need be, so the whole window fits the user area of the display it
        was placed on, and moves the window inside it. From there the editor keeps its window
        inside the display when it is resized. */
    void fitWindowToItsDisplay()
    {
        const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (mainWindow->getBounds());

        if (display == nullptr)
            return;

        const auto userArea = display->userArea;

        if (auto* processor = mainWindow->getAudioProcessor())
        {
            if (auto* editor = dynamic_cast<ResizeableAudioProcessorEditor*> (processor->getActiveEditor()))
            {
                // What the window adds around the editor: title bar, borders and any notice bar.
                const auto extraWidth = mainWindow->getWidth() - editor->getWidth();
                const auto extraHeight = mainWindow->getHeight() - editor->getHeight();
                editor->shrinkToFit (userArea.getWidth() - extraWidth, userArea.getHeight() - extraHeight);
            }
        }

        mainWindow->setBounds (mainWindow->getBounds().constrainedWithin (userArea));
    }

    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    bool quitting = false;
};

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()  { return new QuarleStandaloneApp(); }
