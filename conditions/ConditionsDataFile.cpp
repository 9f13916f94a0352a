/*
 * Maps between the linear cell order of a data file and the table's columns and rows, in both
 * directions: reading places each token by its index, and saving writes one line per row.
 */
#include "conditions/ConditionsDataFile.h"

namespace {

constexpr int CellsPerCondition = 4;

} // namespace

DataFileContents ReadConditionsDataFile(std::string_view bytes)
{
    // Cells run condition by condition: index 6 gives row 6 / 4 = 1 and column 6 % 4 = 2, the
    // misses of condition 2.
    return ReadDataFile(bytes, CellsPerCondition, [](std::int64_t index, int) {
        const auto row = static_cast<int>(index / CellsPerCondition);
        const auto column = static_cast<int>(index % CellsPerCondition);
        return CellPlace { column, row };
    });
}

std::vector<std::string> ConditionsDataFileLines(std::string_view title, std::string_view countText,
                                                 bool equalVariance, const CellTexts& cells,
                                                 int tableSize)
{
    std::vector<std::string> lines { std::string(title), std::string(countText) };
    // The marker joins the count's line, so the line total stays the same for both models.
    if (equalVariance)
        lines[1] += " equal";
    for (int row = 0; row < tableSize; ++row) {
        std::string line;
        for (int column = 0; column < CellsPerCondition; ++column) {
            if (column > 0)
                line += "  ";
            line += cells.Cell(column, row);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}
