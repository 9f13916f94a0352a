/*
 * Writes a finished fit to the output log as lines of fixed-width columns and changes nothing in
 * it. PrintFitDetails chooses the blocks and their order, and stops early when there are no
 * estimates. The rows for estimates and statistics come from shared entry lists, whose getters
 * fetch the values and whose Shown test drops rows that do not apply to the variance model. Empty
 * optionals, matrices and notes decide whether a block shows figures or the reason they are
 * absent.
 */
#include "fit/FitDetails.h"

#include "fit/AnalysisKind.h"
#include "fit/ReportedQuantities.h"
#include "shell/ReportFormat.h"

#include <cmath>
#include <string>

// The text of the Details section, after the report: the estimates with their intervals, the
// likelihood, the tests and the cell table, as sdtfit --details prints them.

namespace {

// Larger matrices would fill pages with numbers no one reads line by line.
constexpr std::size_t MaxPrintedParameters = 20;

// An endpoint of a profile interval: "-inf"/"+inf" at infinity, "?" when it could not be found.
std::string ProfileEndText(const ProfileEnd& end, std::size_t width, char separator)
{
    // Tested before the value is looked at, because an endpoint that was not found has no value to
    // show.
    if (end.kind == ProfileEnd::Kind::Undetermined)
        return ColumnText("?", width);
    // The value is tested, not the kind: an unbounded end of sigma or A(z) has a finite limit such
    // as 0 or 1 and is printed as a number.
    if (std::isinf(end.value))
        return ColumnText(end.value < 0 ? "-inf" : "+inf", width);
    return ColumnText(FormatFixed(end.value, 3, separator), width);
}

// The widths match the headings in PrintEstimateTable: 13 + 10 = 23 for the estimate, 12 for the
// error, 11 + 9 = 20 and 12 + 9 = 21 for the intervals. Change them together.
void PrintEstimateLine(std::string_view label, const EstimateDetail& e, OutputLog& log)
{
    const char sep = log.DecimalSeparator();
    std::string line = PadLeft(std::string(label), 13) + FixedColumn(e.estimate, 10, 3, sep)
                       + FixedColumn(e.standardError, 12, 4, sep) + FixedColumn(e.lower, 11, 3, sep)
                       + FixedColumn(e.upper, 9, 3, sep);
    // These are the last columns, so a row without a profile interval, such as a criterion, simply
    // ends earlier.
    if (e.profile)
        line
            += ProfileEndText(e.profile->lower, 12, sep) + ProfileEndText(e.profile->upper, 9, sep);
    log.AddOutputLine(line);
}

// Whether any profile interval shown has an endpoint of this kind.
bool AnyProfileEnd(const FitDetails& details, ProfileEnd::Kind kind)
{
    for (const EstimateEntry& entry : EstimateEntries()) {
        const EstimateDetail& e = entry.get(details);
        // Hidden rows do not count, or the legend would explain a mark that is nowhere in the
        // table.
        if (entry.Shown(details.unequal) && e.profile
            && (e.profile->lower.kind == kind || e.profile->upper.kind == kind))
            return true;
    }
    return false;
}

void PrintEstimateTable(const FitDetails& details, OutputLog& log)
{
    log.AddOutputLine("Estimates with standard errors, 95% Wald and profile likelihood intervals");
    log.AddOutputLine(PadLeft("Estimate", 23) + PadLeft("Std. error", 12)
                      + PadLeft("Wald interval", 20) + PadLeft("Profile interval", 21));
    for (const EstimateEntry& entry : EstimateEntries()) {
        if (entry.Shown(details.unequal))
            PrintEstimateLine(entry.label, entry.get(details), log);
    }
    for (std::size_t j = 0; j < details.criteria.size(); ++j)
        PrintEstimateLine("Criterion " + std::to_string(j + 1), details.criteria[j], log);
    // The emptiness of the matrix decides, not the note. The covariance and profile notes bring
    // their own full stop, so none is added here.
    if (details.covariance.empty())
        log.AddOutputLine("No standard errors: " + details.covarianceNote);
    else
        log.AddOutputLine(
            "The Wald interval of A(z) is formed on the probit scale and mapped back.");
    // A note here means that no profile intervals were formed, so the legend below would explain
    // nothing.
    if (!details.likelihood.profileNote.empty()) {
        log.AddOutputLine("No profile intervals: " + details.likelihood.profileNote);
        return;
    }
    // 3.841 is the 0.95 quantile of chi-square on 1 degree of freedom, the square of 1.96. The
    // log-likelihood may thus lie up to about 1.92 below its maximum.
    log.AddOutputLine("Profile intervals hold the values where 2 (L_max - L) <= 3.841, the other");
    log.AddOutputLine("parameters maximised again; they are formed around the maximum.");
    if (AnyProfileEnd(details, ProfileEnd::Kind::Unbounded))
        log.AddOutputLine(
            "-inf, +inf (0 for sigma, 0 or 1 for A(z)): the likelihood never falls that far.");
    if (AnyProfileEnd(details, ProfileEnd::Kind::Undetermined))
        log.AddOutputLine("?: the profile could not be followed to its endpoint.");
}

// The log-likelihood with the information criteria, and what is known of the maximum.
void PrintLikelihood(const FitDetails& details, OutputLog& log)
{
    const LikelihoodDetail& l = details.likelihood;
    const char sep = log.DecimalSeparator();
    log.AddOutputLine("Likelihood");
    // The same field is printed under three labels, because what it measures depends on how the
    // search ended. These notes carry no full stop, so it is added here.
    switch (l.maximum) {
    case MaximumOutcome::Finite:
        log.AddOutputFormat("  Log-likelihood at the maximum: %.3f", { l.logLikelihood });
        break;
    case MaximumOutcome::AtInfinity:
        log.AddOutputLine("No finite maximum: " + l.note + ".");
        log.AddOutputLine("The estimates are where the iteration stopped; they estimate nothing.");
        log.AddOutputFormat("  Log-likelihood, its supremum: %.3f", { l.logLikelihood });
        break;
    case MaximumOutcome::Undetermined:
        log.AddOutputLine("The maximum could not be located: " + l.note + ".");
        log.AddOutputFormat("  Log-likelihood at the estimates: %.3f", { l.logLikelihood });
        break;
    }
    log.AddOutputFormat("  Free parameters: %d, trials: %.0f", { l.parameters, l.trials });
    log.AddOutputLine(FormatReportLine("  AIC: %.3f", { l.aic }, sep)
                      + FormatReportLine(", BIC: %.3f", { l.bic }, sep));
    PrintCorrections(details, log);
    // SetLikelihoodDetails sets this flag only for a finite maximum, so the comparison below does
    // not appear for the other outcomes.
    if (!l.shortOfMaximum)
        return;
    // The fallback makes the rise 0 if the report's likelihood is absent. As the flag needs a rise
    // above 0.001, four decimals are enough to show it as at least 0.0010.
    const double rise = l.logLikelihood - l.reportLogLikelihood.value_or(l.logLikelihood);
    log.AddOutputFormat("The report's iteration stopped short of the maximum: the log-likelihood "
                        "rises by %.4f beyond it.",
                        { rise });
    log.AddOutputLine("Estimates at the maximum (the report's beside them):");
    auto line = [&](std::string_view label, double atMaximum, double reported) {
        log.AddOutputLine(PadLeft(std::string(label), 13) + FixedColumn(atMaximum, 10, 3, sep)
                          + FixedColumn(reported, 10, 3, sep));
    };
    for (const EstimateEntry& entry : EstimateEntries()) {
        // An entry may have no value at the maximum; such a row is left out here although the
        // table above shows it.
        const std::optional<double> atMaximum = entry.atMaximum(l);
        if (entry.Shown(details.unequal) && atMaximum)
            line(entry.label, *atMaximum, entry.get(details).estimate);
    }
    // Bounded by both lists, so that a difference in length cannot lead to reading past the end of
    // either.
    for (std::size_t j = 0; j < l.criteria.size() && j < details.criteria.size(); ++j)
        line("Criterion " + std::to_string(j + 1), l.criteria[j], details.criteria[j].estimate);
}

// The lines of a group of statistics, labels right-aligned to `width`: a test statistic with
// its p-value, a count alone, a value alone; p-values stand beside their statistics.
void PrintStatistics(const FitDetails& details, StatisticGroup group, std::size_t width,
                     OutputLog& log)
{
    const char sep = log.DecimalSeparator();
    for (const StatisticEntry& entry : StatisticEntries()) {
        // A p-value gets no line of its own, since it is appended to the line of its statistic
        // below.
        if (entry.group != group || entry.label.empty() || IsPValue(entry))
            continue;
        const std::optional<double> value = entry.get(details);
        std::string line = PadLeft(std::string(entry.label), width) + ": ";
        // Counts are stored as double like the other statistics and converted for printing; an
        // absent one shows as a dash.
        if (entry.integer) {
            line += PadLeft(value ? std::to_string(static_cast<long long>(*value)) : "-", 5);
        } else {
            line += FixedColumn(value, 9, entry.decimals, sep);
        }
        // The result of the lookup is dereferenced unchecked, so the pKey of a test must name an
        // entry in the same group.
        if (entry.IsTest())
            line += "   " + PValueText(FindStatistic(group, entry.pKey)->get(details), sep);
        log.AddOutputLine(line);
    }
}

void PrintGoodnessOfFit(const FitDetails& details, OutputLog& log)
{
    log.AddOutputLine("Goodness of fit statistics with chi-square p-values");
    PrintStatistics(details, StatisticGroup::GoodnessOfFit, 20, log);
    const GoodnessOfFitDetail& fit = details.goodnessOfFit;
    // The order matters: p-values are also absent without degrees of freedom, so only after that
    // case is ruled out does a missing one mean that the fit did not converge. One p-value stands
    // for both, as they are set together.
    if (fit.degreesOfFreedom <= 0)
        log.AddOutputLine("No p-values: the model leaves no degrees of freedom.");
    else if (!fit.pearsonP)
        log.AddOutputLine("No p-values: the fit did not converge.");
}

void PrintEqualVarianceTest(const FitDetails& details, OutputLog& log)
{
    log.AddOutputLine("Test of equal variance (likelihood ratio, 1 degree of freedom)");
    // The assembly sets either the test or the note, so the note holds the reason whenever the
    // test is absent.
    if (!details.equalVariance) {
        log.AddOutputLine("Not available: " + details.equalVarianceNote);
        return;
    }
    PrintStatistics(details, StatisticGroup::EqualVarianceTest, 36, log);
}

void PrintCells(const FitDetails& details, OutputLog& log)
{
    const char sep = log.DecimalSeparator();
    // The kind must be set before printing; AssembleFitDetails does so before anything else can
    // return.
    const AnalysisKind& kind = *details.kind;
    log.AddOutputLine("Observed and expected frequencies (* expected frequency below 5)");
    log.AddOutputLine(PadRight(std::string(kind.cellTableHeading), 21) + PadLeft("Observed", 9)
                      + PadLeft("Expected", 10) + PadLeft("Residual", 10));
    const std::span<const CellKind> kinds = kind.cellKinds;
    for (const CellRowDetail& row : details.cells) {
        // Cell k takes the label of kind k, so a row must hold its cells in the order of cellKinds
        // and no more of them than there are kinds.
        for (std::size_t k = 0; k < row.cells.size(); ++k) {
            const CellDetail& cell = row.cells[k];
            // The number takes 4 places and 4 spaces, the label 13: together the 21 of the
            // heading's first column.
            log.AddOutputLine(FormatReportLine("%4d    ", { row.number }, sep)
                              + PadRight(std::string(kinds[k].label), 13)
                              + FixedColumn(cell.observed, 9, 0, sep)
                              + FixedColumn(cell.expected, 10, 3, sep)
                              + FixedColumn(cell.residual, 10, 3, sep) + (cell.sparse ? " *" : ""));
        }
    }
}

// The lower triangle of a symmetric matrix with the parameters' names along both sides.
void PrintMatrix(std::string_view heading, const FitDetails& details,
                 const std::vector<double>& matrix, int decimals, OutputLog& log)
{
    const char sep = log.DecimalSeparator();
    const std::vector<std::string>& names = details.parameterNames;
    // The matrix must have exactly this order, as n is also the row stride: with n = 4 the element
    // in row 2, column 1, counted from 0, is number 9.
    const std::size_t n = names.size();
    log.AddOutputLine(heading);
    std::string header(6, ' ');
    for (const std::string& name : names)
        header += PadLeft(name, 12);
    log.AddOutputLine(header);
    for (std::size_t i = 0; i < n; ++i) {
        std::string line = PadRight(names[i], 6);
        // Stops at the diagonal, since the other half would repeat the same values; row i has i +
        // 1 entries.
        for (std::size_t j = 0; j <= i; ++j)
            line += FixedColumn(matrix[i * n + j], 12, decimals, sep);
        log.AddOutputLine(line);
    }
}

} // namespace

void PrintFitDetails(const FitDetails& details, OutputLog& log)
{
    log.AddBlankLine();
    log.AddOutputLine("Details");
    // Must come before the general test of estimated below, which would blame too few categories
    // for what was a failure in the arithmetic.
    if (details.reportFailed && !details.estimated) {
        log.AddOutputLine("None: " + details.likelihood.note + ".");
        return;
    }
    if (details.reportFailed) {
        log.AddOutputLine(
            "The report stopped in its arithmetic. What follows is the likelihood of");
        log.AddOutputLine(
            "the table maximised on its own: the estimates are its maximum (or where");
        log.AddOutputLine("its search stopped, when there is none), not the report's.");
    }
    if (!details.estimated) {
        log.AddOutputLine("None: too few categories remain for the model.");
        return;
    }
    PrintEstimateTable(details, log);
    if (details.likelihood.searched) {
        log.AddBlankLine();
        PrintLikelihood(details, log);
    }
    // No blank line is added for this block here, unlike for its neighbours.
    PrintBootstrap(details, log);
    log.AddBlankLine();
    PrintGoodnessOfFit(details, log);
    log.AddBlankLine();
    PrintEqualVarianceTest(details, log);
    log.AddBlankLine();
    PrintCells(details, log);
    // The reason has already been printed under the table of estimates. ClearStandardErrors
    // empties both matrices, so neither is left to print after a maximum at infinity.
    if (details.covariance.empty())
        return;
    log.AddBlankLine();
    // Exactly 20 parameters are still printed, for example 18 criteria with a and b; one more
    // criterion gives just this line.
    if (details.parameterNames.size() > MaxPrintedParameters) {
        log.AddOutputFormat("Covariance and information matrices: %d parameters, too many to print "
                            "(the JSON output has them).",
                            { static_cast<int>(details.parameterNames.size()) });
        return;
    }
    // Both matrices share parameterNames for their rows and columns; they differ in decimals, 6
    // for the covariance and 3 for the information.
    PrintMatrix("Covariance of the estimates (inverse of the expected information)", details,
                details.covariance, 6, log);
    log.AddBlankLine();
    PrintMatrix("Expected (Fisher) information at the estimates", details, details.information, 3,
                log);
}
