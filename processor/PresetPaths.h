#pragma once

#include <juce_core/juce_core.h>

/*  Names and places of the preset folder tree below the user's documents folder:

        <documents>/Tambrook/Quarle/<preset folder>/<preset>.xml
        <documents>/Tambrook/Quarle/User/                  (where the file dialogs open)
        <documents>/Tambrook/Quarle/Quarle User Manual.pdf

    Each unit that includes this header builds its own copy of these constants during static
    initialisation, in the order written; all copies hold equal values and none is written again.
    Nothing here creates a folder: the tree exists only if something outside the program made it.
*/

/** Joins a folder and a name into an absolute path, with exactly one separator between them. */
static inline juce::File joinPresetPath (const juce::File& parent, const juce::String& name)
{
    return juce::File (juce::File::addTrailingSeparator (parent.getFullPathName()) + name);
}

/** The product's name, also the name of the folder that holds the preset folders. */
static const juce::String productName { "Quarle" };
/** The user manual's file name, in the product folder. */
static const juce::String manualFileName { "Quarle User Manual.pdf" };
/** The maker's name, the folder between the documents folder and the product folder. */
static const juce::String makerName { "Tambrook" };
/** The preset folder in which the load and save dialogs first open. */
static const juce::String userFolderName { "User" };

/** The user's documents folder as the system reports it; an empty path when it cannot be found
    (the tree then moves to the root of the file system). */
static const juce::File documentsFolder { juce::File::getSpecialLocation (juce::File::userDocumentsDirectory) };
/** documentsFolder/Tambrook. */
static const juce::File makerFolder { joinPresetPath (documentsFolder, makerName) };
/** documentsFolder/Tambrook/Quarle: its immediate sub-folders are the preset folders. */
static const juce::File presetRootFolder { joinPresetPath (makerFolder, productName) };
/** documentsFolder/Tambrook/Quarle/User: the start folder of the file dialogs. */
static const juce::File userPresetFolder { joinPresetPath (presetRootFolder, userFolderName) };
/** documentsFolder/Tambrook/Quarle/Quarle User Manual.pdf. */
static const juce::File manualFile { joinPresetPath (presetRootFolder, manualFileName) };
