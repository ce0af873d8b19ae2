#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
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

    void useFreshChildren()
    {
        GTEST_FLAG_SET (death_test_style, "threadsafe");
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
    SignalRow { "Ctrl+C then SIGTERM after the save",             { SIGINT, SIGTERM },         true,  SIGTERM }),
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

TEST (QuitSignals, TheSaveStepWritesTheSettingsFileBeforeASecondSignalCanEndTheProcess)
{
    useFreshChildren();

    // A fixed name: the child is a new run of this test and has to find the same file.
    const auto file = juce::File (QUARLE_TEST_OUTPUT_DIR).getChildFile ("QuitSignalsSaveStep.settings");
    file.deleteFile();

    // As the application's settings: written by the settings object only 3 s after a change.
    juce::PropertiesFile::Options options;
    ASSERT_EQ (options.millisecondsBeforeSaving, 3000);

    EXPECT_EXIT (({
                     QuitSignals::install();
                     raise (SIGINT);

                     juce::PropertiesFile settings (file, options);
                     const auto written = QuitSignals::saveSession (settings, [&settings]
                     {
                         settings.setValue ("filterState", "changed");
                         raise (SIGINT);    // a second Ctrl+C while the session is being stored
                     });

                     if (! written)
                         std::_Exit (theSettingsFileWasNotWritten);

                     raise (SIGINT);        // a third, with the session on disk
                     exitSurvived();
                 }),
                 ::testing::KilledBySignal (SIGINT), "");

    // What the killed process left on disk.
    juce::PropertiesFile onDisk (file, options);
    EXPECT_EQ (onDisk.getValue ("filterState"), "changed");
    file.deleteFile();
}
