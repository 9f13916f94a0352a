/*
 * Checks how a file's bytes become a title line and then tokens split at blanks. The inputs are
 * literal bytes, so their line ends, tabs and control bytes are exactly those written here. Where
 * the title is read it is taken first; NextDataToken then crosses line ends by itself, and an
 * empty token tells its caller that the data has ended.
 */
#include "shell/DataTokenReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The title, then every token up to the first empty one.
std::vector<std::string> ReadAll(std::string_view bytes)
{
    DataTokenReader reader(bytes);
    std::vector<std::string> out { std::string(reader.ReadTitleLine()) };
    // No token inside the data may be empty: one given for a blank line would end this loop early
    // and lose the numbers after it.
    for (std::string_view t = reader.NextDataToken(); !t.empty(); t = reader.NextDataToken())
        out.emplace_back(t);
    return out;
}

TEST(DataTokenReader, SplitsTheStreamAfterTheTitle)
{
    using V = std::vector<std::string>;
    struct Case {
        const char* name;
        std::string bytes;
        V want;
    };
    // Byte 26 also ends the token it touches: "1 2", byte 26, " 3" gives 1 and 2, and neither 3
    // nor the 4 on the next line is seen.
    const Case cases[] = {
        { "blank and empty lines skipped", "T\r\n12 7\r\n\r\n   \r\n5", V { "T", "12", "7", "5" } },
        { "runs of blanks", "T\r\n  12    7  \r\n", V { "T", "12", "7" } },
        { "tab inside a token", "T\r\n12\t7\r\n", V { "T", "12\t7" } },
        { "line feed alone ends a line", "T\n6\n1 2\n", V { "T", "6", "1", "2" } },
        { "line ends mixed", "T\r\n6\n7\r8\r\n", V { "T", "6", "7", "8" } },
        { "CR CR LF is an empty line, then a line end", "T\r\r\n5", V { "T", "5" } },
        { "LF CR is two line ends", "T\n\r5", V { "T", "5" } },
        { "byte 26 ends the file", std::string("T\r\n1 2\x1a 3\r\n4"), V { "T", "1", "2" } },
        { "empty title", "\r\n3\r\n", V { "", "3" } },
        { "title keeps its blanks", "  a title  \r\n1", V { "  a title  ", "1" } },
        { "carriage return alone ends a line", "T\r1\r2", V { "T", "1", "2" } },
        { "empty file", "", V { "" } },
        { "control bytes trimmed at the ends", "T\r\n\x01 9 \x02\r\n", V { "T", "9" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadAll(c.bytes), c.want);
    }
}

TEST(DataTokenReader, ExhaustedFileKeepsGivingEmptyTokens)
{
    DataTokenReader reader("T\r\n1\r\n");
    reader.ReadTitleLine();
    EXPECT_EQ(reader.NextDataToken(), "1");
    EXPECT_EQ(reader.NextDataToken(), "");
    EXPECT_EQ(reader.NextDataToken(), "");
    EXPECT_FALSE(reader.ReadDataLine());
}

TEST(DataTokenReader, ReadDataLineSkipsIndentationAndKeepsLongLines)
{
    const std::string longLine(1000, '9');
    // No title is read here, so the empty lines at the start count as data lines and are skipped.
    // The last line has no line end and must still come back whole.
    const std::string bytes = "\r\n\r\n   \t  first text  \r\n" + longLine;
    DataTokenReader reader(bytes);
    EXPECT_EQ(reader.NextDataToken(), "first");
    EXPECT_EQ(reader.NextDataToken(), "text");
    EXPECT_EQ(reader.NextDataToken(), longLine);
    EXPECT_FALSE(reader.ReadDataLine());
}

} // namespace
