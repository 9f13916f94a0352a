#pragma once

#include "apps/sdtfit/SdtfitAnalysis.h"
#include "fit/AnalysisKind.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// sdtfit compare PROGRAM FILE FILE... [--equal|--unequal] [--json|--csv] [--pairs]: fits every
// file, then
// all of them together with one curve, and tests one curve against a curve per file, with the
// pairwise differences (fit/TableComparison.h). args are the words after "compare"; usage is
// sdtfit's usage text, shown on wrong usage. A file that cannot be read or fitted is named on
// standard error and left out; the exit status is the highest of the files', at least 1 when
// fewer than two files remain to compare. Of more than MaxTablesForPairs tables the pairwise
// differences are written only with --pairs (a note says so): their number grows with the square
// of the tables.
constexpr std::size_t MaxTablesForPairs = 50;
int RunCompare(std::span<const std::string_view> args, std::string_view usage, std::ostream& out,
               std::ostream& err, char decimalSeparator);

// sdtfit PROGRAM FILE... --summary [--json|--csv]: fits every file and summarises the batch
// (fit/GroupSummary.h). The model is the one given, or each file's own.
struct SummaryRequest {
    const AnalysisKind& kind;
    std::size_t count; // files or tables
    std::function<FileAnalysis(std::size_t index)> analyse; // the fit of each
    bool json = false, csv = false;
};

int RunSummary(const SummaryRequest& request, std::ostream& out, std::ostream& err,
               char decimalSeparator);

// A number in the JSON of compare and the summary: null for none, or one that is not finite.
nlohmann::ordered_json JsonNumber(std::optional<double> value);

struct Spread; // fit/GroupSummary.h

// A summary's spread of one estimate in its JSON: n, mean, sd, median, min and max.
nlohmann::ordered_json SpreadJson(const Spread& spread);

// The same spread as lines of a summary's two-column CSV: key_n, key_mean, key_sd, key_median,
// key_min and key_max, each with its value; key is a plain word that needs no quotes.
std::string SpreadCsvLines(const std::string& key, const Spread& spread);
