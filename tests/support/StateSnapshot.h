#pragma once

#include "processor/PluginProcessor.h"

#include <cstring>
#include <ostream>
#include <vector>

/** Everything that loading a state may change: each parameter's normalised value, the program
    name and description, and the undo history. A load that is rejected must leave all of it as
    it was; the state tests and the fuzz target both hold the processor to that.
*/
struct StateSnapshot
{
    std::vector<float> values;
    juce::String name, description;
    bool canUndo = false;
    juce::StringArray undoDescriptions;

    static StateSnapshot of (HalvaneAudioProcessor& processor)
    {
        StateSnapshot s;

        for (auto* parameter : processor.getParameters())
            s.values.push_back (parameter->getValue());

        s.name = processor.presets.programName;
        s.description = processor.presets.programDescription;
        s.canUndo = processor.undoManager.canUndo();
        s.undoDescriptions = processor.undoManager.getUndoDescriptions();
        return s;
    }

    /** Values are compared bit for bit, so that a NaN written over a NaN still counts as a change
        and -0 differs from 0. */
    bool operator== (const StateSnapshot& other) const
    {
        return values.size() == other.values.size()
            && std::memcmp (values.data(), other.values.data(), values.size() * sizeof (float)) == 0
            && name == other.name && description == other.description
            && canUndo == other.canUndo && undoDescriptions == other.undoDescriptions;
    }

    bool operator!= (const StateSnapshot& other) const { return ! operator== (other); }

    friend void PrintTo (const StateSnapshot& s, std::ostream* os)
    {
        *os << "values {";

        for (size_t i = 0; i < s.values.size(); ++i)
            *os << (i == 0 ? " " : ", ") << s.values[i];

        *os << " }, name \"" << s.name << "\", description \"" << s.description << "\", "
            << (s.canUndo ? "undo: " : "no undo: ") << s.undoDescriptions.joinIntoString ("; ");
    }
};
