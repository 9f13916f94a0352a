#pragma once

#include "fit/FitDetails.h"
#include "fit/RatingModelFit.h"
#include "shell/OutputLog.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

// A batch of tables fitted one by one (fifty participants, say) summarised: how many fits there
// are, the spread of their estimates, and whether they estimate one d(a) or differ by more than
// their standard errors allow.

// Mean, standard deviation (n - 1 in the denominator; absent for one value), median and range.
struct Spread {
    int count = 0;
    double mean = 0, median = 0, minimum = 0, maximum = 0;
    std::optional<double> standardDeviation;
};

std::optional<Spread> MakeSpread(std::span<const double> values);

// The fixed-effect (inverse-variance weighted) mean of estimates with standard errors, with
// Cochran's Q = sum of w (x - mean)^2, w = 1 / se^2: chi-square on k - 1 degrees of freedom when
// every table estimates the same value. I2 = (Q - df) / Q, 0 when Q <= df, is the share of the
// spread beyond what the standard errors explain (Higgins & Thompson 2002).
struct WeightedMean {
    int count = 0;
    double mean = 0, standardError = 0;
    double q = 0;
    int degreesOfFreedom = 0;
    std::optional<double> qPValue;
    double iSquared = 0;
};

// Nothing for fewer than one estimate or a standard error that is not positive.
std::optional<WeightedMean> MakeWeightedMean(std::span<const double> estimates,
                                             std::span<const double> standardErrors);

struct GroupSummary {
    bool unequal = true; // the model of the fits summarised (the first fit's)
    bool mixedModels = false; // some files were fitted with the other model
    int files = 0;
    int fitted = 0; // converged, with a finite maximum: the fits summarised
    int failed = 0; // no estimates: unreadable, a bad cell, a failure, too few categories
    int notConverged = 0; // estimates, but the iteration gave up
    int noFiniteMaximum = 0; // converged on the way to infinity: the estimates estimate nothing
    std::optional<Spread> mu, sigma, dA, az; // over the fits summarised; sigma only unequal
    std::optional<WeightedMean> weightedDA; // over those with a standard error of d(a)
    int withoutStandardError = 0; // fits summarised that have none (a singular information)
};

// Summarises the fits of a batch: an absent entry is a file that gave no fit.
GroupSummary SummariseGroup(std::span<const std::optional<FitDetails>> fits);

// The fits of each model on their own (SummariseGroup over them), the unequal-variance model
// first, leaving out the models no file was fitted with; for a batch whose files carry
// different markers.
std::vector<GroupSummary> SummariseByModel(std::span<const std::optional<FitDetails>> fits);

// The summary as text with the log's decimal separator; for a batch of mixed models, one block
// per model from byModel.
void PrintGroupSummary(const GroupSummary& summary, OutputLog& log,
                       std::span<const GroupSummary> byModel = {});

// A batch of rating tables fitted with one model of RatingModels() (sdtfit --summary --model):
// the spread of each of the model's parameters and derived estimates over the fits with a finite
// maximum. A maximum on a bound (R = 0) is a maximum and is summarised; a fit without a finite
// maximum estimates nothing and is counted and named instead.
struct ModelSpread {
    std::string_view key, name;
    std::optional<Spread> spread;
};

struct ModelWithoutMaximum {
    std::string name; // the file
    std::string cause;
};

struct ModelGroupSummary {
    const RatingModel* model = nullptr;
    int files = 0;
    int fitted = 0; // a finite maximum: the fits summarised
    int failed = 0; // no fit: unreadable, a bad cell, too few categories
    int onBound = 0; // fits summarised with a parameter on a bound of the model
    std::vector<ModelWithoutMaximum> noFiniteMaximum;
    std::vector<ModelSpread> estimates; // the model's parameters, then its derived estimates
};

// An absent fit, or one the search could not complete, is a file that gave no fit; names (the
// files, one per fit) name those without a finite maximum.
ModelGroupSummary SummariseModelGroup(const RatingModel& model,
                                      std::span<const std::optional<RatingModelFit>> fits,
                                      std::span<const std::string> names);

// The model's summary as text, with the log's decimal separator; the estimates with 4 decimals,
// as the model's own fit prints them.
void PrintModelGroupSummary(const ModelGroupSummary& summary, OutputLog& log);
