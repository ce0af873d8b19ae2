#include "app/QuitSignals.h"

#include <atomic>
#include <csignal>
#include <ctime>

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

   #if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    /** CLOCK_MONOTONIC in nanoseconds, at least 1 so that 0 can mean "no signal yet". */
    std::int64_t monotonicNanoseconds() noexcept
    {
        timespec now {};
        clock_gettime (CLOCK_MONOTONIC, &now);
        const auto nanoseconds = (std::int64_t) now.tv_sec * 1000000000 + (std::int64_t) now.tv_nsec;
        return nanoseconds > 0 ? nanoseconds : 1;
    }

    extern "C" void handleQuitSignal (int signalNumber)
    {
        const auto now = monotonicNanoseconds();
        std::int64_t firstSignal = 0;

        // The first signal only leaves its time for the message thread.
        if (firstSignalNanoseconds.compare_exchange_strong (firstSignal, now))
            return;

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

void QuitSignals::install (int hangLimitMilliseconds)
{
    jassert (hangLimitMilliseconds > 0);
    hangLimitNanoseconds = (std::int64_t) hangLimitMilliseconds * 1000000;

    // Elsewhere the framework's own handling stays: these signals and sigaction are POSIX.
   #if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    struct sigaction action {};
    action.sa_handler = handleQuitSignal;
    action.sa_flags = SA_RESTART;

    // One handler at a time per thread: a SIGTERM does not interrupt the handling of a SIGINT.
    sigemptyset (&action.sa_mask);
    sigaddset (&action.sa_mask, SIGINT);
    sigaddset (&action.sa_mask, SIGTERM);

    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
   #endif
}

bool QuitSignals::hasArrived() noexcept
{
    return firstSignalNanoseconds.load() != 0;
}

bool QuitSignals::saveSession (juce::PropertiesFile& settings, const std::function<void()>& storeSession)
{
    storeSession();

    // The file must be on disk before a second signal may end the process; the settings object
    // itself would write it only seconds later.
    const auto written = settings.saveIfNeeded();
    markSessionSaved();
    return written;
}

void QuitSignals::markSessionSaved() noexcept
{
    sessionSaved = true;
}
