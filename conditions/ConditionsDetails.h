#pragma once

#include "conditions/ConditionsRun.h"
#include "conditions/ConditionsTable.h"
#include "fit/FitDetails.h"

#include <optional>

// The conditions of a converted table as cells of the likelihood: rejections, false alarms,
// misses and hits of each.
CellTable ConditionsCellTable(const ConditionsTable& table, int conditions);

// The details of the fit a Run returned: standard errors, cells and statistics of that fit, and
// the other model fitted to the same table for the test of equal variance. A fault in fitting
// the other model only leaves the test out, with the reason; other arithmetic faults throw
// Failure.
FitDetails ConditionsDetailsFromFit(const ConditionsFit& fit);

// The details of the analysis that RunConditionsAnalysis reports for the same input: the Run
// with its report discarded, then ConditionsDetailsFromFit. Nothing when a cell does not
// convert; a negative table size and arithmetic faults of the data throw Failure as the Run
// does.
std::optional<FitDetails> ConditionsAnalysisDetails(const ConditionsRunInput& input);

// After a Run that failed in its arithmetic: the likelihood's verdict on the table
// (LikelihoodVerdict); nothing when a condition has a negative count or no trials of a kind.
std::optional<FitDetails> ConditionsVerdictDetails(const ConditionsRunInput& input);
