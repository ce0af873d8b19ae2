#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <functional>
#include <vector>

//==============================================================================
/**
    What a quit could not write to disk. Each settings file that cannot be written is named once,
    with the system's reason, however often the quit tries it again:

        Quarle: the session could not be saved to /home/x/.config/Quarle.settings: Permission denied

    and from then on getExitStatus() is failureExitStatus, the status the application exits with.
    A file that cannot be written but would hold only what it held as the application started
    loses nothing the user did: it is not reported. Settings whose path was passed over at start
    (PassedOverSettingsFile) are never written, and are reported by that path with the reason it
    was passed over. Message thread.
*/
class UnsavedSettingsReport
{
public:
    /** The exit status of a quit that lost something: 1. */
    static constexpr int failureExitStatus = 1;

    /** printLine gets each report line, without its line end; by default it goes to standard
        error. */
    explicit UnsavedSettingsReport (std::function<void (const juce::String&)> printLine = printToStandardError);

    /** Writes settings to its file now if it has unsaved changes. When that fails, reports the
        file, with what it holds in the words of the report line ("session", "window size"), and
        returns false; unless asAtStart is given and settings hold exactly its keys and values
        (what the file would have held had the quit come right after start): then nothing the
        user did is lost, nothing is reported, and the result is true. */
    bool write (juce::PropertiesFile& settings, const juce::String& whatItHolds,
                const juce::StringPairArray* asAtStart = nullptr);

    /** 0 while every file was written, failureExitStatus once one was not. */
    int getExitStatus() const noexcept;

    /** Why a settings object cannot write file, in the system's words ("Permission denied",
        "Is a directory", "Not a directory"), found by trying what the settings object does: it
        creates the file's folder, writes a temporary file beside the file and moves it over the
        file. */
    static juce::String findWhyNotWritable (const juce::File& file);

    /** Writes line and a line end to standard error. */
    static void printToStandardError (const juce::String& line);

private:
    std::function<void (const juce::String&)> printLine;

    /** The full paths of the files reported, each once. */
    juce::StringArray reportedFiles;
};

//==============================================================================
/**
    The standalone application's quit signals: SIGINT (Ctrl+C), SIGTERM (a logout or `kill`) and
    SIGHUP (the terminal was closed), each of which saves the session and quits. Each of them that
    the process inherited as ignored (SIGHUP under `nohup`, SIGINT in a job that a script puts in
    the background) stays ignored.

    The first signal is only recorded; the message thread sees it (hasArrived), writes the session
    to disk (saveSession) and quits. Until the session is on disk a further signal is ignored, so a
    quick second Ctrl+C cannot lose it. Once it is on disk, or when the quit has hung for longer
    than the hang limit since the first signal, a further signal ends the process at once with the
    signal's default action (a status of 128 + the signal's number).

    Whatever keeps the message thread from answering (a blocking read, a display that stopped
    answering), the first signal is answered within the answer limit: a watchdog thread, which
    waits for nothing but the first signal and the clock, ends the process when it is still running
    that long after the first signal. When the session was not on disk by then, it says so in one
    line on standard error and the exit status is 1:

        Quarle: the session could not be saved because the application did not respond to SIGTERM within 10 s

    When it was, the line says that the quit did not finish; the exit status is 1 either way, since
    the application had to be ended.

    The handler only touches lock-free atomics and calls clock_gettime, sigaction, raise and
    sem_post, all safe in a signal handler; it may run on any thread, so everything it shares is
    atomic.
*/
class QuitSignals
{
public:
    /** The hang limit the application uses: 3000 ms after the first signal. */
    static constexpr int defaultHangLimitMilliseconds = 3000;

    /** How long after the first signal the watchdog lets the process run: 10 s. */
    static constexpr int defaultAnswerLimitMilliseconds = 10000;

    /** Installs the handler for SIGINT, SIGTERM and SIGHUP, replacing the framework's SIGINT
        handler (which quits without saving) and the default SIGHUP action (which ends the process
        without saving); each of them that was ignored as the process started (before main(), so
        also SIGINT, which the framework takes over before this runs) is made ignored again
        instead. hangLimitMilliseconds (> 0) is how long after the first signal a further one is
        ignored while the session is not yet on disk.
        Starts the watchdog, which ends the process answerLimitMilliseconds (> 0) after the first
        signal. Message thread, once. */
    static void install (int hangLimitMilliseconds = defaultHangLimitMilliseconds,
                         int answerLimitMilliseconds = defaultAnswerLimitMilliseconds);

    /** True once a quit signal has arrived. Any thread. */
    static bool hasArrived() noexcept;

    /** A settings file that the session is kept in, what it holds in the words of the report
        line ("session", "window size"), and optionally the values it would have held had the quit
        come right after start (see UnsavedSettingsReport::write). A null file is skipped. */
    struct SessionFile
    {
        juce::PropertiesFile* settings;
        juce::String whatItHolds;
        const juce::StringPairArray* asAtStart = nullptr;
    };

    /** Calls storeSession, which puts the session into its settings files, writes each of files to
        disk (report.write, which reports a file that cannot be written when that loses something)
        and then lets a further signal end the process (markSessionSaved), also when a file could
        not be written: waiting longer would not write it. Returns false when a file was reported;
        the watchdog's exit status then says so too. Message thread. */
    static bool saveSession (const std::vector<SessionFile>& files, UnsavedSettingsReport& report,
                             const std::function<void()>& storeSession);

    /** From now on a further quit signal ends the process at once. Any thread. */
    static void markSessionSaved() noexcept;

private:
    QuitSignals() = delete;
};
