// The shared integer conversion against a reference built on std::from_chars: optional leading
// blanks, then a signed decimal within 32 bits, or "$", "x", "X", "0x", "0X" and one to eight
// hexadecimal digits taken as a two's-complement value; nothing after the digits.
#include "shell/IntegerConversion.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

// Fails on empty text, so a bare "$" or "-" is refused.
bool AllOf(std::string_view text, bool (*digit)(char))
{
    for (char c : text)
        if (!digit(c))
            return false;
    return !text.empty();
}

bool IsDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool IsHexDigit(char c)
{
    return IsDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::optional<std::int32_t> Reference(std::string_view text)
{
    while (!text.empty() && text[0] == ' ')
        text.remove_prefix(1);
    std::string_view hex;
    bool isHex = false;
    if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X')) {
        hex = text.substr(1);
        isHex = true;
    } else if (text.starts_with("0x") || text.starts_with("0X")) {
        hex = text.substr(2);
        isHex = true;
    }
    if (isHex) {
        // The length counts leading zeros too: "$000000001" has nine digits and is refused. Eight
        // digits fill at most 32 bits, so the conversion below cannot overflow.
        if (hex.size() > 8 || !AllOf(hex, IsHexDigit))
            return std::nullopt;
        std::uint32_t value = 0;
        std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
        // "$FFFFFFFF" becomes -1.
        return static_cast<std::int32_t>(value);
    }
    bool negative = false;
    // At most one sign is taken off, so "+-1" and "-$1" fail the digit test.
    if (text.starts_with('+') || text.starts_with('-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (!AllOf(text, IsDecimalDigit))
        return std::nullopt;
    // Zeros go before the length test, so "00000000012" still converts; one digit stays, so "000"
    // reads as 0.
    while (text.size() > 1 && text[0] == '0')
        text.remove_prefix(1);
    // Ten digits reach at most 9999999999, which fits 64 bits, so neither the conversion nor the
    // negation overflows.
    if (text.size() > 10)
        return std::nullopt;
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (negative)
        value = -value;
    // Tested after the sign is applied: "-2147483648" passes, "2147483648" does not.
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Both sides must agree on refusal as well as on the value.
    if (ConvertInteger(text) != Reference(text))
        std::abort();
    return 0;
}
