/*
 * Supplies the steps around the fit that need only the count table: reading it from the cells,
 * computing the expected counts of a fitted model, and counting degrees of freedom. The report and
 * the details both go through ForEachExpectedRatingCell, so their statistics rest on the same
 * expected counts.
 */
#include "rating/RatingTable.h"

#include "base/CheckedMath.h"
#include "gauss/Gauss.h"
#include "rating/RatingRun.h"
#include "shell/IntegerConversion.h"

#include <algorithm>

std::optional<InvalidCell> ReadRatingTable(const RatingRunInput& input, RatingTable& table)
{
    const int k = input.tableSize;
    // The cap keeps a huge table size from reserving memory before a single cell is read; longer
    // tables simply grow. The size must not be negative, as it would convert to an enormous
    // unsigned number.
    table.noise.reserve(static_cast<std::size_t>(std::min(k, 1 << 16)));
    table.signal.reserve(static_cast<std::size_t>(std::min(k, 1 << 16)));
    for (int j = 0; j < k; ++j) {
        const auto noise = ConvertInteger(input.cells.Cell(j, 0));
        if (!noise)
            return InvalidCell { j, 0 };
        const auto signal = ConvertInteger(input.cells.Cell(j, 1));
        if (!signal)
            return InvalidCell { j, 1 };
        table.noise.push_back(*noise);
        table.signal.push_back(*signal);
        table.nn = CheckedStore(table.nn + *noise);
        table.ns = CheckedStore(table.ns + *signal);
    }
    return std::nullopt;
}

void ForEachExpectedRatingCell(const RatingTable& table, std::span<const double> criteria,
                               double mu, double sigma,
                               const std::function<void(double observed, double expected)>& cell)
{
    const std::size_t kept = criteria.size() + 1;
    double cnPrevious = 0, csPrevious = 0;
    for (std::size_t k = 0; k < kept; ++k) {
        const bool last = k + 1 == kept;
        // Expected counts are differences of cumulative ones, and the last category takes the
        // whole total because no criterion lies above it. With 100 noise trials and one criterion
        // at 0, the cumulative counts 50 and 100 give 50 and 50.
        const double cn = last ? table.nn : CheckedStore(NormalCdf(criteria[k]) * table.nn);
        cell(table.noise[k], CheckedStore(cn - cnPrevious));
        cnPrevious = cn;
        const double cs
            = last ? table.ns
                   : CheckedStore(NormalCdf(CheckedDivide(criteria[k] - mu, sigma)) * table.ns);
        cell(table.signal[k], CheckedStore(cs - csPrevious));
        csPrevious = cs;
    }
}

int RatingDegreesOfFreedom(int kept, bool unequal)
{
    // Two rows of K categories have 2(K - 1) free proportions; the model uses K - 1 criteria, mu
    // and, if unequal, sigma. Five categories leave 2 or 3.
    return unequal ? kept - 3 : kept - 2;
}
