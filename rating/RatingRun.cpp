#include "rating/RatingRun.h"

#include "base/CheckedMath.h"
#include "base/Failure.h"
#include "fit/FitReport.h"
#include "rating/RateSR.h"
#include "rating/RatingTable.h"

#include <span>
#include <string>
#include <vector>

namespace {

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

void PrintFitStatistics(const RatingTable& table, std::span<const double> criteria, bool unequal,
                        double mu, double sigma, OutputLog& log)
{
    log.AddBlankLine();
    log.AddOutputLine("Goodness of fit statistics");
    GoodnessOfFit fit;
    ForEachExpectedRatingCell(table, criteria, mu, sigma,
                              [&](double observed, double expected) { fit.AddCell(observed, expected); });
    fit.Print(RatingDegreesOfFreedom(static_cast<int>(criteria.size() + 1), unequal), log);
}

} // namespace

RunOutcome RunRatingAnalysis(const RatingRunInput& input, RunHost& host)
{
    host.AddOutputLine("Signal Detection analysis of detection rating data");
    host.AddOutputLine(input.title);
    host.AddBlankLine();
    if (input.tableSize < 0)
        throw Failure(std::string(RangeCheckMessage));

    host.AddOutputLine("Original data");
    host.AddOutputLine("         Noise Trials    Signal Trials");
    host.AddOutputLine("Rating   #(N)   P(FA)     #(S)  P(Hit)");
    RatingTable table;
    if (!ReadRatingTable(input, table)) {
        host.ShowMessageBox(InvalidCellCaption, InvalidCellMessage);
        host.FocusDataGrid();
        return RunOutcome::InvalidCell;
    }
    PrintTable(table, host);

    const bool unequal = !input.equalVariance;
    host.AddOutputLine(unequal ? "Fitting unequal variance model" : "Fitting equal variance model");
    std::vector<double> criteria(table.noise.size());
    double mu = 0, sigma = 1;
    int kept = 0;
    const int result = EstimateRatingModel(input.tableSize, table.noise, table.signal, criteria,
                                           unequal, mu, sigma, kept, host);
    PrintConvergence(result, host);
    if (result == FitTooFewCategories) {
        host.AddOutputLine(unequal
                               ? "Too few categories remain: the unequal variance model needs at least 3"
                               : "Too few categories remain: the equal variance model needs at least 2");
        return RunOutcome::Completed;
    }
    const std::span<const double> fitted(criteria.data(), static_cast<std::size_t>(kept - 1));
    PrintEstimates(unequal, mu, sigma, host);
    PrintCriteria(fitted, mu, sigma, host);
    PrintFitStatistics(table, fitted, unequal, mu, sigma, host);
    return RunOutcome::Completed;
}
