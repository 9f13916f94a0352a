#include "RatingRun.h"

#include "CheckedMath.h"
#include "Failure.h"
#include "Gauss.h"
#include "IntegerConversion.h"
#include "RateSR.h"

#include <algorithm>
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

void PrintEstimates(bool unequal, double mu, double sigma, OutputLog& log)
{
    log.AddBlankLine();
    log.AddOutputLine("Estimated parameters of signal detection model");
    const double z = CheckedDivide(mu, CheckedSqrt(CheckedStore(sigma * sigma + 1)));
    if (unequal) {
        log.AddOutputFormat("      Delta M%8.3f", { mu });
        log.AddOutputFormat("      Sigma s%8.3f", { sigma });
        log.AddOutputFormat("         d(e)%8.3f", { CheckedDivide(2 * mu, sigma + 1) });
        log.AddOutputFormat("         d(a)%8.3f", { CheckedStore(1.414213562373095 * z) });
    } else {
        log.AddOutputFormat("           d'%8.3f", { mu });
    }
    log.AddOutputFormat("ROC area A(z)%8.3f", { NormalCdf(z) });
    log.AddOutputFormat("Operating characteristic in Gaussian space: z(H) = %.3f + %.3fz(F)",
                        { CheckedDivide(mu, sigma), CheckedDivide(1, sigma) });
}

// Each criterion with the log likelihood ratio ln(signal density / noise density) there:
// c^2/2 - ((c - mu)/sigma)^2/2 - ln sigma, which under equal variance is mu*c - mu^2/2.
void PrintCriteria(const std::vector<double>& criteria, int kept, double mu, double sigma,
                   OutputLog& log)
{
    log.AddOutputLine("Criteria and log likelihood ratio at criteria");
    for (int j = 0; j + 1 < kept; ++j) {
        const double c = criteria[static_cast<std::size_t>(j)];
        const double d = CheckedDivide(mu - c, sigma);
        const double q = CheckedStore(d * d);
        const double ratio = CheckedStore((c * c - q) * 0.5 - CheckedLn(sigma));
        log.AddOutputFormat("%4d %8.3f %8.3f", { j + 1, c, ratio });
    }
}

// Pearson and likelihood-ratio statistics over the kept categories. The expected cumulative
// frequency below a criterion is the fitted distribution function there times the row total;
// the last category takes the remainder.
void PrintFitStatistics(const RatingTable& table, const std::vector<double>& criteria, int kept,
                        bool unequal, double mu, double sigma, OutputLog& log)
{
    log.AddBlankLine();
    log.AddOutputLine("Goodness of fit statistics");
    double x = 0, g = 0;
    double cnPrevious = 0, csPrevious = 0;
    auto addCell = [&](double observed, double expected) {
        const double diff = observed - expected;
        x = CheckedStore(x + CheckedDivide(CheckedStore(diff * diff), expected));
        if (observed != 0)
            g = CheckedStore(g + observed * CheckedLn(CheckedDivide(observed, expected)));
    };
    for (int k = 0; k < kept; ++k) {
        const auto i = static_cast<std::size_t>(k);
        const bool last = k == kept - 1;
        const double cn = last ? table.nn : CheckedStore(NormalCdf(criteria[i]) * table.nn);
        addCell(table.noise[i], CheckedStore(cn - cnPrevious));
        cnPrevious = cn;
        const double cs = last
            ? table.ns
            : CheckedStore(NormalCdf(CheckedDivide(criteria[i] - mu, sigma)) * table.ns);
        addCell(table.signal[i], CheckedStore(cs - csPrevious));
        csPrevious = cs;
    }
    // The model has K' - 1 criteria plus the mean (and the spread under unequal variance),
    // fitted to 2(K' - 1) free proportions.
    const int freedom = unequal ? kept - 3 : kept - 2;
    log.AddOutputFormat("             Pearson: %9.3f", { x });
    log.AddOutputFormat("    Likelihood ratio: %9.3f", { CheckedStore(2 * g) });
    log.AddOutputFormat("  Degrees of freedom: %5d", { freedom });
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
    if (result > 0) {
        host.AddOutputFormat("Convergence achieved in %d iterations", { result });
    } else {
        host.AddOutputLine("***  WARNING  ***");
        host.AddOutputFormat("Convergence failed after %d iterations", { -result });
        host.AddOutputLine("Results below should not be trusted");
        host.AddOutputLine("Check whether data have been entered correctly");
    }
    if (result == FitTooFewCategories) {
        host.AddOutputLine(unequal
                               ? "Too few categories remain: the unequal variance model needs at least 3"
                               : "Too few categories remain: the equal variance model needs at least 2");
        return RunOutcome::Completed;
    }
    PrintEstimates(unequal, mu, sigma, host);
    PrintCriteria(criteria, kept, mu, sigma, host);
    PrintFitStatistics(table, criteria, kept, unequal, mu, sigma, host);
    return RunOutcome::Completed;
}
