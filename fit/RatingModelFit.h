#pragma once

#include "fit/RatingModel.h"
#include "fit/TableLikelihood.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

// The maximum-likelihood fit of any rating model (RatingModel.h) to a rating table, with
// standard errors from the observed information, Wald intervals, profile-likelihood intervals
// of the model's own parameters and its curve.


// The table of noise and signal counts with its empty categories dropped.
RatingCounts KeptRatingCounts(const std::vector<double>& noise, const std::vector<double>& signal);

// The Gaussian models' verdict (RatingModel::verdict): the table likelihood's own search
// (TableLikelihood.h) from the point (mu[, sigma], criteria), which tells a finite maximum from
// one at infinity where the likelihood flattens, and names the cause as the details do.
std::optional<ModelVerdict> GaussianMaximumVerdict(const RatingCounts& table,
                                                   std::span<const double> shape,
                                                   std::span<const double> criteria, bool unequal);

// The counts of a rating table's likelihood cells (a noise and a signal cell per kept category,
// as the rating details give them); nothing for a table of another analysis.
std::optional<RatingCounts> RatingCountsOfCells(const CellTable& cells);

// The log-likelihood, sum of count ln P, of the model's parameters and criteria; nothing when a
// cell with a count has probability 0 or the point is outside the model.
std::optional<double> RatingModelLogLikelihood(const RatingModel& model, const RatingCounts& table,
                                               const std::vector<double>& shape,
                                               const std::vector<double>& criteria);

// The probabilities of the K cells of each row.
void RatingModelCellProbabilities(const RatingModel& model, const std::vector<double>& shape,
                                  const std::vector<double>& criteria, std::vector<double>& noise,
                                  std::vector<double>& signal);

enum class ModelFitOutcome {
    Finite, // a maximum inside the model or on a bound of it
    AtInfinity, // the likelihood keeps rising as parameters run off
    Undetermined // the search could not be completed (too few categories, no start)
};

struct ModelEstimate {
    std::string_view key, name;
    double value = 0;
    std::optional<double> standardError; // absent on a bound and where the information is singular
    bool onBoundary = false; // the maximum lies on this parameter's bound
    std::optional<ProfileInterval> profile; // the model's own parameters
};

struct RatingModelFit {
    const RatingModel* model = nullptr;
    ModelFitOutcome outcome = ModelFitOutcome::Undetermined;
    std::string problem; // why Undetermined, or at infinity the cause in words
    std::vector<double> shape, criteria; // the maximum (or where the search stopped)
    double logLikelihood = 0;
    int parameters = 0; // the model's count, bounds or not: the AIC's and BIC's k
    double trials = 0;
    std::vector<ModelEstimate> estimates; // the model's parameters, then the derived ones
    std::vector<ModelEstimate> criterionEstimates; // as rates for the threshold models
    bool OnBoundary() const;
};

// Fits the model from its starts and the observed proportions; several starts, the highest
// maximum kept. A maximum on a closed bound (R = 0, alpha = 1, a guessing rate of 1) is found
// there and reported so. withIntervals adds the profile-likelihood intervals.
RatingModelFit FitRatingModel(const RatingModel& model, const RatingCounts& table,
                              bool withIntervals = true);

// The maximum with some of the model's parameters held at values (index into parameters):
// the profile likelihood, and the nested fits. Starts from `from` when given.
RatingModelFit FitRatingModelHeld(const RatingModel& model, const RatingCounts& table,
                                  const std::vector<std::pair<std::size_t, double>>& held,
                                  const RatingModelFit* from = nullptr);

// The model's operating characteristic: points (false-alarm rate, hit rate) from one end to
// the other, and the same in Gaussian coordinates where both rates lie strictly inside (0, 1).
struct ModelCurvePoint {
    double falseAlarms = 0, hits = 0;
};
std::vector<ModelCurvePoint> ModelRocCurve(const RatingModel& model,
                                           const std::vector<double>& shape, int points = 201);
std::vector<ModelCurvePoint> ModelZRocCurve(const RatingModel& model,
                                            const std::vector<double>& shape, int points = 201);

// The observed operating points of the table: above each criterion, cumulated from the top.
std::vector<ModelCurvePoint> ObservedRatingPoints(const RatingCounts& table);
