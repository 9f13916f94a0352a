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
    EXPECT_EQ(block.Cell(1, 1), "");
    EXPECT_EQ(block.Cell(5, 0), "");
    EXPECT_EQ(block.Transposed().rows, (Rows { { "1", "3", "5" }, { "2", "", "6" } }));
}

} // namespace
