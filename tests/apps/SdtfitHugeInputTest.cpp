#include "conditions/ConditionsDataFile.h"
#include "tests/apps/SdtfitTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class SdtfitHugeInput : public SdtfitFiles { };

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// A count at either end of the 32-bit range in a file of a few bytes: the cells the file lacks
// are never allocated, so the run ends at once with its message instead of exhausting memory.
TEST_F(SdtfitHugeInput, CountsAtThe32BitLimitsEndWithAMessage)
{
    struct Case {
        const char* name;
        const char* program;
        const char* count;
        int status;
        const char* message;
    };
    const Case cases[] = {
        { "rating, largest count", "rating", "2147483647", ExitRunFailed,
          "Frequency cells must be integers" },
        { "rating, smallest count", "rating", "-2147483648", ExitRunFailed, "Range check error." },
        { "conditions, largest count", "conditions", "2147483647", ExitRunFailed,
          "Frequency cells must be integers" },
        { "conditions, smallest count", "conditions", "-2147483648", ExitRunFailed,
          "Range check error." },
        { "one beyond the range", "conditions", "2147483648", ExitNoAnalysis,
          "Number of tables must be an integer" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file
            = Write("case.in", std::string("T\r\n") + c.count + "\r\n1 2 3 4\r\n");
        const SdtfitResult r = Sdtfit({ c.program, file });
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, "sdtfit: " + file + ": " + c.message + "\n");
    }
}

TEST_F(SdtfitHugeInput, TenMegabyteTitlePassesThrough)
{
    const std::string title(10 << 20, 'T');
    const std::string file = Write("title.in", title + "\r\n3\r\n10 20 30\r\n30 20 10\r\n");
    const SdtfitResult r = Sdtfit({ "rating", file });
    EXPECT_EQ(r.status, ExitReportComplete) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], title);
}

// Counts are reals, so totals beyond 2^31 are exact: 2147483647 + 2147483646 + 2147483645
// = 6442450938.
TEST_F(SdtfitHugeInput, TotalsOfCountsNearThe32BitLimitAreExact)
{
    const std::string rating = Write(
        "rating.in",
        "Max\r\n3\r\n2147483647 2147483646 2147483645\r\n2147483645 2147483646 2147483647\r\n");
    const SdtfitResult r = Sdtfit({ "rating", rating });
    EXPECT_EQ(r.status, ExitReportComplete) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Total 6442450938   1.000 6442450938   1.000"),
              lines.end())
        << r.out;
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "***Total frequencies: nn = 6442450938.00, ns = 6442450938.00"),
              lines.end());

    const std::string conditions
        = Write("conditions.in", "Max\r\n2\r\n2147483647 2147483646 2147483645 2147483647\r\n"
                                 "2147483646 2147483647 2147483647 2147483645\r\n");
    const SdtfitResult c = Sdtfit({ "conditions", conditions });
    const std::vector<std::string> rows = Lines(c.out);
    ASSERT_GE(rows.size(), 8u);
    EXPECT_EQ(
        rows[6],
        "   1  2147483647 2147483646 4294967293  0.500  2147483645 2147483647 4294967292  0.500");
    EXPECT_EQ(
        rows[7],
        "   2  2147483646 2147483647 4294967293  0.500  2147483647 2147483645 4294967292  0.500");
}

// A million conditions load with every cell in its place; the fit of such a file is measured
// in the benchmarks (its time grows in proportion to the conditions).
TEST(HugeDataFile, MillionConditionsLoad)
{
    constexpr int count = 1000000;
    std::string bytes = "Million\r\n1000000\r\n";
    bytes.reserve(std::size_t { 20 } * count);
    for (int i = 0; i < count; ++i)
        bytes += std::to_string(i % 97) + ' ' + std::to_string(i % 89) + ' '
                 + std::to_string(i % 83) + ' ' + std::to_string(i) + "\r\n";
    const DataFileContents contents = ReadConditionsDataFile(bytes);
    ASSERT_EQ(contents.count, count);
    EXPECT_EQ(contents.cells.Cell(3, count - 1), "999999");
    EXPECT_EQ(contents.cells.Cell(0, count - 1), std::to_string((count - 1) % 97));
    EXPECT_EQ(contents.cells.Cell(0, count), "");
}

TEST_F(SdtfitHugeInput, DevicesAndUnreadableFilesAreRefused)
{
    struct Case {
        const char* name;
        std::string path;
        const char* message;
    };
    std::vector<Case> cases = {
        // It used to be read until memory ran out, and the program ended with an uncaught
        // std::bad_alloc.
        { "a device that never ends", "/dev/full", "Not a regular file." },
    };
    // Unreadable even for root: sysfs has no read handler for this attribute.
    if (std::filesystem::exists("/sys/bus/pci/uevent"))
        cases.push_back({ "write-only file", "/sys/bus/pci/uevent", "File access denied." });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SdtfitResult r = Sdtfit({ "conditions", c.path });
        EXPECT_EQ(r.status, ExitNoAnalysis);
        EXPECT_EQ(r.err, "sdtfit: " + c.path + ": " + c.message + "\n");
        EXPECT_EQ(r.out, "");
    }
}

} // namespace
