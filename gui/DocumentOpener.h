#pragma once

#include <juce_core/juce_core.h>

/** Opens a file with the system's default application for it, as juce::Process::openDocument
    does, without leaving a finished child process behind.

    On Linux and the BSDs the framework's call forks a shell that runs the opener (xdg-open, then a
    list of browsers) and never waits for it, so every call leaves a defunct process until the
    application quits. Here the shell runs in a grandchild: the child that forks it ends at once and
    is reaped at once, and the system adopts and reaps the grandchild whenever the opener is done.
    Nothing waits for the opener, nothing is left to reap later, and no signal handler is involved,
    so other children of the process (the framework's ChildProcess, the audio server's client) are
    never reaped by mistake. The opener inherits standard input, output and error and no other
    descriptor: the audio server client's sockets among them would keep the application's ports
    registered until the viewer is closed. Elsewhere this is juce::Process::openDocument.

    fileName is a path or URL; parameters are passed to fileName when it is an executable file
    itself, and are ignored otherwise. Runs on any thread; it waits only for a fork of the process,
    never for the opener.
    @returns false if the opener could not be started (it is not told whether the opener then
             found an application for the file).
*/
bool openDocumentDetached (const juce::String& fileName, const juce::String& parameters);
