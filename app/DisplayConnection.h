#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/**
    The X display that the standalone application's window is on: whether there is one to open
    it on at all, and what happens when the connection to it breaks under a running application
    (a logout that ends the X server first, a crashed server, a forwarded display over ssh that
    dropped). Linux and the BSDs; elsewhere there is always a display and it is never lost.
*/
class DisplayConnection
{
public:
    /** Empty when the framework has a display to open windows on, else the line for standard
        error that says there is none, naming the DISPLAY value or that it is unset:

            Quarle: there is no display to open the window on: DISPLAY=:77 cannot be opened

        An unset or empty DISPLAY ("DISPLAY is not set", "DISPLAY is empty") is no display,
        although the framework would then try ":0.0": that may be someone else's screen. Message
        thread, before any window is made. */
    static juce::String findWhyThereIsNone();

    /** From now on, when the connection to the display breaks, keepSession runs and the process
        ends at once with the status it returns (0, or 1 when the session could not be written),
        without running any destructor: the framework's would make further calls to the broken
        display, and without this Xlib ends the process with status 1 after the framework's own
        handler, which saves nothing. keepSession runs on the thread whose call to the display
        found it broken, which is the message thread (the framework calls the display from no
        other), inside that call; it must not call the display itself. A second break found while
        keepSession runs ends the process with status 1. Message thread, once the framework has
        opened the display (its handler, installed then, would replace this one). */
    static void onLoss (std::function<int()> keepSession);

    /** From now on a broken connection ends the process at once with exitStatus, calling nothing
        that onLoss was given: for the end of the quit, once the session is written and the object
        that keeps it is about to go, while the framework's own teardown still calls the display.
        Message thread. */
    static void onLossEndWith (int exitStatus);

private:
    DisplayConnection() = delete;
};
