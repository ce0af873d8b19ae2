#include "processor/NumberText.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace
{
    /** The C locale, for strtod_l: the point is the decimal separator whatever the user's locale. */
    locale_t getCLocale() noexcept
    {
        static const locale_t cLocale = newlocale (LC_ALL_MASK, "C", (locale_t) nullptr);
        return cLocale;
    }

    bool isLetter (juce::juce_wchar c, char lowerCase) noexcept
    {
        return c == (juce::juce_wchar) lowerCase || c == (juce::juce_wchar) (lowerCase - 'a' + 'A');
    }
}

double readNumber (const juce::String& text) noexcept
{
    constexpr auto infinity = std::numeric_limits<double>::infinity();

    // The framework's limits: 17 digits and one more for rounding; an exponent beyond these ends
    // gives infinity or zero without conversion.
    constexpr int maxSignificantDigits = 18;
    constexpr int largestExponent = std::numeric_limits<double>::max_exponent10 + 1;
    constexpr int smallestExponent = std::numeric_limits<double>::min_exponent10 - 1;

    // Exponents are held at this bound while they are read, far beyond both ends above and beyond
    // the digits a text can hold, so nothing overflows and the reading does not change.
    constexpr juce::int64 exponentBound = (juce::int64) 1 << 40;

    auto t = text.getCharPointer();
    t.incrementToEndOfWhitespace();

    // "-", the significant digits, ".", "e-", three exponent digits and the terminating zero.
    char buffer[maxSignificantDigits + 8] = {};
    size_t length = 0;
    bool isNegative = false;

    if (*t == '-')
    {
        isNegative = true;
        buffer[length++] = '-';
        ++t;
    }
    else if (*t == '+')
    {
        ++t;
    }

    if (isLetter (*t, 'n'))
        return isLetter (t[1], 'a') && isLetter (t[2], 'n') ? std::numeric_limits<double>::quiet_NaN() : 0.0;

    if (isLetter (*t, 'i'))
        return isLetter (t[1], 'n') && isLetter (t[2], 'f') ? (isNegative ? -infinity : infinity) : 0.0;

    int numSignificantDigits = 0;
    juce::int64 extraExponent = 0; // digits before the point that are not kept
    bool decimalPointFound = false, leadingZeros = false;

    for (;;)
    {
        if (t.isDigit())
        {
            const auto digit = (int) t.getAndAdvance() - '0';

            if (decimalPointFound)
            {
                if (numSignificantDigits >= maxSignificantDigits)
                    continue;
            }
            else
            {
                if (numSignificantDigits >= maxSignificantDigits)
                {
                    extraExponent = std::min (extraExponent + 1, exponentBound);
                    continue;
                }

                if (numSignificantDigits == 0 && digit == 0)
                {
                    leadingZeros = true;
                    continue;
                }
            }

            buffer[length++] = (char) ('0' + digit);
            ++numSignificantDigits;
        }
        else if (! decimalPointFound && *t == '.')
        {
            ++t;
            buffer[length++] = '.';
            decimalPointFound = true;
        }
        else
        {
            break;
        }
    }

    if (! leadingZeros && numSignificantDigits == 0)
        return 0.0;

    const auto hasExponent = *t == 'e' || *t == 'E';
    auto exponent = extraExponent;

    if (hasExponent)
    {
        ++t;
        auto isPositive = true;

        if (*t == '-')
        {
            isPositive = false;
            ++t;
        }
        else if (*t == '+')
        {
            ++t;
        }

        juce::int64 written = 0;

        while (t.isDigit())
            written = std::min (written * 10 + ((int) t.getAndAdvance() - '0'), exponentBound);

        exponent += isPositive ? written : -written;
    }

    if (hasExponent || exponent > 0)
    {
        buffer[length++] = 'e';

        if (exponent < 0)
        {
            if (exponent < smallestExponent)
                return isNegative ? -0.0 : 0.0;

            buffer[length++] = '-';
            exponent = -exponent;
        }
        else if (exponent > largestExponent)
        {
            return isNegative ? -infinity : infinity;
        }

        buffer[length++] = (char) ('0' + exponent / 100);
        buffer[length++] = (char) ('0' + exponent / 10 % 10);
        buffer[length++] = (char) ('0' + exponent % 10);
    }

    const auto cLocale = getCLocale();

    // Only without memory for a locale: not a number, which every caller replaces by a default.
    if (cLocale == (locale_t) nullptr)
        return std::numeric_limits<double>::quiet_NaN();

    return strtod_l (buffer, nullptr, cLocale);
}
