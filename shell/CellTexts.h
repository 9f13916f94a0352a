#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

// The texts of a data grid, one per (column, row) position that holds text. Cells never set, or
// set to the empty text, read as empty, so a table of any announced size is cheap until its
// cells are filled.
//
// Filled cells are kept in strips of 32 neighbours: down a column for the first few columns (a
// conditions table's four), along a row for the others (a rating table's two rows), so both
// tables' cells lie packed in strips of their own. A short text (15 bytes or fewer, every count
// a table holds) lives in its slot; a longer one beside the strips. A million conditions' four
// counts take about 17 bytes a cell.
//
// Copies share their cells until one of them changes, so a copy for work on another thread
// costs nothing; each copy is used by one thread at a time.
class CellTexts {
public:
    std::string_view Cell(int column, int row) const;
    void SetCell(int column, int row, std::string_view text);
    void Clear() { store_.reset(); }
    std::size_t FilledCount() const { return store_ ? store_->filled : 0; }

    // Calls f(column, row, text) for every cell that holds text, in no particular order.
    template <typename F> void ForEachCell(F&& f) const
    {
        if (!store_)
            return;
        for (const auto& [key, strip] : store_->strips)
            for (int i = 0; i < StripLength; ++i)
                if (const Slot& slot = strip.places[static_cast<std::size_t>(i)]; slot.size != 0) {
                    const auto [column, row] = CellOf(key, i);
                    f(column, row, Text(slot, column, row));
                }
    }

    // Empties every cell with column < columns and row < rows, in time proportional to the
    // cells that hold text rather than to the size of the block.
    void ClearBlock(int columns, int rows) { ClearBlock(0, 0, columns, rows); }
    // The same for the block of `columns` by `rows` cells from (left, top).
    void ClearBlock(int left, int top, int columns, int rows);

private:
    static constexpr int StripLength = 32;
    // Columns below this run in strips down the column; the others in strips along the row.
    static constexpr std::uint32_t DownColumns = 8;
    static constexpr std::uint8_t LongText = 0xFF; // the slot's text is in longTexts

    struct Slot {
        std::array<char, 15> text;
        std::uint8_t size = 0; // 0: empty
    };
    struct Strip {
        std::array<Slot, StripLength> places {};
        int filled = 0;
    };
    struct Store {
        std::unordered_map<std::uint64_t, Strip> strips;
        std::unordered_map<std::uint64_t, std::string> longTexts; // by CellKey
        std::size_t filled = 0;
    };

    // The strip of a cell, and the cell's place in it.
    static std::pair<std::uint64_t, int> StripOf(int column, int row);
    static std::pair<int, int> CellOf(std::uint64_t stripKey, int index);
    static std::uint64_t CellKey(int column, int row)
    {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(column)) << 32)
               | static_cast<std::uint32_t>(row);
    }
    std::string_view Text(const Slot& slot, int column, int row) const;
    // The store, made or unshared so it may change.
    Store& Own();
    void Empty(Store& store, Strip& strip, Slot& slot, int column, int row);

    std::shared_ptr<Store> store_;
};
