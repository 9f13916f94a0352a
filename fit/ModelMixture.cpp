#include "fit/DerivedEstimates.h"
#include "fit/RatingModel.h"
#include "gauss/PreciseNormal.h"

// The mixture (contaminated binormal) model: a signal trial is drawn from N(mu, 1) with
// probability alpha and from the noise distribution N(0, 1) otherwise. Its curve is proper for
// mu >= 0, and its maximum is finite on many tables where the binormal's is not. mu is left free:
// a table whose signal row has too many trials in the lowest category has its supremum at
// mu = -infinity, which is reported as no finite maximum.
const RatingModel& MixtureModel()
{
    static const RatingModel model {
        .key = "mixture",
        .name = "mixture (contaminated binormal)",
        .summary = "signal alpha N(mu, 1) + (1 - alpha) N(0, 1) against noise N(0, 1): a proper "
                   "curve for mu >= 0",
        .parameters = { { .key = "alpha",
                          .name = "alpha (signal detected)",
                          .lower = 0,
                          .upper = 1,
                          .closed = true },
                        { .key = "mu", .name = "mu" } },
        .above = [](std::span<const double> s, double c) -> AboveCriterion {
            const double noise = PreciseNormalUpper(c);
            return { noise, s[0] * PreciseNormalUpper(c - s[1]) + (1 - s[0]) * noise };
        },
        // The area under the curve: alpha Phi(mu / sqrt(2)) + (1 - alpha) / 2.
        .derived = { { "A", "A (area)",
                       [](std::span<const double> s) {
                           return s[0] * PreciseAzFromDA(s[1]) + (1 - s[0]) / 2;
                       } } },
        .starts = { { 0.9, 1.5 }, { 0.6, 2.0 }, { 0.99, 1.0 }, { 0.4, 3.0 } },
        .nests = ModelNesting { .smaller = "ev", .restriction = "alpha = 1", .onBoundary = true },
        .verdict = nullptr,
    };
    return model;
}
