#include "fit/ChiSquare.h"
#include "fit/ModelComparison.h"
#include "fit/RatingModelFit.h"
#include "fit/TableLikelihood.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

namespace {

using Vector = std::vector<double>;

struct NamedTable {
    const char* name;
    Vector noise, signal;
};

// The worked example (examples/rating-example.in), the published CT table and a table whose
// signal row is empty below category 4.
const NamedTable Example { "example", { 166, 161, 138, 128, 63, 43 }, { 47, 65, 66, 92, 136, 294 } };
const NamedTable Ct { "CT", { 33, 6, 6, 11, 2 }, { 3, 2, 2, 11, 33 } };
const NamedTable Degenerate { "degenerate", { 30, 19, 8, 2, 1 }, { 0, 0, 0, 12, 48 } };

RatingCounts Counts(const NamedTable& t)
{
    return KeptRatingCounts(t.noise, t.signal);
}

const RatingModel& Model(std::string_view key)
{
    const RatingModel* model = FindRatingModel(key);
    EXPECT_NE(model, nullptr) << key;
    return *model;
}

// The maxima of an independent fit in R 4.2 (r-base-core; Rscript tests/fit/RatingModelReference.R),
// each model written out on its own:
// above(c) for noise and signal as in the model's file, the criteria as c_1 and log gaps, the
// model's parameters under box constraints, 40 random starts each with
//   nlminb(par0, nll, lower = lo, upper = hi,
//          control = list(eval.max = 5000, iter.max = 3000, rel.tol = 1e-14))
//   optim(par0, nll, method = "L-BFGS-B", lower = lo, upper = hi, control = list(factr = 1))
// and the highest kept. The threshold models were fitted again with the guessing rates
// themselves as parameters, g = cumprod(v), v in [0, 1], so that a rate of exactly 1 can be
// reached (60 starts, rel.tol = 1e-15). Their maxima:
//   example    ev -2307.1449206265 (d' 1.101800)  uv -2292.5983938481 (mu 1.325316, sigma 1.361089)
//              dpsd -2298.2179358228 (R 0.258404, d' 0.786592)
//              mixture -2291.6450897292 (alpha 0.726647, mu 1.738309)
//              2ht -2330.1428978042 (Do 0.374994, Dn 0.145708)  2ht-equal -2356.2853063293 (D 0.258067)
//   CT         ev -124.2894982550 (d' 1.927019)  uv -123.6485531779 (mu 2.323671, sigma 1.402520)
//              dpsd -123.6110488783 (R 0.471239, d' 1.387470)
//              mixture -123.8010637753 (alpha 0.915740, mu 2.261832)
//              2ht -124.7943270427 (Do 0.621483, Dn 0.489655)  2ht-equal -125.4248829049 (D 0.559873)
//   degenerate ev -102.2050004529 (d' 3.705768)  uv: sigma runs to 0 (R stopped at -99.68273)
//              dpsd -102.2050004529 (R 0)  mixture -102.2050004529 (alpha 1)
//              2ht -118.7270978088 (Do 0.793103, Dn 0.5, g1 = 1)
//              2ht-equal -124.2036351259 (D 0.637097, g1 = 1)
struct ReferenceMaximum {
    const NamedTable* table;
    const char* model;
    double logLikelihood;
    double first; // the model's first parameter
};

const ReferenceMaximum References[] = {
    { &Example, "ev", -2307.1449206265, 1.101800 },
    { &Example, "uv", -2292.5983938481, 1.325316 },
    { &Example, "dpsd", -2298.2179358228, 0.258404 },
    { &Example, "mixture", -2291.6450897292, 0.726647 },
    { &Example, "2ht", -2330.1428978042, 0.374994 },
    { &Example, "2ht-equal", -2356.2853063293, 0.258067 },
    { &Ct, "ev", -124.2894982550, 1.927019 },
    { &Ct, "uv", -123.6485531779, 2.323671 },
    { &Ct, "dpsd", -123.6110488783, 0.471239 },
    { &Ct, "mixture", -123.8010637753, 0.915740 },
    { &Ct, "2ht", -124.7943270427, 0.621483 },
    { &Ct, "2ht-equal", -125.4248829049, 0.559873 },
    { &Degenerate, "ev", -102.2050004529, 3.705768 },
    { &Degenerate, "dpsd", -102.2050004529, 0 },
    { &Degenerate, "mixture", -102.2050004529, 1 },
    { &Degenerate, "2ht", -118.7270978088, 0.793103 },
    { &Degenerate, "2ht-equal", -124.2036351259, 0.637097 },
};

TEST(RatingModelTest, EveryMaximumAgreesWithAnIndependentFit)
{
    for (const ReferenceMaximum& r : References) {
        SCOPED_TRACE(std::string(r.table->name) + " " + r.model);
        const RatingModelFit fit = FitRatingModel(Model(r.model), Counts(*r.table), false);
        ASSERT_EQ(fit.outcome, ModelFitOutcome::Finite) << fit.problem;
        EXPECT_NEAR(fit.logLikelihood, r.logLikelihood, 1e-6);
        EXPECT_NEAR(fit.estimates[0].value, r.first, 2e-5);
    }
}

TEST(RatingModelTest, MaximaOnABoundAreReportedThereAndTheBinormalsAtInfinityIsNamed)
{
    const RatingCounts table = Counts(Degenerate);
    const RatingModelFit dpsd = FitRatingModel(Model("dpsd"), table);
    ASSERT_EQ(dpsd.outcome, ModelFitOutcome::Finite);
    EXPECT_TRUE(dpsd.estimates[0].onBoundary);
    EXPECT_EQ(dpsd.estimates[0].value, 0);
    EXPECT_FALSE(dpsd.estimates[0].standardError);
    ASSERT_TRUE(dpsd.estimates[0].profile);
    EXPECT_EQ(dpsd.estimates[0].profile->lower.kind, ProfileEnd::Kind::Unbounded);
    EXPECT_EQ(dpsd.estimates[0].profile->upper.kind, ProfileEnd::Kind::Found);

    const RatingModelFit mixture = FitRatingModel(Model("mixture"), table);
    EXPECT_TRUE(mixture.estimates[0].onBoundary);
    EXPECT_EQ(mixture.estimates[0].value, 1);

    // The guessing rate above criterion 1 is 1: no signal trial fell in categories 1 to 3.
    const RatingModelFit threshold = FitRatingModel(Model("2ht"), table, false);
    ASSERT_EQ(threshold.outcome, ModelFitOutcome::Finite);
    EXPECT_TRUE(threshold.criterionEstimates[0].onBoundary);
    EXPECT_EQ(threshold.criterionEstimates[0].value, 1);

    // An empty cell whose probability is tiny at a finite maximum does not make it one at
    // infinity: the binormal's own search tells them apart (its details call this one finite).
    const RatingModelFit narrow = FitRatingModel(
        Model("uv"), KeptRatingCounts({ 32, 641, 128, 15, 9, 22 }, { 0, 217, 996, 341, 403, 644 }),
        false);
    EXPECT_EQ(narrow.outcome, ModelFitOutcome::Finite) << narrow.problem;
    EXPECT_NEAR(narrow.logLikelihood, -4546.862247818404, 1e-6);

    const RatingModelFit binormal = FitRatingModel(Model("uv"), table);
    EXPECT_EQ(binormal.outcome, ModelFitOutcome::AtInfinity);
    EXPECT_NE(binormal.problem.find("sigma runs off to 0"), std::string::npos) << binormal.problem;
    EXPECT_NE(binormal.problem.find("no signal trials in categories 1, 2 and 3"), std::string::npos)
        << binormal.problem;
}

// The likelihood's cells of a rating table, every category kept.
CellTable RatingCells(const NamedTable& t)
{
    CellTable table;
    table.criteria = static_cast<int>(t.noise.size()) - 1;
    const double nn = std::accumulate(t.noise.begin(), t.noise.end(), 0.0);
    const double ns = std::accumulate(t.signal.begin(), t.signal.end(), 0.0);
    for (std::size_t j = 0; j < t.noise.size(); ++j) {
        const auto k = static_cast<std::ptrdiff_t>(j);
        table.cells.push_back({ t.noise[j], nn, false, k - 1, k, static_cast<int>(j + 1), 0 });
        table.cells.push_back({ t.signal[j], ns, true, k - 1, k, static_cast<int>(j + 1), 1 });
    }
    return table;
}

TEST(RatingModelTest, GaussianModelsAgreeWithTheTableLikelihood)
{
    for (const NamedTable* t : { &Example, &Ct }) {
        for (const bool unequal : { false, true }) {
            SCOPED_TRACE(std::string(t->name) + (unequal ? " uv" : " ev"));
            const CellTable cells = RatingCells(*t);
            const MaximumSearch today
                = MaximiseLikelihood(cells, unequal, ProportionStart(cells, unequal));
            ASSERT_EQ(today.outcome, MaximumOutcome::Finite);
            const RatingModelFit fit = FitRatingModel(Model(unequal ? "uv" : "ev"), Counts(*t));
            ASSERT_EQ(fit.outcome, ModelFitOutcome::Finite);
            EXPECT_NEAR(fit.logLikelihood, today.logLikelihood, 1e-6);
            EXPECT_NEAR(fit.estimates[0].value, today.point.Mu(), 1e-6);
            if (unequal) {
                EXPECT_NEAR(fit.estimates[1].value, today.point.Sigma(), 1e-6);
            }
            for (std::size_t j = 0; j < fit.criteria.size(); ++j)
                EXPECT_NEAR(fit.criteria[j], today.point.c[j], 1e-6);
            // The profile interval of mu (d') is the same quantity's.
            const ProfileInterval interval
                = FindProfileInterval(cells, unequal, today, Profiled::Mu, 0.1);
            ASSERT_TRUE(fit.estimates[0].profile);
            EXPECT_NEAR(fit.estimates[0].profile->lower.value, interval.lower.value, 1e-6);
            EXPECT_NEAR(fit.estimates[0].profile->upper.value, interval.upper.value, 1e-6);
            // d(a) and A(z) of the binormal follow from mu and sigma.
            if (unequal) {
                const double dA = std::sqrt(2.0) * today.point.a / std::sqrt(1 + today.point.b * today.point.b);
                EXPECT_NEAR(fit.estimates[2].value, dA, 1e-6);
                EXPECT_TRUE(fit.estimates[2].standardError);
            }
        }
    }
}

TEST(RatingModelTest, DualProcessAtRZeroAndMixtureAtAlphaOneAreTheEqualVarianceModel)
{
    for (const NamedTable* t : { &Example, &Ct }) {
        SCOPED_TRACE(t->name);
        const RatingCounts table = Counts(*t);
        const RatingModelFit ev = FitRatingModel(Model("ev"), table, false);
        const RatingModelFit dpsd = FitRatingModelHeld(Model("dpsd"), table, { { 0, 0.0 } });
        const RatingModelFit mixture = FitRatingModelHeld(Model("mixture"), table, { { 0, 1.0 } });
        EXPECT_NEAR(dpsd.logLikelihood, ev.logLikelihood, 1e-9);
        EXPECT_NEAR(mixture.logLikelihood, ev.logLikelihood, 1e-9);
        EXPECT_NEAR(dpsd.estimates[1].value, ev.estimates[0].value, 1e-6);
        EXPECT_NEAR(mixture.estimates[1].value, ev.estimates[0].value, 1e-6);
    }
}

TEST(RatingModelTest, ComparisonWeighsTheModelsAndTestsTheNestedPairs)
{
    const ModelComparison ct = CompareRatingModels(Counts(Ct));
    double weights = 0;
    for (const ModelComparisonRow& row : ct.rows) {
        ASSERT_TRUE(row.weight) << row.fit.model->key;
        weights += *row.weight;
        EXPECT_GE(*row.deltaAic, 0);
    }
    EXPECT_NEAR(weights, 1, 1e-12);
    // The DPSD's R = 0 lies on a bound: half the chi-square p-value. sigma = 1 does not.
    const double g2 = 2 * (-123.6110488783 + 124.2894982550);
    for (const NestedModelTest& test : ct.tests) {
        ASSERT_TRUE(test.statistic);
        if (test.larger->key == "dpsd") {
            EXPECT_NEAR(*test.statistic, g2, 1e-6);
            EXPECT_NEAR(*test.pValue, *ChiSquarePValue(g2, 1) / 2, 1e-6);
        }
        if (test.larger->key == "uv") {
            EXPECT_NEAR(*test.pValue, *ChiSquarePValue(*test.statistic, 1), 1e-12);
        }
    }

    // Without a finite maximum the binormal has no AIC, and its details name the models that
    // have one.
    const RatingCounts table = Counts(Degenerate);
    const ModelComparison degenerate = CompareRatingModels(table);
    EXPECT_FALSE(degenerate.Row("uv")->aic);
    VectorOutputLog log;
    PrintModelFit(degenerate.Row("uv")->fit, table, log, &degenerate);
    std::string text;
    for (const std::string& line : log.lines)
        text += line + "\n";
    EXPECT_NE(text.find("No finite maximum"), std::string::npos) << text;
    EXPECT_NE(text.find("  mixture: alpha = 1.0000 mu = 3.7058"), std::string::npos) << text;
}

TEST(RatingModelTest, CurvesRunFromCornerToCornerInTheirOwnShape)
{
    // The mixture's curve is proper: from (0, 0) to (1, 1).
    const std::vector<ModelCurvePoint> mixture = ModelRocCurve(Model("mixture"), { 0.7, 1.7 });
    EXPECT_NEAR(mixture.front().falseAlarms, 0, 1e-12);
    EXPECT_NEAR(mixture.front().hits, 0, 1e-12);
    EXPECT_NEAR(mixture.back().hits, 1, 1e-12);
    // The two high-threshold curve is a straight line from (0, Do) to (1 - Dn, 1).
    const std::vector<ModelCurvePoint> threshold = ModelRocCurve(Model("2ht"), { 0.4, 0.2 });
    EXPECT_NEAR(threshold.front().hits, 0.4, 1e-12);
    EXPECT_NEAR(threshold.back().falseAlarms, 0.8, 1e-12);
    for (const ModelCurvePoint& p : threshold)
        EXPECT_NEAR(p.hits, 0.4 + 0.6 * p.falseAlarms / 0.8, 1e-12);
    // The dual-process z-ROC bends: its slope changes along it.
    const std::vector<ModelCurvePoint> z = ModelZRocCurve(Model("dpsd"), { 0.3, 1 });
    auto slope = [&](std::size_t i) {
        return (z[i + 1].hits - z[i].hits) / (z[i + 1].falseAlarms - z[i].falseAlarms);
    };
    EXPECT_GT(std::fabs(slope(z.size() / 4) - slope(3 * z.size() / 4)), 0.1);
}

} // namespace
