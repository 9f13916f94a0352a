#pragma once

#include "apps/sdtfit/SdtfitAnalysis.h"
#include "shell/CsvFields.h"

#include <optional>
#include <string>
#include <string_view>

// The summary table of a batch: one header, the same for both programs, then one row per file,
// each a line of its own (ending in a line feed). Numbers are written in full precision with
// "." whatever the locale; a value that does not exist (a standard error of a fit that did not
// converge, d' under the unequal model) is an empty field, an unbounded end of a profile
// interval Inf or -Inf. Titles that are not UTF-8 are read as Windows-1252, as the windows read
// them. Text fields are written by CsvText: quoted when they hold a comma, a quote or a line
// break, and after a "'" when a spreadsheet would take them for a formula.
//
// With bootstrap the columns of a parametric bootstrap follow the estimates' (before the
// message): its replicates, seed and how many had a finite maximum, then the percentile and BCa
// ends of mu, sigma, d(a) and A(z); empty where a file had no bootstrap or an end could not be
// formed.
std::string CsvHeader(bool bootstrap = false);
std::string CsvRow(const FileAnalysis& analysis, bool bootstrap = false);
