#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

#include "processor/PresetPaths.h"

/** Told the current program name whenever the preset handler sets it. The menu bar implements it;
    it is never deleted through this interface. */
class PresetHandlerListener
{
public:
    /** Called with the program name after it was set (on the message thread, or on another thread
        while that thread holds the message-manager lock). */
    virtual void programNameChanged (const juce::String& newName) = 0;

protected:
    ~PresetHandlerListener() = default;
};

/** Holds the current program's name and description, marks the name as modified when a parameter
    changes, lists the preset files of the preset folders into a popup menu, loads a preset file
    through its owner's state restore and steps through the list.

    The data members are public on purpose: the menu bar, the editor and the state save read and
    write them directly.
*/
class PresetsHandler : public juce::AudioProcessorValueTreeState::Listener
{
public:
    /** The default program's name and description, also the texts of a new handler. */
    static inline const juce::String defaultProgramName { "Default program" };
    static inline const juce::String defaultProgramDescription {
        "Current settings are based on the default program. Click here to enter a description." };

    /** The longest program name and description, in characters, that the program holds; a state
        holding longer ones is cut to these as it loads. Every character of a saved state takes at
        most 10 bytes ("&#1114111;"), so a state with both at their longest takes some 540 kB,
        far inside the 4 MiB that the loader reads.
        The name comes from the name of a preset file that the save could open, and Linux opens
        no path of 4096 bytes or more (PATH_MAX); a name may also carry the "*" of a change.
        The description is typed or pasted into the one-line box, which takes no more: 50000
        characters are some thirty pages of text, far beyond any description, and below the
        65535 characters that the framework's text box can hold in one unbroken word (it counts
        them in 16 bits). */
    static constexpr int maxProgramNameLength = 4096;
    static constexpr int maxProgramDescriptionLength = 50000;

    /** owner: the processor whose state a preset file replaces; it must outlive the handler. */
    explicit PresetsHandler (juce::AudioProcessor& owner);
    ~PresetsHandler() override = default;

    /** Marks the program name as modified by appending "*", once. Both arguments are ignored. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Rebuilds presetFiles from the preset folders and, when menu is not null, replaces the menu's
        items with one sub-menu per folder. Item ids run 1, 2, 3 ... across all folders: id - 1 is the
        file's index in presetFiles. currentPresetIndex is left as it was.
        Only what can load is listed: folders and files are taken for what they are once their links
        are followed (nothing is opened), and a file only when it is a regular file no larger than
        maxStateBlockBytes; FIFOs, devices, sockets, dangling links and circles of links are left out. */
    void scanPresets (juce::PopupMenu* menu);

    /** Reads the file and hands its bytes to the owner's setStateInformation. Never blocks: only a
        regular file (links followed) of at most maxStateBlockBytes is read, and only through the
        descriptor that was checked; anything else (a FIFO, a device, a socket, a larger file) is
        refused before a byte is read.
        @returns true when the file was read (whether or not it held a state), false for an empty
                 path, a missing file, a folder, a refused file or a read failure; on false nothing
                 is handed on and nothing changes. */
    bool loadPreset (juce::File file);

    /** Reads a saved state's bytes from file as loadPreset does, without waiting and without
        reading more than maxStateBlockBytes: only a regular file (links followed) of at most that
        size, through the descriptor that was checked.
        @returns true when data holds the whole file; false, with data undefined, otherwise. */
    static bool readStateFile (const juce::File& file, juce::MemoryBlock& data);

    /** Loads presetFiles[index]; on success the index becomes current. An index outside the list
        loads nothing. */
    void loadPresetByIndex (int index);

    /** Step to the previous or next entry of presetFiles, wrapping around at both ends. The index
        moves even when the load fails, so the following step counts from the failed file. */
    void loadPreviousPreset();
    void loadNextPreset();

    /** Tells the listener, if any, the program name, under the message-manager lock. Safe to call
        from any thread that holds nothing the message thread may wait for. */
    void notifyListener();

    /** Stores the (not owned) listener, replacing any earlier one, and tells it the name at once. */
    void setListener (PresetHandlerListener* listener);
    /** Forgets the listener. Once this returns, no notification reaches it any more. */
    void removeListener();

    /** Sets the program name and always notifies the listener. */
    void setProgramName (juce::String name);
    /** Sets the program description; notifies the listener (with the name) only when notify is true. */
    void setProgramDescription (juce::String description, bool notify);
    /** Sets the folder in which the file dialogs open. */
    void setLastFolder (juce::File folder);

    /** Copies of the texts, safe to take while another thread sets them. */
    juce::String getProgramName() const            { const juce::ScopedLock lock (textLock); return programName; }
    juce::String getProgramDescription() const     { const juce::ScopedLock lock (textLock); return programDescription; }
    juce::File getLastFolder() const               { return lastFolder; }
    /** True when the last scan found at least one preset file. */
    bool hasPresets() const                        { return ! presetFiles.isEmpty(); }

    //==============================================================================
    /** The processor whose state a preset file replaces. */
    juce::AudioProcessor& owner;
    /** The one listener told of the program name; not owned. Read by notifying threads, so atomic;
        set and cleared under listenerLock. */
    std::atomic<PresetHandlerListener*> presetListener { nullptr };
    /** The preset files of the last scan in menu order; entry i has the menu item id i + 1. */
    juce::Array<juce::File> presetFiles;
    /** Index into presetFiles from which the previous and next steps count; never negative. */
    int currentPresetIndex = 0;
    /** The current program's name; ends in "*" once a parameter changed after it was set. */
    juce::String programName { defaultProgramName };
    /** The current program's description. */
    juce::String programDescription { defaultProgramDescription };
    /** The folder in which the load and save dialogs open. */
    juce::File lastFolder { userPresetFolder };
    /** The folder whose immediate sub-folders are the preset folders: presetRootFolder, unless a
        test points the handler at a folder of its own. */
    juce::File rootFolder { presetRootFolder };

private:
    /** Moves the index by step (wrapping at both ends) and loads that file. */
    void stepPreset (int step);

    /** Held while the listener is set, cleared or called, always after the message-manager lock. */
    juce::CriticalSection listenerLock;

    /** Held only for the moment the name or description is read or replaced inside this class:
        parameter changes may mark the name on one thread while a state load sets it on another.
        Nothing else is locked while it is held. */
    juce::CriticalSection textLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetsHandler)
};
