// The records of a delimited file (shell/CsvRecords.h).
#include "shell/CsvRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A header far wider than the columns kept: each record holds the kept fields only, so the
// memory of a block of records follows the columns used, not the header's width (a header of
// 40,000 columns over 20,000 short rows once took more than 24 GB).
TEST(CsvRecordReader, RecordsHoldTheKeptColumnsOnlyHoweverWideTheHeader)
{
    constexpr std::size_t width = 10000;
    std::string header;
    for (std::size_t i = 0; i < width; ++i)
        header += (i > 0 ? "," : "") + ("c" + std::to_string(i));
    CsvRecordReader reader(',');
    const std::vector<CsvRecordReader::Record>& head = reader.Feed(header + "\n");
    ASSERT_EQ(head.size(), 1u);
    EXPECT_EQ(head[0].fieldCount, width);
    EXPECT_EQ(head[0].Field(9999), "c9999");
    std::vector<bool> keep(width, false);
    keep[1] = keep[7000] = true;
    reader.Keep(keep);

    std::string rows = "a,b,c\n";
    for (std::size_t i = 0; i < width; ++i)
        rows += i == 1 ? "x," : i == 7000 ? "y," : i == 3 ? "dropped," : ",";
    rows += ",z,\n";
    const std::vector<CsvRecordReader::Record>& records = reader.Feed(rows);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].fieldCount, 3u);
    EXPECT_EQ(records[0].fields.size(), 2u);
    EXPECT_EQ(records[0].Field(1), "b");
    EXPECT_EQ(records[0].Field(7000), "");
    EXPECT_EQ(records[0].Field(0), "");
    EXPECT_EQ(records[0].FirstFilledAfter(width), 0u);

    EXPECT_EQ(records[1].fieldCount, width + 3);
    EXPECT_EQ(records[1].fields.size(), 2u);
    EXPECT_EQ(records[1].Field(1), "x");
    EXPECT_EQ(records[1].Field(7000), "y");
    EXPECT_EQ(records[1].Field(3), "");
    // Past the header only the first field with text is known: its column.
    EXPECT_EQ(records[1].FirstFilledAfter(width), width + 2);
    EXPECT_EQ(records[1].Field(width + 1), "");
}

// A header with a line break inside quotes ends in a later block than its first line: the
// records read before the columns were marked keep every field, and the one under way when they
// were marked keeps the marked fields it already had.
TEST(CsvRecordReader, ColumnsMarkedAfterRecordsWereReadKeepWhatTheyHad)
{
    CsvRecordReader reader(',');
    EXPECT_TRUE(reader.Feed("\"a\nb\",c,").empty());
    const std::vector<CsvRecordReader::Record>& first = reader.Feed("d\n1,2,3,4\n5,6");
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].Field(0), "a\nb");
    EXPECT_EQ(first[0].Field(2), "d");
    EXPECT_EQ(first[1].Field(0), "1");
    EXPECT_EQ(first[1].Field(2), "3");
    EXPECT_EQ(first[1].FirstFilledAfter(3), 4u);
    reader.Keep({ true, false, true });
    EXPECT_EQ(first[1].Field(2), "3");
    const std::vector<CsvRecordReader::Record>& rest = reader.Feed(",7,,8\n");
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].fieldCount, 5u);
    EXPECT_EQ(rest[0].fields.size(), 2u);
    EXPECT_EQ(rest[0].Field(0), "5");
    EXPECT_EQ(rest[0].Field(1), "");
    EXPECT_EQ(rest[0].Field(2), "7");
    EXPECT_EQ(rest[0].FirstFilledAfter(3), 5u);
}

} // namespace
