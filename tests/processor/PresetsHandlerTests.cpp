#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "processor/PresetsHandler.h"

#include <thread>

namespace
{
    struct RecordingListener final : public PresetHandlerListener
    {
        void programNameChanged (const juce::String& name) override { names.add (name); }
        juce::StringArray names;
    };

    float plainValue (HalvaneAudioProcessor& processor, const juce::String& id)
    {
        return processor.apvts.getRawParameterValue (id)->load();
    }

    /** The menu's entries as "text:id" per item and "[folder]" per sub-menu, "(disabled)" marking
        a sub-menu that the popup menu shows disabled because it holds no items. */
    juce::StringArray describeMenu (const juce::PopupMenu& menu)
    {
        juce::StringArray lines;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();

            if (item.subMenu != nullptr)
            {
                lines.add ("[" + item.text + "]" + (item.subMenu->getNumItems() == 0 ? " (disabled)" : ""));

                for (juce::PopupMenu::MenuItemIterator sub (*item.subMenu); sub.next();)
                {
                    const auto& subItem = sub.getItem();
                    lines.add (subItem.text + ":" + juce::String (subItem.itemID)
                               + (subItem.isEnabled ? "" : " disabled") + (subItem.isTicked ? " ticked" : ""));
                }
            }
            else
            {
                lines.add (item.text + ":" + juce::String (item.itemID));
            }
        }

        return lines;
    }

    /** A preset root folder of its own in the temporary folder, removed after each test. Its name
        is random, since tests run in parallel processes. */
    class PresetFolders : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getNonexistentChildFile ("QuarlePresetRoot-" + juce::String::toHexString (juce::Random().nextInt64()), "", false);
            ASSERT_TRUE (root.createDirectory());
            processor.presets.rootFolder = root;
        }

        void TearDown() override
        {
            root.deleteRecursively();
        }

        /** Creates a file below the root, its folders included. */
        juce::File makeFile (const juce::String& relativePath, const juce::String& content = "not a state")
        {
            auto file = root.getChildFile (relativePath);
            EXPECT_TRUE (file.getParentDirectory().createDirectory());
            EXPECT_TRUE (file.replaceWithText (content));
            return file;
        }

        /** Writes a real state block with the given program name and a gain value (0 to 20 dB). */
        juce::File makePreset (const juce::String& relativePath, const juce::String& programName, float gainDb)
        {
            HalvaneAudioProcessor source;
            auto* gain = source.apvts.getParameter (ParamIDs::gain);
            gain->setValueNotifyingHost (gain->convertTo0to1 (gainDb));
            source.presets.programName = programName;

            juce::MemoryBlock block;
            source.getStateInformation (block);

            auto file = root.getChildFile (relativePath);
            EXPECT_TRUE (file.getParentDirectory().createDirectory());
            EXPECT_TRUE (file.replaceWithData (block.getData(), block.getSize()));
            return file;
        }

        juce::StringArray listedPaths() const
        {
            juce::StringArray paths;

            for (const auto& file : processor.presets.presetFiles)
                paths.add (file.getRelativePathFrom (root).replaceCharacter ('\\', '/'));

            return paths;
        }

        juce::File root;
        HalvaneAudioProcessor processor;
    };
}

//==============================================================================
TEST (PresetPaths, TreeBelowTheDocumentsFolder)
{
    EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), documentsFolder);
    EXPECT_EQ (documentsFolder.getChildFile ("Tambrook"), makerFolder);
    EXPECT_EQ (makerFolder.getChildFile ("Quarle"), presetRootFolder);
    EXPECT_EQ (presetRootFolder.getChildFile ("User"), userPresetFolder);
    EXPECT_EQ (presetRootFolder.getChildFile ("Quarle User Manual.pdf"), manualFile);
}

TEST (PresetPaths, JoiningNeverDoublesTheSeparatorAndAnEmptyParentGivesTheRoot)
{
    const auto separator = juce::File::getSeparatorString();
    EXPECT_EQ (separator + "Tambrook", joinPresetPath (juce::File (separator), "Tambrook").getFullPathName());
    EXPECT_EQ (separator + "Tambrook", joinPresetPath (juce::File(), "Tambrook").getFullPathName());
}

TEST (PresetsHandler, NewHandlerState)
{
    HalvaneAudioProcessor processor;
    const auto& presets = processor.presets;

    EXPECT_EQ (juce::String ("Default program"), presets.programName);
    EXPECT_EQ (juce::String ("Current settings are based on the default program. Click here to enter a description."),
               presets.programDescription);
    EXPECT_EQ (nullptr, presets.presetListener.load());
    EXPECT_TRUE (presets.presetFiles.isEmpty());
    EXPECT_EQ (0, presets.currentPresetIndex);
    EXPECT_EQ (userPresetFolder, presets.lastFolder);
    EXPECT_EQ (presetRootFolder, presets.rootFolder);
    EXPECT_EQ (&processor, &presets.owner);
}

TEST (PresetsHandler, ParameterChangeMarksTheNameOnce)
{
    HalvaneAudioProcessor processor;
    RecordingListener listener;
    processor.presets.setListener (&listener);
    processor.presets.setProgramName ("Warm");
    listener.names.clear();

    auto* gain = processor.apvts.getParameter (ParamIDs::gain);
    gain->setValueNotifyingHost (0.3f);
    EXPECT_EQ (juce::String ("Warm*"), processor.presets.programName);
    EXPECT_EQ (juce::StringArray ({ "Warm*" }), listener.names);

    gain->setValueNotifyingHost (0.6f);
    EXPECT_EQ (juce::String ("Warm*"), processor.presets.programName);
    EXPECT_EQ (1, listener.names.size());

    processor.presets.programName = {};
    gain->setValueNotifyingHost (0.1f);
    EXPECT_EQ (juce::String ("*"), processor.presets.programName);

    processor.presets.removeListener();
}

TEST (PresetsHandler, WhichSettersNotify)
{
    HalvaneAudioProcessor processor;
    auto& presets = processor.presets;
    RecordingListener listener;

    presets.setListener (&listener); // a new listener learns the name at once
    EXPECT_EQ (juce::StringArray ({ "Default program" }), listener.names);

    presets.setProgramName ("Default program"); // also when unchanged
    presets.setProgramDescription ("quiet", false);
    EXPECT_EQ (2, listener.names.size());
    EXPECT_EQ (juce::String ("quiet"), presets.programDescription);

    presets.setProgramDescription ("loud", true); // carries the name, not the description
    EXPECT_EQ (juce::StringArray ({ "Default program", "Default program", "Default program" }), listener.names);

    presets.removeListener();
    presets.setProgramName ("After");
    presets.notifyListener();
    EXPECT_EQ (3, listener.names.size());
}

TEST (PresetsHandler, ListenerRemovedWhileAnotherThreadWaitsToNotifyIsNotCalled)
{
    HalvaneAudioProcessor processor;
    auto& presets = processor.presets;

    struct Listener final : public PresetHandlerListener
    {
        void programNameChanged (const juce::String&) override
        {
            if (removed)
                ++callsAfterRemoval;
        }

        std::atomic<bool> removed { false };
        std::atomic<int> callsAfterRemoval { 0 };
    };

    for (int round = 0; round < 5; ++round)
    {
        Listener listener;
        presets.setListener (&listener);

        // This (the message) thread does not dispatch while the other thread starts, so the other
        // thread sees the listener and then waits for the message-manager lock.
        std::atomic<bool> done { false };
        std::thread notifier ([&] { presets.notifyListener(); done = true; });
        juce::Thread::sleep (20);

        presets.removeListener();
        listener.removed = true;

        while (! done)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        notifier.join();
        EXPECT_EQ (0, listener.callsAfterRemoval.load()) << "round " << round;
    }
}

//==============================================================================
TEST_F (PresetFolders, FoldersAndFilesSortWithoutRegardToCaseWithIdsAcrossFolders)
{
    makeFile ("b/z.xml");
    makeFile ("A/Y.xml");
    makeFile ("A/x.xml");
    makeFile ("_old/o.xml");

    juce::PopupMenu menu;
    menu.addItem (99, "stale item");
    processor.presets.scanPresets (&menu);

    EXPECT_EQ (juce::StringArray ({ "A/x.xml", "A/Y.xml", "b/z.xml", "_old/o.xml" }), listedPaths());
    EXPECT_EQ (juce::StringArray ({ "[A]", "x:1", "Y:2", "[b]", "z:3", "[_old]", "o:4" }), describeMenu (menu));
}

TEST_F (PresetFolders, FileNamesCompareWithTheirExtension)
{
    makeFile ("F/Warm.xml");
    makeFile ("F/Warm-2.xml");
    makeFile ("F/Warm Tape.xml");

    processor.presets.scanPresets (nullptr);
    EXPECT_EQ (juce::StringArray ({ "F/Warm Tape.xml", "F/Warm-2.xml", "F/Warm.xml" }), listedPaths());
}

TEST_F (PresetFolders, OnlyXmlFilesOneLevelDownAreListedWhateverTheCaseOfTheExtension)
{
    makeFile ("Loose.xml");
    makeFile ("Quarle User Manual.pdf");
    makeFile ("Factory/Warm Tape.xml");
    makeFile ("Factory/A.XML");
    makeFile ("Factory/b.Xml");
    makeFile ("Factory/.xml");
    makeFile ("Factory/notes.txt");
    makeFile ("Factory/xml");
    makeFile ("Factory/Old/Older.xml");

    juce::PopupMenu menu;
    processor.presets.scanPresets (&menu);

    EXPECT_EQ (juce::StringArray ({ "Factory/.xml", "Factory/A.XML", "Factory/b.Xml", "Factory/Warm Tape.xml" }),
               listedPaths());
    EXPECT_EQ (juce::StringArray ({ "[Factory]", ":1", "A:2", "b:3", "Warm Tape:4" }), describeMenu (menu));
}

TEST_F (PresetFolders, EmptyFolderGivesADisabledSubMenuAndIdsContinue)
{
    makeFile ("A/a.xml");
    ASSERT_TRUE (root.getChildFile ("B").createDirectory());
    makeFile ("C/c1.xml");
    makeFile ("C/c2.xml");

    juce::PopupMenu menu;
    processor.presets.scanPresets (&menu);
    EXPECT_EQ (juce::StringArray ({ "[A]", "a:1", "[B] (disabled)", "[C]", "c1:2", "c2:3" }), describeMenu (menu));
}

TEST_F (PresetFolders, MissingRootGivesAnEmptyListAndAnEmptyMenuAndKeepsTheIndex)
{
    processor.presets.rootFolder = root.getChildFile ("does not exist");
    processor.presets.currentPresetIndex = 2;

    juce::PopupMenu menu;
    menu.addItem (7, "stale");
    processor.presets.scanPresets (&menu);

    EXPECT_TRUE (processor.presets.presetFiles.isEmpty());
    EXPECT_FALSE (processor.presets.hasPresets());
    EXPECT_EQ (0, menu.getNumItems());
    EXPECT_EQ (2, processor.presets.currentPresetIndex);
    EXPECT_FALSE (root.getChildFile ("does not exist").exists());

    processor.presets.loadNextPreset(); // stepping an empty list does nothing
    processor.presets.loadPreviousPreset();
    EXPECT_EQ (2, processor.presets.currentPresetIndex);
}

TEST_F (PresetFolders, StepsWrapAroundAtBothEnds)
{
    makePreset ("P/one.xml", "One", 1.0f);
    makePreset ("P/three.xml", "Three", 3.0f);
    makePreset ("P/two.xml", "Two", 2.0f);

    auto& presets = processor.presets;
    presets.scanPresets (nullptr);
    ASSERT_EQ (3, presets.presetFiles.size());

    presets.currentPresetIndex = 2;
    presets.loadNextPreset();
    EXPECT_EQ (0, presets.currentPresetIndex);
    EXPECT_EQ (juce::String ("One"), presets.programName);
    EXPECT_FLOAT_EQ (1.0f, plainValue (processor, ParamIDs::gain));

    presets.loadPreviousPreset();
    EXPECT_EQ (2, presets.currentPresetIndex);
    EXPECT_EQ (juce::String ("Two"), presets.programName);
    EXPECT_FLOAT_EQ (2.0f, plainValue (processor, ParamIDs::gain));

    presets.loadPresetByIndex (1);
    EXPECT_EQ (1, presets.currentPresetIndex);
    EXPECT_EQ (juce::String ("Three"), presets.programName);

    presets.loadPresetByIndex (3); // outside the list: nothing
    presets.loadPresetByIndex (-1);
    EXPECT_EQ (1, presets.currentPresetIndex);
    EXPECT_EQ (juce::String ("Three"), presets.programName);
}

TEST_F (PresetFolders, VanishedFileMovesTheIndexAndChangesNothingElse)
{
    makePreset ("P/a.xml", "A", 1.0f);
    const auto b = makePreset ("P/b.xml", "B", 2.0f);
    makePreset ("P/c.xml", "C", 3.0f);

    auto& presets = processor.presets;
    presets.scanPresets (nullptr);
    presets.loadPresetByIndex (0);
    ASSERT_EQ (juce::String ("A"), presets.programName);
    ASSERT_TRUE (b.deleteFile());

    presets.loadNextPreset();
    EXPECT_EQ (1, presets.currentPresetIndex);
    EXPECT_EQ (juce::String ("A"), presets.programName);
    EXPECT_FLOAT_EQ (1.0f, plainValue (processor, ParamIDs::gain));
    EXPECT_EQ (3, presets.presetFiles.size());

    presets.loadNextPreset(); // goes on from the file that failed
    EXPECT_EQ (2, presets.currentPresetIndex);
    EXPECT_EQ (juce::String ("C"), presets.programName);

    presets.loadPresetByIndex (1); // a failed load leaves the index
    EXPECT_EQ (2, presets.currentPresetIndex);
}

TEST_F (PresetFolders, LoadPresetResultSaysWhetherTheFileWasRead)
{
    const auto folder = root.getChildFile ("Folder");
    ASSERT_TRUE (folder.createDirectory());
    const auto text = makeFile ("F/text.xml", "plain words, no state");
    const auto preset = makePreset ("F/p.xml", "Loaded", 5.0f);

    auto& presets = processor.presets;
    presets.programName = "Kept";
    presets.lastFolder = root;

    EXPECT_FALSE (presets.loadPreset (juce::File()));
    EXPECT_FALSE (presets.loadPreset (root.getChildFile ("missing.xml")));
    EXPECT_FALSE (presets.loadPreset (folder));
    EXPECT_TRUE (presets.loadPreset (text)); // read, but not a state: nothing changes
    EXPECT_EQ (juce::String ("Kept"), presets.programName);
    EXPECT_FLOAT_EQ (0.0f, plainValue (processor, ParamIDs::gain));

    EXPECT_TRUE (presets.loadPreset (preset));
    EXPECT_EQ (juce::String ("Loaded"), presets.programName);
    EXPECT_FLOAT_EQ (5.0f, plainValue (processor, ParamIDs::gain));
    EXPECT_EQ (0, presets.currentPresetIndex); // loading a file by itself moves neither index nor folder
    EXPECT_EQ (root, presets.lastFolder);
}
