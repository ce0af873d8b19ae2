/*
 * Checks each settings path before use. openSettingsFile turns a path that holds something other
 * than a plain file into an in-memory PassedOverSettingsFile. CheckedApplicationProperties opens
 * its shared file and the user's own through openSettingsFile, each on its first get. Opening the
 * shared file also opens the user's and sets the shared one as its fallback.
 */
#include "gui/SettingsFiles.h"

#include "app/QuitSignals.h"
#include "processor/PlainFileCheck.h"

// The base gets an empty file instead of path, so nothing is loaded and every save has nowhere to
// go; path is kept only for getPassedOverFile().
PassedOverSettingsFile::PassedOverSettingsFile (const juce::File& path, const juce::String& whyPassedOver,
                                                const Options& options)
    : juce::PropertiesFile (juce::File(), options),
      passedOverFile (path),
      reason (whyPassedOver)
{
}

std::unique_ptr<juce::PropertiesFile> openSettingsFile (const juce::File& file, const juce::PropertiesFile::Options& options,
                                                        const std::function<void (const juce::String&)>& printLine)
{
    // Nothing there (a first run) is read as no settings, and written at the quit. A path that
    // leads nowhere (a dangling link, a circle of links) is not read either.
    if (file.exists())
    {
        if (const auto reason = findWhyNotAPlainFile (file, maxSettingsFileBytes); reason.isNotEmpty())
        {
            printLine ("Quarle: passed over " + file.getFullPathName() + ": " + reason);
            return std::make_unique<PassedOverSettingsFile> (file, reason, options);
        }
    }

    return std::make_unique<juce::PropertiesFile> (file, options);
}

//==============================================================================
void CheckedApplicationProperties::setStorageParameters (const juce::PropertiesFile::Options& newOptions)
{
    options = newOptions;
    commonProps.reset();
    userProps.reset();
    // Zero means the shared file is untested for writing, so the next getCommonSettings(true)
    // tests it again under the new options.
    commonSettingsAreReadOnly = 0;
}

juce::PropertiesFile* CheckedApplicationProperties::getCommonSettings (bool returnUserPropsIfReadOnly)
{
    if (commonProps == nullptr)
    {
        auto o = options;
        o.commonToAllUsers = true;
        commonProps = openSettingsFile (o.getDefaultFile(), o, UnsavedSettingsReport::printToStandardError);
        getUserSettings()->setFallbackPropertySet (commonProps.get());
    }

    if (returnUserPropsIfReadOnly)
    {
        // The test is a single save() of the shared file: -1 when it succeeds, 1 when it fails. A
        // passed-over file always fails, so from then on the caller gets the user's file.
        if (commonSettingsAreReadOnly == 0)
            commonSettingsAreReadOnly = commonProps->save() ? -1 : 1;

        if (commonSettingsAreReadOnly > 0)
            return userProps.get();
    }

    return commonProps.get();
}

juce::PropertiesFile* CheckedApplicationProperties::getUserSettings()
{
    if (userProps == nullptr)
    {
        auto o = options;
        o.commonToAllUsers = false;
        userProps = openSettingsFile (o.getDefaultFile(), o, UnsavedSettingsReport::printToStandardError);
    }

    return userProps.get();
}

bool CheckedApplicationProperties::saveIfNeeded()
{
    // Both are tried, whatever the first does.
    const auto userSaved = userProps == nullptr || userProps->saveIfNeeded();
    // A file never opened counts as saved.
    const auto commonSaved = commonProps == nullptr || commonProps->saveIfNeeded();
    return userSaved && commonSaved;
}
