/*
 * These tests hold readNumber to the framework's String::getDoubleValue, wherever that reader
 * behaves well, and to hand-written values where it overflows. Two tests use the framework as the
 * reference: one over a fixed list of texts and long digit runs, and one over every combination of
 * sign, mantissa, exponent and trailing text. A parameterised test covers the overflow texts. All
 * of them compare through readsTheSame, which demands the same bits, so a sign of zero or a
 * last-bit difference counts as a failure.
 */
#include <gtest/gtest.h>

#include "processor/NumberText.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
    /** Same double, bit for bit (so -0 differs from 0), or both NaN. */
    ::testing::AssertionResult readsTheSame (const juce::String& text, double expected, double actual)
    {
        // memcmp compares the bit patterns, so 0.0 against -0.0 fails here although == would
        // accept it. NaN is handled first because two NaNs never compare equal and may carry
        // different payload bits.
        if ((std::isnan (expected) && std::isnan (actual)) || std::memcmp (&expected, &actual, sizeof (double)) == 0)
            return ::testing::AssertionSuccess();

        // Twenty decimal places make a difference in the last bits visible in the failure message.
        return ::testing::AssertionFailure() << "\"" << text << "\": " << juce::String (expected, 20)
                                             << " expected, read as " << juce::String (actual, 20);
    }

    /** Texts on which the framework's reader is free of fault: exponents within an int, and no
        more than a thousand digits before the point. */
    const char* const frameworkTexts[] = {
        "", " ", "0", "-0", "+0", "-0.0", "0.0", "000.000", "1", "-1", "+1.5", ".5", "-.5", "5.", ".", "-", "+", "-.",
        "e5", "-e5", "1e5", "1E5", "1e+5", "1e-5", "1e", "1e+", "1e-", "1ex", "1e5.5", "1.2.3", "--1", "+-1", "-+1", " - 1",
        "0e400", "0.e400", "-0e400", "0e-400", ".0e-400", "1e308", "1.7976931348623157e308", "1.7976931348623159e308",
        "2e308", "1e309", "1e310", "-1e310", "1e-307", "1e-308", "1e-309", "4.9e-324", "2e-324", "1000000000e-320",
        "0.000001e310", "123456789012345678", "1234567890123456789", "123456789012345678901234567890",
        "123456789012345678.9", "1234567890123456789.5e-10", "0.123456789012345678912345",
        "0.1000000000000000055511151231257827", "9007199254740993", "00000000000000000000001",
        "0.000000000000000000001", "1e0000000000000000000000005", "1e999999999", "1e-999999999",
        "-1e999999999", "12345678901234567890e999999990",
        " \t\n\r\v\f 42", "\xc2\xa0" "42", "\xe3\x80\x80" "42", "42\xc2\xa0",
        "nan", "NaN", "nAn", "-nan", "+nan", "nanx", "na", "n", "-n", "NAN(123)",
        "inf", "-inf", "+INF", "Infinity", "-infinity", "in", "i", "-i", "iNf",
        "0x10", "0X1p3", "-0x1.8p3", "1,5", "1_000", "12abc", "25.5dB", "\xe2\x80\x94" "1", "1\xe2\x80\x94" "2",
        "0.1", "0.2", "0.3", "-21.69999885559082", "18.5", "1e-5", "1.0e6", "3.4028234663852886e38",
    };
}

TEST (NumberText, ReadsEveryTextAsTheFrameworksReaderDoes)
{
    for (const auto* text : frameworkTexts)
    {
        const auto s = juce::String::fromUTF8 (text);
        // Texts are decoded as UTF-8 because some of them hold multi-byte characters. Each is then
        // read by both readers, with the framework's result as the expected value.
        EXPECT_TRUE (readsTheSame (s, s.getDoubleValue(), readNumber (s)));
    }

    // One number longer than the significant digits kept, and one with a thousand digits.
    for (const auto& s : { juce::String::repeatedString ("9", 400), "1" + juce::String::repeatedString ("0", 999),
                           "0." + juce::String::repeatedString ("3", 1000), juce::String::repeatedString ("7", 300) + "e-300" })
        EXPECT_TRUE (readsTheSame (s, s.getDoubleValue(), readNumber (s)));
}

// Any number of leading characters from the ending list (such as "x", " 1" or ".5") tests where
// reading stops after a complete number.
TEST (NumberText, ReadsEveryCombinationOfSignDigitsExponentAndEndingAsTheFrameworksReaderDoes)
{
    const char* const signs[] = { "", "-", "+", " ", "\t-" };
    const char* const mantissas[] = { "0", "1", "9", "12.5", "0.001", ".5", "5.", "00.000",
                                      "123456789012345678901", "0.000000000000000000000123",
                                      "99999999999999999999999", "4.9406564584124654", "2.2250738585072014" };
    const char* const exponents[] = { "", "e0", "e-5", "E+17", "e300", "e307", "e308", "e309", "e-300", "e-307",
                                      "e-308", "e-309", "e-320", "e-324", "e-330", "E-400", "e400", "e-2147483",
                                      "e", "e-", "e999999999", "e-999999999" };
    const char* const endings[] = { "", "x", " 1", "e", ".5", "e5" };
    int numCompared = 0;

    for (const auto* sign : signs)
        for (const auto* mantissa : mantissas)
            for (const auto* exponent : exponents)
                for (const auto* ending : endings)
                {
                    // For example, "\t-" + "12.5" + "e-5" + "x" gives "\t-12.5e-5x".
                    const auto s = juce::String (sign) + mantissa + exponent + ending;
                    EXPECT_TRUE (readsTheSame (s, s.getDoubleValue(), readNumber (s)));
                    ++numCompared;
                }

    // 5 signs × 13 mantissas × 22 exponents × 6 endings = 8580 comparisons, so shortening any list
    // fails this check.
    EXPECT_EQ (5 * 13 * 22 * 6, numCompared);
}

/** Texts on which the framework's reader overflows an int, or writes a garbled exponent: each
    reads as the number it denotes, where a double cannot hold it the infinity or the zero. */
struct OverflowCase
{
    const char* label;
    juce::String text;
    double expected;

    friend void PrintTo (const OverflowCase& row, std::ostream* os) { *os << row.label; }
};

class NumberTextOverflow : public ::testing::TestWithParam<OverflowCase> {};

// The expected value is written by hand here, since the framework's own reader cannot serve as the
// reference for these texts.
TEST_P (NumberTextOverflow, ReadsAsTheNumberItDenotes)
{
    const auto& c = GetParam();
    EXPECT_TRUE (readsTheSame (c.text, c.expected, readNumber (c.text)));
}

static constexpr auto infinity = std::numeric_limits<double>::infinity();

// Worked cases: "1" followed by 1018 zeros is 1e1018, which is beyond the largest double, so it
// reads as infinity. "2" followed by 4999 zeros is 2e4999, and with e-4998 it comes back to
// exactly 20. "-1e-99999999999" must give -0.0, which readsTheSame tells apart from 0.0.
INSTANTIATE_TEST_SUITE_P (Texts, NumberTextOverflow, ::testing::Values (
    OverflowCase { "HugeExponent", "1e99999999999", infinity },
    OverflowCase { "HugeExponentOfANegativeNumber", "-2.5e99999999999", -infinity },
    OverflowCase { "HugeNegativeExponent", "1e-99999999999", 0.0 },
    OverflowCase { "HugeNegativeExponentOfANegativeNumber", "-1e-99999999999", -0.0 },
    OverflowCase { "ExponentJustPastTheLargestInt", "1e2147483648", infinity },
    OverflowCase { "ExponentPastTheLargestIntWithTheDigits", "1234567890123456789012345e2147483645", infinity },
    OverflowCase { "NegativeExponentPastTheSmallestInt", "1e-2147483649", 0.0 },
    OverflowCase { "ExponentOfFiveThousandDigits", "1e" + juce::String::repeatedString ("9", 5000), infinity },
    OverflowCase { "NegativeExponentOfFiveThousandDigits", "-1e-" + juce::String::repeatedString ("9", 5000), -0.0 },
    OverflowCase { "ZeroWithAHugeExponent", "0e99999999999", infinity }, // as "0e400" reads
    OverflowCase { "FiveThousandDigits", juce::String::repeatedString ("9", 5000), infinity },
    OverflowCase { "ThousandAndNineteenDigits", "1" + juce::String::repeatedString ("0", 1018), infinity },
    OverflowCase { "FiveThousandDigitsOfANegativeNumber", "-" + juce::String::repeatedString ("7", 5000), -infinity },
    OverflowCase { "FiveThousandDigitsBroughtBackByTheExponent",
                   "2" + juce::String::repeatedString ("0", 4999) + "e-4998", 20.0 },
    OverflowCase { "ManyDigitsAndAHugeNegativeExponent",
                   juce::String::repeatedString ("5", 3000) + "e-2147483648", 0.0 }
), [] (const auto& info) { return std::string (info.param.label); });
