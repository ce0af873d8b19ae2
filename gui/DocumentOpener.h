#pragma once

#include <juce_core/juce_core.h>

/** Opens a file with the system's default application for it, without a shell and without
    leaving a finished child process behind.

    The file is handed to the desktop's opener (xdg-open), and when that fails to the system's
    default browser and then a few browsers by name, as juce::Process::openDocument tries them;
    each is started directly (no shell reads the name), with the name as its one argument, exactly
    as it is. The file itself is never run, whatever its mode bits: on a FAT, exFAT or NTFS drive
    every file has the execute bit, and a program named like a document would otherwise run.

    The openers run in a grandchild: the child that forks it ends at once and is reaped at once,
    and the system adopts and reaps the grandchild (and the openers it waits for in turn) whenever
    they are done. Nothing waits for the opener, nothing is left to reap later, and no signal
    handler is involved, so other children of the process (the framework's ChildProcess, the audio
    server's client) are never reaped by mistake. The openers inherit standard input, output and
    error and no other descriptor: the audio server client's sockets among them would keep the
    application's ports registered until the viewer is closed. Elsewhere this is
    juce::Process::openDocument.

    fileName is a path or URL. Runs on any thread; it waits only for a fork of the process, never
    for the opener.
    @returns false if the opener could not be started (it is not told whether an opener then
             found an application for the file).
*/
bool openDocumentDetached (const juce::String& fileName);
