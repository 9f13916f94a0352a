#include "conditions/RocSR.h"
#include "base/Failure.h"
#include "gauss/Gauss.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// One yes/no table per condition: rejections, false alarms, misses, hits.
struct Condition {
    double rejections, falseAlarms, misses, hits;
};

struct Fit {
    int result = 0;
    double mu = 0, sigma = 0;
    std::vector<double> criteria;
    std::string failure; // message of a failure that ended the fit
};

Fit Estimate(const std::vector<Condition>& table, bool unequal, int conditions = -1)
{
    std::vector<double> h, s, f, n;
    for (const Condition& c : table) {
        h.push_back(c.hits);
        s.push_back(c.hits + c.misses);
        f.push_back(c.falseAlarms);
        n.push_back(c.falseAlarms + c.rejections);
    }
    Fit fit;
    fit.criteria.assign(table.size(), 0.0);
    std::vector<double> work(table.size());
    const int m = conditions < 0 ? static_cast<int>(table.size()) : conditions;
    try {
        fit.result = EstimateConditionsModel(m, h, s, f, n, fit.criteria, work, unequal, fit.mu,
                                             fit.sigma);
    } catch (const Failure& failure) {
        fit.failure = failure.what();
    }
    return fit;
}

// Data sets used below. The worked example: four conditions of 200 noise and 200 signal trials.
const std::vector<Condition> kExample
    = { { 167, 33, 119, 81 }, { 145, 55, 79, 121 }, { 114, 86, 73, 127 }, { 85, 115, 50, 150 } };
// Drawn from mu = 1.3, sigma = 1.2 with 100 trials of each kind per condition.
const std::vector<Condition> kSimulated = { { 59, 41, 16, 84 },
                                            { 72, 28, 28, 72 },
                                            { 83, 17, 38, 62 },
                                            { 83, 17, 47, 53 },
                                            { 96, 4, 75, 25 } };
// No false alarms in condition 1, every signal trial a hit in condition 3.
const std::vector<Condition> kEmptyCells
    = { { 200, 0, 120, 80 }, { 170, 30, 60, 140 }, { 120, 80, 0, 200 } };

// ---- An independent maximisation of the same likelihood ---------------------------------------
//
// Parameters (c_1 .. c_M, mu[, sigma]) rather than the estimator's line (a, b); derivatives by
// central differences; Levenberg-Marquardt steps accepted only when the log-likelihood rises;
// started from c = 0, mu = 0.5, sigma = 1 rather than from the observed proportions.

double LogLikelihood(const std::vector<Condition>& table, const std::vector<double>& theta,
                     bool unequal)
{
    const std::size_t m = table.size();
    const double mu = theta[m];
    const double sigma = unequal ? theta[m + 1] : 1.0;
    double sum = 0;
    auto add = [&sum](double count, double p) {
        if (count != 0)
            sum += count * std::log(p);
    };
    for (std::size_t j = 0; j < m; ++j) {
        const double pF = NormalCdf(-theta[j]);
        const double pH = NormalCdf((mu - theta[j]) / sigma);
        add(table[j].falseAlarms, pF);
        add(table[j].rejections, 1 - pF);
        add(table[j].hits, pH);
        add(table[j].misses, 1 - pH);
    }
    return sum;
}

// Solves A x = b by Gaussian elimination with partial pivoting.
std::vector<double> Solve(std::vector<std::vector<double>> a, std::vector<double> b)
{
    const std::size_t d = b.size();
    for (std::size_t col = 0; col < d; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < d; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        std::swap(a[col], a[pivot]);
        std::swap(b[col], b[pivot]);
        for (std::size_t r = col + 1; r < d; ++r) {
            const double factor = a[r][col] / a[col][col];
            for (std::size_t k = col; k < d; ++k)
                a[r][k] -= factor * a[col][k];
            b[r] -= factor * b[col];
        }
    }
    std::vector<double> x(d);
    for (std::size_t r = d; r-- > 0;) {
        double v = b[r];
        for (std::size_t k = r + 1; k < d; ++k)
            v -= a[r][k] * x[k];
        x[r] = v / a[r][r];
    }
    return x;
}

std::vector<double> MaximiseIndependently(const std::vector<Condition>& table, bool unequal)
{
    const std::size_t m = table.size();
    const std::size_t d = m + (unequal ? 2 : 1);
    std::vector<double> theta(d, 0.0);
    theta[m] = 0.5;
    if (unequal)
        theta[m + 1] = 1.0;
    auto f = [&](const std::vector<double>& t) { return LogLikelihood(table, t, unequal); };
    const double h = 1e-4;
    double lambda = 1e-3;
    for (int iteration = 0; iteration < 1000; ++iteration) {
        std::vector<double> gradient(d);
        std::vector<std::vector<double>> negHessian(d, std::vector<double>(d));
        for (std::size_t i = 0; i < d; ++i) {
            auto t = theta;
            t[i] = theta[i] + h;
            const double up = f(t);
            t[i] = theta[i] - h;
            const double down = f(t);
            gradient[i] = (up - down) / (2 * h);
            for (std::size_t k = 0; k < d; ++k) {
                auto q = theta;
                q[i] += h;
                q[k] += h;
                const double pp = f(q);
                q[k] -= 2 * h;
                const double pm = f(q);
                q[i] -= 2 * h;
                const double mm = f(q);
                q[k] += 2 * h;
                const double mp = f(q);
                negHessian[i][k] = -(pp - pm - mp + mm) / (4 * h * h);
            }
        }
        const double current = f(theta);
        bool stepped = false;
        while (!stepped && lambda < 1e12) {
            auto damped = negHessian;
            for (std::size_t i = 0; i < d; ++i)
                damped[i][i] += lambda;
            const std::vector<double> step = Solve(damped, gradient);
            auto candidate = theta;
            for (std::size_t i = 0; i < d; ++i)
                candidate[i] += step[i];
            const double value = f(candidate);
            if (std::isfinite(value) && value >= current) {
                double largest = 0;
                for (double s : step)
                    largest = std::max(largest, std::fabs(s));
                theta = candidate;
                lambda = std::max(lambda / 10, 1e-12);
                stepped = true;
                if (largest < 1e-10)
                    return theta;
            } else {
                lambda *= 10;
            }
        }
        if (!stepped)
            return theta; // no step raises the likelihood any more: at the maximum
    }
    return theta;
}

TEST(RocSR, FindsTheMaximumOfTheLikelihood)
{
    struct Case {
        const char* name;
        const std::vector<Condition>& table;
        bool unequal;
        // The estimator stops when no step exceeds 1e-5, so it lies further from the maximum
        // where the steps shrink slowly (93 iterations for the empty cells, 9 for the example).
        double tolerance;
    };
    const Case cases[] = {
        { "worked example, unequal variance", kExample, true, 2e-5 },
        { "worked example, equal variance", kExample, false, 2e-5 },
        { "simulated, five conditions, unequal variance", kSimulated, true, 5e-5 },
        // The iterations fit the raw counts: the 1/(2N) corrections only place the start.
        { "empty cells, unequal variance", kEmptyCells, true, 2e-4 },
        { "empty cells, equal variance", kEmptyCells, false, 1e-4 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Fit fit = Estimate(c.table, c.unequal);
        ASSERT_EQ(fit.failure, "");
        ASSERT_GT(fit.result, 0);
        const std::vector<double> best = MaximiseIndependently(c.table, c.unequal);
        const std::size_t m = c.table.size();
        for (std::size_t j = 0; j < m; ++j)
            EXPECT_NEAR(fit.criteria[j], best[j], c.tolerance) << "criterion " << j + 1;
        EXPECT_NEAR(fit.mu, best[m], c.tolerance);
        if (c.unequal) {
            EXPECT_NEAR(fit.sigma, best[m + 1], c.tolerance);
        }

        std::vector<double> estimate = fit.criteria;
        estimate.push_back(fit.mu);
        if (c.unequal)
            estimate.push_back(fit.sigma);
        EXPECT_NEAR(LogLikelihood(c.table, estimate, c.unequal),
                    LogLikelihood(c.table, best, c.unequal), 1e-7);
    }
}

// ---- Behaviour at the edges --------------------------------------------------------------------

TEST(RocSR, EqualVarianceKeepsSigmaAtExactlyOne)
{
    for (const auto* table : { &kExample, &kSimulated, &kEmptyCells }) {
        const Fit fit = Estimate(*table, false);
        ASSERT_EQ(fit.failure, "");
        EXPECT_EQ(fit.sigma, 1.0);
    }
}

// With as many free proportions as parameters the fitted probabilities reproduce the observed
// ones: two conditions under unequal variance, one under equal variance.
TEST(RocSR, SaturatedFitsReproduceTheObservedProportions)
{
    struct Case {
        const char* name;
        std::vector<Condition> table;
        bool unequal;
    };
    const Case cases[] = {
        { "two conditions, unequal variance",
          { { 160, 40, 90, 110 }, { 100, 100, 40, 160 } },
          true },
        { "one condition, equal variance", { { 160, 40, 70, 130 } }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Fit fit = Estimate(c.table, c.unequal);
        ASSERT_EQ(fit.failure, "");
        ASSERT_GT(fit.result, 0);
        for (std::size_t j = 0; j < c.table.size(); ++j) {
            const Condition& t = c.table[j];
            EXPECT_NEAR(NormalCdf(-fit.criteria[j]), t.falseAlarms / (t.falseAlarms + t.rejections),
                        1e-5);
            EXPECT_NEAR(NormalCdf((fit.mu - fit.criteria[j]) / fit.sigma),
                        t.hits / (t.hits + t.misses), 1e-5);
        }
    }
}

// The fit either meets the tolerance in some iteration up to the 500th, or gives up with the
// estimates of iteration 500. Both data sets are saturated fits whose maximum lies far out:
// a condition without false alarms sends its criterion towards infinity, and nearly perfect
// hits in condition 2 against few in condition 1 shrink sigma towards 0.
TEST(RocSR, IterationLimit)
{
    struct Case {
        const char* name;
        std::vector<Condition> table;
        int result;
        double mu, sigma;
    };
    const Case cases[] = {
        { "never meets the tolerance",
          { { 7, 33, 12, 28 }, { 40, 0, 37, 3 } },
          ConditionsFitGaveUp,
          0.501,
          2.738 },
        { "meets it in iteration 500", { { 98, 2, 92, 8 }, { 97, 3, 2, 98 } }, 500, 1.984, 0.050 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Fit fit = Estimate(c.table, true);
        ASSERT_EQ(fit.failure, "");
        EXPECT_EQ(fit.result, c.result);
        EXPECT_NEAR(fit.mu, c.mu, 0.0005);
        EXPECT_NEAR(fit.sigma, c.sigma, 0.0005);
    }
}

TEST(RocSR, ArithmeticFaultsOfTheData)
{
    struct Case {
        const char* name;
        std::vector<Condition> table;
        bool unequal;
        int conditions; // -1: the table's size
        const char* failure;
    };
    const Case cases[] = {
        { "no conditions, unequal: centred sums 0/0",
          {},
          true,
          -1,
          "Invalid floating point operation" },
        { "no conditions, equal: centred sums 0/0",
          {},
          false,
          -1,
          "Invalid floating point operation" },
        { "one condition, unequal: slope 0/0",
          { { 160, 40, 70, 130 } },
          true,
          -1,
          "Invalid floating point operation" },
        { "equal false-alarm rates: slope 0/0",
          { { 160, 40, 70, 130 }, { 160, 40, 30, 170 } },
          true,
          -1,
          "Invalid floating point operation" },
        { "equal hit rates: slope 0/0",
          { { 160, 40, 70, 130 }, { 100, 100, 70, 130 } },
          true,
          -1,
          "Invalid floating point operation" },
        { "no noise trials: 1/(2N) with N = 0",
          { { 160, 40, 70, 130 }, { 0, 0, 70, 130 } },
          false,
          -1,
          "Floating point division by zero" },
        { "no yes answers in a condition: P(FA) reaches 0",
          { { 160, 40, 70, 130 }, { 100, 0, 100, 0 } },
          false,
          -1,
          "Invalid floating point operation" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Estimate(c.table, c.unequal, c.conditions).failure, c.failure);
    }
}

} // namespace
