#include "app/DisplayConnection.h"

#include <atomic>
#include <cstdlib>

#if JUCE_LINUX || JUCE_BSD
 #include <X11/Xlib.h>
#endif

namespace
{
    /** What runs when the connection breaks; set once, on the message thread, before it can. */
    std::function<int()> keepSessionOnLoss;

    /** Set as the handler first runs: a break found while the session is being kept. */
    std::atomic<bool> lossBeingHandled { false };

    /** The framework opens the display as the desktop first asks for its screens, and lists
        none when it could not (a server without a usable visual, or one that has just gone). */
    bool frameworkHasNoDisplay()
    {
        return juce::Desktop::getInstance().getDisplays().displays.isEmpty();
    }

   #if JUCE_LINUX || JUCE_BSD
    /** Opens a connection to the display, trying again for half a second: a server resets as its
        last client leaves (Xvfb with nothing else on it, just after an earlier run quit) and
        refuses connections meanwhile. A try that takes longer (a remote host that does not
        answer) is not repeated. */
    ::Display* openDisplay (const juce::String& displayName)
    {
        const auto firstTry = juce::Time::getMillisecondCounterHiRes();

        for (;;)
        {
            if (auto* const display = XOpenDisplay (displayName.toRawUTF8()))
                return display;

            if (juce::Time::getMillisecondCounterHiRes() - firstTry >= 500.0)
                return nullptr;

            juce::Thread::sleep (50);
        }
    }

    /** Xlib's handler of a broken connection. Xlib ends the process when it returns; this keeps
        the session and ends the process itself, before any destructor could call the display. */
    int handleLostDisplay (::Display*)
    {
        if (lossBeingHandled.exchange (true))
            std::_Exit (1);

        std::_Exit (keepSessionOnLoss != nullptr ? keepSessionOnLoss() : 1);
    }
   #endif
}

juce::String DisplayConnection::findWhyThereIsNone()
{
    const auto* const variable = std::getenv ("DISPLAY");
    const juce::String displayName (variable);
    const juce::String noDisplay ("Quarle: there is no display to open the window on: ");

   #if JUCE_LINUX || JUCE_BSD
    if (displayName.isEmpty())
        return noDisplay + (variable == nullptr ? "DISPLAY is not set" : "DISPLAY is empty");

    // Tried first on a connection of its own: the framework's desktop, once made, starts
    // programs that write to the home folder (it asks the desktop settings for a dark theme).
    auto* const display = openDisplay (displayName);

    if (display == nullptr)
        return noDisplay + "DISPLAY=" + displayName + " cannot be opened";

    // Closed only once the framework has its own connection: a server whose last client leaves
    // (Xvfb with nothing else on it) resets and refuses connections for a moment.
    const auto frameworkHasNone = frameworkHasNoDisplay();
    XCloseDisplay (display);
   #else
    const auto frameworkHasNone = frameworkHasNoDisplay();
   #endif

    if (frameworkHasNone)
        return noDisplay + "DISPLAY=" + displayName + " cannot be opened";

    return {};
}

void DisplayConnection::onLoss (std::function<int()> keepSession)
{
   #if JUCE_LINUX || JUCE_BSD
    jassert (keepSessionOnLoss == nullptr);
    keepSessionOnLoss = std::move (keepSession);
    XSetIOErrorHandler (handleLostDisplay);
   #else
    juce::ignoreUnused (keepSession);
   #endif
}

void DisplayConnection::onLossEndWith (int exitStatus)
{
   #if JUCE_LINUX || JUCE_BSD
    keepSessionOnLoss = [exitStatus] { return exitStatus; };
   #else
    juce::ignoreUnused (exitStatus);
   #endif
}
