/*
 * Checks the rating estimator against answers obtained without it. A wrapper presets the outputs
 * to -99 and collects them with the log lines, so a test can tell a written value from an
 * untouched one. For ordinary tables a general simplex search maximises the same likelihood, and
 * both maxima must agree. The remaining tests use tables whose outcome is known beforehand:
 * categories to delete, too few categories, saturated models and likelihoods without a finite
 * maximum. The cell probabilities are also tested on their own.
 */
#include "rating/RateSR.h"
#include "gauss/Gauss.h"
#include "shell/OutputLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <vector>

namespace {

using Vector = std::vector<double>;

// One call's outputs. The vectors are the ones the estimator worked on, so after a deletion they
// differ from the table the test passed in.
struct Fit {
    int result = 0;
    int kept = 0;
    double mu = -99, sigma = -99;
    Vector noise, signal, criteria;
    std::vector<std::string> lines;
};

// Takes the rows by value because the estimator rewrites them in place when it deletes categories;
// the caller's table stays intact for later comparison. Both rows must have the same length.
Fit RunEstimator(Vector noise, Vector signal, bool unequal)
{
    Fit fit;
    fit.noise = std::move(noise);
    fit.signal = std::move(signal);
    // Sized from fit.noise because the parameter has already been moved from. This is one slot per
    // category, one more than there are criteria, so at least the last slot should keep its -99.
    fit.criteria.assign(fit.noise.size(), -99);
    VectorOutputLog log;
    fit.result = EstimateRatingModel(static_cast<int>(fit.noise.size()), fit.noise, fit.signal,
                                     fit.criteria, unequal, fit.mu, fit.sigma, fit.kept, log);
    fit.lines = log.lines;
    return fit;
}

// Log-likelihood of the kept table at criteria c and signal N(mu, sigma^2), with the system's
// distribution function.
double LogLikelihood(const Vector& n, const Vector& s, const Vector& c, double mu, double sigma)
{
    double l = 0, previousN = 0, previousS = 0;
    // Each cell is the difference of two neighbouring cumulative values. The first starts from 0,
    // and the last, which has no upper criterion, ends at 1.
    for (std::size_t k = 0; k < n.size(); ++k) {
        const double fn = k < c.size() ? NormalCdf(c[k]) : 1;
        const double fs = k < c.size() ? NormalCdf((c[k] - mu) / sigma) : 1;
        const double pn = fn - previousN, ps = fs - previousS;
        // A cell without probability would make the logarithm infinite or undefined. The huge
        // negative value keeps the objective finite, so the search simply turns away from such
        // points.
        if (pn <= 0 || ps <= 0)
            return -1e300;
        // The multinomial constant is left out: it does not depend on the parameters and cancels
        // when two fits of one table are compared.
        l += n[k] * std::log(pn) + s[k] * std::log(ps);
        previousN = fn;
        previousS = fs;
    }
    return l;
}

// Nelder-Mead simplex search for the maximum of f, restarted from its best point until a
// restart no longer improves it.
Vector NelderMead(const std::function<double(const Vector&)>& f, Vector start)
{
    const std::size_t n = start.size();
    double best = f(start);
    for (int restart = 0; restart < 30; ++restart) {
        // The start point plus one vertex per coordinate, moved by 0.1 along it. Rebuilding this
        // at each restart gives a simplex that has shrunk too early its full size back.
        std::vector<Vector> simplex(n + 1, start);
        for (std::size_t i = 0; i < n; ++i)
            simplex[i + 1][i] += 0.1;
        Vector value(n + 1);
        for (std::size_t i = 0; i <= n; ++i)
            value[i] = f(simplex[i]);
        for (int iteration = 0; iteration < 20000; ++iteration) {
            // Sorted best first: hi is the best vertex, lo the worst and second the next to worst.
            // Only indices are sorted, so simplex and value stay matched.
            std::vector<std::size_t> order(n + 1);
            std::iota(order.begin(), order.end(), 0);
            std::sort(order.begin(), order.end(),
                      [&](auto a, auto b) { return value[a] > value[b]; });
            const std::size_t hi = order[0], lo = order[n], second = order[n - 1];
            if (value[hi] - value[lo] < 1e-14)
                break;
            // Mean of all vertices but the worst, the point through which the worst one is moved.
            Vector centre(n, 0);
            for (std::size_t i = 0; i <= n; ++i)
                if (i != lo)
                    for (std::size_t j = 0; j < n; ++j)
                        centre[j] += simplex[i][j] / static_cast<double>(n);
            // Points on the line through the centre and the worst vertex: t = 1 is the vertex
            // itself, 0 the centre. With centre 2 and worst 5 in one coordinate, -1 gives -1, -2
            // gives -4 and 0.5 gives 3.5.
            auto along = [&](double t) {
                Vector p(n);
                for (std::size_t j = 0; j < n; ++j)
                    p[j] = centre[j] + t * (simplex[lo][j] - centre[j]);
                return p;
            };
            const Vector reflected = along(-1);
            const double fr = f(reflected);
            if (fr > value[hi]) {
                const Vector expanded = along(-2);
                const double fe = f(expanded);
                // Keeps the better of the two points, so a failed expansion still leaves the gain
                // of the reflection.
                simplex[lo] = fe > fr ? expanded : reflected;
                value[lo] = std::max(fe, fr);
            } else if (fr > value[second]) {
                simplex[lo] = reflected;
                value[lo] = fr;
            } else {
                // Halfway between the worst vertex and the centre, tried when reflecting would
                // leave the new point no better than the second worst.
                const Vector contracted = along(0.5);
                const double fc = f(contracted);
                if (fc > value[lo]) {
                    simplex[lo] = contracted;
                    value[lo] = fc;
                } else {
                    // No point on the line helped, so the other vertices move halfway to the best
                    // one. That one must stay put, both as the target and to keep the best value
                    // found.
                    for (std::size_t i = 0; i <= n; ++i) {
                        if (i == hi)
                            continue;
                        for (std::size_t j = 0; j < n; ++j)
                            simplex[i][j] = simplex[hi][j] + 0.5 * (simplex[i][j] - simplex[hi][j]);
                        value[i] = f(simplex[i]);
                    }
                }
            }
        }
        const auto top = std::max_element(value.begin(), value.end()) - value.begin();
        const bool improved = value[static_cast<std::size_t>(top)] > best + 1e-12;
        start = simplex[static_cast<std::size_t>(top)];
        best = std::max(best, value[static_cast<std::size_t>(top)]);
        // The first pass never ends the search, even without a gain, so a second simplex always
        // confirms the result.
        if (!improved && restart > 0)
            break;
    }
    return start;
}

// Parameters (c_1, ln(c_2 - c_1), ..., mu, ln sigma) keep the criteria ordered and sigma positive.
struct Decoded {
    Vector c;
    double mu, sigma;
};

// x holds m criterion coordinates, then mu, then ln sigma only in the unequal model; m must be at
// least 1. For m = 3, x = (-1, ln 0.5, ln 0.5, 0, 0) gives criteria -1, -0.5 and 0 with mu = 0 and
// sigma = 1.
Decoded Decode(const Vector& x, std::size_t m, bool unequal)
{
    Decoded d { Vector(m), x[m], unequal ? std::exp(x[m + 1]) : 1.0 };
    d.c[0] = x[0];
    for (std::size_t j = 1; j < m; ++j)
        d.c[j] = d.c[j - 1] + std::exp(x[j]);
    return d;
}

TEST(EstimateRatingModel, FindsTheMaximumOfTheLikelihood)
{
    struct Case {
        const char* name;
        Vector noise, signal;
        bool unequal;
        // Bounds on the returned result. They separate fits that end within 500 iterations from
        // those expected to need the joint steps, 501 to 600.
        int minResult, maxResult;
    };
    const Case cases[] = {
        { "worked example, unequal",
          { 166, 161, 138, 128, 63, 43 },
          { 47, 65, 66, 92, 136, 294 },
          true,
          1,
          500 },
        { "worked example, equal",
          { 166, 161, 138, 128, 63, 43 },
          { 47, 65, 66, 92, 136, 294 },
          false,
          1,
          500 },
        { "simulated K = 5", { 69, 54, 59, 40, 28 }, { 23, 20, 29, 61, 117 }, true, 1, 500 },
        { "sparse middle, equal: joint steps",
          { 7, 31, 1, 11 },
          { 48, 114, 3, 135 },
          false,
          501,
          600 },
        { "sparse category, unequal: joint steps",
          { 88, 1, 68, 28, 101 },
          { 24, 2, 0, 43, 108 },
          true,
          501,
          600 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Fit fit = RunEstimator(c.noise, c.signal, c.unequal);
        ASSERT_GE(fit.result, c.minResult);
        ASSERT_LE(fit.result, c.maxResult);
        const std::size_t m = c.noise.size() - 1;
        // Drops the spare last slot: K categories have K - 1 criteria. This relies on no case here
        // having a category that is empty in both rows.
        const Vector criteria(fit.criteria.begin(), fit.criteria.begin() + static_cast<long>(m));

        auto objective = [&](const Vector& x) {
            const Decoded d = Decode(x, m, c.unequal);
            return LogLikelihood(c.noise, c.signal, d.c, d.mu, d.sigma);
        };
        // For six categories this is 7 parameters, or 6 with equal variance. The start decodes to
        // criteria -1, -0.5, 0, 0.5 and 1 with mu = 0 and sigma = 1.
        Vector start(m + (c.unequal ? 2 : 1), 0.0);
        start[0] = -1;
        for (std::size_t j = 1; j < m; ++j)
            start[j] = std::log(0.5);
        const Decoded direct = Decode(NelderMead(objective, start), m, c.unequal);

        const double atFit = LogLikelihood(c.noise, c.signal, criteria, fit.mu, fit.sigma);
        const double atDirect = LogLikelihood(c.noise, c.signal, direct.c, direct.mu, direct.sigma);
        // The iteration stops once its steps fall below 0.00001, a hair short of the maximum.
        EXPECT_GE(atFit, atDirect - 1e-5) << atFit - atDirect;
        // Looser than the likelihood bound, because the likelihood is flat at its maximum: a tiny
        // loss there allows a larger shift in the parameters.
        EXPECT_NEAR(fit.mu, direct.mu, 2e-4);
        EXPECT_NEAR(fit.sigma, direct.sigma, 2e-4);
        for (std::size_t j = 0; j < m; ++j)
            EXPECT_NEAR(criteria[j], direct.c[j], 2e-4) << j;
    }
}

TEST(EstimateRatingModel, DeletesEmptyCategoriesByColumnNumber)
{
    // Categories 2 and 3 are empty in both rows. The messages must give their original columns,
    // although deleting the first shifts the second, and the kept counts must close up at the
    // front.
    const Fit fit = RunEstimator({ 30, 0, 0, 25, 20 }, { 5, 0, 0, 15, 40 }, true);
    ASSERT_GE(fit.lines.size(), 2u);
    EXPECT_EQ(fit.lines[0], "Category 2 never used, hence deleted");
    EXPECT_EQ(fit.lines[1], "Category 3 never used, hence deleted");
    EXPECT_EQ(fit.kept, 3);
    EXPECT_EQ(Vector(fit.noise.begin(), fit.noise.begin() + 3), (Vector { 30, 25, 20 }));
    EXPECT_EQ(Vector(fit.signal.begin(), fit.signal.begin() + 3), (Vector { 5, 15, 40 }));
    EXPECT_GT(fit.result, 0);
    EXPECT_EQ(fit.criteria[2], -99); // only K' - 1 criteria are written
}

TEST(EstimateRatingModel, TooFewCategoriesWritesNothingButTheCount)
{
    struct Case {
        const char* name;
        Vector noise, signal;
        bool unequal;
        int kept;
        std::size_t lines;
    };
    // The unequal model needs three categories, the equal one two. Each column empty in both rows
    // costs a category and adds one log line, so { 10, 0, 5 } keeps 2 and logs 1.
    const Case cases[] = {
        { "one empty of three, unequal", { 10, 0, 5 }, { 5, 0, 10 }, true, 2, 1 },
        { "two categories, unequal", { 10, 5 }, { 5, 10 }, true, 2, 0 },
        { "one category, equal", { 0, 3 }, { 0, 4 }, false, 1, 1 },
        { "no categories", {}, {}, false, 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Fit fit = RunEstimator(c.noise, c.signal, c.unequal);
        EXPECT_EQ(fit.result, FitTooFewCategories);
        EXPECT_EQ(fit.kept, c.kept);
        EXPECT_EQ(fit.lines.size(), c.lines); // deletion lines only, no totals line
        EXPECT_EQ(fit.mu, -99);
        EXPECT_EQ(fit.sigma, -99);
        EXPECT_TRUE(std::all_of(fit.criteria.begin(), fit.criteria.end(),
                                [](double x) { return x == -99; }));
    }
    // The equal-variance model fits the two categories left of three.
    EXPECT_GT(RunEstimator({ 10, 0, 5 }, { 5, 0, 10 }, false).result, 0);
}

TEST(EstimateRatingModel, EqualVarianceKeepsTheSlopeAtOne)
{
    const Fit fit
        = RunEstimator({ 166, 161, 138, 128, 63, 43 }, { 47, 65, 66, 92, 136, 294 }, false);
    // Exact comparison: sigma must be held at 1, not estimated close to it.
    EXPECT_EQ(fit.sigma, 1.0);
    EXPECT_GT(fit.result, 0);
}

// With as many parameters as free proportions the fitted probabilities equal the observed ones.
TEST(EstimateRatingModel, SaturatedFitsReproduceTheProportions)
{
    struct Case {
        const char* name;
        Vector noise, signal;
        bool unequal;
    };
    // Two rows of K categories have 2(K - 1) free proportions. K = 3 gives 4, matching two
    // criteria, mu and sigma; K = 2 gives 2, matching one criterion and mu.
    const Case cases[] = {
        { "three categories, unequal", { 50, 30, 20 }, { 15, 25, 60 }, true },
        { "two categories, equal", { 70, 30 }, { 35, 65 }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Fit fit = RunEstimator(c.noise, c.signal, c.unequal);
        ASSERT_GT(fit.result, 0);
        const double nn = std::accumulate(c.noise.begin(), c.noise.end(), 0.0);
        const double ns = std::accumulate(c.signal.begin(), c.signal.end(), 0.0);
        double belowN = 0, belowS = 0;
        // Stops before the last category, whose cumulative proportion is 1 in any fit. For the
        // first table belowN runs 0.5, 0.8 and belowS 0.15, 0.4.
        for (std::size_t k = 0; k + 1 < c.noise.size(); ++k) {
            belowN += c.noise[k] / nn;
            belowS += c.signal[k] / ns;
            EXPECT_NEAR(NormalCdf(fit.criteria[k]), belowN, 1e-5);
            EXPECT_NEAR(NormalCdf((fit.criteria[k] - fit.mu) / fit.sigma), belowS, 1e-5);
        }
    }
}

// Tables whose likelihood keeps rising as parameters run off to infinity: no fit converges and
// the values of iteration 500 stand. The joint steps must not take a step that halving made small
// for convergence: on these tables halving runs 14 to 19 times and used to end the fit with a
// criterion near 8.29, where the normal functions saturate.
TEST(EstimateRatingModel, MaximumAtInfinityGivesUp)
{
    struct Case {
        const char* name;
        Vector noise, signal;
        bool unequal;
    };
    // Columns empty in both rows are deleted first, so the five-category table is fitted as { 1,
    // 1, 0 } against { 0, 1, 1 }, and the ten-category one as { 1, 0, 0 } against { 1, 1, 1 }.
    const Case cases[] = {
        // Signal trials spread over categories the noise row leaves empty: sigma shrinks to 0.
        { "noise row empty in the middle, unequal", { 26, 0, 0, 14 }, { 13, 14, 26, 12 }, true },
        // No noise trial above the criterion: it and mu run off to +infinity together.
        { "noise row empty at the top, equal", { 3, 0 }, { 3, 3 }, false },
        { "noise row empty at the top, 5 categories, equal",
          { 0, 0, 1, 1, 0 },
          { 0, 0, 0, 1, 1 },
          false },
        { "all noise in category 1 of 10, equal",
          { 1, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
          { 1, 0, 0, 0, 0, 1, 1, 0, 0, 0 },
          false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Fit fit = RunEstimator(c.noise, c.signal, c.unequal);
        EXPECT_EQ(fit.result, FitGaveUp);
        EXPECT_GT(fit.sigma, 0);
    }
    // The small sigma shows that the fit really followed the likelihood towards 0 and did not
    // stall at an ordinary value.
    EXPECT_LT(RunEstimator({ 26, 0, 0, 14 }, { 13, 14, 26, 12 }, true).sigma, 0.01);
}

TEST(CellProbabilities, AreDifferencesOfTheDistributionFunction)
{
    const Vector c { -0.5, 0.25, 1.5 };
    Vector densities(3), probabilities(4);
    // The arguments 0.8 and 1.25 enter as x = 1.25 c - 0.8, giving -1.425, -0.4875 and 1.075. The
    // comparisons are exact, so rearranging this arithmetic on either side can break the test.
    CellProbabilities(3, c, 0.8, 1.25, densities, probabilities);
    double previous = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        const double x = 1.25 * c[k] - 0.8;
        EXPECT_EQ(densities[k], NormalDensity(x));
        EXPECT_EQ(probabilities[k], NormalCdf(x) - previous);
        previous = NormalCdf(x);
    }
    EXPECT_EQ(probabilities[3], 1 - previous);

    // Without criteria there is a single cell, which must take the whole probability.
    Vector none, one(1);
    CellProbabilities(0, none, 0, 1, none, one);
    EXPECT_EQ(one[0], 1.0);
}

} // namespace
