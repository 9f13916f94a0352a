/*
 * Skips leading blanks, lets the prefix choose between hexadecimal and decimal, and hands over the
 * rest; either converter refuses the whole text at the first foreign character. Only the decimal
 * one knows signs, so "-$10" and "$-10" both fail.
 */
#include "shell/IntegerConversion.h"

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::int32_t> ConvertHex(std::string_view digits)
{
    // Eight digits fill exactly 32 bits, so the sum below cannot overflow; a bare "$" or "0x"
    // fails here as empty.
    if (digits.empty() || digits.size() > 8)
        return std::nullopt;
    std::uint32_t value = 0;
    for (char c : digits) {
        const int v = HexValue(c);
        if (v < 0)
            return std::nullopt;
        value = value * 16u + static_cast<std::uint32_t>(v);
    }
    return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> ConvertDecimal(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    // The negative range reaches one further, so "-2147483648" converts and "2147483648" does not.
    // Checking after each digit also keeps the 64-bit value from overflowing on long input.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > limit)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

} // namespace

std::optional<std::int32_t> ConvertInteger(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(start);
    if (text[0] == '$' || text[0] == 'x' || text[0] == 'X')
        return ConvertHex(text.substr(1));
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return ConvertHex(text.substr(2));
    return ConvertDecimal(text);
}
