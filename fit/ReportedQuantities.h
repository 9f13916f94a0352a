#pragma once

#include "fit/FitDetails.h"

#include <optional>
#include <span>
#include <string_view>

// The quantities a fit reports, listed once: the details text, the JSON and CSV writers and the
// Fit Details window all walk these lists, so a new estimate or statistic is one entry here.

// An estimate with its standard error, Wald interval and (where profiled) profile interval.
// Listed in the order every output shows them.
struct EstimateEntry {
    std::string_view label; // as the details text and the window show it: "Delta M"
    std::string_view key; // in JSON and CSV: "mu"
    bool profiled; // it has a profile-likelihood interval
    // Whether the model has this estimate of its own: mu, sigma, d(e) and d(a) belong to the
    // unequal-variance model, d' to the equal-variance model, the rest to both.
    bool equalModel, unequalModel;
    // JSON and CSV give mu and sigma under both models (sigma is the fixed 1 under equal
    // variance, mu is d' there), so that a column means the same in every row.
    bool exportedUnderBoth;
    const EstimateDetail& (*get)(const FitDetails&);
    // Its value at the likelihood's own maximum, for a report that stopped short of it; nothing
    // for the line's intercept and slope, which the details do not give there.
    std::optional<double> (*atMaximum)(const LikelihoodDetail&);

    bool Shown(bool unequal) const { return unequal ? unequalModel : equalModel; }
    bool Exported(bool unequal) const { return exportedUnderBoth || Shown(unequal); }
};

std::span<const EstimateEntry> EstimateEntries();

// The sections the statistics stand in: the likelihood (at the top level of the JSON), the
// goodness of fit, the test of equal variance and the estimates of corrected tables (each a
// JSON object of its own).
enum class StatisticGroup { Likelihood, GoodnessOfFit, EqualVarianceTest, Corrected };

// A statistic: one number with its label and keys; nothing when the fit has none (a p-value of
// a fit that did not converge, the likelihood of a fit without estimates).
struct StatisticEntry {
    std::string_view label; // in the details text and the window: "Pearson"; empty when the
                            // section's heading says it (the test of equal variance's 1 df)
    std::string_view key; // a CSV column: "p_pearson"; empty when the CSV leaves it out
    StatisticGroup group;
    std::string_view jsonKey; // the key in its section's JSON object: "degrees_of_freedom"
    std::string_view pKey; // a test statistic: the key of its p-value's entry
    int decimals; // in text: 3, or 0 for counts, 4 for p-values
    bool integer; // written without a fraction in JSON and CSV
    std::optional<double> (*get)(const FitDetails&);

    bool IsTest() const { return !pKey.empty(); }
};

// The likelihood (log-likelihood, parameters, trials, AIC, BIC), the goodness of fit (Pearson,
// likelihood ratio, degrees of freedom and their p-values) and the test of equal variance, in
// the order every output lists them.
std::span<const StatisticEntry> StatisticEntries();

// The entry of a key (CSV or JSON key within the group), or null.
const StatisticEntry* FindStatistic(StatisticGroup group, std::string_view jsonKey);

// Whether the entry is the p-value of a test statistic of its group.
bool IsPValue(const StatisticEntry& entry);
