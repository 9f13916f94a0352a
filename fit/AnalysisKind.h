#pragma once

#include "fit/FitDetails.h"
#include "fit/RocGeometry.h"
#include "shell/CellTexts.h"
#include "shell/DataFile.h"
#include "shell/OutputLog.h"
#include "shell/RunOutcome.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One kind of analysis, described once: the rating analysis (rating/RatingAnalysis.h) and the
// conditions analysis (conditions/ConditionsAnalysis.h) each give one of these, and the list in
// analyses/Analyses.h registers them. sdtfit, the details, their JSON and the fuzz targets ask
// the description instead of branching on the kind, so a new analysis is its own folder plus one
// registration.

// What a Run reads, whichever the analysis.
struct AnalysisInput {
    std::string_view title;
    int tableSize = 0; // K categories or M conditions
    const CellTexts& cells;
    bool equalVariance = false;
};

// How a Run ended for a caller that does not know the analysis: the cell that stopped it, or
// the fit's details when they were asked for, and the report's closing reason when the fit gave
// no estimates ("Too few categories remain: ...").
struct AnalysisRun {
    std::optional<InvalidCell> invalidCell;
    std::string note;
    std::optional<FitDetails> details;
};

// Where a table's units lie in the data grid: the rating table has one column per category
// (noise and signal in two rows), the conditions table one row per condition.
enum class UnitAxis { Columns, Rows };

// How counted trials (shell/TrialCounts.h) make the analysis's table: one unit per response
// category, its cells the noise and signal trials (the rating table), or one unit per condition,
// its cells the noise trials answered no and yes, then the signal trials answered no and yes
// (the conditions table).
enum class TrialUnits { ResponseCategories, Conditions };

struct AnalysisKind {
    std::string_view name; // "rating": sdtfit's PROGRAM and JSON's "program"
    std::string_view unitNoun, unitNounPlural; // "category", "categories"
    std::string_view keptKey; // JSON: "categories_kept" or "conditions"
    bool deletesEmptyUnits; // categories no trial used are left out of the fit
    std::span<const CellKind> cellKinds; // the cells of one category or condition
    UnitAxis unitAxis; // the grid's cells of one unit run across the other axis
    std::string_view cellTableHeading; // the details' cell table: "Rating  Trials"
    std::string_view exampleFile; // the worked example in examples/
    TrialUnits trialUnits; // the table of counted trials

    DataFileContents (*readDataFile)(std::string_view bytes);
    // The lines Save Data writes for a table: the title, the count text with the equal-variance
    // marker, then the cells.
    std::vector<std::string> (*dataFileLines)(std::string_view title, std::string_view countText,
                                              bool equalVariance, const CellTexts& cells,
                                              int tableSize);
    // The Run: appends the report to the log and, when wantDetails, works out the details from
    // its fit. Arithmetic faults of the data throw Failure, with the lines so far in the log.
    AnalysisRun (*run)(const AnalysisInput& input, OutputLog& report, bool wantDetails);
    // What in a table makes a Run's arithmetic fail, in words for the user ("no signal trials at
    // all"), or the empty text when no such cause can be named.
    std::string (*dataFault)(const CellTexts& cells, int tableSize);
    // The observed operating characteristic from the details' cells.
    std::vector<ObservedRocPoint> (*observedRocPoints)(const FitDetails& details);
    // The likelihood's cells of the details' table (its observed counts), as its details'
    // likelihood used them: for fitting the table together with others.
    CellTable (*cellTable)(const FitDetails& details);

    // The grid cell (column, row) of cell `cell` (an index into cellKinds) of unit `unit`.
    std::pair<int, int> GridCell(int unit, int cell) const
    {
        return unitAxis == UnitAxis::Columns ? std::pair { unit, cell } : std::pair { cell, unit };
    }
    // The grid's columns and rows for a table of `tableSize` units.
    std::pair<int, int> GridExtent(int tableSize) const
    {
        return GridCell(tableSize, static_cast<int>(cellKinds.size()));
    }
};
