#pragma once

#include "fit/AnalysisKind.h"
#include "fit/FitDetails.h"
#include "shell/DataFile.h"
#include "shell/OutputLog.h"
#include "shell/TrialCounts.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The tables an analysis makes of counted trials (shell/TrialCounts.h), one per group, each as a
// data file would hold it, so that whatever reads data files (sdtfit, the windows' grid, Save
// Data) takes them as they are.
struct TrialTable {
    std::vector<std::string> groupValues; // the values of the counts' "by" columns
    std::string label; // "participant 3, session 2"; empty without "by" columns
    std::int64_t trials = 0;
    DataFileContents contents; // title, count, cells
};

// One table per group of the counts, titled "FILE: participant 3" (FILE alone without groups; a
// file name that is not UTF-8 read as Windows-1252, as the group's values are; one line, as
// TitleLine makes it, however the values break their lines):
// a rating table has a category per response category (rating level, or no and yes), a
// conditions table a condition per condition level. Throws Failure when the analysis cannot take
// the counts: a rating table has no conditions, a conditions table needs yes/no responses.
std::vector<TrialTable> MakeTrialTables(const AnalysisKind& kind, const TrialCounts& counts,
                                        std::string_view fileName);

// The count of trials in a table's cell, as the table holds it: cell `cell` of unit `unit`.
std::int64_t TrialTableCount(const AnalysisKind& kind, const TrialTable& table, int unit, int cell);

// The fit of one table with its report discarded: the details when the fit gave them, otherwise
// the message that says why not (a failure, a cell, too few categories).
struct TrialTableFit {
    std::optional<FitDetails> details;
    std::string message;
};
TrialTableFit FitTrialTable(const AnalysisKind& kind, const TrialTable& table, bool equal);

// The summary of all the tables (fit/GroupSummary.h) for the output pane: a heading line, a line
// for each table that gave no fit, then the summary. cancelled is asked between tables; when it
// answers true nothing is written and the answer is false.
bool SummariseTrialTables(const AnalysisKind& kind, const std::vector<TrialTable>& tables,
                          bool equal, std::string_view heading, OutputLog& log,
                          const std::function<bool()>& cancelled = {});
