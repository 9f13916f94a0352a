/*
 * Finds a grid cell by splitting its position into a strip key and a place within the strip, then
 * looking the strip up in a hash map. Reads go straight to the shared store. Every change first
 * obtains a store of its own, so copies of the grid keep their texts. A strip exists only while it
 * holds text, and its fill count and the store's move together with each slot.
 */
#include "shell/CellTexts.h"

#include <algorithm>
#include <iterator>

namespace {

// Bit 63 cannot meet the rest of a key: the strip's number takes bits 0 to 26 and the line bits 27
// to 58.
constexpr std::uint64_t AlongRow = std::uint64_t { 1 } << 63;

} // namespace

std::pair<std::uint64_t, int> CellTexts::StripOf(int column, int row)
{
    const auto c = static_cast<std::uint32_t>(column);
    const auto r = static_cast<std::uint32_t>(row);
    // Key: the direction, the line the strip lies on, and the strip's number along it.
    if (c < DownColumns)
        return { (static_cast<std::uint64_t>(c) << 27) | (r / StripLength),
                 static_cast<int>(r % StripLength) };
    return { AlongRow | (static_cast<std::uint64_t>(r) << 27) | (c / StripLength),
             static_cast<int>(c % StripLength) };
}

std::pair<int, int> CellTexts::CellOf(std::uint64_t stripKey, int index)
{
    const auto line = static_cast<std::uint32_t>((stripKey & ~AlongRow) >> 27);
    const auto along = static_cast<std::uint32_t>(stripKey & ((std::uint64_t { 1 } << 27) - 1))
                           * StripLength
                       + static_cast<std::uint32_t>(index);
    if (stripKey & AlongRow)
        return { static_cast<int>(along), static_cast<int>(line) };
    return { static_cast<int>(line), static_cast<int>(along) };
}

std::string_view CellTexts::Text(const Slot& slot, int column, int row) const
{
    if (slot.size == LongText)
        return store_->longTexts.at(CellKey(column, row));
    return { slot.text.data(), slot.size };
}

std::string_view CellTexts::Cell(int column, int row) const
{
    if (!store_)
        return {};
    const auto [key, index] = StripOf(column, row);
    const auto it = store_->strips.find(key);
    if (it == store_->strips.end())
        return {};
    const Slot& slot = it->second.places[static_cast<std::size_t>(index)];
    return slot.size == 0 ? std::string_view() : Text(slot, column, row);
}

// Iterators and references into the store must be taken after this call, since it may replace the
// store with a copy.
CellTexts::Store& CellTexts::Own()
{
    if (!store_)
        store_ = std::make_shared<Store>();
    else if (store_.use_count() > 1)
        store_ = std::make_shared<Store>(*store_);
    return *store_;
}

// The slot must hold text, or both counts would go wrong. The strip stays in the map even when it
// becomes empty; the callers erase it.
void CellTexts::Empty(Store& store, Strip& strip, Slot& slot, int column, int row)
{
    if (slot.size == LongText)
        store.longTexts.erase(CellKey(column, row));
    slot.size = 0;
    --strip.filled;
    --store.filled;
}

void CellTexts::SetCell(int column, int row, std::string_view text)
{
    const auto [key, index] = StripOf(column, row);
    if (text.empty()) {
        if (Cell(column, row).empty())
            return; // nothing to empty, and nothing to unshare
        Store& store = Own();
        // The cell was just seen to hold text, so its strip is certain to be found.
        const auto it = store.strips.find(key);
        Empty(store, it->second, it->second.places[static_cast<std::size_t>(index)], column, row);
        if (it->second.filled == 0)
            store.strips.erase(it);
        return;
    }
    Store& store = Own();
    Strip& strip = store.strips[key];
    Slot& slot = strip.places[static_cast<std::size_t>(index)];
    if (slot.size == 0) {
        ++strip.filled;
        ++store.filled;
    }
    // Sizes 0 to 15 are real lengths, so LongText cannot be mistaken for one: 15 bytes fit the
    // slot, 16 go to longTexts.
    if (text.size() <= slot.text.size()) {
        if (slot.size == LongText)
            store.longTexts.erase(CellKey(column, row));
        std::copy(text.begin(), text.end(), slot.text.begin());
        slot.size = static_cast<std::uint8_t>(text.size());
    } else {
        store.longTexts[CellKey(column, row)] = std::string(text);
        slot.size = LongText;
    }
}

void CellTexts::ClearBlock(int left, int top, int columns, int rows)
{
    if (FilledCount() == 0)
        return;
    Store& store = Own();
    for (auto it = store.strips.begin(); it != store.strips.end();) {
        auto& [key, strip] = *it;
        for (int i = 0; i < StripLength; ++i) {
            Slot& slot = strip.places[static_cast<std::size_t>(i)];
            if (slot.size == 0)
                continue;
            const auto [column, row] = CellOf(key, i);
            // Comparing distances from the corner avoids computing left + columns, which could
            // overflow for a large block.
            if (column >= left && column - left < columns && row >= top && row - top < rows)
                Empty(store, strip, slot, column, row);
        }
        // The strip is erased only after its inner loop, which still refers to it; erase returns
        // the next strip to visit.
        it = strip.filled == 0 ? store.strips.erase(it) : std::next(it);
    }
}
