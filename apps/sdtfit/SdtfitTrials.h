#pragma once

#include "analyses/TrialTables.h"
#include "apps/sdtfit/SdtfitAnalysis.h"

#include <atomic>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
}

// sdtfit's options for a trial-level file (shell/TrialCounts.h): --trials FILE and the mapping of
// its columns, shared by sdtfit PROGRAM and sdtfit compare.
struct TrialOptions {
    std::string file; // --trials FILE; "-" is standard input
    std::string stimulus, signal, noise; // --stimulus COL --signal VALUE [--noise VALUE]
    std::string response, yes, no; // --response COL --yes VALUE [--no VALUE]
    std::string rating; // --rating COL
    std::string levels; // --levels a,b,c: the rating's levels, or the conditions'
    std::string condition; // --condition COL (conditions)
    std::string by; // --by COL[,COL]
    std::string writeTables; // --write-tables DIR

    // Any of the mapping's options, with or without --trials.
    bool AnyMapping() const;
};

// Adds the options to a command line parser.
void AddTrialOptions(CLI::App& app, TrialOptions& options);

// The option words that take a value and may have it after "=" (--stimulus=target).
bool IsTrialValueOption(std::string_view word);

// The mapping for the analysis, with extraBy appended to the grouping columns (compare's
// --compare-by), or the problem with the options.
struct TrialMappingResult {
    std::optional<TrialMapping> mapping;
    std::string problem;
};
TrialMappingResult MakeTrialMapping(const AnalysisKind& kind, const TrialOptions& options,
                                    const std::string& extraBy = {});

// The trial file counted into the analysis's tables. On a terminal (progress) a bar on standard
// error shows the bytes read of a large file. Afterwards standard error gets what was left out
// (rows with a missing value, rows that could not be used, each named by its line and column).
// A file that gives no tables is named with its reason on standard error: no tables then.
struct TrialTablesRead {
    std::vector<TrialTable> tables;
    std::vector<std::string> byColumns;
    bool rowsLeftOut = false; // rows that could not be used (not missing values)
    bool cancelled = false; // Ctrl+C while counting
    std::string message; // why there are no tables
};
TrialTablesRead ReadTrialTables(const AnalysisKind& kind, const std::string& file,
                                const TrialMapping& mapping, std::ostream& err, bool progress);

// Ctrl+C while a trial file is counted stops the counting instead of the program: the handler
// (main.cpp) sets the flag while counting is under way, and re-raises the signal otherwise.
std::atomic<bool>& TrialCountingUnderWay();
std::atomic<bool>& TrialCountingInterrupted();
// The exit status after an interrupted count: nothing was written.
constexpr int ExitInterrupted = 130;

// --write-tables DIR: each table as a data file the programs load (DIR/p01.rating.in), the folder
// made when it is not there; one line per file on out. The exit status.
int WriteTrialTables(const AnalysisKind& kind, const std::vector<TrialTable>& tables,
                     const std::string& file, const std::string& folder, std::ostream& out,
                     std::ostream& err);
