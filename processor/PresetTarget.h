#pragma once

#include <juce_core/juce_core.h>

#include "processor/ScopedDescriptor.h"

#if ! JUCE_WINDOWS
 #include <string>
 #include <sys/stat.h>
#endif

/**
    Where a save to a chosen preset file writes, found without changing anything on disk.

    - A preset that is a symbolic link, or a chain of them, is written where the links lead, so it
      stays a link. Links are followed as the system follows them: a relative target counts from
      the folder in which the link really lies, with every link in that folder's path resolved.
      A link that leads to no file yet (a dangling link) makes that file, in the folder it names.
    - Every name on the way, those of folders included, is looked up in the folder opened before
      it, so that every link is seen. In a folder that others may write to (its group or
      everyone, sticky or not) a link is followed only when it belongs to the user or to the
      administrator, for every link of a chain and every link to a folder on the way: another
      member of a shared folder may have aimed it at the user's own files.
    - A folder, a link or chain of links that ends at a folder, links in a circle and something
      that is not a plain file are refused with a reason.
*/
struct PresetTarget
{
    /** Follows chosen's links as far as they lead. */
    static PresetTarget find (const juce::File& chosen);

    /** The file that a save writes, or writes in vain: the chosen file with its links followed.
        When the save is refused before it starts (a folder, a circle of links) this is the chosen
        file itself. It is the file that a failure alert names. */
    juce::File file;
    /** Why a save there is refused before anything is written; ok when it may go ahead. */
    juce::Result refusal { juce::Result::ok() };

   #if ! JUCE_WINDOWS
    /** The folder the file lies in as the links led to it (open only when the save may go ahead),
        the file's name in it, and the status of the file that was there, if one existed. */
    ScopedDescriptor folder;
    std::string name;
    struct stat existing {};
    bool existed = false;
   #endif

    /** The most links that are followed from the chosen file before it counts as a circle. */
    static constexpr int maxLinksFollowed = 40;
};

/** What the preset writer and PresetTarget both say and ask the system. */
namespace PresetFiles
{
    /** A failure whose message is reason, translated for the user. */
    juce::Result refuse (const char* reason);

    /** "The file could not be created: " and why, for the user. */
    juce::String couldNotBeCreated (const juce::String& why);

   #if ! JUCE_WINDOWS
    /** The system's own words for an error number. */
    juce::String describeError (int error);

    /** The name under /proc of the file open as descriptor. */
    std::string procPathOf (int descriptor);
   #endif
}
