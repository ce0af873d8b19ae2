#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <thread>
#include <vector>

#include "app/QuitSignals.h"
#include "support/TestNames.h"

// Each test raises real signals, so each runs in a child process of its own (a death test): the
// handler's state starts fresh there and the test process itself never receives a signal. The
// child is started anew rather than forked, as forking copies no threads but their locks.

namespace
{
    // How a child that lived through its signals ends: 0 only when all went as expected.
    constexpr int survivedAndSawTheSignal = 0;
    constexpr int survivedButMissedTheSignal = 3;
    constexpr int sawASignalBeforeAnyWasRaised = 4;
    constexpr int theSettingsFileWasNotWritten = 5;
    constexpr int noLongerIgnored = 6;
    constexpr int theFrameworkHandledCtrlC = 7;
    constexpr int theQuitWasNotAnswered = 8;

    constexpr int quitSignals[] = { SIGINT, SIGTERM, SIGHUP };

    /** Children are started anew, with the quit signals in ignoredAtStart ignored and the others
        at their default, whatever this process was started with (ctest started in the background
        by a script ignores SIGINT): the child takes them as it starts, as the application does. */
    void useFreshChildren (const std::vector<int>& ignoredAtStart = {})
    {
        GTEST_FLAG_SET (death_test_style, "threadsafe");

        for (const auto signalNumber : quitSignals)
        {
            struct sigaction disposition {};
            const auto ignored = std::find (ignoredAtStart.begin(), ignoredAtStart.end(), signalNumber) != ignoredAtStart.end();
            disposition.sa_handler = ignored ? SIG_IGN : SIG_DFL;
            sigemptyset (&disposition.sa_mask);
            sigaction (signalNumber, &disposition, nullptr);
        }
    }

    /** Ends a child that lived through its signals, saying whether the first one was recorded. */
    [[noreturn]] void exitSurvived()
    {
        std::_Exit (QuitSignals::hasArrived() ? survivedAndSawTheSignal : survivedButMissedTheSignal);
    }
}

//==============================================================================
struct SignalRow
{
    const char* name;
    std::vector<int> signals;       // raised one after the other, without delay
    bool savedAfterTheFirst;        // the session is marked saved between the first and the rest
    int expectedKillingSignal;      // 0: the process lives on

    friend void PrintTo (const SignalRow& row, std::ostream* os) { *os << row.name; }
};

class QuitSignalSequence : public ::testing::TestWithParam<SignalRow>
{
protected:
    void SetUp() override   { useFreshChildren(); }
};

TEST_P (QuitSignalSequence, EndsTheProcessOnlyOnceTheSessionIsSaved)
{
    const auto& row = GetParam();

    const auto raiseAll = [&row]
    {
        QuitSignals::install();

        if (QuitSignals::hasArrived())
            std::_Exit (sawASignalBeforeAnyWasRaised);

        raise (row.signals.front());

        if (row.savedAfterTheFirst)
            QuitSignals::markSessionSaved();

        for (size_t i = 1; i < row.signals.size(); ++i)
            raise (row.signals[i]);

        exitSurvived();
    };

    if (row.expectedKillingSignal == 0)
        EXPECT_EXIT (raiseAll(), ::testing::ExitedWithCode (survivedAndSawTheSignal), "");
    else
        EXPECT_EXIT (raiseAll(), ::testing::KilledBySignal (row.expectedKillingSignal), "");
}

INSTANTIATE_TEST_SUITE_P (QuitSignals, QuitSignalSequence, ::testing::Values (
    SignalRow { "One Ctrl+C is only recorded",                    { SIGINT },                  false, 0 },
    SignalRow { "One SIGTERM is only recorded",                   { SIGTERM },                 false, 0 },
    SignalRow { "Ctrl+C twice before the save",                   { SIGINT, SIGINT },          false, 0 },
    SignalRow { "SIGTERM then Ctrl+C before the save",            { SIGTERM, SIGINT },         false, 0 },
    SignalRow { "Three signals before the save",                  { SIGINT, SIGTERM, SIGINT }, false, 0 },
    SignalRow { "Ctrl+C twice after the save",                    { SIGINT, SIGINT },          true,  SIGINT },
    SignalRow { "Ctrl+C then SIGTERM after the save",             { SIGINT, SIGTERM },         true,  SIGTERM },
    SignalRow { "A closed terminal's SIGHUP is only recorded",    { SIGHUP },                  false, 0 },
    SignalRow { "SIGHUP then Ctrl+C before the save",             { SIGHUP, SIGINT },          false, 0 },
    SignalRow { "Ctrl+C then SIGHUP before the save",             { SIGINT, SIGHUP },          false, 0 },
    SignalRow { "SIGHUP twice after the save",                    { SIGHUP, SIGHUP },          true,  SIGHUP }),
    [] (const auto& info) { return toTestName (std::string (info.param.name)); });

//==============================================================================
// A quit signal that the application inherited as ignored stays ignored: SIGHUP under `nohup`
// (closing the terminal must not end it), SIGINT in a job that a script without job control put
// in the background (`Quarle &`: the script's Ctrl+C must not end it), or SIGTERM. The others quit
// as above. The child inherits the row's dispositions as it is started, as the application does,
// and the framework's own SIGINT handler is in place before install(), as in the application.

struct InheritedIgnoreRow
{
    const char* name;
    std::vector<int> ignoredAtStart;    // the rest of SIGINT, SIGTERM and SIGHUP have their default
    std::vector<int> signals;           // raised one after the other, without delay
    bool savedAfterTheFirst;            // the session is marked saved between the first and the rest
    int expectedKillingSignal;          // 0: the process lives on...
    int expectedExitCode;               // ...and ends with this status (exitSurvived)

    friend void PrintTo (const InheritedIgnoreRow& row, std::ostream* os) { *os << row.name; }
};

class InheritedIgnore : public ::testing::TestWithParam<InheritedIgnoreRow>
{
protected:
    void SetUp() override       { useFreshChildren (GetParam().ignoredAtStart); }
    void TearDown() override    { useFreshChildren(); }
};

namespace
{
    /** As the framework's SIGINT handler, which quits without saving, ends the child. */
    extern "C" void quitAsTheFrameworkDoes (int)
    {
        std::_Exit (theFrameworkHandledCtrlC);
    }
}

TEST_P (InheritedIgnore, StaysIgnoredWhereItWasIgnoredAndQuitsOtherwise)
{
    const auto& row = GetParam();

    const auto raiseAll = [&row]
    {
        // The framework takes SIGINT over as it starts, whatever its disposition was.
        struct sigaction framework {};
        framework.sa_handler = quitAsTheFrameworkDoes;
        sigemptyset (&framework.sa_mask);
        sigaction (SIGINT, &framework, nullptr);

        QuitSignals::install();

        raise (row.signals.front());

        if (row.savedAfterTheFirst)
            QuitSignals::markSessionSaved();

        for (size_t i = 1; i < row.signals.size(); ++i)
            raise (row.signals[i]);

        // Ignored it stays, also for the programs the application starts.
        for (const auto signalNumber : row.ignoredAtStart)
        {
            struct sigaction now {};
            sigaction (signalNumber, nullptr, &now);

            if (now.sa_handler != SIG_IGN)
                std::_Exit (noLongerIgnored);
        }

        exitSurvived();
    };

    if (row.expectedKillingSignal == 0)
        EXPECT_EXIT (raiseAll(), ::testing::ExitedWithCode (row.expectedExitCode), "");
    else
        EXPECT_EXIT (raiseAll(), ::testing::KilledBySignal (row.expectedKillingSignal), "");
}

INSTANTIATE_TEST_SUITE_P (QuitSignals, InheritedIgnore, ::testing::Values (
    InheritedIgnoreRow { "Under nohup a SIGHUP is not even recorded",         { SIGHUP },  { SIGHUP },           false, 0,       survivedButMissedTheSignal },
    InheritedIgnoreRow { "Under nohup SIGHUP twice is not recorded",          { SIGHUP },  { SIGHUP, SIGHUP },   false, 0,       survivedButMissedTheSignal },
    InheritedIgnoreRow { "Under nohup a SIGHUP after the save is ignored",    { SIGHUP },  { SIGINT, SIGHUP },   true,  0,       survivedAndSawTheSignal },
    InheritedIgnoreRow { "Under nohup Ctrl+C is only recorded",               { SIGHUP },  { SIGINT },           false, 0,       survivedAndSawTheSignal },
    InheritedIgnoreRow { "Under nohup SIGTERM twice after the save ends it",  { SIGHUP },  { SIGTERM, SIGTERM }, true,  SIGTERM, 0 },
    InheritedIgnoreRow { "By default a SIGHUP is only recorded",              {},          { SIGHUP },           false, 0,       survivedAndSawTheSignal },
    InheritedIgnoreRow { "By default SIGHUP twice after the save ends it",    {},          { SIGHUP, SIGHUP },   true,  SIGHUP,  0 },
    InheritedIgnoreRow { "In a background job Ctrl+C is not even recorded",   { SIGINT },  { SIGINT, SIGINT },   false, 0,       survivedButMissedTheSignal },
    InheritedIgnoreRow { "In a background job Ctrl+C after the save is ignored", { SIGINT }, { SIGTERM, SIGINT }, true, 0,       survivedAndSawTheSignal },
    InheritedIgnoreRow { "In a background job SIGTERM after the save still ends it", { SIGINT }, { SIGTERM, SIGINT, SIGTERM }, true, SIGTERM, 0 },
    InheritedIgnoreRow { "In a background job a SIGHUP is only recorded",     { SIGINT },  { SIGHUP },           false, 0,       survivedAndSawTheSignal },
    InheritedIgnoreRow { "An ignored SIGTERM is not even recorded",           { SIGTERM }, { SIGTERM, SIGTERM }, false, 0,       survivedButMissedTheSignal },
    InheritedIgnoreRow { "An ignored SIGTERM after the save is ignored",      { SIGTERM }, { SIGHUP, SIGTERM },  true,  0,       survivedAndSawTheSignal },
    InheritedIgnoreRow { "An ignored SIGTERM leaves Ctrl+C after the save ending it", { SIGTERM }, { SIGINT, SIGTERM, SIGINT }, true, SIGINT, 0 },
    InheritedIgnoreRow { "All three ignored none is recorded",                { SIGINT, SIGTERM, SIGHUP }, { SIGINT, SIGTERM, SIGHUP }, false, 0, survivedButMissedTheSignal }),
    [] (const auto& info) { return toTestName (std::string (info.param.name)); });

//==============================================================================
TEST (QuitSignals, ASecondSignalEndsAQuitThatHasHungPastTheLimit)
{
    useFreshChildren();

    // A short limit stands for the application's few seconds; the session is never marked saved.
    EXPECT_EXIT (({
                     QuitSignals::install (20);
                     raise (SIGINT);
                     std::this_thread::sleep_for (std::chrono::milliseconds (100));
                     raise (SIGINT);
                     exitSurvived();
                 }),
                 ::testing::KilledBySignal (SIGINT), "");
}

//==============================================================================
// A quit signal is answered whatever blocks the message thread: the watchdog ends the process the
// answer limit after the first signal (a short one stands for the application's 10 s). A session
// not yet on disk is reported as lost; a quit that hangs after the save says so. Either way the
// status is 1: the application had to be ended.

struct UnansweredQuitRow
{
    const char* name;
    int signal;
    bool savedBeforeTheHang;        // the session was marked saved before the message thread hung
    int expectedExitCode;
    const char* expectedLine;       // all that standard error holds, as a regular expression

    friend void PrintTo (const UnansweredQuitRow& row, std::ostream* os) { *os << row.name; }
};

class UnansweredQuit : public ::testing::TestWithParam<UnansweredQuitRow>
{
protected:
    void SetUp() override   { useFreshChildren(); }
};

TEST_P (UnansweredQuit, EndsTheProcessAtTheAnswerLimitAfterTheFirstSignal)
{
    const auto& row = GetParam();

    const auto hangAfterTheSignal = [&row]
    {
        constexpr int answerLimitMilliseconds = 200;
        QuitSignals::install (QuitSignals::defaultHangLimitMilliseconds, answerLimitMilliseconds);

        // Time without a signal does not count: the watchdog waits for the first one.
        std::this_thread::sleep_for (std::chrono::milliseconds (3 * answerLimitMilliseconds));

        // Marked first: the watchdog reads it only at its limit, which a slow raise on a busy
        // machine must not outrun.
        if (row.savedBeforeTheHang)
            QuitSignals::markSessionSaved();

        raise (row.signal);

        // The message thread never comes back (as on a read that no writer ends). Bounded, so that
        // a watchdog that does not fire fails the test instead of hanging it.
        std::this_thread::sleep_for (std::chrono::seconds (60));
        std::_Exit (theQuitWasNotAnswered);
    };

    EXPECT_EXIT (hangAfterTheSignal(), ::testing::ExitedWithCode (row.expectedExitCode), row.expectedLine);
}

INSTANTIATE_TEST_SUITE_P (QuitSignals, UnansweredQuit, ::testing::Values (
    UnansweredQuitRow { "SIGTERM before the save", SIGTERM, false, UnsavedSettingsReport::failureExitStatus,
                        "^Quarle: the session could not be saved because the application did not respond to SIGTERM within 0[.]2 s\n$" },
    UnansweredQuitRow { "Ctrl+C before the save", SIGINT, false, UnsavedSettingsReport::failureExitStatus,
                        "^Quarle: the session could not be saved because the application did not respond to SIGINT within 0[.]2 s\n$" },
    UnansweredQuitRow { "SIGHUP before the save", SIGHUP, false, UnsavedSettingsReport::failureExitStatus,
                        "^Quarle: the session could not be saved because the application did not respond to SIGHUP within 0[.]2 s\n$" },
    UnansweredQuitRow { "A hang after the session was written", SIGTERM, true, UnsavedSettingsReport::failureExitStatus,
                        "^Quarle: the session was saved, but the application did not finish quitting within 0[.]2 s of SIGTERM\n$" }),
    [] (const auto& info) { return toTestName (std::string (info.param.name)); });

TEST (QuitSignals, TheSaveStepWritesTheSessionAndTheWindowSizeBeforeASecondSignalCanEndTheProcess)
{
    useFreshChildren();

    // Fixed names: the child is a new run of this test and has to find the same files.
    const auto folder = juce::File (QUARLE_TEST_OUTPUT_DIR);
    const auto sessionFile = folder.getChildFile ("QuitSignalsSaveStep.settings");
    const auto sizeFile = folder.getChildFile ("QuitSignalsSaveStepSize.settings");
    sessionFile.deleteFile();
    sizeFile.deleteFile();

    // As the application's settings and the editor's: written by the settings objects only 3 s
    // after a change, or as they are deleted at the very end of the quit.
    juce::PropertiesFile::Options options;
    ASSERT_EQ (options.millisecondsBeforeSaving, 3000);

    EXPECT_EXIT (({
                     QuitSignals::install();
                     raise (SIGINT);

                     juce::PropertiesFile session (sessionFile, options);
                     juce::PropertiesFile size (sizeFile, options);
                     UnsavedSettingsReport report;

                     const auto written = QuitSignals::saveSession ({ { &size, "window size" },
                                                                      { nullptr, "nothing" },
                                                                      { &session, "session" } },
                                                                    report, [&session, &size]
                     {
                         session.setValue ("filterState", "changed");
                         size.setValue ("sizeRatio", 0.75);
                         raise (SIGINT);    // a second Ctrl+C while the session is being stored
                     });

                     if (! written)
                         std::_Exit (theSettingsFileWasNotWritten);

                     raise (SIGINT);        // a third, with the session on disk
                     exitSurvived();
                 }),
                 ::testing::KilledBySignal (SIGINT), "");

    // What the killed process left on disk.
    EXPECT_EQ (juce::PropertiesFile (sessionFile, options).getValue ("filterState"), "changed");
    EXPECT_EQ (juce::PropertiesFile (sizeFile, options).getDoubleValue ("sizeRatio"), 0.75);
    sessionFile.deleteFile();
    sizeFile.deleteFile();
}

//==============================================================================
// A settings file that cannot be written: the quit names it once on standard error with the
// system's reason, however often it tries, and the exit status says the quit lost something.
// Each case runs in a child, which reports on its own standard error and exits with the status
// the application would.

struct UnwritableRow
{
    const char* name;
    const char* folderName;                 // the case's own folder, made anew (also in the child)
    int folderMode;
    juce::File (*makeFile) (juce::File);    // makes the case in the folder; the settings file
    const char* reason;                     // the end of the report line; nullptr: the file is written
    bool asOrdinaryUser;                    // the child gives up root, which may write anywhere, first

    friend void PrintTo (const UnwritableRow& row, std::ostream* os) { *os << row.name; }
};

/** A table of quits, each row in a folder of its own below the test output (row.folderName, in
    the suite's folder suiteFolderName), made anew for the row and writable again afterwards. */
template <typename Row>
class QuitCaseFolder : public ::testing::TestWithParam<Row>
{
protected:
    explicit QuitCaseFolder (const char* suiteFolderNameToUse) : suiteFolderName (suiteFolderNameToUse) {}

    void SetUp() override   { useFreshChildren(); }
    void TearDown() override
    {
        chmod (getFolder().getFullPathName().toRawUTF8(), 0755);
        getFolder().deleteRecursively();
    }

    juce::File getFolder() const
    {
        return juce::File (QUARLE_TEST_OUTPUT_DIR).getChildFile (suiteFolderName).getChildFile (this->GetParam().folderName);
    }

    /** Empties the row's folder and makes it anew, writable; the caller then fills it and gives
        it the row's mode with closeFolder(). */
    juce::File openFolder() const
    {
        const auto folder = getFolder();
        chmod (folder.getFullPathName().toRawUTF8(), 0755);
        folder.deleteRecursively();
        EXPECT_TRUE (folder.createDirectory().wasOk());
        return folder;
    }

    void closeFolder() const
    {
        chmod (getFolder().getFullPathName().toRawUTF8(), (mode_t) this->GetParam().folderMode);
    }

private:
    const char* suiteFolderName;
};

class UnwritableSettings : public QuitCaseFolder<UnwritableRow>
{
protected:
    UnwritableSettings() : QuitCaseFolder ("UnsavedSettingsReport") {}

    /** Makes the case on disk, with a fresh folder; returns the settings file. */
    juce::File prepare() const
    {
        const auto file = GetParam().makeFile (openFolder());
        closeFolder();
        return file;
    }
};

TEST_P (UnwritableSettings, AreReportedOnceOnStandardErrorWithAFailureStatus)
{
    const auto& row = GetParam();
    const auto file = prepare();

    const auto writeTwice = [&row, &file]
    {
        if (row.asOrdinaryUser && geteuid() == 0 && (setgid (65534) != 0 || setuid (65534) != 0))
            std::_Exit (99);

        juce::PropertiesFile settings (file, juce::PropertiesFile::Options());
        settings.setValue ("filterState", "changed");

        UnsavedSettingsReport report;
        report.write (settings, "session");
        report.write (settings, "session");    // the quit's later try, as the window is deleted
        std::_Exit (report.getExitStatus());
    };

    if (row.reason == nullptr)
    {
        EXPECT_EXIT (writeTwice(), ::testing::ExitedWithCode (0), "^$");
        EXPECT_EQ (juce::PropertiesFile (file, juce::PropertiesFile::Options()).getValue ("filterState"), "changed");
    }
    else
    {
        const auto line = "^Quarle: the session could not be saved to " + file.getFullPathName() + ": " + row.reason + "\n$";
        EXPECT_EXIT (writeTwice(), ::testing::ExitedWithCode (UnsavedSettingsReport::failureExitStatus), line.toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P (QuitSignals, UnwritableSettings, ::testing::Values (
    UnwritableRow { "A writable folder", "Writable", 0755,
                    [] (juce::File folder) { return folder.getChildFile ("Quarle.settings"); },
                    nullptr, false },
    UnwritableRow { "A read-only folder", "ReadOnly", 0555,
                    [] (juce::File folder) { return folder.getChildFile ("Quarle.settings"); },
                    "Permission denied", true },
    UnwritableRow { "A missing folder in a read-only one", "ReadOnlyAbove", 0555,
                    [] (juce::File folder) { return folder.getChildFile ("Missing").getChildFile ("Quarle.settings"); },
                    "Permission denied", true },
    UnwritableRow { "The settings file is a folder", "FolderInTheWay", 0755,
                    [] (juce::File folder)
                    {
                        const auto file = folder.getChildFile ("Quarle.settings");
                        file.createDirectory();
                        return file;
                    },
                    "Is a directory", false },
    UnwritableRow { "Its folder is a plain file", "PlainFileInTheWay", 0755,
                    [] (juce::File folder)
                    {
                        const auto plainFile = folder.getChildFile ("config");
                        plainFile.replaceWithText ("not a folder");
                        return plainFile.getChildFile ("Quarle.settings");
                    },
                    "Not a directory", false }),
    [] (const auto& info) { return toTestName (std::string (info.param.name)); });

//==============================================================================
// A session file that cannot be written loses nothing the user did when it would hold just what
// a quit right after start would have left in it (on a first run: the defaults): the quit says
// nothing and exits with status 0. Whatever the user changed since is reported as above. Each case
// runs as an ordinary user in a child that starts, stores the session and quits as the
// application does: first on the quit signal's path, then again as the window is deleted.

struct SessionSinceStartRow
{
    const char* name;
    const char* folderName;                     // the case's own folder, made anew (also in the child)
    int folderMode;                             // the child's user writes only where all may write
    const char* fileAtStart;                    // the session file's text; nullptr: a first run
    void (*changeByTheUser) (juce::PropertySet&);   // on top of what the quit stores
    bool somethingLost;                         // the quit reports the file and exits with status 1

    friend void PrintTo (const SessionSinceStartRow& row, std::ostream* os) { *os << row.name; }
};

class SessionSinceStart : public QuitCaseFolder<SessionSinceStartRow>
{
protected:
    SessionSinceStart() : QuitCaseFolder ("SessionSinceStart") {}

    /** Makes the case on disk, with a fresh folder; returns the session file. */
    juce::File prepare() const
    {
        const auto file = openFolder().getChildFile ("Quarle.settings");

        if (GetParam().fileAtStart != nullptr)
        {
            EXPECT_TRUE (file.replaceWithText (GetParam().fileAtStart));
        }

        closeFolder();
        return file;
    }

    /** What the quit stores whatever the user did: the effect's state and the window position. */
    static void storeDefaults (juce::PropertySet& session)
    {
        session.setValue ("filterState", "default");
        session.setValue ("windowX", 100);
    }
};

TEST_P (SessionSinceStart, IsReportedOnlyWhenTheUserChangedIt)
{
    const auto& row = GetParam();
    const auto file = prepare();

    const auto startAndQuit = [&row, &file]
    {
        if (geteuid() == 0 && (setgid (65534) != 0 || setuid (65534) != 0))
            std::_Exit (99);

        juce::PropertiesFile settings (file, juce::PropertiesFile::Options());

        // As the application takes it once started: the file's values with the quit's put in,
        // here in the other order than the quit stores them.
        juce::PropertySet asAtStart (settings);
        asAtStart.setValue ("windowX", 100);
        asAtStart.setValue ("filterState", "default");

        UnsavedSettingsReport report;
        QuitSignals::saveSession ({ { &settings, "session", &asAtStart.getAllProperties() } }, report, [&row, &settings]
        {
            storeDefaults (settings);
            row.changeByTheUser (settings);
        });

        report.write (settings, "session", &asAtStart.getAllProperties());
        std::_Exit (report.getExitStatus());
    };

    if (row.somethingLost)
    {
        const auto line = "^Quarle: the session could not be saved to " + file.getFullPathName() + ": Permission denied\n$";
        EXPECT_EXIT (startAndQuit(), ::testing::ExitedWithCode (UnsavedSettingsReport::failureExitStatus), line.toStdString());
    }
    else
    {
        EXPECT_EXIT (startAndQuit(), ::testing::ExitedWithCode (0), "^$");
    }

    // A folder that can be written gets the session, changed or not.
    if ((row.folderMode & 0002) != 0)
    {
        EXPECT_EQ (juce::PropertiesFile (file, juce::PropertiesFile::Options()).getValue ("filterState"), "default");
    }
}

INSTANTIATE_TEST_SUITE_P (QuitSignals, SessionSinceStart, ::testing::Values (
    SessionSinceStartRow { "A first run with nothing touched", "FirstRun", 0555, nullptr,
                           [] (juce::PropertySet&) {}, false },
    SessionSinceStartRow { "A first run with a value changed", "FirstRunChanged", 0555, nullptr,
                           [] (juce::PropertySet& session) { session.setValue ("windowX", 140); }, true },
    SessionSinceStartRow { "A first run with a value added", "FirstRunAdded", 0555, nullptr,
                           [] (juce::PropertySet& session) { session.setValue ("lastStateFile", "/tmp/a.state"); }, true },
    SessionSinceStartRow { "Stored values that the start itself replaced", "Replaced", 0555,
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                           "  <VALUE name=\"filterState\" val=\"older\"/>\n  <VALUE name=\"windowX\" val=\"-3000\"/>\n"
                           "  <VALUE name=\"lastStateFile\" val=\"/tmp/b.state\"/>\n</PROPERTIES>\n",
                           [] (juce::PropertySet&) {}, false },
    SessionSinceStartRow { "A value removed since start", "Removed", 0555,
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                           "  <VALUE name=\"lastStateFile\" val=\"/tmp/b.state\"/>\n</PROPERTIES>\n",
                           [] (juce::PropertySet& session) { session.removeValue ("lastStateFile"); }, true },
    SessionSinceStartRow { "A first run in a writable folder is written", "FirstRunWritable", 0777, nullptr,
                           [] (juce::PropertySet&) {}, false }),
    [] (const auto& info) { return toTestName (std::string (info.param.name)); });
