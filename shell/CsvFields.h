#pragma once

#include <optional>
#include <string>
#include <string_view>

// Fields of the CSV tables sdtfit and the windows write, for spreadsheets, R's read.csv and
// pandas. Numbers are written with "." whatever the locale.

// A number field: the shortest text that reads back as the same double; empty for none and for
// a value that is not finite.
std::string CsvNumber(std::optional<double> value);
// A text field, quoted when it holds a comma, a quote or a line break.
std::string CsvText(std::string_view text);
