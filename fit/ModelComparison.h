#pragma once

#include "fit/RatingModelFit.h"
#include "shell/OutputLog.h"

#include <optional>
#include <string>
#include <vector>

// All registered models fitted to one rating table and compared: log-likelihood, parameters,
// AIC = -2 L + 2 k with its difference from the best and the Akaike weights
// exp(-dAIC/2) / sum, BIC = -2 L + k ln(trials), and the likelihood-ratio test of each nested
// pair. A model without a finite maximum has no AIC: its likelihood's supremum is not a fit.

struct ModelComparisonRow {
    RatingModelFit fit;
    std::optional<double> aic, bic, deltaAic, weight; // absent without a finite maximum
};

// G2 = 2 (L_larger - L_smaller). Inside the model it is chi-square on the restriction's degrees
// of freedom; a restriction on a bound (R = 0, alpha = 1) puts it at a 50:50 mixture of
// chi-square on 0 and on 1 degree of freedom, so p = P(chi2_1 >= G2) / 2 (1 at G2 = 0).
struct NestedModelTest {
    const RatingModel* larger = nullptr;
    const RatingModel* smaller = nullptr;
    std::optional<double> statistic, pValue; // absent when either fit has no finite maximum
};

struct ModelComparison {
    std::vector<ModelComparisonRow> rows; // in the order of RatingModels()
    std::vector<NestedModelTest> tests;

    const ModelComparisonRow* Row(std::string_view key) const;
};

ModelComparison CompareRatingModels(const RatingCounts& table, bool withIntervals = false);

// The comparison as text: the table, the tests with the caveat of the bound, and how to read
// AIC and BIC.
void PrintModelComparison(const ModelComparison& comparison, OutputLog& log);

// One model's fit as text: estimates with standard errors, Wald and profile intervals,
// criteria, log-likelihood with AIC and BIC, expected and observed frequencies. Where the
// binormal has no finite maximum, other models' maxima are named (pass the comparison).
void PrintModelFit(const RatingModelFit& fit, const RatingCounts& table, OutputLog& log,
                   const ModelComparison* others = nullptr);

// The models with a finite maximum, each with its estimates, log-likelihood and AIC: where one
// model has none, the ones that do. Nothing when there are none.
void PrintFiniteModels(const ModelComparison& comparison, OutputLog& log);

// A number with 4 decimals and the log's separator; "-" for none.
std::string ModelNumber(std::optional<double> x, char separator, int decimals = 4);
