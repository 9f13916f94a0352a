#pragma once

#include "SdtfitAnalysis.h"

#include <string>
#include <string_view>

// The summary table of a batch: one header, then one row per file, each a line of its own
// (ending in a line feed). Numbers are written in full precision with "." whatever the locale; a value
// that does not exist (a standard error of a fit that did not converge, d' under the unequal
// model) is an empty field. Text fields are quoted when they hold a comma, a quote or a line
// break.
std::string CsvHeader(std::string_view program);
std::string CsvRow(const FileAnalysis& analysis);
