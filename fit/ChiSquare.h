#pragma once

#include <optional>

// The upper-tail probability P(X >= statistic) of the chi-square distribution with the given
// degrees of freedom: the p-value of a goodness-of-fit or likelihood-ratio statistic. Nothing
// when there are no degrees of freedom (0 or fewer: a saturated or over-parametrised model) or
// the statistic is not finite. A statistic below 0, which only rounding can give, counts as 0.
// Examples: (3.841459, 1) -> 0.05, (9.210340, 2) -> 0.01, (0, 3) -> 1.
std::optional<double> ChiSquarePValue(double statistic, int degreesOfFreedom);
