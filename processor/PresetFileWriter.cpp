#include "processor/PresetFileWriter.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <cstdlib>
 #include <cstring>
 #include <fcntl.h>
 #include <string>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
    juce::Result refuse (const char* reason)
    {
        return juce::Result::fail (juce::translate (reason));
    }

    juce::Result refusedAsFolder()
    {
        return refuse ("A folder of that name is there; it was left as it was.");
    }

    juce::Result refusedAsLinkToFolder()
    {
        return refuse ("It links to a folder, not to a file; both were left as they were.");
    }

    juce::Result refusedAsCircle()
    {
        return refuse ("Its links lead round in a circle to no file; they were left as they were.");
    }

    juce::Result refusedAsNotAFile()
    {
        return refuse ("Something that is not a file is there; it was left as it was.");
    }

    juce::Result refusedAsReadOnly()
    {
        return refuse ("The preset is read-only; it was left as it was.");
    }

    juce::String couldNotBeCreated (const juce::String& why)
    {
        return juce::translate ("The file could not be created: ") + why;
    }

    /** Bytes a file holds after it was written, read back to tell a complete write from a short
        one (the stream's flush does not report a partial write). */
    bool fileHoldsExactly (const juce::File& file, const juce::MemoryBlock& expected)
    {
        juce::MemoryBlock written;
        return file.loadFileAsData (written) && written == expected;
    }

    /** Six letters or digits for a temporary file's name. */
    juce::String randomTag()
    {
        static constexpr char characters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        juce::Random random;
        juce::String tag;

        for (int i = 0; i < 6; ++i)
            tag += juce::String::charToString ((juce::juce_wchar) characters[random.nextInt (36)]);

        return tag;
    }

   #if ! JUCE_WINDOWS
    juce::String describeError (int error)
    {
        return juce::String::fromUTF8 (std::strerror (error));
    }

    juce::String pathOf (const std::string& path)
    {
        return juce::String::fromUTF8 (path.c_str(), (int) path.size());
    }

    /** What a link holds, as written; empty with errno set if it cannot be read. */
    std::string readLink (const std::string& link, size_t sizeHint)
    {
        std::string text (sizeHint + 1, '\0');

        for (;;)
        {
            const auto length = readlink (link.c_str(), text.data(), text.size());

            if (length < 0)
                return {};

            // A result that fills the buffer may have been cut short: try again with more room.
            if ((size_t) length < text.size())
                return text.substr (0, (size_t) length);

            text.resize (text.size() * 2);
        }
    }

    struct Resolution
    {
        juce::File target;
        juce::Result refusal;
    };

    /** Follows chosen's links as the kernel does: each link's target, if relative, is joined to
        the real folder of the link (realpath(3) of the folder in which the link is found), never
        to the path as the user wrote it, so ".." in a target leaves the folder the link really is
        in. Each folder on the way is resolved whole by realpath; only the last part of each path
        is looked at here, so that the file that a chain of links ends at is known. */
    Resolution resolve (const juce::File& chosen)
    {
        auto path = chosen.getFullPathName().toStdString();
        bool throughLinks = false;
        int linksFollowed = 0;

        // Without links the file keeps the path the user chose, which the alerts show.
        const auto located = [&] (const std::string& real) { return throughLinks ? juce::File (pathOf (real)) : chosen; };

        for (;;)
        {
            while (path.size() > 1 && path.back() == '/')
                path.pop_back();

            const auto slash = path.rfind ('/');
            const auto folder = slash == 0 || slash == std::string::npos ? std::string ("/") : path.substr (0, slash);
            const auto name = slash == std::string::npos ? path : path.substr (slash + 1);

            std::string realFolder;

            if (auto* resolved = realpath (folder.c_str(), nullptr))
            {
                realFolder = resolved;
                std::free (resolved);
            }
            else if (errno == ELOOP)
            {
                return { chosen, refusedAsCircle() };
            }
            else
            {
                // A folder that is missing or not a folder: the file is to be written at this
                // path, where making the temporary file then fails and says why.
                return { juce::File (pathOf (path)), juce::Result::ok() };
            }

            const auto candidate = (realFolder == "/" ? std::string() : realFolder) + "/" + name;
            struct stat info {};

            if (lstat (candidate.c_str(), &info) != 0)
            {
                const auto error = errno;

                // Nothing there yet (a new preset, or the end of a dangling link): it is made here.
                if (error == ENOENT)
                    return { located (candidate), juce::Result::ok() };

                // A name too long for the file system, for instance.
                return { located (candidate), juce::Result::fail (couldNotBeCreated (describeError (error))) };
            }

            if (S_ISLNK (info.st_mode))
            {
                if (++linksFollowed > PresetFileWriter::maxLinksFollowed)
                    return { chosen, refusedAsCircle() };

                const auto linkTarget = readLink (candidate, (size_t) info.st_size);

                if (linkTarget.empty())
                    return { chosen, juce::Result::fail (juce::translate ("The link could not be read: ")
                                                           + describeError (errno)) };

                path = linkTarget.front() == '/' ? linkTarget
                                                 : (realFolder == "/" ? std::string() : realFolder) + "/" + linkTarget;
                throughLinks = true;
                continue;
            }

            if (S_ISDIR (info.st_mode))
                return { chosen, throughLinks ? refusedAsLinkToFolder() : refusedAsFolder() };

            if (! S_ISREG (info.st_mode))
                return { chosen, refusedAsNotAFile() };

            return { located (candidate), juce::Result::ok() };
        }
    }

    /** Read-only for the user: the system would not let them write it, or it has no write
        permission for anyone. The second counts for the administrator, whom the system lets write
        anything: a preset that someone made read-only is treated as editors treat it. */
    bool isReadOnly (const juce::File& file)
    {
        struct stat info {};
        const auto& path = file.getFullPathName();

        if (stat (path.toRawUTF8(), &info) != 0)
            return false;

        return access (path.toRawUTF8(), W_OK) != 0 || (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    }

    /** An empty file of a new name in folder, made exclusively, so that it never replaces
        anything; created with the mode every new file gets (0666 less the umask). */
    juce::Result createTemporary (const juce::File& folder, juce::File& temporary)
    {
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            const auto candidate = folder.getChildFile (PresetFileWriter::temporaryPrefix + randomTag()
                                                          + PresetFileWriter::temporarySuffix);
            const auto descriptor = open (candidate.getFullPathName().toRawUTF8(),
                                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

            if (descriptor >= 0)
            {
                close (descriptor);
                temporary = candidate;
                return juce::Result::ok();
            }

            if (errno != EEXIST)
                return juce::Result::fail (describeError (errno));
        }

        return juce::Result::fail (describeError (EEXIST));
    }

    /** Gives temporary the old file's owner and group as far as the system lets this user (a
        user may give a file to a group of their own; only the administrator may give it to
        another owner), then its permission bits: the owner change comes first because it may
        clear the set-id bits. */
    juce::Result keepAttributes (const juce::File& old, const juce::File& temporary)
    {
        struct stat info {};

        if (stat (old.getFullPathName().toRawUTF8(), &info) != 0)
            return juce::Result::fail (describeError (errno));

        const auto& path = temporary.getFullPathName();

        // Where neither is allowed the temporary stays the user's own, as any file they make.
        if (chown (path.toRawUTF8(), info.st_uid, info.st_gid) != 0
              && chown (path.toRawUTF8(), (uid_t) -1, info.st_gid) != 0)
        {
        }

        if (chmod (path.toRawUTF8(), info.st_mode & 07777) != 0)
            return juce::Result::fail (describeError (errno));

        return juce::Result::ok();
    }

    /** Puts temporary in target's place in one step: at no moment is there no preset. */
    juce::Result replace (const juce::File& temporary, const juce::File& target)
    {
        if (rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
            return juce::Result::fail (describeError (errno));

        return juce::Result::ok();
    }

   #else
    // Elsewhere juce::File's own services stand in: they follow links by their text and judge
    // write access and replacement as the platform does.
    struct Resolution
    {
        juce::File target;
        juce::Result refusal;
    };

    Resolution resolve (const juce::File& chosen)
    {
        auto target = chosen;

        for (int step = 0; target.isSymbolicLink(); ++step)
        {
            if (step == PresetFileWriter::maxLinksFollowed)
                return { chosen, refusedAsCircle() };

            target = target.getLinkedTarget();
        }

        if (target.isDirectory())
            return { chosen, target == chosen ? refusedAsFolder() : refusedAsLinkToFolder() };

        return { target, juce::Result::ok() };
    }

    bool isReadOnly (const juce::File& file)
    {
        return ! file.hasWriteAccess();
    }

    juce::Result createTemporary (const juce::File& folder, juce::File& temporary)
    {
        const auto candidate = folder.getNonexistentChildFile (PresetFileWriter::temporaryPrefix + randomTag(),
                                                               PresetFileWriter::temporarySuffix, false);
        const auto created = candidate.create();

        if (created.wasOk())
            temporary = candidate;

        return created;
    }

    juce::Result keepAttributes (const juce::File& old, const juce::File& temporary)
    {
        temporary.setReadOnly (old.hasReadAccess() && ! old.hasWriteAccess());
        return juce::Result::ok();
    }

    juce::Result replace (const juce::File& temporary, const juce::File& target)
    {
        return temporary.replaceFileIn (target) ? juce::Result::ok()
                                                : juce::Result::fail (juce::translate ("the file could not be replaced"));
    }
   #endif
}

//==============================================================================
PresetFileWriter::PresetFileWriter (const juce::File& chosenFile)
{
    auto resolution = resolve (chosenFile);
    target = resolution.target;
    refusal = resolution.refusal;
}

juce::Result PresetFileWriter::write (const ContentSource& contentOnceOpened) const
{
    if (refusal.failed())
        return refusal;

    const auto replacing = target.existsAsFile();
    const auto keptOld = replacing ? "\n\n" + juce::translate ("The file that was there is unchanged.")
                                   : juce::String();

    if (replacing && isReadOnly (target))
        return refusedAsReadOnly();

    // The new bytes go to a hidden file beside the target whose name keeps it out of the preset
    // list; it replaces the old file only once it holds the whole state, so a failed open or a
    // short write leaves the user's old preset untouched.
    juce::File temporary;

    if (const auto created = createTemporary (target.getParentDirectory(), temporary); created.failed())
        return juce::Result::fail (couldNotBeCreated (created.getErrorMessage()) + keptOld);

    juce::MemoryBlock bytes;
    auto written = juce::Result::ok();

    {
        juce::FileOutputStream stream (temporary, 16384);

        if (! stream.openedOk())
        {
            temporary.deleteFile();
            return juce::Result::fail (couldNotBeCreated (stream.getStatus().getErrorMessage()) + keptOld);
        }

        bytes = contentOnceOpened();
        stream.write (bytes.getData(), bytes.getSize());
        stream.flush();
        written = stream.getStatus();
    }

    if (written.wasOk() && ! fileHoldsExactly (temporary, bytes))
        written = juce::Result::fail (juce::translate ("only part of it reached the disk, which may be full"));

    if (written.wasOk() && replacing)
        if (const auto kept = keepAttributes (target, temporary); kept.failed())
            written = juce::Result::fail (juce::translate ("the old file's permissions could not be kept: ")
                                            + kept.getErrorMessage());

    if (written.wasOk())
        if (const auto replaced = replace (temporary, target); replaced.failed())
            written = juce::Result::fail (juce::translate ("the new file could not take the old one's place: ")
                                            + replaced.getErrorMessage());

    if (written.wasOk())
        return written;

    temporary.deleteFile();
    return juce::Result::fail (juce::translate ("The preset could not be written in full: ")
                                 + written.getErrorMessage() + keptOld);
}
