/*
 * Runs one rating analysis from the window's cells to the printed report. RunRatingAnalysis reads
 * the table, prints it, fits it through FitRatingTable and prints the estimates, criteria and fit
 * statistics, writing each part before the next is computed, so that a failure leaves the earlier
 * lines in the log. FitRatingTable wraps the estimator and records which columns it keeps, and can
 * also be called without a report.
 */
#include "rating/RatingRun.h"

#include "base/CheckedMath.h"
#include "base/Failure.h"
#include "fit/FitReport.h"
#include "rating/RateSR.h"
#include "rating/RatingTable.h"

#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

// Each count is followed by its share of the row total: 20 of 80 noise trials print as 0.250.
void PrintTable(const RatingTable& table, OutputLog& log)
{
    for (std::size_t j = 0; j < table.noise.size(); ++j) {
        const double n = table.noise[j];
        const double s = table.signal[j];
        log.AddOutputFormat("%4d  %7.0f %7.3f  %6.0f %7.3f",
                            { static_cast<int>(j + 1), n, CheckedDivide(n, table.nn), s,
                              CheckedDivide(s, table.ns) });
    }
    log.AddOutputFormat("Total %7.0f   1.000 %7.0f   1.000", { table.nn, table.ns });
}

void PrintFitStatistics(const RatingFit& fit, OutputLog& log)
{
    log.AddBlankLine();
    log.AddOutputLine("Goodness of fit statistics");
    GoodnessOfFit statistics;
    ForEachExpectedRatingCell(
        fit.table, fit.criteria, fit.mu, fit.sigma,
        [&](double observed, double expected) { statistics.AddCell(observed, expected); });
    // The degrees of freedom follow from the kept categories, one more than the criteria, and not
    // from the number entered.
    statistics.Print(RatingDegreesOfFreedom(static_cast<int>(fit.criteria.size() + 1), fit.unequal),
                     log);
}

} // namespace

RatingFit FitRatingTable(RatingTable table, int tableSize, bool unequal, OutputLog& log)
{
    RatingFit fit;
    fit.unequal = unequal;
    // The column numbers must be collected before the estimator runs: it compacts the counts in
    // place, and afterwards a position no longer tells which column it came from.
    for (std::size_t j = 0; j < table.noise.size(); ++j) {
        // The estimator's rule: a category no trial used is deleted.
        if (table.noise[j] + table.signal[j] == 0)
            fit.deletedCategories.push_back(static_cast<int>(j + 1));
        else
            fit.keptCategories.push_back(static_cast<int>(j + 1));
    }
    fit.table = std::move(table);
    std::vector<double> criteria(fit.table.noise.size());
    int kept = 0;
    fit.result = EstimateRatingModel(tableSize, fit.table.noise, fit.table.signal, criteria,
                                     unequal, fit.mu, fit.sigma, kept, log);
    // The estimator moved the kept categories to the front; what stays behind them are copies.
    fit.table.noise.resize(static_cast<std::size_t>(kept));
    // The criteria are copied only after an estimate, because otherwise the estimator has not
    // written them and kept - 1 could be -1. Five categories with one unused give kept = 4 and
    // three criteria.
    fit.table.signal.resize(static_cast<std::size_t>(kept));
    if (fit.Estimated())
        fit.criteria.assign(criteria.begin(), criteria.begin() + (kept - 1));
    return fit;
}

std::string_view TooFewCategoriesLine(bool unequal)
{
    return unequal ? "Too few categories remain: the unequal variance model needs at least 3"
                   : "Too few categories remain: the equal variance model needs at least 2";
}

RatingRunOutcome RunRatingAnalysis(const RatingRunInput& input, OutputLog& log)
{
    log.AddOutputLine("Signal Detection analysis of detection rating data");
    log.AddOutputLine(input.title);
    log.AddBlankLine();
    // Must come before ReadRatingTable, which converts the size to an unsigned number for its
    // reservations.
    if (input.tableSize < 0)
        throw Failure(std::string(RangeCheckMessage));

    log.AddOutputLine("Original data");
    log.AddOutputLine("         Noise Trials    Signal Trials");
    log.AddOutputLine("Rating   #(N)   P(FA)     #(S)  P(Hit)");
    RatingTable table;
    if (const std::optional<InvalidCell> invalid = ReadRatingTable(input, table))
        return RatingRunOutcome::Stopped(*invalid);
    PrintTable(table, log);

    const bool unequal = !input.equalVariance;
    log.AddOutputLine(unequal ? "Fitting unequal variance model" : "Fitting equal variance model");
    // The table is moved away here, so it has to be printed before this and must not be used after
    // it.
    RatingFit fit = FitRatingTable(std::move(table), input.tableSize, unequal, log);
    PrintConvergence(fit.result, log);
    // Only too few categories end the report early. After FitGaveUp, Estimated() is still true and
    // the last values reached are printed below the convergence line.
    if (!fit.Estimated()) {
        log.AddOutputLine(TooFewCategoriesLine(unequal));
        return RatingRunOutcome::Fitted(std::move(fit));
    }
    PrintEstimates(unequal, fit.mu, fit.sigma, log);
    PrintCriteria(fit.criteria, fit.mu, fit.sigma, log);
    PrintFitStatistics(fit, log);
    return RatingRunOutcome::Fitted(std::move(fit));
}
