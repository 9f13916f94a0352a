/*
 * Checks the printf-like templates that report lines are made from, and the logs that use them. A
 * template is matched with a list of arguments that are either integers or reals; reals are
 * reduced to 18 significant digits, rounded with halves away from zero, and written with the
 * separator the caller passes. The rules differ from C's printf in several places, so the expected
 * texts are written out, and a grid of values checks the rounding by separate arithmetic.
 */
#include "shell/ReportFormat.h"
#include "base/Failure.h"
#include "shell/OutputLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

struct FormatCase {
    const char* name;
    const char* tmpl;
    double value;
    const char* want;
};

// The sign is settled after rounding: -0.0004 becomes 0.000 without one, -0.0005 becomes -0.001.
// From 10^18 on, the number of places in the template is ignored and trailing zeros are dropped,
// but the width still pads. 999999999999999872 is the last double below that limit.
const FormatCase kRealCases[] = {
    { "half rounds away", "%.2f", 0.125, "0.13" },
    { "half rounds away at zero places", "%.0f", 2.5, "3" },
    { "negative half rounds away", "%.0f", -2.5, "-3" },
    { "stored below the half", "%.2f", 1.005, "1.00" },
    { "18 digits first: 0.145 is 0.14499999999999999001", "%.2f", 0.145, "0.14" },
    { "carry through nines", "%.3f", 9.9996, "10.000" },
    { "zero carries no sign", "%.3f", -0.0004, "0.000" },
    { "sign kept", "%.3f", -0.0005, "-0.001" },
    { "negative zero", "%.3f", -0.0, "0.000" },
    { "tiny value", "%.3f", 1e-300, "0.000" },
    { "width pads on left", "%8.3f", -1.5, "  -1.500" },
    { "longer text never cut", "%5.3f", 123456.0, "123456.000" },
    { "plain %f: two places", "%f", 120.0, "120.00" },
    { "zero places: no separator", "%7.0f", 699.0, "    699" },
    { "below one gets a leading zero", "%.3f", 0.237, "0.237" },
    { "no thousands separators", "%.1f", 1234567.25, "1234567.3" },
    { "just under 10^18 stays fixed", "%.0f", 999999999999999872.0, "999999999999999872" },
    { "10^18 in exponent form", "%.3f", 1e18, "1E18" },
    { "exponent form keeps significant digits", "%f", -1.5e20, "-1.5E20" },
    { "exponent form pads", "%8.3f", 4e18, "    4E18" },
    { "exponent form shows the 18 digits of the double", "%.3f", 2e30, "2.00000000000000004E30" },
    { "not a number", "%8.3f", std::numeric_limits<double>::quiet_NaN(), "     NAN" },
    { "infinity", "%.3f", std::numeric_limits<double>::infinity(), "INF" },
    { "negative infinity", "%.3f", -std::numeric_limits<double>::infinity(), "-INF" },
};

TEST(ReportTemplate, FollowsTheRoundingRules)
{
    for (const auto& c : kRealCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatReportLine(c.tmpl, { c.value }, '.'), c.want);
    }
}

TEST(ReportTemplate, CopiesTextAndConvertsIntegers)
{
    // The kind of each argument matters: 166.0 and 47.0 are written as reals because %f refuses an
    // integer, even with zero places.
    EXPECT_EQ(FormatReportLine("%4d  %7.0f %7.3f  %6.0f %7.3f",
                               { 1, 166.0, 0.2374821173104435, 47.0, 47.0 / 700 }, '.'),
              "   1      166   0.237      47   0.067");
    EXPECT_EQ(FormatReportLine("Category %d never used, hence deleted", { -12 }, '.'),
              "Category -12 never used, hence deleted");
    EXPECT_EQ(FormatReportLine("  Degrees of freedom: %5d", { 0 }, '.'),
              "  Degrees of freedom:     0");
    // A width is a minimum, so five digits in a field of three push the rest of the line to the
    // right.
    EXPECT_EQ(FormatReportLine("%3d|", { 12345 }, '.'), "12345|");
    EXPECT_EQ(FormatReportLine("100%% sure", {}, '.'), "100% sure");
    EXPECT_EQ(FormatReportLine("no conversions", {}, '.'), "no conversions");
}

TEST(ReportTemplate, UsesTheGivenDecimalSeparator)
{
    EXPECT_EQ(FormatReportLine("a = %.3f, b = %.3f", { 1.0885, -0.5 }, ','),
              "a = 1,089, b = -0,500");
    EXPECT_EQ(FormatReportLine("%.3f", { -0.0004 }, ','), "0,000");
    EXPECT_EQ(FormatReportLine("%f", { 2.5e19 }, ','), "2,5E19");
}

TEST(ReportTemplate, RejectsMismatchedArguments)
{
    // The four ways to mismatch: a real for %d, an integer for %f, fewer arguments than
    // conversions, and a width with no conversion letter after it.
    EXPECT_THROW(FormatReportLine("%d", { 1.5 }, '.'), Failure);
    EXPECT_THROW(FormatReportLine("%f", { 1 }, '.'), Failure);
    EXPECT_THROW(FormatReportLine("%d %d", { 1 }, '.'), Failure);
    EXPECT_THROW(FormatReportLine("%5", { 1 }, '.'), Failure);
}

// A log that keeps its lines formats every template with its separator; one that discards them
// formats none, which a template that cannot be formatted shows: it passes unnoticed there.
TEST(OutputLog, OnlyALogThatKeepsItsLinesFormatsThem)
{
    VectorOutputLog kept;
    kept.SetDecimalSeparator(',');
    kept.AddOutputFormat("a = %.3f", { 1.0885 });
    kept.AddBlankLine();
    EXPECT_EQ(kept.lines, (std::vector<std::string> { "a = 1,089", "" }));
    EXPECT_THROW(kept.AddOutputFormat("%d", { 1.5 }), Failure);

    DiscardingOutputLog discarded;
    EXPECT_NO_THROW(discarded.AddOutputFormat("%d", { 1.5 }));
}

// Every value the rounding rule can meet at three places: the text must equal the correctly
// rounded value of the 18-digit reduction.
TEST(ReportTemplate, AgreesWithDirectRoundingOnAGrid)
{
    // The grid runs from -39.0625 to 39.0625 in steps of 1/1024. Odd multiples of 64 are the ties:
    // i = 64 is 0.0625, which is 62.5 thousandths and must give 0.063.
    for (int i = -40000; i <= 40000; ++i) {
        const double v = i / 1024.0; // exact in binary and in decimal; every 64th is a tie
        // The product is exact for these values, so round() sees the true tie and not a neighbour
        // of it.
        const double scaled = std::round(std::fabs(v) * 1000) / 1000; // round() goes away from zero
        char want[64];
        // The sign is put in by hand because scaled comes from the absolute value.
        std::snprintf(want, sizeof want, "%s%.3f", (v < 0 && scaled != 0) ? "-" : "", scaled);
        // An assertion, not an expectation: a broken rule would otherwise report thousands of
        // values.
        ASSERT_EQ(FormatFixed(v, 3, '.'), want) << v;
    }
}

} // namespace
