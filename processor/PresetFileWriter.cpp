#include "processor/PresetFileWriter.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <cstdio>
 #include <cstring>
 #include <ctime>
 #include <cstdlib>
 #include <dirent.h>
 #include <fcntl.h>
 #include <fstream>
 #include <string>
 #include <sys/file.h>
 #include <sys/stat.h>
 #include <unistd.h>
 #include <utility>
 #include <vector>
#endif

namespace
{
    using namespace PresetFiles;

    juce::Result refusedAsReadOnly()
    {
        return refuse ("The preset is read-only; it was left as it was.");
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

    juce::String unchangedNote()
    {
        return "\n\n" + juce::translate ("The file that was there is unchanged.");
    }

   #if ! JUCE_WINDOWS

    juce::String changedWhileSaving()
    {
        return juce::translate ("another program changed the folder while it was saved");
    }

    juce::String onlyPartWritten()
    {
        return juce::translate ("only part of it reached the disk, which may be full");
    }

    // A file is opened only to look at what it is. Where the system has O_PATH that needs no
    // read permission, and a FIFO or a device is never opened.
   #ifdef O_PATH
    constexpr int lookFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
   #else
    constexpr int lookFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
   #endif

    /** A temporary file of another save counts as left behind (its save was killed) only once it
        is this old, in seconds, besides being unlocked: where a temporary cannot be made unnamed
        and locked before it gets its name, another save's new one is unlocked for the instant
        between its creation and its lock. */
    constexpr int staleAfterSeconds = 10;


    bool sameFile (const struct stat& a, const struct stat& b)
    {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    }

    /** Whether name in folder is, right now, the file described by expected (links not followed). */
    bool nameHolds (int folder, const std::string& name, const struct stat& expected)
    {
        struct stat info {};
        return fstatat (folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && sameFile (info, expected);
    }


    /** Read-only for the user: the system would not let them write the open file, or it has no
        write permission for anyone. The second counts for the administrator, whom the system lets
        write anything: a preset that someone made read-only is treated as editors treat it. */
    bool isReadOnly (int descriptor, const struct stat& info)
    {
        if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            return true;

        // Asked of the open file itself (so access lists and read-only mounts count too). Only the
        // answers that mean "not writable" count: without /proc, or where a sandbox refuses the
        // call itself (EPERM, ENOSYS), the permission bits decide.
        const auto path = procPathOf (descriptor);

        if (faccessat (AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0)
            return false;

        if (errno == EACCES || errno == EROFS || errno == ETXTBSY)
            return true;

        const auto user = geteuid();

        if (user == 0)
            return false;

        if (info.st_uid == user)
            return (info.st_mode & S_IWUSR) == 0;

        auto inGroup = info.st_gid == getegid();
        gid_t groups[256];
        const auto count = getgroups (256, groups);

        for (int i = 0; i < count && ! inGroup; ++i)
            inGroup = groups[i] == info.st_gid;

        return (info.st_mode & (inGroup ? S_IWGRP : S_IWOTH)) == 0;
    }

    std::string temporaryName()
    {
        return (PresetFileWriter::temporaryPrefix + randomTag() + PresetFileWriter::temporarySuffix).toStdString();
    }

    bool isTemporaryName (const std::string& name)
    {
        const std::string prefix (PresetFileWriter::temporaryPrefix), suffix (PresetFileWriter::temporarySuffix);

        if (name.size() != prefix.size() + 6 + suffix.size()
              || name.compare (0, prefix.size(), prefix) != 0
              || name.compare (name.size() - suffix.size(), suffix.size(), suffix) != 0)
            return false;

        for (size_t i = prefix.size(); i < prefix.size() + 6; ++i)
            if (! ((name[i] >= 'a' && name[i] <= 'z') || (name[i] >= '0' && name[i] <= '9')))
                return false;

        return true;
    }

    /** Removes this user's temporary files in folder that a killed save left behind: plain files
        of this user's, old enough, and not locked by a save that is still running (every save
        holds the lock on its own from before the file has its name until it ends). Links and
        other users' files are left alone. */
    void removeStaleTemporaries (int folder)
    {
        std::vector<std::string> names;

        {
            ScopedDescriptor listing (openat (folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            auto* entries = listing.isValid() ? fdopendir (listing.get()) : nullptr;

            // A folder the user may not list is not cleaned up.
            if (entries == nullptr)
                return;

            listing.release();

            while (const auto* entry = readdir (entries))
                if (isTemporaryName (entry->d_name))
                    names.emplace_back (entry->d_name);

            closedir (entries);
        }

        const auto now = std::time (nullptr);

        for (const auto& name : names)
        {
            struct stat seen {}, opened {};

            if (fstatat (folder, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0
                  || ! S_ISREG (seen.st_mode) || seen.st_uid != geteuid()
                  || now - seen.st_mtime < staleAfterSeconds)
                continue;

            const ScopedDescriptor file (openat (folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));

            if (! file.isValid() || fstat (file.get(), &opened) != 0 || ! sameFile (seen, opened)
                  || flock (file.get(), LOCK_EX | LOCK_NB) != 0)
                continue;

            // Held locked while it goes, so that no save starts to use it meanwhile.
            if (nameHolds (folder, name, opened))
                unlinkat (folder, name.c_str(), 0);
        }
    }

    /** A new temporary file of this user's in folder: open for reading and writing, locked, with
        a new name, and readable and writable by this user alone (0600) until it holds all its
        bytes and gets its final permission bits. */
    struct Temporary
    {
        ScopedDescriptor file;
        std::string name;
        struct stat info {};
    };

    juce::Result createTemporary (int folder, Temporary& temporary)
    {
        // The status is read before the file has a name where it can be, and a named file whose
        // status cannot be read is removed: either way no temporary is left behind.
        const auto readStatus = [&] (ScopedDescriptor& file)
        {
            return fstat (file.get(), &temporary.info) == 0 ? juce::Result::ok()
                                                            : juce::Result::fail (describeError (errno));
        };

       #ifdef O_TMPFILE
        // Made without a name and locked before it gets one, so that no other save ever sees it
        // unlocked and takes it for one left behind.
        if (ScopedDescriptor unnamed (openat (folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600)); unnamed.isValid())
        {
            if (flock (unnamed.get(), LOCK_EX | LOCK_NB) != 0)
                return juce::Result::fail (describeError (errno));

            if (const auto status = readStatus (unnamed); status.failed())
                return status;

            const auto unnamedPath = procPathOf (unnamed.get());
            auto linkError = EEXIST;

            for (int attempt = 0; attempt < 100 && linkError == EEXIST; ++attempt)
            {
                const auto name = temporaryName();

                if (linkat (AT_FDCWD, unnamedPath.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                {
                    temporary.file = std::move (unnamed);
                    temporary.name = name;
                    return juce::Result::ok();
                }

                linkError = errno;
            }

            // Without /proc an unnamed file cannot be given a name: made by name below instead.
            if (linkError != ENOENT)
                return juce::Result::fail (describeError (linkError));
        }
        else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        {
            // The file system takes unnamed files; this folder takes no new file at all.
            return juce::Result::fail (describeError (errno));
        }
       #endif

        // Made exclusively under its name, so that it never replaces anything, and locked at once.
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            const auto name = temporaryName();
            ScopedDescriptor file (openat (folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));

            if (! file.isValid())
            {
                if (errno == EEXIST)
                    continue;

                return juce::Result::fail (describeError (errno));
            }

            auto made = flock (file.get(), LOCK_EX | LOCK_NB) == 0 ? readStatus (file)
                                                                    : juce::Result::fail (describeError (errno));

            if (made.failed())
            {
                unlinkat (folder, name.c_str(), 0);
                return made;
            }

            temporary.file = std::move (file);
            temporary.name = name;
            return made;
        }

        return juce::Result::fail (describeError (EEXIST));
    }

    /** Writes all of bytes through the descriptor, puts them on the disk and reads them back: a
        short write or a failing disk is found here, before the old preset is replaced. A write
        that the system refuses reports the system's reason (a quota, a file too large, a failing
        disk). */
    juce::Result writeAndCheck (int descriptor, const juce::MemoryBlock& bytes)
    {
        const auto* data = static_cast<const char*> (bytes.getData());
        const auto size = bytes.getSize();

        for (size_t done = 0; done < size;)
        {
            const auto count = ::write (descriptor, data + done, size - done);

            if (count < 0 && errno == EINTR)
                continue;

            if (count < 0)
                return juce::Result::fail (describeError (errno));

            if (count == 0)
                return juce::Result::fail (onlyPartWritten());

            done += (size_t) count;
        }

        if (fsync (descriptor) != 0)
            return juce::Result::fail (describeError (errno));

        std::vector<char> back (65536);
        size_t checked = 0;

        for (;;)
        {
            const auto count = pread (descriptor, back.data(), back.size(), (off_t) checked);

            if (count < 0 && errno == EINTR)
                continue;

            if (count < 0)
                return juce::Result::fail (describeError (errno));

            if (count == 0)
                break;

            if (checked + (size_t) count > size || std::memcmp (back.data(), data + checked, (size_t) count) != 0)
                return juce::Result::fail (onlyPartWritten());

            checked += (size_t) count;
        }

        return checked == size ? juce::Result::ok() : juce::Result::fail (onlyPartWritten());
    }

    /** The permission bits that a new file gets here: 0666 less this process's umask, as the
        system reports it in /proc; where it does not, 0600, so that a new preset is never more
        open than its user meant. */
    mode_t modeOfANewFile()
    {
        std::ifstream status ("/proc/self/status");

        for (std::string line; std::getline (status, line);)
            if (line.rfind ("Umask:", 0) == 0)
                return (mode_t) (0666 & ~std::strtoul (line.c_str() + 6, nullptr, 8));

        return 0600;
    }

    /** Gives the written temporary the bits the preset is to have. A replaced preset's owner and
        group are kept as far as the system lets this user (a user may give a file to a group of
        their own; only the administrator may give it to another owner), then its permission
        bits only: set-id and sticky bits are never copied onto a file that another user's preset
        may have carried. A new preset gets the bits of any new file. */
    juce::Result giveFinalAttributes (int temporary, const struct stat* old)
    {
        if (old != nullptr && fchown (temporary, old->st_uid, old->st_gid) != 0)
        {
            // Where this is refused too, the temporary stays the user's own, as any file they make.
            [[maybe_unused]] const auto groupKept = fchown (temporary, (uid_t) -1, old->st_gid);
        }

        if (fchmod (temporary, old != nullptr ? (old->st_mode & 0777) : modeOfANewFile()) != 0)
            return juce::Result::fail (juce::translate ("its permissions could not be set: ") + describeError (errno));

        return juce::Result::ok();
    }
   #else
    // Elsewhere juce::File's own services stand in: they follow links by their text and judge
    // write access and replacement as the platform does.
    /** Bytes a file holds after it was written, read back to tell a complete write from a short
        one (the stream's flush does not report a partial write). */
    bool fileHoldsExactly (const juce::File& file, const juce::MemoryBlock& expected)
    {
        juce::MemoryBlock written;
        return file.loadFileAsData (written) && written == expected;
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
    : target (PresetTarget::find (chosenFile))
{
}

#if ! JUCE_WINDOWS
juce::Result PresetFileWriter::write (const ContentSource& contentOnceOpened) const
{
    if (target.refusal.failed())
        return target.refusal;

    const auto folder = target.folder.get();
    const auto& name = target.name;

    // What is there now is looked at through a descriptor: it must be the file found when the
    // links were followed (or still nothing), or another program has changed the folder since.
    struct stat old {};
    bool replacing = false;

    if (const ScopedDescriptor existing (openat (folder, name.c_str(), lookFlags)); existing.isValid())
    {
        if (fstat (existing.get(), &old) != 0)
            return juce::Result::fail (couldNotBeCreated (describeError (errno)));

        if (! S_ISREG (old.st_mode) || ! target.existed || ! sameFile (old, target.existing))
            return juce::Result::fail (juce::translate ("The preset could not be written: ") + changedWhileSaving() + unchangedNote());

        if (isReadOnly (existing.get(), old))
            return refusedAsReadOnly();

        replacing = true;
    }
    else if (errno == ENOENT && ! target.existed)
    {
        // A new preset.
    }
    else if (errno == ENOENT || errno == ELOOP)
    {
        return juce::Result::fail (juce::translate ("The preset could not be written: ") + changedWhileSaving());
    }
    else
    {
        return juce::Result::fail (couldNotBeCreated (describeError (errno)));
    }

    const auto keptOld = replacing ? unchangedNote() : juce::String();

    removeStaleTemporaries (folder);

    // The new bytes go to a hidden file beside the target whose name keeps it out of the preset
    // list; it replaces the old file only once it holds the whole state, so a failed open or a
    // short write leaves the user's old preset untouched. Everything is done through the
    // descriptor made with the file: its name, which anyone who may write the folder can swap for
    // a link, is used only for the rename.
    Temporary temporary;

    if (const auto created = createTemporary (folder, temporary); created.failed())
        return juce::Result::fail (couldNotBeCreated (created.getErrorMessage()) + keptOld);

    const auto bytes = contentOnceOpened();
    auto written = writeAndCheck (temporary.file.get(), bytes);

    if (written.wasOk())
        written = giveFinalAttributes (temporary.file.get(), replacing ? &old : nullptr);

    // Something that another program put under the temporary's name is not moved into the
    // preset's place; one swapped in between this look and the rename is found after it.
    if (written.wasOk() && ! nameHolds (folder, temporary.name, temporary.info))
        written = juce::Result::fail (changedWhileSaving());

    if (written.wasOk() && renameat (folder, temporary.name.c_str(), folder, name.c_str()) != 0)
        written = juce::Result::fail (describeError (errno));

    if (written.failed())
    {
        // Only a name that still holds this save's own file is removed.
        if (nameHolds (folder, temporary.name, temporary.info))
            unlinkat (folder, temporary.name.c_str(), 0);

        return juce::Result::fail (juce::translate ("The preset could not be written in full: ")
                                     + written.getErrorMessage() + keptOld);
    }

    // The rename itself reaches the disk only with the folder.
    if (const ScopedDescriptor synced (openat (folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)); synced.isValid())
        fsync (synced.get());

    // Nothing is ever moved back: what now holds the name may be another save's success. When it
    // is not this save's file, the preset was changed, but does not hold these bytes.
    if (! nameHolds (folder, name, temporary.info))
        return juce::Result::fail (juce::translate ("The preset could not be written: ") + changedWhileSaving()
                                     + "\n\n" + juce::translate ("Its name no longer holds the file that this save wrote."));

    return juce::Result::ok();
}

#else
juce::Result PresetFileWriter::write (const ContentSource& contentOnceOpened) const
{
    if (target.refusal.failed())
        return target.refusal;

    const auto& file = target.file;

    const auto replacing = file.existsAsFile();
    const auto keptOld = replacing ? unchangedNote() : juce::String();

    if (replacing && isReadOnly (file))
        return refusedAsReadOnly();

    // The new bytes go to a hidden file beside the file whose name keeps it out of the preset
    // list; it replaces the old file only once it holds the whole state, so a failed open or a
    // short write leaves the user's old preset untouched.
    juce::File temporary;

    if (const auto created = createTemporary (file.getParentDirectory(), temporary); created.failed())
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
        if (const auto kept = keepAttributes (file, temporary); kept.failed())
            written = juce::Result::fail (juce::translate ("the old file's permissions could not be kept: ")
                                            + kept.getErrorMessage());

    if (written.wasOk())
        if (const auto replaced = replace (temporary, file); replaced.failed())
            written = juce::Result::fail (juce::translate ("the new file could not take the old one's place: ")
                                            + replaced.getErrorMessage());

    if (written.wasOk())
        return written;

    temporary.deleteFile();
    return juce::Result::fail (juce::translate ("The preset could not be written in full: ")
                                 + written.getErrorMessage() + keptOld);
}
#endif
