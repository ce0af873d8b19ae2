/*  The standalone application: JUCE's standalone host window around the effect, with two things
    the framework's own application object does not do:

    - Ctrl+C in the terminal (SIGINT), a logout or `kill` (SIGTERM) and a closed terminal
      (SIGHUP) first write the effect's state, the audio set-up, the window position and the
      editor's size to disk, then quit through the close button's path (QuitSignals). The
      framework's own SIGINT handling quits without saving. Each of them that came in ignored
      (SIGHUP under `nohup`, SIGINT in a script's background job) stays ignored.
    - Without a display it says so in one line on standard error and exits with status 1,
      reading and writing nothing (the framework's host window would crash). When the display
      goes away under it, it writes the session as a quit signal does, without a further call to
      the display, and ends at once with status 0, or 1 when the session could not be written
      (DisplayConnection). Gone before the window is up, it says so and ends with status 1.
    - A quit, by any path, that cannot write a session the user changed (the effect's state, the
      audio set-up, the window moved) or a window size the user set says so on standard error,
      naming the file and the reason, and the application exits with status 1. A session that
      holds only what it held at start (on a first run: the defaults) loses nothing when it
      cannot be written, and is not reported.
    - The window opens inside the user area of its display: a stored editor size that would not
      fit is reduced to the largest that does, and the corner cannot drag it beyond that area.
    - Whatever blocks the message thread, a quit signal ends the application within 10 s
      (QuitSignals). Options > "Load a saved state..." refuses what is not a plain file of at most
      the largest saved state (StateLoadingWindow), and a settings file whose path holds no plain
      file is passed over and left as it is (CheckedApplicationProperties).
*/

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

// The framework's standalone host window; the header expects the modules above to be included.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "app/DisplayConnection.h"
#include "app/QuitSignals.h"
#include "app/StateLoadingWindow.h"
#include "gui/ResizeableAudioProcessorEditor.h"
#include "gui/SettingsFiles.h"

//==============================================================================
class QuarleStandaloneApp : public juce::JUCEApplication,
                            private juce::Timer,
                            private juce::ComponentListener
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
        // Before anything can be lost: a signal while the window is built is handled once it is.
        QuitSignals::install();

        if (const auto whyNoDisplay = DisplayConnection::findWhyThereIsNone(); whyNoDisplay.isNotEmpty())
        {
            UnsavedSettingsReport::printToStandardError (whyNoDisplay);
            withoutDisplay = true;
            setApplicationReturnValue (1);
            quit();
            return;
        }

        // From here a lost display ends the application without a call to it (see
        // keepSessionWithoutDisplay), also while the window is being built.
        DisplayConnection::onLoss ([this] { return keepSessionWithoutDisplay(); });

        juce::StandalonePluginHolder::PluginInOuts channels[] = { JucePlugin_PreferredChannelConfigurations };

        mainWindow = std::make_unique<StateLoadingWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            appProperties.getUserSettings(), false, juce::String(), nullptr,
            juce::Array<juce::StandalonePluginHolder::PluginInOuts> (channels, juce::numElementsInArray (channels)));

        fitWindowToItsDisplay();
        mainWindow->setVisible (true);

        // The session as a quit right now would leave it: the file's values (none on a first
        // run) with what the quit stores put in. A quit that cannot write the session compares
        // it with this to tell whether anything the user did is lost.
        sessionAtStart = *appProperties.getUserSettings();
        storeSession (sessionAtStart);
        mainWindow->addComponentListener (this);
        sessionStarted = true;

        startTimer (100);
    }

    /** Every quit ends here. What the window and the host store as they are deleted is written
        and checked: the window size before the editor goes, the session after the window has
        stored its position. On a quit signal's path both were written already (and a file that
        could not be written was reported then, and is not again). */
    void shutdown() override
    {
        // Nothing was read, so nothing is written.
        if (withoutDisplay)
            return;

        stopTimer();

        if (auto* editor = getEditor())
            if (auto* sizeSettings = editor->getSizeSettings())
                unsaved.write (*sizeSettings, "window size");

        if (mainWindow != nullptr)
            mainWindow->removeComponentListener (this);

        mainWindow = nullptr;
        unsaved.write (*appProperties.getUserSettings(), "session", &sessionAtStart.getAllProperties());

        setApplicationReturnValue (unsaved.getExitStatus());

        // This object is deleted before the framework closes its display: a display lost then
        // must not call back into it.
        DisplayConnection::onLossEndWith (unsaved.getExitStatus());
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
    /** Writes what the window, the host and the editor would store as they are deleted at the
        end of the quit, so a second signal cannot lose it: the effect's state, the audio set-up
        and the window position, under the host's own property names, and the editor's size. */
    void saveSessionToDisk()
    {
        auto& settings = *appProperties.getUserSettings();
        auto* editor = getEditor();

        QuitSignals::saveSession ({ { editor != nullptr ? editor->getSizeSettings() : nullptr, "window size" },
                                    { &settings, "session", &sessionAtStart.getAllProperties() } },
                                  unsaved, [this, &settings]
        {
            if (mainWindow != nullptr)
                storeSession (settings);
        });
    }

    /** The display went away: writes the session as a quit signal does (saveSessionToDisk),
        without a call to the display, and returns the exit status. While the window is being
        deleted at the end of a quit (mainWindow is already null then) the window and the host
        have stored everything in the settings, which are written as they are. */
    int keepSessionWithoutDisplay()
    {
        // Before the window is up the user has done nothing that could be kept.
        if (! sessionStarted)
        {
            UnsavedSettingsReport::printToStandardError ("Quarle: the display went away before the window opened");
            return 1;
        }

        if (mainWindow != nullptr)
            saveSessionToDisk();
        else
            unsaved.write (*appProperties.getUserSettings(), "session", &sessionAtStart.getAllProperties());

        return unsaved.getExitStatus();
    }

    /** Puts into target what the host and the window store as the quit deletes them: the
        effect's state and the audio set-up, by the host's own code (pointed at target for the
        moment), and the window position, under the host's property names. */
    void storeSession (juce::PropertySet& target)
    {
        auto& host = *mainWindow->pluginHolder;
        jassert (! host.settings.willDeleteObject());

        auto* const hostSettings = host.settings.get();
        host.settings.setNonOwned (&target);
        host.savePluginState();
        host.saveAudioDeviceState();
        host.settings.setNonOwned (hostSettings);

        target.setValue ("windowX", mainWindow->getX());
        target.setValue ("windowY", mainWindow->getY());
    }

    /** The position at start is the one the window is placed at. A window manager places a
        window as it maps it (on X11 it takes over the request to map it), and the host's own
        fitting may move it before that: each move heard of before the window first comes to the
        front (as it is mapped, or on a click into it, which comes before any drag by the host's
        title bar) becomes the position at start. Every later move, the window manager's drag
        included, is the user's. A window manager that moves a window well after mapping it makes
        an unwritable session count as changed: reported, never silently lost. */
    void componentMovedOrResized (juce::Component& window, bool wasMoved, bool) override
    {
        if (! wasMoved || windowPlaced)
            return;

        sessionAtStart.setValue ("windowX", window.getX());
        sessionAtStart.setValue ("windowY", window.getY());
    }

    /** The window is on screen (mapped), or the user brought it to the front. */
    void componentBroughtToFront (juce::Component&) override
    {
        windowPlaced = true;
    }

    /** The effect's editor in the window, if there is one. */
    ResizeableAudioProcessorEditor* getEditor() const
    {
        if (mainWindow != nullptr)
            if (auto* processor = mainWindow->getAudioProcessor())
                return dynamic_cast<ResizeableAudioProcessorEditor*> (processor->getActiveEditor());

        return nullptr;
    }

    /** Polls for a quit signal on the message thread (also inside modal loops). */
    void timerCallback() override
    {
        if (QuitSignals::hasArrived() && ! quitting)
        {
            quitting = true;
            saveSessionToDisk();
            systemRequestedQuit();
        }
    }

    /** Shrinks the editor, if need be, so the whole window fits the user area of the display it
        was placed on, and moves the window inside it; the editor's own fitting, so that the stored
        size is not touched. From there the editor keeps its window inside the display when it is
        resized. */
    void fitWindowToItsDisplay()
    {
        if (auto* processor = mainWindow->getAudioProcessor())
        {
            if (auto* editor = dynamic_cast<ResizeableAudioProcessorEditor*> (processor->getActiveEditor()))
            {
                editor->fitWindowInsideItsDisplay();
                return;
            }
        }

        if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (mainWindow->getBounds()))
            mainWindow->setTopLeftPosition (mainWindow->getBounds().constrainedWithin (display->userArea).getPosition());
    }

    CheckedApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    UnsavedSettingsReport unsaved;

    /** What the session file would have held had the quit come right after start. */
    juce::PropertySet sessionAtStart;
    bool windowPlaced = false;
    bool quitting = false;

    /** There was no display to open the window on: the application quits at once. */
    bool withoutDisplay = false;

    /** The window is up and sessionAtStart taken: from here a lost display keeps the session. */
    bool sessionStarted = false;
};

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()  { return new QuarleStandaloneApp(); }
