#include "processor/StateBlock.h"

#include "processor/NumberText.h"

#include <expat.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
    const juce::Identifier programNameAttribute { "ProgramName" };
    const juce::Identifier programDescriptionAttribute { "ProgramDescription" };
    const juce::Identifier idProperty { "id" };
    const juce::Identifier valueProperty { "value" };
    const juce::Identifier parameterType { "PARAM" };

    /** "VC2!" read as a little-endian 32-bit number. */
    constexpr juce::uint32 stateMagicNumber = 0x21324356;

    /** A state of this effect is about a kilobyte of text with twenty elements two levels deep.
        The bounds keep a hostile file from building a tree without end (the tree and the saving of
        it recurse once per level, and the tree's property lists are searched linearly), while
        taking every shape the earlier loader took: it allowed 4096 '<' in all, so no more elements
        and at most half as many levels. */
    constexpr size_t maxTextBytes = maxStateBlockBytes - 8 - 1; // less the header and the final zero
    constexpr int maxDepth = 2048;
    constexpr int maxElements = 4096;
    constexpr int maxAttributes = 16384;

    //==============================================================================
    /*  The framework's XML writer writes every character that is not printable ASCII as a numeric
        reference, control characters, U+FFFE and U+FFFF included, and its reader read them back.
        XML forbids those characters, so the parser refuses their references. To keep such states
        (a name pasted with a form feed in it, say) loading as before, each such reference is
        rewritten, before parsing, as two allowed characters: a mark from a private-use plane, then
        U+10000 plus the character. A mark of the text itself becomes the mark followed by U+10000.
        After parsing, attribute values turn each pair back; nothing else can hold a reference.
        The rewriting needs no knowledge of where it stands: in a comment or a section of
        character data the text is dropped anyway, and where a reference is not allowed it stays
        an error. */
    constexpr juce::juce_wchar escapeMark = 0xf0000;
    constexpr juce::juce_wchar escapeBase = 0x10000;

    bool isRefusedByTheParser (juce::uint32 c)
    {
        return (c >= 1 && c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            || (c >= 0xd800 && c <= 0xdfff) || c == 0xfffe || c == 0xffff;
    }

    void appendEscaped (std::string& out, juce::uint32 c)
    {
        out += "&#" + std::to_string (escapeMark) + ";&#"
               + std::to_string (escapeBase + (c == escapeMark ? 0 : c)) + ";";
    }

    /** Rewrites the references the parser refuses, and every mark, as described above.
        @returns true when anything was rewritten. */
    bool escapeRefusedCharacters (const char* text, size_t size, std::string& out)
    {
        static const char rawMark[] = "\xf3\xb0\x80\x80"; // the mark in UTF-8
        bool escaped = false;
        out.reserve (size);

        for (size_t i = 0; i < size;)
        {
            if (size - i >= 4 && std::memcmp (text + i, rawMark, 4) == 0)
            {
                appendEscaped (out, escapeMark);
                escaped = true;
                i += 4;
                continue;
            }

            if (text[i] == '&' && i + 2 < size && text[i + 1] == '#')
            {
                // A numeric reference as XML writes it: decimal, or hexadecimal after a small x.
                const bool hex = text[i + 2] == 'x';
                auto j = i + (hex ? 3 : 2);
                const auto firstDigit = j;
                juce::uint32 value = 0;

                for (; j < size; ++j)
                {
                    const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (juce::uint8) text[j])
                                           : (text[j] >= '0' && text[j] <= '9' ? text[j] - '0' : -1);

                    if (digit < 0)
                        break;

                    // Held just above the last code point, so that it cannot wrap round.
                    value = juce::jmin<juce::uint32> (value * (hex ? 16u : 10u) + (juce::uint32) digit, 0x110000);
                }

                if (j > firstDigit && j < size && text[j] == ';'
                    && (isRefusedByTheParser (value) || value == (juce::uint32) escapeMark))
                {
                    appendEscaped (out, value);
                    escaped = true;
                    i = j + 1;
                    continue;
                }
            }

            out += text[i++];
        }

        return escaped;
    }

    /** Turns the pairs made by escapeRefusedCharacters back into their characters.
        @returns false for a mark without its partner, which the rewriting never leaves. */
    bool unescape (const juce::String& value, juce::String& result)
    {
        std::u32string characters;

        for (auto p = value.getCharPointer(); ! p.isEmpty();)
        {
            auto c = p.getAndAdvance();

            if (c == escapeMark)
            {
                const auto partner = p.getAndAdvance();

                if (partner < escapeBase || partner > escapeBase + 0xffff)
                    return false;

                c = partner == escapeBase ? escapeMark : (juce::juce_wchar) (partner - escapeBase);
            }

            characters += (char32_t) c;
        }

        result = juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::CharPointer_UTF32::CharType*> (characters.c_str())));
        return true;
    }

    //==============================================================================
    /** Builds the value tree of a state text from the events of the XML parser, as the framework's
        ValueTree::fromXml builds one from a parsed document (the tag becomes the type, every
        attribute a property, every child element a child tree, text is dropped), except that
        every attribute is taken as text. fromXml decodes an attribute whose name begins "base64:"
        into binary data of the byte count written in its value, trusting that count: a negative
        or huge one makes it allocate without bound. The program writes no such attributes; taken
        as text they are written back unchanged.

        The parser (Expat) reads UTF-8 whatever the declaration says, as the program always did,
        and refuses what is not well-formed: malformed UTF-8, unterminated references, sections
        and comments, an attribute named twice. A state holds no document type, so none is
        accepted, nor the entities only a document type can declare, nor any processing
        instruction besides the leading declaration (which the parser does not report as one).
        Note that the parser turns a literal tab or line break inside an attribute value into a
        space, as XML requires; the program writes them as references, which are kept. */
    class StateTreeBuilder
    {
    public:
        /** @returns the tree, or an invalid tree when the text is refused. */
        static juce::ValueTree build (const std::string& text, bool hasEscapes)
        {
            StateTreeBuilder builder (hasEscapes);
            std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype (&XML_ParserFree)>
                parser (XML_ParserCreate ("UTF-8"), &XML_ParserFree);

            if (parser == nullptr || text.size() > (size_t) std::numeric_limits<int>::max())
                return {};

            builder.parser = parser.get();
            XML_SetUserData (parser.get(), &builder);
            XML_SetElementHandler (parser.get(), startElement, endElement);
            XML_SetStartDoctypeDeclHandler (parser.get(), refuseDoctype);
            XML_SetEntityDeclHandler (parser.get(), refuseEntity);
            XML_SetProcessingInstructionHandler (parser.get(), refuseProcessingInstruction);

            const auto status = XML_Parse (parser.get(), text.data(), (int) text.size(), XML_TRUE);

            if (status != XML_STATUS_OK || builder.refused || ! builder.root.isValid() || ! builder.open.empty())
                return {};

            return builder.root;
        }

    private:
        explicit StateTreeBuilder (bool escapes) : hasEscapes (escapes) {}

        void refuse()
        {
            refused = true;
            XML_StopParser (parser, XML_FALSE);
        }

        void start (const XML_Char* name, const XML_Char** attributes)
        {
            if ((int) open.size() >= maxDepth || ++numElements > maxElements)
                return refuse();

            juce::ValueTree tree { juce::Identifier (juce::String::fromUTF8 (name)) };

            for (auto** a = attributes; *a != nullptr; a += 2)
            {
                if (++numAttributes > maxAttributes)
                    return refuse();

                auto value = juce::String::fromUTF8 (a[1]);

                if (hasEscapes)
                {
                    juce::String unescaped;

                    if (! unescape (value, unescaped))
                        return refuse();

                    value = unescaped;
                }

                tree.setProperty (juce::Identifier (juce::String::fromUTF8 (a[0])), value, nullptr);
            }

            if (open.empty())
                root = tree;
            else
                open.back().appendChild (tree, nullptr);

            open.push_back (tree);
        }

        // The handlers are called from C: nothing may be thrown through them.
        static void XMLCALL startElement (void* self, const XML_Char* name, const XML_Char** attributes)
        {
            auto& builder = *static_cast<StateTreeBuilder*> (self);

            try
            {
                builder.start (name, attributes);
            }
            catch (...)
            {
                builder.refuse();
            }
        }

        static void XMLCALL endElement (void* self, const XML_Char*)
        {
            auto& builder = *static_cast<StateTreeBuilder*> (self);

            if (! builder.open.empty())
                builder.open.pop_back();
        }

        static void XMLCALL refuseDoctype (void* self, const XML_Char*, const XML_Char*, const XML_Char*, int)
        {
            static_cast<StateTreeBuilder*> (self)->refuse();
        }

        static void XMLCALL refuseEntity (void* self, const XML_Char*, int, const XML_Char*, int,
                                          const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
        {
            static_cast<StateTreeBuilder*> (self)->refuse();
        }

        static void XMLCALL refuseProcessingInstruction (void* self, const XML_Char*, const XML_Char*)
        {
            static_cast<StateTreeBuilder*> (self)->refuse();
        }

        XML_Parser parser = nullptr;
        const bool hasEscapes;
        bool refused = false;
        int numElements = 0, numAttributes = 0;
        juce::ValueTree root;
        std::vector<juce::ValueTree> open; // the elements not yet closed, outermost first
    };

    /** Reads the value tree of a state block: the magic number, a positive signed count, then
        min (count, size - 8) bytes of XML text, cut at the first zero byte.
        @returns the tree, or an invalid tree when the block is not a state block. */
    juce::ValueTree readStateTree (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= 8)
            return {};

        const auto* bytes = static_cast<const char*> (data);

        if (juce::ByteOrder::littleEndianInt (bytes) != stateMagicNumber)
            return {};

        const auto count = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

        if (count <= 0)
            return {};

        const auto* text = bytes + 8;
        auto textSize = (size_t) juce::jmin (sizeInBytes - 8, count);

        if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, textSize)))
            textSize = (size_t) (zero - text);

        // White space before the declaration, which XML forbids, was always read past: a file
        // edited by hand with a blank first line still loads.
        while (textSize > 0 && (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n'))
        {
            ++text;
            --textSize;
        }

        if (textSize > maxTextBytes)
            return {};

        std::string escapedText;
        const auto hasEscapes = escapeRefusedCharacters (text, textSize, escapedText);
        return StateTreeBuilder::build (escapedText, hasEscapes);
    }

    /** Gives every stored value that the tree state will read the number its text denotes,
        brought into its parameter's range: NaN becomes the parameter's default, anything beyond an
        end (infinities included) that end. The text is read by readNumber, which gives what the
        framework's reader gives but cannot overflow on a hostile exponent as that one can, and
        the tree gets the number in place of the text, so the framework never reads the text. The
        number is stored as the float that the tree state makes of it, which the writer's text
        brings back exactly. */
    void limitParameterValues (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& state)
    {
        for (auto child : tree)
        {
            auto* parameter = state.getParameter (child.getProperty (idProperty).toString());

            if (parameter == nullptr || ! child.hasProperty (valueProperty))
                continue;

            const auto& stored = child.getProperty (valueProperty);
            auto value = stored.isString() ? readNumber (stored.toString()) : (double) stored;
            const auto& range = parameter->getNormalisableRange();

            if (std::isnan (value))
                value = (double) parameter->convertFrom0to1 (parameter->getDefaultValue());
            else
                value = juce::jlimit ((double) range.start, (double) range.end, value);

            child.setProperty (valueProperty, (double) (float) value, nullptr);
        }
    }

    /** A parameter that no child of the loaded tree names keeps its current value: it gets a
        child of its own holding that value, appended in identifier order. (Left to itself, the
        tree state would append an empty child, which sets the parameter to its default.) */
    void keepValuesOfUnnamedParameters (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& state)
    {
        juce::StringArray named;

        for (const auto& child : tree)
            named.add (child.getProperty (idProperty).toString());

        juce::StringArray unnamed;

        for (auto* parameter : state.processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                if (! named.contains (ranged->paramID))
                    unnamed.add (ranged->paramID);

        unnamed.sort (false);

        for (const auto& id : unnamed)
        {
            juce::ValueTree child (parameterType);
            child.setProperty (idProperty, id, nullptr);
            child.setProperty (valueProperty, (double) state.getRawParameterValue (id)->load(), nullptr);
            tree.appendChild (child, nullptr);
        }
    }

    /** A loaded name cut to what the program can hold: maxProgramNameLength characters, and the
        "*" of a change when the name ends in one. */
    juce::String limitName (const juce::String& name)
    {
        const auto marked = name.endsWithChar ('*');
        const auto unmarked = marked ? name.dropLastCharacters (1) : name;

        if (unmarked.length() <= PresetsHandler::maxProgramNameLength)
            return name;

        return unmarked.substring (0, PresetsHandler::maxProgramNameLength) + (marked ? "*" : "");
    }

    /** Counts what is written to it, and keeps nothing. */
    class ByteCounter final : public juce::OutputStream
    {
    public:
        void flush() override {}
        bool setPosition (juce::int64) override  { return false; }
        juce::int64 getPosition() override       { return numBytes; }

        bool write (const void*, size_t n) override
        {
            numBytes += (juce::int64) n;
            return true;
        }

    private:
        juce::int64 numBytes = 0;
    };

    /** What a save may write into a loaded tree beyond what the tree holds: the name (with its
        "*") and the description at their longest, in their attributes, every character at its
        widest, and each parameter's value written anew (a double's text takes at most 24 bytes,
        and 9 more when its attribute is added). */
    constexpr size_t maxBytesPerCharacter = 10; // "&#1114111;"
    constexpr size_t roomForTheTexts = ((size_t) PresetsHandler::maxProgramNameLength + 1) * maxBytesPerCharacter
                                           + ((size_t) PresetsHandler::maxProgramDescriptionLength) * maxBytesPerCharacter
                                           + sizeof (" ProgramName=\"\" ProgramDescription=\"\"");
    constexpr size_t roomForAValue = 64;

    // The largest state the program writes from a tree of its own is the texts and a kilobyte.
    static_assert (roomForTheTexts < maxTextBytes / 4, "the longest texts must leave the loader's bound far behind");

    /** Whether the program can still save the loaded tree as a state the loader reads, whatever
        the user then sets as name, description and values. Attributes and children that the tree
        carries along are written back, and may grow as they are: the writer escapes each raw
        character beyond ASCII in up to 10 bytes, and a quote within single quotes in 6. */
    bool leavesRoomToSave (const juce::ValueTree& tree, int numParameters)
    {
        auto xml = tree.createXml();
        xml->removeAttribute (programNameAttribute);
        xml->removeAttribute (programDescriptionAttribute);

        ByteCounter counter;
        xml->writeTo (counter, juce::XmlElement::TextFormat().singleLine());

        const auto room = roomForTheTexts + (size_t) numParameters * roomForAValue;
        return (size_t) counter.getPosition() + room <= maxTextBytes;
    }

    /** The text with every character that XML cannot carry, not even as a reference, replaced by
        U+FFFD: one beyond U+10FFFF, which malformed UTF-8 (a pasted text, a file's name) decodes
        to. The writer would write its reference, which no reader takes. */
    juce::String withWritableCharacters (const juce::String& text)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            if ((juce::uint32) *p > 0x10ffff)
            {
                juce::String result;

                for (auto q = text.getCharPointer(); ! q.isEmpty();)
                {
                    const auto c = q.getAndAdvance();
                    result += (juce::uint32) c > 0x10ffff ? (juce::juce_wchar) 0xfffd : c;
                }

                return result;
            }
        }

        return text;
    }

    /** The description of a state that carries none, built around the program name in double
        quotes. The missing space after the full stop is part of the text. */
    juce::String describeUndescribedProgram (const juce::String& programName)
    {
        return juce::String ("Current settings are based on ") + "\"" + programName + "\""
               + ".Click here to enter a description.";
    }
}

void saveStateToBinary (juce::MemoryBlock& destData,
                        juce::AudioProcessorValueTreeState& state,
                        PresetsHandler& presets)
{
    auto copy = state.copyState();

    // Replaced where they stand when the tree already carries them (after a load), appended
    // otherwise.
    copy.setProperty (programNameAttribute, withWritableCharacters (presets.getProgramName()), nullptr);
    copy.setProperty (programDescriptionAttribute, withWritableCharacters (presets.getProgramDescription()), nullptr);

    const auto xml = copy.createXml();
    juce::AudioProcessor::copyXmlToBinary (*xml, destData);
}

bool loadStateFromBinary (const void* data, int sizeInBytes,
                          juce::AudioProcessorValueTreeState& state,
                          PresetsHandler& presets)
{
    auto tree = readStateTree (data, sizeInBytes);

    if (! tree.isValid())
        return false;

    // The type is compared without regard to case: a lower-case tag is a valid state.
    if (! tree.getType().toString().equalsIgnoreCase (state.state.getType().toString()))
        return false;

    // Taken before the tree is installed: it is the tree state's from then on. Texts longer than
    // the program holds are cut.
    const auto name = tree.hasProperty (programNameAttribute) ? limitName (tree[programNameAttribute].toString())
                                                              : juce::String ("(unnamed program)");
    const auto description = tree.hasProperty (programDescriptionAttribute)
                                 ? tree[programDescriptionAttribute].toString().substring (0, PresetsHandler::maxProgramDescriptionLength)
                                 : describeUndescribedProgram (name);

    limitParameterValues (tree, state);
    keepValuesOfUnnamedParameters (tree, state);

    // Whatever the program writes, it must read: a tree whose save would not load is refused.
    if (! leavesRoomToSave (tree, state.processor.getParameters().size()))
        return false;

    // Installs the tree under the tree state's lock and clears the undo history. The parameters
    // follow at once, and each change reaches the listeners on this thread.
    state.replaceState (tree);

    // Set after the parameters, replacing the "*" that their changes appended.
    presets.setProgramName (name);
    presets.setProgramDescription (description, true);

    return true;
}
