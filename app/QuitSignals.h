#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <functional>

/**
    The standalone application's quit signals, SIGINT (Ctrl+C) and SIGTERM (a logout or `kill`).

    The first signal is only recorded; the message thread sees it (hasArrived), writes the session
    to disk (saveSession) and quits. Until the session is on disk a further signal is ignored, so a
    quick second Ctrl+C cannot lose it. Once it is on disk, or when the quit has hung for longer
    than the hang limit since the first signal, a further signal ends the process at once with the
    signal's default action (a status of 128 + the signal's number).

    The handler only touches lock-free atomics and calls clock_gettime, sigaction and raise, all
    safe in a signal handler; it may run on any thread, so everything it shares is atomic.
*/
class QuitSignals
{
public:
    /** The hang limit the application uses: 3000 ms after the first signal. */
    static constexpr int defaultHangLimitMilliseconds = 3000;

    /** Installs the handler for SIGINT and SIGTERM, replacing the framework's SIGINT handler
        (which quits without saving). hangLimitMilliseconds (> 0) is how long after the first
        signal a further one is ignored while the session is not yet on disk. Message thread, once. */
    static void install (int hangLimitMilliseconds = defaultHangLimitMilliseconds);

    /** True once a quit signal has arrived. Any thread. */
    static bool hasArrived() noexcept;

    /** Calls storeSession, which puts the session into settings, writes settings to its file and
        then lets a further signal end the process (markSessionSaved), also when the file could not
        be written: waiting longer would not write it. Returns false when it could not be written.
        Message thread. */
    static bool saveSession (juce::PropertiesFile& settings, const std::function<void()>& storeSession);

    /** From now on a further quit signal ends the process at once. Any thread. */
    static void markSessionSaved() noexcept;

private:
    QuitSignals() = delete;
};
