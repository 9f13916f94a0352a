#pragma once

#include "shell/CellTexts.h"
#include "shell/OutputLog.h"
#include "shell/RunOutcome.h"

#include <string_view>

// What a Run of the conditions program reads from its window.
struct ConditionsRunInput {
    std::string_view title;
    int tableSize = 0; // M, the number of conditions
    // Row j holds condition j + 1: column 0 rejections, 1 false alarms, 2 misses, 3 hits.
    const CellTexts& cells;
    bool equalVariance = false;
};

// Appends the complete report of one conditions analysis to the host's log: the observed tables
// (each row as soon as its cells are converted), the model line, the convergence line or
// warning, the estimates, every criterion with its log likelihood ratio and the goodness-of-fit
// statistics. A cell that is not a whole number shows the box, moves the focus to the grid and
// ends the run. Other failures (arithmetic faults of the data, a negative table size) throw
// Failure after the lines appended so far.
RunOutcome RunConditionsAnalysis(const ConditionsRunInput& input, RunHost& host);
