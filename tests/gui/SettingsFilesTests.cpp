#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "app/QuitSignals.h"
#include "gui/SettingsFiles.h"
#include "support/TestNames.h"

// What stands at a settings file's path as the application starts, when it is no plain file: it is
// passed over with one line naming it, never read (a FIFO without a writer would wait for one, a
// device or an over-large file would be read without end), and left as it was by the quit, which
// reports a changed session as not saved. (Plain files are read and written as always: the
// editor's and the application's own tests store and restore through them.)

namespace
{
    /** A fresh folder below the test output for each case. */
    juce::File makeCaseFolder (const std::string& name)
    {
        const auto folder = juce::File (QUARLE_TEST_OUTPUT_DIR).getChildFile ("SettingsFiles").getChildFile (name);
        folder.deleteRecursively();
        folder.createDirectory();
        return folder;
    }

    /** What the path is, to tell that it was left as it was: its type, size and inode. */
    std::string describePath (const juce::File& file)
    {
        struct stat info;

        if (lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return "nothing";

        return std::to_string (info.st_mode) + " " + std::to_string (info.st_size) + " " + std::to_string (info.st_ino);
    }
}

struct SettingsPathRow
{
    const char* name;
    void (*make) (const juce::File& file);   // puts the case at the settings file's path
    const char* reason;                      // why it is passed over

    friend void PrintTo (const SettingsPathRow& row, std::ostream* os) { *os << row.name; }
};

class SettingsPath : public ::testing::TestWithParam<SettingsPathRow> {};

TEST_P (SettingsPath, IsPassedOverAndLeftAsItIs)
{
    const auto& row = GetParam();
    const auto file = makeCaseFolder (toTestName (row.name)).getChildFile ("Quarle.settings");
    row.make (file);
    const auto before = describePath (file);

    juce::StringArray lines;
    const auto collect = [&lines] (const juce::String& line) { lines.add (line); };

    {
        const auto settings = openSettingsFile (file, juce::PropertiesFile::Options(), collect);
        ASSERT_NE (settings, nullptr);
        ASSERT_EQ (lines.size(), 1);
        EXPECT_EQ (lines[0], "Quarle: passed over " + file.getFullPathName() + ": " + row.reason);

        // Nothing is read from what was passed over: the session starts from the defaults.
        EXPECT_TRUE (settings->getAllProperties().getAllKeys().isEmpty());

        settings->setValue ("filterState", "changed");
        UnsavedSettingsReport report (collect);
        EXPECT_FALSE (report.write (*settings, "session"));
        report.write (*settings, "session");    // the quit's later try, as the window is deleted

        ASSERT_EQ (lines.size(), 2);
        EXPECT_EQ (lines[1], "Quarle: the session could not be saved to " + file.getFullPathName() + ": " + row.reason);
        EXPECT_EQ (report.getExitStatus(), UnsavedSettingsReport::failureExitStatus);
    }

    // The settings object is gone, with its last try at saving.
    EXPECT_EQ (describePath (file), before);
}

INSTANTIATE_TEST_SUITE_P (SettingsFiles, SettingsPath, ::testing::Values (
    SettingsPathRow { "A FIFO", [] (const juce::File& file)
                      {
                          ASSERT_EQ (mkfifo (file.getFullPathName().toRawUTF8(), 0644), 0);
                      }, "it is a FIFO, not a plain file" },
    SettingsPathRow { "A link to a device", [] (const juce::File& file)
                      {
                          ASSERT_EQ (symlink ("/dev/zero", file.getFullPathName().toRawUTF8()), 0);
                      }, "it is a device, not a plain file" },
    SettingsPathRow { "A folder", [] (const juce::File& file) { file.createDirectory(); },
                      "it is a folder, not a plain file" },
    SettingsPathRow { "A file one byte over the largest", [] (const juce::File& file)
                      {
                          // Sparse: it takes no room on the disk.
                          ASSERT_TRUE (file.create().wasOk());
                          ASSERT_EQ (truncate (file.getFullPathName().toRawUTF8(), maxSettingsFileBytes + 1), 0);
                      }, "it is larger than 16.0 MB" }),
    [] (const auto& info) { return toTestName (std::string (info.param.name)); });
