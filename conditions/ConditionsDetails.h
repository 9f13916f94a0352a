#pragma once

#include "conditions/ConditionsRun.h"
#include "conditions/ConditionsTable.h"
#include "fit/FitDetails.h"

#include <optional>
#include <vector>

// A conditions fit without its report: what EstimateConditionsModel gives.
struct ConditionsFit {
    bool unequal = true;
    int result = 0; // EstimateConditionsModel's code
    std::vector<double> criteria;
    double mu = 0, sigma = 1;
};

// Fits the equal- or unequal-variance model to the converted table of `conditions` conditions.
// Arithmetic faults of the data throw Failure.
ConditionsFit FitConditionsTable(const ConditionsTable& table, int conditions, bool unequal);

// The conditions as cells of the likelihood: rejections, false alarms, misses and hits of each.
CellTable ConditionsCellTable(const ConditionsTable& table, int conditions);

// The details of the analysis that RunConditionsAnalysis reports for the same input: the rows
// are converted by the same code and the model the input asks for is fitted by the same
// estimator, then the other model too for the test of equal variance. Nothing when a cell does
// not convert; a negative table size and arithmetic faults of the data throw Failure as the Run
// would. A fault in fitting the other model only leaves the test out, with the reason.
std::optional<FitDetails> ConditionsAnalysisDetails(const ConditionsRunInput& input);
