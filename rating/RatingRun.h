#pragma once

#include "rating/RateSR.h"
#include "rating/RatingTable.h"
#include "shell/CellTexts.h"
#include "shell/OutputLog.h"
#include "shell/RunOutcome.h"

#include <string_view>
#include <vector>

// What a Run of the rating program reads from its window.
struct RatingRunInput {
    std::string_view title;
    int tableSize = 0; // K, the number of rating categories
    // Column j, row 0: noise trials rated j + 1; row 1: signal trials.
    const CellTexts& cells;
    bool equalVariance = false;
};

// A rating fit without its report: what EstimateRatingModel gives, with the categories it kept
// and deleted.
struct RatingFit {
    bool unequal = true;
    int result = 0; // EstimateRatingModel's code
    // The converted counts of the kept categories, in their order; the totals are those of the
    // whole table. Counts of +5 and -5 make a category no trial used, so it is deleted while its
    // counts stay in the totals, as in the report.
    RatingTable table;
    std::vector<int> keptCategories, deletedCategories; // columns as entered, from 1
    std::vector<double> criteria; // one fewer than the kept categories
    double mu = 0, sigma = 1;

    bool Estimated() const { return result != FitTooFewCategories; }
};

// Fits the equal- or unequal-variance model to a converted table of tableSize categories; the
// estimator's progress lines (deleted categories, totals, starting configuration) go to the log.
// Arithmetic faults of the data throw Failure.
RatingFit FitRatingTable(RatingTable table, int tableSize, bool unequal, OutputLog& log);

using RatingRunOutcome = RunOutcome<RatingFit>;

// The report's last line when too few categories remain for the model.
std::string_view TooFewCategoriesLine(bool unequal);

// Appends the complete report of one rating analysis to the log: the observed table, the
// estimator's progress lines, the estimates, the criteria with their log likelihood ratios and
// the goodness-of-fit statistics, and returns the fit (also when too few categories remain:
// the report then ends with TooFewCategoriesLine). A cell that is not a whole number ends the
// report after its headings; the outcome names the cell. Other failures (arithmetic faults of
// the data, a negative table size) throw Failure after the lines appended so far.
RatingRunOutcome RunRatingAnalysis(const RatingRunInput& input, OutputLog& log);
