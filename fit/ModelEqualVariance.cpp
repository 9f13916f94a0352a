/*
 * Describes the Gaussian model with the single shape parameter d' as one static object, built at
 * the first call and returned by reference.
 */
#include "fit/RatingModel.h"
#include "fit/RatingModelFit.h"
#include "gauss/PreciseNormal.h"

// The equal-variance Gaussian model: noise N(0, 1), signal N(d', 1).
const RatingModel& EqualVarianceModel()
{
    static const RatingModel model {
        .key = "ev",
        .name = "equal-variance Gaussian (EV)",
        .summary = "noise N(0, 1) and signal N(d', 1): one distance, a straight z-ROC of slope 1",
        .parameters = { { .key = "d'", .name = "d'" } },
        .above = [](std::span<const double> s, double c) -> AboveCriterion {
            // Subtracting d' from the criterion shifts the signal curve: c = 0.5 and d' = 1 give
            // 0.309 for noise and 0.691 for signal.
            return { PreciseNormalUpper(c), PreciseNormalUpper(c - s[0]) };
        },
        .derived = {},
        .starts = { { 1.0 }, { 0.3 }, { 2.5 } },
        .criteriaAreRates = false,
        .nests = std::nullopt,
        .verdict = [](const RatingCounts& table, std::span<const double> shape,
                      std::span<const double> criteria) {
            return GaussianMaximumVerdict(table, shape, criteria, false);
        },
    };
    return model;
}
