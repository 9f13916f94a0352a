/*
 * Evaluates the closed formulas for the derived estimates and their gradients in a and b. The
 * report's versions chain, since ReportAreaZ gives the z that ReportDA and ReportAz take, while
 * the precise ones start from the model's parameters or from d(a).
 */
#include "fit/DerivedEstimates.h"

#include "base/CheckedMath.h"
#include "gauss/Gauss.h"
#include "gauss/PreciseNormal.h"

#include <cmath>

double ReportAreaZ(double mu, double sigma)
{
    return CheckedDivide(mu, CheckedSqrt(CheckedStore(sigma * sigma + 1)));
}

double ReportDE(double mu, double sigma)
{
    return CheckedDivide(2 * mu, sigma + 1);
}

double ReportDA(double z)
{
    // sqrt(2) to 16 digits, as the report has always had it (one ulp below std::sqrt(2.0)).
    return CheckedStore(1.414213562373095 * z);
}

double ReportAz(double z)
{
    return NormalCdf(z);
}

double PreciseDE(double a, double b)
{
    return 2 * a / (1 + b);
}

double PreciseDA(double a, double b)
{
    return std::sqrt(2.0) * a / std::sqrt(1 + b * b);
}

double PreciseAzFromDA(double dA)
{
    return PreciseNormalCdf(dA / std::sqrt(2.0));
}

double PreciseAz(double mu, double sigma)
{
    return PreciseNormalCdf(mu / std::sqrt(1 + sigma * sigma));
}

LineGradient MuGradient(double a, double b)
{
    // At a = 1 and b = 0.5, mu is 2 and this gives (2, -4).
    return { 1 / b, -a / (b * b) };
}

LineGradient SigmaGradient(double b)
{
    return { 0, -1 / (b * b) };
}

LineGradient DEGradient(double a, double b)
{
    return { 2 / (1 + b), -2 * a / ((1 + b) * (1 + b)) };
}

LineGradient DAGradient(double a, double b)
{
    const double s = 1 + b * b;
    const double root3 = s * std::sqrt(s);
    // The slope enters through s alone: the derivative of s^(-1/2) in b is -b / s^(3/2).
    return { std::sqrt(2 / s), -std::sqrt(2.0) * a * b / root3 };
}

LineGradient AreaZGradient(double a, double b)
{
    return { 1 / std::sqrt(1 + b * b), -a * b / ((1 + b * b) * std::sqrt(1 + b * b)) };
}

LineGradient EqualAreaZGradient()
{
    // The zero keeps the fixed slope from adding to a delta-method variance.
    return { 1 / std::sqrt(2.0), 0 };
}
