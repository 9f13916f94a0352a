#pragma once

#include <optional>
#include <string>
#include <string_view>

// Fields of the CSV tables sdtfit and the windows write, for spreadsheets, R's read.csv and
// pandas. Numbers are written with "." whatever the locale. Every text field of every table
// goes through CsvText, so that a text from the data (a title, a file name, a group's value)
// never reaches a spreadsheet as a formula.

// A number field: the shortest text that reads back as the same double; empty for none and for
// a value that is not finite.
std::string CsvNumber(std::optional<double> value);

// A text field. A text that begins with "=", "+", "-", "@", a tab or a carriage return would be
// a formula to a spreadsheet ("=HYPERLINK(...)" as a title, "=cmd|' /C calc'!A0" as a
// participant), so it is written after a "'", which spreadsheets take for "this is text" and
// hide; a text that is a number as a whole ("-1.5", "+3", "2e-3") and the lone "-" that names
// standard input are no formulas and stay as they are. Then it is quoted when it holds a comma,
// a quote or a line break. Numbers the tables write themselves are never text fields.
std::string CsvText(std::string_view text);
