#include "fit/TableLikelihood.h"
#include "conditions/ConditionsDetails.h"
#include "rating/RatingDetails.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using Vector = std::vector<double>;

// A rating table as the likelihood's cells, every category kept.
CellTable RatingCells(const Vector& noise, const Vector& signal)
{
    CellTable table;
    table.criteria = static_cast<int>(noise.size()) - 1;
    table.unitNoun = "category";
    table.unitNounPlural = "categories";
    table.emptyNames = { "noise trials", "signal trials" };
    const double nn = std::accumulate(noise.begin(), noise.end(), 0.0);
    const double ns = std::accumulate(signal.begin(), signal.end(), 0.0);
    for (std::size_t j = 0; j < noise.size(); ++j) {
        const auto k = static_cast<std::ptrdiff_t>(j);
        table.cells.push_back({ noise[j], nn, false, k - 1, k, static_cast<int>(j + 1), 0 });
        table.cells.push_back({ signal[j], ns, true, k - 1, k, static_cast<int>(j + 1), 1 });
    }
    return table;
}

// A start inside the model: criteria spread evenly, the line at d' = 1.
ModelPoint Start(int criteria)
{
    ModelPoint p;
    for (int j = 0; j < criteria; ++j)
        p.c.push_back(-1 + 2.0 * (j + 1) / (criteria + 1));
    p.a = 1;
    p.b = 1;
    return p;
}

struct Interval {
    double lower, upper;
};

void ExpectEndpointsOnTheContour(const CellTable& table, bool unequal, const MaximumSearch& maximum,
                                 Profiled quantity, const ProfileInterval& interval)
{
    for (const ProfileEnd& end : { interval.lower, interval.upper }) {
        ASSERT_EQ(end.kind, ProfileEnd::Kind::Found);
        const MaximumSearch profile
            = MaximiseLikelihood(table, unequal, maximum.point, quantity, end.value);
        ASSERT_EQ(profile.outcome, MaximumOutcome::Finite);
        EXPECT_NEAR(2 * (maximum.logLikelihood - profile.logLikelihood), ProfileChiSquare95, 1e-6);
    }
}

// Reference values from R 4.2.2 with the ordinal package 2022.11.16 (Debian's r-base-core and
// r-cran-ordinal). The maxima and log-likelihoods are clm's,
//
//   d <- data.frame(y = factor(rep(1:K, 2), ordered = TRUE), x = rep(c(0, 1), each = K),
//                   w = c(noise, signal))
//   ctl <- clm.control(gradTol = 1e-10, relTol = 1e-12, maxIter = 1000)
//   fu <- clm(y ~ x, scale = ~x, data = d, weights = w, link = "probit", control = ctl)
//   fe <- clm(y ~ x, data = d, weights = w, link = "probit", control = ctl)
//   logLik(fu)   # = sum(w * log(fitted(fu))): no multinomial constant
//
// (theta = c, beta = mu, exp(zeta) = sigma). The profile intervals solve
// 2 (L_max - L_profile(psi)) = qchisq(0.95, 1) with uniroot(tol = 1e-12), each L_profile maximised
// by nlminb over the criteria and log sigma with mu = psi (d(a) = psi: mu = psi sqrt((1 + s^2)/2);
// d(e) = psi: mu = psi (1 + s)/2); confint(fu, type = "profile") agrees with them to the 1e-4 its
// spline interpolation allows (with nsteps = 40 to a few 1e-6).
struct RatingReference {
    const char* name;
    Vector noise, signal;
    bool unequal;
    double logLikelihood, mu, sigma;
    Interval mu95, sigma95, dE95, dA95;
};

const RatingReference RatingReferences[] = {
    // Hanley and McNeil's (1982) computed tomography ratings: 58 normal, 51 abnormal cases.
    { "CT, unequal",
      { 33, 6, 6, 11, 2 },
      { 3, 2, 2, 11, 33 },
      true,
      -123.6485532,
      2.32367055,
      1.402520223,
      { 1.52154277, 3.624825895 },
      { 0.7832462509, 2.600717288 },
      { 1.433017546, 2.445139895 },
      { 1.392350996, 2.418135314 } },
    { "CT, equal",
      { 33, 6, 6, 11, 2 },
      { 3, 2, 2, 11, 33 },
      false,
      -124.2894983,
      1.927018873,
      1,
      { 1.443941605, 2.421462383 },
      {},
      {},
      {} },
    { "worked example, unequal",
      { 166, 161, 138, 128, 63, 43 },
      { 47, 65, 66, 92, 136, 294 },
      true,
      -2292.598394,
      1.325315932,
      1.361089517,
      { 1.16509004, 1.496680856 },
      { 1.216140513, 1.525113025 },
      { 1.004004295, 1.241478742 },
      { 0.9921701519, 1.22743292 } },
    { "30 + 30 trials, unequal",
      { 12, 8, 5, 3, 2 },
      { 3, 4, 6, 8, 9 },
      true,
      -89.04199407,
      1.071092935,
      0.9827996262,
      { 0.4947380143, 1.787340795 },
      { 0.5539739319, 1.726301684 },
      { 0.5144174706, 1.650808241 },
      { 0.5144089755, 1.650508174 } },
};

TEST(TableLikelihood, MaximumAndProfileIntervalsAgreeWithAnIndependentFit)
{
    for (const RatingReference& r : RatingReferences) {
        SCOPED_TRACE(r.name);
        const CellTable table = RatingCells(r.noise, r.signal);
        const MaximumSearch maximum = MaximiseLikelihood(table, r.unequal, Start(table.criteria));
        ASSERT_EQ(maximum.outcome, MaximumOutcome::Finite);
        EXPECT_NEAR(maximum.logLikelihood, r.logLikelihood, 1e-6);
        EXPECT_NEAR(maximum.point.Mu(), r.mu, 1e-7);
        EXPECT_NEAR(maximum.point.Sigma(), r.sigma, 1e-7);

        auto check = [&](Profiled quantity, Interval expected, const char* what) {
            SCOPED_TRACE(what);
            const ProfileInterval interval
                = FindProfileInterval(table, r.unequal, maximum, quantity, 0.2);
            EXPECT_NEAR(interval.lower.value, expected.lower, 1e-6);
            EXPECT_NEAR(interval.upper.value, expected.upper, 1e-6);
            ExpectEndpointsOnTheContour(table, r.unequal, maximum, quantity, interval);
        };
        check(Profiled::Mu, r.mu95, "mu");
        if (r.unequal) {
            check(Profiled::Sigma, r.sigma95, "sigma");
            check(Profiled::DE, r.dE95, "d(e)");
            check(Profiled::DA, r.dA95, "d(a)");
        }
    }
}

// The worked example of four yes/no conditions, against the same likelihood maximised in R with
// nlminb (the conditions as separate two-category blocks; clm(y ~ x + cond, scale = ~x) gives the
// same maximum) and the same uniroot profiles.
TEST(TableLikelihood, ConditionsAgreeWithAnIndependentFit)
{
    ConditionsTable conditions;
    conditions.noiseTrials = { 200, 200, 200, 200 };
    conditions.falseAlarms = { 33, 55, 86, 115 };
    conditions.signalTrials = { 200, 200, 200, 200 };
    conditions.hits = { 81, 121, 127, 150 };
    const CellTable table = ConditionsCellTable(conditions, 4);
    ModelPoint start;
    start.c = { 1, 0.5, 0.2, -0.2 };
    start.a = 0.6;

    const MaximumSearch unequal = MaximiseLikelihood(table, true, start);
    ASSERT_EQ(unequal.outcome, MaximumOutcome::Finite);
    EXPECT_NEAR(unequal.logLikelihood, -994.5151961, 1e-6);
    EXPECT_NEAR(unequal.point.Mu(), 0.7468765528, 1e-7);
    EXPECT_NEAR(unequal.point.Sigma(), 1.35830623, 1e-7);
    const ProfileInterval sigma = FindProfileInterval(table, true, unequal, Profiled::Sigma, 0.2);
    EXPECT_NEAR(sigma.lower.value, 0.9556398635, 1e-6);
    EXPECT_NEAR(sigma.upper.value, 1.995108309, 1e-6);
    const ProfileInterval dA = FindProfileInterval(table, true, unequal, Profiled::DA, 0.1);
    EXPECT_NEAR(dA.lower.value, 0.4921090339, 1e-6);
    EXPECT_NEAR(dA.upper.value, 0.7593802068, 1e-6);
    ExpectEndpointsOnTheContour(table, true, unequal, Profiled::DA, dA);

    const MaximumSearch equal = MaximiseLikelihood(table, false, start);
    ASSERT_EQ(equal.outcome, MaximumOutcome::Finite);
    EXPECT_NEAR(equal.logLikelihood, -995.9727819, 1e-6);
    const ProfileInterval mu = FindProfileInterval(table, false, equal, Profiled::Mu, 0.1);
    EXPECT_NEAR(mu.lower.value, 0.5201199589, 1e-6);
    EXPECT_NEAR(mu.upper.value, 0.7777910779, 1e-6);
}

// A small table whose sigma profile falls steeply towards 0: a doubled reach jumps past where the
// criteria can follow, and the search retries at half the reach instead of giving up.
TEST(TableLikelihood, SteepProfilesAreFollowedToTheirEnds)
{
    const CellTable table = RatingCells({ 6, 2, 1 }, { 1, 4, 2 });
    const MaximumSearch maximum = MaximiseLikelihood(table, true, Start(table.criteria));
    ASSERT_EQ(maximum.outcome, MaximumOutcome::Finite);
    const ProfileInterval sigma = FindProfileInterval(table, true, maximum, Profiled::Sigma, 0.366);
    ExpectEndpointsOnTheContour(table, true, maximum, Profiled::Sigma, sigma);
    EXPECT_GT(sigma.lower.value, 0);
    EXPECT_LT(sigma.lower.value, maximum.point.Sigma());
}

TEST(TableLikelihood, AreaIntervalMapsTheIntervalOfDa)
{
    const ProfileInterval dA { { ProfileEnd::Kind::Found, 1.0 },
                               { ProfileEnd::Kind::Unbounded, INFINITY } };
    const ProfileInterval area = AreaInterval(dA);
    EXPECT_NEAR(area.lower.value, 0.7602499389, 1e-9); // Phi(1/sqrt(2))
    EXPECT_EQ(area.upper.kind, ProfileEnd::Kind::Unbounded);
    EXPECT_EQ(area.upper.value, 1.0);
}

// Tables whose likelihood keeps rising towards infinity, with the cause named.
TEST(TableLikelihood, MaximumAtInfinityNamesItsCause)
{
    struct Case {
        const char* name;
        Vector noise, signal;
        bool unequal;
        const char* cause;
    };
    const Case cases[] = {
        { "noise row empty at the top",
          { 3, 0 },
          { 3, 3 },
          false,
          "criterion 1 and mu run off to infinity; no noise trials in category 2" },
        { "signal trials in categories the noise row leaves empty",
          { 26, 0, 0, 14 },
          { 13, 14, 26, 12 },
          true,
          "sigma runs off to 0" },
        { "signal row all in one category",
          { 20, 15, 10, 5 },
          { 0, 0, 12, 0 },
          true,
          "sigma runs off to 0; no signal trials in categories 1, 2 and 4" },
        { "noise row empty at the bottom, saturated",
          { 0, 1, 2 },
          { 2, 4, 13 },
          true,
          "no noise trials in category 1" },
        // Sigma runs off to infinity with the criteria spreading apart at its pace: a curve the
        // steps crawl along until the search goes on with the rows exchanged.
        { "noise row all in the middle category",
          { 0, 1, 0 },
          { 1, 4, 4 },
          true,
          "no noise trials in categories 1 and 3" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CellTable table = RatingCells(c.noise, c.signal);
        const MaximumSearch search = MaximiseLikelihood(table, c.unequal, Start(table.criteria));
        ASSERT_EQ(search.outcome, MaximumOutcome::AtInfinity);
        const std::string cause = AtInfinityCause(table, search);
        EXPECT_NE(cause.find(c.cause), std::string::npos) << cause;
        EXPECT_EQ(cause.rfind("the likelihood keeps rising as ", 0), 0u) << cause;
    }
}

// Yes/no conditions without false alarms: when every condition lacks them, the criteria and mu
// run off together; one condition with false alarms beside an extreme one pins the line, and its
// criterion stays finite although it has no false alarms and no misses.
TEST(TableLikelihood, ConditionsAtInfinityAndNot)
{
    ConditionsTable conditions;
    conditions.noiseTrials = { 50, 50 };
    conditions.falseAlarms = { 0, 0 };
    conditions.signalTrials = { 50, 50 };
    conditions.hits = { 30, 20 };
    ModelPoint start;
    start.c = { 1, 1 };
    start.a = 1;
    const CellTable table = ConditionsCellTable(conditions, 2);
    const MaximumSearch search = MaximiseLikelihood(table, false, start);
    ASSERT_EQ(search.outcome, MaximumOutcome::AtInfinity);
    const std::string cause = AtInfinityCause(table, search);
    EXPECT_NE(cause.find("no false alarms in conditions 1 and 2"), std::string::npos) << cause;
    // The verb agrees with a list of criteria alone too.
    MaximumSearch criteriaOnly = search;
    criteriaOnly.point.c = { 7, 7 };
    criteriaOnly.point.a = 1;
    criteriaOnly.point.b = 1;
    EXPECT_NE(AtInfinityCause(table, criteriaOnly).find("as criteria 1 and 2 run off to infinity;"),
              std::string::npos)
        << AtInfinityCause(table, criteriaOnly);

    conditions.falseAlarms = { 0, 10 };
    conditions.hits = { 50, 30 };
    EXPECT_EQ(MaximiseLikelihood(ConditionsCellTable(conditions, 2), false, start).outcome,
              MaximumOutcome::Finite);

    // Equal false-alarm rates put both criteria at one point of the noise axis, so the two hit
    // rates are fitted exactly only as sigma runs to 0: the supremum is the saturated
    // log-likelihood, 4 log(1/2) + log(1/3) + 2 log(2/3) + 6 log(1/2) = -8.8410143, which R's
    // optim (BFGS, 50 starts) approaches from below (-8.8410427 at sigma 0.022, -8.8410202
    // with sigma held at 0.01, -8.8493 at 1e-4). The steps vanish where sigma has run to about
    // 1e-16; that is no finite maximum.
    conditions.noiseTrials = { 2, 2 };
    conditions.falseAlarms = { 1, 1 };
    conditions.signalTrials = { 3, 6 };
    conditions.hits = { 2, 3 };
    const CellTable alike = ConditionsCellTable(conditions, 2);
    const MaximumSearch unequal = MaximiseLikelihood(alike, true, ProportionStart(alike, true));
    EXPECT_EQ(unequal.outcome, MaximumOutcome::AtInfinity);
    EXPECT_TRUE(unequal.sigmaToZero);
    EXPECT_NEAR(unequal.logLikelihood, -8.8410143, 1e-6);
}

// The report's iteration stops on its change per iteration; on this sparse table that leaves the
// log-likelihood 0.026 short of the maximum, and the details show the maximum beside it.
TEST(TableLikelihood, DetailsShowTheMaximumBesideAReportThatStoppedShort)
{
    CellTexts cells;
    const int noise[] = { 25, 11, 238, 150, 598, 168, 331, 1, 310, 22 };
    const int signal[] = { 0, 1, 6, 10, 35, 25, 78, 0, 373, 768 };
    for (int j = 0; j < 10; ++j) {
        cells.SetCell(j, 0, std::to_string(noise[j]));
        cells.SetCell(j, 1, std::to_string(signal[j]));
    }
    const std::optional<FitDetails> details = RatingAnalysisDetails({ "T", 10, cells, false });
    ASSERT_TRUE(details.has_value());
    const LikelihoodDetail& l = details->likelihood;
    ASSERT_TRUE(l.Finite());
    ASSERT_TRUE(l.reportLogLikelihood.has_value());
    EXPECT_TRUE(l.shortOfMaximum);
    EXPECT_GT(l.logLikelihood - *l.reportLogLikelihood, 0.02);
    EXPECT_NE(l.mu, details->mu.estimate);
    EXPECT_EQ(l.parameters, 9 + 2);
    EXPECT_EQ(l.trials, 3150);
    EXPECT_NEAR(l.aic, -2 * l.logLikelihood + 2 * 11, 1e-9);
    EXPECT_NEAR(l.bic, -2 * l.logLikelihood + 11 * std::log(3150.0), 1e-9);
}

} // namespace

namespace {

// The profile at value, maximised again independently of FindProfileInterval's own path: afresh
// from the maximum, and along a path of its own from the maximum out to value in small steps,
// keeping the higher. Returns 2 (L_max - L_profile).
double ProfileDeviance(const CellTable& table, bool unequal, const MaximumSearch& maximum,
                       Profiled quantity, double value)
{
    double best = -std::numeric_limits<double>::infinity();
    const MaximumSearch fresh = MaximiseLikelihood(table, unequal, maximum.point, quantity, value);
    if (fresh.outcome != MaximumOutcome::Undetermined)
        best = fresh.logLikelihood;
    const double from = ProfiledValue(quantity, maximum.point);
    constexpr int Steps = 24;
    ModelPoint warm = maximum.point;
    for (int k = 1; k <= Steps; ++k) {
        const double at = quantity == Profiled::Sigma
                              ? from * std::pow(value / from, double(k) / Steps)
                              : from + (value - from) * k / Steps;
        // From the last point, and from it with the criteria moved by as much as mu moves on
        // the way (a narrow signal distribution takes them along).
        ModelPoint moved = warm;
        if (quantity != Profiled::Sigma) {
            // Mu, d(e) and d(a) are a times a function of b.
            ModelPoint unit = warm;
            unit.a = 1;
            const double dMu
                = (at - ProfiledValue(quantity, warm)) / ProfiledValue(quantity, unit) / warm.b;
            for (double& c : moved.c)
                c += dMu;
        }
        MaximumSearch step = MaximiseLikelihood(table, unequal, warm, quantity, at);
        const MaximumSearch other = MaximiseLikelihood(table, unequal, moved, quantity, at);
        if (other.outcome != MaximumOutcome::Undetermined
            && (step.outcome == MaximumOutcome::Undetermined
                || other.logLikelihood > step.logLikelihood))
            step = other;
        if (step.outcome == MaximumOutcome::Undetermined)
            break;
        warm = step.point;
        if (k == Steps)
            best = std::max(best, step.logLikelihood);
    }
    // Where sigma runs off, the profile tends to its limit, which a search stops short of.
    if (const std::optional<double> limit
        = ProfileLimitLogLikelihood(table, unequal, quantity, value))
        best = std::max(best, *limit);
    return 2 * (maximum.logLikelihood - best);
}

// Small tables drawn from a fixed seed, many of them sparse: empty end categories, rows that
// hardly overlap. Only the raw output of mt19937 is used, which the standard fixes.
std::vector<std::pair<Vector, Vector>> SparseRatingTables()
{
    std::mt19937 engine(20261216);
    auto uniform = [&] { return double(engine()) / 4294967296.0; };
    std::vector<std::pair<Vector, Vector>> tables;
    while (tables.size() < 24) {
        const int k = 3 + static_cast<int>(uniform() * 4);
        const double mu = 0.5 + 2.5 * uniform(), sigma = 0.5 + 1.5 * uniform();
        const int trials = 15 + static_cast<int>(uniform() * 40);
        Vector criteria;
        for (int j = 1; j < k; ++j)
            criteria.push_back(-1 + 3.0 * j / k);
        auto draw = [&](double m, double s) {
            Vector counts(static_cast<std::size_t>(k), 0);
            for (int t = 0; t < trials; ++t) {
                // Box-Muller from two uniforms.
                const double x = m
                                 + s * std::sqrt(-2 * std::log(1 - uniform()))
                                       * std::cos(2 * 3.141592653589793 * uniform());
                std::size_t c = 0;
                while (c < criteria.size() && x > criteria[c])
                    ++c;
                counts[c] += 1;
            }
            return counts;
        };
        Vector noise = draw(0, 1), signal = draw(mu, sigma);
        tables.emplace_back(noise, signal);
    }
    // The table whose warm profile path once kept to a lower branch: mu's upper end was put at
    // 10.438, where the profile maximised again lies at 2 dL = 3.456.
    tables.push_back({ { 9, 20, 19, 0 }, { 0, 2, 27, 13 } });
    // Few trials: long profiles.
    tables.push_back({ { 4, 1, 0, 1 }, { 0, 1, 1, 4 } });
    tables.push_back({ { 3, 2, 1 }, { 1, 1, 4 } });
    tables.push_back({ { 6, 2, 1 }, { 1, 4, 2 } });
    tables.push_back({ { 2, 1, 1 }, { 0, 1, 3 } });
    return tables;
}

} // namespace

// Every reported bound lies where the profile, maximised again from two starts, reaches the
// chi-square quantile; every unbounded side stays below it far out.
TEST(TableLikelihood, EveryProfileBoundHoldsWhenMaximisedAgain)
{
    int found = 0;
    for (const auto& [noise, signal] : SparseRatingTables()) {
        Vector n, s; // the categories some trial used, as the estimator keeps them
        for (std::size_t j = 0; j < noise.size(); ++j)
            if (noise[j] + signal[j] > 0) {
                n.push_back(noise[j]);
                s.push_back(signal[j]);
            }
        if (n.size() < 3)
            continue;
        const CellTable table = RatingCells(n, s);
        for (bool unequal : { true, false }) {
            const MaximumSearch maximum = MaximiseLikelihood(table, unequal, Start(table.criteria));
            if (maximum.outcome != MaximumOutcome::Finite)
                continue;
            const std::vector<Profiled> quantities
                = unequal
                      ? std::vector { Profiled::Mu, Profiled::Sigma, Profiled::DE, Profiled::DA }
                      : std::vector { Profiled::Mu };
            for (Profiled quantity : quantities) {
                SCOPED_TRACE(::testing::Message() << "noise " << ::testing::PrintToString(noise)
                                                  << " signal " << ::testing::PrintToString(signal)
                                                  << (unequal ? " unequal" : " equal")
                                                  << " quantity " << static_cast<int>(quantity));
                const ProfileInterval interval
                    = FindProfileInterval(table, unequal, maximum, quantity, 0.3);
                const double estimate = ProfiledValue(quantity, maximum.point);
                for (const ProfileEnd& end : { interval.lower, interval.upper }) {
                    EXPECT_NE(end.kind, ProfileEnd::Kind::Undetermined);
                    if (end.kind == ProfileEnd::Kind::Found) {
                        ++found;
                        EXPECT_NEAR(ProfileDeviance(table, unequal, maximum, quantity, end.value),
                                    ProfileChiSquare95, 1e-6)
                            << "bound " << end.value;
                    } else if (end.kind == ProfileEnd::Kind::Unbounded) {
                        const double far = quantity == Profiled::Sigma
                                               ? (end.value == 0 ? estimate / 50 : estimate * 50)
                                               : estimate + (end.value < 0 ? -50.0 : 50.0);
                        EXPECT_LT(ProfileDeviance(table, unequal, maximum, quantity, far),
                                  ProfileChiSquare95);
                    }
                }
            }
        }
    }
    EXPECT_GT(found, 200);
}

// The same for conditions tables: sparse ones with empty cells, saturated pairs, under both
// models. The sparse ones' profiles run on to limits where sigma runs to 0 or infinity and a
// criterion may run off with it. The second table's mu profile levels off: checked in R with
// optim (BFGS) from 20 starts for each way of writing the three criteria (c, or mu + sigma z),
// the deviance at mu = 1e2, 1e4, 1e6, 1e8 is 1.6015, 1.6725, 1.6732, 1.6732 (L_max -36.85953943),
// so mu has no upper end; the searches alone once ended it at 4656881.8. The third's (six
// conditions) likewise: R's profile deviance (the same way, 4 starts each) is 0.081 at mu =
// 100 and 0.089 at 1e4; its lower ends of mu, d(e) and d(a) (0.220, 0.441, 0.312) give 3.846,
// 3.840 and 3.839 as printed to 3 decimals, where the ends the searches alone found (0.354,
// 0.543, 0.384) gave 2.674, 3.298 and 3.297.
// The last table's mu profile has its maximum at a small but finite sigma near its lower end:
// R (optim, BFGS and Nelder-Mead in turn, from six starts of sigma between 0.001 and 1) gives
// deviance 3.8414588 at mu = 1.1016580, its maximum at sigma 0.00264, L_max -373.78190015. A
// search that gave up on its way towards sigma = 0 there, below the profile's limit, put the end
// at 1.1016748, where the deviance is 3.84105.
TEST(TableLikelihood, EveryConditionsProfileBoundHoldsWhenMaximisedAgain)
{
    const std::vector<std::vector<std::array<double, 4>>> tables = {
        { { 0, 1, 3, 2 }, { 2, 1, 0, 3 }, { 1, 1, 0, 1 }, { 5, 0, 4, 1 } },
        { { 5, 11, 0, 9 }, { 14, 0, 5, 12 }, { 16, 3, 3, 13 } },
        { { 3, 0, 4, 7 },
          { 4, 5, 5, 6 },
          { 6, 8, 0, 1 },
          { 11, 1, 3, 7 },
          { 2, 3, 0, 3 },
          { 8, 6, 1, 11 } },
        { { 7, 16, 9, 75 }, { 15, 27, 12, 72 } },
        { { 13, 0, 14, 8 }, { 9, 29, 0, 34 }, { 8, 13, 26, 7 }, { 29, 29, 6, 17 } },
        { { 40, 10, 20, 30 }, { 25, 25, 10, 40 } },
        { { 45, 5, 30, 20 }, { 30, 20, 5, 45 } },
        { { 167, 33, 119, 81 }, { 145, 55, 79, 121 }, { 114, 86, 73, 127 }, { 85, 115, 50, 150 } },
        { { 84, 13, 20, 75 }, { 84, 11, 29, 80 }, { 83, 15, 26, 84 }, { 97, 8, 43, 42 } },
    };
    int found = 0;
    for (const auto& rows : tables) {
        ConditionsTable conditions;
        for (const auto& row : rows) {
            conditions.noiseTrials.push_back(row[0] + row[1]);
            conditions.falseAlarms.push_back(row[1]);
            conditions.signalTrials.push_back(row[2] + row[3]);
            conditions.hits.push_back(row[3]);
        }
        const CellTable table = ConditionsCellTable(conditions, static_cast<int>(rows.size()));
        for (bool unequal : { true, false }) {
            const MaximumSearch maximum
                = MaximiseLikelihood(table, unequal, ProportionStart(table, unequal));
            if (maximum.outcome != MaximumOutcome::Finite)
                continue;
            const std::vector<Profiled> quantities
                = unequal
                      ? std::vector { Profiled::Mu, Profiled::Sigma, Profiled::DE, Profiled::DA }
                      : std::vector { Profiled::Mu };
            for (Profiled quantity : quantities) {
                SCOPED_TRACE(::testing::Message() << rows.size() << " conditions, first "
                                                  << rows[0][0] << (unequal ? " unequal" : " equal")
                                                  << " quantity " << static_cast<int>(quantity));
                const ProfileInterval interval
                    = FindProfileInterval(table, unequal, maximum, quantity, 0.3);
                if ((&rows == &tables[1] || &rows == &tables[2]) && unequal
                    && quantity == Profiled::Mu) {
                    EXPECT_EQ(interval.upper.kind, ProfileEnd::Kind::Unbounded);
                }
                for (const ProfileEnd& end : { interval.lower, interval.upper }) {
                    EXPECT_NE(end.kind, ProfileEnd::Kind::Undetermined);
                    if (end.kind != ProfileEnd::Kind::Found)
                        continue;
                    ++found;
                    EXPECT_NEAR(ProfileDeviance(table, unequal, maximum, quantity, end.value),
                                ProfileChiSquare95, 1e-6)
                        << "bound " << end.value;
                }
            }
        }
    }
    EXPECT_GT(found, 20);
}

// Where sigma runs off along a profile, the profile tends to a limit the searches stop short of:
// here, as sigma grows with d(a) held, every hit rate tends to Phi(d(a)/sqrt 2) while the
// criteria fit the false alarms exactly. Checked in R: the profile over log sigma at d(a) =
// 1.954 falls from 5.8419 (log sigma 2) to 3.8357 (6) and 3.8073 (12), and the limit's own
// deviance, 2 (L_max - (sum f log(f/n) + 147 log Phi(d/sqrt 2) + 21 log Phi(-d/sqrt 2))), crosses
// 3.841459 at uniroot(..., c(1.9, 2.1), tol = 1e-12)$root = 1.95572516; the searches alone gave
// 1.9541. A narrow sigma's limit leaves sigma's lower end open: the profile there is 0.43 at
// sigma = 1e-4 (R, per-condition optimize), where a failed profile fit used to end it at 0.013.
TEST(TableLikelihood, ProfileTakesItsLimitWhereSigmaRunsOff)
{
    auto table = [](const std::vector<std::array<double, 4>>& rows) {
        ConditionsTable conditions;
        for (const auto& row : rows) {
            conditions.noiseTrials.push_back(row[0] + row[1]);
            conditions.falseAlarms.push_back(row[1]);
            conditions.signalTrials.push_back(row[2] + row[3]);
            conditions.hits.push_back(row[3]);
        }
        return ConditionsCellTable(conditions, static_cast<int>(rows.size()));
    };
    const CellTable wide = table({ { 7, 16, 9, 75 }, { 15, 27, 12, 72 } });
    const MaximumSearch maximum = MaximiseLikelihood(wide, true, ProportionStart(wide, true));
    ASSERT_EQ(maximum.outcome, MaximumOutcome::Finite);
    EXPECT_NEAR(maximum.logLikelihood, -104.55910406, 1e-7);
    const ProfileInterval dA = FindProfileInterval(wide, true, maximum, Profiled::DA, 2.17);
    ASSERT_EQ(dA.upper.kind, ProfileEnd::Kind::Found);
    EXPECT_NEAR(dA.upper.value, 1.95572516, 1e-7);
    const std::optional<double> limit
        = ProfileLimitLogLikelihood(wide, true, Profiled::DA, dA.upper.value);
    ASSERT_TRUE(limit);
    EXPECT_NEAR(2 * (maximum.logLikelihood - *limit), ProfileChiSquare95, 1e-9);
    EXPECT_FALSE(ProfileLimitLogLikelihood(wide, false, Profiled::DA, 1));
    EXPECT_FALSE(ProfileLimitLogLikelihood(wide, true, Profiled::Sigma, 1));

    const CellTable narrow
        = table({ { 0, 1, 3, 2 }, { 2, 1, 0, 3 }, { 1, 1, 0, 1 }, { 5, 0, 4, 1 } });
    const MaximumSearch top = MaximiseLikelihood(narrow, true, ProportionStart(narrow, true));
    ASSERT_EQ(top.outcome, MaximumOutcome::Finite);
    const ProfileInterval sigma = FindProfileInterval(narrow, true, top, Profiled::Sigma, 0.36);
    EXPECT_EQ(sigma.lower.kind, ProfileEnd::Kind::Unbounded);
    EXPECT_EQ(sigma.lower.value, 0);
}

// The table above against clm (R's ordinal package, as in the references at the top of this
// file): confint(fu, type = "profile") gives mu's upper end 11.7245 and sigma's 6.3725, both
// within its spline interpolation of the exact ends here.
TEST(TableLikelihood, ProfileFollowsTheHigherBranch)
{
    const CellTable table = RatingCells({ 9, 20, 19, 0 }, { 0, 2, 27, 13 });
    const MaximumSearch maximum = MaximiseLikelihood(table, true, Start(table.criteria));
    ASSERT_EQ(maximum.outcome, MaximumOutcome::Finite);
    const ProfileInterval mu = FindProfileInterval(table, true, maximum, Profiled::Mu, 0.9);
    const ProfileInterval sigma = FindProfileInterval(table, true, maximum, Profiled::Sigma, 0.5);
    ASSERT_EQ(mu.upper.kind, ProfileEnd::Kind::Found);
    ASSERT_EQ(sigma.upper.kind, ProfileEnd::Kind::Found);
    EXPECT_NEAR(mu.upper.value, 11.7245, 1e-3);
    EXPECT_NEAR(sigma.upper.value, 6.3725, 1e-3);
}

// Condition 2 has no misses, yet the likelihood has a finite maximum where the narrow signal
// distribution leaves that cell a probability of about 1e-13: clm and an independent fit agree
// on L = -128.8121590 at mu 0.1298, sigma 0.1108, with a positive definite Hessian. The path
// to infinity along which the misses vanish only reaches -128.8121608.
TEST(TableLikelihood, FiniteMaximumBesideAVanishingCell)
{
    ConditionsTable conditions;
    conditions.noiseTrials = { 13, 38, 21, 58 };
    conditions.falseAlarms = { 0, 29, 13, 29 };
    conditions.signalTrials = { 22, 34, 33, 23 };
    conditions.hits = { 8, 34, 7, 17 };
    const CellTable table = ConditionsCellTable(conditions, 4);
    for (double sigma : { 0.1, 0.5, 1.0, 2.0 }) {
        ModelPoint start;
        start.c = { 1.5, -0.5, 0.3, 0 };
        start.b = 1 / sigma;
        start.a = 0.5 / sigma;
        const MaximumSearch search = MaximiseLikelihood(table, true, start);
        ASSERT_EQ(search.outcome, MaximumOutcome::Finite) << "from sigma " << sigma;
        EXPECT_NEAR(search.logLikelihood, -128.8121590, 1e-6);
        EXPECT_NEAR(search.point.Mu(), 0.1298, 1e-4);
        EXPECT_NEAR(search.point.Sigma(), 0.1108, 1e-4);
    }
}
