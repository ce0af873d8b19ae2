#include "processor/PresetsHandler.h"

#include "processor/ScopedDescriptor.h"
#include "processor/StateBlock.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
    /** Orders files by full path without regard to case (as juce::String::compareIgnoreCase does,
        upper-case forms), so "Warm Tape.xml" < "Warm-2.xml" < "Warm.xml" and "_old" follows letters.
        Names equal but for case, possible on a case-sensitive file system, fall back to a
        case-sensitive comparison so the order never depends on the directory listing. */
    struct PathOrderIgnoringCase
    {
        static int compareElements (const juce::File& a, const juce::File& b)
        {
            const auto& pathA = a.getFullPathName();
            const auto& pathB = b.getFullPathName();

            if (const auto order = pathA.compareIgnoreCase (pathB); order != 0)
                return order;

            return pathA.compare (pathB);
        }
    };

    /** Preset files are named "*.xml" matched without regard to case on every platform, so a
        folder copied from a case-insensitive file system lists the same files everywhere. */
    bool isPresetFileName (const juce::String& fileName)
    {
        return fileName.matchesWildcard ("*.xml", true);
    }

   #if ! JUCE_WINDOWS
    /** Asks what a listed name is, its links followed as the kernel follows them; nothing is
        opened, so a FIFO or a device cannot block the scan. False when the name leads nowhere (a
        dangling link, a circle of links). */
    bool statFollowingLinks (const juce::File& file, struct stat& info)
    {
        return stat (file.getFullPathName().toRawUTF8(), &info) == 0;
    }

    /** A preset folder is a folder once links are followed: the framework's listing also takes
        sockets and block devices for folders. */
    bool isPresetFolder (const juce::File& folder)
    {
        struct stat info;
        return statFollowingLinks (folder, info) && S_ISDIR (info.st_mode);
    }

    /** What can load: a regular file no larger than the largest state block. FIFOs, devices
        and sockets never can. */
    bool isLoadable (const struct stat& info)
    {
        return S_ISREG (info.st_mode) && info.st_size >= 0
            && (juce::uint64) info.st_size <= (juce::uint64) maxStateBlockBytes;
    }

    /** A listed name that can load once its links are followed; dangling links and circles of
        links never can. */
    bool isLoadablePresetFile (const juce::File& file)
    {
        struct stat info;
        return statFollowingLinks (file, info) && isLoadable (info);
    }

    /** Reads the regular file open on fd, of the given size, through that descriptor. One byte
        more than the size is asked for, so a file that grew after fstat is noticed: a file whose
        size changes while it is read fails, as the framework's whole-file read always did. */
    bool readWholeFile (int fd, size_t size, juce::MemoryBlock& data)
    {
        data.setSize (size + 1, false);
        auto* bytes = static_cast<char*> (data.getData());
        size_t total = 0;

        while (total <= size)
        {
            const auto n = read (fd, bytes + total, size + 1 - total);

            if (n == 0)
                break;

            if (n < 0)
            {
                if (errno == EINTR)
                    continue;

                return false;
            }

            total += (size_t) n;
        }

        if (total != size)
            return false;

        data.setSize (size);
        return true;
    }

    /** Reads a preset file without waiting for a writer or a device and without reading more than a
        state block can hold. The name is looked at, then opened; the checks are made again and the
        read is made on the descriptor, so a file swapped after the first look is never read. Links
        are followed by the kernel, so its link protection applies. O_NONBLOCK keeps the open of a
        FIFO without writer from waiting for one (a regular file ignores the flag), and O_NOCTTY
        keeps a terminal device from becoming the process's controlling terminal. Anything but a
        regular file of at most maxStateBlockBytes is refused before a byte is read, and a name that
        is no such file is refused before it is opened at all: opening a FIFO releases a writer that
        waits on it, and opening a device can act on it (a tape rewinds). */
    bool readPresetFile (const juce::File& file, juce::MemoryBlock& data)
    {
        if (! isLoadablePresetFile (file))
            return false;

        const ScopedDescriptor fd (open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat info;

        return fd.isValid() && fstat (fd.get(), &info) == 0 && isLoadable (info)
            && readWholeFile (fd.get(), (size_t) info.st_size, data);
    }
   #else
    bool isPresetFolder (const juce::File& folder)
    {
        return folder.isDirectory();
    }

    bool isLoadablePresetFile (const juce::File& file)
    {
        return file.existsAsFile() && file.getSize() <= (juce::int64) maxStateBlockBytes;
    }

    /** The size is checked before the read, so an over-size file is never read into memory. */
    bool readPresetFile (const juce::File& file, juce::MemoryBlock& data)
    {
        return isLoadablePresetFile (file) && file.loadFileAsData (data)
            && data.getSize() <= maxStateBlockBytes;
    }
   #endif
}

PresetsHandler::PresetsHandler (juce::AudioProcessor& ownerToUse)
    : owner (ownerToUse)
{
}

void PresetsHandler::parameterChanged (const juce::String&, float)
{
    {
        const juce::ScopedLock lock (textLock);

        if (programName.isNotEmpty() && programName.getLastCharacter() == '*')
            return;

        programName += "*";
    }

    notifyListener();
}

void PresetsHandler::scanPresets (juce::PopupMenu* menu)
{
    presetFiles.clear();
    presetFiles.minimiseStorageOverheads();

    if (menu != nullptr)
        menu->clear();

    PathOrderIgnoringCase order;
    auto folders = rootFolder.findChildFiles (juce::File::findDirectories, false, "*");
    folders.removeIf ([] (const juce::File& folder) { return ! isPresetFolder (folder); });
    folders.sort (order, true);

    for (const auto& folder : folders)
    {
        juce::Array<juce::File> files;

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
            if (isPresetFileName (file.getFileName()) && isLoadablePresetFile (file))
                files.add (file);

        files.sort (order, true);

        const auto first = presetFiles.size();
        presetFiles.addArray (files);

        juce::PopupMenu subMenu;

        for (int position = 0; position < files.size(); ++position)
            subMenu.addItem (first + position + 1, files.getReference (position).getFileName().dropLastCharacters (4));

        if (menu != nullptr)
            menu->addSubMenu (folder.getFileName(), subMenu);
    }
}

bool PresetsHandler::loadPreset (juce::File file)
{
    // What could not be read is not handed on at all: a part of a file must not become a state.
    juce::MemoryBlock data;

    if (! readStateFile (file, data))
        return false;

    owner.setStateInformation (data.getData(), (int) data.getSize());
    return true;
}

bool PresetsHandler::readStateFile (const juce::File& file, juce::MemoryBlock& data)
{
    return file.getFullPathName().isNotEmpty() && readPresetFile (file, data);
}

void PresetsHandler::loadPresetByIndex (int index)
{
    if (loadPreset (presetFiles[index]))
        currentPresetIndex = index;
}

void PresetsHandler::loadPreviousPreset()
{
    stepPreset (-1);
}

void PresetsHandler::loadNextPreset()
{
    stepPreset (1);
}

void PresetsHandler::stepPreset (int step)
{
    const auto numFiles = presetFiles.size();

    if (numFiles == 0)
        return;

    // The index moves on whether or not the file loads, so a broken file can be stepped over.
    currentPresetIndex = (currentPresetIndex + step + numFiles) % numFiles;
    loadPreset (presetFiles[currentPresetIndex]);
}

void PresetsHandler::notifyListener()
{
    // Without a listener no lock is taken at all.
    if (presetListener.load() == nullptr)
        return;

    // The listener is read again, and called, under listenerLock after the message-manager lock
    // is held: removeListener() takes listenerLock too, so a listener that was removed while this
    // thread waited for the message thread is never called. Lock order is always message manager
    // first, then listenerLock (the message thread owns the former whenever it runs).
    const juce::MessageManagerLock messageManagerLock;
    const juce::ScopedLock lock (listenerLock);
    const auto name = getProgramName();

    if (auto* listener = presetListener.load())
        listener->programNameChanged (name);
}

void PresetsHandler::setListener (PresetHandlerListener* listener)
{
    {
        const juce::ScopedLock lock (listenerLock);
        presetListener = listener;
    }

    notifyListener();
}

void PresetsHandler::removeListener()
{
    const juce::ScopedLock lock (listenerLock);
    presetListener = nullptr;
}

void PresetsHandler::setProgramName (juce::String name)
{
    {
        const juce::ScopedLock lock (textLock);
        programName = std::move (name);
    }

    notifyListener();
}

void PresetsHandler::setProgramDescription (juce::String description, bool notify)
{
    {
        const juce::ScopedLock lock (textLock);
        programDescription = std::move (description);
    }

    if (notify)
        notifyListener();
}

void PresetsHandler::setLastFolder (juce::File folder)
{
    lastFolder = std::move (folder);
}
