/*
 * Computes the normal density, distribution function and upper quantile from short polynomials in
 * a transformed argument; the distribution function has the density as a factor, so it is exactly
 * 0 or 1 where the density is cut to 0.
 */
#include "gauss/Gauss.h"

#include "base/CheckedMath.h"

#include <cmath>

double NormalDensity(double x)
{
    const double h = x * x / 2;
    if (h > 80)
        return 0;
    return std::exp(-h) * 0.398942280401433;
}

double NormalCdf(double x)
{
    return NormalCdfFromDensity(x, NormalDensity(x));
}

double NormalCdfFromDensity(double x, double phi)
{
    const double t = 1 / (0.2316419 * std::fabs(x) + 1);
    const double s = ((((1.330274429 * t - 1.821255978) * t + 1.781477937) * t - 0.356563782) * t
                      + 0.31938153);
    const double u = 1 - (phi * t) * s;
    return x >= 0 ? u : 1 - u;
}

double UpperNormalQuantile(double p)
{
    const bool mirrored = p > 0.5;
    const double q = mirrored ? 1 - p : p;
    // For p = 0.025, 1 / (q * q) is 1600 and t = sqrt(ln 1600), about 2.716.
    const double t = CheckedSqrt(CheckedLn(CheckedDivide(1, q * q)));
    const double n = (0.010328 * t + 0.802853) * t + 2.515517;
    const double d = ((0.001308 * t + 0.189269) * t + 1.432788) * t + 1;
    const double z = t - n / d;
    return mirrored ? -z : z;
}
