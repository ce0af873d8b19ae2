#include "processor/PresetsHandler.h"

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
    folders.sort (order, true);

    for (const auto& folder : folders)
    {
        juce::Array<juce::File> files;

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
            if (isPresetFileName (file.getFileName()))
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
    if (file.getFullPathName().isEmpty() || ! file.exists())
        return false;

    juce::MemoryBlock data;
    const auto wasRead = file.loadFileAsData (data);

    // A failed read normally leaves the block empty, which the state restore ignores.
    owner.setStateInformation (data.getData(), (int) data.getSize());
    return wasRead;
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
