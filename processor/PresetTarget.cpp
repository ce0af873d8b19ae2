#include "processor/PresetTarget.h"

#if ! JUCE_WINDOWS
 #include <algorithm>
 #include <cerrno>
 #include <cstring>
 #include <fcntl.h>
 #include <unistd.h>
 #include <utility>
 #include <vector>
#endif

juce::Result PresetFiles::refuse (const char* reason)
{
    return juce::Result::fail (juce::translate (reason));
}

juce::String PresetFiles::couldNotBeCreated (const juce::String& why)
{
    return juce::translate ("The file could not be created: ") + why;
}

#if ! JUCE_WINDOWS
juce::String PresetFiles::describeError (int error)
{
    return juce::String::fromUTF8 (std::strerror (error));
}

std::string PresetFiles::procPathOf (int descriptor)
{
    return "/proc/self/fd/" + std::to_string (descriptor);
}
#endif

namespace
{
    using namespace PresetFiles;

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

   #if ! JUCE_WINDOWS
    juce::Result refusedAsNotAFile()
    {
        return refuse ("Something that is not a file is there; it was left as it was.");
    }

    juce::Result refusedAsOthersLink()
    {
        return refuse ("It is a link that belongs to another user, in a folder that others can write to; "
                       "it was not followed, and nothing was changed.");
    }

    juce::String pathOf (const std::string& path)
    {
        return juce::String::fromUTF8 (path.c_str(), (int) path.size());
    }

    // Folders are opened only to look things up in them; where the system has O_PATH that needs
    // no read permission.
   #ifdef O_PATH
    constexpr int folderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
   #else
    constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
   #endif

    /** What the link name in folder holds, as written; empty with errno set if it cannot be read. */
    std::string readLinkAt (int folder, const std::string& name, size_t sizeHint)
    {
        std::string text (sizeHint + 1, '\0');

        for (;;)
        {
            const auto length = readlinkat (folder, name.c_str(), text.data(), text.size());

            if (length < 0)
                return {};

            // A result that fills the buffer may have been cut short: try again with more room.
            if ((size_t) length < text.size())
                return text.substr (0, (size_t) length);

            text.resize (text.size() * 2);
        }
    }

    /** Reads the link name in folder: its owner and mode into info and its text into target, both
        from the one link that was there, where the system can open a link itself (O_PATH): a
        member of a shared folder who renames another link over the name between the two reads
        cannot pair the owner of one link with the text of another. False with errno set when the
        name cannot be read or is no longer a link (EAGAIN: it was changed meanwhile). */
    bool readLink (int folder, const std::string& name, struct stat& info, std::string& target)
    {
       #ifdef O_PATH
        ScopedDescriptor link (openat (folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));

        if (! link.isValid() || fstat (link.get(), &info) != 0)
            return false;

        if (! S_ISLNK (info.st_mode))
            return errno = EAGAIN, false;

        // An empty name reads the link that the descriptor holds.
        target = readLinkAt (link.get(), "", (size_t) info.st_size);
       #else
        if (fstatat (folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return false;

        if (! S_ISLNK (info.st_mode))
            return errno = EAGAIN, false;

        target = readLinkAt (folder, name, (size_t) info.st_size);
       #endif

        return ! target.empty();
    }

    /** The path of an open folder as the system knows it (its real path) where the system tells,
        otherwise the path that led to it, as text. Used only to name the file in an alert. */
    juce::File pathOfFolder (int folder, const juce::File& asWritten)
    {
        const auto real = readLinkAt (AT_FDCWD, procPathOf (folder), 256);
        return ! real.empty() && real.front() == '/' ? juce::File (pathOf (real)) : asWritten;
    }

    /** A link that is not followed: one in a folder that others may write to (its group or
        everyone, sticky or not), owned neither by this user nor by the administrator. Anyone who
        may write that folder can plant such a link there, aimed at a file of this user's. */
    bool isOthersLink (const struct stat& link, const struct stat& folder)
    {
        return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 && link.st_uid != geteuid() && link.st_uid != 0;
    }

    /** Splits a path into its folder ("." when there is none) and its last name. */
    void splitPath (std::string path, std::string& folder, std::string& name)
    {
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();

        const auto slash = path.rfind ('/');

        if (slash == std::string::npos)
        {
            folder = ".";
            name = path;
        }
        else
        {
            folder = slash == 0 ? std::string ("/") : path.substr (0, slash);
            name = path.substr (slash + 1);
        }

        if (name.empty())
            name = ".";
    }

    /** Opens the folder at path, looked up from the open folder base (or from the working folder
        when base is AT_FDCWD, or from the root when path is absolute) one name at a time, so that
        every link on the way is seen and counted in linksFollowed: a link is followed as the
        system follows it, unless isOthersLink refuses it, which sets othersLinkMet. Returns -1
        with errno set when the folder cannot be opened (ELOOP: too many links). */
    int openFolder (int base, const std::string& path, int& linksFollowed, bool& othersLinkMet)
    {
        std::vector<std::string> names;   // still to be looked up, the next one last

        const auto pushNames = [&names] (const std::string& text)
        {
            std::vector<std::string> parts;

            for (size_t start = 0; start <= text.size();)
            {
                const auto slash = std::min (text.find ('/', start), text.size());

                if (slash > start && text.compare (start, slash - start, ".") != 0)
                    parts.push_back (text.substr (start, slash - start));

                start = slash + 1;
            }

            names.insert (names.end(), parts.rbegin(), parts.rend());
        };

        ScopedDescriptor current (! path.empty() && path.front() == '/' ? open ("/", folderFlags)
                                                                        : openat (base, ".", folderFlags));
        pushNames (path);

        while (current.isValid() && ! names.empty())
        {
            const auto name = names.back();
            names.pop_back();
            struct stat info {};

            if (name == ".." || fstatat (current.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISLNK (info.st_mode))
            {
                // A folder (or its parent) is opened without following a link put there meanwhile.
                current.reset (openat (current.get(), name.c_str(), folderFlags | O_NOFOLLOW));
                continue;
            }

            struct stat folderInfo {};
            std::string target;

            if (++linksFollowed > PresetTarget::maxLinksFollowed)
                return errno = ELOOP, -1;

            if (fstat (current.get(), &folderInfo) != 0 || ! readLink (current.get(), name, info, target))
                return -1;

            if (isOthersLink (info, folderInfo))
                return othersLinkMet = true, errno = EPERM, -1;

            if (target.front() == '/')
                current.reset (open ("/", folderFlags));

            pushNames (target);
        }

        return current.isValid() ? current.release() : -1;
    }

    /** Follows chosen's links: each folder is opened one name at a time (openFolder), and the
        last name is looked at in the folder that was opened. A relative link target is thus
        looked up from the folder the link really lies in, as the system does. */
    PresetTarget followLinks (const juce::File& chosen)
    {
        PresetTarget result;
        result.file = chosen;

        std::string folderPart, name;
        splitPath (chosen.getFullPathName().toStdString(), folderPart, name);
        juce::File folderAsWritten (pathOf (folderPart));
        bool throughLinks = false, othersLinkMet = false;
        int linksFollowed = 0;
        ScopedDescriptor folder (openFolder (AT_FDCWD, folderPart, linksFollowed, othersLinkMet));

        // Without links the file keeps the path the user chose, which the alerts show.
        const auto located = [&]
        {
            return throughLinks ? pathOfFolder (folder.get(), folderAsWritten).getChildFile (pathOf (name)) : chosen;
        };

        const auto refused = [&] (const juce::Result& why)
        {
            result.refusal = why;
            return std::move (result);
        };

        for (;;)
        {
            if (! folder.isValid())
            {
                const auto error = errno;

                if (throughLinks)
                    result.file = folderAsWritten.getChildFile (pathOf (name));

                if (othersLinkMet)
                    return refused (refusedAsOthersLink());

                if (error == ELOOP)
                    return refused (refusedAsCircle());

                // A folder that is missing or not a folder: the file cannot be made there.

                return refused (juce::Result::fail (couldNotBeCreated (describeError (error))));
            }

            struct stat info {};

            if (fstatat (folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            {
                const auto error = errno;
                result.file = located();

                // Nothing there yet (a new preset, or the end of a dangling link): it is made here.
                if (error == ENOENT)
                {
                    result.folder = std::move (folder);
                    result.name = name;
                    return result;
                }

                // A name too long for the file system, for instance.
                return refused (juce::Result::fail (couldNotBeCreated (describeError (error))));
            }

            if (S_ISLNK (info.st_mode))
            {
                if (++linksFollowed > PresetTarget::maxLinksFollowed)
                    return refused (refusedAsCircle());

                struct stat folderInfo {};
                std::string linkTarget;

                if (! readLink (folder.get(), name, info, linkTarget))
                {
                    const auto error = errno;
                    return refused (juce::Result::fail (juce::translate ("The link could not be read: ")
                                                          + describeError (error)));
                }

                if (fstat (folder.get(), &folderInfo) != 0 || isOthersLink (info, folderInfo))
                {
                    result.file = located();
                    return refused (refusedAsOthersLink());
                }

                std::string nextFolder;
                splitPath (linkTarget, nextFolder, name);
                const auto base = pathOfFolder (folder.get(), folderAsWritten);
                folderAsWritten = nextFolder.front() == '/' ? juce::File (pathOf (nextFolder))
                                                            : base.getChildFile (pathOf (nextFolder));
                // An absolute target ignores the folder it is looked up from.
                folder.reset (openFolder (folder.get(), nextFolder, linksFollowed, othersLinkMet));
                throughLinks = true;
                continue;
            }

            if (S_ISDIR (info.st_mode))
                return refused (throughLinks ? refusedAsLinkToFolder() : refusedAsFolder());

            if (! S_ISREG (info.st_mode))
                return refused (refusedAsNotAFile());

            result.file = located();
            result.folder = std::move (folder);
            result.name = name;
            result.existing = info;
            result.existed = true;
            return result;
        }
    }
   #else
    // Elsewhere juce::File's own services stand in: they follow links by their text.
    PresetTarget followLinks (const juce::File& chosen)
    {
        auto target = chosen;

        for (int step = 0; target.isSymbolicLink(); ++step)
        {
            if (step == PresetTarget::maxLinksFollowed)
                return PresetTarget { chosen, refusedAsCircle() };

            target = target.getLinkedTarget();
        }

        if (target.isDirectory())
            return PresetTarget { chosen, target == chosen ? refusedAsFolder() : refusedAsLinkToFolder() };

        return PresetTarget { target, juce::Result::ok() };
    }
   #endif
}

PresetTarget PresetTarget::find (const juce::File& chosen)
{
    return followLinks (chosen);
}
