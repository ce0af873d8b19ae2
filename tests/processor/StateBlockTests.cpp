#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "processor/StateBlock.h"
#include "support/StateSnapshot.h"

#include <cmath>

namespace
{
    const juce::String defaultDescription {
        "Current settings are based on the default program. Click here to enter a description." };

    /** Wraps text as a state block, written out by hand: "VC2!", the count, the text, a zero. */
    juce::MemoryBlock wrapText (const juce::String& text, int count = -1)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        const auto numBytes = (int) text.getNumBytesAsUTF8();
        out.writeInt (0x21324356);
        out.writeInt (count < 0 ? numBytes : count);
        out.write (text.toRawUTF8(), (size_t) numBytes);
        out.writeByte (0);
        out.flush();
        return block;
    }

    juce::MemoryBlock fromBytes (std::initializer_list<juce::uint8> bytes)
    {
        return juce::MemoryBlock (bytes.begin(), bytes.size());
    }

    /** Raw bytes behind a correct head, without the terminating zero. */
    juce::MemoryBlock wrapBytes (const char* text)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) std::strlen (text));
        out.write (text, std::strlen (text));
        out.flush();
        return block;
    }

    juce::String textOf (const juce::MemoryBlock& block)
    {
        return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
    }

    /** The plain value of a parameter, as the tree state holds it. */
    float plainValue (HalvaneAudioProcessor& processor, const juce::String& id)
    {
        return processor.apvts.getRawParameterValue (id)->load();
    }

    void setPlainValue (HalvaneAudioProcessor& processor, const juce::String& id, float value)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /** Non-default plain values for every parameter, each on its parameter's grid. */
    const std::pair<const juce::String*, float> nonDefaultValues[] = {
        { &ParamIDs::byp, 1.0f },    { &ParamIDs::tract, 1.0f }, { &ParamIDs::soft, 1.0f },
        { &ParamIDs::imp, 0.37f },   { &ParamIDs::tun, 42.3f },  { &ParamIDs::gain, 7.25f },
        { &ParamIDs::caps, 2.5f },   { &ParamIDs::bias, 0.125f },{ &ParamIDs::dw, 0.64f },
        { &ParamIDs::hpf, 87.0f },   { &ParamIDs::air, -3.4f },  { &ParamIDs::lift, 5.5f },
        { &ParamIDs::out, -7.1f },   { &ParamIDs::lnk, 0.0f },   { &ParamIDs::thres, -21.7f },
        { &ParamIDs::amt, 0.42f },   { &ParamIDs::reles, 0.0f }, { &ParamIDs::attak, 1.0f },
    };

    void setAllNonDefault (HalvaneAudioProcessor& processor)
    {
        for (const auto& [id, value] : nonDefaultValues)
            setPlainValue (processor, *id, value);
    }

    /** Records a parameter change into the undo history, as a control gesture would. */
    void makeUndoHistory (HalvaneAudioProcessor& processor)
    {
        processor.undoManager.beginNewTransaction();
        setPlainValue (processor, ParamIDs::gain, 3.0f);
        processor.apvts.copyState(); // writes the pending value into the tree, recording it
        ASSERT_TRUE (processor.undoManager.canUndo());
    }

    /** The document the program writes, with its root attributes and children replaceable. */
    juce::String stateText (const juce::String& rootAttributes, const juce::String& children,
                            const juce::String& tag = "QuarleParams")
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + tag + rootAttributes + ">" + children + "</" + tag + ">";
    }

    const juce::String gainChild { "<PARAM id=\"gain\" value=\"4.0\"/>" };
}

//==============================================================================
TEST (StateBlock, DefaultStateIsByteForByteTheWrappedSingleLineDocument)
{
    HalvaneAudioProcessor processor;
    juce::MemoryBlock block;
    block.append ("stale bytes that saving must replace", 36);
    saveStateToBinary (block, processor.apvts, processor.presets);

    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    const auto size = block.getSize();
    ASSERT_GT (size, 9u);

    EXPECT_EQ (0, std::memcmp (bytes, "VC2!", 4));
    EXPECT_EQ ((juce::uint32) (size - 9), juce::ByteOrder::littleEndianInt (bytes + 4));
    EXPECT_EQ (0, bytes[size - 1]);

    // Values as the framework writes a double; ids in character order, each with id then value.
    const juce::String expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> "
        "<QuarleParams ProgramName=\"Default program\" ProgramDescription=\"" + defaultDescription + "\">"
        "<PARAM id=\"air\" value=\"0.0\"/><PARAM id=\"amt\" value=\"0.0\"/><PARAM id=\"attak\" value=\"2.0\"/>"
        "<PARAM id=\"bias\" value=\"1.0\"/><PARAM id=\"byp\" value=\"0.0\"/><PARAM id=\"caps\" value=\"1.0\"/>"
        "<PARAM id=\"dw\" value=\"1.0\"/><PARAM id=\"gain\" value=\"0.0\"/><PARAM id=\"hpf\" value=\"20.0\"/>"
        "<PARAM id=\"imp\" value=\"0.0\"/><PARAM id=\"lift\" value=\"0.0\"/><PARAM id=\"lnk\" value=\"1.0\"/>"
        "<PARAM id=\"out\" value=\"0.0\"/><PARAM id=\"reles\" value=\"1.0\"/><PARAM id=\"soft\" value=\"0.0\"/>"
        "<PARAM id=\"thres\" value=\"0.0\"/><PARAM id=\"tract\" value=\"0.0\"/><PARAM id=\"tun\" value=\"18.5\"/>"
        "</QuarleParams>";

    EXPECT_EQ (expected, textOf (block));
    EXPECT_EQ (47 - 8, textOf (block).indexOf ("<QuarleParams")); // the root starts at byte 47 of the block
}

TEST (StateBlock, SavedTextIsPlainAsciiWithEscapedProgramTexts)
{
    HalvaneAudioProcessor processor;
    processor.presets.programName = juce::String::fromUTF8 ("Caf\xc3\xa9 \"<&>\"*");
    processor.presets.programDescription = "a^b`c";

    juce::MemoryBlock block;
    saveStateToBinary (block, processor.apvts, processor.presets);

    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    for (size_t i = 8; i + 1 < block.getSize(); ++i)
        ASSERT_LT (bytes[i], 0x80) << "at byte " << i;

    EXPECT_TRUE (textOf (block).contains ("ProgramName=\"Caf&#233; &quot;&lt;&amp;&gt;&quot;*\" "
                                          "ProgramDescription=\"a&#94;b&#96;c\""));
}

TEST (StateBlock, SaveAndLoadRestoresEveryParameterAndTheTextsWithAnEmptyUndoHistory)
{
    HalvaneAudioProcessor source;
    setAllNonDefault (source);
    source.presets.programName = juce::String::fromUTF8 ("Warm \xe2\x80\x94 \"tape\"*");
    source.presets.programDescription = "Line one & <two>";

    juce::MemoryBlock block;
    saveStateToBinary (block, source.apvts, source.presets);

    HalvaneAudioProcessor target;
    makeUndoHistory (target);
    ASSERT_TRUE (loadStateFromBinary (block.getData(), (int) block.getSize(), target.apvts, target.presets));

    for (const auto& [id, value] : nonDefaultValues)
        EXPECT_FLOAT_EQ (plainValue (source, *id), plainValue (target, *id)) << *id;

    EXPECT_EQ (source.presets.programName, target.presets.programName);
    EXPECT_EQ (source.presets.programDescription, target.presets.programDescription);
    EXPECT_FALSE (target.undoManager.canUndo());

    // And the loaded state saves back to the very same bytes.
    juce::MemoryBlock again;
    saveStateToBinary (again, target.apvts, target.presets);
    EXPECT_EQ (block, again);
}

TEST (StateBlock, AttributesNamedAsBinaryAreCarriedAsTextAndWrittenBackUnchanged)
{
    // The framework would decode these as binary data of the byte count before the full stop:
    // -21 bytes, or a valid block of two bytes standing in for the program name.
    const auto encoded = juce::MemoryBlock ("xy", 2).toBase64Encoding();
    const auto attributes = " base64:blob=\"-21.7\" base64:ProgramName=\"" + encoded + "\"";

    HalvaneAudioProcessor processor;
    const auto block = wrapText (stateText (attributes, gainChild));
    ASSERT_TRUE (loadStateFromBinary (block.getData(), (int) block.getSize(), processor.apvts, processor.presets));
    EXPECT_EQ (juce::String ("(unnamed program)"), processor.presets.programName);
    EXPECT_FLOAT_EQ (4.0f, plainValue (processor, ParamIDs::gain));

    processor.presets.programName = "Named";
    juce::MemoryBlock saved;
    saveStateToBinary (saved, processor.apvts, processor.presets);
    EXPECT_TRUE (textOf (saved).startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <QuarleParams" + attributes
                                            + " ProgramName=\"Named\" ProgramDescription=\""));

    HalvaneAudioProcessor reloaded;
    ASSERT_TRUE (loadStateFromBinary (saved.getData(), (int) saved.getSize(), reloaded.apvts, reloaded.presets));
    EXPECT_EQ (juce::String ("Named"), reloaded.presets.programName);
}

TEST (StateBlock, LoadingTellsTheListenerTheLoadedName)
{
    struct Listener final : public PresetHandlerListener
    {
        void programNameChanged (const juce::String& name) override { names.add (name); }
        juce::StringArray names;
    } listener;

    HalvaneAudioProcessor processor;
    processor.presets.setListener (&listener);
    listener.names.clear();

    const auto block = wrapText (stateText (" ProgramName=\"Loaded\" ProgramDescription=\"d\"",
                                            "<PARAM id=\"gain\" value=\"4.0\"/>"));
    ASSERT_TRUE (loadStateFromBinary (block.getData(), (int) block.getSize(), processor.apvts, processor.presets));
    processor.presets.removeListener();

    // The change of gain marks the old name first; the name, then the description, follow.
    EXPECT_EQ (juce::StringArray ({ "Default program*", "Loaded", "Loaded" }), listener.names);
}

//==============================================================================
/** Documents that are accepted: what each leaves as name, description and parameter values. */
struct AcceptedCase
{
    const char* label;
    juce::String text;
    juce::String expectedName;
    juce::String expectedDescription;
    std::vector<std::pair<juce::String, float>> expectedValues; // plain values after the load

    friend void PrintTo (const AcceptedCase& row, std::ostream* os) { *os << row.label; }
};

class StateBlockAccepted : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P (StateBlockAccepted, SetsNameDescriptionAndValues)
{
    const auto& c = GetParam();
    HalvaneAudioProcessor processor;
    setAllNonDefault (processor);
    makeUndoHistory (processor);

    const auto block = wrapText (c.text);
    ASSERT_TRUE (loadStateFromBinary (block.getData(), (int) block.getSize(), processor.apvts, processor.presets));

    EXPECT_EQ (c.expectedName, processor.presets.programName);
    EXPECT_EQ (c.expectedDescription, processor.presets.programDescription);
    EXPECT_FALSE (processor.undoManager.canUndo());

    for (const auto& [id, value] : c.expectedValues)
        EXPECT_FLOAT_EQ (value, plainValue (processor, id)) << id;
}

INSTANTIATE_TEST_SUITE_P (Documents, StateBlockAccepted, ::testing::Values (
    AcceptedCase { "LowerCaseRootTag",
                   stateText (" ProgramName=\"n\" ProgramDescription=\"d\"", gainChild, "quarleparams"),
                   "n", "d", { { "gain", 4.0f } } },
    AcceptedCase { "NoNameNoDescription", stateText ("", gainChild), "(unnamed program)",
                   "Current settings are based on \"(unnamed program)\".Click here to enter a description.",
                   { { "gain", 4.0f } } },
    AcceptedCase { "NameWithoutDescription", stateText (" ProgramName=\"Warm\"", gainChild), "Warm",
                   "Current settings are based on \"Warm\".Click here to enter a description.", {} },
    AcceptedCase { "Utf8Texts", stateText (juce::String::fromUTF8 (" ProgramName=\"Caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x8e\xb8\""
                                                                  " ProgramDescription=\"\xe0\xa4\x85\""), gainChild),
                   juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x8e\xb8"), juce::String::fromUTF8 ("\xe0\xa4\x85"), {} },
    AcceptedCase { "EmptyName", stateText (" ProgramName=\"\" ProgramDescription=\"d\"", gainChild), "", "d", {} },
    // A parameter that no child names keeps its value; a child without value sets the default.
    AcceptedCase { "MissingChildAndChildWithoutValue",
                   stateText (" ProgramName=\"n\" ProgramDescription=\"d\"", "<PARAM id=\"out\"/>"), "n", "d",
                   { { "out", 0.0f }, { "thres", -21.7f }, { "tun", 42.3f } } },
    // Children naming no parameter, or none at all, are carried along without effect.
    AcceptedCase { "ForeignChildren",
                   stateText (" ProgramName=\"n\" ProgramDescription=\"d\"",
                              "<PARAM id=\"zzz\" value=\"3\"/><PARAM value=\"1\"/><Other/>" + gainChild),
                   "n", "d", { { "gain", 4.0f } } },
    // Non-finite values: NaN gives the default, an infinity the nearer end of the range. The text
    // around the bad values still loads.
    AcceptedCase { "NonFiniteValues",
                   stateText (" ProgramName=\"n\" ProgramDescription=\"d\"",
                              "<PARAM id=\"gain\" value=\"nan\"/><PARAM id=\"tun\" value=\"inf\"/>"
                              "<PARAM id=\"thres\" value=\"-inf\"/><PARAM id=\"hpf\" value=\"1e999\"/>"
                              "<PARAM id=\"air\" value=\"-NaN\"/><PARAM id=\"caps\" value=\"-1e300\"/>"
                              "<PARAM id=\"lift\" value=\"6.5\"/>"),
                   "n", "d",
                   { { "gain", 0.0f }, { "tun", 80.0f }, { "thres", -48.0f }, { "hpf", 200.0f },
                     { "air", 0.0f }, { "caps", 0.0f }, { "lift", 6.5f } } },
    AcceptedCase { "ValuesOutsideTheRange",
                   stateText (" ProgramName=\"n\" ProgramDescription=\"d\"",
                              "<PARAM id=\"byp\" value=\"5\"/><PARAM id=\"reles\" value=\"-2\"/>"
                              "<PARAM id=\"tun\" value=\"1000\"/>"),
                   "n", "d", { { "byp", 1.0f }, { "reles", 0.0f }, { "tun", 80.0f } } },
    AcceptedCase { "TextBetweenElements",
                   stateText (" ProgramName=\"n\" ProgramDescription=\"d\"", "stray text" + gainChild),
                   "n", "d", { { "gain", 4.0f } } }
), [] (const auto& info) { return std::string (info.param.label); });

TEST (StateBlock, CountIsLimitedToTheDataAndBytesBeyondItAreIgnored)
{
    const auto text = stateText (" ProgramName=\"n\" ProgramDescription=\"d\"", gainChild);
    const auto numBytes = (int) text.getNumBytesAsUTF8();

    for (const auto count : { numBytes, numBytes + 1000, 0x7fffffff })
    {
        HalvaneAudioProcessor processor;
        auto block = wrapText (text, count);
        EXPECT_TRUE (loadStateFromBinary (block.getData(), (int) block.getSize(), processor.apvts, processor.presets)) << count;
        EXPECT_FLOAT_EQ (4.0f, plainValue (processor, ParamIDs::gain));
    }

    // Only the counted bytes are read: trailing garbage after them does not matter.
    HalvaneAudioProcessor processor;
    auto block = wrapText (text);
    block.append ("<garbage", 8);
    EXPECT_TRUE (loadStateFromBinary (block.getData(), (int) block.getSize(), processor.apvts, processor.presets));
    EXPECT_EQ (juce::String ("n"), processor.presets.programName);
}

//==============================================================================
/** Blocks that are rejected: each must leave parameters, texts and undo history untouched. */
struct RejectedCase
{
    const char* label;
    juce::MemoryBlock block;

    friend void PrintTo (const RejectedCase& row, std::ostream* os) { *os << row.label; }
};

class StateBlockRejected : public ::testing::TestWithParam<RejectedCase> {};

TEST_P (StateBlockRejected, ReturnsFalseAndChangesNothing)
{
    HalvaneAudioProcessor processor;
    setAllNonDefault (processor);
    processor.presets.programName = "Kept*";
    processor.presets.programDescription = "Kept description";
    makeUndoHistory (processor);
    const auto before = StateSnapshot::of (processor);

    const auto& block = GetParam().block;
    EXPECT_FALSE (loadStateFromBinary (block.getData(), (int) block.getSize(), processor.apvts, processor.presets));
    EXPECT_EQ (StateSnapshot::of (processor), before);
}

static juce::MemoryBlock withCount (juce::MemoryBlock block, juce::uint32 count)
{
    static_cast<juce::uint32*> (block.getData())[1] = juce::ByteOrder::swapIfBigEndian (count);
    return block;
}

static juce::MemoryBlock deeplyNested (int depth)
{
    // Built in one allocation each: the generator runs at start-up of every test process.
    return wrapText (stateText ("", juce::String::repeatedString ("<a>", depth)
                                        + juce::String::repeatedString ("</a>", depth)));
}

static const juce::String validText = stateText (" ProgramName=\"n\" ProgramDescription=\"d\"", gainChild);

INSTANTIATE_TEST_SUITE_P (Blocks, StateBlockRejected, ::testing::Values (
    RejectedCase { "Empty", {} },
    RejectedCase { "EightBytes", juce::MemoryBlock (wrapText (validText).getData(), 8) },
    RejectedCase { "RandomBytes", fromBytes ({ 0x13, 0x77, 0xfe, 0x00, 0x42, 0x99, 0x01, 0xc3, 0x80, 0x7f, 0x3c, 0x61 }) },
    RejectedCase { "WrongMagic", [] { auto b = wrapText (validText); static_cast<char*> (b.getData())[3] = '?'; return b; }() },
    RejectedCase { "ZeroCount", withCount (wrapText (validText), 0) },
    RejectedCase { "CountWithTopBitSet", withCount (wrapText (validText), 0x80000010u) },
    RejectedCase { "NotXml", wrapText ("just some words, no markup") },
    RejectedCase { "UnclosedRoot", wrapText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <QuarleParams ProgramName=\"n\">") },
    RejectedCase { "AnotherEffectsState", wrapText (stateText (" ProgramName=\"n\"", gainChild, "OtherParams")) },
    // Malformed UTF-8 made the reader step over the end of the text. Here the block ends in the
    // lead byte of a two-byte character, or a lead byte stands before a quote.
    RejectedCase { "TruncatedMultiByteCharacterAtTheEnd", wrapBytes ("<QuarleParams ProgramName=\"\xc3") },
    RejectedCase { "MalformedUtf8", wrapBytes ("<QuarleParams ProgramName=\"\xe2\"/>") },
    RejectedCase { "OverlongZeroInATag", wrapBytes ("<QuarleParams><PAR\xc0\x80/></QuarleParams>") },
    RejectedCase { "EncodedSurrogate", wrapBytes ("<QuarleParams ProgramName=\"\xed\xa0\x80\"/>") },
    RejectedCase { "BeyondTheLastCodePoint", wrapBytes ("<QuarleParams ProgramName=\"\xf4\x90\x80\x80\"/>") },
    // An entity that names itself would make the reader recurse without end.
    RejectedCase { "SelfReferencingEntity",
                   wrapText ("<!DOCTYPE QuarleParams [<!ENTITY x y> <!ENTITY a \"xxxx&a;\">]><QuarleParams ProgramName=\"&a;\"/>") },
    RejectedCase { "NestedTooDeepForTheReader", deeplyNested (100000) },
    // The reader would loop for ever on the text after the instruction.
    RejectedCase { "ProcessingInstructionBeforeText", wrapText (stateText ("", "<?x?>text")) },
    // Not well-formed: an attribute named twice.
    RejectedCase { "RepeatedAttribute", wrapText (stateText (" ProgramName=\"n\"", "<PARAM id=\"dw\" value=\"0.5\" value=\"0.0\"/>")) },
    RejectedCase { "RepeatedRootAttribute", wrapText (stateText (" ProgramName=\"n\" ProgramName=\"m\"", gainChild)) }
), [] (const auto& info) { return std::string (info.param.label); });
