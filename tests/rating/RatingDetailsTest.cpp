#include "rating/RatingDetails.h"
#include "base/Failure.h"
#include "rating/RateSR.h"
#include "rating/RatingRun.h"
#include "shell/ReportFormat.h"
#include "tests/fit/DetailsReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

namespace {

CellTexts Cells(const std::vector<int>& noise, const std::vector<int>& signal)
{
    CellTexts cells;
    for (std::size_t j = 0; j < noise.size(); ++j) {
        cells.SetCell(static_cast<int>(j), 0, std::to_string(noise[j]));
        cells.SetCell(static_cast<int>(j), 1, std::to_string(signal[j]));
    }
    return cells;
}

FitDetails Details(const std::vector<int>& noise, const std::vector<int>& signal, bool equal)
{
    const CellTexts cells = Cells(noise, signal);
    const std::optional<FitDetails> details
        = RatingAnalysisDetails({ "T", static_cast<int>(noise.size()), cells, equal });
    EXPECT_TRUE(details.has_value());
    return details.value_or(FitDetails {});
}

const std::vector<int> kExampleNoise { 166, 161, 138, 128, 63, 43 };
const std::vector<int> kExampleSignal { 47, 65, 66, 92, 136, 294 };

// Reference values from R 4.2.2 with the ordinal package 2022.11.16 (Debian's r-cran-ordinal),
// whose clm fits the same models by maximum likelihood with its own optimiser:
//
//   clm(rating ~ signal, scale = ~ signal, weights = n, data = d, link = "probit")  # unequal
//   clm(rating ~ signal, weights = n, data = d, link = "probit")                    # equal
//
// with d holding one row per non-empty cell (rating a factor 1..K, signal 0/1, n the count).
// clm's model is P(Y <= j) = Phi((theta_j - beta x) / exp(zeta x)), so theta_j = c_j,
// beta = mu and exp(zeta) = sigma. vcov(fit) inverts the observed information; our standard
// errors come from the expected information, which agrees with it only where the fit is exact
// (the saturated table below: vcov gives 0.125331, 0.142877, 0.234994 and, for zeta,
// 0.239992 = 0.257932 / sigma). So the references invert the expected information at clm's
// estimates, with numDeriv (2016.8.1.1) for the gradients of the cell probabilities:
//
//   th <- coef(fit); m <- K - 1
//   cells <- function(p) { cc <- p[1:m]; mu <- p[m + 1]; s <- if (equal) 1 else exp(p[m + 2])
//                          c(diff(c(0, pnorm(cc), 1)), diff(c(0, pnorm((cc - mu) / s), 1))) }
//   J <- numDeriv::jacobian(cells, th); P <- cells(th)
//   V <- solve(t(J) %*% ((c(rep(sum(noise), K), rep(sum(signal), K)) / P) * J))
//
// and the delta method, g <- numDeriv::grad(f, th); sqrt(t(g) %*% V %*% g), for mu = th[m+1],
// sigma = exp(th[m+2]), d(e) = 2 mu / (sigma + 1), d(a) = sqrt(2) mu / sqrt(sigma^2 + 1) and
// z = mu / sqrt(sigma^2 + 1); A(z) = pnorm(z) with standard error dnorm(z) se(z) and interval
// pnorm(z -+ qnorm(0.975) se(z)); every other interval is estimate -+ qnorm(0.975) se.
struct RatingReference {
    const char* name;
    std::vector<int> noise, signal;
    bool equal;
    Reference mu, sigma, dE, dA, az; // sigma, d(e) and d(a) only under unequal variance
    std::vector<Reference> criteria;
};

const RatingReference kReferences[] = {
    { "worked example, unequal variance",
      kExampleNoise,
      kExampleSignal,
      false,
      { 1.3253159322, 0.0842507312, 1.1601875333, 1.4904443311 },
      { 1.3610895168, 0.0787878924, 1.2066680853, 1.5155109482 },
      { 1.1226308218, 0.0604935980, 1.0040655484, 1.2411960951 },
      { 1.1097283141, 0.0599505624, 0.9922273709, 1.2272292574 },
      { 0.7836842077, 0.0124302610, 0.7585390123, 0.8072431927 },
      { { -0.7141435144, 0.0512744234, -0.8146395375, -0.6136474913 },
        { -0.0665943891, 0.0454904922, -0.1557541153, 0.0225653372 },
        { 0.4229988047, 0.0458704708, 0.3330943340, 0.5129032753 },
        { 0.9794225042, 0.0527323995, 0.8760689004, 1.0827761081 },
        { 1.5896724877, 0.0709228931, 1.4506661715, 1.7286788038 } } },
    { "worked example, equal variance",
      kExampleNoise,
      kExampleSignal,
      true,
      { 1.1017998104, 0.0594276671, 0.9853237231, 1.2182758976 },
      {},
      {},
      {},
      { 0.7820366844, 0.0123759747, 0.7570138238, 0.8055051922 },
      { { -0.6231883850, 0.0477742677, -0.7168242291, -0.5295525409 },
        { -0.0271177269, 0.0445872358, -0.1145071033, 0.0602716494 },
        { 0.4092392226, 0.0453483287, 0.3203581315, 0.4981203137 },
        { 0.8826752357, 0.0482216473, 0.7881625438, 0.9771879276 },
        { 1.3713131672, 0.0530334784, 1.2673694595, 1.4752568749 } } },
    { "simulated, K = 5, unequal variance",
      { 69, 54, 59, 40, 28 },
      { 23, 20, 29, 61, 117 },
      false,
      { 1.1837262708, 0.1378091701, 0.9136252605, 1.4538272810 },
      { 1.2816445303, 0.1334568420, 1.0200739265, 1.5432151341 },
      { 1.0376079666, 0.1013935210, 0.8388803172, 1.2363356159 },
      { 1.0297920266, 0.1005068270, 0.8328022654, 1.2267817879 },
      { 0.7667461313, 0.0217496057, 0.7220291558, 0.8071565571 },
      { { -0.5773887171, 0.0833244982, -0.7407017326, -0.4140757017 },
        { -0.0270674223, 0.0758467656, -0.1757243512, 0.1215895065 },
        { 0.5487267326, 0.0784625655, 0.3949429301, 0.7025105351 },
        { 1.2676817630, 0.1035946000, 1.0646400780, 1.4707234480 } } },
    { "simulated, K = 5, equal variance",
      { 69, 54, 59, 40, 28 },
      { 23, 20, 29, 61, 117 },
      true,
      { 1.0167115170, 0.0999474035, 0.8208182058, 1.2126048282 },
      {},
      {},
      {},
      { 0.7639060053, 0.0217737776, 0.7191796103, 0.8043994225 },
      { { -0.5112042867, 0.0779872796, -0.6640565460, -0.3583520273 },
        { -0.0019112725, 0.0746065452, -0.1481374140, 0.1443148691 },
        { 0.5184064583, 0.0767885389, 0.3679036876, 0.6689092290 },
        { 1.1392052091, 0.0846781462, 0.9732390923, 1.3051713260 } } },
    { "saturated, K = 3, unequal variance",
      { 50, 30, 20 },
      { 15, 25, 60 },
      false,
      { 1.1139057891, 0.2349942198, 0.6533255818, 1.5744859965 },
      { 1.0747490388, 0.2579315845, 0.5692124227, 1.5802856549 },
      { 1.0737740019, 0.1695705866, 0.7414217594, 1.4061262443 },
      { 1.0730777916, 0.1690387416, 0.7417679460, 1.4043876372 },
      { 0.7760080887, 0.0357568486, 0.7000377695, 0.8396576983 },
      { { 0.0000000000, 0.1253314137, -0.2456450570, 0.2456450570 },
        { 0.8416212336, 0.1428765739, 0.5615882946, 1.1216541726 } } },
};

TEST(RatingAnalysisDetails, StandardErrorsAndIntervalsAgreeWithAnIndependentFit)
{
    for (const auto& r : kReferences) {
        SCOPED_TRACE(r.name);
        const FitDetails d = Details(r.noise, r.signal, r.equal);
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

TEST(RatingAnalysisDetails, CovarianceIsTheInverseOfTheInformation)
{
    const FitDetails d = Details(kExampleNoise, kExampleSignal, false);
    const std::size_t n = d.parameterNames.size();
    ASSERT_EQ(n, 7u);
    EXPECT_EQ(d.parameterNames.front(), "c1");
    EXPECT_EQ(d.parameterNames.back(), "b");
    ASSERT_EQ(d.information.size(), n * n);
    ASSERT_EQ(d.covariance.size(), n * n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            double product = 0;
            for (std::size_t k = 0; k < n; ++k)
                product += d.information[i * n + k] * d.covariance[k * n + j];
            EXPECT_NEAR(product, i == j ? 1.0 : 0.0, 1e-9);
        }
    }
    EXPECT_NEAR(std::sqrt(d.covariance[0]), *d.criteria[0].standardError, 1e-15);
}

// Under equal variance sigma and the slope are fixed at 1 and d(e) = d(a) = d'.
TEST(RatingAnalysisDetails, EqualVarianceFixesSigma)
{
    const FitDetails d = Details(kExampleNoise, kExampleSignal, true);
    EXPECT_FALSE(d.unequal);
    EXPECT_EQ(d.sigma.estimate, 1.0);
    EXPECT_FALSE(d.sigma.standardError.has_value());
    EXPECT_FALSE(d.slope.standardError.has_value());
    EXPECT_EQ(d.dE.estimate, d.mu.estimate);
    EXPECT_EQ(d.dA.standardError, d.mu.standardError);
    EXPECT_EQ(d.intercept.standardError, d.mu.standardError);
    EXPECT_EQ(d.parameterNames.back(), "a");
}

// The statistics are the report's, digit for digit, and the cells add up to them: expected
// counts sum to the row totals, the squared residuals to Pearson's statistic.
TEST(RatingAnalysisDetails, StatisticsAndCellsAgreeWithTheReport)
{
    struct Case {
        const char* name;
        std::vector<int> noise, signal;
        bool equal;
        bool sparseCells;
    };
    const Case cases[] = {
        { "worked example", kExampleNoise, kExampleSignal, false, false },
        { "empty cells at both ends", { 0, 20, 30, 40, 25 }, { 12, 25, 30, 40, 0 }, false, true },
        { "categories 2 and 3 deleted",
          { 30, 0, 0, 25, 20, 10 },
          { 5, 0, 0, 15, 25, 40 },
          true,
          false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FitDetails d = Details(c.noise, c.signal, c.equal);
        const CellTexts cells = Cells(c.noise, c.signal);
        VectorOutputLog report;
        RunRatingAnalysis({ "T", static_cast<int>(c.noise.size()), cells, c.equal }, report);
        const auto& lines = report.lines;
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[lines.size() - 3], FormatReportLine("             Pearson: %9.3f",
                                                            { d.goodnessOfFit.pearson }, '.'));
        EXPECT_EQ(lines[lines.size() - 2],
                  FormatReportLine("    Likelihood ratio: %9.3f",
                                   { d.goodnessOfFit.likelihoodRatio }, '.'));
        EXPECT_EQ(lines.back(), FormatReportLine("  Degrees of freedom: %5d",
                                                 { d.goodnessOfFit.degreesOfFreedom }, '.'));

        double expectedNoise = 0, expectedSignal = 0, pearson = 0;
        bool anySparse = false;
        for (const CellRowDetail& row : d.cells) {
            ASSERT_EQ(row.cells.size(), 2u);
            const auto column = static_cast<std::size_t>(row.number - 1);
            EXPECT_EQ(row.cells[0].observed, c.noise[column]);
            EXPECT_EQ(row.cells[1].observed, c.signal[column]);
            expectedNoise += row.cells[0].expected;
            expectedSignal += row.cells[1].expected;
            for (const CellDetail& cell : row.cells) {
                pearson += cell.residual * cell.residual;
                EXPECT_EQ(cell.sparse, cell.expected < 5);
                anySparse = anySparse || cell.sparse;
            }
        }
        EXPECT_EQ(anySparse, c.sparseCells);
        EXPECT_NEAR(expectedNoise, std::accumulate(c.noise.begin(), c.noise.end(), 0), 1e-9);
        EXPECT_NEAR(expectedSignal, std::accumulate(c.signal.begin(), c.signal.end(), 0), 1e-9);
        EXPECT_NEAR(pearson, d.goodnessOfFit.pearson, 1e-9);
        EXPECT_EQ(static_cast<int>(d.cells.size()), d.units);
        EXPECT_EQ(d.cells.size() + d.deletedCategories.size(), c.noise.size());
    }
}

TEST(RatingAnalysisDetails, DeletedCategoriesAreNamedByColumn)
{
    const FitDetails d = Details({ 30, 0, 0, 25, 20, 10 }, { 5, 0, 0, 15, 25, 40 }, false);
    EXPECT_EQ(d.deletedCategories, (std::vector<int> { 2, 3 }));
    std::vector<int> numbers;
    for (const CellRowDetail& row : d.cells)
        numbers.push_back(row.number);
    EXPECT_EQ(numbers, (std::vector<int> { 1, 4, 5, 6 }));
    EXPECT_EQ(d.criteria.size(), 3u);
}

TEST(RatingAnalysisDetails, PValuesFollowTheDegreesOfFreedom)
{
    struct Case {
        const char* name;
        std::vector<int> noise, signal;
        bool equal;
        int df;
        bool pValues;
    };
    const Case cases[] = {
        { "worked example: 3 df", kExampleNoise, kExampleSignal, false, 3, true },
        { "saturated unequal: 0 df", { 50, 30, 20 }, { 15, 25, 60 }, false, 0, false },
        { "saturated equal, K = 2: 0 df", { 70, 30 }, { 35, 65 }, true, 0, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FitDetails d = Details(c.noise, c.signal, c.equal);
        EXPECT_EQ(d.goodnessOfFit.degreesOfFreedom, c.df);
        EXPECT_EQ(d.goodnessOfFit.pearsonP.has_value(), c.pValues);
        EXPECT_EQ(d.goodnessOfFit.likelihoodRatioP.has_value(), c.pValues);
    }
    // The worked example's statistics, 5.925 and 6.019 on 3 df (R: pchisq(x, 3, lower = FALSE)).
    const FitDetails d = Details(kExampleNoise, kExampleSignal, false);
    EXPECT_NEAR(*d.goodnessOfFit.pearsonP, 0.11531, 1e-5);
    EXPECT_NEAR(*d.goodnessOfFit.likelihoodRatioP, 0.11067, 1e-5);
}

// Tables whose answer is known without the test: a table whose signal row is its noise row
// reversed is symmetric under x -> mu - x with the roles of the rows swapped, which maps sigma
// to 1/sigma, so its unequal-variance fit has sigma = 1 and both models fit alike; with three
// categories the unequal model is saturated, so the test statistic is the equal model's own
// likelihood-ratio statistic; and for the worked example it is the difference of the two
// reports' statistics, 35.113 - 6.019.
TEST(RatingAnalysisDetails, EqualVarianceTestOnTablesWithKnownAnswers)
{
    const FitDetails mirrored = Details({ 50, 80, 60, 40, 20 }, { 20, 40, 60, 80, 50 }, false);
    EXPECT_NEAR(mirrored.sigma.estimate, 1.0, 1e-4);
    ASSERT_TRUE(mirrored.equalVariance.has_value());
    EXPECT_NEAR(mirrored.equalVariance->statistic, 0.0, 1e-6);
    EXPECT_GT(mirrored.equalVariance->pValue.value_or(0), 0.999);

    const FitDetails three = Details({ 50, 30, 20 }, { 15, 25, 60 }, false);
    const FitDetails threeEqual = Details({ 50, 30, 20 }, { 15, 25, 60 }, true);
    ASSERT_TRUE(three.equalVariance.has_value());
    EXPECT_NEAR(three.equalVariance->statistic, threeEqual.goodnessOfFit.likelihoodRatio, 1e-6);
    EXPECT_NEAR(*three.equalVariance->pValue, *threeEqual.goodnessOfFit.likelihoodRatioP, 1e-6);

    for (bool equal : { false, true }) {
        SCOPED_TRACE(equal ? "fitted equal" : "fitted unequal");
        const FitDetails example = Details(kExampleNoise, kExampleSignal, equal);
        ASSERT_TRUE(example.equalVariance.has_value());
        EXPECT_NEAR(example.equalVariance->equalLikelihoodRatio, 35.113, 0.0005);
        EXPECT_NEAR(example.equalVariance->unequalLikelihoodRatio, 6.019, 0.0005);
        EXPECT_NEAR(example.equalVariance->statistic, 29.093, 0.001);
        EXPECT_LT(*example.equalVariance->pValue, 1e-6);
    }
}

// The test of equal variance fits the other model to the kept categories the Run's fit holds;
// it must find, bit for bit, what a Run of the other model finds on the whole table.
TEST(RatingAnalysisDetails, OtherModelFitsAsItsOwnRunDoes)
{
    struct Case {
        const char* name;
        std::vector<int> noise, signal;
    };
    const Case cases[] = {
        { "worked example", kExampleNoise, kExampleSignal },
        { "categories 2 and 3 deleted", { 30, 0, 0, 25, 20, 10 }, { 5, 0, 0, 15, 25, 40 } },
        { "first and last deleted", { 0, 40, 30, 20, 10, 0 }, { 0, 10, 20, 30, 40, 0 } },
    };
    for (const auto& c : cases) {
        for (bool equal : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (equal ? ", fitted equal" : ", fitted unequal"));
            const FitDetails d = Details(c.noise, c.signal, equal);
            const FitDetails other = Details(c.noise, c.signal, !equal);
            ASSERT_TRUE(d.equalVariance.has_value());
            EXPECT_EQ(equal ? d.equalVariance->unequalLikelihoodRatio
                            : d.equalVariance->equalLikelihoodRatio,
                      other.goodnessOfFit.likelihoodRatio);
        }
    }
}

TEST(RatingAnalysisDetails, WhatIsLeftOutAndWhy)
{
    // Two categories: the equal model is fitted, the unequal one cannot be.
    const FitDetails two = Details({ 70, 30 }, { 35, 65 }, true);
    EXPECT_FALSE(two.equalVariance.has_value());
    EXPECT_EQ(two.equalVarianceNote, "the unequal variance model needs at least 3 categories.");

    // Too few categories remain for any estimate.
    const FitDetails tooFew = Details({ 20, 0, 7 }, { 0, 0, 9 }, false);
    EXPECT_FALSE(tooFew.estimated);
    EXPECT_EQ(tooFew.units, 2);
    EXPECT_EQ(tooFew.deletedCategories, (std::vector<int> { 2 }));

    // A fit that gives up because the maximum lies at infinity: estimates without standard
    // errors or profile intervals, no p-values, and no test.
    const FitDetails gaveUp = Details({ 26, 0, 0, 14 }, { 13, 14, 26, 12 }, false);
    EXPECT_TRUE(gaveUp.estimated);
    EXPECT_FALSE(gaveUp.Converged());
    EXPECT_EQ(gaveUp.Iterations(), MaxRatingIterations);
    EXPECT_TRUE(gaveUp.covariance.empty());
    EXPECT_EQ(gaveUp.covarianceNote, "there is no finite maximum.");
    EXPECT_EQ(gaveUp.likelihood.maximum, MaximumOutcome::AtInfinity);
    EXPECT_FALSE(gaveUp.mu.profile.has_value());
    EXPECT_FALSE(gaveUp.goodnessOfFit.pearsonP.has_value());
    EXPECT_FALSE(gaveUp.mu.standardError.has_value());
    EXPECT_FALSE(gaveUp.equalVariance.has_value());
}

TEST(RatingAnalysisDetails, CellsThatDoNotConvertAndNegativeSizes)
{
    CellTexts cells = Cells({ 1, 2 }, { 3, 4 });
    cells.SetCell(1, 1, "x");
    EXPECT_FALSE(RatingAnalysisDetails({ "T", 2, cells, false }).has_value());
    EXPECT_THROW(RatingAnalysisDetails({ "T", -1, cells, false }), Failure);
}

} // namespace
