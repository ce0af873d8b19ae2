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

    /** Reads the XML text of a state block: the magic number, a positive signed count, then
        min (count, size - 8) bytes of UTF-8 up to the first zero byte.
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

        // Copied with a terminating zero: the UTF-8 decoder looks past a multi-byte lead byte for
        // continuation bytes, and at the end of the text that must not be the byte after the block.
        const auto textSize = (size_t) juce::jmin (sizeInBytes - 8, count);
        juce::HeapBlock<char> textCopy (textSize + 1, true);
        std::memcpy (textCopy.get(), bytes + 8, textSize);
        const juce::String text (juce::CharPointer_UTF8 (textCopy.get()));

        // A state never holds a document type declaration, and the reader expands the entities
        // of one without bound (an entity may name itself).
        if (text.contains ("<!DOCTYPE"))
            return {};

        if (text.retainCharacters ("<").length() > maxMarkupCharacters)
            return {};

        return juce::parseXML (text);
    }

    /** A value tree has no text nodes; the framework drops them when it builds the tree, so drop
        them first, at every level. */
    void removeTextElements (juce::XmlElement& element)
    {
        element.deleteAllTextElements();

        for (auto* child : element.getChildIterator())
            removeTextElements (*child);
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
    const auto copy = state.copyState();
    const auto xml = copy.createXml();

    // Replaced where they stand when the tree already carries them (after a load).
    xml->setAttribute (programNameAttribute, presets.programName);
    xml->setAttribute (programDescriptionAttribute, presets.programDescription);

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

    removeTextElements (*xml);
    auto tree = juce::ValueTree::fromXml (*xml);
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
