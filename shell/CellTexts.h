#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

// The texts of a data grid, one per (column, row) position that holds text. Cells never set, or
// set to the empty text, read as empty and cost no memory, so a table of any announced size is
// cheap until its cells are filled.
class CellTexts {
public:
    std::string_view Cell(int column, int row) const;
    void SetCell(int column, int row, std::string_view text);
    void Clear() { cells_.clear(); }
    std::size_t FilledCount() const { return cells_.size(); }

    // Calls f(column, row, text) for every cell that holds text, in no particular order.
    template <typename F> void ForEachCell(F&& f) const
    {
        for (const auto& [key, text] : cells_)
            f(static_cast<int>(key >> 32), static_cast<int>(key & 0xFFFFFFFFu),
              std::string_view(text));
    }

    // Empties every cell with column < columns and row < rows, in time proportional to the
    // cells that hold text rather than to the size of the block.
    void ClearBlock(int columns, int rows);

private:
    static std::uint64_t Key(int column, int row)
    {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(column)) << 32)
               | static_cast<std::uint32_t>(row);
    }

    std::unordered_map<std::uint64_t, std::string> cells_;
};
