/*
 * Runs the conditions analysis through Sdtfit and compares the exit status, standard output and
 * standard error of each run with expected text. The input is the shipped example or a small file
 * made by Write, whose returned path goes on the command line. The report tests build their
 * arguments in the order program, file, options. Apart from the usage test, the tests walk a table
 * of cases, so a new situation is a new row, and SCOPED_TRACE names the row that failed.
 */
#include "tests/apps/SdtfitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class SdtfitConditions : public SdtfitFiles { };

// Built by joining adjacent literals, so SDT_EXAMPLES_DIR must itself expand to a string literal.
// The string has static lifetime, which keeps the views of it in argument lists valid.
const std::string kExample = SDT_EXAMPLES_DIR "/conditions-example.in";

// The part of the report that does not depend on the model. The rates are Yes over the trials of
// that kind: 33/200 = 0.165 and 81/200 = 0.405 for table 1. It ends with a newline, so a case's
// rest starts on the next line.
constexpr std::string_view kExampleData
    = R"(Signal Detection analysis of separate detection conditions
Example from Chapter 4 of Corvash: Velmarra

Original data
              Noise Trials             Signal Trials
Table     No   Yes  #(N)  P(FA)      No   Yes  #(S) P(Hit)
   1     167    33   200  0.165     119    81   200  0.405
   2     145    55   200  0.275      79   121   200  0.605
   3     114    86   200  0.430      73   127   200  0.635
   4      85   115   200  0.575      50   150   200  0.750
)";

TEST_F(SdtfitConditions, ShippedExamplePrintsTheCompleteReport)
{
    struct Case {
        const char* name;
        std::vector<std::string_view> options;
        std::string rest;
    };
    // The figures can be checked by hand. The intercept is 0.747/1.358 = 0.550 and the slope
    // 1/1.358 = 0.736. Four conditions give 8 rates; less 4 criteria, Delta M and Sigma s that
    // leaves 2 degrees of freedom, and 3 when the sigma is fixed.
    const Case cases[] = {
        { "no marker: unequal variance", {}, R"(Fitting unequal variance model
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
        { "--equal", { "--equal" }, R"(Fitting equal variance model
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string_view> args { "conditions", kExample };
        args.insert(args.end(), c.options.begin(), c.options.end());
        const SdtfitResult r = Sdtfit(args);
        EXPECT_EQ(r.status, ExitReportComplete);
        EXPECT_EQ(r.err, "");
        // The whole output is compared, so a change of spacing, rounding or iteration count fails
        // here.
        EXPECT_EQ(r.out, std::string(kExampleData) + c.rest);
    }
}

// The model follows the file's marker, which is looked for only when a cell is read; the
// options override it. Two conditions without the marker stay unequal.
TEST_F(SdtfitConditions, ModelFollowsTheMarkerUnlessOverridden)
{
    // count is the file's second line, with the marker if there is one. It is a std::string so
    // that the literals around it can be joined to it with +.
    struct Case {
        const char* name;
        std::vector<std::string_view> options;
        std::string count;
        const char* model;
    };
    const Case cases[] = {
        { "marker: equal", {}, "2 equal", "Fitting equal variance model" },
        { "two conditions, no marker: unequal", {}, "2", "Fitting unequal variance model" },
        { "--unequal overrides the marker",
          { "--unequal" },
          "2 equal",
          "Fitting unequal variance model" },
        { "--equal overrides no marker", { "--equal" }, "2", "Fitting equal variance model" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept in a named string because args holds views, which must not outlive the path.
        const std::string file
            = Write("data.in", "T\r\n" + c.count + "\r\n160  40  90  110\r\n100  100  40  160\r\n");
        std::vector<std::string_view> args { "conditions", file };
        args.insert(args.end(), c.options.begin(), c.options.end());
        const SdtfitResult r = Sdtfit(args);
        EXPECT_EQ(r.status, ExitReportComplete);
        // The newlines on both sides make this match a whole line.
        EXPECT_NE(r.out.find(std::string("\n") + c.model + "\n"), std::string::npos);
    }
}

TEST_F(SdtfitConditions, FailuresGoToStandardErrorWithTheirStatus)
{
    struct Case {
        const char* name;
        std::string bytes;
        int status;
        const char* message;
        std::size_t outLines;
    };
    // The heading down to the column titles takes 6 lines, as in kExampleData. A bad cell in
    // condition 2 therefore leaves 7, the heading and the row of condition 1. In the 5/0 case the
    // signal cells 5 and -5 add up to 0 trials, and the run stops before that row is printed.
    const Case cases[] = {
        { "bad cell in condition 2", "T\r\n2\r\n150  50  60  140\r\n120  8O  40  160\r\n",
          ExitRunFailed, "Frequency cells must be integers\n", 7 },
        { "M = 0: 0/0, with the period", "T\r\n0\r\n", ExitRunFailed,
          "Invalid floating point operation.\n", 7 },
        { "M = 0 with the marker: the equal model", "T\r\n0 equal\r\n", ExitRunFailed,
          "Invalid floating point operation.\n", 7 },
        { "no signal trials: 5/0", "T\r\n1 equal\r\n150  50  5  -5\r\n", ExitRunFailed,
          "Floating point division by zero.\n", 6 },
        { "negative count", "T\r\n-2\r\n", ExitRunFailed, "Range check error.\n", 6 },
        { "count not an integer", "T\r\nfour\r\n", ExitNoAnalysis,
          "Number of tables must be an integer\n", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = Write("case.in", c.bytes);
        const SdtfitResult r = Sdtfit({ "conditions", file });
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, "sdtfit: " + file + ": " + c.message);
        EXPECT_EQ(static_cast<std::size_t>(std::count(r.out.begin(), r.out.end(), '\n')),
                  c.outLines);
    }
}

TEST_F(SdtfitConditions, UsageNamesBothAnalyses)
{
    const SdtfitResult help = Sdtfit({ "--help" });
    EXPECT_EQ(help.status, ExitReportComplete);
    EXPECT_NE(help.out.find("sdtfit rating FILE [--equal|--unequal]\n"), std::string::npos);
    EXPECT_NE(help.out.find("sdtfit conditions FILE [--equal|--unequal]\n"), std::string::npos);

    // A missing file, a misspelt program name and a repeated option are refused before anything
    // reaches standard output. Help, by contrast, counts as success and prints there.
    for (std::vector<std::string_view> args : std::vector<std::vector<std::string_view>> {
             { "conditions" },
             { "condition", kExample },
             { "conditions", kExample, "--equal", "--equal" } }) {
        const SdtfitResult r = Sdtfit(args);
        EXPECT_EQ(r.status, ExitNoAnalysis);
        EXPECT_TRUE(r.err.starts_with("usage: sdtfit")) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

} // namespace
