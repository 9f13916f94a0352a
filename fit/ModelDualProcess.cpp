#include "fit/RatingModel.h"
#include "gauss/PreciseNormal.h"

// The dual-process model: a signal trial is recollected with probability R and then rated in
// the highest category; otherwise its familiarity is drawn from N(d', 1), the noise's from
// N(0, 1).
const RatingModel& DualProcessModel()
{
    static const RatingModel model {
        .key = "dpsd",
        .name = "dual-process (DPSD)",
        .summary = "recollection with probability R puts a signal trial in the top category; "
                   "otherwise familiarity N(d', 1) against N(0, 1)",
        .parameters = { { .key = "R", .name = "R (recollection)", .lower = 0, .upper = 1,
                          .closed = true },
                        { .key = "d'", .name = "d' (familiarity)" } },
        .above = [](std::span<const double> s, double c) -> AboveCriterion {
            return { PreciseNormalUpper(c), s[0] + (1 - s[0]) * PreciseNormalUpper(c - s[1]) };
        },
        .derived = {},
        .starts = { { 0.2, 1.0 }, { 0.05, 1.5 }, { 0.5, 0.5 }, { 0.3, 2.0 } },
        .nests = ModelNesting { .smaller = "ev", .restriction = "R = 0", .onBoundary = true },
        .verdict = nullptr,
    };
    return model;
}
