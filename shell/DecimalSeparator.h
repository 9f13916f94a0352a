#pragma once

#include <string_view>

// The decimal separator a report prints, from the locale's decimal symbol: its first character.
// The report's fixed-width columns need a single byte, so an empty symbol or one that does not
// start with an ASCII character falls back to '.'. For example "," gives ',', "." gives '.', and
// the UTF-8 of the Arabic decimal separator U+066B gives '.'.
char ReportDecimalSeparator(std::string_view decimalPoint);
