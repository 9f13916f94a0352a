/*
 * Describes the binormal model to the fitting code as one constant record of parameters, formulas
 * and starting points, whose functions all take the parameters as a span in the order mu, sigma.
 */
#include "fit/DerivedEstimates.h"
#include "fit/RatingModel.h"
#include "fit/RatingModelFit.h"
#include "gauss/PreciseNormal.h"

// The unequal-variance Gaussian model (the binormal): noise N(0, 1), signal N(mu, sigma^2).
const RatingModel& UnequalVarianceModel()
{
    // Built on the first call and kept until the program ends, so a pointer to it, as
    // ModelTableComparison holds, stays valid. Reordering the parameters means changing every s[0]
    // and s[1] and each start.
    static const RatingModel model {
        .key = "uv",
        .name = "unequal-variance Gaussian (UV)",
        .summary = "noise N(0, 1) and signal N(mu, sigma^2): a straight z-ROC of slope 1/sigma",
        .parameters
        = { { .key = "mu", .name = "mu" }, { .key = "sigma", .name = "sigma", .lower = 0 } },
        .above = [](std::span<const double> s, double c) -> AboveCriterion {
            // Noise first, then signal, standardised by its own mean and spread: with mu = 1,
            // sigma = 1.5 and c = 2.5 the signal's z is 1, giving about 0.006 and 0.159.
            return { PreciseNormalUpper(c), PreciseNormalUpper((c - s[0]) / s[1]) };
        },
        // d(a) = sqrt(2) mu / sqrt(1 + sigma^2) and A(z) = Phi(d(a) / sqrt(2)).
        .derived
        = { { "d(a)", "d(a)", [](std::span<const double> s) { return PreciseDA(s[0], s[1]); } },
            { "A(z)", "A(z)", [](std::span<const double> s) { return PreciseAz(s[0], s[1]); } } },
        .starts = { { 1.0, 1.0 }, { 1.0, 1.5 }, { 0.5, 0.7 }, { 2.0, 1.2 } },
        .nests = ModelNesting { .smaller = "ev", .restriction = "sigma = 1" },
        .verdict =
            [](const RatingCounts& table, std::span<const double> shape,
               std::span<const double> criteria) {
                return GaussianMaximumVerdict(table, shape, criteria, true);
            },
    };
    return model;
}
