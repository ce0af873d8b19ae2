#include "gui/DocumentOpener.h"

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <sys/resource.h>
 #include <sys/stat.h>
 #include <sys/wait.h>
 #include <unistd.h>

extern char** environ;

namespace
{
    /** Closes every descriptor above standard error (2), so that the opener and the viewer it
        starts hold nothing of this process's: not the audio server client's sockets, which would
        keep its ports registered after the application has gone, nor its files. For a child
        between fork and exec: system calls only, nothing that allocates or takes a lock. */
    void closeDescriptorsAboveStandardError() noexcept
    {
       #if JUCE_BSD || (defined (__GLIBC__) && __GLIBC_PREREQ (2, 34))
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
