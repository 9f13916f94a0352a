#include "fit/TableComparison.h"
#include "analyses/Analyses.h"
#include "conditions/ConditionsDetails.h"
#include "rating/RatingDetails.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>
#include <utility>

namespace {

using Counts = std::vector<int>;

CellTexts RatingTexts(const Counts& noise, const Counts& signal)
{
    CellTexts cells;
    for (std::size_t j = 0; j < noise.size(); ++j) {
        cells.SetCell(static_cast<int>(j), 0, std::to_string(noise[j]));
        cells.SetCell(static_cast<int>(j), 1, std::to_string(signal[j]));
    }
    return cells;
}

// Rows of rejections, false alarms, misses, hits.
CellTexts ConditionsTexts(const std::vector<Counts>& rows)
{
    CellTexts cells;
    for (std::size_t j = 0; j < rows.size(); ++j)
        for (std::size_t k = 0; k < 4; ++k)
            cells.SetCell(static_cast<int>(k), static_cast<int>(j), std::to_string(rows[j][k]));
    return cells;
}

ComparedTable Rating(const std::string& name, const Counts& noise, const Counts& signal, bool equal)
{
    const CellTexts texts = RatingTexts(noise, signal);
    std::optional<FitDetails> details
        = RatingAnalysisDetails({ name, static_cast<int>(noise.size()), texts, equal });
    EXPECT_TRUE(details.has_value());
    ComparedTable table { name, {}, details.value_or(FitDetails {}) };
    table.cells = FindAnalysisKind("rating")->cellTable(table.details);
    return table;
}

ComparedTable Conditions(const std::string& name, const std::vector<Counts>& rows, bool equal)
{
    const CellTexts texts = ConditionsTexts(rows);
    std::optional<FitDetails> details
        = ConditionsAnalysisDetails({ name, static_cast<int>(rows.size()), texts, equal });
    EXPECT_TRUE(details.has_value());
    ComparedTable table { name, {}, details.value_or(FitDetails {}) };
    table.cells = FindAnalysisKind("conditions")->cellTable(table.details);
    return table;
}

const Counts kNoise1 { 166, 161, 138, 128, 63, 43 }, kSignal1 { 47, 65, 66, 92, 136, 294 };
const Counts kNoise2 { 150, 170, 140, 120, 70, 50 }, kSignal2 { 60, 70, 80, 100, 120, 270 };
const Counts kNoise3 { 40, 25, 15, 12, 8 }, kSignal3 { 10, 12, 18, 25, 35 };
const Counts kNoise4 { 35, 30, 20, 10, 5 }, kSignal4 { 5, 8, 15, 30, 42 };
const std::vector<Counts> kConditions1 {
    { 167, 33, 119, 81 }, { 145, 55, 79, 121 }, { 114, 86, 73, 127 }, { 85, 115, 50, 150 }
};
const std::vector<Counts> kConditions2 { { 150, 50, 100, 100 },
                                         { 120, 80, 70, 130 },
                                         { 90, 110, 45, 155 } };

// The "same curve" test against R 4.2.2 with the ordinal package (Debian's r-cran-ordinal),
// which fits the same models with its own optimiser. The data are long, one row per cell: tab
// (the table, a factor), stim (0 noise, 1 signal), y (the category, an ordered factor; for a
// condition 1 "no" and 2 "yes"), w (the count), s1 and s2 (stim * (tab == 1), stim * (tab == 2)).
// clm's model is P(Y <= j) = Phi((theta_j - beta x) / exp(zeta z)); nominal = ~ tab gives every
// table its own criteria (nominal = ~ cond, one level per table and condition, every condition
// its own criterion), so that
//
//   sep   <- clm(y ~ stim:tab, scale = ~ s1 + s2, nominal = ~ tab, data = d, weights = w,
//                link = "probit")
//   joint <- clm(y ~ stim, scale = ~ stim, nominal = ~ tab, data = d, weights = w,
//                link = "probit")
//   anova(joint, sep)
//
// are the separate curves and the one curve (equal variance: the same without scale). R gave:
//
//   rating 1 and 2, unequal: logLik sep -4640.50981595 joint -4642.99871179
//                            LR 4.97779168 df 2 p 0.083001563
//                   equal:   logLik sep -4670.81611939 joint -4673.30001003
//                            LR 4.96778127 df 1 p 0.025823753
//   rating 3 and 4, unequal: logLik sep -576.69136382 joint -578.37812425
//                            LR 3.37352085 df 2 p 0.18511826
//                   equal:   logLik sep -576.86545406 joint -578.42634560
//                            LR 3.12178307 df 1 p 0.077252208
//   conditions 1 and 2, unequal: logLik sep -1753.96703309 joint -1754.32300268
//                                LR 0.71193918 df 2 p 0.70049392
//                       equal:   logLik sep -1755.45404111 joint -1755.45409385
//                                LR 0.00010548 df 1 p 0.99180553
struct RRow {
    const char* name;
    bool conditions, equal;
    double separate, joint, statistic;
    int df;
    double p;
};

TEST(TableComparison, SameCurveTestAgreesWithR)
{
    const RRow rows[] = {
        { "rating 1-2 unequal", false, false, -4640.50981595, -4642.99871179, 4.97779168, 2,
          0.083001563 },
        { "rating 1-2 equal", false, true, -4670.81611939, -4673.30001003, 4.96778127, 1,
          0.025823753 },
        { "rating 3-4 unequal", false, false, -576.69136382, -578.37812425, 3.37352085, 2,
          0.18511826 },
        { "rating 3-4 equal", false, true, -576.86545406, -578.42634560, 3.12178307, 1,
          0.077252208 },
        { "conditions unequal", true, false, -1753.96703309, -1754.32300268, 0.71193918, 2,
          0.70049392 },
        { "conditions equal", true, true, -1755.45404111, -1755.45409385, 0.00010548, 1,
          0.99180553 },
    };
    for (const RRow& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<ComparedTable> tables;
        if (r.conditions) {
            tables = { Conditions("A", kConditions1, r.equal),
                       Conditions("B", kConditions2, r.equal) };
        } else if (std::string(r.name).starts_with("rating 1")) {
            tables = { Rating("A", kNoise1, kSignal1, r.equal),
                       Rating("B", kNoise2, kSignal2, r.equal) };
        } else {
            tables = { Rating("A", kNoise3, kSignal3, r.equal),
                       Rating("B", kNoise4, kSignal4, r.equal) };
        }
        const TableComparison c = CompareTables(std::move(tables), !r.equal);
        ASSERT_TRUE(c.test.has_value()) << c.testNote;
        ASSERT_TRUE(c.joint.has_value());
        EXPECT_EQ(c.joint->outcome, MaximumOutcome::Finite);
        EXPECT_GT(c.joint->steps, 0);
        EXPECT_NEAR(c.test->separateLogLikelihood, r.separate, 1e-4);
        EXPECT_NEAR(c.test->jointLogLikelihood, r.joint, 1e-4);
        EXPECT_NEAR(c.test->statistic, r.statistic, 1e-4);
        EXPECT_EQ(c.test->degreesOfFreedom, r.df);
        ASSERT_TRUE(c.test->pValue.has_value());
        EXPECT_NEAR(*c.test->pValue, r.p, 1e-4);
        EXPECT_TRUE(c.leftOut.empty());
    }
}

// With a line of its own per table nothing is shared, so the joint model is the separate fits
// seen as one: its G2 against the saturated model is the sum of theirs. This is what shows the
// joint cells (criteria moved along, row totals, the last cell of each table open above) are
// assembled right.
TEST(TableComparison, FreeJointModelIsTheSumOfTheSeparateFits)
{
    for (bool equal : { false, true }) {
        for (bool conditions : { false, true }) {
            SCOPED_TRACE(std::to_string(equal) + std::to_string(conditions));
            std::vector<ComparedTable> tables;
            if (conditions)
                tables = { Conditions("A", kConditions1, equal),
                           Conditions("B", kConditions2, equal),
                           Conditions("C", { { 60, 40, 30, 70 }, { 80, 20, 45, 55 } }, equal) };
            else
                tables = { Rating("A", kNoise1, kSignal1, equal),
                           Rating("B", kNoise3, kSignal3, equal),
                           Rating("C", kNoise4, kSignal4, equal) };
            std::vector<CellTable> cells;
            std::vector<ModelPoint> points;
            double separateG2 = 0;
            int separateDf = 0;
            for (const ComparedTable& t : tables) {
                const LikelihoodDetail& l = t.details.likelihood;
                ASSERT_TRUE(l.Finite());
                cells.push_back(t.cells);
                points.push_back({ l.criteria, l.mu / l.sigma, 1 / l.sigma });
                // The saturated model by hand: every count over its row's total.
                double saturated = 0;
                for (const CellRowDetail& row : t.details.cells) {
                    const double noise
                        = row.cells.size() == 2 ? 0 : row.cells[0].observed + row.cells[1].observed;
                    const double signal
                        = row.cells.size() == 2 ? 0 : row.cells[2].observed + row.cells[3].observed;
                    for (std::size_t k = 0; k < row.cells.size(); ++k) {
                        double total = k < row.cells.size() / 2 ? noise : signal;
                        if (row.cells.size() == 2) {
                            total = 0;
                            for (const CellRowDetail& other : t.details.cells)
                                total += other.cells[k].observed;
                        }
                        const double o = row.cells[k].observed;
                        if (o > 0)
                            saturated += o * std::log(o / total);
                    }
                }
                separateG2 += 2 * (saturated - l.logLikelihood);
                separateDf += t.details.goodnessOfFit.degreesOfFreedom;
            }
            const JointTable joint = JoinTables(cells);
            const JointFit fit = FitJointModel(joint, !equal, LineSharing::LinePerTable, points);
            ASSERT_EQ(fit.outcome, MaximumOutcome::Finite);
            EXPECT_NEAR(fit.likelihoodRatio, separateG2, 1e-9);
            EXPECT_EQ(fit.degreesOfFreedom, separateDf);
            // The joint cells give each table its own line: at the separate maxima their
            // log-likelihood is the sum of the tables' maxima.
            EXPECT_NEAR(JointLogLikelihood(joint, points).value_or(0),
                        SaturatedLogLikelihood(joint.cells) - separateG2 / 2, 1e-9);
        }
    }
}

// Independent samples: the variance of a difference is the sum of the tables' variances.
TEST(TableComparison, PairwiseDifferencesUseTheSingleFitsStandardErrors)
{
    std::vector<ComparedTable> tables { Rating("A", kNoise1, kSignal1, false),
                                        Rating("B", kNoise2, kSignal2, false),
                                        Rating("C", kNoise3, kSignal3, false) };
    const TableComparison c = CompareTables(tables, true);
    ASSERT_EQ(PairCount(c), 3u);
    std::vector<std::pair<std::size_t, std::size_t>> order;
    ForEachPair(c, [&](const PairComparison& pair) {
        order.emplace_back(pair.first, pair.second);
        const FitDetails& x = c.tables[pair.first].details;
        const FitDetails& y = c.tables[pair.second].details;
        const double se
            = std::sqrt(std::pow(*x.az.standardError, 2) + std::pow(*y.az.standardError, 2));
        EXPECT_DOUBLE_EQ(pair.az.difference, x.az.estimate - y.az.estimate);
        EXPECT_NEAR(*pair.az.standardError, se, 1e-15);
        EXPECT_NEAR(*pair.az.lower, pair.az.difference - 1.959963984540054 * se, 1e-12);
        EXPECT_NEAR(*pair.az.upper, pair.az.difference + 1.959963984540054 * se, 1e-12);
        EXPECT_NEAR(*pair.az.pValue, std::erfc(std::fabs(pair.az.difference / se) / std::sqrt(2.0)),
                    1e-12);
        EXPECT_DOUBLE_EQ(pair.dA.difference, x.dA.estimate - y.dA.estimate);
        EXPECT_DOUBLE_EQ(pair.mu.difference, x.mu.estimate - y.mu.estimate);
    });
    const std::vector<std::pair<std::size_t, std::size_t>> expected { { 0, 1 }, { 0, 2 }, { 1, 2 } };
    EXPECT_EQ(order, expected);
}

// A table whose own fit has no finite maximum is left out with the cause; the others are still
// compared. With only one left there is no test.
TEST(TableComparison, TablesThatFailAloneAreLeftOut)
{
    // No noise trials in the upper category: its criterion and d' run off.
    ComparedTable broken = Rating("broken", { 3, 0 }, { 3, 3 }, true);
    {
        const TableComparison c = CompareTables(
            { Rating("A", kNoise1, kSignal1, true), broken, Rating("B", kNoise2, kSignal2, true) },
            false);
        ASSERT_EQ(c.leftOut.size(), 1u);
        EXPECT_EQ(c.leftOut[0].name, "broken");
        EXPECT_TRUE(c.leftOut[0].message.starts_with("no finite maximum: "))
            << c.leftOut[0].message;
        EXPECT_NE(c.leftOut[0].message.find("no noise trials in category 2"), std::string::npos);
        EXPECT_EQ(c.tables.size(), 2u);
        EXPECT_TRUE(c.test.has_value());
    }
    const TableComparison c
        = CompareTables({ Rating("A", kNoise1, kSignal1, true), broken }, false);
    EXPECT_FALSE(c.test.has_value());
    EXPECT_FALSE(c.joint.has_value());
    EXPECT_EQ(c.testNote, "fewer than two tables remain to compare.");
}

} // namespace
