/*
 * Checks the processor's default and randomised programs: the default one returns every parameter
 * to its default and sets the program name and description, while the randomised one walks
 * expectedRows in order, tossing one coin per parameter and drawing a value only when the coin is
 * false, and leaves bypass and output alone. Reference juce::Random generators seeded like
 * processor.random replay the same draws to predict each value. The undo tests first record a
 * bypass click through a ParameterAttachment, then check that each program is exactly one undo
 * step between that click and any later gesture.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "processor/StateBlock.h"
#include "support/TestNames.h"

namespace
{
    /** The randomised program as the test expects it: call order, offset, range. */
    struct Row
    {
        juce::String id;
        float offset, range;
    };

    // Order matters: the seeded tests replay the generator row by row, so a row out of place
    // shifts every later draw. A drawn normalised value is nextFloat() * range + offset; for tract
    // that is 0.25 + 0.75 * f, in [0.25, 1), so the lowest quarter of its range is never drawn.
    const Row expectedRows[] = {
        { "tract", 0.25f, 0.75f }, { "imp", 0.0f, 1.0f },  { "tun", 0.0f, 1.0f },    { "gain", 0.2f, 0.8f },
        { "soft", 0.0f, 1.0f },    { "caps", 0.0f, 1.0f }, { "bias", 0.0f, 1.0f },   { "dw", 0.25f, 0.75f },
        { "hpf", 0.0f, 1.0f },     { "air", 0.0f, 1.0f },  { "lift", 0.0f, 1.0f },   { "amt", 0.0f, 1.0f },
        { "thres", 0.25f, 0.75f }, { "reles", 0.0f, 1.0f },{ "attak", 0.0f, 1.0f },  { "lnk", 0.0f, 1.0f },
    };

    juce::RangedAudioParameter& parameterOf (HalvaneAudioProcessor& processor, const juce::String& id)
    {
        // The id must name a parameter: getParameter gives null otherwise, and the result is
        // dereferenced here.
        return *processor.apvts.getParameter (id);
    }

    /** The parameter's plain value, snapped to its grid. */
    float plainValue (HalvaneAudioProcessor& processor, const juce::String& id)
    {
        auto& parameter = parameterOf (processor, id);
        // getValue is normalised; converting it back gives the plain value, the one the interval
        // checks below compare against.
        return parameter.convertFrom0to1 (parameter.getValue());
    }

    float plainDefault (HalvaneAudioProcessor& processor, const juce::String& id)
    {
        auto& parameter = parameterOf (processor, id);
        return parameter.convertFrom0to1 (parameter.getDefaultValue());
    }

    /** Moves every parameter away from its default. */
    void setAllNonDefault (HalvaneAudioProcessor& processor)
    {
        // A default above 0.5 moves to 0.2 and any other to 0.8, so each normalised value leaves
        // its default; the changes also mark the program name with an asterisk.
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue() > 0.5f ? 0.2f : 0.8f);
    }

    /** A seed from which the first 16 coins of juce::Random all come up true. */
    juce::int64 seedWithSixteenTrueCoins()
    {
        // Tries seeds from 1 upward, each with a fresh generator and with no upper bound; a run of
        // sixteen true coins has a chance of 1 in 65536, so the search takes tens of thousands of
        // seeds on average.
        for (juce::int64 seed = 1;; ++seed)
        {
            juce::Random generator (seed);
            int run = 0;

            while (run < 16 && generator.nextBool())
                ++run;

            if (run == 16)
                return seed;
        }
    }

    struct RecordingListener final : public PresetHandlerListener
    {
        void programNameChanged (const juce::String& name) override { names.add (name); }
        juce::StringArray names;
    };
}

//==============================================================================
TEST (Programs, DefaultProgramResetsAllEighteenAndNamesTheProgram)
{
    HalvaneAudioProcessor processor;
    setAllNonDefault (processor);
    processor.presets.programDescription = "something else";
    // The asterisk comes from the parameter changes; the default program must remove it.
    ASSERT_EQ (juce::String ("Default program*"), processor.presets.programName);

    processor.loadDefaultProgram();

    for (auto* parameter : processor.getParameters())
        EXPECT_FLOAT_EQ (parameter->getDefaultValue(), parameter->getValue()) << parameter->getName (100);

    EXPECT_EQ (juce::String ("Default program"), processor.presets.programName);
    EXPECT_EQ (juce::String ("Current settings are based on the default program. Click here to enter a description."),
               processor.presets.programDescription);
}

TEST (Programs, DefaultProgramAtDefaultsStillNamesAndNotifies)
{
    HalvaneAudioProcessor processor;
    RecordingListener listener;
    processor.presets.setListener (&listener);

    // The framework reports the first setting of each parameter even without a change of value,
    // so the program runs once before the run that is watched.
    processor.loadDefaultProgram();
    listener.names.clear();

    processor.loadDefaultProgram();
    processor.presets.removeListener();

    // Name, then description: two notifications, and no parameter change marked the name.
    EXPECT_EQ (juce::StringArray ({ "Default program", "Default program" }), listener.names);
}

TEST (Programs, DefaultProgramSkipsChildrenThatNameNoParameterAndResetsEveryBoundOne)
{
    HalvaneAudioProcessor processor;
    // An unknown id, a child with no id, a real gain value and a lower-case tag, so the load binds
    // only gain and tun, and the default program must still reset every parameter.
    const juce::String text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <QuarleParams ProgramName=\"x\" ProgramDescription=\"y\">"
        "<PARAM id=\"gone\" value=\"1.0\"/><PARAM value=\"2.0\"/><PARAM id=\"gain\" value=\"6.0\"/>"
        "<param id=\"tun\" value=\"30.0\"/></QuarleParams>";
    juce::MemoryBlock block;
    {
        // Scoped so the stream is destroyed before the load: on destruction it trims the block to
        // the bytes written, so the size passed below is exact.
        juce::MemoryOutputStream out (block, false);
        // Layout written: a leading int, the text's byte count, the UTF-8 text with no terminator
        // or byte-order mark, then a closing zero byte.
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out.writeText (text, false, false, nullptr);
        out.writeByte (0);
    }
    ASSERT_TRUE (loadStateFromBinary (block.getData(), (int) block.getSize(), processor.apvts, processor.presets));
    ASSERT_FLOAT_EQ (6.0f, plainValue (processor, "gain"));

    ASSERT_FLOAT_EQ (30.0f, plainValue (processor, "tun")); // bound by its id, whatever the tag

    processor.loadDefaultProgram();

    for (auto* parameter : processor.getParameters())
        EXPECT_FLOAT_EQ (parameter->getDefaultValue(), parameter->getValue()) << parameter->getName (100);

    EXPECT_EQ (juce::String ("Default program"), processor.presets.programName);
}

TEST (Programs, AlwaysTrueCoinGivesTheSixteenDefaultsAndLeavesBypassAndOutput)
{
    HalvaneAudioProcessor processor;
    setAllNonDefault (processor);
    // Read after setAllNonDefault, so the checks show the program leaves them where the user put
    // them.
    const auto bypass = plainValue (processor, "byp");
    const auto output = plainValue (processor, "out");

    // Every row's coin comes up true, so every row keeps its default and no value is drawn.
    processor.random.setSeed (seedWithSixteenTrueCoins());
    processor.loadRandomizedProgram();

    for (const auto& row : expectedRows)
        EXPECT_FLOAT_EQ (plainDefault (processor, row.id), plainValue (processor, row.id)) << row.id;

    EXPECT_EQ (bypass, plainValue (processor, "byp"));
    EXPECT_EQ (output, plainValue (processor, "out"));
    EXPECT_EQ (juce::String ("Randomized program"), processor.presets.programName);
    EXPECT_EQ (juce::String ("Current settings have been randomly generated. Click here to enter a description."),
               processor.presets.programDescription);
}

class ProgramsFromSeed : public ::testing::TestWithParam<juce::int64> {};

TEST_P (ProgramsFromSeed, ValuesFollowCoinThenValueInTableOrder)
{
    HalvaneAudioProcessor processor;
    processor.random.setSeed (GetParam());

    // Two programs in a row: the second continues the generator where the first stopped.
    juce::Random reference (GetParam());

    for (int program = 0; program < 2; ++program)
    {
        processor.loadRandomizedProgram();

        for (const auto& row : expectedRows)
        {
            auto& parameter = parameterOf (processor, row.id);
            // A true coin keeps the default and draws no float, so the number of draws per program
            // varies; the reference must skip the float exactly when the processor does, or every
            // later row shifts.
            const auto normalised = reference.nextBool() ? parameter.getDefaultValue()
                                                         : reference.nextFloat() * row.range + row.offset;
            EXPECT_FLOAT_EQ (parameter.convertFrom0to1 (normalised), plainValue (processor, row.id))
                << row.id << " in program " << program;
        }
    }
}

// A negative seed is included; each instance is named from its seed through toTestName.
INSTANTIATE_TEST_SUITE_P (Seeds, ProgramsFromSeed, ::testing::Values (1, 42, 20240607, -987654321),
    [] (const auto& info) { return "Seed" + toTestName (info.param); });

TEST (Programs, DrawnValuesStayInsideTheirIntervals)
{
    HalvaneAudioProcessor processor;
    // A fixed seed over 300 programs of 16 rows gives thousands of coin tosses, so many drawn
    // values meet each check.
    processor.random.setSeed (7);
    auto* bypass = processor.apvts.getParameter ("byp");
    auto* output = processor.apvts.getParameter ("out");
    bypass->setValueNotifyingHost (1.0f);
    output->setValueNotifyingHost (0.1f);

    for (int program = 0; program < 300; ++program)
    {
        processor.loadRandomizedProgram();

        // Either the default or at least the lower end of the drawn interval.
        const auto thres = plainValue (processor, "thres");
        const auto gain = plainValue (processor, "gain");
        const auto dw = plainValue (processor, "dw");
        EXPECT_TRUE (thres == 0.0f || thres >= -36.0f) << thres;
        // The tolerance allows for float rounding in convertFrom0to1 at the lower end of the
        // interval.
        EXPECT_TRUE (gain == 0.0f || gain >= 0.8f - 1e-4f) << gain;
        EXPECT_TRUE (dw == 1.0f || dw >= 0.25f) << dw;

        // Both were set to non-default values before the loop; exact equality shows that no
        // program writes them.
        ASSERT_EQ (1.0f, bypass->getValue());
        ASSERT_EQ (0.1f, output->getValue());
        ASSERT_EQ (juce::String ("Randomized program"), processor.presets.programName);
    }
}

//==============================================================================
/** How each program is run, for the undo tables. */
struct ProgramRow
{
    const char* label;
    // A pointer to member, so one parameterised suite runs either program; runProgram calls it on
    // the fixture's processor.
    void (HalvaneAudioProcessor::*load)();
};

void PrintTo (const ProgramRow& row, std::ostream* os)  { *os << row.label; }

/** A processor on which the user has just clicked the bypass toggle, as the editor's attachment
    does it (a new undo transaction, then the change as one gesture), with nothing flushed since. */
class ProgramUndo : public ::testing::TestWithParam<ProgramRow>
{
protected:
    ProgramUndo()
    {
        // Makes the randomised program reproducible, so the inequality checks against the state
        // after the click give the same answer on every run.
        processor.random.setSeed (42);
        beforeClick = snapshot();
        // Through the attachment with the undo manager, the click opens a new transaction and
        // records the change as one gesture: the oldest undo step in every test.
        bypassAttachment.setValueAsCompleteGesture (1.0f);
        afterClick = snapshot();
    }

    /** Every parameter's plain value, in parameter order. */
    std::vector<float> snapshot()
    {
        std::vector<float> values;

        for (const auto* id : parameterOrder)
            values.push_back (plainValue (processor, *id));

        return values;
    }

    void runProgram()  { (processor.*GetParam().load)(); }

    // Declared before the attachment, which refers to its tree state and undo manager; members are
    // built in declaration order.
    HalvaneAudioProcessor processor;
    juce::ParameterAttachment bypassAttachment { *processor.apvts.getParameter ("byp"), [] (float) {},
                                                 &processor.undoManager };
    std::vector<float> beforeClick, afterClick;
};

TEST_P (ProgramUndo, OneUndoTakesBackTheProgramAloneAndRedoBringsItBackWhole)
{
    ASSERT_NE (beforeClick, afterClick);
    runProgram();
    const auto afterProgram = snapshot();
    ASSERT_NE (afterProgram, afterClick);

    // The first undo must land exactly on the state after the click: the program and the click are
    // separate transactions.
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_EQ (snapshot(), afterClick) << "the program's undo took more or less than the program";

    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_EQ (snapshot(), beforeClick) << "the click before the program is not a step of its own";

    ASSERT_TRUE (processor.undoManager.redo());
    EXPECT_EQ (snapshot(), afterClick);
    ASSERT_TRUE (processor.undoManager.redo());
    EXPECT_EQ (snapshot(), afterProgram);
    // Nothing is left to redo, so the program added no step beyond its own.
    EXPECT_FALSE (processor.undoManager.canRedo());
}

TEST_P (ProgramUndo, TwoProgramsInARowAreTwoSteps)
{
    runProgram();
    const auto afterFirst = snapshot();
    runProgram();

    // A second default program finds nothing to change and so leaves no step behind; a second
    // randomised one is a step of its own.
    if (snapshot() != afterFirst)
    {
        ASSERT_TRUE (processor.undoManager.undo());
        EXPECT_EQ (snapshot(), afterFirst) << "the second program's undo took more than the second program";
    }

    // Undoes the first program, whichever kind, back to the state after the click.
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_EQ (snapshot(), afterClick);
}

TEST_P (ProgramUndo, TheNextGestureAfterAProgramIsAStepOfItsOwn)
{
    runProgram();
    const auto afterProgram = snapshot();
    juce::ParameterAttachment amountAttachment (*processor.apvts.getParameter ("amt"), [] (float) {},
                                                &processor.undoManager);
    // Picks the far side of the current value, so the gesture always changes amt.
    const auto amount = processor.apvts.getParameter ("amt")->getValue() < 0.5f ? 0.9f : 0.1f;
    amountAttachment.setValueAsCompleteGesture (amount);
    ASSERT_NE (snapshot(), afterProgram);
    // What the tree state's timer does a moment later: the gesture's value reaches the history.
    processor.apvts.copyState();

    // Newest first: the amt gesture comes off, then the program, leaving the click.
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_EQ (snapshot(), afterProgram);
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_EQ (snapshot(), afterClick);
}

// Each undo test runs once per program; the label names the instance.
INSTANTIATE_TEST_SUITE_P (Programs, ProgramUndo, ::testing::Values (
    ProgramRow { "Randomize", &HalvaneAudioProcessor::loadRandomizedProgram },
    ProgramRow { "Default", &HalvaneAudioProcessor::loadDefaultProgram }),
    [] (const auto& info) { return std::string (info.param.label); });
