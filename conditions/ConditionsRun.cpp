/*
 * Runs one conditions analysis from cell texts to printed report. RunConditionsAnalysis converts
 * and prints the rows, fits the table through FitConditionsTable, then prints the results from the
 * fit it returns. The fitting step writes no log, so it can also serve to fit the other model to
 * the same table.
 */
#include "conditions/ConditionsRun.h"

#include "base/Failure.h"
#include "conditions/ConditionsTable.h"
#include "conditions/RocSR.h"
#include "fit/FitReport.h"

#include <string>
#include <utility>
#include <vector>

namespace {

void PrintFitStatistics(const ConditionsFit& fit, OutputLog& log)
{
    log.AddBlankLine();
    log.AddOutputLine("Goodness of fit statistics");
    GoodnessOfFit statistics;
    ForEachExpectedConditionsCell(
        fit.table, fit.criteria, fit.mu, fit.sigma,
        [&](double observed, double expected) { statistics.AddCell(observed, expected); });
    // The unequal model has one more parameter, so the degrees of freedom depend on the model as
    // well as on the number of criteria.
    statistics.Print(ConditionsDegreesOfFreedom(static_cast<int>(fit.criteria.size()), fit.unequal),
                     log);
}

} // namespace

// Takes the table by value: a caller can move its own in, or pass a copy and keep the original for
// another fit.
ConditionsFit FitConditionsTable(ConditionsTable table, int conditions, bool unequal)
{
    ConditionsFit fit;
    fit.unequal = unequal;
    fit.table = std::move(table);
    // Every row is in the table by now, so these cost no more than the counts already read.
    fit.criteria.resize(fit.table.hits.size());
    // The estimator needs this vector as an argument, but its contents are dropped on return.
    std::vector<double> zHits(fit.table.hits.size());
    fit.result = EstimateConditionsModel(conditions, fit.table.hits, fit.table.signalTrials,
                                         fit.table.falseAlarms, fit.table.noiseTrials, fit.criteria,
                                         zHits, unequal, fit.mu, fit.sigma);
    return fit;
}

ConditionsRunOutcome RunConditionsAnalysis(const ConditionsRunInput& input, OutputLog& log)
{
    log.AddOutputLine("Signal Detection analysis of separate detection conditions");
    log.AddOutputLine(input.title);
    log.AddBlankLine();
    log.AddOutputLine("Original data");
    log.AddOutputLine("              Noise Trials             Signal Trials");
    log.AddOutputLine("Table     No   Yes  #(N)  P(FA)      No   Yes  #(S) P(Hit)");
    // The count vectors of a negative number of conditions cannot be created.
    if (input.tableSize < 0)
        throw Failure(std::string(RangeCheckMessage));

    ConditionsTable table;
    // Returning here leaves the rows already printed in the log and skips the model line and the
    // fit.
    if (const std::optional<InvalidCell> invalid = ReadAndPrintConditionsRows(input, table, log))
        return ConditionsRunOutcome::Stopped(*invalid);

    const bool unequal = !input.equalVariance;
    log.AddOutputLine(unequal ? "Fitting unequal variance model" : "Fitting equal variance model");
    // The move hands the counts over to the fit; from here on they are read through fit.table, not
    // table.
    ConditionsFit fit = FitConditionsTable(std::move(table), input.tableSize, unequal);
    PrintConvergence(fit.result, log);
    PrintEstimates(unequal, fit.mu, fit.sigma, log);
    PrintCriteria(fit.criteria, fit.mu, fit.sigma, log);
    PrintFitStatistics(fit, log);
    return ConditionsRunOutcome::Fitted(std::move(fit));
}
