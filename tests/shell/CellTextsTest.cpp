/*
 * Exercises the sparse grid of cell texts by making the same changes to a plain map and comparing
 * the two. Contents reads the grid back through ForEachCell, and kPlaced supplies cells chosen for
 * the places where storage changes. The tests set, change, clear and copy cells, and after a
 * change they compare the whole content, so damage to a neighbouring cell shows as well.
 */
#include "shell/CellTexts.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <utility>

namespace {

using Cells = std::map<std::pair<int, int>, std::string>;

// Collects the filled cells into a map. A failed emplace means that a cell was visited twice, and
// the size check ties the visit to FilledCount, so each caller tests both without asking.
Cells Contents(const CellTexts& texts)
{
    Cells cells;
    texts.ForEachCell([&](int column, int row, std::string_view text) {
        EXPECT_TRUE(cells.emplace(std::pair { column, row }, std::string(text)).second);
    });
    EXPECT_EQ(cells.size(), texts.FilledCount());
    return cells;
}

// Cells of both kinds of strip (down the first columns, along the rows of the others), at strip
// edges, far out, and with texts too long for a slot.
const Cells kPlaced = {
    { { 0, 0 }, "167" },
    { { 3, 31 }, "81" },
    { { 3, 32 }, "" + std::string(15, '9') },
    { { 7, 999999 }, "1" },
    { { 8, 0 }, "20" },
    { { 31, 1 }, "15" },
    { { 999999, 1 }, std::string(16, '7') },
    { { 2, 1 }, "a text longer than any slot holds, in one cell" },
};

} // namespace

TEST(CellTexts, EveryCellReadsBackWhereItWasSet)
{
    CellTexts texts;
    for (const auto& [at, text] : kPlaced)
        texts.SetCell(at.first, at.second, text);
    for (const auto& [at, text] : kPlaced)
        EXPECT_EQ(texts.Cell(at.first, at.second), text) << at.first << "," << at.second;
    EXPECT_EQ(Contents(texts), kPlaced);
    // Cells next to filled ones in the same column or row must read as empty text, not as a
    // neighbour's.
    EXPECT_EQ(texts.Cell(3, 33), "");
    EXPECT_EQ(texts.Cell(9, 1), "");
}

TEST(CellTexts, ChangingAndEmptyingACellKeepsTheOthers)
{
    CellTexts texts;
    for (const auto& [at, text] : kPlaced)
        texts.SetCell(at.first, at.second, text);
    Cells expected = kPlaced;
    // Short to long, long to short, and emptied, in both kinds of strip.
    for (const auto& [column, row, text] : { std::tuple { 0, 0, std::string(20, 'x') },
                                             std::tuple { 2, 1, std::string("5") },
                                             std::tuple { 999999, 1, std::string() },
                                             std::tuple { 3, 31, std::string() },
                                             std::tuple { 8, 0, std::string(40, 'y') },
                                             std::tuple { 8, 0, std::string("3") } }) {
        // The steps build on each other: cell (8, 0) grows to 40 characters and then shrinks to
        // one, so the last step replaces a long text that an earlier one stored.
        texts.SetCell(column, row, text);
        // Setting an empty text removes the cell: it is no longer visited or counted.
        if (text.empty())
            expected.erase({ column, row });
        else
            expected[{ column, row }] = text;
        EXPECT_EQ(Contents(texts), expected);
    }
}

TEST(CellTexts, ClearBlockEmptiesOnlyTheBlock)
{
    CellTexts texts;
    for (const auto& [at, text] : kPlaced)
        texts.SetCell(at.first, at.second, text);
    // The sizes are exclusive bounds counted from the corner, here columns 0 to 3 and rows 0 to
    // 31. Cell (3, 31) goes and (3, 32) stays.
    texts.ClearBlock(4, 32);
    Cells expected;
    for (const auto& [at, text] : kPlaced)
        if (!(at.first < 4 && at.second < 32))
            expected.emplace(at, text);
    EXPECT_EQ(Contents(texts), expected);
    // A block away from the corner: only the cells within it, in both kinds of strip.
    texts.ClearBlock(7, 999999, 2, 1);
    // The last two arguments are the width and the height: 31 + 999969 = 1000000, so the block
    // just reaches column 999999.
    texts.ClearBlock(31, 1, 999969, 1);
    expected.erase({ 7, 999999 });
    expected.erase({ 31, 1 });
    expected.erase({ 999999, 1 });
    EXPECT_EQ(Contents(texts), expected);
    texts.ClearBlock(1000000, 1000000);
    EXPECT_EQ(texts.FilledCount(), 0u);
}

TEST(CellTexts, ACopyIsIndependentOfTheOriginal)
{
    CellTexts original;
    original.SetCell(0, 0, "1");
    original.SetCell(40, 1, std::string(30, 'z'));
    CellTexts copy = original;
    copy.SetCell(0, 0, "2");
    // The cleared block covers (40, 1), whose long text the original must still hold.
    copy.ClearBlock(100, 100);
    copy.SetCell(5, 5, "new");
    EXPECT_EQ(original.Cell(0, 0), "1");
    EXPECT_EQ(original.Cell(40, 1), std::string(30, 'z'));
    EXPECT_EQ(original.FilledCount(), 2u);
    EXPECT_EQ(Contents(copy), (Cells { { { 5, 5 }, "new" } }));
    original.Clear();
    EXPECT_EQ(copy.Cell(5, 5), "new");
}
