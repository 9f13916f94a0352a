/*
 * Checks the density, cumulative and upper-quantile approximations for the standard normal
 * distribution in several independent ways. Fixed reference values pin the results of the
 * formulas, while sweeps compare them with exact values built from the standard library's erfc and
 * exp. The remaining tests cover behaviour at the edges: mirror symmetry, cut-off in the far
 * tails, the sign change at one half, and the failures thrown for unusable probabilities. The
 * tests share no state and can run in any order.
 */
#include "gauss/Gauss.h"
#include "base/Failure.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

double TrueCdf(double x)
{
    // Phi(x) = erfc(-x / sqrt(2)) / 2. Using erfc keeps small left-tail values accurate, where 1 +
    // erf would cancel.
    return 0.5 * std::erfc(-x / std::sqrt(2.0));
}

// Values of the approximations themselves (Abramowitz & Stegun 26.2.17 and 26.2.23 with the
// coefficients as used), to the digits given.
TEST(Gauss, ReferenceValues)
{
    struct Case {
        const char* name;
        double got;
        double want;
        // Absolute difference allowed; 0 demands an exact match.
        double tolerance;
    };
    const Case cases[] = {
        { "density at 0 is the literal factor", NormalDensity(0), 0.398942280401433, 0 },
        { "density at 1", NormalDensity(1), 0.2419707245, 5e-11 },
        { "cdf at 1", NormalCdf(1), 0.8413447404, 5e-11 },
        { "cdf at -1.96", NormalCdf(-1.96), 0.0249978252, 5e-11 },
        { "cdf at 3", NormalCdf(3), 0.9986500328, 5e-11 },
        { "cdf at 0 is not one half", NormalCdf(0), 1 - 0.398942280401433 * 1.253314136, 1e-16 },
        { "quantile 0.1", UpperNormalQuantile(0.1), 1.281729, 5e-7 },
        { "quantile 0.05", UpperNormalQuantile(0.05), 1.645211, 5e-7 },
        { "quantile 0.025", UpperNormalQuantile(0.025), 1.960395, 5e-7 },
        { "quantile 0.001", UpperNormalQuantile(0.001), 3.090522, 5e-7 },
        { "quantile 0.975 mirrors", UpperNormalQuantile(0.975), -1.960395, 5e-7 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.got, c.want, c.tolerance);
    }
}

TEST(Gauss, StaysWithinThePublishedErrorBounds)
{
    for (double x = -9; x <= 9; x += 0.01) {
        ASSERT_NEAR(NormalCdf(x), TrueCdf(x), 7.5e-8) << x;
        ASSERT_NEAR(NormalDensity(x), std::exp(-x * x / 2) / std::sqrt(2 * M_PI), 1e-15) << x;
    }
    for (double p = 0.0005; p < 1; p += 0.0005) {
        // 1 - Phi(Q(p)) = p within the quantile's bound, measured on the z scale.
        const double z = UpperNormalQuantile(p);
        const double density = std::exp(-z * z / 2) / std::sqrt(2 * M_PI);
        // An error dz in z moves the tail area by about density * dz. At p = 0.025 the density is
        // about 0.058, so roughly 2.6e-5 is allowed. The factor 1.01 covers the density changing
        // between the two points, and 1e-12 covers rounding.
        ASSERT_NEAR(1 - TrueCdf(z), p, 4.5e-4 * density * 1.01 + 1e-12) << p;
    }
}

TEST(Gauss, SymmetryAndSaturation)
{
    for (double x : { 0.3, 1.0, 2.5, 7.9, 12.0 }) {
        EXPECT_EQ(NormalDensity(x), NormalDensity(-x));
        EXPECT_EQ(NormalCdf(x) + NormalCdf(-x), 1.0) << x; // the negative side is 1 - U
    }
    EXPECT_EQ(NormalCdf(-0.0), NormalCdf(0.0));
    double edge = std::sqrt(160.0); // the largest x with x*x/2 <= 80: the formula still applies
    // The square root may round up, so step down until the cut-off test itself would accept the
    // value.
    while (edge * edge / 2 > 80)
        edge = std::nextafter(edge, 0.0);
    EXPECT_GT(NormalDensity(edge), 0);
    EXPECT_NEAR(NormalDensity(edge), std::exp(-80.0) * 0.398942280401433, 1e-48);
    EXPECT_EQ(NormalDensity(std::nextafter(edge, 20.0)), 0);
    // The upper tail here is about 1e-17, less than half the spacing of doubles just below 1, so
    // the subtraction rounds to exactly 1.
    EXPECT_EQ(NormalCdf(8.5), 1.0);
    EXPECT_EQ(NormalCdf(-8.5), 0.0);
    EXPECT_EQ(NormalCdf(13), 1.0);
    EXPECT_EQ(NormalCdf(-13), 0.0);
}

TEST(Gauss, QuantileStepsAcrossOneHalf)
{
    const double atHalf = UpperNormalQuantile(0.5);
    EXPECT_LT(atHalf, 0);
    // Accepts -2e-7 to 0: the two branches don't quite meet at zero, so the result steps up here
    // although a quantile of the upper tail otherwise falls as p grows.
    EXPECT_NEAR(atHalf, -1.0e-7, 1e-7);
    const double above = UpperNormalQuantile(0.5000000001);
    EXPECT_GT(above, 0);
    // Beyond one half the result is exactly minus the quantile at the held 1 - p.
    for (double p : { 0.6, 0.75, 0.975, 0.999 })
        EXPECT_EQ(UpperNormalQuantile(p), -UpperNormalQuantile(1 - p)) << p;
}

TEST(Gauss, QuantileFailsOutsideItsDomain)
{
    struct Case {
        double p;
        std::string_view message;
    };
    // With q = p up to one half and 1 - p above it, 0 and 1 both give q = 0, while -1.5 and 2.5
    // both give q = -1.5, whose square exceeds 1 and makes the logarithm under the root negative.
    const Case cases[] = {
        { 0.0, DivisionByZeroMessage },
        { 1.0, DivisionByZeroMessage },
        { -1.5, InvalidOperationMessage },
        { 2.5, InvalidOperationMessage },
    };
    for (const auto& c : cases) {
        try {
            UpperNormalQuantile(c.p);
            ADD_FAILURE() << "no failure for " << c.p;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.what(), c.message) << c.p;
        }
    }
    // Between -1 and 0, and between 1 and 2, q*q is still at most 1.
    EXPECT_EQ(UpperNormalQuantile(-0.1), UpperNormalQuantile(0.1));
    // Written as 1.1 - 1 because that differs from 0.1 in its last bits, and the comparison is
    // exact.
    EXPECT_EQ(UpperNormalQuantile(1.1), -UpperNormalQuantile(1.1 - 1));
}

} // namespace
