#pragma once

#include "fit/FitDetails.h"
#include "rating/RateSR.h"
#include "rating/RatingRun.h"
#include "rating/RatingTable.h"

#include <optional>
#include <vector>

// A rating fit without its report: what EstimateRatingModel gives, with the categories it kept
// and deleted.
struct RatingFit {
    bool unequal = true;
    int result = 0; // EstimateRatingModel's code
    // The converted table; after the fit the kept categories come first, as the estimator
    // leaves them, and the totals are those of the whole table.
    RatingTable table;
    std::vector<int> keptCategories, deletedCategories; // columns as entered, from 1
    std::vector<double> criteria;                       // one fewer than the kept categories
    double mu = 0, sigma = 1;

    bool Estimated() const { return result != FitTooFewCategories; }
};

// Fits the equal- or unequal-variance model to a converted table of tableSize categories with
// the estimator's progress lines discarded. Arithmetic faults of the data throw Failure.
RatingFit FitRatingTable(RatingTable table, int tableSize, bool unequal);

// The kept categories of a fit as cells of the likelihood: a noise and a signal cell per
// category, named by its column as entered.
CellTable RatingCellTable(const RatingFit& fit);

// The details of the analysis that RunRatingAnalysis reports for the same input: the cells are
// converted by the same code and the model the input asks for is fitted by the same estimator,
// then the other model too for the test of equal variance. Nothing when a cell does not convert;
// a negative table size and arithmetic faults of the data throw Failure as the Run would. A
// fault in fitting the other model only leaves the test out, with the reason.
std::optional<FitDetails> RatingAnalysisDetails(const RatingRunInput& input);
