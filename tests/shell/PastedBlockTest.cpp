/*
 * Checks the way from pasted text to a table of cells. ParsePastedBlock splits the text into rows
 * of strings, which may differ in length; the block then answers for its extent, gives a turned
 * copy, or takes its headings out of its own rows. Cells stay text throughout, so a wrong one can
 * still be shown as it was typed.
 */
#include "shell/PastedBlock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<std::string>>;

TEST(PastedBlock, SplitsRowsAndCells)
{
    struct Case {
        const char* name;
        const char* text;
        Rows want;
    };
    // The separator decides what an empty cell is. Each tab ends a cell, so "1", tab, tab, "3" has
    // an empty one in the middle, while a run of blanks separates just once. Blanks around a cell
    // are trimmed where tabs or commas separate. An empty line between rows stays as a row without
    // cells, so the rows below it keep their places.
    const Case cases[] = {
        { "spreadsheet rows, CR LF", "1\t2\t3\r\n4\t5\t6\r\n",
          Rows { { "1", "2", "3" }, { "4", "5", "6" } } },
        { "LF rows", "1\t2\n3\t4", Rows { { "1", "2" }, { "3", "4" } } },
        { "CR rows", "1 2\r3 4\r", Rows { { "1", "2" }, { "3", "4" } } },
        { "empty cells keep their place between tabs", "1\t\t3\n\t5\t",
          Rows { { "1", "", "3" }, { "", "5", "" } } },
        { "commas", "1, 2,3\r\n4,5,6", Rows { { "1", "2", "3" }, { "4", "5", "6" } } },
        { "runs of blanks", "  166   161 138\n47 65   66  ",
          Rows { { "166", "161", "138" }, { "47", "65", "66" } } },
        { "one cell", "42", Rows { { "42" } } },
        { "trailing empty lines dropped, inner kept", "1\n\n2\n\n\n",
          Rows { { "1" }, {}, { "2" } } },
        { "blanks around tab-separated cells", " 1 \t 2 ", Rows { { "1", "2" } } },
        { "nothing", "", Rows {} },
        { "only line ends", "\r\n\n", Rows {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParsePastedBlock(c.text).rows, c.want);
    }
}

TEST(PastedBlock, ExtentAndTurning)
{
    const PastedBlock block = ParsePastedBlock("1\t2\n3\n5\t6\n");
    EXPECT_EQ(block.RowCount(), 3);
    EXPECT_EQ(block.ColumnCount(), 2);
    // Row 1 holds only "3", so its second cell lies outside the stored row; a place outside the
    // rows reads as empty too. ColumnCount is the length of the longest row, here 2.
    EXPECT_EQ(block.Cell(1, 1), "");
    EXPECT_EQ(block.Cell(5, 0), "");
    // Turning fills the short row's gap: three rows of up to two cells become two full rows of
    // three, with "" between "2" and "6".
    EXPECT_EQ(block.Transposed().rows, (Rows { { "1", "3", "5" }, { "2", "", "6" } }));
}

// A first row or column of text above or beside numbers is a spreadsheet's heading; text among
// numbers, or a block of text alone, is data (the Run then says which cell is wrong).
TEST(PastedBlock, DropsHeadings)
{
    struct Case {
        const char* name;
        const char* text;
        Rows want;
        std::vector<std::string> row, column;
    };
    // With both headings present, the corner cell goes to the row heading: that has three entries,
    // "", "c1" and "c2", for two columns of data, and the column heading has none for the corner.
    const Case cases[] = {
        { "heading row",
          "Noise\tSignal\n10\t5\n20\t10\n",
          Rows { { "10", "5" }, { "20", "10" } },
          { "Noise", "Signal" },
          {} },
        { "heading row and column",
          "\tc1\tc2\nNoise\t10\t20\nSignal\t5\t10\n",
          Rows { { "10", "20" }, { "5", "10" } },
          { "", "c1", "c2" },
          { "Noise", "Signal" } },
        { "heading column",
          "Noise 166 161\nSignal 47 65",
          Rows { { "166", "161" }, { "47", "65" } },
          {},
          { "Noise", "Signal" } },
        { "numbers only", "1\t2\n3\t4", Rows { { "1", "2" }, { "3", "4" } }, {}, {} },
        { "a wrong cell in the first row is data",
          "1\tx\n3\t4",
          Rows { { "1", "x" }, { "3", "4" } },
          {},
          {} },
        { "text alone is data", "abc\ndef", Rows { { "abc" }, { "def" } }, {}, {} },
        { "one row of text", "Noise\tSignal", Rows { { "Noise", "Signal" } }, {}, {} },
        { "hexadecimal and signs are numbers",
          "$1F\t-2\n0x10\t3",
          Rows { { "$1F", "-2" }, { "0x10", "3" } },
          {},
          {} },
        { "empty first row is no heading", "\t\n1\t2", Rows { { "", "" }, { "1", "2" } }, {}, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PastedBlock block = ParsePastedBlock(c.text);
        // DropHeadings changes the block itself and returns what it took out, so the rows are
        // compared only after this call.
        const PastedBlock::Headings headings = block.DropHeadings();
        EXPECT_EQ(block.rows, c.want);
        EXPECT_EQ(headings.row, c.row);
        EXPECT_EQ(headings.column, c.column);
    }
}

} // namespace
