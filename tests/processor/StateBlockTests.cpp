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

    /** Gives load a processor with non-default values, texts and an undo history, and expects it
        to be refused with all of them left exactly as they were. */
    template <typename Load>
    void expectRefusedLeavingEverything (Load&& load)
    {
        HalvaneAudioProcessor processor;
        setAllNonDefault (processor);
        processor.presets.programName = "Kept*";
        processor.presets.programDescription = "Kept description";
        makeUndoHistory (processor);
        const auto before = StateSnapshot::of (processor);

        EXPECT_FALSE (load (processor));
        EXPECT_EQ (StateSnapshot::of (processor), before);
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
    expectRefusedLeavingEverything ([] (HalvaneAudioProcessor& processor)
    {
        const auto& block = GetParam().block;
        return loadStateFromBinary (block.getData(), (int) block.getSize(), processor.apvts, processor.presets);
    });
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

//==============================================================================
namespace
{
    /** A state block as raw bytes: "VC2!", the count, then the text, with no terminating zero. */
    std::string headed (const std::string& text, juce::uint32 count)
    {
        std::string block ("VC2!");

        for (int shift = 0; shift < 32; shift += 8)
            block += (char) ((count >> shift) & 0xff);

        return block + text;
    }

    std::string headed (const std::string& text)
    {
        return headed (text, (juce::uint32) text.size());
    }

    /** Hands the bytes to the loader in a heap block of exactly their size, so that
        AddressSanitizer reports any read past their end. */
    bool loadExactly (const std::string& bytes, HalvaneAudioProcessor& processor)
    {
        const auto copy = std::make_unique<char[]> (juce::jmax<size_t> (bytes.size(), 1));
        std::memcpy (copy.get(), bytes.data(), bytes.size());
        return loadStateFromBinary (bytes.empty() ? nullptr : copy.get(), (int) bytes.size(),
                                    processor.apvts, processor.presets);
    }

    juce::String fromCodePoints (std::initializer_list<juce::juce_wchar> codePoints)
    {
        juce::String s;

        for (auto c : codePoints)
            s += c;

        return s;
    }
}

/** Program texts as people type, paste or name files, saved by the program: each must load back
    to the very same texts and values, and save again to the very same bytes. */
struct SavedTextsCase
{
    const char* label;
    juce::String name, description;

    friend void PrintTo (const SavedTextsCase& row, std::ostream* os) { *os << row.label; }
};

class StateBlockSavedTexts : public ::testing::TestWithParam<SavedTextsCase> {};

TEST_P (StateBlockSavedTexts, LoadBackUnchangedAndSaveToTheSameBytes)
{
    const auto& c = GetParam();
    HalvaneAudioProcessor source;
    setAllNonDefault (source);
    source.presets.programName = c.name;
    source.presets.programDescription = c.description;

    juce::MemoryBlock block;
    saveStateToBinary (block, source.apvts, source.presets);

    HalvaneAudioProcessor target;
    makeUndoHistory (target);
    ASSERT_TRUE (loadExactly (std::string (static_cast<const char*> (block.getData()), block.getSize()), target));

    EXPECT_EQ (c.name, target.presets.programName);
    EXPECT_EQ (c.description, target.presets.programDescription);
    EXPECT_FALSE (target.undoManager.canUndo());

    for (const auto& [id, value] : nonDefaultValues)
        EXPECT_FLOAT_EQ (plainValue (source, *id), plainValue (target, *id)) << *id;

    juce::MemoryBlock again;
    saveStateToBinary (again, target.apvts, target.presets);
    EXPECT_EQ (block, again);
}

INSTANTIATE_TEST_SUITE_P (Texts, StateBlockSavedTexts, ::testing::Values (
    SavedTextsCase { "Plain", "Warm tape*", "A gentle push." },
    SavedTextsCase { "Empty", "", "" },
    SavedTextsCase { "NonAscii", juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x8e\xb8"),
                     juce::String::fromUTF8 ("\xe0\xa4\x85\xe0\xa4\xb8 \xd0\x96 \xe6\x97\xa5\xe6\x9c\xac") },
    SavedTextsCase { "MarkupCharacters", "\"Quotes\" & <angles> 'apostrophes'", "a^b`c &amp; &#1; ]]> -->" },
    // Written as references, which keep them; a literal line break would be read as a space.
    SavedTextsCase { "LineBreaksAndTabs", "one\ttwo", "Line one\nLine two\r\nLine three\r  indented\t" },
    // Characters XML forbids, which the writer writes as references all the same.
    SavedTextsCase { "ControlCharacters", fromCodePoints ({ 'a', 1, 'b', 0x0b, 0x0c, 0x1b, 0x1f }),
                     fromCodePoints ({ 0x7f, 0x08, ' ', 0xfffe, 0xffff, 0x85 }) },
    // The private-use characters the loader uses to carry those, next to each other and to them.
    SavedTextsCase { "PrivateUseCharacters", fromCodePoints ({ 0xf0000, 0x10001, 0xf0000, 0xf0000, 1, 0xf0000 }),
                     fromCodePoints ({ 0x10000, 0xf0001, 0xeffff, 0x10fffd }) },
    // The largest texts the program holds, every character written in ten bytes ("&#1114109;"),
    // and the name with the "*" of a change.
    SavedTextsCase { "LongestTextsOfTheWidestCharacters",
                     juce::String::repeatedString (juce::String::charToString (0x10fffd), PresetsHandler::maxProgramNameLength) + "*",
                     juce::String::repeatedString (juce::String::charToString (0x10fffd), PresetsHandler::maxProgramDescriptionLength) }
), [] (const auto& info) { return std::string (info.param.label); });

/** Preset files as older versions and other hands wrote them: each loads as it always did. */
INSTANTIATE_TEST_SUITE_P (OlderFiles, StateBlockAccepted, ::testing::Values (
    // Indented over several lines, with Windows line ends and a blank line after the declaration.
    AcceptedCase { "MultiLineWithWindowsLineEnds",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                   "<QuarleParams ProgramName=\"Old\" ProgramDescription=\"From &#10;before\">\r\n"
                   "  <PARAM id=\"gain\" value=\"4.0\"/>\r\n  <PARAM id=\"tun\" value=\"25.5\"/>\r\n"
                   "</QuarleParams>\r\n",
                   "Old", "From \nbefore", { { "gain", 4.0f }, { "tun", 25.5f } } },
    AcceptedCase { "BlankLinesBeforeTheDeclaration",
                   "\r\n \t\n" + stateText (" ProgramName=\"Blank\" ProgramDescription=\"d\"", gainChild),
                   "Blank", "d", { { "gain", 4.0f } } },
    AcceptedCase { "NoDeclarationSingleQuotes",
                   "<QuarleParams ProgramName='Quoted \"x\"' ProgramDescription='d'><PARAM id='gain' value='4.0'/></QuarleParams>",
                   "Quoted \"x\"", "d", { { "gain", 4.0f } } },
    // The text was always read as UTF-8, whatever the declaration says.
    AcceptedCase { "DeclaredLatin1ReadAsUtf8",
                   juce::String::fromUTF8 ("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>"
                                           "<QuarleParams ProgramName=\"Caf\xc3\xa9\" ProgramDescription=\"d\">")
                       + gainChild + "</QuarleParams>",
                   juce::String::fromUTF8 ("Caf\xc3\xa9"), "d", { { "gain", 4.0f } } },
    AcceptedCase { "CommentsAndCharacterData",
                   "<!-- saved by hand --><QuarleParams ProgramName=\"n\" ProgramDescription=\"d\">"
                   "<!-- <PARAM id=\"tun\" value=\"80\"/> --><![CDATA[<PARAM id=\"out\" value=\"-9\"/>]]>"
                   + gainChild + "</QuarleParams><!-- the end -->",
                   "n", "d", { { "gain", 4.0f }, { "tun", 42.3f }, { "out", -7.1f } } },
    AcceptedCase { "HexadecimalAndNamedReferences",
                   stateText (" ProgramName=\"&#x41;&#x1F3B8;&apos;&lt;\" ProgramDescription=\"&#65;&#x7e;\"", gainChild),
                   fromCodePoints ({ 'A', 0x1f3b8, '\'', '<' }), "A~", { { "gain", 4.0f } } },
    // Hand-written references to characters XML forbids, which the old reader took as they are.
    AcceptedCase { "ReferencesToForbiddenCharacters",
                   stateText (" ProgramName=\"&#1;&#x0B;&#65535;&#xfffe;&#55296;\" ProgramDescription=\"&#983040;\"", gainChild),
                   fromCodePoints ({ 1, 0x0b, 0xffff, 0xfffe, 0xd800 }), fromCodePoints ({ 0xf0000 }), { { "gain", 4.0f } } },
    // Raw private-use characters, and their references, stay themselves.
    AcceptedCase { "RawPrivateUseCharacters",
                   stateText (juce::String::fromUTF8 (" ProgramName=\"\xf3\xb0\x80\x80\xf0\x90\x80\x81\" ProgramDescription=\"&#x10001;\""), gainChild),
                   fromCodePoints ({ 0xf0000, 0x10001 }), fromCodePoints ({ 0x10001 }), { { "gain", 4.0f } } }
), [] (const auto& info) { return std::string (info.param.label); });

TEST (StateBlock, CountBeyondTheBlockReadsTheTextToTheBlocksEnd)
{
    const auto text = stateText (" ProgramName=\"n\" ProgramDescription=\"d\"", gainChild).toStdString();

    HalvaneAudioProcessor processor;
    EXPECT_TRUE (loadExactly (headed (text, 0x7fffffff), processor));
    EXPECT_FLOAT_EQ (4.0f, plainValue (processor, ParamIDs::gain));
    EXPECT_EQ (juce::String ("n"), processor.presets.programName);

    // The text ends at the first zero byte: what follows is not read.
    HalvaneAudioProcessor other;
    EXPECT_TRUE (loadExactly (headed (text + '\0' + "<junk", 0x7fffffff), other));
    EXPECT_EQ (juce::String ("n"), other.presets.programName);
}

//==============================================================================
/** Hostile blocks, each in a heap block of exactly its size: refused, with nothing changed and
    (under AddressSanitizer) nothing read outside it. */
struct HostileCase
{
    const char* label;
    std::string bytes;

    friend void PrintTo (const HostileCase& row, std::ostream* os) { *os << row.label; }
};

class StateBlockHostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P (StateBlockHostile, IsRefusedWithoutReadingPastItsEnd)
{
    expectRefusedLeavingEverything ([] (HalvaneAudioProcessor& processor)
    {
        return loadExactly (GetParam().bytes, processor);
    });
}

static std::string inRoot (const std::string& attributes, const std::string& content = {})
{
    return headed ("<QuarleParams" + attributes + ">" + content);
}

static std::string nested (int depth, bool closed)
{
    std::string text ("<QuarleParams>");
    text.reserve (text.size() + (size_t) depth * 7 + 15);

    for (int i = 0; i < depth; ++i)
        text += "<a>";

    if (closed)
    {
        for (int i = 0; i < depth; ++i)
            text += "</a>";

        text += "</QuarleParams>";
    }

    return headed (text);
}

static std::string manySiblings (int count)
{
    std::string text ("<QuarleParams>");

    for (int i = 0; i < count; ++i)
        text += "<a/>";

    return headed (text + "</QuarleParams>");
}

INSTANTIATE_TEST_SUITE_P (Blocks, StateBlockHostile, ::testing::Values (
    // The framework's reader read past the end of both.
    HostileCase { "ShortBlockEndingInAReference", std::string ("VC2!u?> <m>&#x", 14) },
    HostileCase { "PresetEndingInAReference", headed ("<QuarleParams ProgramName=\"Evil\">&#x") },
    HostileCase { "UnterminatedReferencesInText", inRoot (" ProgramName=\"n\"", "&#12") },
    HostileCase { "UnterminatedNamedReferenceInText", inRoot (" ProgramName=\"n\"", "<PARAM id=\"gain\"/>&am") },
    HostileCase { "AmpersandAtTheEnd", inRoot ("", "&") },
    HostileCase { "UnterminatedReferenceInAnAttribute", headed ("<QuarleParams ProgramName=\"&#x41") },
    HostileCase { "UnterminatedNamedReferenceInAnAttribute", headed ("<QuarleParams ProgramName=\"&quo") },
    HostileCase { "UnclosedAttribute", headed ("<QuarleParams ProgramName=\"Evil") },
    HostileCase { "HugeDecimalReference", headed ("<QuarleParams ProgramName=\"&#99999999999;\"/>") },
    HostileCase { "HugeHexadecimalReference", inRoot ("", "&#xFFFFFFFFFFFF;</QuarleParams>") },
    HostileCase { "ReferenceBeyondTheLastCodePoint", headed ("<QuarleParams ProgramName=\"&#x110000;\"/>") },
    // 2^32 + 1 and 16^8 + 1: read into 32 bits they would wrap round to a control character.
    HostileCase { "DecimalReferenceThatWouldWrapRound", headed ("<QuarleParams ProgramName=\"&#4294967297;\"/>") },
    HostileCase { "HexadecimalReferenceThatWouldWrapRound", headed ("<QuarleParams ProgramName=\"&#x100000001;\"/>") },
    HostileCase { "ReferenceToZero", headed ("<QuarleParams ProgramName=\"&#0;\"/>") },
    HostileCase { "UnclosedCharacterData", inRoot ("", "<![CDATA[abc]]") },
    HostileCase { "UnclosedComment", inRoot ("", "<!-- abc --") },
    HostileCase { "UnclosedCommentBeforeTheRoot", headed ("<!-- <QuarleParams/>") },
    HostileCase { "NestedAHundredThousandDeep", nested (100000, true) },
    HostileCase { "NestedAHundredThousandDeepAndUnclosed", nested (100000, false) },
    HostileCase { "NestedDeeperThanTheBound", nested (2048, true) }, // with the root, one level too many
    // One more element than the old reader took (the root and 4096 children).
    HostileCase { "TooManyElements", manySiblings (4096) },
    HostileCase { "Utf8TruncatedAtTheEnd", headed ("<QuarleParams ProgramName=\"\xe2\x82") },
    HostileCase { "Utf8TruncatedBeforeAQuote", headed ("<QuarleParams ProgramName=\"\xf0\x9f\"/>") },
    HostileCase { "OverlongSlash", headed ("<QuarleParams ProgramName=\"\xc0\xaf\"/>") },
    HostileCase { "OverlongThreeBytes", headed ("<QuarleParams ProgramName=\"\xe0\x80\xaf\"/>") },
    HostileCase { "Utf8Surrogate", headed ("<QuarleParams ProgramName=\"\xed\xa0\x80\"/>") },
    HostileCase { "Utf8BeyondTheLastCodePoint", headed ("<QuarleParams ProgramName=\"\xf4\x90\x80\x80\"/>") },
    HostileCase { "LoneContinuationByte", headed ("<QuarleParams ProgramName=\"\x80\"/>") },
    HostileCase { "CountBeyondTheBlockWithTheTextCut", headed ("<QuarleParams ProgramName=\"n\"><PARAM id=\"gain\" val", 0x7fffffff) },
    HostileCase { "ZeroByteInsideTheText", headed (std::string ("<QuarleParams ProgramName=\"a") + '\0' + "b\"/>") },
    HostileCase { "ZeroByteInsideATag", headed (std::string ("<Quarle") + '\0' + "Params/>") },
    HostileCase { "DocumentType", headed ("<!DOCTYPE QuarleParams><QuarleParams ProgramName=\"n\"/>") },
    HostileCase { "EntityDeclaration",
                  headed ("<!DOCTYPE QuarleParams [<!ENTITY e \"Evil\">]><QuarleParams ProgramName=\"&e;\"/>") },
    HostileCase { "ExpandingEntities",
                  headed ("<!DOCTYPE QuarleParams [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                          "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><QuarleParams ProgramName=\"&c;\"/>") },
    HostileCase { "ExternalEntity",
                  headed ("<!DOCTYPE QuarleParams [<!ENTITY e SYSTEM \"/etc/passwd\">]><QuarleParams ProgramName=\"&e;\"/>") },
    HostileCase { "UndeclaredEntity", headed ("<QuarleParams ProgramName=\"&e;\"/>") },
    HostileCase { "ProcessingInstructionInside", headed ("<QuarleParams ProgramName=\"n\"><?x y?></QuarleParams>") },
    HostileCase { "ProcessingInstructionBeforeTheRoot", headed ("<?xml version=\"1.0\"?><?x-style y?><QuarleParams/>") },
    HostileCase { "RepeatedAttribute", headed ("<QuarleParams ProgramName=\"n\" ProgramName=\"m\"/>") },
    HostileCase { "RepeatedAttributeInAChild", headed ("<QuarleParams><PARAM id=\"gain\" value=\"4\" value=\"5\"/></QuarleParams>") },
    HostileCase { "RawControlCharacter", headed ("<QuarleParams ProgramName=\"\x01\"/>") },
    HostileCase { "MismatchedEndTag", headed ("<QuarleParams><PARAM id=\"gain\" value=\"4\"></QuarleParams>") }
), [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
/** Hostile numbers in well-formed states: each state loads, and its parameter takes the value the
    text denotes, limited as every value is (NaN gives the default, a value beyond an end that end).
    None may overflow the reader (UndefinedBehaviorSanitizer reports it), and the tree must hold
    the clean number afterwards, so the framework never reads the text again. */
struct HostileNumberCase
{
    const char* label;
    std::string text;
    const juce::String* id;
    float expected; // plain value after the load

    friend void PrintTo (const HostileNumberCase& row, std::ostream* os) { *os << row.label; }
};

class StateBlockHostileNumbers : public ::testing::TestWithParam<HostileNumberCase> {};

TEST_P (StateBlockHostileNumbers, LoadAsTheNumberTheyDenoteLimitedToTheRange)
{
    const auto& c = GetParam();
    HalvaneAudioProcessor processor;
    setAllNonDefault (processor);

    const auto children = "<PARAM id=\"" + c.id->toStdString() + "\" value=\"" + c.text + "\"/>";
    ASSERT_TRUE (loadExactly (headed ("<QuarleParams ProgramName=\"n\">" + children + "</QuarleParams>"), processor));
    EXPECT_FLOAT_EQ (c.expected, plainValue (processor, *c.id));

    const auto stored = processor.apvts.state.getChildWithProperty ("id", *c.id).getProperty ("value");
    EXPECT_TRUE (stored.isDouble()) << stored.toString();

    // And what the program saves from it loads back to the same value.
    juce::MemoryBlock saved;
    saveStateToBinary (saved, processor.apvts, processor.presets);
    HalvaneAudioProcessor reloaded;
    ASSERT_TRUE (loadStateFromBinary (saved.getData(), (int) saved.getSize(), reloaded.apvts, reloaded.presets));
    EXPECT_FLOAT_EQ (c.expected, plainValue (reloaded, *c.id));
}

// out runs from -20 to 20 (default 0), tun from 10 to 80 (default 18.5): a text that reads as 0
// gives tun its lower end.
INSTANTIATE_TEST_SUITE_P (Values, StateBlockHostileNumbers, ::testing::Values (
    HostileNumberCase { "HugeExponent", "1e99999999999", &ParamIDs::out, 20.0f },
    HostileNumberCase { "HugeExponentOfANegativeNumber", "-1e99999999999", &ParamIDs::out, -20.0f },
    HostileNumberCase { "HugeNegativeExponent", "1e-99999999999", &ParamIDs::tun, 10.0f },
    HostileNumberCase { "HugeNegativeExponentAfterAPoint", "-0.5E-99999999999", &ParamIDs::out, 0.0f },
    HostileNumberCase { "ExponentJustPastTheLargestInt", "1e2147483648", &ParamIDs::out, 20.0f },
    // 25 digits, 7 of them beyond the 18 kept, move the exponent past the largest int.
    HostileNumberCase { "ExponentPastTheLargestIntWithTheDigits", "1234567890123456789012345e2147483645", &ParamIDs::out, 20.0f },
    HostileNumberCase { "ExponentOfFiveThousandDigits", "1e" + std::string (5000, '9'), &ParamIDs::out, 20.0f },
    HostileNumberCase { "NegativeExponentOfFiveThousandDigits", "1e-" + std::string (5000, '9'), &ParamIDs::tun, 10.0f },
    // As 0e400 always read: the exponent alone decides.
    HostileNumberCase { "ZeroWithAHugeExponent", "0e99999999999", &ParamIDs::out, 20.0f },
    HostileNumberCase { "FiveThousandDigits", std::string (5000, '9'), &ParamIDs::out, 20.0f },
    HostileNumberCase { "FiveThousandDigitsOfANegativeNumber", "-" + std::string (5000, '7'), &ParamIDs::out, -20.0f },
    HostileNumberCase { "FiveThousandDigitsAfterThePoint", "0." + std::string (4999, '0') + "1", &ParamIDs::tun, 10.0f },
    HostileNumberCase { "FiveThousandDigitsBeforeAnExponentThatBringsThemBack",
                        "2" + std::string (4999, '0') + "e-4998", &ParamIDs::tun, 20.0f },
    HostileNumberCase { "HexadecimalFloat", "0x1.8p4", &ParamIDs::tun, 10.0f },
    HostileNumberCase { "HexadecimalFloatWithAHugeExponent", "-0x1p99999999999", &ParamIDs::out, 0.0f },
    HostileNumberCase { "HexadecimalInteger", "0x7fffffffffffffff", &ParamIDs::tun, 10.0f },
    HostileNumberCase { "NotANumber", "nan", &ParamIDs::tun, 18.5f },
    HostileNumberCase { "NotANumberWithAPayload", "-NaN(0x7ff)", &ParamIDs::tun, 18.5f },
    HostileNumberCase { "Infinity", "inf", &ParamIDs::tun, 80.0f },
    HostileNumberCase { "NegativeInfinitySpelledOut", "-Infinity", &ParamIDs::tun, 10.0f },
    HostileNumberCase { "Empty", "", &ParamIDs::tun, 10.0f },
    HostileNumberCase { "OnlyWhiteSpace", "&#9; &#10;", &ParamIDs::tun, 10.0f },
    HostileNumberCase { "TrailingJunk", "25.5dB", &ParamIDs::tun, 25.5f },
    HostileNumberCase { "LeadingWhiteSpaceAndTrailingJunk", "&#9; +2.55e1e5x", &ParamIDs::tun, 25.5f },
    HostileNumberCase { "ExponentWithoutDigits", "25.5e-", &ParamIDs::tun, 25.5f },
    HostileNumberCase { "JustBeyondTheLargestDouble", "1e309", &ParamIDs::out, 20.0f }
), [] (const auto& info) { return std::string (info.param.label); });

//==============================================================================
/** States that carry more than the program holds, or that would grow past the loader's bound when
    written back. Each is either refused, changing nothing, or loaded so that whatever the program
    then saves loads again: as loaded, and with the longest name and description of the widest
    characters that the user can give it. */
struct OverLongCase
{
    const char* label;
    std::string (*makeText)(); // built when the test runs: the texts take megabytes
    bool accepted;
    int nameLength, descriptionLength; // in characters, after an accepted load

    friend void PrintTo (const OverLongCase& row, std::ostream* os) { *os << row.label; }
};

class StateBlockOverLong : public ::testing::TestWithParam<OverLongCase> {};

static bool savesAndLoadsBack (HalvaneAudioProcessor& processor)
{
    juce::MemoryBlock saved;
    saveStateToBinary (saved, processor.apvts, processor.presets);

    HalvaneAudioProcessor reloaded;

    if (! loadStateFromBinary (saved.getData(), (int) saved.getSize(), reloaded.apvts, reloaded.presets))
    {
        ADD_FAILURE() << "a save of " << saved.getSize() << " bytes was refused";
        return false;
    }

    EXPECT_EQ (processor.presets.programName, reloaded.presets.programName);
    EXPECT_EQ (processor.presets.programDescription, reloaded.presets.programDescription);
    EXPECT_FLOAT_EQ (plainValue (processor, ParamIDs::gain), plainValue (reloaded, ParamIDs::gain));
    return true;
}

TEST_P (StateBlockOverLong, IsRefusedOrLeavesEverySaveLoadable)
{
    const auto& c = GetParam();
    const auto bytes = headed (c.makeText());

    if (! c.accepted)
    {
        expectRefusedLeavingEverything ([&] (HalvaneAudioProcessor& processor) { return loadExactly (bytes, processor); });
        return;
    }

    HalvaneAudioProcessor processor;
    ASSERT_TRUE (loadExactly (bytes, processor));
    EXPECT_EQ (c.nameLength, processor.presets.programName.length());
    EXPECT_EQ (c.descriptionLength, processor.presets.programDescription.length());
    EXPECT_FLOAT_EQ (4.0f, plainValue (processor, ParamIDs::gain));
    ASSERT_TRUE (savesAndLoadsBack (processor));

    const auto widest = juce::String::charToString (0x10fffd);
    processor.presets.programName = juce::String::repeatedString (widest, PresetsHandler::maxProgramNameLength) + "*";
    processor.presets.programDescription = juce::String::repeatedString (widest, PresetsHandler::maxProgramDescriptionLength);
    setPlainValue (processor, ParamIDs::gain, 7.25f);
    EXPECT_TRUE (savesAndLoadsBack (processor));
}

static std::string repeated (const std::string& piece, size_t count)
{
    std::string text;
    text.reserve (piece.size() * count);

    for (size_t i = 0; i < count; ++i)
        text += piece;

    return text;
}

static std::string overLongState (const std::string& rootAttributes, const std::string& children = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <QuarleParams" + rootAttributes + ">"
           + "<PARAM id=\"gain\" value=\"4.0\"/>" + children + "</QuarleParams>";
}

static const std::string cjk { "\xe4\xb8\xad" }; // U+4E2D, three bytes raw, eight as a reference

INSTANTIATE_TEST_SUITE_P (States, StateBlockOverLong, ::testing::Values (
    // 1.8 MB raw; the old program wrote it back as 4.8 MB, which it then refused.
    OverLongCase { "DescriptionOf600000CjkCharacters",
                   [] { return overLongState (" ProgramName=\"n\" ProgramDescription=\"" + repeated (cjk, 600000) + "\""); },
                   true, 1, PresetsHandler::maxProgramDescriptionLength },
    OverLongCase { "NameOf600000CjkCharacters",
                   [] { return overLongState (" ProgramName=\"" + repeated (cjk, 600000) + "\" ProgramDescription=\"d\""); },
                   true, PresetsHandler::maxProgramNameLength, 1 },
    // The mark of a change stays when the name is cut.
    OverLongCase { "LongMarkedName",
                   [] { return overLongState (" ProgramName=\"" + std::string (100000, 'a') + "*\" ProgramDescription=\"d\""); },
                   true, PresetsHandler::maxProgramNameLength + 1, 1 },
    // Both texts as the old program wrote them at their longest: every character a reference.
    OverLongCase { "TextsOfReferencesUpToTheBound",
                   [] { return overLongState (" ProgramName=\"" + repeated ("&#1114109;", 100000) + "\" ProgramDescription=\""
                                              + repeated ("&#1114109;", 300000) + "\""); },
                   true, PresetsHandler::maxProgramNameLength, PresetsHandler::maxProgramDescriptionLength },
    // 3 MB of text carried along: written back as it is, with room left for the longest texts.
    OverLongCase { "LargeForeignAttribute",
                   [] { return overLongState (" ProgramName=\"n\" ProgramDescription=\"d\" notes=\"" + std::string (3000000, 'a') + "\""); },
                   true, 1, 1 },
    // A quote in single quotes is written back as "&quot;": 0.7 MB would become 4.2 MB.
    OverLongCase { "QuotesInASingleQuotedForeignAttribute",
                   [] { return overLongState (" ProgramName='n' notes='" + std::string (700000, '"') + "'"); },
                   false, 0, 0 },
    // Raw characters in a child that names no parameter: 3.9 MB, written back as 10.4 MB.
    OverLongCase { "RawCjkInAForeignChild",
                   [] { return overLongState (" ProgramName=\"n\"", "<Other note=\"" + repeated (cjk, 1300000) + "\"/>"); },
                   false, 0, 0 },
    // Some room, but not enough for the longest texts the user may then give.
    OverLongCase { "ForeignTextThatLeavesTooLittleRoom",
                   [] { return overLongState (" ProgramName=\"n\"", "<Other note=\"" + std::string (3900000, 'a') + "\"/>"); },
                   false, 0, 0 }
), [] (const auto& info) { return std::string (info.param.label); });

TEST (StateBlock, CharactersBeyondUnicodeAreSavedAsReplacementCharactersThatLoad)
{
    // Malformed UTF-8 (a pasted text, a file's name) decodes to such characters; XML has no
    // reference for them.
    HalvaneAudioProcessor source;
    source.presets.programName = "a" + juce::String::charToString (0x110000) + "b*";
    source.presets.programDescription = juce::String::charToString (0x1fffff);

    juce::MemoryBlock block;
    saveStateToBinary (block, source.apvts, source.presets);

    HalvaneAudioProcessor target;
    ASSERT_TRUE (loadStateFromBinary (block.getData(), (int) block.getSize(), target.apvts, target.presets));
    EXPECT_EQ (fromCodePoints ({ 'a', 0xfffd, 'b', '*' }), target.presets.programName);
    EXPECT_EQ (fromCodePoints ({ 0xfffd }), target.presets.programDescription);
}
