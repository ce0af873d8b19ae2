#include "gui/DocumentOpener.h"

#if JUCE_LINUX || JUCE_BSD
 #include <algorithm>
 #include <array>
 #include <cerrno>
 #include <csignal>
 #include <cstdlib>
 #include <string>
 #include <vector>
 #include <sys/resource.h>
 #include <sys/wait.h>
 #include <unistd.h>

extern char** environ;

// closefrom: the BSDs, and glibc from 2.34. The version test stands apart, since
// __GLIBC_PREREQ exists only where glibc does.
#if JUCE_BSD
 #define QUARLE_HAS_CLOSEFROM 1
#elif defined (__GLIBC__)
 #if __GLIBC_PREREQ (2, 34)
  #define QUARLE_HAS_CLOSEFROM 1
 #endif
#endif

namespace
{
    /** Closes every descriptor above standard error (2), so that the opener and the viewer it
        starts hold nothing of this process's: not the audio server client's sockets, which would
        keep its ports registered after the application has gone, nor its files. For a child
        between fork and exec: system calls only, nothing that allocates or takes a lock. */
    void closeDescriptorsAboveStandardError() noexcept
    {
       #ifdef QUARLE_HAS_CLOSEFROM
        // close_range where the kernel has it, else the descriptors listed in /proc/self/fd.
        closefrom (3);
       #else
        // Every number below the limit.
        rlimit limit {};
        const rlim_t end = getrlimit (RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur <= (rlim_t) 1 << 20
                               ? limit.rlim_cur : (rlim_t) 1 << 20;

        for (rlim_t descriptor = 3; descriptor < end; ++descriptor)
            close ((int) descriptor);
       #endif
    }

    /** Puts every signal that this process catches back to its default action, as an exec does:
        the grandchild that waits for the openers runs none of the application's handlers, which
        would take a SIGTERM at logout for the application's own quit and leave it running. For
        a child between fork and exec: system calls only. */
    void restoreDefaultSignalActions() noexcept
    {
        for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber)
        {
            struct sigaction current {};

            if (sigaction (signalNumber, nullptr, &current) != 0
                 || current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN)
                continue;

            struct sigaction defaultAction {};
            defaultAction.sa_handler = SIG_DFL;
            sigemptyset (&defaultAction.sa_mask);
            sigaction (signalNumber, &defaultAction, nullptr);
        }
    }

    /** The programs that may open a document, tried in this order until one succeeds, as the
        framework's own call tries them: the desktop's opener, then the system's default browser
        and a few browsers by name. */
    constexpr const char* openerNames[] { "xdg-open", "/etc/alternatives/x-www-browser", "firefox", "mozilla",
                                          "google-chrome", "chromium-browser", "opera", "konqueror" };
    constexpr size_t numOpeners = std::size (openerNames);

    /** Everything the children need, made before the fork: a child of a process with other threads
        may not allocate. For each opener, the places execvp would look for it, in its order: the
        name itself when it holds a slash, else the name in each folder of PATH (an empty entry is
        the current folder; without PATH, /bin and /usr/bin). */
    struct OpenerPlan
    {
        explicit OpenerPlan (const juce::String& fileName)
            : document (fileName.toStdString())
        {
            const auto* searchPath = std::getenv ("PATH");
            const std::string folders = searchPath != nullptr ? searchPath : "/bin:/usr/bin";

            for (size_t opener = 0; opener < numOpeners; ++opener)
            {
                firstPath[opener] = paths.size();
                const std::string name = openerNames[opener];

                if (name.find ('/') != std::string::npos)
                {
                    paths.push_back (name);
                    continue;
                }

                for (size_t start = 0;;)
                {
                    const auto end = std::min (folders.find (':', start), folders.size());
                    const auto folder = folders.substr (start, end - start);
                    paths.push_back ((folder.empty() ? "." : folder) + "/" + name);

                    if (end == folders.size())
                        break;

                    start = end + 1;
                }
            }

            firstPath[numOpeners] = paths.size();
        }

        /** Starts each opener in turn with the document as its one argument, until one ends with
            status 0; ends this process with 0 then, or with 1 when none did. Only system calls:
            for a child between fork and exec. */
        [[noreturn]] void runOpenersInTurn() const noexcept
        {
            for (size_t opener = 0; opener < numOpeners; ++opener)
            {
                const auto attempt = fork();

                if (attempt == 0)
                {
                    // execve, never a shell: the name reaches the opener exactly as it is, as one
                    // argument, and the document itself is never started, whatever its mode bits.
                    const char* const argv[] { openerNames[opener], document.c_str(), nullptr };

                    for (auto path = firstPath[opener]; path < firstPath[opener + 1]; ++path)
                        execve (paths[path].c_str(), const_cast<char**> (argv), environ);

                    _exit (127);
                }

                if (attempt < 0)
                    _exit (1);

                int status = 0;

                while (waitpid (attempt, &status, 0) < 0)
                    if (errno != EINTR)
                        _exit (1);

                if (WIFEXITED (status) && WEXITSTATUS (status) == 0)
                    _exit (0);
            }

            _exit (1);
        }

        std::string document;
        std::vector<std::string> paths;
        /** The places of opener i are paths[firstPath[i]] up to paths[firstPath[i + 1]]. */
        std::array<size_t, numOpeners + 1> firstPath {};
    };
}

bool openDocumentDetached (const juce::String& fileName)
{
    const OpenerPlan plan (fileName);
    const auto child = fork();

    if (child < 0)
        return false;

    if (child == 0)
    {
        closeDescriptorsAboveStandardError();
        const auto opener = fork();

        if (opener == 0)
        {
            // A session of its own, as the framework does, so the opener outlives a closed terminal.
            setsid();
            restoreDefaultSignalActions();
            plan.runOpenersInTurn();
        }

        _exit (opener < 0 ? 1 : 0);
    }

    // The child only forks and ends, so this waits for a fork, never for the opener.
    int status = 0;

    while (waitpid (child, &status, 0) < 0)
        if (errno != EINTR)
            return false;

    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

#else

bool openDocumentDetached (const juce::String& fileName)
{
    // Elsewhere the framework hands the file to the system without a child of this process.
    return juce::Process::openDocument (fileName, {});
}

#endif
