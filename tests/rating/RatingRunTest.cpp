/*
 * Runs the rating analysis on small frequency tables and compares the report it writes and the
 * outcome it returns with known values. Cells lays two rows of text out as the input grid, and
 * RunReport hands that grid to RunRatingAnalysis with a log that keeps the lines, catching a
 * Failure so that the partial report can still be examined. RunDiscarded repeats a run with a log
 * that keeps nothing, which lets the failure cases show that the way a run ends does not depend on
 * its output. The tests share constant data alone, so they can run in any order.
 */
#include "rating/RatingRun.h"
#include "base/Failure.h"
#include "shell/ReportFormat.h"
#include "tests/shell/RunTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Builds the input grid with one column per rating category, noise counts in row 0 and signal
// counts in row 1. Columns count from 0 here while the report numbers categories from 1, so the
// fourth signal count is "column 3 row 1" in an invalid-cell outcome and rating 4 in the table.
// The texts go in unconverted, which lets a test supply malformed cells.
CellTexts Cells(const std::vector<std::string>& noise, const std::vector<std::string>& signal)
{
    CellTexts cells;
    for (std::size_t j = 0; j < noise.size(); ++j)
        cells.SetCell(static_cast<int>(j), 0, noise[j]);
    for (std::size_t j = 0; j < signal.size(); ++j)
        cells.SetCell(static_cast<int>(j), 1, signal[j]);
    return cells;
}

// What one run left behind. An empty failure means that RunRatingAnalysis returned; otherwise the
// assignment to outcome never took place and it still holds its default value, while log keeps the
// lines written up to the throw.
struct Outcome {
    VectorOutputLog log;
    RatingRunOutcome outcome;
    std::string failure; // message of a failure that ended the run
};

// The same Run with its report discarded, as sdtfit's --json and --csv run it: no line is
// formatted, but it must end the same way.
Outcome RunDiscarded(int k, const CellTexts& cells, bool equal)
{
    Outcome o;
    DiscardingOutputLog log;
    try {
        // The title is fixed because no report is kept to show it. The table and the model are the
        // inputs that a comparison with RunReport has to hold equal.
        o.outcome = RunRatingAnalysis({ "T", k, cells, equal }, log);
    } catch (const Failure& failure) {
        o.failure = failure.what();
    }
    return o;
}

Outcome RunReport(std::string_view title, int k, const CellTexts& cells, bool equal,
                  char separator = '.')
{
    Outcome o;
    // The separator has to be set before the run, since the log receives finished lines and
    // nothing reformats them later. The log also lives outside the try block, so a throw does not
    // take the lines already appended with it.
    o.log.SetDecimalSeparator(separator);
    try {
        o.outcome = RunRatingAnalysis({ title, k, cells, equal }, o.log);
    } catch (const Failure& failure) {
        o.failure = failure.what();
    }
    return o;
}

const CellTexts kExample
    = Cells({ "166", "161", "138", "128", "63", "43" }, { "47", "65", "66", "92", "136", "294" });
constexpr std::string_view kExampleTitle = "Example from Chapter 5 of Corvash: Velmarra";

// The part of the report that both models share, as it depends on the counts and not on the fit.
// Each probability is a count over its row total, for example 166 / 699 = 0.237 and 294 / 700 =
// 0.420. The text ends with a line break, so the "Fitting ..." line appended by the tests starts a
// line of its own.
constexpr std::string_view kReportHead = R"(Signal Detection analysis of detection rating data
Example from Chapter 5 of Corvash: Velmarra

Original data
         Noise Trials    Signal Trials
Rating   #(N)   P(FA)     #(S)  P(Hit)
   1      166   0.237      47   0.067
   2      161   0.230      65   0.093
   3      138   0.197      66   0.094
   4      128   0.183      92   0.131
   5       63   0.090     136   0.194
   6       43   0.062     294   0.420
Total     699   1.000     700   1.000
)";

TEST(RatingRun, WorkedExampleUnequalVariance)
{
    const Outcome o = RunReport(kExampleTitle, 6, kExample, false);
    EXPECT_EQ(o.failure, "");
    // The printed figures can be checked against each other. The slope is 1 / 1.361 = 0.735 and
    // the intercept 1.325 / 1.361 = 0.974. Six categories give 2 * 5 = 10 free proportions, and 5
    // criteria plus Delta M and Sigma s use up 7 of them, which leaves 3 degrees of freedom.
    EXPECT_EQ(o.log.lines, SplitLines(std::string(kReportHead) + R"(Fitting unequal variance model
***Total frequencies: nn = 699.00, ns = 700.00

Initial configuration
Intercept and slope: a = 0.970, b = 0.731
Criteria
  1  -0.717
  2  -0.064
  3   0.425
  4   0.995
  5   1.564

Convergence achieved in 41 iterations

Estimated parameters of signal detection model
      Delta M   1.325
      Sigma s   1.361
         d(e)   1.123
         d(a)   1.110
ROC area A(z)   0.784
Operating characteristic in Gaussian space: z(H) = 0.974 + 0.735z(F)
Criteria and log likelihood ratio at criteria
   1   -0.714   -1.176
   2   -0.067   -0.829
   3    0.423   -0.439
   4    0.979    0.139
   5    1.590    0.936

Goodness of fit statistics
             Pearson:     5.925
    Likelihood ratio:     6.019
  Degrees of freedom:     3
)"));
}

TEST(RatingRun, WorkedExampleEqualVariance)
{
    const Outcome o = RunReport(kExampleTitle, 6, kExample, true);
    EXPECT_EQ(o.failure, "");
    // With both variances equal the slope stays at 1.000 and the intercept is d' itself. One
    // parameter fewer is estimated, so 10 - 6 = 4 degrees of freedom remain. The log likelihood
    // ratio at a criterion c is d' * c - d' * d' / 2: for the first one, 1.102 * -0.623 - 0.607 =
    // -1.294.
    EXPECT_EQ(o.log.lines, SplitLines(std::string(kReportHead) + R"(Fitting equal variance model
***Total frequencies: nn = 699.00, ns = 700.00

Initial configuration
Intercept and slope: a = 1.089, b = 1.000
Criteria
  1  -0.561
  2   0.007
  3   0.427
  4   0.914
  5   1.416

Convergence achieved in 73 iterations

Estimated parameters of signal detection model
           d'   1.102
ROC area A(z)   0.782
Operating characteristic in Gaussian space: z(H) = 1.102 + 1.000z(F)
Criteria and log likelihood ratio at criteria
   1   -0.623   -1.294
   2   -0.027   -0.637
   3    0.409   -0.156
   4    0.883    0.366
   5    1.371    0.904

Goodness of fit statistics
             Pearson:    35.848
    Likelihood ratio:    35.113
  Degrees of freedom:     4
)"));
}

TEST(RatingRun, UsesTheGivenDecimalSeparator)
{
    const Outcome o = RunReport("", 6, kExample, true, ',');
    EXPECT_EQ(o.log.lines[1], "");
    EXPECT_EQ(o.log.lines[6], "   1      166   0,237      47   0,067");
    EXPECT_EQ(o.log.lines[14], "***Total frequencies: nn = 699,00, ns = 700,00");
    EXPECT_EQ(o.log.lines.back(), "  Degrees of freedom:     4");
}

// Signal trials spread over categories the noise row leaves empty: sigma shrinks towards 0 and
// neither the iteration nor the joint steps converge, so the warning stands over the values of
// iteration 500.
TEST(RatingRun, MaximumAtInfinityKeepsTheWarning)
{
    const Outcome o = RunReport("Sigma collapses", 4,
                                Cells({ "26", "0", "0", "14" }, { "13", "14", "26", "12" }), false);
    EXPECT_EQ(o.failure, "");
    // The operating characteristic shows the collapse more exactly than the three decimals of
    // Sigma s: 1 / 205.170 is 0.00487, printed as 0.005, and 69.895 / 205.170 gives back Delta M =
    // 0.341. Missing convergence is not a failure, so the estimates and the fit statistics still
    // follow the warning.
    EXPECT_EQ(o.log.lines, SplitLines(R"(Signal Detection analysis of detection rating data
Sigma collapses

Original data
         Noise Trials    Signal Trials
Rating   #(N)   P(FA)     #(S)  P(Hit)
   1       26   0.650      13   0.200
   2        0   0.000      14   0.215
   3        0   0.000      26   0.400
   4       14   0.350      12   0.185
Total      40   1.000      65   1.000
Fitting unequal variance model
***Total frequencies: nn = 40.00, ns = 65.00

Initial configuration
Intercept and slope: a = 0.488, b = 1.133
Criteria
  1  -0.007
  2   0.305
  3   0.856

***  WARNING  ***
Convergence failed after 500 iterations
Results below should not be trusted
Check whether data have been entered correctly

Estimated parameters of signal detection model
      Delta M   0.341
      Sigma s   0.005
         d(e)   0.678
         d(a)   0.482
ROC area A(z)   0.633
Operating characteristic in Gaussian space: z(H) = 69.895 + 205.170z(F)
Criteria and log likelihood ratio at criteria
   1    0.337    5.028
   2    0.340    5.359
   3    0.345    4.982

Goodness of fit statistics
             Pearson:     0.173
    Likelihood ratio:     0.301
  Degrees of freedom:     1
)"));
}

// The criterion-by-criterion iteration is short of the tolerance after 500 iterations; joint
// scoring steps finish the fit.
TEST(RatingRun, JointStepsFinishASlowFit)
{
    // The third category has 68 noise trials and no signal trials. A zero in one row does not
    // delete a category, so all five count towards the degrees of freedom checked at the end: 2 *
    // 4 - (4 + 2) = 2.
    const Outcome o = RunReport(
        "Sparse", 5, Cells({ "88", "1", "68", "28", "101" }, { "24", "2", "0", "43", "108" }),
        false);
    EXPECT_EQ(o.failure, "");
    const auto& lines = o.log.lines;
    // The joint steps are counted on top of the 500 iterations, so 505 means that five of them
    // were needed. A count of 500 or less would mean that this table no longer reaches the joint
    // steps.
    const auto converged
        = std::find(lines.begin(), lines.end(), "Convergence achieved in 505 iterations");
    EXPECT_NE(converged, lines.end());
    EXPECT_EQ(lines.back(), "  Degrees of freedom:     2");
}

TEST(RatingRun, EmptyTableEndsAfterTheWarning)
{
    for (bool equal : { false, true }) {
        const Outcome o = RunReport("Nothing yet", 0, CellTexts(), equal);
        // The totals read 1.000 although both rows sum to 0, so an empty table does not run into
        // the 0/0 failure that a row of zeros causes. The minimum sizes are those at which no
        // degrees of freedom are left: 2 * 1 - 2 = 0 for the equal variance model with 2
        // categories, and 2 * 2 - 4 = 0 for the unequal one with 3.
        EXPECT_EQ(
            o.log.lines,
            SplitLines(
                std::string(R"(Signal Detection analysis of detection rating data
Nothing yet

Original data
         Noise Trials    Signal Trials
Rating   #(N)   P(FA)     #(S)  P(Hit)
Total       0   1.000       0   1.000
)") + (equal ? "Fitting equal variance model\n" : "Fitting unequal variance model\n")
                + R"(***  WARNING  ***
Convergence failed after 0 iterations
Results below should not be trusted
Check whether data have been entered correctly
)"
                + (equal ? "Too few categories remain: the equal variance model needs at least 2\n"
                         : "Too few categories remain: the unequal variance model needs at least "
                           "3\n")));
    }
}

// The end of the report when a run stops at a bad cell or an impossible row total. No rating row
// follows, because such a fault ends the run before the first row is written.
constexpr std::string_view kHeadings = "Original data\n"
                                       "         Noise Trials    Signal Trials\n"
                                       "Rating   #(N)   P(FA)     #(S)  P(Hit)\n";

// Runs that end early: the lines appended before the fault stay, nothing follows them.
TEST(RatingRun, FailuresKeepTheLinesBeforeThem)
{
    // One run that must stop early, either by a thrown Failure or by a returned invalid cell.
    // Exactly one of failure and cell is filled in each case, and an empty failure selects the
    // extra checks on the returned outcome.
    struct Case {
        const char* name;
        int k;
        std::vector<std::string> noise, signal;
        bool equal;
        std::string failure; // empty: a cell that does not convert instead
        std::string cell; // that cell, as the outcome names it
        std::string lastLines; // the report's last lines, after "title\n\n"
    };
    // A std::string copy is needed because lastLines is a std::string, which does not convert
    // implicitly from a string_view.
    const std::string headings(kHeadings);
    // The cases follow the stages of a run, from the table size through cell conversion and row
    // totals to the starting values and the iterations, and lastLines shows how far each one got.
    // In the cancelling noise row 5 - 5 + 0 = 0, so its first proportion is 5/0, whereas a signal
    // row of zeros gives 0/0 and therefore a different message.
    const Case cases[] = {
        { "negative table size", -3, { "1" }, { "2" }, false, "Range check error", "", "" },
        { "bad cell in the last column of the signal row",
          4,
          { "10", "20", "30", "40" },
          { "5", "10", "20", "3.5" },
          false,
          "",
          "column 3 row 1",
          headings },
        { "blank after the digits",
          2,
          { "10 ", "20" },
          { "5", "10" },
          false,
          "",
          "column 0 row 0",
          headings },
        { "empty cell", 2, { "10", "" }, { "5", "10" }, false, "", "column 1 row 0", headings },
        { "signal row sums to 0: 0/0",
          3,
          { "20", "3", "7" },
          { "0", "0", "0" },
          false,
          "Invalid floating point operation",
          "",
          headings },
        { "noise row cancels: 5/0",
          3,
          { "5", "-5", "0" },
          { "10", "20", "30" },
          false,
          "Floating point division by zero",
          "",
          headings },
        { "all noise in category 1: slope 0/0",
          3,
          { "10", "0", "0" },
          { "0", "5", "5" },
          false,
          "Invalid floating point operation",
          "",
          "***Total frequencies: nn = 10.00, ns = 10.00\n" },
        { "a probability of 0 during the iterations",
          4,
          { "4", "4", "4", "4" },
          { "0", "0", "0", "9" },
          false,
          "Invalid floating point operation",
          "",
          "Initial configuration\nIntercept and slope: a = 1.915, b = 1.007\nCriteria\n  1  "
          "-0.335\n  2   0.000\n  3   0.335\n\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = RunReport("T", c.k, Cells(c.noise, c.signal), c.equal);
        EXPECT_EQ(o.failure, c.failure);
        // For a case that throws, the outcome is still the default one and names no cell, which
        // matches the empty text in the table.
        EXPECT_EQ(Where(o.outcome.invalidCell), c.cell);
        // The second run formats nothing, so this catches a fault that would show up merely as a
        // side effect of formatting a line.
        const Outcome discarded = RunDiscarded(c.k, Cells(c.noise, c.signal), c.equal);
        EXPECT_EQ(discarded.failure, c.failure);
        EXPECT_EQ(Where(discarded.outcome.invalidCell), c.cell);
        if (c.failure.empty()) {
            EXPECT_EQ(o.outcome.end, RunEnd::InvalidCell);
            EXPECT_EQ(o.outcome.invalidCell->caption, "Invalid data");
            EXPECT_EQ(o.outcome.invalidCell->message, "Frequency cells must be integers");
            EXPECT_FALSE(o.outcome.fit.has_value());
        }
        const std::vector<std::string> tail = SplitLines(c.lastLines);
        // Must be an ASSERT: the iterator arithmetic below would leave the vector if the report
        // were shorter. Asking for three lines more than the tail also keeps the title lines and
        // the tail from overlapping.
        ASSERT_GE(o.log.lines.size(), 3 + tail.size());
        EXPECT_EQ(std::vector<std::string>(o.log.lines.begin(), o.log.lines.begin() + 3),
                  (std::vector<std::string> { "Signal Detection analysis of detection rating data",
                                              "T", "" }));
        EXPECT_EQ(std::vector<std::string>(o.log.lines.end() - static_cast<long>(tail.size()),
                                           o.log.lines.end()),
                  tail);
    }
}

TEST(RatingRun, LeadingBlanksAndHexCellsConvert)
{
    // "$1E" is hexadecimal for 30, so the noise row sums to 70 + 30 = 100 and the proportions are
    // 0.700 and 0.300. Blanks before the digits and a plus sign are accepted, unlike the blank
    // after the digits among the failure cases. Two categories leave 2 * 1 - 2 = 0 degrees of
    // freedom, which the equal variance model still reports.
    const Outcome o = RunReport("T", 2, Cells({ "  70", "$1E" }, { "+35", "65" }), true);
    EXPECT_EQ(o.failure, "");
    EXPECT_EQ(o.log.lines[6], "   1       70   0.700      35   0.350");
    EXPECT_EQ(o.log.lines[7], "   2       30   0.300      65   0.650");
    EXPECT_EQ(o.log.lines.back(), "  Degrees of freedom:     0");
}

// The fit a Run hands on is the one its report shows: the kept categories' counts with the
// totals of the whole table, the columns deleted, and the estimates the report prints.
TEST(RatingRun, HandsOnTheFitItReports)
{
    // The input rows and the fit expected from them. The numbers in kept and deleted are the
    // report's ratings, counted from 1, and together they cover each input column once.
    struct Case {
        const char* name;
        std::vector<std::string> noise, signal;
        bool equal;
        std::vector<int> kept, deleted;
        std::vector<double> keptNoise, keptSignal;
        double nn, ns;
    };
    // A category is deleted when its two counts sum to 0, so a count of 0 in one row is not
    // enough. With +5 and -5 the kept noise counts sum to 30 + 25 + 20 = 75 while nn stays 80, and
    // the kept signal counts sum to 60 while ns stays 55: the totals are taken before the
    // deletion.
    const Case cases[] = {
        { "worked example",
          { "166", "161", "138", "128", "63", "43" },
          { "47", "65", "66", "92", "136", "294" },
          false,
          { 1, 2, 3, 4, 5, 6 },
          {},
          { 166, 161, 138, 128, 63, 43 },
          { 47, 65, 66, 92, 136, 294 },
          699,
          700 },
        { "categories 2 and 3 deleted",
          { "30", "0", "0", "25", "20", "10" },
          { "5", "0", "0", "15", "25", "40" },
          true,
          { 1, 4, 5, 6 },
          { 2, 3 },
          { 30, 25, 20, 10 },
          { 5, 15, 25, 40 },
          85,
          85 },
        { "+5 and -5 make a category no trial used",
          { "30", "5", "25", "20" },
          { "5", "-5", "15", "40" },
          true,
          { 1, 3, 4 },
          { 2 },
          { 30, 25, 20 },
          { 5, 15, 40 },
          80,
          55 },
        { "too few remain",
          { "20", "0", "7" },
          { "0", "0", "9" },
          false,
          { 1, 3 },
          { 2 },
          { 20, 7 },
          { 0, 9 },
          27,
          9 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o
            = RunReport("T", static_cast<int>(c.noise.size()), Cells(c.noise, c.signal), c.equal);
        // Both checks have to stop the test, since the fit is dereferenced next.
        ASSERT_EQ(o.failure, "");
        ASSERT_TRUE(o.outcome.fit.has_value());
        const RatingFit& fit = *o.outcome.fit;
        EXPECT_EQ(fit.unequal, !c.equal);
        EXPECT_EQ(fit.keptCategories, c.kept);
        EXPECT_EQ(fit.deletedCategories, c.deleted);
        EXPECT_EQ(fit.table.noise, c.keptNoise);
        EXPECT_EQ(fit.table.signal, c.keptSignal);
        EXPECT_EQ(fit.table.nn, c.nn);
        EXPECT_EQ(fit.table.ns, c.ns);
        const auto& lines = o.log.lines;
        // With too few categories left there are no estimates to compare. The fit is still handed
        // on with its counts and deletions, and the report ends with the line that gives the
        // reason.
        if (!fit.Estimated()) {
            EXPECT_EQ(lines.back(), TooFewCategoriesLine(fit.unequal));
            continue;
        }
        // Criteria are the boundaries between neighbouring kept categories, so there is one fewer
        // of them: four kept categories give three.
        ASSERT_EQ(fit.criteria.size() + 1, c.kept.size());
        // The estimate is formatted with the label, width and separator of the report, so the
        // comparison is made at the three printed decimals and needs no tolerance. The equal
        // variance model prints the same field under the label d'.
        const std::string mu = FormatReportLine(
            c.equal ? "           d'%8.3f" : "      Delta M%8.3f", { fit.mu }, '.');
        EXPECT_NE(std::find(lines.begin(), lines.end(), mu), lines.end()) << mu;
        const auto heading = std::find(lines.begin(), lines.end(),
                                       "Criteria and log likelihood ratio at criteria");
        // If the heading is missing, the distance is 0 and the test stops here, before the loop
        // would index past the end of the report.
        ASSERT_GE(lines.end() - heading, static_cast<long>(fit.criteria.size()) + 1);
        for (std::size_t j = 0; j < fit.criteria.size(); ++j) {
            const std::string criterion
                = FormatReportLine("%4d %8.3f", { static_cast<int>(j + 1), fit.criteria[j] }, '.');
            // Criterion j is printed j + 1 lines below the heading. Just the start of the line is
            // compared, because the log likelihood ratio follows it and is not held against the
            // fit here.
            EXPECT_TRUE(heading[static_cast<long>(j) + 1].starts_with(criterion))
                << heading[static_cast<long>(j) + 1];
        }
    }
}

} // namespace
