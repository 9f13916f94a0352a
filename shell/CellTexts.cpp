#include "shell/CellTexts.h"

std::string_view CellTexts::Cell(int column, int row) const
{
    const auto it = cells_.find(Key(column, row));
    return it == cells_.end() ? std::string_view() : std::string_view(it->second);
}

void CellTexts::SetCell(int column, int row, std::string_view text)
{
    if (text.empty())
        cells_.erase(Key(column, row));
    else
        cells_[Key(column, row)] = std::string(text);
}

void CellTexts::ClearBlock(int columns, int rows)
{
    std::erase_if(cells_, [&](const auto& entry) {
        const auto column = static_cast<int>(entry.first >> 32);
        const auto row = static_cast<int>(entry.first & 0xFFFFFFFFu);
        return column < columns && row < rows;
    });
}
