#pragma once

#include <juce_core/juce_core.h>

/** Reads a number from text that comes from outside the program (a state block, a preset file,
    the settings file), giving the same double as the framework's String::getDoubleValue for every
    text that it reads without fault, and never overflowing:

    - leading white space is skipped (as the framework does, by the C library's iswspace), then an
      optional sign;
    - "nan" or "inf" in any case, whatever follows, read as NaN and as the signed infinity; any other
      text that begins with "n" or "i" reads as 0;
    - then digits with at most one decimal point, and an optional exponent; everything after them
      is ignored. A text without a digit reads as 0, and so does a hexadecimal one ("0x10": the
      digits stop at the "x"). Only the first 18 significant digits count, as in the framework;
      the rest only move the decimal point;
    - an exponent beyond the reach of a double gives the signed infinity, or 0 for a negative one,
      as the framework gives for "1e400" and "1e-400", however many digits it has (where the
      framework's int overflows); a number written with more than a thousand digits before its
      point is the infinity it denotes (the framework there writes a garbled exponent).

    The digits kept and the exponent are converted by strtod in the C locale, as the framework
    converts them, so the rounding is the same. */
double readNumber (const juce::String& text) noexcept;
