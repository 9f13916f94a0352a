#pragma once

#include <string>
#include <string_view>

// Data files are written as UTF-8. Files written by older programs on other systems hold
// Windows-1252 text instead, so a line that is not valid UTF-8 is read as Windows-1252: the
// title "Caf\xe9" of such a file reads as "Café". Valid UTF-8 (ASCII included) is returned
// unchanged, so a title round-trips byte for byte.
bool IsValidUtf8(std::string_view bytes);
std::string DecodeTextLine(std::string_view bytes);
