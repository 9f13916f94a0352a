#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The integer conversion shared by the count fields and every data cell. A text converts when it
// holds optional leading blanks (the blank only), then either an optional "+" or "-" and decimal
// digits within the signed 32-bit range, or a hexadecimal number introduced by "$", "x", "X",
// "0x" or "0X" with one to eight digits, taken as a 32-bit two's-complement value ("$FFFFFFFF"
// is -1). Nothing may follow the digits, not even a blank; the empty text does not convert.
std::optional<std::int32_t> ConvertInteger(std::string_view text);
