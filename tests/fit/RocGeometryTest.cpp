#include "fit/RocGeometry.h"
#include "conditions/ConditionsAnalysis.h"
#include "fit/AnalysisKind.h"
#include "rating/RatingAnalysis.h"
#include "shell/TextFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

// UpperNormalQuantile is Abramowitz & Stegun 26.2.23, |error| < 4.5e-4: every z here is that
// close to the true probit.
constexpr double QuantileError = 4.5e-4;

// The worked example of an analysis, read from examples/ and run as the windows run it.
FitDetails ExampleDetails(const AnalysisKind& kind, bool equal)
{
    const std::string bytes
        = ReadWholeFile(std::string(SDT_EXAMPLES_DIR "/") + std::string(kind.exampleFile));
    const DataFileContents file = kind.readDataFile(bytes);
    EXPECT_TRUE(file.count.has_value());
    DiscardingOutputLog report;
    AnalysisRun run
        = kind.run({ file.title, file.count.value_or(0), file.cells, equal }, report, true);
    EXPECT_TRUE(run.details.has_value());
    return run.details.value_or(FitDetails {});
}

// A point by hand: the rates as counts over trials and the true probit of each
// (Python 3.11, statistics.NormalDist().inv_cdf).
struct HandPoint {
    double falseAlarms, noiseTrials, hits, signalTrials;
    double zFalseAlarm, zHit;
};

struct ExampleCase {
    const char* name;
    const AnalysisKind& (*kind)();
    std::vector<HandPoint> points;
};

const ExampleCase kExamples[] = {
    // Noise 166 161 138 128 63 43 (699), signal 47 65 66 92 136 294 (700): the trials rated
    // above each criterion, from the top category down.
    { "rating: cumulated from the top category",
      RatingAnalysis,
      { { 43, 699, 294, 700, -1.542167, -0.201893 },
        { 106, 699, 430, 700, -1.029403, 0.290507 },
        { 234, 699, 522, 700, -0.426796, 0.661064 },
        { 372, 699, 588, 700, 0.080773, 0.994458 },
        { 533, 699, 653, 700, 0.714425, 1.497413 } } },
    // Rejections, false alarms, misses, hits of 200 noise and 200 signal trials per condition.
    { "conditions: each condition's rates",
      ConditionsAnalysis,
      { { 33, 200, 81, 200, -0.974114, -0.240426 },
        { 55, 200, 121, 200, -0.597760, 0.266311 },
        { 86, 200, 127, 200, -0.176374, 0.345126 },
        { 115, 200, 150, 200, 0.189118, 0.674490 } } },
};

TEST(RocGeometry, ObservedPointsOfTheWorkedExamples)
{
    for (const ExampleCase& c : kExamples) {
        SCOPED_TRACE(c.name);
        const RocGeometry roc = MakeRocGeometry(ExampleDetails(c.kind(), false));
        ASSERT_EQ(roc.observed.size(), c.points.size());
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            SCOPED_TRACE(i);
            const HandPoint& want = c.points[i];
            const ObservedRocPoint& got = roc.observed[i];
            EXPECT_EQ(got.falseAlarm, want.falseAlarms / want.noiseTrials);
            EXPECT_EQ(got.hit, want.hits / want.signalTrials);
            ASSERT_TRUE(got.zFalseAlarm && got.zHit);
            EXPECT_NEAR(*got.zFalseAlarm, want.zFalseAlarm, QuantileError);
            EXPECT_NEAR(*got.zHit, want.zHit, QuantileError);
        }
    }
}

TEST(RocGeometry, RateZIsTheProbitInsideZeroToOne)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double rate;
        std::optional<double> z; // true value, NormalDist().inv_cdf
    };
    const Case cases[] = {
        { "upper 2.5%", 0.975, 1.959964 },
        { "lower 2.5%", 0.025, -1.959964 },
        { "one in a thousand", 0.001, -3.090232 },
        { "no false alarms", 0, std::nullopt },
        { "every signal a hit", 1, std::nullopt },
        { "below 0", -0.25, std::nullopt },
        { "above 1", 1.25, std::nullopt },
        { "not a number", nan, std::nullopt },
        // 1 / q^2 overflows in the quantile: as far off as 0.
        { "below the quantile's reach", 1e-200, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<double> z = RateZ(c.rate);
        ASSERT_EQ(z.has_value(), c.z.has_value());
        if (c.z) {
            EXPECT_NEAR(*z, *c.z, QuantileError);
        }
    }
}

// Only the observed count of a cell matters for the points.
CellDetail Cell(double observed)
{
    CellDetail cell;
    cell.observed = observed;
    return cell;
}

// Rates of 0 and 1 are points of the plot in probability coordinates but lie at infinity in
// Gaussian ones; a row without trials is no point at all.
TEST(RocGeometry, RatesOfZeroAndOneHaveNoZ)
{
    FitDetails conditions;
    conditions.kind = &ConditionsAnalysis();
    auto row = [](int number, double rejections, double falseAlarms, double misses, double hits) {
        return CellRowDetail { number,
                               { Cell(rejections), Cell(falseAlarms), Cell(misses), Cell(hits) } };
    };
    conditions.cells = { row(1, 20, 0, 10, 10), row(2, 10, 10, 0, 20), row(3, 0, 0, 5, 5),
                         row(4, 15, 5, 5, 15) };
    const std::vector<ObservedRocPoint> points = ObservedRocPoints(conditions);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].falseAlarm, 0);
    EXPECT_FALSE(points[0].zFalseAlarm);
    EXPECT_TRUE(points[0].zHit);
    EXPECT_EQ(points[1].hit, 1);
    EXPECT_TRUE(points[1].zFalseAlarm);
    EXPECT_FALSE(points[1].zHit);
    EXPECT_EQ(points[2].falseAlarm, 0.25);
    EXPECT_TRUE(points[2].zFalseAlarm && points[2].zHit);

    // Rating categories as kept, listed out of order: the points follow the categories'
    // numbers. No signal trial rated 1, so the lowest criterion has every signal trial above it.
    FitDetails rating;
    rating.kind = &RatingAnalysis();
    rating.cells
        = { { 4, { Cell(1), Cell(6) } }, { 1, { Cell(5), Cell(0) } }, { 2, { Cell(4), Cell(4) } } };
    const std::vector<ObservedRocPoint> cumulated = ObservedRocPoints(rating);
    ASSERT_EQ(cumulated.size(), 2u);
    EXPECT_EQ(cumulated[0].falseAlarm, 0.1);
    EXPECT_EQ(cumulated[0].hit, 0.6);
    EXPECT_EQ(cumulated[1].falseAlarm, 0.5);
    EXPECT_EQ(cumulated[1].hit, 1);
    EXPECT_FALSE(cumulated[1].zHit);

    // Observed points need no estimates; the fitted curve does.
    const RocGeometry unfitted = MakeRocGeometry(rating);
    EXPECT_EQ(unfitted.observed.size(), 2u);
    EXPECT_FALSE(unfitted.line);
    EXPECT_TRUE(unfitted.curve.empty());
}

// The fitted curve and the fitted line are one operating characteristic: the curve runs from
// (0, 0) to (1, 1), and every point of it lies on z(H) = a + b z(F) with a = mu / sigma and
// b = 1 / sigma, to the accuracy of the quantile that maps it back.
TEST(RocGeometry, FittedCurveAndLineOfTheWorkedExamples)
{
    for (const ExampleCase& c : kExamples) {
        for (const bool equal : { false, true }) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(equal ? "equal variance" : "unequal variance");
            const FitDetails details = ExampleDetails(c.kind(), equal);
            ASSERT_TRUE(details.estimated);
            const RocGeometry roc = MakeRocGeometry(details);

            ASSERT_TRUE(roc.line);
            const double sigma = details.sigma.estimate;
            EXPECT_NEAR(roc.line->intercept, details.mu.estimate / sigma, 1e-12);
            EXPECT_NEAR(roc.line->slope, 1 / sigma, 1e-12);
            EXPECT_EQ(roc.line->intercept, details.intercept.estimate);
            EXPECT_EQ(roc.line->slope, details.slope.estimate);
            if (equal) {
                EXPECT_EQ(roc.line->slope, 1);
            }

            ASSERT_EQ(roc.curve.size(), 1203u);
            EXPECT_EQ(roc.curve.front().falseAlarm, 0);
            EXPECT_EQ(roc.curve.front().hit, 0);
            EXPECT_EQ(roc.curve.back().falseAlarm, 1);
            EXPECT_EQ(roc.curve.back().hit, 1);
            // Both rates rise together along the curve.
            int checked = 0;
            for (std::size_t i = 1; i < roc.curve.size(); ++i) {
                const RocPoint& p = roc.curve[i];
                ASSERT_GE(p.falseAlarm, roc.curve[i - 1].falseAlarm) << i;
                ASSERT_GE(p.hit, roc.curve[i - 1].hit) << i;
                if (p.falseAlarm < 0.01 || p.falseAlarm > 0.99 || p.hit < 0.01 || p.hit > 0.99)
                    continue;
                // NormalCdf adds under 3e-6 in z where both rates lie in [0.01, 0.99].
                const double tolerance = (1 + roc.line->slope) * (QuantileError + 3e-6);
                EXPECT_NEAR(*RateZ(p.hit), roc.line->ZHit(*RateZ(p.falseAlarm)), tolerance) << i;
                ++checked;
            }
            EXPECT_GT(checked, 300);
        }
    }
}

} // namespace
