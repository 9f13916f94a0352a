#include "fit/ChiSquare.h"

#include <boost/math/distributions/chi_squared.hpp>

#include <algorithm>
#include <cmath>

std::optional<double> ChiSquarePValue(double statistic, int degreesOfFreedom)
{
    if (degreesOfFreedom <= 0 || !std::isfinite(statistic))
        return std::nullopt;
    // The complement form keeps the accuracy of small p-values that 1 - cdf would lose.
    const boost::math::chi_squared_distribution<double> distribution(degreesOfFreedom);
    return boost::math::cdf(boost::math::complement(distribution, std::max(statistic, 0.0)));
}
