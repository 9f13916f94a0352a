/*
 * Takes each tail straight from erfc, so a small tail is not formed as 1 minus a number near 1.
 */
#include "gauss/PreciseNormal.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double InvSqrt2 = 0.70710678118654752440;
const double InvSqrt2Pi = 1 / std::sqrt(2 * std::numbers::pi);

} // namespace

double PreciseNormalDensity(double x)
{
    return InvSqrt2Pi * std::exp(-0.5 * x * x);
}

double PreciseNormalCdf(double x)
{
    return 0.5 * std::erfc(-x * InvSqrt2);
}

double PreciseNormalUpper(double x)
{
    return 0.5 * std::erfc(x * InvSqrt2);
}

double PreciseNormalInterval(double lo, double hi)
{
    // At lo = 10, hi = 11 both lower-tail values round to 1 and would cancel to 0.
    if (lo >= 0)
        return PreciseNormalUpper(lo) - PreciseNormalUpper(hi);
    return PreciseNormalCdf(hi) - PreciseNormalCdf(lo);
}
