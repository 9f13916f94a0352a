#include "fit/MetaDPrime.h"

#include "base/Failure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The references. Each row is a table (noise row S1, signal row S2, category 1 = "noise" at the
// highest confidence) with the values of an independent fit to 6 digits unless said otherwise.
//
// "public, padded": a public implementation's tests give d' 1.535, meta-d' 1.634, M-diff 0.099
// and M-ratio 1.064 for the first table. They are reproduced, to their three digits, by padding
// every cell with 1/(2N) = 1/8 (d' is then computed from the padded table as well); unpadded the
// same table gives d' 1.544, meta-d' 1.654, which do not round to them.
//
// The other rows are our own fit in R 4.2 (Debian r-base-core), written from the model's
// definition: the type-2 likelihood of the ratings given response and stimulus,
//   nll <- function(x) { m <- x[1]; mc <- c * m / d
//     th <- c(-Inf, rev(mc - cumsum(exp(x[2:N]))), mc, mc + cumsum(exp(x[(N+1):(2*N-1)])), Inf)
//     for each row (mu = -m/2 noise, m/2 signal) and category j:
//       p <- (pnorm(th[j+1] - mu) - pnorm(th[j] - mu)) / P(response | mu); L += n[j] * log(p) }
// with d and c from qnorm of the collapsed rates, minimised by optim BFGS, then Nelder-Mead,
// then BFGS (reltol 1e-15) from 12 starts (meta-d' 0.5, 1, 1.5, 2.5 times d'; log gaps -1,
// -0.5, 0), the best kept (tests/fit/MetaDPrimeReference.R):
//   S1 52 32 35 37 26 12 4 2 / S2 2 5 15 22 33 38 40 45, no padding:
//     d' 1.544386 c 0 meta-d' 1.653849 M-ratio 1.070878 logL -523.170401
//   the same padded by 1/8: d' 1.534994 meta-d' 1.633760 M-ratio 1.064343 logL -526.331850
//   S1 25 20 15 40 30 20 / S2 5 8 12 35 50 60 (a liberal observer, c < 0):
//     d' 0.795784 c -0.651239 meta-d' 0.799115 meta-c -0.653965 M-ratio 1.004186
//     logL -342.621487
//   S1 60 40 30 25 15 8 5 3 1 0 / S2 15 18 20 22 25 20 18 15 12 9 (conservative, c > 0, an
//   empty cell): d' 1.146793 c 0.761781 meta-d' 0.952787 meta-c 0.632909 M-ratio 0.830828
//     logL -553.923917; padded by 1/10: d' 1.134698 meta-d' 0.946283 logL -557.396578
struct ReferenceCase {
    const char* name;
    std::vector<double> noise, signal;
    bool pad;
    double dPrime, criterion, metaD, metaC, logLikelihood;
    double tolerance;
};

// clang-format off
const ReferenceCase kReferences[] = {
    { "public table, padded (three digits)",
      { 52, 32, 35, 37, 26, 12, 4, 2 },
      { 2, 5, 15, 22, 33, 38, 40, 45 },
      true, 1.535, 0, 1.634, 0, -526.331850, 5e-4 },
    { "public table, unpadded",
      { 52, 32, 35, 37, 26, 12, 4, 2 },
      { 2, 5, 15, 22, 33, 38, 40, 45 },
      false, 1.544386, 0, 1.653849, 0, -523.170401, 1e-6 },
    { "public table, padded",
      { 52, 32, 35, 37, 26, 12, 4, 2 },
      { 2, 5, 15, 22, 33, 38, 40, 45 },
      true, 1.534994, 0, 1.633760, 0, -526.331850, 1e-6 },
    { "liberal observer",
      { 25, 20, 15, 40, 30, 20 },
      { 5, 8, 12, 35, 50, 60 },
      false, 0.795784, -0.651239, 0.799115, -0.653965, -342.621487, 1e-6 },
    { "conservative observer with an empty cell",
      { 60, 40, 30, 25, 15, 8, 5, 3, 1, 0 },
      { 15, 18, 20, 22, 25, 20, 18, 15, 12, 9 },
      false, 1.146793, 0.761781, 0.952787, 0.632909, -553.923917, 1e-6 },
    { "conservative observer, padded",
      { 60, 40, 30, 25, 15, 8, 5, 3, 1, 0 },
      { 15, 18, 20, 22, 25, 20, 18, 15, 12, 9 },
      true, 1.134698, 0.754645, 0.946283, 0.629337, -557.396578, 1e-6 },
};
// clang-format on

TEST(MetaDPrime, AgreesWithIndependentFits)
{
    for (const ReferenceCase& c : kReferences) {
        SCOPED_TRACE(c.name);
        const MetaDFit fit = FitMetaDPrime({ c.noise, c.signal, c.pad });
        ASSERT_EQ(fit.outcome, MetaDOutcome::Finite) << fit.cause;
        EXPECT_NEAR(fit.dPrime, c.dPrime, c.tolerance);
        EXPECT_NEAR(fit.criterion, c.criterion, c.tolerance);
        EXPECT_NEAR(fit.metaD, c.metaD, c.tolerance);
        EXPECT_NEAR(fit.metaC, c.metaC, c.tolerance);
        EXPECT_NEAR(fit.logLikelihood, c.logLikelihood, 1e-5);
        // meta-c sits where c sits relative to d'.
        EXPECT_NEAR(fit.metaC, fit.criterion * fit.metaD / fit.dPrime, 1e-12);
        EXPECT_NEAR(fit.MRatio(), fit.metaD / fit.dPrime, 1e-15);
        EXPECT_NEAR(fit.MDiff(), fit.metaD - fit.dPrime, 1e-15);
        EXPECT_EQ(fit.criteria.size(), c.noise.size() - 1);
        for (std::size_t i = 1; i < fit.criteria.size(); ++i)
            EXPECT_LT(fit.criteria[i - 1].value, fit.criteria[i].value);
    }
}

TEST(MetaDPrime, PublicNumbersToTheirDigits)
{
    const MetaDFit fit = FitMetaDPrime(
        { { 52, 32, 35, 37, 26, 12, 4, 2 }, { 2, 5, 15, 22, 33, 38, 40, 45 }, true });
    EXPECT_DOUBLE_EQ(fit.padding, 0.125);
    EXPECT_EQ(std::round(fit.dPrime * 1000) / 1000, 1.535);
    EXPECT_EQ(std::round(fit.metaD * 1000) / 1000, 1.634);
    EXPECT_EQ(std::round(fit.MDiff() * 1000) / 1000, 0.099);
    EXPECT_EQ(std::round(fit.MRatio() * 1000) / 1000, 1.064);
}

// The profile intervals, checked in R for the liberal observer (c != 0, so meta-c moves with
// meta-d'). meta-d': the type-2 likelihood with meta-c = (c/d') meta-d', d' and c as estimated,
// the criteria maximised again. M-ratio r: the whole table's likelihood, the responses under a
// free d' and c (pnorm(c -+ d'/2)), the ratings under meta-d' = r d' with the same meta-c slope.
// R's whole-table maximum is the two-stage estimate (-514.560684 at d' 0.795784, M-ratio
// 1.004185), and at each endpoint found here the profile maximised again by optim (BFGS,
// Nelder-Mead, BFGS from three starts) gives twice the fall 3.84146 (3.841458 to 3.841465 at
// meta-d' 0.453013, 1.110847 and M-ratio 0.526024, 1.804971; tests/fit/MetaDPrimeReference.R).
TEST(MetaDPrime, ProfileIntervalsAgreeWithR)
{
    const MetaDFit fit
        = FitMetaDPrime({ { 25, 20, 15, 40, 30, 20 }, { 5, 8, 12, 35, 50, 60 }, false });
    ASSERT_TRUE(fit.metaDInterval && fit.mRatioInterval);
    const ProfileInterval& m = *fit.metaDInterval;
    const ProfileInterval& r = *fit.mRatioInterval;
    for (const ProfileEnd* end : { &m.lower, &m.upper, &r.lower, &r.upper })
        EXPECT_EQ(end->kind, ProfileEnd::Kind::Found);
    EXPECT_NEAR(m.lower.value, 0.453013, 2e-6);
    EXPECT_NEAR(m.upper.value, 1.110847, 2e-6);
    EXPECT_NEAR(r.lower.value, 0.526024, 2e-6);
    EXPECT_NEAR(r.upper.value, 1.804971, 2e-6);
    EXPECT_LT(m.lower.value, fit.metaD);
    EXPECT_GT(m.upper.value, fit.metaD);
}

// Tables without a finite estimate: the cause names the cells, and padding cures it.
struct InfiniteCase {
    const char* name;
    std::vector<double> noise, signal;
    MetaDOutcome outcome;
    const char* causeHas;
};

const InfiniteCase kInfinite[] = {
    { "no false alarms",
      { 30, 20, 10, 0, 0, 0 },
      { 2, 3, 6, 10, 20, 30 },
      MetaDOutcome::Type1Infinite,
      "no noise trial got the response \"signal\" (no noise trials in categories 4 to 6), so the "
      "false-alarm rate is 0, and d' is infinite" },
    { "no misses",
      { 30, 20, 10, 5, 3, 1 },
      { 0, 0, 0, 10, 20, 30 },
      MetaDOutcome::Type1Infinite,
      "every signal trial got the response \"signal\" (no signal trials in categories 1 to 3), "
      "so the hit rate is 1" },
    { "no confident errors",
      { 30, 20, 10, 8, 0, 0 },
      { 0, 0, 6, 10, 20, 30 },
      MetaDOutcome::AtInfinity,
      "meta-d' runs off to infinity; no errors after the response \"noise\" at confidence 2 or 3 "
      "(no signal trials in categories 1 and 2) and no errors after the response \"signal\" at "
      "confidence 2 or 3 (no noise trials in categories 5 and 6)" },
};

TEST(MetaDPrime, NoFiniteEstimateSaysWhyAndPaddingCuresIt)
{
    for (const InfiniteCase& c : kInfinite) {
        SCOPED_TRACE(c.name);
        const MetaDFit fit = FitMetaDPrime({ c.noise, c.signal, false });
        EXPECT_EQ(fit.outcome, c.outcome);
        EXPECT_NE(fit.cause.find(c.causeHas), std::string::npos) << fit.cause;
        EXPECT_FALSE(fit.metaDInterval);
        VectorOutputLog log;
        PrintMetaDReport("t", fit, log);
        EXPECT_EQ(log.lines.back(),
                  "Padding every cell with 1/(2N) (--pad) gives a finite estimate.");
        const MetaDFit padded = FitMetaDPrime({ c.noise, c.signal, true });
        EXPECT_EQ(padded.outcome, MetaDOutcome::Finite) << padded.cause;
        EXPECT_TRUE(std::isfinite(padded.metaD));
    }
}

TEST(MetaDPrime, RefusesTablesThatDoNotSplit)
{
    const struct {
        std::vector<double> noise, signal;
        const char* message;
    } cases[] = {
        { { 1, 2, 3, 4, 5 },
          { 5, 4, 3, 2, 1 },
          "Meta-d' needs an even number of categories: the table must split at its middle into "
          "the two responses, each with the same number of confidence levels, and 5 categories "
          "do not split evenly" },
        { { 3, 4 },
          { 4, 3 },
          "Meta-d' needs at least 4 categories: two responses with at least 2 confidence levels "
          "each" },
        { { 3, -1, 2, 2 },
          { 1, 2, 3, 4 },
          "Counts must not be negative: category 2 has a negative count" },
        { { 0, 0, 0, 0 },
          { 1, 2, 3, 4 },
          "The table has no noise trials: d' needs trials of both" },
        { std::vector<double>(202, 1), std::vector<double>(202, 1),
          "Meta-d' is fitted to at most 200 categories (100 confidence levels for each response)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            FitMetaDPrime({ c.noise, c.signal, false });
            ADD_FAILURE() << "not refused";
        } catch (const Failure& failure) {
            EXPECT_EQ(std::string(failure.what()), c.message);
        }
    }
}

// A category without trials is left out: its criteria would merge, which changes no
// probability, so the fit equals that of the table without it (here the 3-level table with a
// confidence level nobody used, against the reference of the liberal observer).
TEST(MetaDPrime, EmptyCategoryIsLeftOut)
{
    const MetaDFit fit = FitMetaDPrime(
        { { 25, 20, 0, 15, 40, 30, 0, 20 }, { 5, 8, 0, 12, 35, 50, 0, 60 }, false });
    ASSERT_EQ(fit.outcome, MetaDOutcome::Finite) << fit.cause;
    EXPECT_EQ(fit.deletedCategories, (std::vector<int> { 3, 7 }));
    // Only the collapse point differs: categories 1-4 are still the "noise" responses.
    EXPECT_NEAR(fit.dPrime, 0.795784, 1e-6);
    EXPECT_NEAR(fit.metaD, 0.799115, 1e-6);
    EXPECT_NEAR(fit.logLikelihood, -342.621487, 1e-5);
}

// Category j's response and confidence, and the type-2 operating characteristics: observed
// points from the counts, fitted points from the model, the curve from (1, 1) to (0, 0).
TEST(MetaDPrime, TableLayoutAndType2Roc)
{
    EXPECT_FALSE(MeaningOfCategory(1, 4).signalResponse);
    EXPECT_EQ(MeaningOfCategory(1, 4).confidence, 4);
    EXPECT_EQ(MeaningOfCategory(4, 4).confidence, 1);
    EXPECT_TRUE(MeaningOfCategory(5, 4).signalResponse);
    EXPECT_EQ(MeaningOfCategory(5, 4).confidence, 1);
    EXPECT_EQ(MeaningOfCategory(8, 4).confidence, 4);

    const MetaDFit fit = FitMetaDPrime(
        { { 52, 32, 35, 37, 26, 12, 4, 2 }, { 2, 5, 15, 22, 33, 38, 40, 45 }, false });
    ASSERT_EQ(fit.rocSignal.observed.size(), 3u);
    // "signal" at confidence >= 2: signal trials 38 + 40 + 45 of 156, noise 12 + 4 + 2 of 44.
    EXPECT_DOUBLE_EQ(fit.rocSignal.observed[0].hit, 123.0 / 156);
    EXPECT_DOUBLE_EQ(fit.rocSignal.observed[0].falseAlarm, 18.0 / 44);
    // "noise" at confidence 4: noise trials 52 of 156, signal 2 of 44.
    EXPECT_DOUBLE_EQ(fit.rocNoise.observed[2].hit, 52.0 / 156);
    EXPECT_DOUBLE_EQ(fit.rocNoise.observed[2].falseAlarm, 2.0 / 44);
    ASSERT_EQ(fit.rocNoise.fitted.size(), 3u);
    for (const Type2Roc* roc : { &fit.rocNoise, &fit.rocSignal }) {
        EXPECT_NEAR(roc->curve.front().hit, 1, 1e-12);
        EXPECT_NEAR(roc->curve.front().falseAlarm, 1, 1e-12);
        EXPECT_LT(roc->curve.back().hit, 1e-6);
        for (std::size_t i = 0; i < roc->fitted.size(); ++i) {
            EXPECT_NEAR(roc->fitted[i].hit, roc->observed[i].hit, 0.05);
            EXPECT_GT(roc->fitted[i].hit, roc->fitted[i].falseAlarm); // meta-d' > 0
        }
    }
}

TEST(MetaDPrime, ReportText)
{
    const MetaDFit fit
        = FitMetaDPrime({ { 25, 20, 15, 40, 30, 20 }, { 5, 8, 12, 35, 50, 60 }, false });
    VectorOutputLog log;
    log.SetDecimalSeparator(',');
    PrintMetaDReport("Liberal observer", fit, log);
    const std::vector<std::string> want {
        "Meta-d' analysis of confidence rating data",
        "Liberal observer",
        "",
        "Categories 1 to 3: response \"noise\", confidence 3 (high) down to 1.",
        "Categories 4 to 6: response \"signal\", confidence 1 up to 3 (high).",
        "",
        "Rating  Response  Confidence     #(N)     #(S)",
        "     1  noise              3       25        5",
        "     2  noise              2       20        8",
        "     3  noise              1       15       12",
        "     4  signal             1       40       35",
        "     5  signal             2       30       50",
        "     6  signal             3       20       60",
        "",
        "Type 1 (the table split at its middle)",
        "  Hit rate          0,8529",
        "  False-alarm rate  0,6000",
        "  d'                0,796",
        "  c                 -0,651",
        "",
        "Type 2 (confidence given the response), maximum likelihood",
        "                Estimate   95% profile interval",
        "  meta-d'          0,799   0,453 to 1,111",
        "  M-ratio          1,004   0,526 to 1,805",
        "  M-diff           0,003",
        "  meta-c          -0,654",
        "  Log-likelihood -342,621 with 5 free parameters (meta-d' and the confidence criteria)",
        "",
        "Criteria on the meta-d' axis (noise mean -meta-d'/2, signal mean meta-d'/2)",
        "  Between categories  Criterion",
        "             1 and 2     -1,406",
        "             2 and 3     -0,962",
        "             3 and 4     -0,654  meta-c",
        "             4 and 5      0,026",
        "             5 and 6      0,754",
    };
    EXPECT_EQ(log.lines, want);
}

} // namespace
