#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

/** The largest settings file that is read, in bytes: 16 MiB. The session file holds one saved
    state (in base64, under 6 MB: four thirds of maxStateBlockBytes) with the audio set-up and the
    window position, the window-size file a single number; nothing larger was written here. */
constexpr juce::int64 maxSettingsFileBytes = 16 * 1024 * 1024;

//==============================================================================
/**
    Settings kept in memory only, because what stood at their path as the application started (a
    FIFO, a device, a socket, a folder or a file larger than maxSettingsFileBytes) was passed over:
    it is never read, and never written or replaced. getFile() is empty, so every save fails;
    getPassedOverFile() is the path, and getReason() why it was passed over.
*/
class PassedOverSettingsFile : public juce::PropertiesFile
{
public:
    PassedOverSettingsFile (const juce::File& path, const juce::String& reason, const Options& options);

    const juce::File& getPassedOverFile() const noexcept   { return passedOverFile; }
    const juce::String& getReason() const noexcept         { return reason; }

private:
    juce::File passedOverFile;
    juce::String reason;
};

/** The settings file at file: a juce::PropertiesFile when the path holds a plain file of at most
    maxSettingsFileBytes (links followed) or nothing at all; otherwise a PassedOverSettingsFile,
    named in one line given to printLine:

        Quarle: passed over /home/x/.config/Quarle.settings: it is a FIFO, not a plain file

    The check opens nothing, so it cannot wait on a FIFO or a device. Message thread. */
std::unique_ptr<juce::PropertiesFile> openSettingsFile (const juce::File& file, const juce::PropertiesFile::Options& options,
                                                        const std::function<void (const juce::String&)>& printLine);

//==============================================================================
/**
    The settings files of juce::ApplicationProperties (one shared by all users, and the user's own,
    which falls back on the shared one), each opened through openSettingsFile on its first use, so
    a path that holds no plain file is passed over instead of read or replaced.
*/
class CheckedApplicationProperties
{
public:
    /** Sets the files' options; the files open on first use. */
    void setStorageParameters (const juce::PropertiesFile::Options& newOptions);

    /** The shared file; with returnUserPropsIfReadOnly, the user's own instead when the shared
        one cannot be written (tried once), as juce::ApplicationProperties::getCommonSettings.
        Opens both files, the user's falling back on the shared one. */
    juce::PropertiesFile* getCommonSettings (bool returnUserPropsIfReadOnly);

    /** The user's own file; opens only that one. */
    juce::PropertiesFile* getUserSettings();

    /** Writes each open file that has unsaved changes; false when one could not be written. */
    bool saveIfNeeded();

private:
    juce::PropertiesFile::Options options;
    std::unique_ptr<juce::PropertiesFile> userProps, commonProps;
    int commonSettingsAreReadOnly = 0;
};
