#include "app/QuitSignals.h"

#include "gui/SettingsFiles.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>

#if JUCE_LINUX || JUCE_BSD
 #include <pthread.h>
 #include <semaphore.h>
 #include <unistd.h>
#endif

namespace
{
    // Shared with the signal handler, which may run on any thread: only atomics that never take
    // a lock are safe there.
    static_assert (std::atomic<std::int64_t>::is_always_lock_free);
    static_assert (std::atomic<bool>::is_always_lock_free);

    /** CLOCK_MONOTONIC at the first quit signal in nanoseconds, 0 before any. */
    std::atomic<std::int64_t> firstSignalNanoseconds { 0 };

    /** Set once the session is on disk: a further signal may end the process. */
    std::atomic<bool> sessionSaved { false };

    /** How long after the first signal a further one is ignored while the session is not on disk. */
    std::atomic<std::int64_t> hangLimitNanoseconds { 0 };

    /** The first quit signal's number, for the watchdog's line; 0 before any. */
    std::atomic<int> firstSignalNumber { 0 };

   #if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    /** Ctrl+C, a logout or `kill`, and the terminal being closed: each saves the session. */
    constexpr int quitSignalNumbers[] = { SIGINT, SIGTERM, SIGHUP };

    /** Which of quitSignalNumbers the process inherited as ignored: under `nohup` SIGHUP, in a
        job that a script without job control puts in the background (`Quarle &`) SIGINT (and
        SIGQUIT). Taken by a static initialiser, before main(): the framework replaces SIGINT's
        disposition with its own handler as it starts, before install() can look. */
    struct IgnoredAtStart
    {
        bool ignored[std::size (quitSignalNumbers)] {};

        IgnoredAtStart()
        {
            for (size_t i = 0; i < std::size (quitSignalNumbers); ++i)
            {
                struct sigaction inherited {};
                ignored[i] = sigaction (quitSignalNumbers[i], nullptr, &inherited) == 0
                              && inherited.sa_handler == SIG_IGN;
            }
        }
    };

    const IgnoredAtStart ignoredAtStart;

    /** CLOCK_MONOTONIC in nanoseconds, at least 1 so that 0 can mean "no signal yet". */
    std::int64_t monotonicNanoseconds() noexcept
    {
        timespec now {};
        clock_gettime (CLOCK_MONOTONIC, &now);
        const auto nanoseconds = (std::int64_t) now.tv_sec * 1000000000 + (std::int64_t) now.tv_nsec;
        return nanoseconds > 0 ? nanoseconds : 1;
    }

   #if JUCE_LINUX || JUCE_BSD
    /** Posted once, by the first quit signal's handler (sem_post is safe there). */
    sem_t firstSignalPosted;

    /** How long after the first signal the watchdog lets the process run. */
    std::int64_t answerLimitNanoseconds = 0;

    void wakeWatchdog() noexcept
    {
        sem_post (&firstSignalPosted);
    }

    const char* getSignalName (int signalNumber) noexcept
    {
        switch (signalNumber)
        {
            case SIGINT:  return "SIGINT";
            case SIGTERM: return "SIGTERM";
            case SIGHUP:  return "SIGHUP";
            default:      return "a quit signal";
        }
    }

    /** The watchdog thread: sleeps until the first signal, then until the answer limit after it,
        and ends the process if it is still running then. It takes no lock the message thread may
        hold (no allocation, no stdio): one write to standard error, then _exit, which runs none of
        the exit handlers that a hung message thread could block. */
    void* watchForAnUnansweredQuit (void*)
    {
        while (sem_wait (&firstSignalPosted) != 0) {}

        const auto deadline = firstSignalNanoseconds.load() + answerLimitNanoseconds;
        timespec wakeAt {};
        wakeAt.tv_sec = (time_t) (deadline / 1000000000);
        wakeAt.tv_nsec = (long) (deadline % 1000000000);

        while (clock_nanosleep (CLOCK_MONOTONIC, TIMER_ABSTIME, &wakeAt, nullptr) != 0) {}

        const auto saved = sessionSaved.load();
        const auto seconds = (double) answerLimitNanoseconds / 1.0e9;
        const auto* signalName = getSignalName (firstSignalNumber.load());
        char line[200];
        const auto length = saved
            ? std::snprintf (line, sizeof (line), "Quarle: the session was saved, but the application did not finish quitting within %g s of %s\n", seconds, signalName)
            : std::snprintf (line, sizeof (line), "Quarle: the session could not be saved because the application did not respond to %s within %g s\n", signalName, seconds);

        // SIGPIPE is blocked on this thread: a standard error whose reader has gone fails the write.
        if (length > 0)
        {
            [[maybe_unused]] const auto written = write (STDERR_FILENO, line, (size_t) juce::jmin (length, (int) sizeof (line) - 1));
        }

        _exit (UnsavedSettingsReport::failureExitStatus);
    }

    /** Starts the watchdog with the quit signals and SIGPIPE blocked, so that no handler runs on
        it and its write cannot end the process. */
    void startWatchdog (int answerLimitMilliseconds)
    {
        answerLimitNanoseconds = (std::int64_t) answerLimitMilliseconds * 1000000;
        sem_init (&firstSignalPosted, 0, 0);

        sigset_t blocked, previous;
        sigemptyset (&blocked);

        for (const auto signalNumber : { SIGINT, SIGTERM, SIGHUP, SIGPIPE })
            sigaddset (&blocked, signalNumber);

        pthread_sigmask (SIG_BLOCK, &blocked, &previous);

        pthread_t thread;

        if (pthread_create (&thread, nullptr, watchForAnUnansweredQuit, nullptr) == 0)
            pthread_detach (thread);
        else
            jassertfalse;

        pthread_sigmask (SIG_SETMASK, &previous, nullptr);
    }
   #else
    void wakeWatchdog() noexcept {}
    void startWatchdog (int) {}
   #endif

    extern "C" void handleQuitSignal (int signalNumber)
    {
        const auto now = monotonicNanoseconds();
        std::int64_t firstSignal = 0;

        // The first signal only leaves its time for the message thread, and wakes the watchdog.
        if (firstSignalNanoseconds.compare_exchange_strong (firstSignal, now))
        {
            firstSignalNumber = signalNumber;
            wakeWatchdog();
            return;
        }

        // A further one: the quit is under way and ends by itself, unless it has hung.
        if (sessionSaved.load() || now - firstSignal >= hangLimitNanoseconds.load())
        {
            struct sigaction defaultAction {};
            defaultAction.sa_handler = SIG_DFL;
            sigemptyset (&defaultAction.sa_mask);
            sigaction (signalNumber, &defaultAction, nullptr);

            // Blocked while this handler runs, so it takes effect (ending the process) on return.
            raise (signalNumber);
        }
    }
   #endif
}

void QuitSignals::install (int hangLimitMilliseconds, int answerLimitMilliseconds)
{
    jassert (hangLimitMilliseconds > 0 && answerLimitMilliseconds > 0);
    hangLimitNanoseconds = (std::int64_t) hangLimitMilliseconds * 1000000;

    // Elsewhere the framework's own handling stays: these signals and sigaction are POSIX.
   #if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    // Before the handler: the first signal it sees must find the watchdog there.
    startWatchdog (answerLimitMilliseconds);

    struct sigaction action {};
    action.sa_handler = handleQuitSignal;
    action.sa_flags = SA_RESTART;

    // One handler at a time per thread: a SIGTERM does not interrupt the handling of a SIGINT.
    sigemptyset (&action.sa_mask);

    for (const auto signalNumber : quitSignalNumbers)
        sigaddset (&action.sa_mask, signalNumber);

    // A quit signal inherited as ignored stays ignored: whoever started the application asked
    // that it leave the application running (`nohup Quarle &` for a closed terminal, `Quarle &` in
    // a script for its Ctrl+C). SIGINT is set back, as the framework has put its own handler there;
    // so the programs the application starts inherit it ignored too.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset (&ignore.sa_mask);

    for (size_t i = 0; i < std::size (quitSignalNumbers); ++i)
        sigaction (quitSignalNumbers[i], ignoredAtStart.ignored[i] ? &ignore : &action, nullptr);
   #endif
}

bool QuitSignals::hasArrived() noexcept
{
    return firstSignalNanoseconds.load() != 0;
}

bool QuitSignals::saveSession (const std::vector<SessionFile>& files, UnsavedSettingsReport& report,
                               const std::function<void()>& storeSession)
{
    storeSession();

    // Every file must be on disk before a second signal may end the process; the settings
    // objects themselves would write them only seconds later, or as they are deleted at the very
    // end of the quit.
    auto allWritten = true;

    for (const auto& file : files)
        if (file.settings != nullptr && ! report.write (*file.settings, file.whatItHolds, file.asAtStart))
            allWritten = false;

    markSessionSaved();
    return allWritten;
}

void QuitSignals::markSessionSaved() noexcept
{
    sessionSaved = true;
}

//==============================================================================
UnsavedSettingsReport::UnsavedSettingsReport (std::function<void (const juce::String&)> lineOutput)
    : printLine (std::move (lineOutput))
{
}

bool UnsavedSettingsReport::write (juce::PropertiesFile& settings, const juce::String& whatItHolds,
                                   const juce::StringPairArray* asAtStart)
{
    if (settings.saveIfNeeded())
        return true;

    // The file would hold what it held at start, or on a first run what a quit right after start
    // would have put there (the defaults): nothing the user did is lost by not writing it.
    if (asAtStart != nullptr)
    {
        const juce::ScopedLock lock (settings.getLock());

        if (settings.getAllProperties() == *asAtStart)
            return true;
    }

    // Settings whose path was passed over at start are named by that path, which stays as it is.
    const auto* passedOver = dynamic_cast<const PassedOverSettingsFile*> (&settings);
    const auto file = passedOver != nullptr ? passedOver->getPassedOverFile() : settings.getFile();

    // A quit tries again as its objects are deleted: the same file is reported once.
    if (! reportedFiles.contains (file.getFullPathName()))
    {
        reportedFiles.add (file.getFullPathName());
        printLine ("Quarle: the " + whatItHolds + " could not be saved to " + file.getFullPathName()
                   + ": " + (passedOver != nullptr ? passedOver->getReason() : findWhyNotWritable (file)));
    }

    return false;
}

int UnsavedSettingsReport::getExitStatus() const noexcept
{
    return reportedFiles.isEmpty() ? 0 : failureExitStatus;
}

juce::String UnsavedSettingsReport::findWhyNotWritable (const juce::File& file)
{
    if (file == juce::File())
        return "there is no file";

    if (file.isDirectory())
        return std::strerror (EISDIR);

    // The nearest existing path above the file must be a folder. (The framework would try to make
    // a folder there and fail with a less telling "File exists".)
    for (auto above = file.getParentDirectory();; above = above.getParentDirectory())
    {
        if (above.exists())
        {
            if (! above.isDirectory())
                return std::strerror (ENOTDIR);

            break;
        }

        if (above == above.getParentDirectory())
            break;
    }

    const auto folder = file.getParentDirectory().createDirectory();

    if (folder.failed())
        return folder.getErrorMessage();

    // What the save does first: a new file beside the file, written and flushed.
    juce::TemporaryFile temporary (file);
    juce::FileOutputStream stream (temporary.getFile());

    if (stream.failedToOpen())
        return stream.getStatus().getErrorMessage();

    stream.writeByte (0);
    stream.flush();

    if (stream.getStatus().failed())
        return stream.getStatus().getErrorMessage();

    return "the file could not be replaced";
}

void UnsavedSettingsReport::printToStandardError (const juce::String& line)
{
   #if JUCE_LINUX || JUCE_BSD
    // Standard error may be a pipe whose reader has gone with the closed terminal: the SIGPIPE
    // of that write must not end the process before the rest of the quit is written.
    sigset_t pipeSignal, previousMask;
    sigemptyset (&pipeSignal);
    sigaddset (&pipeSignal, SIGPIPE);
    pthread_sigmask (SIG_BLOCK, &pipeSignal, &previousMask);
   #endif

    std::fputs ((line + "\n").toRawUTF8(), stderr);
    std::fflush (stderr);

   #if JUCE_LINUX || JUCE_BSD
    const timespec noWait {};

    while (sigtimedwait (&pipeSignal, nullptr, &noWait) > 0) {}

    pthread_sigmask (SIG_SETMASK, &previousMask, nullptr);
   #endif
}
