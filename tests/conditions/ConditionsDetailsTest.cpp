#include "conditions/ConditionsDetails.h"
#include "base/Failure.h"
#include "tests/fit/DetailsReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

// One condition per row: rejections, false alarms, misses, hits.
using Rows = std::vector<std::array<int, 4>>;

CellTexts Cells(const Rows& rows)
{
    CellTexts cells;
    for (std::size_t j = 0; j < rows.size(); ++j)
        for (std::size_t column = 0; column < 4; ++column)
            cells.SetCell(static_cast<int>(column), static_cast<int>(j),
                          std::to_string(rows[j][column]));
    return cells;
}

FitDetails Details(const Rows& rows, bool equal)
{
    const CellTexts cells = Cells(rows);
    const std::optional<FitDetails> details
        = ConditionsAnalysisDetails({ "T", static_cast<int>(rows.size()), cells, equal });
    EXPECT_TRUE(details.has_value());
    return details.value_or(FitDetails {});
}

const Rows kExample {
    { 167, 33, 119, 81 }, { 145, 55, 79, 121 }, { 114, 86, 73, 127 }, { 85, 115, 50, 150 }
};

// Reference values from R 4.2.2 with the ordinal package 2022.11.16 (Debian's r-cran-ordinal).
// A condition is an ordinal response with two levels, no < yes, whose one threshold is the
// condition's criterion:
//
//   clm(resp ~ signal, nominal = ~ cond, scale = ~ signal, weights = n, data = d, link = "probit")
//
// (without scale for equal variance), d holding the four cells of every condition. The
// thresholds come out as theta for condition 1 and theta + delta_j for condition j, so
// c_j = theta + delta_j; beta = mu and exp(zeta) = sigma as for rating data. As there, the
// references invert the expected information at clm's estimates (numDeriv for the gradients of
// the cells' probabilities pnorm(c), 1 - pnorm(c), pnorm((c - mu) / sigma) and 1 - that, each
// row weighted by its total over the probability) and use the delta method for sigma, d(e),
// d(a) and A(z); see RatingDetailsTest.cpp for the commands. Under equal variance the model is
// also a probit GLM, whose covariance is the inverse expected information; it agrees:
//
//   glm(cbind(yes, no) ~ 0 + cond + signal, family = binomial(link = "probit"))
//   standard errors 0.07766526 0.07266659 0.07160555 0.07228044 (c_j) and 0.06572831 (d')
struct ConditionsReference {
    const char* name;
    Rows rows;
    bool equal;
    Reference mu, sigma, dE, dA, az; // sigma, d(e) and d(a) only under unequal variance
    std::vector<Reference> criteria;
};

const ConditionsReference kReferences[] = {
    { "worked example, unequal variance",
      kExample,
      false,
      { 0.7468765528, 0.1024489782, 0.5460802453, 0.9476728604 },
      { 1.3583062304, 0.2476185081, 0.8729828726, 1.8436295882 },
      { 0.6334008224, 0.0671027479, 0.5018818533, 0.7649197914 },
      { 0.6262143384, 0.0681122442, 0.4927167928, 0.7597118841 },
      { 0.6710449449, 0.0174198223, 0.6362313698, 0.7044343751 },
      { { 1.0171845531, 0.1011631407, 0.8189084407, 1.2154606654 },
        { 0.5181266822, 0.0798191058, 0.3616841095, 0.6745692550 },
        { 0.2113273729, 0.0779861847, 0.0584772597, 0.3641774861 },
        { -0.1828363622, 0.0843379650, -0.3481357361, -0.0175369882 } } },
    { "worked example, equal variance",
      kExample,
      true,
      { 0.6486874071, 0.0657282923, 0.5198623214, 0.7775124927 },
      {},
      {},
      {},
      { 0.6767720560, 0.0166901462, 0.6434135612, 0.7087663551 },
      { { 0.9249205474, 0.0776653196, 0.7726993181, 1.0771417767 },
        { 0.4849344715, 0.0726666277, 0.3425104983, 0.6273584448 },
        { 0.2388625396, 0.0716055466, 0.0985182471, 0.3792068321 },
        { -0.1144715803, 0.0722803773, -0.2561385166, 0.0271953561 } } },
    { "simulated, M = 5, unequal variance",
      { { 59, 41, 16, 84 },
        { 72, 28, 28, 72 },
        { 83, 17, 38, 62 },
        { 83, 17, 47, 53 },
        { 96, 4, 75, 25 } },
      false,
      { 1.1234025086, 0.1079687366, 0.9117876735, 1.3350173438 },
      { 0.9013854442, 0.1776481215, 0.5532015242, 1.2495693642 },
      { 1.1816673069, 0.1011009757, 0.9835130358, 1.3798215780 },
      { 1.1800812022, 0.0985585724, 0.9869099499, 1.3732524545 },
      { 0.7979844210, 0.0196286647, 0.7573647214, 0.8342348546 },
      { { 0.2272976453, 0.1137486485, 0.0043543909, 0.4502408997 },
        { 0.5912260459, 0.1039898998, 0.3874095875, 0.7950425044 },
        { 0.8881360489, 0.1051679142, 0.6820107247, 1.0942613731 },
        { 1.0186813537, 0.1102602927, 0.8025751511, 1.2347875563 },
        { 1.7357695958, 0.1906544103, 1.3620938181, 2.1094453734 } } },
};

TEST(ConditionsAnalysisDetails, StandardErrorsAndIntervalsAgreeWithAnIndependentFit)
{
    for (const auto& r : kReferences) {
        SCOPED_TRACE(r.name);
        const FitDetails d = Details(r.rows, r.equal);
        ASSERT_TRUE(d.Converged());
        ASSERT_EQ(d.criteria.size(), r.criteria.size());
        ExpectAgrees(d.mu, r.mu, "mu");
        ExpectAgrees(d.az, r.az, "A(z)");
        if (!r.equal) {
            ExpectAgrees(d.sigma, r.sigma, "sigma");
            ExpectAgrees(d.dE, r.dE, "d(e)");
            ExpectAgrees(d.dA, r.dA, "d(a)");
        }
        for (std::size_t j = 0; j < r.criteria.size(); ++j)
            ExpectAgrees(d.criteria[j], r.criteria[j],
                         ("criterion " + std::to_string(j + 1)).c_str());
    }
}

// The criteria do not share cells, so their block of the information is diagonal; a and b
// border it.
TEST(ConditionsAnalysisDetails, InformationIsDiagonalInTheCriteria)
{
    const FitDetails d = Details(kExample, false);
    const std::size_t n = d.parameterNames.size();
    ASSERT_EQ(n, 6u);
    ASSERT_EQ(d.information.size(), n * n);
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = 0; j < 4; ++j)
            EXPECT_EQ(d.information[i * n + j] == 0, i != j) << i << ", " << j;
}

TEST(ConditionsAnalysisDetails, CellsAndStatistics)
{
    const FitDetails d = Details(kExample, false);
    ASSERT_EQ(d.cells.size(), 4u);
    double pearson = 0;
    for (std::size_t j = 0; j < 4; ++j) {
        const CellRowDetail& row = d.cells[j];
        EXPECT_EQ(row.number, static_cast<int>(j + 1));
        ASSERT_EQ(row.cells.size(), 4u);
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(row.cells[k].observed, kExample[j][k]);
            pearson += row.cells[k].residual * row.cells[k].residual;
        }
        EXPECT_NEAR(row.cells[0].expected + row.cells[1].expected, kExample[j][0] + kExample[j][1],
                    1e-9);
        EXPECT_NEAR(row.cells[2].expected + row.cells[3].expected, kExample[j][2] + kExample[j][3],
                    1e-9);
    }
    EXPECT_NEAR(pearson, d.goodnessOfFit.pearson, 1e-9);
    // The report prints 2.732 and 2.749 on 2 df.
    EXPECT_NEAR(d.goodnessOfFit.pearson, 2.732, 0.0005);
    EXPECT_NEAR(d.goodnessOfFit.likelihoodRatio, 2.749, 0.0005);
    EXPECT_EQ(d.goodnessOfFit.degreesOfFreedom, 2);
    // 2 df: the tail is exp(-x/2).
    EXPECT_NEAR(*d.goodnessOfFit.likelihoodRatioP, std::exp(-d.goodnessOfFit.likelihoodRatio / 2),
                1e-12);
}

// Known answers: conditions that come in pairs (R, F, M, H) and (H, M, F, R) are symmetric under
// x -> mu - x with noise and signal swapped, which maps sigma to 1/sigma, so the unequal fit has
// sigma = 1 and both models fit alike; for the worked example the statistic is the difference
// of the two reports' statistics, 5.665 - 2.749.
TEST(ConditionsAnalysisDetails, EqualVarianceTestOnTablesWithKnownAnswers)
{
    const Rows mirrored {
        { 167, 33, 119, 81 }, { 81, 119, 33, 167 }, { 145, 55, 79, 121 }, { 121, 79, 55, 145 }
    };
    const FitDetails symmetric = Details(mirrored, false);
    EXPECT_NEAR(symmetric.sigma.estimate, 1.0, 1e-4);
    ASSERT_TRUE(symmetric.equalVariance.has_value());
    EXPECT_NEAR(symmetric.equalVariance->statistic, 0.0, 1e-6);
    EXPECT_GT(symmetric.equalVariance->pValue.value_or(0), 0.999);

    for (bool equal : { false, true }) {
        SCOPED_TRACE(equal ? "fitted equal" : "fitted unequal");
        const FitDetails example = Details(kExample, equal);
        ASSERT_TRUE(example.equalVariance.has_value());
        EXPECT_NEAR(example.equalVariance->statistic, 5.665 - 2.749, 0.001);
        // R: pchisq(2.915, 1, lower.tail = FALSE)
        EXPECT_NEAR(*example.equalVariance->pValue, 0.08775, 2e-4);
    }
}

TEST(ConditionsAnalysisDetails, WhatIsLeftOutAndWhy)
{
    // One condition: the unequal model has more parameters than free proportions.
    const FitDetails one = Details({ { 150, 50, 60, 140 } }, true);
    EXPECT_FALSE(one.equalVariance.has_value());
    EXPECT_EQ(one.equalVarianceNote, "the unequal variance model needs at least 2 conditions.");
    EXPECT_FALSE(one.goodnessOfFit.pearsonP.has_value());

    // Two identical conditions: the unequal model's starting slope is 0/0.
    const FitDetails same = Details({ { 160, 40, 90, 110 }, { 160, 40, 90, 110 } }, true);
    EXPECT_TRUE(same.Converged());
    EXPECT_FALSE(same.equalVariance.has_value());
    EXPECT_EQ(same.equalVarianceNote,
              "the unequal variance fit failed: Invalid floating point operation.");
}

TEST(ConditionsAnalysisDetails, CellsThatDoNotConvertAndNegativeSizes)
{
    CellTexts cells = Cells(kExample);
    cells.SetCell(2, 1, "8O");
    EXPECT_FALSE(ConditionsAnalysisDetails({ "T", 4, cells, false }).has_value());
    EXPECT_THROW(ConditionsAnalysisDetails({ "T", -2, cells, false }), Failure);
}

} // namespace

namespace {

// The covariance is dense: a table of many conditions gets no standard errors (a reason instead)
// rather than a matrix of gigabytes, and the rest of its details.
TEST(ConditionsAnalysisDetails, ManyConditionsGetNoDenseCovariance)
{
    const int m = static_cast<int>(MaxCriteriaWithStandardErrors) + 1;
    CellTexts cells;
    for (int row = 0; row < m; ++row) {
        const int falseAlarms = 20 + (row * 37) % 140;
        const int hits = std::min(195, falseAlarms + 30);
        cells.SetCell(0, row, std::to_string(200 - falseAlarms));
        cells.SetCell(1, row, std::to_string(falseAlarms));
        cells.SetCell(2, row, std::to_string(200 - hits));
        cells.SetCell(3, row, std::to_string(hits));
    }
    const std::optional<FitDetails> details = ConditionsAnalysisDetails({ "many", m, cells, true });
    ASSERT_TRUE(details.has_value());
    EXPECT_GT(details->result, 0);
    EXPECT_TRUE(details->covariance.empty());
    EXPECT_TRUE(details->information.empty());
    EXPECT_EQ(details->covarianceNote, TooManyCriteriaNote);
}

} // namespace
