#pragma once

#include <cctype>
#include <sstream>
#include <string>

/** Turns free text into a parameterised test's name, which may hold only letters, digits and
    underscores: words are joined with capitals ("Undo button" gives "UndoButton"), a minus sign
    becomes "Minus" and a decimal point "Point" ("-0.5" gives "Minus0Point5").
*/
inline std::string toTestName (const std::string& text)
{
    std::string name;
    bool startOfWord = true;

    for (const auto c : text)
    {
        if (std::isalnum ((unsigned char) c))
        {
            name += startOfWord ? (char) std::toupper ((unsigned char) c) : c;
            startOfWord = false;
        }
        else
        {
            if (c == '-')
                name += "Minus";
            else if (c == '.')
                name += "Point";
            else if (c == '%')
                name += "Percent";

            startOfWord = true;
        }
    }

    return name.empty() ? "Empty" : name;
}

/** The same for a number, written as std::ostream writes it ("0.5" gives "0Point5"). */
template <typename Number>
std::string toTestName (Number value)
{
    std::ostringstream text;
    text << value;
    return toTestName (text.str());
}
