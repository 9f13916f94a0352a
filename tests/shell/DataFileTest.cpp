/*
 * Checks the rating data file in both directions: bytes parsed by ReadRatingDataFile into title,
 * count, equal variance marker and cells, and the same data written as lines by
 * RatingDataFileLines. The reading tests feed literal bytes with different line ends, missing
 * tokens and unusable counts. The round trip tests write a table, join the lines with CR LF and
 * read them back, so the two functions are held to each other. Rows condenses a loaded table into
 * one string for comparison.
 */
#include "rating/RatingDataFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Row 0 then row 1 of a loaded rating table, as "a b c | d e f".
std::string Rows(const DataFileContents& c)
{
    std::string out;
    // A count that could not be read is treated like 0 and gives an empty string, as a negative
    // one does.
    const int k = c.count.value_or(0);
    if (k <= 0)
        return out;
    for (int row = 0; row < 2; ++row) {
        if (row == 1)
            out += "|";
        // Each cell is preceded by a blank and an empty one shows as "_", so a table of three
        // columns holding just two values reads " 1 2 _| _ _ _" and a shifted value is easy to
        // spot.
        for (int j = 0; j < k; ++j)
            out += " " + std::string(c.cells.Cell(j, row).empty() ? "_" : c.cells.Cell(j, row));
    }
    return out;
}

TEST(RatingDataFile, ReadsTitleCountMarkerAndCells)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* title;
        int count;
        bool marker;
        const char* rows;
    };
    // Cells are filled from a stream of tokens, row 0 first, and line breaks count as blanks, so a
    // left-out cell pulls the later values forward. The marker is the token after the count if it
    // does not begin with a digit, even on the next line. That is why "+1" is taken as the marker
    // and the cells start at 2, leaving the last one empty.
    const Case cases[] = {
        { "four-line layout", "Ex\r\n3\r\n1 2 3 \r\n4 5 6 \r\n", "Ex", 3, false, " 1 2 3| 4 5 6" },
        { "marker word", "Ex\r\n3 equal\r\n1 2 3 \r\n4 5 6 \r\n", "Ex", 3, true, " 1 2 3| 4 5 6" },
        { "any non-digit token is the marker", "Ex\r\n3 Yes\r\n1 2 3 4 5 6", "Ex", 3, true,
          " 1 2 3| 4 5 6" },
        { "one token per line", "Ex\r\n2\r\n1\r\n2\r\n\r\n3\r\n4\r\n", "Ex", 2, false,
          " 1 2| 3 4" },
        { "a plus sign counts as the marker", "Ex\r\n3\r\n+1 2 3 \r\n4 5 6 \r\n", "Ex", 3, true,
          " 2 3 4| 5 6 _" },
        { "an empty cell shifts the rest forward", "Ex\r\n3\r\n1  3 \r\n4 5 6 \r\n", "Ex", 3, false,
          " 1 3 4| 5 6 _" },
        { "marker then nothing", "Ex\r\n2 equal\r\n", "Ex", 2, true, " _ _| _ _" },
        { "fewer tokens than cells", "Ex\r\n3\r\n1 2\r\n", "Ex", 3, false, " 1 2 _| _ _ _" },
        { "count 0 reads no cell", "\r\n0 equal\r\n1 2\r\n", "", 0, false, "" },
        { "negative count reads no cell", "Neg\r\n-3\r\n1 2 3\r\n", "Neg", -3, false, "" },
        { "tokens beyond the table are not read", "Ex\r\n1\r\n7 8 9 10\r\n", "Ex", 1, false,
          " 7| 8" },
        { "hex count", "Ex\r\n$2\r\n1 2 3 4", "Ex", 2, false, " 1 2| 3 4" },
        { "line feed line ends", "Ex\n3 equal\n1 2 3 \n4 5 6 \n", "Ex", 3, true, " 1 2 3| 4 5 6" },
        { "carriage return line ends", "Ex\r3\r1 2 3 \r4 5 6 \r", "Ex", 3, false, " 1 2 3| 4 5 6" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DataFileContents got = ReadRatingDataFile(c.bytes);
        EXPECT_EQ(got.title, c.title);
        // Stops the test before the count is dereferenced. A negative count is still a count: it
        // is handed on as read and simply yields no cells.
        ASSERT_TRUE(got.count.has_value());
        EXPECT_EQ(*got.count, c.count);
        EXPECT_EQ(got.equalMarker, c.marker);
        EXPECT_EQ(Rows(got), c.rows);
    }
}

TEST(RatingDataFile, CountThatIsNotAnIntegerReadsNothingMore)
{
    // A word, a missing line and a decimal number all leave the count unset. The title read before
    // it is kept, and the cells after it are not read, since their split into two rows depends on
    // the count.
    for (std::string bytes : { "T\r\nsix\r\n1 2\r\n", "T\r\n", "T\r\n3.0\r\n1 2 3 4 5 6" }) {
        const DataFileContents got = ReadRatingDataFile(bytes);
        EXPECT_EQ(got.title, "T");
        EXPECT_FALSE(got.count.has_value()) << got.countText;
        EXPECT_FALSE(got.equalMarker);
        EXPECT_EQ(got.cells.FilledCount(), 0u);
    }
}

TEST(RatingDataFile, HugeAnnouncedCountCostsOnlyTheCellsPresent)
{
    // The count is the largest 32-bit signed integer, so storage sized by it would be enormous.
    // Rows is not used here because it would loop over every announced column.
    const DataFileContents got = ReadRatingDataFile("T\r\n2147483647\r\n1 2 3\r\n");
    EXPECT_EQ(*got.count, 2147483647);
    EXPECT_EQ(got.cells.FilledCount(), 3u);
    EXPECT_EQ(got.cells.Cell(2, 0), "3");
}

TEST(RatingDataFile, TitleBytesPassThrough)
{
    // The title mixes a lone byte above 127, two-byte UTF-8 sequences, a tab, a control byte and a
    // blank at the end. It must come back unchanged, so the reader may neither decode nor trim it.
    const std::string title = "caf\xe9 \xc3\xa9t\xc3\xa9\t\x01 ";
    const DataFileContents got = ReadRatingDataFile(title + "\r\n1\r\n1 2\r\n");
    EXPECT_EQ(got.title, title);
}

// A title made one line reads back as it was saved, with the table after it: every byte at
// which the reader ends the title (a line break, Ctrl+Z) becomes a space.
TEST(RatingDataFile, TitleLineReadsBackWithItsTable)
{
    struct Case {
        std::string text, line;
    };
    // CR LF is one line break and becomes one space, while LF CR is two breaks and becomes two. In
    // "a\x1a b" the blank is needed to end the hex escape, as b is a hex digit too; the result has
    // two spaces, one from Ctrl+Z and one from that blank. The bytes of the Unicode line separator
    // are left alone because the reader does not end a title there.
    const std::vector<Case> cases {
        { "p01", "p01" },      { "a\nb", "a b" },
        { "a\r\nb", "a b" },   { "a\rb", "a b" },
        { "a\n\rb", "a  b" },  { "\r\n\r\n", "  " },
        { "a\x1a b", "a  b" }, { "caf\xe9 \xe2\x80\xa8 \t", "caf\xe9 \xe2\x80\xa8 \t" },
    };
    CellTexts cells;
    cells.SetCell(0, 0, "1");
    cells.SetCell(1, 0, "2");
    cells.SetCell(0, 1, "3");
    cells.SetCell(1, 1, "4");
    for (const Case& c : cases) {
        const std::string line = TitleLine(c.text);
        EXPECT_EQ(line, c.line);
        // IsTitleLine has to agree with TitleLine: it holds exactly when the conversion would
        // change nothing. The next check shows that converting once is enough.
        EXPECT_EQ(IsTitleLine(c.text), c.text == c.line);
        EXPECT_TRUE(IsTitleLine(line));
        std::string bytes;
        for (const std::string& l : RatingDataFileLines(line, "2", false, cells, 2))
            bytes += l + "\r\n";
        const DataFileContents back = ReadRatingDataFile(bytes);
        EXPECT_EQ(back.title, line);
        EXPECT_EQ(back.count, 2);
        EXPECT_EQ(Rows(back), " 1 2| 3 4");
    }
}

} // namespace

namespace {

TEST(RatingDataFile, SaveThenLoadRestoresTheDataSet)
{
    CellTexts cells;
    const char* noise[] = { "166", "161", "138", "128", "63", "43" };
    const char* signal[] = { "47", "65", "66", "92", "136", "294" };
    for (int j = 0; j < 6; ++j) {
        cells.SetCell(j, 0, noise[j]);
        cells.SetCell(j, 1, signal[j]);
    }
    cells.SetCell(7, 0, "beyond the table"); // not written
    for (const std::string title :
         { "Example from Chapter 5 of Corvash: Velmarra", "", "  padded  ", "Caf\xc3\xa9" }) {
        for (bool equal : { false, true }) {
            // The count is passed twice, as the text to write on the second line and as the number
            // of columns to write from the grid. With 6 columns the cell in column 7 stays out of
            // the file.
            const auto lines = RatingDataFileLines(title, "6", equal, cells, 6);
            // Must stop the test, as the lines are indexed next. Each cell is followed by a blank,
            // including the last one, which is why the expected cell line ends with one.
            ASSERT_EQ(lines.size(), 4u);
            EXPECT_EQ(lines[1], equal ? "6 equal" : "6");
            EXPECT_EQ(lines[2], "166 161 138 128 63 43 ");
            std::string bytes;
            for (const auto& line : lines)
                bytes += line + "\r\n";
            const DataFileContents back = ReadRatingDataFile(bytes);
            EXPECT_EQ(back.title, title);
            EXPECT_EQ(back.countText, "6");
            EXPECT_EQ(back.equalMarker, equal);
            EXPECT_EQ(Rows(back), " 166 161 138 128 63 43| 47 65 66 92 136 294");
        }
    }
    // A table size of 0 (count field never left) writes empty cell lines.
    EXPECT_EQ(RatingDataFileLines("T", "4", false, cells, 0),
              (std::vector<std::string> { "T", "4", "", "" }));
}

} // namespace
