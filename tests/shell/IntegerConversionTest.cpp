/*
 * Pins down which texts count as a 32-bit integer and which give no value. Decimal digits may have
 * a sign; hexadecimal ones follow $, x or 0x and may not. Blanks are skipped before the number
 * only, and a single character left over after it rejects the whole text.
 */
#include "shell/IntegerConversion.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(IntegerConversion, AcceptsAndRejects)
{
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::int32_t> want;
    };
    // Decimal input is limited by value, hexadecimal input by its count of digits: fifteen decimal
    // digits with leading zeros still give 12, but $000000001 has nine digits and is rejected
    // although its value is 1. Eight hexadecimal digits fill the 32 bits, so $FFFFFFFF is read as
    // 4294967295 - 4294967296 = -1.
    const Case cases[] = {
        { "plain", "166", 166 },
        { "leading blanks", "   42", 42 },
        { "plus sign", "+7", 7 },
        { "minus sign", "-3", -3 },
        { "leading zeros", "000000000000012", 12 },
        { "largest", "2147483647", 2147483647 },
        { "smallest", "-2147483648", INT32_MIN },
        { "dollar hex", "$1F", 31 },
        { "x hex", "xff", 255 },
        { "X hex", "XFF", 255 },
        { "0x hex", "0x10", 16 },
        { "0X hex", "0X10", 16 },
        { "hex two's complement", "$FFFFFFFF", -1 },
        { "hex eight digits", "$80000000", INT32_MIN },
        { "hex after blanks", "  $a", 10 },
        { "empty", "", std::nullopt },
        { "blanks only", "   ", std::nullopt },
        { "trailing blank", "12 ", std::nullopt },
        { "leading tab", "\t12", std::nullopt },
        { "decimal point", "3.5", std::nullopt },
        { "letters", "six", std::nullopt },
        { "sign alone", "-", std::nullopt },
        { "sign then blank", "- 3", std::nullopt },
        { "too large", "2147483648", std::nullopt },
        { "too small", "-2147483649", std::nullopt },
        { "huge", "99999999999999999999", std::nullopt },
        { "hex nine digits", "$000000001", std::nullopt },
        { "hex without digits", "$", std::nullopt },
        { "0x without digits", "0x", std::nullopt },
        { "signed hex", "-$10", std::nullopt },
        { "bad hex digit", "$1G", std::nullopt },
        { "hex then blank", "$10 ", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConvertInteger(c.text), c.want);
    }
}

} // namespace
