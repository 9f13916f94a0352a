/*
 * Turns the text cells of a conditions table into counts, prints each row with its proportions,
 * and supplies the fitted model's expected frequencies and degrees of freedom. Reading fills four
 * parallel vectors in which index j is one condition. The expected-cell walk later reads those
 * vectors at the same index as the criteria, so the table has to be filled before it is called.
 */
#include "conditions/ConditionsTable.h"

#include "base/CheckedMath.h"
#include "conditions/ConditionsRun.h"
#include "gauss/Gauss.h"
#include "shell/IntegerConversion.h"

#include <algorithm>
#include <array>
#include <optional>
#include <variant>

namespace {

// Grid columns of a condition's 2 x 2 table.
constexpr int RejectionsColumn = 0;
constexpr int FalseAlarmsColumn = 1;
constexpr int MissesColumn = 2;
constexpr int HitsColumn = 3;

// The four cells of row j in column order, or the first of them that is not a whole number.
std::variant<std::array<double, 4>, InvalidCell> ConvertRow(const CellTexts& cells, int row)
{
    std::array<double, 4> counts {};
    for (int column = 0; column < 4; ++column) {
        const auto value = ConvertInteger(cells.Cell(column, row));
        if (!value)
            return InvalidCell { column, row };
        counts[static_cast<std::size_t>(column)] = *value;
    }
    return counts;
}

} // namespace

std::optional<InvalidCell> ReadAndPrintConditionsRows(const ConditionsRunInput& input,
                                                      ConditionsTable& table, OutputLog& log)
{
    // The reservation stops at 65536 rows, so a huge announced size cannot claim memory up front;
    // longer tables still grow through push_back.
    const auto expected = static_cast<std::size_t>(std::min(input.tableSize, 1 << 16));
    for (auto* vector :
         { &table.hits, &table.signalTrials, &table.falseAlarms, &table.noiseTrials })
        vector->reserve(expected);

    for (int j = 0; j < input.tableSize; ++j) {
        const auto converted = ConvertRow(input.cells, j);
        if (const auto* invalid = std::get_if<InvalidCell>(&converted))
            return *invalid;
        const auto& row = std::get<std::array<double, 4>>(converted);
        const double rejections = row[RejectionsColumn];
        const double falseAlarms = row[FalseAlarmsColumn];
        const double misses = row[MissesColumn];
        const double hits = row[HitsColumn];
        const double noiseTrials = falseAlarms + rejections;
        const double signalTrials = hits + misses;
        log.AddOutputFormat("%4d  %6.0f %5.0f %5.0f %6.3f  %6.0f %5.0f %5.0f %6.3f",
                            { j + 1, rejections, falseAlarms, noiseTrials,
                              CheckedDivide(falseAlarms, noiseTrials), misses, hits, signalTrials,
                              CheckedDivide(hits, signalTrials) });
        // Appended only after both proportions were computed, so the four vectors stay equally
        // long and hold no row with a zero total.
        table.hits.push_back(hits);
        table.signalTrials.push_back(signalTrials);
        table.falseAlarms.push_back(falseAlarms);
        table.noiseTrials.push_back(noiseTrials);
    }
    return std::nullopt;
}

void ForEachExpectedConditionsCell(
    const ConditionsTable& table, std::span<const double> criteria, double mu, double sigma,
    const std::function<void(double observed, double expected)>& cell)
{
    // The table needs at least as many rows as there are criteria, since its vectors are indexed
    // without a check.
    for (std::size_t j = 0; j < criteria.size(); ++j) {
        const double n = table.noiseTrials[j], f = table.falseAlarms[j];
        const double s = table.signalTrials[j], h = table.hits[j];
        const double c = criteria[j];
        const double rejections = CheckedStore(n * NormalCdf(c));
        cell(n - f, rejections);
        cell(f, n - rejections);
        // The criterion is standardised to the signal distribution: c = 0, mu = 1, sigma = 1 and
        // 200 signal trials give 200 * Phi(-1), about 31.7 misses and 168.3 hits.
        const double misses = CheckedStore(s * NormalCdf(CheckedDivide(c - mu, sigma)));
        cell(s - h, misses);
        cell(h, s - misses);
    }
}

int ConditionsDegreesOfFreedom(int conditions, bool unequal)
{
    // 2M - (M + 1) or 2M - (M + 2): five conditions leave 4 or 3. A single condition gives 0 or
    // -1, so the result need not be positive.
    return unequal ? conditions - 2 : conditions - 1;
}
