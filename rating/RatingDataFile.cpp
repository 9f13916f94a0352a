/*
 * Translates between the file's row-by-row cell order and the window's grid, where a cell is
 * addressed by column first and then row.
 */
#include "rating/RatingDataFile.h"

DataFileContents ReadRatingDataFile(std::string_view bytes)
{
    return ReadDataFile(bytes, 2, [](std::int64_t index, int count) {
        // With a count of 4, index 5 lies in row 5 / 4 = 1 and column 5 % 4 = 1: the second signal
        // cell.
        const auto row = static_cast<int>(index / count);
        const auto column = static_cast<int>(index % count);
        return CellPlace { column, row };
    });
}

std::vector<std::string> RatingDataFileLines(std::string_view title, std::string_view countText,
                                             bool equalVariance, const CellTexts& cells,
                                             int tableSize)
{
    std::vector<std::string> lines { std::string(title), std::string(countText) };
    // The marker belongs on the count's line, the second one.
    if (equalVariance)
        lines[1] += " equal";
    for (int row = 0; row < 2; ++row) {
        std::string line;
        for (int column = 0; column < tableSize; ++column) {
            line += cells.Cell(column, row);
            line += ' ';
        }
        lines.push_back(std::move(line));
    }
    return lines;
}
