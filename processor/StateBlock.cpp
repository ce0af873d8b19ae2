#include "processor/StateBlock.h"

#include <cmath>

namespace
{
    const juce::Identifier programNameAttribute { "ProgramName" };
    const juce::Identifier programDescriptionAttribute { "ProgramDescription" };
    const juce::Identifier idProperty { "id" };
    const juce::Identifier valueProperty { "value" };
    const juce::Identifier parameterType { "PARAM" };

    /** "VC2!" read as a little-endian 32-bit number. */
    constexpr juce::uint32 stateMagicNumber = 0x21324356;

    /** A state of this effect holds about twenty elements. The XML reader and the tree built from
        it recurse once per nesting level, so a hostile file nested thousands deep would overflow
        the stack; every element needs a '<', so capping those caps the depth. */
    constexpr int maxMarkupCharacters = 4096;

    /** True when the bytes up to the first zero (or the end) are well-formed UTF-8 as RFC 3629
        defines it: no stray continuation bytes, no truncated sequences, no overlong forms (such
        as 0xC0 0x80 for a zero), no surrogates, nothing above U+10FFFF. The framework's decoder
        is more lenient and would turn such bytes into characters that it cannot write back. */
    bool isWellFormedUtf8 (const juce::uint8* bytes, size_t numBytes)
    {
        for (size_t i = 0; i < numBytes && bytes[i] != 0;)
        {
            const auto lead = bytes[i];
            int numContinuations = 0;
            juce::uint8 secondMin = 0x80, secondMax = 0xbf; // allowed range of the second byte

            if (lead >= 0x80)
            {
                if (lead >= 0xc2 && lead <= 0xdf)
                {
                    numContinuations = 1;
                }
                else if (lead >= 0xe0 && lead <= 0xef)
                {
                    numContinuations = 2;
                    secondMin = lead == 0xe0 ? 0xa0 : 0x80; // shorter forms exist
                    secondMax = lead == 0xed ? 0x9f : 0xbf; // surrogates
                }
                else if (lead >= 0xf0 && lead <= 0xf4)
                {
                    numContinuations = 3;
                    secondMin = lead == 0xf0 ? 0x90 : 0x80; // shorter forms exist
                    secondMax = lead == 0xf4 ? 0x8f : 0xbf; // above U+10FFFF
                }
                else
                {
                    return false;
                }
            }

            if (numBytes - i <= (size_t) numContinuations)
                return false;

            for (int k = 1; k <= numContinuations; ++k)
            {
                const auto b = bytes[i + (size_t) k];

                if (k == 1 ? (b < secondMin || b > secondMax) : (b < 0x80 || b > 0xbf))
                    return false;
            }

            i += (size_t) numContinuations + 1;
        }

        return true;
    }

    /** Reads the XML text of a state block: the magic number, a positive signed count, then
        min (count, size - 8) bytes of well-formed UTF-8 up to the first zero byte.
        @returns the parsed document, or null when the block is not a state block. */
    std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= 8)
            return {};

        const auto* bytes = static_cast<const char*> (data);

        if (juce::ByteOrder::littleEndianInt (bytes) != stateMagicNumber)
            return {};

        const auto count = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

        if (count <= 0)
            return {};

        // Copied with a terminating zero, and checked: the UTF-8 decoder and the XML reader step
        // over as many bytes as a lead byte announces, so a truncated or malformed sequence would
        // make them read past the zero and past the block. The program itself writes plain ASCII.
        const auto textSize = (size_t) juce::jmin (sizeInBytes - 8, count);
        juce::HeapBlock<char> textCopy (textSize + 1, true);

        if (textCopy == nullptr)
            return {};

        std::memcpy (textCopy.get(), bytes + 8, textSize);

        if (! isWellFormedUtf8 (reinterpret_cast<const juce::uint8*> (textCopy.get()), textSize))
            return {};

        const juce::String text (juce::CharPointer_UTF8 (textCopy.get()));

        // A state holds no document type declaration and no processing instruction besides the
        // leading declaration. The reader expands the entities of a document type without bound
        // (an entity may name itself), and it never gets past a processing instruction that is
        // followed by text inside an element.
        if (text.contains ("<!DOCTYPE"))
            return {};

        if (const auto body = text.trimStart();
            (body.startsWith ("<?xml") ? body.fromFirstOccurrenceOf ("?>", false, false) : body).contains ("<?"))
            return {};

        if (text.retainCharacters ("<").length() > maxMarkupCharacters)
            return {};

        return juce::parseXML (text);
    }

    /** Builds the value tree of a document as the framework's ValueTree::fromXml does (the tag
        becomes the type, every attribute a property, every child element a child tree, text is
        dropped), except that every attribute is taken as text. fromXml decodes an attribute whose
        name begins "base64:" into binary data of the byte count written in its value, trusting
        that count: a negative or huge one makes it allocate without bound. The program writes no
        such attributes; taken as text they are written back unchanged.
        @returns an invalid tree when an element names an attribute twice (not well-formed: the
                 tree would keep one value and the document another). */
    juce::ValueTree buildTree (const juce::XmlElement& element)
    {
        juce::ValueTree tree (element.getTagName());

        for (int i = 0; i < element.getNumAttributes(); ++i)
        {
            const juce::Identifier name (element.getAttributeName (i));

            if (tree.hasProperty (name))
                return {};

            tree.setProperty (name, element.getAttributeValue (i), nullptr);
        }

        for (auto* child : element.getChildIterator())
        {
            if (child->isTextElement())
                continue;

            auto childTree = buildTree (*child);

            if (! childTree.isValid())
                return {};

            tree.appendChild (childTree, nullptr);
        }

        return tree;
    }

    /** Brings every stored parameter value that the tree state will read into its parameter's
        range: NaN becomes the parameter's default, anything beyond an end (infinities included)
        that end. The framework would clamp finite values the same way, but NaN and infinity would
        pass into the parameter and on into the processing chain. */
    void limitParameterValues (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& state)
    {
        for (auto child : tree)
        {
            auto* parameter = state.getParameter (child.getProperty (idProperty).toString());

            if (parameter == nullptr || ! child.hasProperty (valueProperty))
                continue;

            // The same reading of the stored text that the tree state makes.
            const auto value = (double) child.getProperty (valueProperty);
            const auto& range = parameter->getNormalisableRange();

            if (std::isnan (value))
                child.setProperty (valueProperty, (double) parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
            else if (value < (double) range.start)
                child.setProperty (valueProperty, (double) range.start, nullptr);
            else if (value > (double) range.end)
                child.setProperty (valueProperty, (double) range.end, nullptr);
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
    copy.setProperty (programNameAttribute, presets.getProgramName(), nullptr);
    copy.setProperty (programDescriptionAttribute, presets.getProgramDescription(), nullptr);

    const auto xml = copy.createXml();
    juce::AudioProcessor::copyXmlToBinary (*xml, destData);
}

bool loadStateFromBinary (const void* data, int sizeInBytes,
                          juce::AudioProcessorValueTreeState& state,
                          PresetsHandler& presets)
{
    const auto xml = readStateXml (data, sizeInBytes);

    if (xml == nullptr)
        return false;

    // The tag is compared without regard to case. Not with hasTagName(): that asserts on a match
    // that differs in case, which is a valid state here.
    if (! xml->getTagName().equalsIgnoreCase (state.state.getType().toString()))
        return false;

    auto tree = buildTree (*xml);

    if (! tree.isValid())
        return false;

    limitParameterValues (tree, state);
    keepValuesOfUnnamedParameters (tree, state);

    // Installs the tree under the tree state's lock and clears the undo history. The parameters
    // follow at once, and each change reaches the listeners on this thread.
    state.replaceState (tree);

    // Set after the parameters, replacing the "*" that their changes appended.
    const auto name = xml->hasAttribute (programNameAttribute) ? xml->getStringAttribute (programNameAttribute)
                                                                : juce::String ("(unnamed program)");
    presets.setProgramName (name);

    const auto description = xml->hasAttribute (programDescriptionAttribute)
                                 ? xml->getStringAttribute (programDescriptionAttribute)
                                 : describeUndescribedProgram (name);
    presets.setProgramDescription (description, true);

    return true;
}
