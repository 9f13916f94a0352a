#pragma once

#include "fit/RatingModelFit.h"
#include "fit/TableComparison.h"
#include "shell/OutputLog.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Do two or more rating tables share one model's parameters? The same question as
// TableComparison.h asks of the Gaussian curve, for any model of RatingModels(): each table is
// fitted on its own, then all together with the model's parameters (R and d', Do and Dn, ...)
// shared and each table keeping its own criteria. G2 = 2 (sum of the separate maxima - joint
// maximum) is chi-square on (n - 1) p degrees of freedom for n tables and p parameters when the
// tables share them; a parameter whose maximum lies on a bound of the model (R = 0) makes that
// distribution an approximation. For each pair of tables each parameter and derived estimate
// (the areas) differs by first minus second with the standard error sqrt(se1^2 + se2^2) of
// independent samples.

// The rating counts of a table read from a data file (its empty categories dropped), or the
// reason there are none: a cell that is not an integer or a negative count (the Run's own
// messages).
struct RatingCountsRead {
    std::optional<RatingCounts> counts;
    std::string message;
};

RatingCountsRead RatingCountsOfContents(const DataFileContents& contents);

struct ModelComparedTable {
    std::string name;
    RatingCounts counts;
    RatingModelFit fit; // its own, with a finite maximum
};

// The joint maximum: the shared parameters, each table's criteria and the derived estimates at
// the shared parameters.
struct ModelJointFit {
    bool found = false;
    std::vector<double> shape;
    std::vector<std::vector<double>> criteria; // per table
    std::vector<double> derived; // in the order of the model's derived estimates
    std::vector<bool> onBound; // the shared parameters whose maximum lies on a bound
    double logLikelihood = 0;
    int steps = 0;
};

// Maximises the joint likelihood of the tables with the model's parameters shared, from the
// separate fits (their mean, each of the first few, and the model's own starts with each table's
// own criteria); a closed parameter that ends near a bound is tried on it.
ModelJointFit FitRatingModelJointly(const RatingModel& model, std::span<const RatingCounts> tables,
                                    std::span<const RatingModelFit> separate);

// The joint log-likelihood of the tables at the shared parameters and each table's criteria;
// nothing outside the model.
std::optional<double> JointRatingModelLogLikelihood(const RatingModel& model,
                                                    std::span<const RatingCounts> tables,
                                                    const std::vector<double>& shape,
                                                    std::span<const std::vector<double>> criteria);

struct SharedParametersTest {
    double separateLogLikelihood = 0, jointLogLikelihood = 0;
    double statistic = 0;
    int degreesOfFreedom = 0; // (n - 1) p
    std::optional<double> pValue;
};

struct ModelPairComparison {
    std::size_t first = 0, second = 0;
    std::vector<EstimateDifference> differences; // per estimate of the model (parameters, derived)
};

struct ModelTableComparison {
    const RatingModel* model = nullptr;
    std::vector<ModelComparedTable> tables;
    std::vector<LeftOutTable> leftOut;
    std::optional<ModelJointFit> joint; // absent when fewer than two tables remain
    std::optional<SharedParametersTest> test;
    std::string testNote; // why there is no test
    bool withPairs = true; // as TableComparison::withPairs
};

// The differences of table first and table second (first < second), and all pairs in order.
ModelPairComparison CompareModelPair(const ModelTableComparison& comparison, std::size_t first,
                                     std::size_t second);
template <typename Visit> void ForEachModelPair(const ModelTableComparison& c, Visit&& visit)
{
    for (std::size_t i = 0; i < c.tables.size(); ++i)
        for (std::size_t j = i + 1; j < c.tables.size(); ++j)
            visit(CompareModelPair(c, i, j));
}

// The estimates compared: the model's parameters, then its derived estimates, by key.
std::vector<std::string_view> ModelComparisonKeys(const RatingModel& model);

// Compares the tables whose own fit has a finite maximum; the others are left out (after those
// passed in leftOut) with the cause.
ModelTableComparison CompareTablesUnderModel(const RatingModel& model,
                                             std::vector<ModelComparedTable> tables,
                                             std::vector<LeftOutTable> leftOut = {});

// Reads every source as a rating table, fits each with the model and compares them; a source
// that cannot be read or counted, or whose fit cannot be completed, is left out with its message
// in the order of the sources, as CompareSources leaves them out.
ModelTableComparison CompareSourcesUnderModel(const RatingModel& model,
                                              std::span<const CompareSource> sources);

// The comparison as text in the layout of PrintTableComparison.
void PrintModelTableComparison(const ModelTableComparison& comparison, OutputLog& log);
