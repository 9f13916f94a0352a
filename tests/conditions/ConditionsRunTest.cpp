/*
 * Runs the whole conditions analysis on small frequency tables and compares the lines it logs with
 * expected reports, and the way it ended with an expected failure message or cell position. Tables
 * are written as rows of text, turned into a grid by Cells and passed to RunReport, which gathers
 * the log, the returned outcome and a caught Failure's message into one Outcome. RunDiscarded
 * repeats the early-ending runs with a log that keeps nothing, to show that the ending does not
 * depend on the output. The expected text is put together from the same opening lines throughout,
 * so fixed line indexes can be used where only a few lines matter.
 */
#include "conditions/ConditionsRun.h"
#include "base/Failure.h"
#include "tests/shell/RunTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using Row = std::array<std::string, 4>; // rejections, false alarms, misses, hits

// Puts entry column of rows[j] at grid column 0 to 3, row j, both counted from 0, so condition 1
// is grid row 0. Values stay text because their conversion is part of what is tested: "50 " or an
// empty string must reach the run unchanged. Rows that are not given are never set, which is how
// the tests get cells missing from the grid.
CellTexts Cells(const std::vector<Row>& rows)
{
    CellTexts cells;
    for (std::size_t j = 0; j < rows.size(); ++j)
        for (std::size_t column = 0; column < 4; ++column)
            cells.SetCell(static_cast<int>(column), static_cast<int>(j), rows[j][column]);
    return cells;
}

// What one run left behind. The log is a member so that lines appended before a Failure are still
// there after the exception is caught. In that case the assignment to outcome never happens and it
// keeps its initial state; failure stays empty when the run returns normally.
struct Outcome {
    VectorOutputLog log;
    ConditionsRunOutcome outcome;
    std::string failure; // message of a failure that ended the run
};

// The same Run with its report discarded, as sdtfit's --json and --csv run it: no line is
// formatted, but it must end the same way.
Outcome RunDiscarded(int m, const CellTexts& cells, bool equal)
{
    Outcome o;
    // This log is local and is not the one inside the returned Outcome, whose lines stay empty.
    // Callers can compare only the failure message and the outcome.
    DiscardingOutputLog log;
    try {
        o.outcome = RunConditionsAnalysis({ "T", m, cells, equal }, log);
    } catch (const Failure& failure) {
        o.failure = failure.what();
    }
    return o;
}

// The number of conditions m is passed separately from the cells, so a test can announce more
// conditions than there are rows, or a negative number. A Failure is caught here and becomes text,
// so one table of cases can cover both normal and failing runs.
Outcome RunReport(std::string_view title, int m, const CellTexts& cells, bool equal,
                  char separator = '.')
{
    Outcome o;
    // Has to come before the run: the log's lines are kept as finished text, with the separator
    // already in them.
    o.log.SetDecimalSeparator(separator);
    try {
        // The braces fill the input in the order title, number of conditions, cells, equal
        // variance. The log belongs to o, outside the try block, so its lines survive an
        // exception.
        o.outcome = RunConditionsAnalysis({ title, m, cells, equal }, o.log);
    } catch (const Failure& failure) {
        o.failure = failure.what();
    }
    return o;
}

// The worked example as cell text: four conditions with 200 noise and 200 signal trials each.
// Condition 1 gives P(FA) = 33/200 = 0.165 and P(Hit) = 81/200 = 0.405, the figures the separator
// test looks for.
const CellTexts kExample = Cells({ { "167", "33", "119", "81" },
                                   { "145", "55", "79", "121" },
                                   { "114", "86", "73", "127" },
                                   { "85", "115", "50", "150" } });

// Three lines. With the heading line, the title and the blank line that Opening puts before them,
// a report has six lines ahead of its data, so condition 1 is at log index 6.
constexpr std::string_view kHeadings
    = "Original data\n"
      "              Noise Trials             Signal Trials\n"
      "Table     No   Yes  #(N)  P(FA)      No   Yes  #(S) P(Hit)\n";

// The opening lines of a report with the given title, up to the column headings.
std::string Opening(std::string_view title)
{
    // The title takes up a line even when it is empty, so the indexes of the later lines do not
    // depend on it.
    return "Signal Detection analysis of separate detection conditions\n" + std::string(title)
           + "\n\n" + std::string(kHeadings);
}

// The part shared by the unequal and equal variance reports of the example; it ends with a
// newline, so the text of either fit can be appended directly.
const std::string kExampleData = Opening("Example from Chapter 4 of Corvash: Velmarra")
                                 + R"(   1     167    33   200  0.165     119    81   200  0.405
   2     145    55   200  0.275      79   121   200  0.605
   3     114    86   200  0.430      73   127   200  0.635
   4      85   115   200  0.575      50   150   200  0.750
)";

// Complete reports. The worked example's figures and those of the data sets with empty cells,
// two conditions and one condition are the shared conformance reports; the two fits at the
// iteration limit were checked for their shape (the warning block, or +500 for a fit that meets
// the tolerance in iteration 500) and are kept as they come out.
TEST(ConditionsRun, CompleteReports)
{
    struct Case {
        const char* name;
        std::string title;
        std::vector<Row> rows;
        bool equal;
        std::string report;
    };
    // The figures in a report hang together, which helps when one has to be checked by hand. In
    // the first case the line z(H) has intercept 0.747/1.358 = 0.550 and slope 1/1.358 = 0.736.
    // The degrees of freedom are the 2M observed proportions less the fitted parameters: M
    // criteria plus two under unequal variance, 8 - 6 = 2, or plus one under equal variance, 8 - 5
    // = 3.
    const Case cases[] = {
        { "worked example, unequal variance",
          "Example from Chapter 4 of Corvash: Velmarra",
          { { "167", "33", "119", "81" },
            { "145", "55", "79", "121" },
            { "114", "86", "73", "127" },
            { "85", "115", "50", "150" } },
          false,
          kExampleData + R"(Fitting unequal variance model
Convergence achieved in 9 iterations

Estimated parameters of signal detection model
      Delta M   0.747
      Sigma s   1.358
         d(e)   0.633
         d(a)   0.626
ROC area A(z)   0.671
Operating characteristic in Gaussian space: z(H) = 0.550 + 0.736z(F)
Criteria and log likelihood ratio at criteria
   1    1.017    0.191
   2    0.518   -0.186
   3    0.211   -0.362
   4   -0.183   -0.524

Goodness of fit statistics
             Pearson:     2.732
    Likelihood ratio:     2.749
  Degrees of freedom:     2
)" },
        { "worked example, equal variance",
          "Example from Chapter 4 of Corvash: Velmarra",
          { { "167", "33", "119", "81" },
            { "145", "55", "79", "121" },
            { "114", "86", "73", "127" },
            { "85", "115", "50", "150" } },
          true,
          kExampleData + R"(Fitting equal variance model
Convergence achieved in 9 iterations

Estimated parameters of signal detection model
           d'   0.649
ROC area A(z)   0.677
Operating characteristic in Gaussian space: z(H) = 0.649 + 1.000z(F)
Criteria and log likelihood ratio at criteria
   1    0.925    0.390
   2    0.485    0.104
   3    0.239   -0.055
   4   -0.114   -0.285

Goodness of fit statistics
             Pearson:     5.645
    Likelihood ratio:     5.665
  Degrees of freedom:     3
)" },
        // No false alarm in condition 1, no miss in condition 3: 1/(2N) places the start, the
        // empty cells add nothing to the likelihood ratio but their expected counts to Pearson.
        { "a zero false-alarm cell and a zero miss cell",
          "Zero false alarms and all hits",
          { { "200", "0", "120", "80" },
            { "170", "30", "60", "140" },
            { "120", "80", "0", "200" } },
          false,
          Opening("Zero false alarms and all hits")
              + R"(   1     200     0   200  0.000     120    80   200  0.400
   2     170    30   200  0.150      60   140   200  0.700
   3     120    80   200  0.400       0   200   200  1.000
Fitting unequal variance model
Convergence achieved in 93 iterations

Estimated parameters of signal detection model
      Delta M   1.702
      Sigma s   0.631
         d(e)   2.087
         d(a)   2.036
ROC area A(z)   0.925
Operating characteristic in Gaussian space: z(H) = 2.697 + 1.584z(F)
Criteria and log likelihood ratio at criteria
   1    1.905    2.223
   2    1.298    1.098
   3    0.194   -2.374

Goodness of fit statistics
             Pearson:    16.511
    Likelihood ratio:    23.010
  Degrees of freedom:     1
)" },
        { "two conditions, saturated",
          "Two conditions",
          { { "160", "40", "90", "110" }, { "100", "100", "40", "160" } },
          false,
          Opening("Two conditions") + R"(   1     160    40   200  0.200      90   110   200  0.550
   2     100   100   200  0.500      40   160   200  0.800
Fitting unequal variance model
Convergence achieved in 6 iterations

Estimated parameters of signal detection model
      Delta M   0.989
      Sigma s   1.176
         d(e)   0.910
         d(a)   0.907
ROC area A(z)   0.739
Operating characteristic in Gaussian space: z(H) = 0.842 + 0.851z(F)
Criteria and log likelihood ratio at criteria
   1    0.842    0.185
   2    0.000   -0.516

Goodness of fit statistics
             Pearson:     0.000
    Likelihood ratio:     0.000
  Degrees of freedom:     0
)" },
        { "one condition, equal variance, empty title",
          "",
          { { "160", "40", "70", "130" } },
          true,
          Opening("") + R"(   1     160    40   200  0.200      70   130   200  0.650
Fitting equal variance model
Convergence achieved in 7 iterations

Estimated parameters of signal detection model
           d'   1.227
ROC area A(z)   0.807
Operating characteristic in Gaussian space: z(H) = 1.227 + 1.000z(F)
Criteria and log likelihood ratio at criteria
   1    0.842    0.280

Goodness of fit statistics
             Pearson:     0.000
    Likelihood ratio:     0.000
  Degrees of freedom:     0
)" },
        // Condition 2 has no false alarm: its criterion drifts outwards without end.
        { "gives up after 500 iterations",
          "Gives up",
          { { "7", "33", "12", "28" }, { "40", "0", "37", "3" } },
          false,
          Opening("Gives up") + R"(   1       7    33    40  0.825      12    28    40  0.700
   2      40     0    40  0.000      37     3    40  0.075
Fitting unequal variance model
***  WARNING  ***
Convergence failed after 500 iterations
Results below should not be trusted
Check whether data have been entered correctly

Estimated parameters of signal detection model
      Delta M   0.501
      Sigma s   2.738
         d(e)   0.268
         d(a)   0.243
ROC area A(z)   0.568
Operating characteristic in Gaussian space: z(H) = 0.183 + 0.365z(F)
Criteria and log likelihood ratio at criteria
   1   -0.935   -0.708
   2    4.443    7.826

Goodness of fit statistics
             Pearson:     0.000
    Likelihood ratio:     0.000
  Degrees of freedom:     0
)" },
        { "meets the tolerance in iteration 500",
          "Converges in 500",
          { { "98", "2", "92", "8" }, { "97", "3", "2", "98" } },
          false,
          Opening("Converges in 500")
              + R"(   1      98     2   100  0.020      92     8   100  0.080
   2      97     3   100  0.030       2    98   100  0.980
Fitting unequal variance model
Convergence achieved in 500 iterations

Estimated parameters of signal detection model
      Delta M   1.984
      Sigma s   0.050
         d(e)   3.778
         d(a)   2.802
ROC area A(z)   0.976
Operating characteristic in Gaussian space: z(H) = 39.630 + 19.978z(F)
Criteria and log likelihood ratio at criteria
   1    2.054    4.117
   2    1.881    2.655

Goodness of fit statistics
             Pearson:     0.000
    Likelihood ratio:     0.000
  Degrees of freedom:     0
)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Here M is the number of rows given, so no condition lacks cells and the run can reach
        // its end.
        const Outcome o
            = RunReport(c.title, static_cast<int>(c.rows.size()), Cells(c.rows), c.equal);
        // Checked first because a caught Failure leaves the outcome unassigned; the message then
        // explains why the checks below fail as well.
        EXPECT_EQ(o.failure, "");
        EXPECT_EQ(o.outcome.end, RunEnd::Completed);
        EXPECT_FALSE(o.outcome.invalidCell.has_value());
        // Compares whole lines, so column widths, blank lines and the number of lines count as
        // well as the figures.
        EXPECT_EQ(o.log.lines, SplitLines(c.report));
    }
}

TEST(ConditionsRun, UsesTheGivenDecimalSeparator)
{
    const Outcome o = RunReport("T", 4, kExample, false, ',');
    EXPECT_EQ(o.log.lines[6], "   1     167    33   200  0,165     119    81   200  0,405");
    EXPECT_EQ(o.log.lines[14], "      Delta M   0,747");
    EXPECT_EQ(o.log.lines[19],
              "Operating characteristic in Gaussian space: z(H) = 0,550 + 0,736z(F)");
    EXPECT_EQ(o.log.lines.back(), "  Degrees of freedom:     2");
}

// Runs that end early: the lines appended before the fault stay, nothing follows them.
TEST(ConditionsRun, FailuresKeepTheLinesBeforeThem)
{
    // A case expects either a failure message or a cell position, never both; an empty failure
    // selects the cell checks in the loop below. The field m is separate from rows because some
    // cases announce a table that the rows do not fill.
    struct Case {
        const char* name;
        int m;
        std::vector<Row> rows;
        bool equal;
        std::string failure; // empty: a cell that does not convert instead
        std::string cell; // that cell, as the outcome names it
        std::string after; // the lines after the column headings
    };
    // The printed form of good1 below: 50/200 = 0.250 and 140/200 = 0.700. Likewise row2 belongs
    // to good2, with 80/200 and 160/200. Change a row and its text together.
    const std::string row1 = "   1     150    50   200  0.250      60   140   200  0.700\n";
    const std::string row2 = "   2     120    80   200  0.400      40   160   200  0.800\n";
    const Row good1 = { "150", "50", "60", "140" };
    const Row good2 = { "120", "80", "40", "160" };
    // The field after shows how far a run got. A condition's row is logged only once its four
    // cells have converted and both proportions are computed, so a fault in condition 2 leaves
    // row1 alone. Faults in the fit come after the "Fitting ..." line. The message depends on the
    // numerator: with no trials, 0/0 is an invalid operation, while -5 + 5 = 0 trials and 5 false
    // alarms give 5/0, a division by zero. Cell positions count from 0, so the false alarms of
    // condition 3 are column 1 row 2.
    const Case cases[] = {
        { "negative M: the vectors cannot be created",
          -1,
          { good1 },
          false,
          "Range check error",
          "",
          "" },
        { "M = 0, unequal: 0/0 in the fit",
          0,
          {},
          false,
          "Invalid floating point operation",
          "",
          "Fitting unequal variance model\n" },
        { "M = 0, equal: 0/0 in the fit",
          0,
          {},
          true,
          "Invalid floating point operation",
          "",
          "Fitting equal variance model\n" },
        { "no noise trials in condition 2: 0/0 in its P(FA)",
          3,
          { good1, { "0", "0", "70", "130" }, good2 },
          false,
          "Invalid floating point operation",
          "",
          row1 },
        { "noise trials cancel: 5/0 in P(FA)",
          2,
          { good1, { "-5", "5", "70", "130" } },
          false,
          "Floating point division by zero",
          "",
          row1 },
        { "no signal trials in condition 2: 0/0 in its P(Hit)",
          2,
          { good1, { "100", "100", "0", "0" } },
          false,
          "Invalid floating point operation",
          "",
          row1 },
        { "one condition, unequal: slope 0/0",
          1,
          { good1 },
          false,
          "Invalid floating point operation",
          "",
          row1 + "Fitting unequal variance model\n" },
        { "a probability driven to 0 in the iterations",
          2,
          { good1, { "100", "0", "100", "0" } },
          true,
          "Invalid floating point operation",
          "",
          row1
              + "   2     100     0   100  0.000     100     0   100  0.000\nFitting equal "
                "variance model\n" },
        // Counts are not checked for sign: this one fits, and fails only at the logarithm of a
        // negative observed count in the likelihood ratio.
        { "a negative count",
          2,
          { good1, { "120", "80", "-10", "30" } },
          true,
          "Invalid floating point operation",
          "",
          row1 + R"(   2     120    80   200  0.400     -10    30    20  1.500
Fitting equal variance model
Convergence achieved in 19 iterations

Estimated parameters of signal detection model
           d'   1.639
ROC area A(z)   0.877
Operating characteristic in Gaussian space: z(H) = 1.639 + 1.000z(F)
Criteria and log likelihood ratio at criteria
   1    0.903    0.137
   2    0.065   -1.238

Goodness of fit statistics
)" },
        { "invalid cell in condition 3 after valid rows",
          4,
          { good1, good2, { "100", "1e2", "30", "170" }, good1 },
          false,
          "",
          "column 1 row 2",
          row1 + row2 },
        { "empty hits cell in condition 1",
          2,
          { { "150", "50", "60", "" }, good2 },
          false,
          "",
          "column 3 row 0",
          "" },
        { "blank after the digits",
          1,
          { { "150", "50 ", "60", "140" } },
          true,
          "",
          "column 1 row 0",
          "" },
        { "cells missing beyond the rows given",
          3,
          { good1, good2 },
          false,
          "",
          "column 0 row 2",
          row1 + row2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Uses the announced c.m rather than the number of rows; the cases with M = -1 and with
        // missing cells depend on the difference.
        const Outcome o = RunReport("T", c.m, Cells(c.rows), c.equal);
        EXPECT_EQ(o.failure, c.failure);
        // For a run that ended in a failure the expected text is empty, so this also checks that
        // no cell was reported.
        EXPECT_EQ(Where(o.outcome.invalidCell), c.cell);
        // The same input with the output thrown away must stop for the same reason at the same
        // cell, so no fault may arise only while a line is being formatted.
        const Outcome discarded = RunDiscarded(c.m, Cells(c.rows), c.equal);
        EXPECT_EQ(discarded.failure, c.failure);
        EXPECT_EQ(Where(discarded.outcome.invalidCell), c.cell);
        // Cell cases only: a cell that does not convert is reported through the returned outcome,
        // with a caption and message, and not by an exception. The fit must be absent because the
        // run stopped while reading the table.
        if (c.failure.empty()) {
            EXPECT_EQ(o.outcome.end, RunEnd::InvalidCell);
            EXPECT_EQ(o.outcome.invalidCell->caption, "Invalid data");
            EXPECT_EQ(o.outcome.invalidCell->message, "Frequency cells must be integers");
            EXPECT_FALSE(o.outcome.fit.has_value());
        }
        // The opening is expected in every case, even for M = -1, so the headings are logged
        // before the vectors are created.
        EXPECT_EQ(o.log.lines, SplitLines(Opening("T") + c.after));
    }
}

// The grid holds only the cells that were typed; a table announced far larger than that must
// fail at its first empty cell without first setting aside room for the announced size.
TEST(ConditionsRun, HugeTableWithFewCellsEndsAtTheFirstEmptyCell)
{
    // The count is the largest 32-bit int, while only grid row 0 is filled. The run must log
    // condition 1 and then stop at column 0 of row 1, the first cell of condition 2.
    const Outcome o = RunReport("T", 2147483647, Cells({ { "150", "50", "60", "140" } }), false);
    EXPECT_EQ(Where(o.outcome.invalidCell), "column 0 row 1");
    // Six opening lines and one data row. An ASSERT, so that the last line is read only when the
    // log has the expected length.
    ASSERT_EQ(o.log.lines.size(), 7u);
    EXPECT_EQ(o.log.lines.back(), "   1     150    50   200  0.250      60   140   200  0.700");
}

TEST(ConditionsRun, CellsConvertByTheSharedIntegerRules)
{
    // Leading blanks, a sign and the hexadecimal forms.
    const Outcome o = RunReport(
        "T", 2, Cells({ { "  150", "+50", "$3C", "x8C" }, { "0X78", "80", "0x28", "XA0" } }), true);
    EXPECT_EQ(o.failure, "");
    // The hexadecimal cells appear in decimal: $3C is 3*16 + 12 = 60 misses and x8C is 8*16 + 12 =
    // 140 hits.
    EXPECT_EQ(o.log.lines[6], "   1     150    50   200  0.250      60   140   200  0.700");
    // Here 0X78 is 120, 0x28 is 40 and XA0 is 160, so both rows hold the same counts as good1 and
    // good2 in the failure test.
    EXPECT_EQ(o.log.lines[7], "   2     120    80   200  0.400      40   160   200  0.800");
    // Reaching this line shows that the fit and its statistics were completed; two conditions
    // under equal variance leave 4 proportions - 3 parameters = 1.
    EXPECT_EQ(o.log.lines.back(), "  Degrees of freedom:     1");
}

} // namespace
