/*
 * Turns numbers and texts into single CSV fields. A text is first tested for looking like a
 * formula, then prefixed if needed, and only the result is examined for quoting. Delimiters
 * between fields are left to the caller.
 */
#include "shell/CsvFields.h"

#include <array>
#include <charconv>
#include <cmath>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A decimal number and nothing else: an optional sign, digits with an optional fraction (or a
// fraction alone) and an optional exponent.
bool IsDecimalNumber(std::string_view text)
{
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && IsDigit(text[i]))
            ++i;
        return i > start;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    bool mantissa = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        // digits() must come first, so that the fraction is consumed even when whole digits were
        // found. This accepts "5." and ".5" but not ".".
        mantissa = digits() || mantissa;
    }
    if (!mantissa)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    return i == text.size();
}

// Whether a spreadsheet could take the text for a formula.
bool MayBeFormula(std::string_view text)
{
    if (text.empty() || std::string_view("=+-@\t\r").find(text.front()) == std::string_view::npos)
        return false;
    return text != "-" && !IsDecimalNumber(text);
}

} // namespace

std::string CsvNumber(std::optional<double> value)
{
    if (!value || !std::isfinite(*value))
        return {};
    // The shortest form of a double needs at most 24 characters, as in -2.2250738585072014e-308,
    // so the conversion cannot run out of room.
    std::array<char, 32> buffer {};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), *value);
    return std::string(buffer.data(), result.ptr);
}

std::string CsvText(std::string_view text)
{
    const bool formula = MayBeFormula(text);
    if (!formula && text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    // The apostrophe goes in before the quoting, so it ends up inside the quotes: =A1,B1 becomes
    // "'=A1,B1".
    std::string field = formula ? "'" : "";
    field += text;
    if (field.find_first_of(",\"\r\n") == std::string::npos)
        return field;
    std::string quoted = "\"";
    for (char c : field) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}
