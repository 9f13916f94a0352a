/*
 * Names the first cause, in a fixed order of checks, that keeps a table's counts from being
 * fitted. All cells are converted before any check, so one unreadable cell anywhere gives the
 * empty text even if an earlier row has a fault. Negative counts come first because the later sums
 * rely on their absence.
 */
#include "conditions/ConditionsDataFault.h"

#include "shell/IntegerConversion.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

constexpr std::array<const char*, 4> ColumnNames { "rejections", "false alarms", "misses", "hits" };

} // namespace

std::string ConditionsDataFault(const CellTexts& cells, int tableSize)
{
    if (tableSize <= 0)
        return {};
    std::vector<std::array<std::int64_t, 4>> rows;
    // Caps the advance reservation at 65536 rows, so a huge table size does not claim its memory
    // before a cell is read; the vector still grows beyond that.
    rows.reserve(static_cast<std::size_t>(tableSize < (1 << 16) ? tableSize : (1 << 16)));
    for (int row = 0; row < tableSize; ++row) {
        std::array<std::int64_t, 4> counts {};
        for (int column = 0; column < 4; ++column) {
            const std::optional<std::int32_t> count = ConvertInteger(cells.Cell(column, row));
            if (!count)
                return {};
            counts[static_cast<std::size_t>(column)] = *count;
        }
        rows.push_back(counts);
    }
    const auto condition = [](std::size_t row) { return "condition " + std::to_string(row + 1); };
    for (std::size_t row = 0; row < rows.size(); ++row)
        for (std::size_t column = 0; column < 4; ++column)
            if (rows[row][column] < 0)
                return condition(row) + " has a negative count of " + ColumnNames[column] + " ("
                       + std::to_string(rows[row][column]) + ")";
    // With negatives ruled out, a zero total means that every count in it is zero. The 64-bit type
    // holds sums beyond the 32-bit range of single counts.
    std::int64_t noise = 0, signal = 0;
    for (const auto& counts : rows) {
        noise += counts[0] + counts[1];
        signal += counts[2] + counts[3];
    }
    if (noise == 0)
        return "no noise trials at all (every condition's rejections and false alarms are 0)";
    if (signal == 0)
        return "no signal trials at all (every condition's misses and hits are 0)";
    // Reached only when both kinds of trials occur somewhere, so a fault here belongs to one
    // condition.
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const bool noNoise = rows[row][0] + rows[row][1] == 0;
        const bool noSignal = rows[row][2] + rows[row][3] == 0;
        if (noNoise && noSignal)
            return condition(row) + " has no trials";
        if (noNoise)
            return condition(row) + " has no noise trials (rejections and false alarms are 0)";
        if (noSignal)
            return condition(row) + " has no signal trials (misses and hits are 0)";
    }
    return {};
}
