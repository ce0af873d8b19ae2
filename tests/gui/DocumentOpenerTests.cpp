#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <unistd.h>

#include "gui/DocumentOpener.h"
#include "gui/MenuBar.h"
#include "processor/PluginProcessor.h"
#include "processor/PresetPaths.h"

#if JUCE_LINUX

namespace
{
    /** The processes whose parent is this one, by pid; with zombiesOnly, only those that have
        ended and were not reaped (state Z). Read from /proc, which lists children of every thread. */
    std::set<int> childrenOfThisProcess (bool zombiesOnly)
    {
        std::set<int> children;
        const auto self = juce::String ((int) getpid());
        auto* proc = opendir ("/proc");

        if (proc == nullptr)
            return children;

        while (const auto* entry = readdir (proc))
        {
            const juce::String name (entry->d_name);

            if (name.isEmpty() || ! name.containsOnly ("0123456789"))
                continue;

            // "pid (command) state ppid ...": the command may hold spaces and brackets.
            // Read as a stream: files in /proc report a size of 0.
            std::ifstream statFile ("/proc/" + name.toStdString() + "/stat");
            std::string line;
            std::getline (statFile, line);
            const juce::String stat (line);
            const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", {});

            if (fields.size() >= 2 && fields[1] == self && (! zombiesOnly || fields[0] == "Z"))
                children.insert (name.getIntValue());
        }

        closedir (proc);
        return children;
    }

    /** Polls the condition until it holds or a generous minute has passed; true if it held. */
    template <typename Condition>
    bool waitUntil (Condition condition)
    {
        for (const auto end = juce::Time::getMillisecondCounter() + 60000; juce::Time::getMillisecondCounter() < end;)
        {
            if (condition())
                return true;

            juce::Thread::sleep (5);
        }

        return condition();
    }

    /** A stand-in for the system's opener, first on the search path while it exists: an xdg-open
        that runs alsoRun (a shell command, if any), then writes its first argument as one line
        into a log and ends with the given status, so no real application or browser is started.
        Further openers of the fallback list may be added by name in the same way. */
    struct FakeOpener
    {
        explicit FakeOpener (const juce::String& alsoRun = {}, int status = 0)
        {
            folder.createDirectory();
            addOpener ("xdg-open", alsoRun, status);

            previousPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
            setenv ("PATH", (folder.getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
        }

        ~FakeOpener()
        {
            setenv ("PATH", previousPath.toRawUTF8(), 1);
            folder.deleteRecursively();
        }

        void addOpener (const juce::String& name, const juce::String& alsoRun, int status)
        {
            const auto script = folder.getChildFile (name);
            script.replaceWithText ("#!/bin/sh\n" + alsoRun + "\nprintf '%s\\n' \"$1\" >> "
                                        + logOf (name).getFullPathName().quoted ('\'') + "\nexit " + juce::String (status) + "\n",
                                    false, false, "\n");    // a carriage return would spoil the interpreter line
            script.setExecutePermission (true);
        }

        /** The arguments the opener of that name was started with so far, one per start. */
        juce::StringArray opened (const juce::String& name = "xdg-open") const
        {
            juce::StringArray lines;
            logOf (name).readLines (lines);
            lines.removeEmptyStrings (false);
            return lines;
        }

        juce::File logOf (const juce::String& name) const { return folder.getChildFile (name + ".log"); }

        const juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                      .getNonexistentChildFile ("QuarleOpener-" + juce::String::toHexString (juce::Random().nextInt64()), {}, false) };
        juce::String previousPath;
    };

    /** Waits for every child started since `before` to end, then returns those left unreaped. */
    std::set<int> unreapedChildrenSince (const std::set<int>& before)
    {
        const auto startedSince = [&] (bool zombiesOnly)
        {
            std::set<int> fresh;

            for (const auto pid : childrenOfThisProcess (zombiesOnly))
                if (before.count (pid) == 0)
                    fresh.insert (pid);

            return fresh;
        };

        EXPECT_TRUE (waitUntil ([&] { return startedSince (false) == startedSince (true); }))
            << "a child is still running after a minute";

        return startedSince (true);
    }
}

//==============================================================================
TEST (ManualButton, OpensTheManualEachClickAndLeavesNoFinishedChildBehind)
{
    FakeOpener opener;
    HalvaneAudioProcessor processor;
    MenuBar bar (processor, processor.apvts);
    juce::Button* help = nullptr;

    for (auto* child : bar.getChildren())
        if (child->getName() == "Help button")
            help = dynamic_cast<juce::Button*> (child);

    ASSERT_NE (help, nullptr);
    const auto before = childrenOfThisProcess (false);

    for (int click = 0; click < 3; ++click)
        bar.buttonClicked (help);

    ASSERT_TRUE (waitUntil ([&] { return opener.opened().size() == 3; })) << opener.opened().joinIntoString ("\n");
    // Handed to the opener as one argument, exactly as the framework's call would.
    for (const auto& opened : opener.opened())
        EXPECT_EQ (opened, manualFile.getFullPathName());

    EXPECT_TRUE (unreapedChildrenSince (before).empty()) << "a finished opener was left for the application to reap";
}

//==============================================================================
TEST (DocumentOpener, TheOpenerHoldsNoDescriptorOfTheApplicationBeyondStandardError)
{
    // A descriptor as the audio server's client holds its sockets, open across exec; numbered 10
    // or above, so that it is not taken for standard input, output or error.
    const auto marker = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("QuarleOpenerMarker", ".txt", false);
    ASSERT_TRUE (marker.replaceWithText ("held by the application"));
    const auto opened = open (marker.getFullPathName().toRawUTF8(), O_RDONLY);
    ASSERT_GE (opened, 0);
    const auto held = fcntl (opened, F_DUPFD, 10);
    close (opened);
    ASSERT_GE (held, 10);
    ASSERT_EQ (fcntl (held, F_GETFD) & FD_CLOEXEC, 0);

    // Each descriptor of the listing program, with what it refers to: "N -> TARGET" lines.
    const auto before = childrenOfThisProcess (false);
    FakeOpener opener ("ls -l /proc/self/fd > \"$(dirname \"$0\")/held.txt\"");
    EXPECT_TRUE (openDocumentDetached (opener.folder.getChildFile ("manual.pdf").getFullPathName()));
    ASSERT_TRUE (waitUntil ([&] { return opener.opened().size() == 1; }));

    juce::StringArray listing, beyondStandardError;
    opener.folder.getChildFile ("held.txt").readLines (listing);
    auto listedItsOwnDirectory = false;

    for (const auto& line : listing)
    {
        if (! line.contains (" -> "))
            continue;

        const auto target = line.fromFirstOccurrenceOf (" -> ", false, false);
        const auto number = line.upToFirstOccurrenceOf (" -> ", false, false).fromLastOccurrenceOf (" ", false, false);

        // Besides 0 to 2, the listing's own directory, which ls opens to read.
        if (number.getIntValue() > 2 && target.startsWith ("/proc/") && target.endsWith ("/fd"))
            listedItsOwnDirectory = true;
        else if (number.getIntValue() > 2)
            beyondStandardError.add (number + " -> " + target);
    }

    EXPECT_TRUE (listedItsOwnDirectory) << listing.joinIntoString ("\n");
    EXPECT_TRUE (beyondStandardError.isEmpty()) << "the opener holds " << beyondStandardError.joinIntoString (", ");
    EXPECT_TRUE (unreapedChildrenSince (before).empty());

    close (held);
    marker.deleteFile();
}

//==============================================================================
/** What lies at the name handed to the opener. A program there leaves a mark beside it if it is
    ever run: with the execute bit set, as every file on a FAT, exFAT or NTFS drive has it. */
enum class AtTheName
{
    nothing,
    scriptWithInterpreterLine,
    scriptWithoutInterpreterLine    // a shell runs such a file as a script of its own
};

struct OpenedNameRow
{
    const char* label;
    const char* fileName;
    AtTheName atTheName;
    /** When the desktop's opener fails, the next of the list (a browser) gets the file. */
    bool desktopOpenerFails;

    friend void PrintTo (const OpenedNameRow& row, std::ostream* os) { *os << row.fileName; }
};

class DocumentOpenerName : public ::testing::TestWithParam<OpenedNameRow> {};

TEST_P (DocumentOpenerName, ReachesTheOpenerUnchangedAsOneArgumentAndIsNeverRun)
{
    const auto& row = GetParam();
    FakeOpener opener ({}, row.desktopOpenerFails ? 1 : 0);
    const auto fileName = opener.folder.getChildFile (row.fileName).getFullPathName();
    const auto ranMark = opener.folder.getChildFile ("the document ran");

    if (row.desktopOpenerFails)
    {
        // The fallbacks before it are absolute paths; a real one on this machine would start.
        if (juce::File ("/etc/alternatives/x-www-browser").exists())
            GTEST_SKIP() << "this machine has a default browser, which the fallback would start";

        opener.addOpener ("firefox", {}, 0);
    }

    if (row.atTheName != AtTheName::nothing)
    {
        const auto file = juce::File (fileName);
        ASSERT_TRUE (file.replaceWithText (juce::String (row.atTheName == AtTheName::scriptWithInterpreterLine ? "#!/bin/sh\n" : "")
                                               + "touch " + ranMark.getFullPathName().quoted ('\'') + "\n",
                                           false, false, "\n"));
        ASSERT_TRUE (file.setExecutePermission (true));
    }

    const auto lastOpener = row.desktopOpenerFails ? "firefox" : "xdg-open";
    const auto before = childrenOfThisProcess (false);

    EXPECT_TRUE (openDocumentDetached (fileName));

    // Whichever comes first: the last opener has the file, or the document was run.
    ASSERT_TRUE (waitUntil ([&] { return opener.opened (lastOpener).size() == 1 || ranMark.exists(); }));
    EXPECT_FALSE (ranMark.exists()) << "the document was run as a program";
    ASSERT_EQ (opener.opened().size(), 1);
    EXPECT_EQ (opener.opened()[0], fileName);
    ASSERT_EQ (opener.opened (lastOpener).size(), 1);
    EXPECT_EQ (opener.opened (lastOpener)[0], fileName);
    EXPECT_TRUE (unreapedChildrenSince (before).empty());
}

INSTANTIATE_TEST_SUITE_P (Names, DocumentOpenerName, ::testing::Values (
    OpenedNameRow { "Spaces", "Quarle User Manual.pdf", AtTheName::nothing, false },
    OpenedNameRow { "DoubleQuote", "the \"best\" manual.pdf", AtTheName::nothing, false },
    OpenedNameRow { "SingleQuote", "it's the manual.pdf", AtTheName::nothing, false },
    OpenedNameRow { "DollarAndBacktick", "$HOME `id` manual.pdf", AtTheName::nothing, false },
    OpenedNameRow { "Backslash", "back\\slash.pdf", AtTheName::nothing, false },
    OpenedNameRow { "ExecutableScript", "Quarle User Manual.pdf", AtTheName::scriptWithInterpreterLine, false },
    OpenedNameRow { "ExecutableWithoutInterpreterLine", "Quarle User Manual.pdf", AtTheName::scriptWithoutInterpreterLine, false },
    OpenedNameRow { "ExecutableWithQuotesAndDollar", "it's $HOME `id`.pdf", AtTheName::scriptWithInterpreterLine, false },
    OpenedNameRow { "ExecutableAndTheDesktopOpenerFails", "Quarle User Manual.pdf", AtTheName::scriptWithInterpreterLine, true }),
    [] (const auto& info) { return std::string (info.param.label); });

#endif
