#include "fit/GroupSummary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace {

// A converged unequal-variance fit with a finite maximum and these estimates.
FitDetails Fit(double mu, double sigma, double dA, double dAError, double az)
{
    FitDetails f;
    f.estimated = true;
    f.unequal = true;
    f.result = 12;
    f.likelihood.searched = true;
    f.likelihood.maximum = MaximumOutcome::Finite;
    f.mu.estimate = mu;
    f.sigma.estimate = sigma;
    f.dA.estimate = dA;
    f.dA.standardError = dAError;
    f.az.estimate = az;
    return f;
}

// Three participants by hand: d(a) = 1.0, 1.5, 2.0 with standard errors 0.1, 0.2, 0.25 have
// weights w = 100, 25, 16 (sum 141), so the weighted mean is (100 + 37.5 + 32) / 141 =
// 169.5 / 141 = 1.2021277 with standard error 1 / sqrt(141) = 0.0842152. Cochran's
// Q = 100 (1 - 169.5/141)^2 + 25 (1.5 - 169.5/141)^2 + 16 (2 - 169.5/141)^2 = 2325 / 141 =
// 16.4893617 on 2 degrees of freedom, p = exp(-Q / 2) = 0.000262652, and
// I2 = (Q - 2) / Q = 2043 / 2325 = 0.8787097: most of the spread is between participants.
TEST(GroupSummary, ThreeFilesByHand)
{
    std::vector<std::optional<FitDetails>> fits {
        Fit(1.2, 1.4, 1.0, 0.1, 0.76),
        std::nullopt, // a file that failed
        Fit(1.8, 1.2, 1.5, 0.2, 0.86),
        Fit(2.1, 1.0, 2.0, 0.25, 0.92),
    };
    FitDetails gaveUp = Fit(9, 9, 9, 0.1, 0.99);
    gaveUp.result = -500;
    fits.push_back(gaveUp);
    FitDetails infinite = Fit(9, 9, 9, 0.1, 0.99);
    infinite.likelihood.maximum = MaximumOutcome::AtInfinity;
    fits.push_back(infinite);

    const GroupSummary s = SummariseGroup(fits);
    EXPECT_EQ(s.files, 6);
    EXPECT_EQ(s.fitted, 3);
    EXPECT_EQ(s.failed, 1);
    EXPECT_EQ(s.notConverged, 1);
    EXPECT_EQ(s.noFiniteMaximum, 1);

    ASSERT_TRUE(s.mu && s.sigma && s.dA && s.az);
    EXPECT_NEAR(s.mu->mean, 1.7, 1e-12);
    EXPECT_NEAR(*s.mu->standardDeviation, std::sqrt((0.25 + 0.01 + 0.16) / 2), 1e-12);
    EXPECT_DOUBLE_EQ(s.mu->median, 1.8);
    EXPECT_DOUBLE_EQ(s.sigma->minimum, 1.0);
    EXPECT_DOUBLE_EQ(s.sigma->maximum, 1.4);
    EXPECT_DOUBLE_EQ(s.dA->median, 1.5);
    EXPECT_EQ(s.az->count, 3);

    ASSERT_TRUE(s.weightedDA.has_value());
    const WeightedMean& w = *s.weightedDA;
    EXPECT_EQ(w.count, 3);
    EXPECT_NEAR(w.mean, 169.5 / 141, 1e-12);
    EXPECT_NEAR(w.standardError, 1 / std::sqrt(141.0), 1e-12);
    EXPECT_NEAR(w.q, 2325.0 / 141, 1e-10);
    EXPECT_EQ(w.degreesOfFreedom, 2);
    ASSERT_TRUE(w.qPValue.has_value());
    EXPECT_NEAR(*w.qPValue, std::exp(-2325.0 / 141 / 2), 1e-9);
    EXPECT_NEAR(w.iSquared, 2043.0 / 2325, 1e-12);
}

// Alike participants: Q below its degrees of freedom gives I2 = 0; an even count takes the
// median between the middle two; one value has no standard deviation.
TEST(GroupSummary, EdgeCases)
{
    const double estimates[] = { 1.0, 1.01, 0.99, 1.0 };
    const double errors[] = { 0.1, 0.1, 0.1, 0.1 };
    const std::optional<WeightedMean> w = MakeWeightedMean(estimates, errors);
    ASSERT_TRUE(w.has_value());
    EXPECT_LT(w->q, 3);
    EXPECT_EQ(w->iSquared, 0);
    EXPECT_NEAR(MakeSpread(estimates)->median, 1.0, 1e-15);
    const double one[] = { 2.5 };
    EXPECT_FALSE(MakeSpread(one)->standardDeviation.has_value());
    const double zero[] = { 0 };
    EXPECT_FALSE(MakeWeightedMean(one, zero).has_value());

    const std::vector<std::optional<FitDetails>> none { std::nullopt };
    const GroupSummary s = SummariseGroup(none);
    EXPECT_EQ(s.fitted, 0);
    EXPECT_FALSE(s.mu.has_value());
    EXPECT_FALSE(s.weightedDA.has_value());
}

} // namespace
