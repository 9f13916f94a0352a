#include "conditions/ConditionsRun.h"

#include "conditions/ConditionsTable.h"
#include "base/Failure.h"
#include "fit/FitReport.h"
#include "conditions/RocSR.h"

#include <span>
#include <string>
#include <vector>

namespace {

void PrintFitStatistics(const ConditionsTable& table, std::span<const double> criteria,
                        bool unequal, double mu, double sigma, OutputLog& log)
{
    log.AddBlankLine();
    log.AddOutputLine("Goodness of fit statistics");
    GoodnessOfFit fit;
    ForEachExpectedConditionsCell(table, criteria, mu, sigma,
                                  [&](double observed, double expected) { fit.AddCell(observed, expected); });
    fit.Print(ConditionsDegreesOfFreedom(static_cast<int>(criteria.size()), unequal), log);
}

} // namespace

RunOutcome RunConditionsAnalysis(const ConditionsRunInput& input, RunHost& host)
{
    host.AddOutputLine("Signal Detection analysis of separate detection conditions");
    host.AddOutputLine(input.title);
    host.AddBlankLine();
    host.AddOutputLine("Original data");
    host.AddOutputLine("              Noise Trials             Signal Trials");
    host.AddOutputLine("Table     No   Yes  #(N)  P(FA)      No   Yes  #(S) P(Hit)");
    // The count vectors of a negative number of conditions cannot be created.
    if (input.tableSize < 0)
        throw Failure(std::string(RangeCheckMessage));

    ConditionsTable table;
    if (!ReadAndPrintConditionsRows(input, table, host)) {
        host.ShowMessageBox(InvalidCellCaption, InvalidCellMessage);
        host.FocusDataGrid();
        return RunOutcome::InvalidCell;
    }

    const bool unequal = !input.equalVariance;
    host.AddOutputLine(unequal ? "Fitting unequal variance model" : "Fitting equal variance model");
    // Every row is in the table by now, so these cost no more than the counts already read.
    std::vector<double> criteria(table.hits.size()), zHits(table.hits.size());
    double mu = 0, sigma = 1;
    const int result
        = EstimateConditionsModel(input.tableSize, table.hits, table.signalTrials, table.falseAlarms,
                                  table.noiseTrials, criteria, zHits, unequal, mu, sigma);
    PrintConvergence(result, host);
    PrintEstimates(unequal, mu, sigma, host);
    PrintCriteria(criteria, mu, sigma, host);
    PrintFitStatistics(table, criteria, unequal, mu, sigma, host);
    return RunOutcome::Completed;
}
