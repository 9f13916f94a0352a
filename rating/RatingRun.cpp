#include "RatingRun.h"

#include "CheckedMath.h"
#include "Failure.h"
#include "FitReport.h"
#include "Gauss.h"
#include "IntegerConversion.h"
#include "RateSR.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

namespace {

struct RatingTable {
    std::vector<double> noise, signal;
    double nn = 0, ns = 0;
};

// Converts every cell, row 0 then row 1 of each column in turn; false at the first that does not
// convert. The vectors grow with the cells read, so an announced size costs nothing until the
// cells are there.
bool ReadTable(const RatingRunInput& input, RatingTable& table)
{
    const int k = input.tableSize;
    table.noise.reserve(static_cast<std::size_t>(std::min(k, 1 << 16)));
    table.signal.reserve(static_cast<std::size_t>(std::min(k, 1 << 16)));
    for (int j = 0; j < k; ++j) {
        const auto noise = ConvertInteger(input.cells.Cell(j, 0));
        if (!noise)
            return false;
        const auto signal = ConvertInteger(input.cells.Cell(j, 1));
        if (!signal)
            return false;
        table.noise.push_back(*noise);
        table.signal.push_back(*signal);
        table.nn = CheckedStore(table.nn + *noise);
        table.ns = CheckedStore(table.ns + *signal);
    }
    return true;
}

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

// Expected frequencies over the kept categories: the expected cumulative frequency below a
// criterion is the fitted distribution function there times the row total; the last category
// takes the remainder.
void PrintFitStatistics(const RatingTable& table, std::span<const double> criteria, bool unequal,
                        double mu, double sigma, OutputLog& log)
{
    log.AddBlankLine();
    log.AddOutputLine("Goodness of fit statistics");
    const std::size_t kept = criteria.size() + 1;
    GoodnessOfFit fit;
    double cnPrevious = 0, csPrevious = 0;
    for (std::size_t k = 0; k < kept; ++k) {
        const bool last = k + 1 == kept;
        const double cn = last ? table.nn : CheckedStore(NormalCdf(criteria[k]) * table.nn);
        fit.AddCell(table.noise[k], CheckedStore(cn - cnPrevious));
        cnPrevious = cn;
        const double cs = last
            ? table.ns
            : CheckedStore(NormalCdf(CheckedDivide(criteria[k] - mu, sigma)) * table.ns);
        fit.AddCell(table.signal[k], CheckedStore(cs - csPrevious));
        csPrevious = cs;
    }
    // The model has K' - 1 criteria plus the mean (and the spread under unequal variance),
    // fitted to 2(K' - 1) free proportions.
    const auto categories = static_cast<int>(kept);
    fit.Print(unequal ? categories - 3 : categories - 2, log);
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
    if (!ReadTable(input, table)) {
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
