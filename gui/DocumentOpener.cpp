#include "gui/DocumentOpener.h"

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <cstring>
 #include <fcntl.h>
 #include <sys/resource.h>
 #include <sys/stat.h>
 #include <sys/wait.h>
 #include <unistd.h>

 #if JUCE_LINUX
  #include <sys/syscall.h>
 #endif

extern char** environ;

namespace
{
    /** Closes every descriptor above standard error (2), so that the opener and the viewer it
        starts hold nothing of this process's: not the audio server client's sockets, which would
        keep its ports registered after the application has gone, nor its files. For a child
        between fork and exec: system calls only, nothing that allocates or takes a lock. */
    void closeDescriptorsAboveStandardError() noexcept
    {
       #if JUCE_BSD
        closefrom (3);
       #else
       #ifdef SYS_close_range
        // Linux 5.9 and later, in one call.
        if (syscall (SYS_close_range, 3U, ~0U, 0U) == 0)
            return;
       #endif

        // Before that: the descriptors the kernel lists as open, read into a buffer on the stack.
        // Listing and closing go together: the list is ordered by number, and closing one does not
        // move the others.
        const auto listing = open ("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        if (listing >= 0)
        {
            alignas (8) char entries[4096];

            for (;;)
            {
                const auto bytes = syscall (SYS_getdents64, listing, entries, sizeof (entries));

                if (bytes <= 0)
                    break;

                // Each entry: inode (8 bytes), offset (8), record length (2), type (1), then the
                // name, ending in a zero.
                for (long at = 0; at < bytes;)
                {
                    unsigned short recordLength = 0;
                    std::memcpy (&recordLength, entries + at + 16, sizeof (recordLength));

                    // "." and ".." are skipped with every other name that is not a number.
                    const char* name = entries + at + 19;
                    auto number = 0;
                    auto isNumber = *name != 0;

                    for (; *name != 0 && isNumber; ++name)
                    {
                        isNumber = *name >= '0' && *name <= '9' && number < 100000000;
                        number = number * 10 + (*name - '0');
                    }

                    if (isNumber && number > 2 && number != listing)
                        close (number);

                    at += recordLength;
                }
            }

            close (listing);
            return;
        }

        // Without /proc: every number below the limit.
        rlimit limit {};
        const rlim_t end = getrlimit (RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur <= (rlim_t) 1 << 20
                               ? limit.rlim_cur : (rlim_t) 1 << 20;

        for (rlim_t descriptor = 3; descriptor < end; ++descriptor)
            close ((int) descriptor);
       #endif
    }

    /** The text in single quotes for /bin/sh, so that it reaches the command as one word exactly
        as it is, whatever quotes, dollars or backslashes it holds. */
    juce::String quotedForShell (const juce::String& text)
    {
        return "'" + text.replace ("'", "'\\''") + "'";
    }

    bool isExecutableFile (const juce::String& fileName)
    {
        struct stat info {};

        return stat (fileName.toRawUTF8(), &info) == 0
            && S_ISREG (info.st_mode)
            && access (fileName.toRawUTF8(), X_OK) == 0;
    }

    /** The shell command the framework's openDocument runs: an executable file is run with the
        parameters; anything else goes to xdg-open, and failing that to the first browser found. */
    juce::String openerCommand (const juce::String& fileName, const juce::String& parameters)
    {
        if (fileName.startsWithIgnoreCase ("file:")
             || juce::File::createFileWithoutCheckingPath (fileName).isDirectory()
             || ! isExecutableFile (fileName))
        {
            const auto target = quotedForShell (fileName.trim());
            juce::StringArray commands;

            for (const auto* opener : { "xdg-open", "/etc/alternatives/x-www-browser", "firefox", "mozilla",
                                        "google-chrome", "chromium-browser", "opera", "konqueror" })
                commands.add (juce::String (opener) + " " + target);

            return commands.joinIntoString (" || ");
        }

        return (quotedForShell (fileName) + " " + parameters).trim();
    }
}

bool openDocumentDetached (const juce::String& fileName, const juce::String& parameters)
{
    const auto command = openerCommand (fileName, parameters);
    // Built before forking: the children may only make calls that are safe in a child of a
    // process with other threads, which rules out anything that allocates.
    const char* const argv[] = { "/bin/sh", "-c", command.toRawUTF8(), nullptr };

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
            execve (argv[0], const_cast<char**> (argv), environ);
            _exit (127);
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

bool openDocumentDetached (const juce::String& fileName, const juce::String& parameters)
{
    // Elsewhere the framework hands the file to the system without a child of this process.
    return juce::Process::openDocument (fileName, parameters);
}

#endif
