#include "fit/ChiSquare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Upper percentage points of the chi-square distribution (Abramowitz & Stegun, Table 26.8),
// given to six decimals: the p-value there is the tail probability of the table's column,
// within 1e-6. With 2 degrees of freedom the tail is exactly exp(-x/2).
TEST(ChiSquarePValue, MatchesTabulatedQuantiles)
{
    struct Case {
        const char* name;
        double statistic;
        int df;
        double p;
    };
    const Case cases[] = {
        { "1 df, 10%", 2.705543, 1, 0.10 },          { "1 df, 5%", 3.841459, 1, 0.05 },
        { "1 df, 1%", 6.634897, 1, 0.01 },           { "1 df, median", 0.454936, 1, 0.50 },
        { "2 df, 5%", 5.991465, 2, 0.05 },           { "3 df, 5%", 7.814728, 3, 0.05 },
        { "3 df, 1%", 11.344867, 3, 0.01 },          { "4 df, 0.1%", 18.466827, 4, 0.001 },
        { "10 df, 5%", 18.307038, 10, 0.05 },        { "30 df, 95%", 18.492661, 30, 0.95 },
        { "2 df, exp(-1)", 2.0, 2, std::exp(-1.0) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = ChiSquarePValue(c.statistic, c.df);
        ASSERT_TRUE(p.has_value());
        EXPECT_NEAR(*p, c.p, 1e-6);
    }
}

TEST(ChiSquarePValue, SmallTailsKeepTheirRelativeAccuracy)
{
    // exp(-50) ~ 1.9e-22 would be 0 if it were formed as 1 - cdf.
    const auto p = ChiSquarePValue(100.0, 2);
    ASSERT_TRUE(p.has_value());
    EXPECT_NEAR(*p / std::exp(-50.0), 1.0, 1e-12);
}

TEST(ChiSquarePValue, NoneWithoutDegreesOfFreedomOrAFiniteStatistic)
{
    struct Case {
        const char* name;
        double statistic;
        int df;
        bool some;
        double p;
    };
    const Case cases[] = {
        { "saturated: 0 df", 1.5, 0, false, 0 },
        { "over-parametrised: -1 df", 1.5, -1, false, 0 },
        { "not a number", std::numeric_limits<double>::quiet_NaN(), 2, false, 0 },
        { "infinite", std::numeric_limits<double>::infinity(), 2, false, 0 },
        { "zero: p is 1", 0.0, 3, true, 1.0 },
        { "rounding below zero counts as zero", -1e-9, 1, true, 1.0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = ChiSquarePValue(c.statistic, c.df);
        EXPECT_EQ(p.has_value(), c.some);
        if (p) {
            EXPECT_DOUBLE_EQ(*p, c.p);
        }
    }
}

} // namespace
