#pragma once

#include <juce_core/juce_core.h>

/** Why file cannot be read as a plain file of at most maxBytes, in a few words that follow a
    colon: "it is a FIFO, not a plain file", "it is larger than 4.0 MB", or the system's reason
    ("No such file or directory", "Permission denied"). Empty when it is such a file, links
    followed. Nothing is opened, so a FIFO or a device cannot make the check wait. */
juce::String findWhyNotAPlainFile (const juce::File& file, juce::int64 maxBytes);
