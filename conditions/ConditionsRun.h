#pragma once

#include "conditions/ConditionsTable.h"
#include "shell/CellTexts.h"
#include "shell/OutputLog.h"
#include "shell/RunOutcome.h"

#include <string_view>
#include <vector>

// What a Run of the conditions program reads from its window.
struct ConditionsRunInput {
    std::string_view title;
    int tableSize = 0; // M, the number of conditions
    // Row j holds condition j + 1: column 0 rejections, 1 false alarms, 2 misses, 3 hits.
    const CellTexts& cells;
    bool equalVariance = false;
};

// A conditions fit without its report: the converted table and what EstimateConditionsModel
// gives for it.
struct ConditionsFit {
    bool unequal = true;
    int result = 0; // EstimateConditionsModel's code
    ConditionsTable table;
    std::vector<double> criteria; // one per condition
    double mu = 0, sigma = 1;

    int Conditions() const { return static_cast<int>(table.hits.size()); }
};

// Fits the equal- or unequal-variance model to the converted table of `conditions` conditions.
// Arithmetic faults of the data throw Failure.
ConditionsFit FitConditionsTable(ConditionsTable table, int conditions, bool unequal);

using ConditionsRunOutcome = RunOutcome<ConditionsFit>;

// Appends the complete report of one conditions analysis to the log: the observed tables (each
// row as soon as its cells are converted), the model line, the convergence line or warning, the
// estimates, every criterion with its log likelihood ratio and the goodness-of-fit statistics,
// and returns the fit. A cell that is not a whole number ends the report after the rows before
// its own; the outcome names the cell. Other failures (arithmetic faults of the data, a
// negative table size) throw Failure after the lines appended so far.
ConditionsRunOutcome RunConditionsAnalysis(const ConditionsRunInput& input, OutputLog& log);
