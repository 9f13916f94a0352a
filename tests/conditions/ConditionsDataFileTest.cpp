/*
 * Checks reading and writing of the conditions data file: a title line, a count with an optional
 * equal variance marker, then four counts per condition. Reading goes from bytes through
 * ReadConditionsDataFile to a cell table, which Rows flattens to one string for comparison. Saving
 * goes the other way, from cells to lines without line ends, and the last test joins those lines
 * and reads them back.
 */
#include "conditions/ConditionsDataFile.h"
#include "shell/TextFile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The loaded table, one condition per "|": "1 2 3 4| 5 6 7 8"; "_" marks an empty cell.
std::string Rows(const DataFileContents& c)
{
    // A missing count is taken as 0 rows and gives an empty string. Cell takes the column first
    // and the row second.
    std::string out;
    const int m = c.count.value_or(0);
    for (int row = 0; row < m; ++row) {
        if (row > 0)
            out += "|";
        for (int column = 0; column < 4; ++column) {
            const std::string_view cell = c.cells.Cell(column, row);
            out += " " + std::string(cell.empty() ? "_" : cell);
        }
    }
    return out;
}

// The title and token rules are shared with the rating file; what is particular here is that
// four tokens make a condition and fill its row from rejections to hits.
TEST(ConditionsDataFile, FillsEachConditionFromRejectionsToHits)
{
    struct Case {
        const char* name;
        std::string bytes;
        int count;
        bool marker;
        const char* rows;
    };
    // Line breaks after the title merely separate tokens, so the layouts above the empty cell case
    // give the same table. With "+167" taken as the marker, seven counts are left for eight cells:
    // 33 starts condition 1 and the last cell stays empty. The count alone fixes the number of
    // rows, even with no cells after it.
    const Case cases[] = {
        { "saved layout", "Ex\r\n2\r\n167  33  119  81\r\n145  55  79  121\r\n", 2, false,
          " 167 33 119 81| 145 55 79 121" },
        { "marker on the count line", "Ex\r\n2 equal\r\n167  33  119  81\r\n145  55  79  121\r\n",
          2, true, " 167 33 119 81| 145 55 79 121" },
        { "all on one line", "Ex\r\n2 equal 167 33 119 81 145 55 79 121\r\n", 2, true,
          " 167 33 119 81| 145 55 79 121" },
        { "one token per line with blank lines",
          "Ex\r\n2\r\n167\r\n33\r\n\r\n119\r\n81\r\n145\r\n55\r\n79\r\n121\r\n", 2, false,
          " 167 33 119 81| 145 55 79 121" },
        // A saved empty cell leaves only its blanks, which reading skips.
        { "an empty cell shifts the later cells",
          "Ex\r\n2\r\n167    119  81\r\n145  55  79  121\r\n", 2, false,
          " 167 119 81 145| 55 79 121 _" },
        { "a plus sign makes the first count the marker",
          "Ex\r\n2\r\n+167  33  119  81\r\n145  55  79  121\r\n", 2, true,
          " 33 119 81 145| 55 79 121 _" },
        { "marker and nothing more", "Ex\r\n3 equal\r\n", 3, true, " _ _ _ _| _ _ _ _| _ _ _ _" },
        { "tokens beyond the table are not read", "Ex\r\n1\r\n1  2  3  4\r\n5  6  7  8\r\n", 1,
          false, " 1 2 3 4" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DataFileContents got = ReadConditionsDataFile(c.bytes);
        EXPECT_EQ(got.title, "Ex");
        // The count is dereferenced next, so a file read without one must stop the test here.
        ASSERT_TRUE(got.count.has_value());
        EXPECT_EQ(*got.count, c.count);
        EXPECT_EQ(got.equalMarker, c.marker);
        EXPECT_EQ(Rows(got), c.rows);
    }
}

// The file shipped in examples/ is what Save Data writes for the worked example: CR LF line
// ends and two blanks between the counts of a condition.
TEST(ConditionsDataFile, ShippedExampleHoldsTheWorkedExample)
{
    // The path is joined by the compiler, so the macro has to be a string literal. The comparison
    // is of exact bytes, so an editor that changes the line ends of the example breaks it.
    const std::string bytes = ReadWholeFile(SDT_EXAMPLES_DIR "/conditions-example.in");
    EXPECT_EQ(bytes, "Example from Chapter 4 of Corvash: Velmarra\r\n4\r\n167  33  119  81\r\n"
                     "145  55  79  121\r\n114  86  73  127\r\n85  115  50  150\r\n");
    const DataFileContents got = ReadConditionsDataFile(bytes);
    EXPECT_EQ(got.title, "Example from Chapter 4 of Corvash: Velmarra");
    EXPECT_FALSE(got.equalMarker);
    EXPECT_EQ(Rows(got), " 167 33 119 81| 145 55 79 121| 114 86 73 127| 85 115 50 150");
}

} // namespace

namespace {

TEST(ConditionsDataFile, SaveWritesTwoBlanksBetweenCellsAndLoadsBack)
{
    CellTexts cells;
    // Indexed by condition and then column, the reverse of SetCell's order; hence SetCell(c, r,
    // ...) with rows[r][c].
    const char* rows[4][4] = { { "167", "33", "119", "81" },
                               { "145", "55", "79", "121" },
                               { "114", "86", "73", "127" },
                               { "85", "115", "50", "150" } };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            cells.SetCell(c, r, rows[r][c]);
    // The count is passed twice: as the text to be written and as the number of conditions whose
    // cells are written.
    const auto lines = ConditionsDataFileLines("Example from Chapter 4 of Corvash: Velmarra", "4",
                                               false, cells, 4);
    EXPECT_EQ(lines, (std::vector<std::string> { "Example from Chapter 4 of Corvash: Velmarra", "4",
                                                 "167  33  119  81", "145  55  79  121",
                                                 "114  86  73  127", "85  115  50  150" }));
    std::string bytes;
    // The lines come without line ends, so CR LF is added here to make the bytes of a file.
    for (const auto& line : lines)
        bytes += line + "\r\n";
    const DataFileContents back = ReadConditionsDataFile(bytes);
    EXPECT_FALSE(back.equalMarker);
    EXPECT_EQ(back.cells.Cell(3, 1), "121"); // condition 2's hits
    EXPECT_EQ(back.cells.FilledCount(), 16u);
    // With -1 conditions no cell lines are written, although the table is full and the count's
    // text says 3. An empty title still gets its line, which keeps the count on the second one.
    EXPECT_EQ(ConditionsDataFileLines("", "3", true, cells, -1),
              (std::vector<std::string> { "", "3 equal" }));
}

} // namespace
