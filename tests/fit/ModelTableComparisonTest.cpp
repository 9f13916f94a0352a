#include "fit/ModelTableComparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Two readers of the worked example's kind and a small third table, as in
// tests/apps/SdtfitCompareTest.cpp.
const RatingCounts kReader1
    = KeptRatingCounts({ 166, 161, 138, 128, 63, 43 }, { 47, 65, 66, 92, 136, 294 });
const RatingCounts kReader2
    = KeptRatingCounts({ 150, 170, 140, 120, 70, 50 }, { 60, 70, 80, 100, 120, 270 });
const RatingCounts kReader3 = KeptRatingCounts({ 40, 25, 15, 12, 8 }, { 10, 12, 18, 25, 35 });

ModelTableComparison Compare(const std::string& key, const std::vector<RatingCounts>& tables)
{
    const RatingModel& model = *FindRatingModel(key);
    std::vector<ModelComparedTable> compared;
    for (std::size_t i = 0; i < tables.size(); ++i)
        compared.push_back({ "reader " + std::to_string(i + 1), tables[i],
                             FitRatingModel(model, tables[i], false) });
    return CompareTablesUnderModel(model, std::move(compared));
}

// The joint fit against an independent one in R 4.2 (base only; Rscript
// tests/fit/ModelTableComparisonReference.R): the tables' log-likelihoods summed with the model's
// parameters shared and each table's criteria as c_1 and log gaps, maximised by
// nlminb(p0, nll, lower, upper, control = list(rel.tol = 1e-14)) and
// optim(p0, nll, method = "L-BFGS-B", lower, upper, control = list(factr = 1)) from 30 random
// starts each, the highest kept; the separate maxima the same way one table at a time.
// G2 = 2 (sum of separate - joint) on (n - 1) p degrees of freedom,
// p = pchisq(G2, df, lower.tail = FALSE). R printed
//   dpsd r1+r2+r3: separate -2298.217936 -2353.265401 -296.529319; joint -4952.497789
//                  at R 0.236449, d' 0.716846; G2 8.970266 df 4 p 0.061847
//   mixture r1+r2: separate -2291.645090 -2347.755550; joint -4641.809851
//                  at alpha 0.690552, mu 1.681200; G2 4.818422 df 2 p 0.089886
//   2ht r1+r2+r3:  separate -2330.142898 -2374.886319 -300.912305; joint -5011.802458
//                  at Do 0.349041, Dn 0.130122; G2 11.721872 df 4 p 0.019544
// (reader 3's own dpsd maximum lies on R = 0.) Tolerances: 1e-5 in the log-likelihoods and
// 1e-4 in the parameters, R's own convergence.
TEST(ModelTableComparison, JointFitAgreesWithR)
{
    struct Case {
        const char* model;
        std::vector<RatingCounts> tables;
        double joint, first, second, statistic, p;
        int df;
    };
    const Case kCases[] = {
        { "dpsd",
          { kReader1, kReader2, kReader3 },
          -4952.497789,
          0.236449,
          0.716846,
          8.970266,
          0.061847,
          4 },
        { "mixture",
          { kReader1, kReader2 },
          -4641.809851,
          0.690552,
          1.681200,
          4.818422,
          0.089886,
          2 },
        { "2ht",
          { kReader1, kReader2, kReader3 },
          -5011.802458,
          0.349041,
          0.130122,
          11.721872,
          0.019544,
          4 },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.model);
        const ModelTableComparison comparison = Compare(c.model, c.tables);
        EXPECT_TRUE(comparison.leftOut.empty());
        ASSERT_TRUE(comparison.joint && comparison.joint->found);
        const ModelJointFit& joint = *comparison.joint;
        EXPECT_NEAR(joint.logLikelihood, c.joint, 1e-5);
        EXPECT_NEAR(joint.shape[0], c.first, 1e-4);
        EXPECT_NEAR(joint.shape[1], c.second, 1e-4);
        ASSERT_TRUE(comparison.test.has_value());
        EXPECT_NEAR(comparison.test->statistic, c.statistic, 2e-5);
        EXPECT_EQ(comparison.test->degreesOfFreedom, c.df);
        EXPECT_NEAR(*comparison.test->pValue, c.p, 1e-6);
        // The joint likelihood at the joint point, each table at its own criteria.
        EXPECT_NEAR(*JointRatingModelLogLikelihood(*comparison.model, c.tables, joint.shape,
                                                   joint.criteria),
                    joint.logLikelihood, 1e-9);
    }
}

// Under uv the joint fit is the Gaussian comparison's one curve: the same maximum as
// CompareTables finds by its own scoring (sdtfit compare rating r1 r2 r3: log-likelihood
// -4941.380, G2 8.686 on 4 df).
TEST(ModelTableComparison, UnequalVarianceIsTheGaussianComparison)
{
    const ModelTableComparison c = Compare("uv", { kReader1, kReader2, kReader3 });
    ASSERT_TRUE(c.test.has_value());
    EXPECT_NEAR(c.joint->logLikelihood, -4941.380, 5e-4);
    EXPECT_NEAR(c.test->statistic, 8.686, 5e-4);
    EXPECT_EQ(c.test->degreesOfFreedom, 4);
    // The derived estimates follow the shared parameters: A(z) = Phi(mu / sqrt(1 + sigma^2)).
    const double mu = c.joint->shape[0], sigma = c.joint->shape[1];
    EXPECT_NEAR(c.joint->derived[1],
                0.5 * std::erfc(-mu / std::sqrt(1 + sigma * sigma) / std::sqrt(2.0)), 1e-12);
}

// Every pair gives each parameter and derived estimate its difference with the standard error of
// independent samples; an estimate on a bound has none, and its difference has no test.
TEST(ModelTableComparison, PairsDifferEstimateByEstimate)
{
    const ModelTableComparison c = Compare("dpsd", { kReader1, kReader2, kReader3 });
    std::vector<std::pair<std::size_t, std::size_t>> order;
    ForEachModelPair(c, [&](const ModelPairComparison& pair) {
        order.emplace_back(pair.first, pair.second);
        ASSERT_EQ(pair.differences.size(), 2u);
        for (std::size_t q = 0; q < 2; ++q) {
            const ModelEstimate& x = c.tables[pair.first].fit.estimates[q];
            const ModelEstimate& y = c.tables[pair.second].fit.estimates[q];
            const EstimateDifference& d = pair.differences[q];
            EXPECT_DOUBLE_EQ(d.difference, x.value - y.value);
            if (!x.standardError || !y.standardError) {
                EXPECT_FALSE(d.pValue.has_value());
                continue;
            }
            const double se = std::hypot(*x.standardError, *y.standardError);
            EXPECT_DOUBLE_EQ(*d.standardError, se);
            EXPECT_NEAR(*d.pValue, std::erfc(std::fabs(d.difference / se) / std::sqrt(2.0)), 1e-12);
        }
    });
    const std::vector<std::pair<std::size_t, std::size_t>> expected { { 0, 1 },
                                                                      { 0, 2 },
                                                                      { 1, 2 } };
    EXPECT_EQ(order, expected);
    // Reader 3's R is on its bound 0: no standard error.
    EXPECT_TRUE(c.tables[2].fit.estimates[0].onBoundary);
    EXPECT_FALSE(c.tables[2].fit.estimates[0].standardError.has_value());
}

// A table whose own fit has no finite maximum, or cannot be made, is left out with the reason;
// with one table left there is nothing to compare.
TEST(ModelTableComparison, TablesWithoutAMaximumAreLeftOut)
{
    // No noise trials in the upper category: the equal-variance model's criterion runs off.
    const RatingCounts broken = KeptRatingCounts({ 3, 0 }, { 3, 3 });
    const ModelTableComparison c = Compare("ev", { kReader1, broken, kReader2 });
    ASSERT_EQ(c.leftOut.size(), 1u);
    EXPECT_EQ(c.leftOut[0].name, "reader 2");
    EXPECT_TRUE(c.leftOut[0].message.starts_with("no finite maximum: ")) << c.leftOut[0].message;
    EXPECT_EQ(c.tables.size(), 2u);
    EXPECT_TRUE(c.test.has_value());

    // Three parameters do not fit a table of two categories.
    const ModelTableComparison alone = Compare("dpsd", { kReader1, broken });
    ASSERT_EQ(alone.leftOut.size(), 1u);
    EXPECT_EQ(alone.leftOut[0].stage, LeftOutStage::Run);
    EXPECT_FALSE(alone.joint.has_value());
    EXPECT_EQ(alone.testNote, "fewer than two tables remain to compare.");
}

} // namespace
