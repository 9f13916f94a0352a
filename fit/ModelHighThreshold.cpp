#include "fit/RatingModel.h"
#include "gauss/PreciseNormal.h"

// The two high-threshold model: a signal trial is detected with probability Do and rated in the
// highest category, a noise trial with probability Dn and rated in the lowest; an undetected
// trial of either row is rated above criterion k at the guessing rate g_k. Its ROC is a straight
// line in probability coordinates.
const RatingModel& HighThresholdModel()
{
    static const RatingModel model {
        .key = "2ht",
        .name = "two high-threshold (2HT)",
        .summary = "detection Do of signal and Dn of noise, guessing otherwise: a straight ROC",
        .parameters = { { .key = "Do", .name = "Do (signal detected)", .lower = 0, .upper = 1,
                          .closed = true },
                        { .key = "Dn", .name = "Dn (noise detected)", .lower = 0, .upper = 1,
                          .closed = true } },
        .above = [](std::span<const double> s, double c) -> AboveCriterion {
            const double g = PreciseNormalUpper(c);
            return { (1 - s[1]) * g, s[0] + (1 - s[0]) * g };
        },
        .derived = {},
        .starts = { { 0.4, 0.2 }, { 0.2, 0.4 }, { 0.6, 0.6 }, { 0.1, 0.1 } },
        .criteriaAreRates = true,
        .nests = ModelNesting { .smaller = "2ht-equal", .restriction = "Do = Dn" },
        .verdict = nullptr,
    };
    return model;
}
