#pragma once

#include "fit/FitDetails.h"
#include "rating/RatingRun.h"

#include <optional>

// The kept categories of a fit as cells of the likelihood: a noise and a signal cell per
// category, named by its column as entered.
CellTable RatingCellTable(const RatingFit& fit);

// The details of the fit a Run returned: standard errors, cells and statistics of that fit, and
// the other model fitted to the same table for the test of equal variance. A fault in fitting
// the other model only leaves the test out, with the reason; other arithmetic faults throw
// Failure.
FitDetails RatingDetailsFromFit(const RatingFit& fit);

// The details of the analysis that RunRatingAnalysis reports for the same input: the Run with
// its report discarded, then RatingDetailsFromFit. Nothing when a cell does not convert; a
// negative table size and arithmetic faults of the data throw Failure as the Run does.
std::optional<FitDetails> RatingAnalysisDetails(const RatingRunInput& input);

// After a Run that failed in its arithmetic: the likelihood's verdict on the table
// (LikelihoodVerdict), over the categories some trial used; nothing when the table has a
// negative count or too few such categories.
std::optional<FitDetails> RatingVerdictDetails(const RatingRunInput& input);
