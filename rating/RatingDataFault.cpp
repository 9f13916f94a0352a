/*
 * Looks for a nameable cause of an arithmetic fault in one pass over the table, column by column
 * with noise before signal. The first negative count is remembered while the pass goes on, because
 * a later cell that does not convert withdraws every cause. Row totals decide only when no count
 * is negative.
 */
#include "rating/RatingDataFault.h"

#include "shell/IntegerConversion.h"

#include <array>
#include <cstdint>
#include <optional>

std::string RatingDataFault(const CellTexts& cells, int tableSize)
{
    if (tableSize <= 0)
        return {};
    const std::array<const char*, 2> rowNames { "noise", "signal" };
    // Wider than the 32-bit counts, so adding up a row does not overflow.
    std::array<std::int64_t, 2> totals {};
    std::optional<std::string> negative;
    for (int column = 0; column < tableSize; ++column) {
        for (int row = 0; row < 2; ++row) {
            const std::optional<std::int32_t> count = ConvertInteger(cells.Cell(column, row));
            if (!count)
                return {};
            if (*count < 0 && !negative)
                negative = "category " + std::to_string(column + 1) + " has a negative "
                           + rowNames[static_cast<std::size_t>(row)] + " count ("
                           + std::to_string(*count) + ")";
            totals[static_cast<std::size_t>(row)] += *count;
        }
    }
    if (negative)
        return *negative;
    for (std::size_t row = 0; row < 2; ++row)
        if (totals[row] == 0)
            return std::string("no ") + rowNames[row] + " trials at all (the " + rowNames[row]
                   + " row sums to 0)";
    return {};
}
