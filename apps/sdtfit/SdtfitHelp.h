#pragma once

#include <string_view>

// The usage lines sdtfit prints before its help and after wrong usage, and the help that
// follows them on --help (which the manual page is made from).
extern const std::string_view SdtfitUsage;
extern const std::string_view SdtfitHelp;
