#pragma once

#include <juce_core/juce_core.h>

#include "processor/PresetTarget.h"

#include <functional>
#include <string>

/**
    Writes one preset file the way the save button does, without asking or telling the user
    anything: the menu bar chooses the file and shows what went wrong, this does the rest.

    - It writes where PresetTarget finds that the chosen file's links lead, and refuses what that
      refuses (other users' links in shared folders among them).
    - The new bytes go first to a temporary file in the target's folder, readable by the user
      alone, which gets the preset's permissions and then replaces the old preset in one plain
      rename once it holds all of them and they are on the disk; a failure before the rename
      leaves the old preset as it was. The temporary is written, read back and given its
      permissions through the descriptor it was made with, never by its name, which another user
      of a shared folder may swap for a link; after the rename the preset's name must hold that
      very file, or the save is reported as failed (nothing is ever moved back: what holds the
      name may be another save's success). Two saves of one preset at once thus leave the bytes
      of one that succeeded. The temporary's name is short and fixed in length, so any name the
      file system takes for a preset also saves, and it never ends in ".xml", so the preset list
      never shows one. A save holds a lock on its temporary, and removes the user's own
      temporaries that a killed save left in that folder and nobody holds.
    - A preset that is replaced keeps its permission bits (and, where the system lets the user,
      its owner and group), as shared presets that links point at need; set-id and sticky bits
      are not copied.
    - Nothing that is not a plain file is ever replaced, nor a preset that is read-only for the
      user (one the user may not write, or one with no write permission at all, as editors treat
      it even for the administrator): it is refused with a reason and left exactly as it was.

    Failure reasons are whole sentences for the user, translated with juce::translate.
*/
class PresetFileWriter
{
public:
    /** Finds where a save to chosenFile writes (an absolute path) and keeps the folder it lies in
        open for write(); changes nothing on disk. */
    explicit PresetFileWriter (const juce::File& chosenFile);

    /** The file that the save writes, or writes in vain: chosenFile with its links followed as far
        as they lead. When the save is refused before it starts (a folder, a circle of links) this
        is chosenFile itself. It is the file that a failure alert names. */
    const juce::File& getTarget() const noexcept  { return target.file; }

    /** Called once the temporary file is open, for the bytes to write; whatever it changes (the
        program's name) the caller undoes when write() fails. */
    using ContentSource = std::function<juce::MemoryBlock()>;

    /** Writes the bytes that contentOnceOpened gives into the target, replacing any old preset
        there as a whole. contentOnceOpened is not called when the save fails before the
        temporary file could be made (a refusal, a folder that cannot be written).
        It fails, touching nothing, when what lies at the target is no longer what the
        constructor found there (another program changed the folder in between).
        @returns ok when the target holds exactly those bytes; otherwise a failure whose message
                 says why, in words for the user (the system's own reason where it gave one), and
                 whether the old preset is unchanged or its name now holds another file. */
    juce::Result write (const ContentSource& contentOnceOpened) const;

    /** The start and end of every temporary file name: ".quarle-" then six letters or digits
        then ".saving", 21 bytes in all. */
    static constexpr const char* temporaryPrefix = ".quarle-";
    static constexpr const char* temporarySuffix = ".saving";

    /** The most links that are followed from the chosen file before it counts as a circle. */
    static constexpr int maxLinksFollowed = PresetTarget::maxLinksFollowed;

private:
    PresetTarget target;

    JUCE_DECLARE_NON_COPYABLE (PresetFileWriter)
};
