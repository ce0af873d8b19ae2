#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/PresetsHandler.h"

/*  The effect's saved state, as the host keeps it and as preset files hold it:

        bytes 0-3   "VC2!" (0x21324356 little-endian)
        bytes 4-7   N = size - 9, unsigned 32-bit little-endian
        bytes 8...  N bytes of single-line UTF-8 XML: the declaration, a space, then the parameter
                    tree (one PARAM child per parameter) with the attributes ProgramName and
                    ProgramDescription
        last byte   0, not counted in N
*/

/** The largest state block that loadStateFromBinary accepts, in bytes: the 8-byte header, at most
    4 MiB of XML text and the terminating zero. The loader refuses longer text; a longer block it
    accepts differs only by bytes it skips (white space before the declaration, anything after the
    zero), which no save writes. So whoever reads a state block from outside (a preset file) needs
    to read no more than this, and may refuse anything larger. */
constexpr size_t maxStateBlockBytes = 8 + 4 * 1024 * 1024 + 1;

/** Replaces destData with the state block of the current parameters, program name and description. */
void saveStateToBinary (juce::MemoryBlock& destData,
                        juce::AudioProcessorValueTreeState& state,
                        PresetsHandler& presets);

/** Applies a state block: installs its parameter tree (clearing the undo history), then sets the
    program name and description from it.
    @returns true when the block was a state of this effect and was applied; false, with parameters,
             name, description and undo history left exactly as they were, otherwise. */
bool loadStateFromBinary (const void* data, int sizeInBytes,
                          juce::AudioProcessorValueTreeState& state,
                          PresetsHandler& presets);
