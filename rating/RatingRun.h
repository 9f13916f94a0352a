#pragma once

#include "shell/CellTexts.h"
#include "shell/OutputLog.h"
#include "shell/RunOutcome.h"

#include <string_view>

// What a Run of the rating program reads from its window.
struct RatingRunInput {
    std::string_view title;
    int tableSize = 0; // K, the number of rating categories
    // Column j, row 0: noise trials rated j + 1; row 1: signal trials.
    const CellTexts& cells;
    bool equalVariance = false;
};

// Appends the complete report of one rating analysis to the host's log: the observed table, the
// estimator's progress lines, the estimates, the criteria with their log likelihood ratios and
// the goodness-of-fit statistics. Other failures (arithmetic faults of the data, a negative
// table size) throw Failure after the lines appended so far.
RunOutcome RunRatingAnalysis(const RatingRunInput& input, RunHost& host);
