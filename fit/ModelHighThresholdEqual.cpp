/*
 * Describes the one-rate threshold model as a single static object, built at the first call.
 */
#include "fit/RatingModel.h"
#include "gauss/PreciseNormal.h"

// The two high-threshold model with one detection rate D for both rows (Do = Dn).
const RatingModel& HighThresholdEqualModel()
{
    static const RatingModel model {
        .key = "2ht-equal",
        .name = "two high-threshold, equal detection",
        .summary = "the two high-threshold model with one detection rate D = Do = Dn",
        .parameters = { { .key = "D", .name = "D (detected)", .lower = 0, .upper = 1,
                          .closed = true } },
        .above = [](std::span<const double> s, double c) -> AboveCriterion {
            // Turns a criterion on the normal scale into a guessing rate between 0 and 1, which
            // falls as c rises.
            const double g = PreciseNormalUpper(c);
            // D = 0.3 and g = 0.5 give 0.35 for noise and 0.65 for signal.
            return { (1 - s[0]) * g, s[0] + (1 - s[0]) * g };
        },
        .derived = {},
        .starts = { { 0.3 }, { 0.1 }, { 0.6 } },
        .criteriaAreRates = true,
        .nests = std::nullopt,
        .verdict = nullptr,
    };
    return model;
}
