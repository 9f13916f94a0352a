/*
 * Lays out a table comparison as lines of text in the log, in a fixed order: separate fits, tables
 * left out, joint fit, test of one curve, pairwise differences. PrintTableComparison walks through
 * the comparison and leaves each difference line to PrintDifference, which can also be called
 * alone. Both take the decimal separator from the log and pass it to the formatting of their
 * numbers. A comparison without a joint fit ends early, after its reason.
 */
#include "fit/ComparisonText.h"

#include "shell/ReportFormat.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace {

std::string FitWords(const FitDetails& details)
{
    if (!details.Converged())
        return "did not converge";
    return "converged in " + std::to_string(details.Iterations()) + " iterations";
}

// The line's estimates: mu and sigma under unequal variance, d' under equal variance.
std::string LineEstimates(bool unequal, double mu, double sigma, double dA, double az, char sep)
{
    // With sigma fixed at 1, d(a) equals d', so neither sigma nor d(a) is shown under equal
    // variance.
    if (!unequal)
        return "d' " + FormatFixed(mu, 3, sep) + ", A(z) " + FormatFixed(az, 4, sep);
    return "Delta M " + FormatFixed(mu, 3, sep) + ", Sigma s " + FormatFixed(sigma, 3, sep)
           + ", d(a) " + FormatFixed(dA, 3, sep) + ", A(z) " + FormatFixed(az, 4, sep);
}

} // namespace

// Each field has a set width and the pair's name is padded even when blank, which keeps the
// continuation lines in the columns of the line above. z has two decimals, the other numbers four.
void PrintDifference(std::string_view pair, std::string_view label, const EstimateDifference& d,
                     OutputLog& log)
{
    const char sep = log.DecimalSeparator();
    log.AddOutputLine(PadRight(std::string(pair), 14) + PadRight(std::string(label), 8)
                      + FixedColumn(d.difference, 11, 4, sep)
                      + FixedColumn(d.standardError, 9, 4, sep) + FixedColumn(d.lower, 10, 4, sep)
                      + FixedColumn(d.upper, 9, 4, sep) + FixedColumn(d.z, 8, 2, sep)
                      + FixedColumn(d.pValue, 9, 4, sep));
}

void PrintTableComparison(const TableComparison& c, OutputLog& log)
{
    const char sep = log.DecimalSeparator();
    const std::string model = c.unequal ? "unequal-variance" : "equal-variance";
    log.AddOutputLine("Tables fitted separately (" + model + " model):");
    // Tables are numbered from 1 here, and the pairwise lines refer to them by these numbers
    // alone.
    for (std::size_t i = 0; i < c.tables.size(); ++i) {
        const ComparedTable& t = c.tables[i];
        const FitDetails& d = t.details;
        log.AddOutputLine("  " + std::to_string(i + 1) + ". " + t.name + ": " + FitWords(d)
                          + "; log-likelihood " + FormatFixed(d.likelihood.logLikelihood, 3, sep));
        log.AddOutputLine("     "
                          + LineEstimates(c.unequal, d.mu.estimate, d.sigma.estimate, d.dA.estimate,
                                          d.az.estimate, sep));
    }
    for (const LeftOutTable& t : c.leftOut)
        log.AddOutputLine("  Left out: " + t.name + ": " + t.message);
    log.AddBlankLine();
    // testNote serves twice: here it says why nothing could be compared, further down why a joint
    // fit was made but not tested.
    if (!c.joint) {
        log.AddOutputLine("No comparison: " + c.testNote);
        return;
    }

    const JointFit& joint = *c.joint;
    log.AddOutputLine("Joint fit, one curve for all tables, each table its own criteria:");
    if (joint.outcome == MaximumOutcome::Finite) {
        const JointLine line = LineOf(joint);
        log.AddOutputLine("  "
                          + LineEstimates(c.unequal, line.mu, line.sigma, line.dA, line.az, sep));
        log.AddOutputLine("  Maximum found in " + std::to_string(joint.steps)
                          + " steps; log-likelihood " + FormatFixed(joint.logLikelihood, 3, sep));
    } else {
        log.AddOutputLine("  " + joint.note);
    }
    log.AddBlankLine();

    if (c.test) {
        const SameCurveTest& t = *c.test;
        log.AddOutputLine("Test of one curve against a curve per table (likelihood ratio):");
        log.AddOutputLine("  G2 = " + FormatFixed(t.statistic, 3, sep) + ", df = "
                          + std::to_string(t.degreesOfFreedom) + ", " + PValueText(t.pValue, sep));
    } else {
        log.AddOutputLine("No test of one curve: " + c.testNote);
    }
    log.AddBlankLine();

    log.AddOutputLine("Pairwise differences, first minus second (independent samples):");
    log.AddOutputLine("Pair          Measure  Difference       SE  95% lower    upper       z"
                      "        p");
    if (!c.withPairs)
        return;
    const std::string_view muLabel = c.unequal ? "Delta M" : "d'";
    // Indices from 0 become the printed numbers: first 0 and second 2 give "1 - 3". Just the first
    // line of a pair carries that name.
    ForEachPair(c, [&](const PairComparison& pair) {
        const std::string name
            = std::to_string(pair.first + 1) + " - " + std::to_string(pair.second + 1);
        PrintDifference(name, "A(z)", pair.az, log);
        // Under equal variance this line would repeat the d' line below.
        if (c.unequal)
            PrintDifference("", "d(a)", pair.dA, log);
        PrintDifference("", muLabel, pair.mu, log);
    });
}
