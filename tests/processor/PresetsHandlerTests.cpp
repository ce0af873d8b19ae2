#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "processor/PresetsHandler.h"
#include "processor/StateBlock.h"
#include "support/StateSnapshot.h"
#include "support/TestNames.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <thread>

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <poll.h>
 #include <sys/inotify.h>
 #include <sys/resource.h>
 #include <sys/socket.h>
 #include <sys/stat.h>
 #include <sys/un.h>
 #include <sys/wait.h>
 #include <unistd.h>
#endif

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
            // Not the framework's deleteRecursively: it takes a socket for a folder and leaves it,
            // and the folder with it.
            std::error_code error;
            std::filesystem::remove_all (root.getFullPathName().toStdString(), error);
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

//==============================================================================
/*  Things in a preset folder that are named like presets but can never load: each must be left
    out of the list, and loading it by name (the load dialog, or a step onto a file that changed
    after the list was made) must give false at once, read nothing into memory and change nothing.
    A load that blocks or reads without end would hang or exhaust the suite, so each runs in a
    child process that is waited for and, if it does not answer, killed.
*/
#if ! JUCE_WINDOWS

// Sanitizer runtimes reserve vast address space of their own, so only the plain build can fence a
// child's address space.
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define QUARLE_FENCES_CHILD_MEMORY 0
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
  #define QUARLE_FENCES_CHILD_MEMORY 0
 #endif
#endif

#ifndef QUARLE_FENCES_CHILD_MEMORY
 #define QUARLE_FENCES_CHILD_MEMORY 1
#endif

namespace
{
    /** A state block of exactly the given size, from a processor whose description is padded with
        "a" to fit; its program name is "Largest". */
    juce::MemoryBlock stateBlockOfSize (size_t size)
    {
        HalvaneAudioProcessor source;
        source.presets.programName = "Largest";
        source.presets.programDescription = {};

        juce::MemoryBlock block;
        source.getStateInformation (block);
        const auto padding = size - block.getSize(); // plain "a" is written as it is, one byte each

        source.presets.programDescription = juce::String::repeatedString ("a", (int) padding);
        source.getStateInformation (block);
        EXPECT_EQ (size, block.getSize());
        return block;
    }

    juce::File writeBlock (const juce::File& file, const juce::MemoryBlock& block)
    {
        EXPECT_TRUE (file.replaceWithData (block.getData(), block.getSize()));
        return file;
    }

    juce::File makeFifo (const juce::File& file)
    {
        EXPECT_EQ (0, mkfifo (file.getFullPathName().toRawUTF8(), 0644));
        return file;
    }

    juce::File makeLink (const juce::File& link, const juce::String& target)
    {
        EXPECT_EQ (0, symlink (target.toRawUTF8(), link.getFullPathName().toRawUTF8()));
        return link;
    }

    juce::File makeSocket (const juce::File& file)
    {
        const auto path = file.getFullPathName().toStdString();
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        EXPECT_LT (path.size(), sizeof (address.sun_path));
        path.copy (address.sun_path, sizeof (address.sun_path) - 1);

        // The socket's file stays after the socket is closed, as a crashed server's would.
        const auto fd = socket (AF_UNIX, SOCK_STREAM, 0);
        EXPECT_EQ (0, bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)));
        close (fd);
        return file;
    }

    /** A 1 GiB file that takes no disk: a hole from start to end. */
    juce::File makeSparseFile (const juce::File& file)
    {
        const auto fd = open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        EXPECT_GE (fd, 0);
        EXPECT_EQ (0, ftruncate (fd, (off_t) 1 << 30));
        close (fd);
        return file;
    }

    /** A real state one byte over the bound: the largest block with one byte after its zero. The
        state loader itself would take it (it reads no further than the zero), so only the file
        reader's own bound refuses it. */
    juce::File makeFileOverTheBound (const juce::File& file)
    {
        auto block = stateBlockOfSize (maxStateBlockBytes);
        block.append ("\n", 1);
        return writeBlock (file, block);
    }

    struct NonFileCase
    {
        const char* label;
        std::function<juce::File (const juce::File& folder)> make; // makes it in the folder
    };

    void PrintTo (const NonFileCase& c, std::ostream* os) { *os << c.label; }

    /** Reads a "Vm...:" line of /proc/self/status, in KiB; -1 if it is not there. */
    long readMemoryStatusKiB (const std::string& field)
    {
        std::ifstream status ("/proc/self/status");

        for (std::string line; std::getline (status, line);)
            if (line.compare (0, field.size(), field) == 0)
                return std::stol (line.substr (field.size()));

        return -1;
    }

    /** What a preset load run in a child process gave. */
    struct ChildLoad
    {
        std::string failure;   // empty when the child answered; else what happened to it
        bool result = false;   // loadPreset's result
        bool unchanged = false; // parameters, name, description and undo history as before
        long peakGrowthKiB = 0; // how far the child's resident memory rose during the load; -1 when
                                // the kernel cannot tell
    };

    /** Runs loadPreset in a forked child and waits up to 60 s for its answer; a child that gives
        none is killed. In the plain build the child's address space may grow by 512 MiB at most,
        so a load that reads without end fails fast instead of taking the machine's memory.
        Only the load runs in the child (a forked child has only the forking thread): a refused
        load takes no lock that another thread of the parent could have held. */
    ChildLoad loadPresetInChild (HalvaneAudioProcessor& processor, const juce::File& file)
    {
        struct Report { bool result, unchanged; long peakGrowthKiB; };
        constexpr int threwStatus = 99;

        int fds[2];

        if (pipe2 (fds, O_CLOEXEC) != 0)
            return { "no pipe" };

        const auto pid = fork();

        if (pid < 0)
        {
            close (fds[0]);
            close (fds[1]);
            return { "no fork" };
        }

        if (pid == 0)
        {
            close (fds[0]);

           #if QUARLE_FENCES_CHILD_MEMORY
            const auto addressSpaceKiB = readMemoryStatusKiB ("VmSize:");
            const rlimit fence { (rlim_t) (addressSpaceKiB + 512 * 1024) * 1024, (rlim_t) (addressSpaceKiB + 512 * 1024) * 1024 };
            setrlimit (RLIMIT_AS, &fence);
           #endif

            // Writing 5 sets the peak resident size to the present one, so the peak read after the
            // load is this load's alone.
            std::ofstream clearRefs ("/proc/self/clear_refs");
            clearRefs << "5" << std::flush;
            const auto peakReset = clearRefs.good();
            const auto startKiB = readMemoryStatusKiB ("VmRSS:");

            // Nothing may leave the child but its report: an exception caught by the test runner
            // would run the rest of the suite a second time in here.
            try
            {
                const auto before = StateSnapshot::of (processor);
                Report report {};
                report.result = processor.presets.loadPreset (file);
                report.unchanged = StateSnapshot::of (processor) == before;
                report.peakGrowthKiB = peakReset ? readMemoryStatusKiB ("VmHWM:") - startKiB : -1;

                [[maybe_unused]] const auto written = write (fds[1], &report, sizeof (report));
                _exit (0);
            }
            catch (...)
            {
                _exit (threwStatus);
            }
        }

        close (fds[1]);
        pollfd answer { fds[0], POLLIN, 0 };
        int ready;

        do
            ready = poll (&answer, 1, 60 * 1000);
        while (ready < 0 && errno == EINTR);

        Report report {};
        const auto answered = ready > 0 && read (fds[0], &report, sizeof (report)) == (ssize_t) sizeof (report);
        close (fds[0]);

        if (ready == 0)
            kill (pid, SIGKILL);

        int status = 0;

        while (waitpid (pid, &status, 0) < 0 && errno == EINTR) {}

        if (ready == 0)
            return { "the load had not returned after 60 s" };

        if (! answered)
        {
            if (WIFSIGNALED (status))
                return { "the child was ended by signal " + std::to_string (WTERMSIG (status)) };

            return { WEXITSTATUS (status) == threwStatus ? std::string ("the load threw")
                                                         : "the child ended with status " + std::to_string (WEXITSTATUS (status)) };
        }

        return { {}, report.result, report.unchanged, report.peakGrowthKiB };
    }

    class NonFilePresets : public PresetFolders,
                           public ::testing::WithParamInterface<NonFileCase>
    {
    protected:
        void SetUp() override
        {
            PresetFolders::SetUp();
            good = makePreset ("Factory/Good.xml", "Good", 7.0f);
            entry = GetParam().make (good.getParentDirectory());
        }

        juce::File good, entry;
    };
}

TEST_P (NonFilePresets, LoadGivesFalseAtOnceReadsNothingAndChangesNothing)
{
    const auto load = loadPresetInChild (processor, entry);

    ASSERT_EQ ("", load.failure);
    EXPECT_FALSE (load.result);
    EXPECT_TRUE (load.unchanged);
    EXPECT_LT (load.peakGrowthKiB, 32 * 1024) << "the load took " << load.peakGrowthKiB << " KiB";

    if (load.peakGrowthKiB < 0)
        std::cout << "(the kernel keeps no resettable peak of resident memory; only the fence held it)\n";
}

TEST_P (NonFilePresets, ListLeavesItOut)
{
    juce::PopupMenu menu;
    processor.presets.scanPresets (&menu);

    EXPECT_EQ ("Factory/Good.xml", listedPaths().joinIntoString (", ").toStdString());
    EXPECT_EQ ("[Factory], Good:1", describeMenu (menu).joinIntoString (", ").toStdString());
}

INSTANTIATE_TEST_SUITE_P (Kinds, NonFilePresets, ::testing::Values (
    NonFileCase { "FIFO without writer", [] (const juce::File& f) { return makeFifo (f.getChildFile ("Fifo.xml")); } },
    NonFileCase { "Link to dev zero", [] (const juce::File& f) { return makeLink (f.getChildFile ("Zero.xml"), "/dev/zero"); } },
    NonFileCase { "Socket", [] (const juce::File& f) { return makeSocket (f.getChildFile ("Socket.xml")); } },
    NonFileCase { "Directory named like a preset",
                  [] (const juce::File& f) { auto d = f.getChildFile ("Dir.xml"); EXPECT_TRUE (d.createDirectory()); return d; } },
    NonFileCase { "Sparse 1 GiB file", [] (const juce::File& f) { return makeSparseFile (f.getChildFile ("Big.xml")); } },
    NonFileCase { "Dangling link", [] (const juce::File& f) { return makeLink (f.getChildFile ("Dangling.xml"), "Missing.xml"); } },
    NonFileCase { "Circle of links",
                  [] (const juce::File& f) { makeLink (f.getChildFile ("circle-b"), "Circle.xml");
                                             return makeLink (f.getChildFile ("Circle.xml"), "circle-b"); } },
    NonFileCase { "One byte over the bound", [] (const juce::File& f) { return makeFileOverTheBound (f.getChildFile ("Over.xml")); } }),
    [] (const auto& info) { return toTestName (info.param.label); });

TEST_F (PresetFolders, AFifoNamedLikeAPresetIsNeverOpened)
{
    // Opening a FIFO would release a writer that waits on it, whose next write then fails: the
    // loader must refuse it on its name alone. The kernel reports every open to a watch at once.
    const auto fifo = root.getChildFile ("Factory/Pipe.xml");
    ASSERT_TRUE (fifo.getParentDirectory().createDirectory());
    ASSERT_EQ (0, mkfifo (fifo.getFullPathName().toRawUTF8(), 0644));

    const int events = inotify_init1 (IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE (events, 0);
    ASSERT_GE (inotify_add_watch (events, fifo.getFullPathName().toRawUTF8(), IN_OPEN), 0);

    juce::MemoryBlock data;
    EXPECT_FALSE (PresetsHandler::readStateFile (fifo, data));
    EXPECT_FALSE (processor.presets.loadPreset (fifo));

    alignas (inotify_event) char buffer[4096];
    const auto length = read (events, buffer, sizeof (buffer));
    const auto error = errno;
    close (events);

    EXPECT_TRUE (length < 0 && error == EAGAIN) << "the FIFO was opened";
}

TEST_F (PresetFolders, LargestStateLoadsFromAFileAndIsListed)
{
    // The bound is the loader's own: its largest block loads, one more byte of text is refused.
    const auto largest = stateBlockOfSize (maxStateBlockBytes);
    auto longer = stateBlockOfSize (maxStateBlockBytes + 1);
    {
        HalvaneAudioProcessor target;
        const auto before = StateSnapshot::of (target);
        target.setStateInformation (longer.getData(), (int) longer.getSize());
        EXPECT_EQ (before, StateSnapshot::of (target));
    }

    const auto file = writeBlock (makeFile ("Factory/Largest.xml"), largest);
    processor.presets.scanPresets (nullptr);
    EXPECT_EQ ("Factory/Largest.xml", listedPaths().joinIntoString (", ").toStdString());

    HalvaneAudioProcessor reference;
    reference.setStateInformation (largest.getData(), (int) largest.getSize());
    ASSERT_EQ (juce::String ("Largest"), reference.presets.programName);

    EXPECT_TRUE (processor.presets.loadPreset (file));
    EXPECT_EQ (StateSnapshot::of (reference), StateSnapshot::of (processor));
}

TEST_F (PresetFolders, PresetFoldersAreFoldersOnceLinksAreFollowed)
{
    makeFile ("Real/a.xml");
    makeFile ("Real/Inner/b.xml"); // below a preset folder: listed only through the link
    makeLink (root.getChildFile ("Linked"), "Real/Inner");
    makeLink (root.getChildFile ("Dangling"), "Missing");
    makeLink (root.getChildFile ("Circle"), "Circle");
    makeSocket (root.getChildFile ("Socket"));
    makeFifo (root.getChildFile ("Fifo"));

    juce::PopupMenu menu;
    processor.presets.scanPresets (&menu);

    // A link to a folder is a preset folder, as it always was; nothing else that is not a folder is.
    EXPECT_EQ ("[Linked], b:1, [Real], a:2", describeMenu (menu).joinIntoString (", ").toStdString());
}
#endif
