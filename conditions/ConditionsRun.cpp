#include "ConditionsRun.h"

#include "CheckedMath.h"
#include "Failure.h"
#include "FitReport.h"
#include "Gauss.h"
#include "IntegerConversion.h"
#include "RocSR.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace {

// Grid columns of a condition's 2 x 2 table.
constexpr int RejectionsColumn = 0;
constexpr int FalseAlarmsColumn = 1;
constexpr int MissesColumn = 2;
constexpr int HitsColumn = 3;

// The counts of the conditions read so far, with the row totals the fit needs.
struct ConditionsTable {
    std::vector<double> hits, signalTrials, falseAlarms, noiseTrials;
};

// The four cells of row j in column order, or nothing when one of them is not a whole number.
std::optional<std::array<double, 4>> ConvertRow(const CellTexts& cells, int row)
{
    std::array<double, 4> counts {};
    for (int column = 0; column < 4; ++column) {
        const auto value = ConvertInteger(cells.Cell(column, row));
        if (!value)
            return std::nullopt;
        counts[static_cast<std::size_t>(column)] = *value;
    }
    return counts;
}

// Converts and prints the rows in order, each as soon as its cells are converted, so a faulty
// row leaves the rows before it in the log. Returns false at the first cell that does not
// convert. The vectors grow with the rows read: an announced size costs nothing until its
// cells are there.
bool ReadAndPrintRows(const ConditionsRunInput& input, ConditionsTable& table, OutputLog& log)
{
    const auto expected = static_cast<std::size_t>(std::min(input.tableSize, 1 << 16));
    for (auto* vector : { &table.hits, &table.signalTrials, &table.falseAlarms, &table.noiseTrials })
        vector->reserve(expected);

    for (int j = 0; j < input.tableSize; ++j) {
        const auto row = ConvertRow(input.cells, j);
        if (!row)
            return false;
        const double rejections = (*row)[RejectionsColumn];
        const double falseAlarms = (*row)[FalseAlarmsColumn];
        const double misses = (*row)[MissesColumn];
        const double hits = (*row)[HitsColumn];
        const double noiseTrials = falseAlarms + rejections;
        const double signalTrials = hits + misses;
        // A condition without noise (or signal) trials fails here, in its proportion, before its
        // line is printed.
        log.AddOutputFormat("%4d  %6.0f %5.0f %5.0f %6.3f  %6.0f %5.0f %5.0f %6.3f",
                            { j + 1, rejections, falseAlarms, noiseTrials,
                              CheckedDivide(falseAlarms, noiseTrials), misses, hits, signalTrials,
                              CheckedDivide(hits, signalTrials) });
        table.hits.push_back(hits);
        table.signalTrials.push_back(signalTrials);
        table.falseAlarms.push_back(falseAlarms);
        table.noiseTrials.push_back(noiseTrials);
    }
    return true;
}

// Expected frequencies over the 4M cells: each row's "no" cell gets the fitted probability
// below the criterion times the row total, its "yes" cell the remainder.
void PrintFitStatistics(const ConditionsTable& table, std::span<const double> criteria,
                        bool unequal, double mu, double sigma, OutputLog& log)
{
    log.AddBlankLine();
    log.AddOutputLine("Goodness of fit statistics");
    GoodnessOfFit fit;
    for (std::size_t j = 0; j < criteria.size(); ++j) {
        const double n = table.noiseTrials[j], f = table.falseAlarms[j];
        const double s = table.signalTrials[j], h = table.hits[j];
        const double c = criteria[j];
        const double rejections = CheckedStore(n * NormalCdf(c));
        fit.AddCell(n - f, rejections);
        fit.AddCell(f, n - rejections);
        const double misses = CheckedStore(s * NormalCdf(CheckedDivide(c - mu, sigma)));
        fit.AddCell(s - h, misses);
        fit.AddCell(h, s - misses);
    }
    // 2M free proportions; the model fits M criteria plus mu (and sigma under unequal variance).
    const auto conditions = static_cast<int>(criteria.size());
    fit.Print(unequal ? conditions - 2 : conditions - 1, log);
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
    if (!ReadAndPrintRows(input, table, host)) {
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
