#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "processor/PresetFileWriter.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    namespace fs = std::filesystem;

    /** A folder tree of its own below the system's temporary folder, removed with the object
        (links are removed, never followed). Its name is random, since tests run in parallel. */
    struct Tree
    {
        Tree()  { root.createDirectory(); }
        ~Tree() { std::error_code ignored; fs::remove_all (path ("."), ignored); }

        juce::File at (const juce::String& relative) const  { return root.getChildFile (relative); }
        fs::path path (const juce::String& relative) const { return fs::path (at (relative).getFullPathName().toStdString()); }

        void folder (const char* relative) const { at (relative).createDirectory(); }

        void file (const char* relative, const juce::String& text, int mode = -1) const
        {
            at (relative).getParentDirectory().createDirectory();
            // Written in place: juce::File::replaceWithText goes through a temporary file whose
            // longer name the file system refuses next to the longest names.
            std::ofstream (path (relative), std::ios::binary) << text.toStdString();
            EXPECT_TRUE (at (relative).existsAsFile()) << relative;

            if (mode >= 0)
                chmod (at (relative).getFullPathName().toRawUTF8(), (mode_t) mode);
        }

        /** A symbolic link at relative whose target is written exactly as given. */
        void link (const char* relative, const char* target) const
        {
            at (relative).getParentDirectory().createDirectory();
            fs::create_symlink (target, path (relative));
        }

        const juce::File root { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                    .getNonexistentChildFile ("QuarlePresetFileWriterTests-" + juce::String::toHexString (juce::Random().nextInt64()), {}, false) };
    };

    /** The entries below folder (links not followed, so circles of links are fine), each with its
        path relative to base. */
    void listEntries (const fs::path& folder, const fs::path& base, std::vector<fs::path>& entries)
    {
        for (const auto& entry : fs::directory_iterator (folder))
        {
            entries.push_back (entry.path().lexically_relative (base));
            struct stat info {};

            if (lstat (entry.path().c_str(), &info) == 0 && S_ISDIR (info.st_mode))
                listEntries (entry.path(), base, entries);
        }
    }

    std::vector<fs::path> entriesOf (const Tree& tree)
    {
        std::vector<fs::path> entries;
        listEntries (tree.path ("."), tree.path ("."), entries);
        return entries;
    }

    /** Everything in the tree as it is on disk, links not followed: for each path its kind,
        permission bits, inode and content (a file's bytes, a link's target as written). */
    std::map<std::string, std::string> snapshot (const Tree& tree)
    {
        std::map<std::string, std::string> entries;

        for (const auto& relative : entriesOf (tree))
        {
            const auto path = tree.path (".") / relative;
            struct stat info {};
            lstat (path.c_str(), &info);
            std::string description = std::to_string (info.st_mode) + " inode " + std::to_string (info.st_ino) + " ";

            if (S_ISLNK (info.st_mode))
                description += "link to " + fs::read_symlink (path).string();
            else if (S_ISREG (info.st_mode))
                description += juce::File (path.string()).loadFileAsString().toStdString();

            entries[relative.string()] = description;
        }

        return entries;
    }

    /** Temporary files of a save left anywhere in the tree. */
    juce::StringArray temporariesIn (const Tree& tree)
    {
        juce::StringArray found;

        for (const auto& relative : entriesOf (tree))
            if (relative.filename().string().rfind (PresetFileWriter::temporaryPrefix, 0) == 0)
                found.add (relative.string());

        return found;
    }

    /** Whether two paths name the same place, links in their folders resolved as far as they
        exist (a path too long to resolve is taken as written). */
    bool samePlace (const juce::File& a, const juce::File& b)
    {
        const auto resolved = [] (const juce::File& file)
        {
            std::error_code error;
            const fs::path path (file.getFullPathName().toStdString());
            auto canonical = fs::weakly_canonical (path, error);
            return error ? path : canonical;
        };

        return resolved (a) == resolved (b);
    }

    /** Bytes unlike any text, with every byte value and zeros, longer than the write buffer. */
    juce::MemoryBlock presetBytes (size_t size = 70000)
    {
        juce::MemoryBlock bytes (size);

        for (size_t i = 0; i < size; ++i)
            bytes[i] = (char) ((i * 7 + i / 256) & 0xff);

        return bytes;
    }

    juce::MemoryBlock contentOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    struct stat statusOf (const juce::File& file, bool followLinks = true)
    {
        struct stat info {};
        const auto& path = file.getFullPathName();

        if (followLinks)
            stat (path.toRawUTF8(), &info);
        else
            lstat (path.toRawUTF8(), &info);

        return info;
    }

    /** A name of exactly byteCount bytes in UTF-8, ".xml" included, with two-byte letters. */
    juce::String nameOfBytes (int byteCount)
    {
        const auto rest = byteCount - 4;
        return juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")), rest / 2)
                 + juce::String::repeatedString ("n", rest % 2) + ".xml";
    }

    /** The layout: the user folder is a link into a shared folder, whose preset is a
        relative link "../archive/Kit.xml". Written as text, that target lands in Quarle/archive;
        the system takes it to share/team/archive. */
    void sharedFolderThroughLinks (const Tree& tree)
    {
        tree.folder ("share/team/presets");
        tree.link ("Quarle/User", "../share/team/presets");
        tree.link ("share/team/presets/Kit.xml", "../archive/Kit.xml");
        tree.file ("share/team/archive/Kit.xml", "old shared kit");
    }
}

//==============================================================================
/** A save that goes ahead: where it writes, and which links must still be links afterwards. */
struct SaveRow
{
    const char* label;
    void (*build) (const Tree&);
    juce::String chosen;           // the file the user chose, relative to the tree
    juce::String written;          // where the bytes must land
    juce::StringArray staysLink;   // paths that must still be links
    juce::StringArray staysAbsent; // paths that must not come into being
};

void PrintTo (const SaveRow& row, std::ostream* os)  { *os << row.label; }

class PresetFileWriterSaves : public ::testing::TestWithParam<SaveRow> {};

TEST_P (PresetFileWriterSaves, WritesWhereTheSystemFollowsTheLinksAndKeepsThem)
{
    const Tree tree;
    GetParam().build (tree);
    const auto bytes = presetBytes();

    const PresetFileWriter writer (tree.at (GetParam().chosen));
    const auto result = writer.write ([&] { return bytes; });

    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    const auto written = tree.at (GetParam().written);
    EXPECT_TRUE (samePlace (writer.getTarget(), written)) << writer.getTarget().getFullPathName();
    EXPECT_TRUE (contentOf (written) == bytes) << "the file the links lead to does not hold the bytes";
    EXPECT_TRUE (contentOf (tree.at (GetParam().chosen)) == bytes) << "reading through the chosen path differs";

    for (const auto& link : GetParam().staysLink)
        EXPECT_TRUE (tree.at (link).isSymbolicLink()) << link << " is no longer a link";

    for (const auto& absent : GetParam().staysAbsent)
        EXPECT_FALSE (tree.at (absent).exists() || tree.at (absent).isSymbolicLink()) << absent << " was made";

    EXPECT_TRUE (temporariesIn (tree).isEmpty()) << temporariesIn (tree).joinIntoString (", ");
}

INSTANTIATE_TEST_SUITE_P (Targets, PresetFileWriterSaves, ::testing::Values (
    SaveRow { "RelativeLinkInALinkedFolderBesideADecoyFolder",
              [] (const Tree& tree) { sharedFolderThroughLinks (tree); tree.folder ("Quarle/archive"); },
              "Quarle/User/Kit.xml", "share/team/archive/Kit.xml",
              { "Quarle/User", "share/team/presets/Kit.xml" }, { "Quarle/archive/Kit.xml" } },
    SaveRow { "RelativeLinkInALinkedFolderWithoutADecoyFolder", sharedFolderThroughLinks,
              "Quarle/User/Kit.xml", "share/team/archive/Kit.xml",
              { "Quarle/User", "share/team/presets/Kit.xml" }, { "Quarle/archive" } },
    SaveRow { "DanglingLinkMakesTheFileItLeadsTo",
              [] (const Tree& tree)
              {
                  tree.folder ("share/team/presets");
                  tree.folder ("share/team/archive");
                  tree.link ("Quarle/User", "../share/team/presets");
                  tree.link ("share/team/presets/Kit.xml", "../archive/Kit.xml");
              },
              "Quarle/User/Kit.xml", "share/team/archive/Kit.xml",
              { "Quarle/User", "share/team/presets/Kit.xml" }, { "Quarle/archive" } },
    SaveRow { "ChainOfAbsoluteAndRelativeLinks",
              [] (const Tree& tree)
              {
                  tree.file ("Shared/deep/Kit.xml", "old");
                  tree.link ("Shared/step.xml", "deep/../deep/Kit.xml");
                  tree.link ("User/Kit.xml", tree.at ("Shared/step.xml").getFullPathName().toRawUTF8());
              },
              "User/Kit.xml", "Shared/deep/Kit.xml", { "User/Kit.xml", "Shared/step.xml" }, {} },
    SaveRow { "NewPlainFile", [] (const Tree& tree) { tree.folder ("User"); },
              "User/Kit.xml", "User/Kit.xml", {}, {} },
    SaveRow { "ExistingPlainFile", [] (const Tree& tree) { tree.file ("User/Kit.xml", "old"); },
              "User/Kit.xml", "User/Kit.xml", {}, {} },
    // The longest name the file system takes; the temporary's name must not be longer.
    SaveRow { "NewNameOf255Bytes", [] (const Tree& tree) { tree.folder ("User"); },
              "User/" + juce::String::repeatedString ("n", 251) + ".xml",
              "User/" + juce::String::repeatedString ("n", 251) + ".xml", {}, {} },
    SaveRow { "NewNameOf255BytesInTwoByteLetters", [] (const Tree& tree) { tree.folder ("User"); },
              "User/" + nameOfBytes (255), "User/" + nameOfBytes (255), {}, {} },
    SaveRow { "ExistingNameOf255Bytes",
              [] (const Tree& tree) { tree.file (("User/" + juce::String::repeatedString ("n", 251) + ".xml").toRawUTF8(), "old"); },
              "User/" + juce::String::repeatedString ("n", 251) + ".xml",
              "User/" + juce::String::repeatedString ("n", 251) + ".xml", {}, {} }),
    [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
/** A save that must not happen: the reason it gives and the file it names. */
struct RefusalRow
{
    const char* label;
    void (*build) (const Tree&);
    juce::String chosen;
    juce::String reason;        // part of the failure's message
    juce::String named;         // the file the failure is about; empty: the chosen file
};

void PrintTo (const RefusalRow& row, std::ostream* os)  { *os << row.label; }

class PresetFileWriterRefuses : public ::testing::TestWithParam<RefusalRow> {};

TEST_P (PresetFileWriterRefuses, LeavesEverythingAsItWasAndSaysWhy)
{
    const Tree tree;
    GetParam().build (tree);
    const auto before = snapshot (tree);
    bool contentTaken = false;

    const PresetFileWriter writer (tree.at (GetParam().chosen));
    const auto result = writer.write ([&] { contentTaken = true; return presetBytes(); });

    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains (GetParam().reason)) << result.getErrorMessage();
    EXPECT_FALSE (contentTaken) << "the program was named for a save that could not start";
    EXPECT_EQ (snapshot (tree), before) << "something on disk changed";
    const auto named = tree.at (GetParam().named.isNotEmpty() ? GetParam().named : GetParam().chosen);
    EXPECT_TRUE (samePlace (writer.getTarget(), named)) << writer.getTarget().getFullPathName();
}

INSTANTIATE_TEST_SUITE_P (Cases, PresetFileWriterRefuses, ::testing::Values (
    RefusalRow { "EmptyFolderOfThatName", [] (const Tree& tree) { tree.folder ("User/Kit.xml"); },
                 "User/Kit.xml", "A folder of that name is there; it was left as it was.", {} },
    RefusalRow { "FolderOfThatNameHoldingAPreset", [] (const Tree& tree) { tree.file ("User/Kit.xml/Old.xml", "old"); },
                 "User/Kit.xml", "A folder of that name is there", {} },
    RefusalRow { "LinkToAnEmptyFolder",
                 [] (const Tree& tree) { tree.folder ("Shared/Drums"); tree.link ("User/Kit.xml", "../Shared/Drums"); },
                 "User/Kit.xml", "It links to a folder, not to a file", {} },
    RefusalRow { "ChainOfLinksToAFolder",
                 [] (const Tree& tree)
                 {
                     tree.folder ("Shared/Drums");
                     tree.link ("Shared/a.xml", "Drums");
                     tree.link ("Shared/b.xml", "a.xml");
                     tree.link ("User/Kit.xml", "../Shared/b.xml");
                 },
                 "User/Kit.xml", "It links to a folder, not to a file", {} },
    RefusalRow { "LinkToItself", [] (const Tree& tree) { tree.link ("User/Kit.xml", "Kit.xml"); },
                 "User/Kit.xml", "circle", {} },
    RefusalRow { "CircleOfTwoLinks",
                 [] (const Tree& tree) { tree.link ("User/Kit.xml", "../Shared/a.xml"); tree.link ("Shared/a.xml", "../User/Kit.xml"); },
                 "User/Kit.xml", "circle", {} },
    RefusalRow { "CircleOfThreeLinks",
                 [] (const Tree& tree)
                 {
                     tree.link ("User/Kit.xml", "../Shared/a.xml");
                     tree.link ("Shared/a.xml", "b.xml");
                     tree.link ("Shared/b.xml", "../User/Kit.xml");
                 },
                 "User/Kit.xml", "circle", {} },
    RefusalRow { "CircleInTheFolderPath",
                 [] (const Tree& tree) { tree.link ("Loop", "Round"); tree.link ("Round", "Loop"); },
                 "Loop/Kit.xml", "circle", {} },
    RefusalRow { "ReadOnlyPreset", [] (const Tree& tree) { tree.file ("User/Kit.xml", "old", 0444); },
                 "User/Kit.xml", "The preset is read-only; it was left as it was.", {} },
    RefusalRow { "ReadOnlyPresetThroughALink",
                 [] (const Tree& tree) { tree.file ("Shared/Kit.xml", "old", 0440); tree.link ("User/Kit.xml", "../Shared/Kit.xml"); },
                 "User/Kit.xml", "read-only", "Shared/Kit.xml" },
    // The alert names the folder where the missing file was to be, not the link's.
    RefusalRow { "DanglingLinkIntoAMissingFolder",
                 [] (const Tree& tree) { tree.link ("Quarle/User", "../share/team/presets"); tree.link ("share/team/presets/Kit.xml", "../gone/Kit.xml"); },
                 "Quarle/User/Kit.xml", "No such file or directory", "share/team/gone/Kit.xml" },
    RefusalRow { "NameOf256Bytes", [] (const Tree& tree) { tree.folder ("User"); },
                 "User/" + juce::String::repeatedString ("n", 252) + ".xml", "File name too long", {} }),
    [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
struct ModeRow
{
    const char* label;
    mode_t mode;
    bool throughLink;
    mode_t kept;    // the new preset's mode: the permission bits of the old one, never set-id or sticky
};

void PrintTo (const ModeRow& row, std::ostream* os)  { *os << row.label; }

class PresetFileWriterReplaces : public ::testing::TestWithParam<ModeRow> {};

TEST_P (PresetFileWriterReplaces, KeepsThePermissionBitsOwnerAndGroupOfTheOldPreset)
{
    const Tree tree;
    tree.file ("Shared/Kit.xml", "old");
    const auto real = tree.at ("Shared/Kit.xml");

    // Only the administrator may give a file away; a user's own file keeps the user.
    const auto owner = geteuid() == 0 ? (uid_t) 65534 : geteuid();
    const auto group = geteuid() == 0 ? (gid_t) 65534 : getegid();
    ASSERT_EQ (chown (real.getFullPathName().toRawUTF8(), owner, group), 0);
    ASSERT_EQ (chmod (real.getFullPathName().toRawUTF8(), GetParam().mode), 0);

    if (GetParam().throughLink)
        tree.link ("User/Kit.xml", "../Shared/Kit.xml");

    const auto chosen = GetParam().throughLink ? tree.at ("User/Kit.xml") : real;
    const auto bytes = presetBytes();
    const auto result = PresetFileWriter (chosen).write ([&] { return bytes; });

    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_TRUE (contentOf (real) == bytes);
    const auto after = statusOf (real, false);
    EXPECT_TRUE (S_ISREG (after.st_mode));
    EXPECT_EQ (after.st_mode & 07777, GetParam().kept);
    EXPECT_EQ (after.st_uid, owner);
    EXPECT_EQ (after.st_gid, group);

    if (GetParam().throughLink)
    {
        EXPECT_TRUE (chosen.isSymbolicLink());
    }
}

INSTANTIATE_TEST_SUITE_P (Modes, PresetFileWriterReplaces, ::testing::Values (
    ModeRow { "GroupMayWrite0660", 0660, false, 0660 },
    ModeRow { "GroupMayWrite0660ThroughALink", 0660, true, 0660 },
    ModeRow { "Private0600", 0600, false, 0600 },
    ModeRow { "AllMayWrite0666", 0666, false, 0666 },
    ModeRow { "GroupReads0640ThroughALink", 0640, true, 0640 },
    ModeRow { "SetUserAndGroupId6777", 06777, false, 0777 },
    ModeRow { "SetUserId4755ThroughALink", 04755, true, 0755 },
    ModeRow { "SetGroupIdAndSticky3664", 03664, false, 0664 }),
    [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
/** Sets the process's umask while it exists. */
struct ScopedUmask
{
    explicit ScopedUmask (mode_t mask) : previous (umask (mask)) {}
    ~ScopedUmask() { umask (previous); }
    const mode_t previous;
};

TEST (PresetFileWriter, GivesANewPresetTheModeOfAnyNewFile)
{
    for (const mode_t mask : { (mode_t) 022, (mode_t) 027, (mode_t) 002 })
    {
        const Tree tree;
        tree.folder ("User");
        const ScopedUmask scopedMask (mask);

        ASSERT_TRUE (PresetFileWriter (tree.at ("User/Kit.xml")).write ([] { return presetBytes (10); }).wasOk());

        EXPECT_EQ (statusOf (tree.at ("User/Kit.xml")).st_mode & 07777, 0666 & ~mask) << "umask " << mask;
    }
}

TEST (PresetFileWriter, ReplacesALongerPresetWithExactlyTheNewBytes)
{
    const Tree tree;
    const auto kit = tree.at ("User/Kit.xml");
    tree.file ("User/Kit.xml", juce::String::repeatedString ("old preset ", 20000));
    const auto bytes = presetBytes (16384 * 3 + 5);

    ASSERT_TRUE (PresetFileWriter (kit).write ([&] { return bytes; }).wasOk());

    EXPECT_TRUE (contentOf (kit) == bytes);
    EXPECT_EQ (kit.getSize(), (juce::int64) bytes.getSize());
}

TEST (PresetFileWriter, ItsTemporaryFileIsShortHiddenAndNeverListedAsAPreset)
{
    const Tree tree;
    tree.file ("Quarle/User/Kept.xml", "kept");
    const auto kit = tree.at ("Quarle/User/" + juce::String::repeatedString ("n", 251) + ".xml");
    HalvaneAudioProcessor processor;
    processor.presets.rootFolder = tree.at ("Quarle");
    juce::StringArray whileWriting, listedWhileWriting;

    const auto result = PresetFileWriter (kit).write ([&]
    {
        for (const auto& entry : kit.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            whileWriting.add (entry.getFileName());

        processor.presets.scanPresets (nullptr);

        for (const auto& listed : processor.presets.presetFiles)
            listedWhileWriting.add (listed.getFileName());

        return presetBytes (10);
    });

    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    whileWriting.removeString ("Kept.xml");
    ASSERT_EQ (whileWriting.size(), 1) << whileWriting.joinIntoString (", ");
    EXPECT_TRUE (whileWriting[0].startsWith (PresetFileWriter::temporaryPrefix)) << whileWriting[0];
    EXPECT_TRUE (whileWriting[0].endsWith (PresetFileWriter::temporarySuffix)) << whileWriting[0];
    EXPECT_EQ (whileWriting[0].getNumBytesAsUTF8(), (size_t) 21);
    EXPECT_EQ (listedWhileWriting, juce::StringArray ("Kept.xml"));
}

//==============================================================================
/** Another user of a shared folder who, the moment a save's temporary file appears, renames a
    link to one of the saving user's files over it (watching the folder with inotify). */
class LinkSwapper
{
public:
    LinkSwapper (const juce::File& folderToWatch, const juce::File& victimFile)
        : folder (folderToWatch.getFullPathName().toStdString()),
          victim (victimFile.getFullPathName().toStdString())
    {
        watch = inotify_add_watch (events, folder.c_str(), IN_CREATE);
        thread = std::thread ([this] { run(); });
    }

    ~LinkSwapper()
    {
        const uint64_t one = 1;
        EXPECT_EQ (::write (stop, &one, sizeof (one)), (ssize_t) sizeof (one));
        thread.join();
        close (events);
        close (stop);
    }

    bool isWatching() const  { return watch >= 0; }

    std::atomic<int> swaps { 0 };

private:
    void run()
    {
        alignas (inotify_event) char buffer[8192];
        pollfd waits[] = { { events, POLLIN, 0 }, { stop, POLLIN, 0 } };

        while (poll (waits, 2, -1) > 0 && (waits[1].revents & POLLIN) == 0)
        {
            const auto length = read (events, buffer, sizeof (buffer));

            for (ssize_t offset = 0; offset < length;)
            {
                const auto* event = reinterpret_cast<const inotify_event*> (buffer + offset);
                offset += (ssize_t) (sizeof (inotify_event) + event->len);

                if (event->len == 0 || std::string (event->name).rfind (PresetFileWriter::temporaryPrefix, 0) != 0)
                    continue;

                const auto link = folder + "/swap-" + std::to_string (swaps.load());

                if (symlink (victim.c_str(), link.c_str()) == 0
                      && lchown (link.c_str(), otherUser, otherUser) == 0
                      && rename (link.c_str(), (folder + "/" + event->name).c_str()) == 0)
                    ++swaps;
            }
        }
    }

public:
    /** The user the links belong to. */
    static constexpr uid_t otherUser = 65534;

private:
    const std::string folder, victim;
    const int events = inotify_init1 (IN_CLOEXEC | IN_NONBLOCK);
    const int stop = eventfd (0, EFD_CLOEXEC);
    int watch = -1;
    std::thread thread;
};

/** A folder Shared/ that everyone may write, as another user must to put anything in it, beside
    the saving user's own settings file, Home/.bashrc, which no save into Shared/ may ever write.
    Links of another user can be made only by the administrator. */
class OtherUsersLinks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "links of another user can be made only by the administrator";

        tree.file ("Home/.bashrc", "the user's own settings", 0600);
        tree.folder ("Shared");
        ASSERT_EQ (chmod (tree.at ("Shared").getFullPathName().toRawUTF8(), 0777), 0);
    }

    bool victimUntouched() const  { return victim.loadFileAsString() == "the user's own settings"; }

    const Tree tree;
    const juce::File victim = tree.at ("Home/.bashrc");
};

TEST_F (OtherUsersLinks, AnotherUserSwappingLinksForItsTemporaryFileNeverGetsAFileOfTheUsersWritten)
{
    tree.file ("Shared/Band.xml", "old band", 0640);
    const auto band = tree.at ("Shared/Band.xml");
    const auto victimBefore = statusOf (victim, false);

    const LinkSwapper swapper (tree.at ("Shared"), victim);
    ASSERT_TRUE (swapper.isWatching());
    int saved = 0, failed = 0, refusedLinks = 0;

    for (int save = 0; save < 400; ++save)
    {
        // A swap that lands between the last look at the temporary and its rename puts the
        // other user's link in the preset's place (the save that moved it says so); the next
        // save must refuse to follow it.
        const auto otherUsersLinkInPlace = band.isSymbolicLink();
        const auto bytes = presetBytes (4000 + (size_t) save);
        const auto result = PresetFileWriter (band).write ([&] { return bytes; });

        const auto victimNow = statusOf (victim, false);
        ASSERT_TRUE (victimUntouched() && victimNow.st_mode == victimBefore.st_mode
                       && victimNow.st_uid == victimBefore.st_uid && victimNow.st_gid == victimBefore.st_gid)
            << "the user's own file changed at save " << save;

        if (otherUsersLinkInPlace)
        {
            ++refusedLinks;
            ASSERT_TRUE (result.failed()) << "save " << save << " followed the other user's link";
            EXPECT_TRUE (result.getErrorMessage().contains ("link that belongs to another user")) << result.getErrorMessage();
            ASSERT_TRUE (band.deleteFile());
            tree.file ("Shared/Band.xml", "old band", 0640);
        }
        else if (result.wasOk())
        {
            ++saved;
            ASSERT_TRUE (contentOf (band) == bytes) << "save " << save << " said it succeeded";
        }
        else
        {
            ++failed;
            EXPECT_TRUE (result.getErrorMessage().contains ("another program changed the folder")) << result.getErrorMessage();

            if (band.isSymbolicLink())
            {
                EXPECT_TRUE (result.getErrorMessage().contains ("no longer holds the file that this save wrote"))
                    << result.getErrorMessage();
            }
        }
    }

    EXPECT_EQ (statusOf (victim, false).st_ino, victimBefore.st_ino);
    EXPECT_EQ (saved + failed + refusedLinks, 400);
    EXPECT_GT (swapper.swaps.load(), 0) << "the race was never run";
    RecordProperty ("saved", saved);
    RecordProperty ("reportedFailures", failed);
    RecordProperty ("refusedLinks", refusedLinks);
}

TEST_F (OtherUsersLinks, ALinksOwnerAndItsTargetAreReadFromTheSameLink)
{
    // The preset's name in the shared folder flips, by rename, between a link of the saving
    // user's to a harmless file and another user's link to the user's own settings. A save that
    // took the owner from one and the target from the other would write those settings.
    tree.file ("Shared/Harmless.xml", "old", 0644);
    const auto shared = tree.at ("Shared").getFullPathName().toStdString();
    const auto victimPath = victim.getFullPathName().toStdString();

    std::atomic<bool> flipping { true };
    std::atomic<int> flips { 0 };

    std::thread otherUser ([&]
    {
        const auto own = shared + "/.own", others = shared + "/.others", name = shared + "/Kit.xml";

        while (flipping.load())
        {
            if (symlink ("Harmless.xml", own.c_str()) == 0)
                rename (own.c_str(), name.c_str());

            if (symlink (victimPath.c_str(), others.c_str()) == 0
                  && lchown (others.c_str(), LinkSwapper::otherUser, LinkSwapper::otherUser) == 0)
                rename (others.c_str(), name.c_str());

            ++flips;
        }
    });

    const auto kit = tree.at ("Shared/Kit.xml");

    for (int save = 0; save < 10000 && victimUntouched(); ++save)
        PresetFileWriter (kit).write ([&] { return presetBytes (100 + (size_t) save); });

    flipping = false;
    otherUser.join();

    EXPECT_TRUE (victimUntouched()) << "a save followed the other user's link";
    EXPECT_GT (flips.load(), 0) << "the race was never run";
}

TEST (PresetFileWriter, ATemporaryFileSwappedForALinkWhileWritingFailsAndLeavesBothFiles)
{
    const Tree tree;
    tree.file ("Home/notes.txt", "notes", 0600);
    tree.file ("Shared/Band.xml", "old band", 0640);
    const auto before = snapshot (tree);

    const auto result = PresetFileWriter (tree.at ("Shared/Band.xml")).write ([&]
    {
        for (const auto& entry : tree.at ("Shared").findChildFiles (juce::File::findFiles, false, ".quarle-*"))
        {
            tree.link ("Shared/swap", "../Home/notes.txt");
            fs::rename (tree.path ("Shared/swap"), entry.getFullPathName().toStdString());
        }

        return presetBytes();
    });

    ASSERT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("another program changed the folder")) << result.getErrorMessage();
    EXPECT_TRUE (result.getErrorMessage().contains ("unchanged")) << result.getErrorMessage();
    auto after = snapshot (tree);

    // The other user's link stays theirs to remove, under the name they gave it.
    for (auto entry = after.begin(); entry != after.end();)
        entry = entry->first.rfind ("Shared/.quarle-", 0) == 0 && entry->second.find ("link to ../Home/notes.txt") != std::string::npos
                  ? after.erase (entry) : std::next (entry);

    EXPECT_EQ (after, before);
}

//==============================================================================
/** A link that another user put in a shared folder: who owns the folder and the link decides
    whether the system follows it. */
struct SharedLinkRow
{
    const char* label;
    mode_t folderMode;
    uid_t folderOwner;
    uid_t linkOwner;          // (uid_t) -1: the saving user
    bool chainedBehindALink;  // the user's own preset links to it
    bool dangling;            // it leads to a file of the user's that does not exist yet
    bool refused;
};

void PrintTo (const SharedLinkRow& row, std::ostream* os)  { *os << row.label; }

class PresetFileWriterSharedLinks : public ::testing::TestWithParam<SharedLinkRow> {};

TEST_P (PresetFileWriterSharedLinks, RefusesTheLinksTheSystemWouldNotFollow)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "links and folders of other users can be made only by the administrator";

    const Tree tree;
    tree.file ("Home/notes.txt", "notes", 0666);
    tree.folder ("srv/presets");
    const auto shared = tree.at ("srv/presets").getFullPathName();
    ASSERT_EQ (chown (shared.toRawUTF8(), GetParam().folderOwner, GetParam().folderOwner), 0);
    ASSERT_EQ (chmod (shared.toRawUTF8(), GetParam().folderMode), 0);
    const auto usersFile = tree.at (GetParam().dangling ? "Home/new.txt" : "Home/notes.txt");
    tree.link ("srv/presets/Kit.xml", usersFile.getFullPathName().toRawUTF8());

    if (GetParam().linkOwner != (uid_t) -1
          && lchown (tree.at ("srv/presets/Kit.xml").getFullPathName().toRawUTF8(), GetParam().linkOwner, GetParam().linkOwner) != 0)
        GTEST_SKIP() << "the link cannot be given to another user here";

    if (GetParam().chainedBehindALink)
        tree.link ("User/Kit.xml", "../srv/presets/Kit.xml");

    const auto chosen = tree.at (GetParam().chainedBehindALink ? "User/Kit.xml" : "srv/presets/Kit.xml");
    const auto before = snapshot (tree);
    const auto bytes = presetBytes();
    const PresetFileWriter writer (chosen);
    const auto result = writer.write ([&] { return bytes; });

    if (GetParam().refused)
    {
        ASSERT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains ("link that belongs to another user")) << result.getErrorMessage();
        EXPECT_EQ (snapshot (tree), before) << "something on disk changed";
        EXPECT_TRUE (samePlace (writer.getTarget(), tree.at ("srv/presets/Kit.xml"))) << writer.getTarget().getFullPathName();
    }
    else
    {
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_TRUE (contentOf (usersFile) == bytes);
        EXPECT_TRUE (tree.at ("srv/presets/Kit.xml").isSymbolicLink());
    }
}

INSTANTIATE_TEST_SUITE_P (Owners, PresetFileWriterSharedLinks, ::testing::Values (
    SharedLinkRow { "AnotherUsersLinkInAStickyFolderForAll",         01777, 0,     65534,     false, false, true },
    SharedLinkRow { "AnotherUsersLinkThereBehindTheUsersOwnLink",    01777, 0,     65534,     true,  false, true },
    SharedLinkRow { "AThirdUsersLinkInAnotherUsersStickyFolder",     01777, 65534, 12345,     false, false, true },
    SharedLinkRow { "TheUsersOwnLinkInAStickyFolderForAll",          01777, 0,     (uid_t) -1, false, false, false },
    // Whoever may write the folder could have planted it, its owner too.
    SharedLinkRow { "TheFolderOwnersLinkInTheirStickyFolder",        01777, 65534, 65534,     true,  false, true },
    SharedLinkRow { "AnotherUsersLinkInAFolderForAllWithoutSticky",  00777, 0,     65534,     false, false, true },
    SharedLinkRow { "AnotherUsersLinkInAStickyFolderOfAGroup",       01775, 0,     65534,     false, false, true },
    // A folder that a team shares through its group: no sticky bit, nobody else may write it.
    SharedLinkRow { "AnotherMembersLinkInATeamFolder",               02775, 65534, 65534,     false, false, true },
    SharedLinkRow { "AnotherMembersLinkInATeamFolderBehindTheUsersOwnLink", 02775, 0, 12345,  true,  false, true },
    SharedLinkRow { "AnotherMembersDanglingLinkInATeamFolder",       02775, 65534, 12345,     false, true,  true },
    SharedLinkRow { "AnotherMembersLinkInAGroupFolderOfTheUsers",    00770, 0,     12345,     false, false, true },
    SharedLinkRow { "TheUsersOwnLinkInATeamFolder",                  02775, 65534, (uid_t) -1, false, false, false },
    SharedLinkRow { "TheUsersOwnDanglingLinkInATeamFolder",          02775, 65534, (uid_t) -1, true,  true,  false }),
    [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
/** Something named like a temporary file of a save, found in the folder by the next save. */
struct LeftoverRow
{
    const char* label;
    void (*make) (const Tree&, const juce::File&);   // makes it at the given file
    bool removed;
};

void PrintTo (const LeftoverRow& row, std::ostream* os)  { *os << row.label; }

class PresetFileWriterLeftovers : public ::testing::TestWithParam<LeftoverRow> {};

namespace
{
    /** A temporary that a save killed an hour ago left: written, never renamed. */
    void killedSavesTemporary (const Tree&, const juce::File& file)
    {
        std::ofstream (file.getFullPathName().toStdString()) << "half a preset";
        const timespec anHourAgo[] = { { std::time (nullptr) - 3600, 0 }, { std::time (nullptr) - 3600, 0 } };
        ASSERT_EQ (utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), anHourAgo, AT_SYMLINK_NOFOLLOW), 0);
    }

    /** Descriptors that stand for saves still running: each holds the lock on its temporary. */
    std::vector<int> heldBySaves;
}

TEST_P (PresetFileWriterLeftovers, RemovesOnlyTheUsersOwnThatNoSaveHolds)
{
    const Tree tree;
    tree.file ("User/Kit.xml", "old kit");
    tree.file ("Home/notes.txt", "notes");
    const auto leftover = tree.at ("User/.quarle-k1ll3d.saving");
    GetParam().make (tree, leftover);

    if (IsSkipped() || HasFatalFailure())
        return;

    const auto notesBefore = snapshot (tree)["Home/notes.txt"];

    const auto result = PresetFileWriter (tree.at ("User/Kit.xml")).write ([] { return presetBytes (100); });

    for (const auto held : heldBySaves)
        close (held);

    heldBySaves.clear();
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (leftover.exists() || leftover.isSymbolicLink(), ! GetParam().removed);
    EXPECT_EQ (snapshot (tree)["Home/notes.txt"], notesBefore);
    EXPECT_EQ (temporariesIn (tree).size(), GetParam().removed ? 0 : 1) << temporariesIn (tree).joinIntoString (", ");
}

INSTANTIATE_TEST_SUITE_P (Kinds, PresetFileWriterLeftovers, ::testing::Values (
    LeftoverRow { "LeftByAKilledSave", killedSavesTemporary, true },
    LeftoverRow { "HeldByASaveStillRunning",
                  [] (const Tree& tree, const juce::File& file)
                  {
                      killedSavesTemporary (tree, file);
                      const auto held = open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
                      ASSERT_EQ (flock (held, LOCK_EX | LOCK_NB), 0);
                      heldBySaves.push_back (held);
                  },
                  false },
    // Made by a save that could not make it unnamed, an instant before it takes the lock.
    LeftoverRow { "JustMadeByAnotherSave",
                  [] (const Tree&, const juce::File& file) { std::ofstream (file.getFullPathName().toStdString()) << ""; },
                  false },
    LeftoverRow { "ALinkToAFileOfTheUsers",
                  [] (const Tree& tree, const juce::File& file)
                  {
                      fs::create_symlink (tree.path ("Home/notes.txt"), file.getFullPathName().toStdString());
                      const timespec anHourAgo[] = { { std::time (nullptr) - 3600, 0 }, { std::time (nullptr) - 3600, 0 } };
                      utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), anHourAgo, AT_SYMLINK_NOFOLLOW);
                  },
                  false },
    LeftoverRow { "AnotherUsers",
                  [] (const Tree& tree, const juce::File& file)
                  {
                      killedSavesTemporary (tree, file);

                      if (geteuid() != 0 || chown (file.getFullPathName().toRawUTF8(), 65534, 65534) != 0)
                          GTEST_SKIP() << "a file can be given to another user only by the administrator";
                  },
                  false }),
    [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
namespace
{
    /** A save run in a forked child process, as another copy of the program would run it. Only
        the save runs in the child. A forked child has only the forking thread, and the save
        allocates and translates its messages: the tests fork while no other thread of theirs
        runs, so no lock can have been held across the fork. */
    class SaveInChild
    {
    public:
        /** What the child answered; ran is false when it could not be made ready (prepare said
            no) or ended without an answer. */
        struct Answer
        {
            bool ran = false, ok = false;
            std::string message;
        };

        /** Forks; the child runs prepare (limits, a filter, a wait for a start signal), then the
            save, and sends back its result. */
        SaveInChild (const std::function<bool()>& prepare, const std::function<juce::Result()>& save)
        {
            int fds[2];

            if (pipe2 (fds, O_CLOEXEC) != 0)
                return;

            pid = fork();

            if (pid == 0)
            {
                close (fds[0]);
                std::string report = "-";

                if (prepare())
                {
                    const auto result = save();
                    report = (result.wasOk() ? "o" : "f") + result.getErrorMessage().toStdString();
                }

                for (size_t done = 0; done < report.size();)
                {
                    const auto count = ::write (fds[1], report.data() + done, report.size() - done);

                    if (count <= 0)
                        break;

                    done += (size_t) count;
                }

                _exit (0);
            }

            close (fds[1]);
            answers = pid > 0 ? fds[0] : (close (fds[0]), -1);
        }

        /** Waits for the child's answer and for its end. */
        Answer wait()
        {
            std::string report;
            char buffer[4096];

            for (ssize_t count; answers >= 0 && (count = read (answers, buffer, sizeof (buffer))) != 0;)
            {
                if (count < 0 && errno == EINTR)
                    continue;

                if (count < 0)
                    break;

                report.append (buffer, (size_t) count);
            }

            if (answers >= 0)
                close (std::exchange (answers, -1));

            int status = 0;

            if (pid > 0)
                while (waitpid (std::exchange (pid, -1), &status, 0) < 0 && errno == EINTR) {}

            Answer answer;
            answer.ran = ! report.empty() && report[0] != '-' && WIFEXITED (status) && WEXITSTATUS (status) == 0;
            answer.ok = answer.ran && report[0] == 'o';
            answer.message = answer.ran ? report.substr (1) : report;
            return answer;
        }

        ~SaveInChild()  { wait(); }

    private:
        pid_t pid = -1;
        int answers = -1;
    };

    /** In a child: makes the system answer each of calls with error, as a sandbox's filter
        answers calls it does not know. False when the filter cannot be installed. */
    bool refuseCalls (std::initializer_list<long> calls, int error)
    {
        std::vector<sock_filter> program { BPF_STMT (BPF_LD | BPF_W | BPF_ABS, (uint32_t) offsetof (seccomp_data, nr)) };

        for (const auto call : calls)
        {
            program.push_back (BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, (uint32_t) call, 0, 1));
            program.push_back (BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ((uint32_t) error & SECCOMP_RET_DATA)));
        }

        program.push_back (BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        const sock_fprog filter { (unsigned short) program.size(), program.data() };

        return prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl (PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
    }

    juce::Result saveBytes (const PresetFileWriter& writer, const juce::MemoryBlock& bytes)
    {
        return writer.write ([&] { return bytes; });
    }
}

//==============================================================================
/** Two copies of the program saving one preset at the same moment, pair after pair. After each
    pair the preset holds the bytes of a save that said it succeeded (or, when neither did, what
    it held before), no save that said "unchanged" changed it, and no temporary file is left.
    The old preset is an hour old: a save that put it under a temporary's name, however briefly,
    would let the other save take it for a temporary that a killed save left behind. */
TEST (PresetFileWriterConcurrentSaves, EveryPairLeavesASuccessfulSavesBytesAndNoTemporary)
{
    const Tree tree;
    tree.folder ("User");
    const auto kit = tree.at ("User/Kit.xml");
    constexpr int pairs = 300;
    int bothSucceeded = 0, oneSucceeded = 0, neither = 0;

    for (int pair = 0; pair < pairs; ++pair)
    {
        // Every fourth pair makes a new preset; the others replace one.
        const auto replacing = pair % 4 != 0;
        const auto before = presetBytes (200 + (size_t) pair);
        kit.deleteFile();

        if (replacing)
        {
            ASSERT_TRUE (kit.replaceWithData (before.getData(), before.getSize()));
            const timespec anHourAgo[] = { { std::time (nullptr) - 3600, 0 }, { std::time (nullptr) - 3600, 0 } };
            ASSERT_EQ (utimensat (AT_FDCWD, kit.getFullPathName().toRawUTF8(), anHourAgo, 0), 0);
        }

        // Of sizes that vary from pair to pair, so that the two saves overlap in ever other ways.
        const auto bytesOf = [pair] (const char* save, int repeats)
        {
            const auto text = juce::String (save) + " save of pair " + juce::String (pair) + juce::String::repeatedString ("-", repeats);
            return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
        };
        const juce::MemoryBlock bytes[] = { bytesOf ("first", (pair % 7) * 900), bytesOf ("second", (pair % 5) * 1300) };

        // Both children wait until the start pipe is closed, then save at once.
        int start[2];
        ASSERT_EQ (pipe (start), 0);
        const auto waitForStart = [&]
        {
            close (start[1]);
            char unused;

            while (read (start[0], &unused, 1) < 0 && errno == EINTR) {}

            return true;
        };

        SaveInChild first (waitForStart, [&] { return saveBytes (PresetFileWriter (kit), bytes[0]); });
        SaveInChild second (waitForStart, [&] { return saveBytes (PresetFileWriter (kit), bytes[1]); });
        close (start[1]);
        close (start[0]);
        const SaveInChild::Answer answers[] = { first.wait(), second.wait() };

        ASSERT_TRUE (answers[0].ran && answers[1].ran) << "pair " << pair << ": " << answers[0].message << " / " << answers[1].message;

        const auto now = contentOf (kit);
        const auto holds = [&] (int save) { return kit.existsAsFile() && now == bytes[save]; };
        const auto described = [&]
        {
            return "pair " + std::to_string (pair) + (replacing ? " (replacing)" : " (new)") + ": first "
                     + (answers[0].ok ? "ok" : answers[0].message) + ", second " + (answers[1].ok ? "ok" : answers[1].message)
                     + "; the preset holds " + (holds (0) ? "the first's" : holds (1) ? "the second's" : "other") + " bytes";
        };

        if (answers[0].ok || answers[1].ok)
            EXPECT_TRUE ((answers[0].ok && holds (0)) || (answers[1].ok && holds (1))) << described();
        else if (replacing)
            EXPECT_TRUE (kit.existsAsFile() && now == before) << described();
        else
            EXPECT_FALSE (kit.exists() || kit.isSymbolicLink()) << described();

        for (int save = 0; save < 2; ++save)
            EXPECT_FALSE (holds (save) && juce::String (answers[save].message).contains ("unchanged")) << described();

        EXPECT_TRUE (temporariesIn (tree).isEmpty()) << temporariesIn (tree).joinIntoString (", ") << " left after " << described();

        if (HasFailure())
            return;

        (answers[0].ok && answers[1].ok ? bothSucceeded : answers[0].ok || answers[1].ok ? oneSucceeded : neither)++;
    }

    RecordProperty ("bothSucceeded", bothSucceeded);
    RecordProperty ("oneSucceeded", oneSucceeded);
    RecordProperty ("neitherSucceeded", neither);
}

//==============================================================================
/** What a preset was before the save, and so what the temporary ends up as. */
struct PrivacyRow
{
    const char* label;
    int oldMode;    // -1: no preset yet
};

void PrintTo (const PrivacyRow& row, std::ostream* os)  { *os << row.label; }

class PresetFileWriterTemporary : public ::testing::TestWithParam<PrivacyRow> {};

TEST_P (PresetFileWriterTemporary, IsTheUsersAloneUntilItGetsThePresetsBits)
{
    const Tree tree;
    const ScopedUmask scopedMask (022);
    const auto kit = tree.at ("User/Kit.xml");

    if (GetParam().oldMode >= 0)
        tree.file ("User/Kit.xml", "old private kit", GetParam().oldMode);
    else
        tree.folder ("User");

    mode_t modeWhileWritten = 0;
    int otherUsersOpenError = 0;

    const auto result = PresetFileWriter (kit).write ([&]
    {
        const auto temporaries = tree.at ("User").findChildFiles (juce::File::findFiles, false, ".quarle-*");

        if (temporaries.size() == 1)
        {
            modeWhileWritten = statusOf (temporaries[0], false).st_mode & 07777;

            // Another user tries to open it for reading, as anyone might while the save runs.
            if (geteuid() == 0)
            {
                const auto path = temporaries[0].getFullPathName().toStdString();
                SaveInChild otherUser ([] { return setgid (65534) == 0 && setuid (65534) == 0; },
                                       [&]
                                       {
                                           const auto opened = open (path.c_str(), O_RDONLY | O_CLOEXEC);
                                           return opened < 0 ? juce::Result::fail (juce::String (errno))
                                                             : (close (opened), juce::Result::ok());
                                       });
                const auto answer = otherUser.wait();
                otherUsersOpenError = answer.ran ? (answer.ok ? 0 : std::stoi (answer.message)) : -1;
            }
        }

        return presetBytes();
    });

    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (modeWhileWritten, (mode_t) 0600);

    if (geteuid() == 0)
    {
        EXPECT_EQ (otherUsersOpenError, EACCES) << "another user could open the temporary file";
    }

    // Once the bytes are in, the preset has its final bits.
    EXPECT_EQ (statusOf (kit).st_mode & 07777, GetParam().oldMode >= 0 ? (mode_t) GetParam().oldMode : (mode_t) 0644);
    EXPECT_TRUE (contentOf (kit) == presetBytes());
}

INSTANTIATE_TEST_SUITE_P (Presets, PresetFileWriterTemporary, ::testing::Values (
    PrivacyRow { "ReplacingAPrivatePreset0600", 0600 },
    PrivacyRow { "ReplacingAPresetAllMayRead0644", 0644 },
    PrivacyRow { "MakingANewPreset", -1 }),
    [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
/** A sandbox that refuses the call which asks whether the preset may be written (EPERM, as some
    container filters answer calls they do not know): the permission bits decide, and a preset
    the user may write is saved, not refused as read-only. */
TEST (PresetFileWriter, SavesWhereASandboxRefusesTheAccessCheck)
{
    for (const auto mode : { 0644, 0600, 0664 })
    {
        const Tree tree;
        tree.file ("User/Kit.xml", "old kit", mode);
        const auto kit = tree.at ("User/Kit.xml");
        const auto bytes = presetBytes();

        SaveInChild save ([] { return refuseCalls ({
                                  #ifdef SYS_faccessat2
                                   SYS_faccessat2,
                                  #endif
                                   SYS_faccessat }, EPERM); },
                          [&] { return saveBytes (PresetFileWriter (kit), bytes); });
        const auto answer = save.wait();

        if (! answer.ran && answer.message == "-")
            GTEST_SKIP() << "no system call filter can be installed here";

        ASSERT_TRUE (answer.ran) << answer.message;
        EXPECT_TRUE (answer.ok) << "mode " << std::oct << mode << ": " << answer.message;
        EXPECT_TRUE (contentOf (kit) == bytes) << "mode " << std::oct << mode;
    }
}

/** A temporary whose status the system will not give right after it was made: the save fails
    with the system's reason and leaves nothing behind. */
TEST (PresetFileWriter, ATemporaryWhoseStatusCannotBeReadIsNotLeftBehind)
{
    const Tree tree;
    tree.folder ("User");
    const auto kit = tree.at ("User/Kit.xml");
    const PresetFileWriter writer (kit);

    SaveInChild save ([] { return refuseCalls ({
                              #ifdef SYS_fstat
                               SYS_fstat,
                              #endif
                              #ifdef SYS_statx
                               SYS_statx,
                              #endif
                               SYS_newfstatat }, EIO); },
                      [&] { return saveBytes (writer, presetBytes()); });
    const auto answer = save.wait();

    if (! answer.ran && answer.message == "-")
        GTEST_SKIP() << "no system call filter can be installed here";

    ASSERT_TRUE (answer.ran) << answer.message;
    EXPECT_FALSE (answer.ok);
    EXPECT_TRUE (juce::String (answer.message).contains (std::strerror (EIO))) << answer.message;
    EXPECT_EQ (entriesOf (tree), std::vector<fs::path> { "User" });
}

/** A write that the system refuses (here a file larger than the process may write) reports the
    system's reason, not a guess that the disk is full; the old preset stays. */
TEST (PresetFileWriter, AFailingWriteSaysTheSystemsReason)
{
    const Tree tree;
    tree.file ("User/Kit.xml", "old kit");
    const auto kit = tree.at ("User/Kit.xml");

    SaveInChild save ([]
                      {
                          const rlimit small { 4096, 4096 };
                          return signal (SIGXFSZ, SIG_IGN) != SIG_ERR && setrlimit (RLIMIT_FSIZE, &small) == 0;
                      },
                      [&] { return saveBytes (PresetFileWriter (kit), presetBytes (70000)); });
    const auto answer = save.wait();

    ASSERT_TRUE (answer.ran) << answer.message;
    EXPECT_FALSE (answer.ok);
    EXPECT_TRUE (juce::String (answer.message).contains (std::strerror (EFBIG))) << answer.message;
    EXPECT_FALSE (juce::String (answer.message).contains ("may be full")) << answer.message;
    EXPECT_TRUE (juce::String (answer.message).contains ("unchanged")) << answer.message;
    EXPECT_EQ (kit.loadFileAsString(), "old kit");
    EXPECT_TRUE (temporariesIn (tree).isEmpty()) << temporariesIn (tree).joinIntoString (", ");
}

//==============================================================================
/** An ordinary user (not the administrator) saving through a link in a folder that a team shares
    through its group: whose link it is decides whether the save follows it. */
struct TeamLinkRow
{
    const char* label;
    uid_t linkOwner;
    bool followed;
};

void PrintTo (const TeamLinkRow& row, std::ostream* os)  { *os << row.label; }

class PresetFileWriterTeamFolder : public ::testing::TestWithParam<TeamLinkRow>
{
public:
    /** The saving user, and another member of the team. */
    static constexpr uid_t member = 12345, otherMember = 12346;
};

TEST_P (PresetFileWriterTeamFolder, FollowsOnlyTheUsersOwnAndTheAdministratorsLinks)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "files of several users can be made only by the administrator";

    const Tree tree;
    tree.file ("Home/notes.txt", "the member's notes", 0644);
    tree.folder ("team");
    const auto path = [&] (const char* relative) { return tree.at (relative).getFullPathName().toStdString(); };
    ASSERT_EQ (chown (path ("Home").c_str(), member, member), 0);
    ASSERT_EQ (chown (path ("Home/notes.txt").c_str(), member, member), 0);
    ASSERT_EQ (chown (path ("team").c_str(), 0, member), 0);
    ASSERT_EQ (chmod (path ("team").c_str(), 02775), 0);
    tree.link ("team/Kit.xml", path ("Home/notes.txt").c_str());
    ASSERT_EQ (lchown (path ("team/Kit.xml").c_str(), GetParam().linkOwner, member), 0);
    const auto bytes = presetBytes();

    SaveInChild save ([] { return setgroups (0, nullptr) == 0 && setgid (member) == 0 && setuid (member) == 0; },
                      [&] { return saveBytes (PresetFileWriter (tree.at ("team/Kit.xml")), bytes); });
    const auto answer = save.wait();

    ASSERT_TRUE (answer.ran) << answer.message;
    EXPECT_EQ (answer.ok, GetParam().followed) << answer.message;
    EXPECT_EQ (contentOf (tree.at ("Home/notes.txt")) == bytes, GetParam().followed);
    EXPECT_TRUE (tree.at ("team/Kit.xml").isSymbolicLink());

    if (! GetParam().followed)
    {
        EXPECT_TRUE (juce::String (answer.message).contains ("link that belongs to another user")) << answer.message;
        EXPECT_EQ (tree.at ("Home/notes.txt").loadFileAsString(), "the member's notes");
    }
}

INSTANTIATE_TEST_SUITE_P (Owners, PresetFileWriterTeamFolder, ::testing::Values (
    TeamLinkRow { "TheUsersOwn", PresetFileWriterTeamFolder::member, true },
    TeamLinkRow { "TheAdministrators", 0, true },
    TeamLinkRow { "AnotherMembers", PresetFileWriterTeamFolder::otherMember, false }),
    [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
/** A link in the folder path rather than at the preset: a folder of a team's shared folder that
    another member made a link into the user's home. */
struct FolderLinkRow
{
    const char* label;
    uid_t linkOwner;          // (uid_t) -1: the saving user
    bool behindTheUsersLink;  // reached through a preset link of the user's own
    bool refused;
};

void PrintTo (const FolderLinkRow& row, std::ostream* os)  { *os << row.label; }

class PresetFileWriterFolderLinks : public ::testing::TestWithParam<FolderLinkRow> {};

TEST_P (PresetFileWriterFolderLinks, FollowsALinkOnTheWayOnlyWhenTheTeamFolderRuleAllowsIt)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "links of another user can be made only by the administrator";

    const Tree tree;
    tree.file ("Home/Kit.xml", "the user's own kit");
    tree.folder ("srv/presets");
    ASSERT_EQ (chmod (tree.at ("srv/presets").getFullPathName().toRawUTF8(), 02775), 0);
    tree.link ("srv/presets/Drums", tree.at ("Home").getFullPathName().toRawUTF8());

    if (GetParam().linkOwner != (uid_t) -1)
    {
        ASSERT_EQ (lchown (tree.at ("srv/presets/Drums").getFullPathName().toRawUTF8(), GetParam().linkOwner, GetParam().linkOwner), 0);
    }

    if (GetParam().behindTheUsersLink)
        tree.link ("User/Kit.xml", "../srv/presets/Drums/Kit.xml");

    const auto before = snapshot (tree);
    const auto bytes = presetBytes();
    const auto result = PresetFileWriter (tree.at (GetParam().behindTheUsersLink ? "User/Kit.xml" : "srv/presets/Drums/Kit.xml"))
                            .write ([&] { return bytes; });

    if (GetParam().refused)
    {
        ASSERT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains ("link that belongs to another user")) << result.getErrorMessage();
        EXPECT_EQ (snapshot (tree), before) << "something on disk changed";
    }
    else
    {
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_TRUE (contentOf (tree.at ("Home/Kit.xml")) == bytes);
    }
}

INSTANTIATE_TEST_SUITE_P (Owners, PresetFileWriterFolderLinks, ::testing::Values (
    FolderLinkRow { "AnotherMembers", 65534, false, true },
    FolderLinkRow { "AnotherMembersOnTheWayOfTheUsersOwnLink", 65534, true, true },
    FolderLinkRow { "TheUsersOwn", (uid_t) -1, false, false },
    FolderLinkRow { "TheUsersOwnOnTheWayOfTheUsersOwnLink", (uid_t) -1, true, false }),
    [] (const auto& info) { return std::string (info.param.label); });
