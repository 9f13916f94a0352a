// Text from the data (titles, file names, a trial file's columns and values) in every JSON and
// CSV output of sdtfit: read the same way everywhere, and never a formula to a spreadsheet.
#include "tests/apps/SdtfitTestSupport.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <sstream>

namespace {

// Starts with a line break because it is appended to a title: title + kCells is a complete data
// file with six categories.
const std::string kCells = "\r\n6\r\n166 161 138 128 63 43\r\n47 65 66 92 136 294\r\n";

// A CSV table as a spreadsheet reads it: RFC 4180 fields, quotes around line breaks.
std::vector<std::vector<std::string>> CsvTable(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    // A row always has at least one field, so row.back() is valid from the first character on.
    std::vector<std::string> row { "" };
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Two quotes inside a quoted field stand for one, and ++i skips the second: "a""b"
            // reads as a"b. Commas and line breaks in this state are ordinary text.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                row.back() += text[++i];
            else if (c == '"')
                quoted = false;
            else
                row.back() += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.emplace_back();
        } else if (c == '\n') {
            // Rows are stored only at an unquoted line feed, so a final one adds no empty row, and
            // text after the last one would not be returned.
            rows.push_back(std::move(row));
            // The row was moved from, so it is set anew rather than reused.
            row = { "" };
        } else {
            row.back() += c;
        }
    }
    return rows;
}

// The field of a column in a row, by the header's name.
std::string Field(const std::vector<std::vector<std::string>>& table, std::size_t row,
                  const std::string& column)
{
    const std::vector<std::string>& header = table.at(0);
    const auto at = std::find(header.begin(), header.end(), column);
    // Returning a text that names the column makes the caller's comparison fail with a readable
    // message. A missing row, by contrast, throws from at().
    if (at == header.end())
        return "<no column " + column + ">";
    return table.at(row).at(static_cast<std::size_t>(at - header.begin()));
}

bool IsNumber(std::string_view text)
{
    // from_chars does not accept a leading plus sign, so it is removed first.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must use up the whole text: "-1.5" and "-Inf" pass, but "-1+1" does not, because
    // reading stops after "-1".
    return error == std::errc() && end == text.data() + text.size();
}

// No field of the table begins as a formula would, unless it is a number ("-1.5", "-Inf").
void ExpectNoFormula(const std::string& csv, const std::string& what)
{
    for (const std::vector<std::string>& row : CsvTable(csv)) {
        for (const std::string& field : row) {
            // Only the first character decides. A field such as '=1+1.in passes because the
            // apostrophe comes first.
            const bool formula = !field.empty()
                                 && std::string_view("=+-@\t\r").find(field[0])
                                        != std::string::npos;
            // A lone "-" is accepted too, although it is not a number.
            EXPECT_TRUE(!formula || IsNumber(field) || field == "-") << what << ": " << field;
        }
    }
}

// Runs in the test's folder, so that files are named as a user names them there.
class SdtfitTextFields : public SdtfitFiles {
protected:
    void SetUp() override
    {
        // The base must run first: it sets and creates dir_, which is entered below.
        SdtfitFiles::SetUp();
        before_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override
    {
        // Leaves the folder before the base deletes it. The current folder belongs to the whole
        // process, so later tests would otherwise start in one that is gone.
        std::filesystem::current_path(before_);
        SdtfitFiles::TearDown();
    }
    std::filesystem::path before_;
};

TEST_F(SdtfitTextFields, FormulasFromTheDataAreTextInEveryCsv)
{
    // The title holds quotes and a comma as well, so it must survive CSV quoting in addition to
    // getting the apostrophe.
    const std::string title = "=HYPERLINK(\"http://x.example\",\"open\")";
    Write("=1+1.in", title + kCells);
    Write("@2.in", "+x" + kCells);
    // first and second are the rows where each file's results begin; row 0 is the header.
    auto expectFiles = [&](const std::string& csv, std::size_t first, std::size_t second,
                           const std::string& what) {
        ExpectNoFormula(csv, what);
        const auto table = CsvTable(csv);
        EXPECT_EQ(Field(table, first, "file"), "'=1+1.in") << what;
        EXPECT_EQ(Field(table, first, "title"), "'" + title) << what;
        EXPECT_EQ(Field(table, second, "file"), "'@2.in") << what;
        EXPECT_EQ(Field(table, second, "title"), "'+x") << what;
    };
    const std::vector<std::vector<std::string_view>> calls {
        { "rating", "=1+1.in", "@2.in", "--csv" },
        { "rating", "=1+1.in", "@2.in", "--csv", "--bootstrap", "20" },
        { "rating", "=1+1.in", "@2.in", "--model", "dpsd", "--csv" },
        { "metad", "=1+1.in", "@2.in", "--csv" },
    };
    for (const auto& call : calls) {
        const SdtfitResult r = Sdtfit(call);
        EXPECT_EQ(r.status, ExitReportComplete) << r.err;
        expectFiles(r.out, 1, 2, std::string(call.at(3)));
    }
    // --models: a row per model, six per file.
    const SdtfitResult models = Sdtfit({ "rating", "=1+1.in", "@2.in", "--models", "--csv" });
    // The first file fills rows 1 to 6, so the second begins at row 7.
    expectFiles(models.out, 1, 7, "--models");

    const SdtfitResult compare
        = Sdtfit({ "compare", "rating", "=1+1.in", "@2.in", "--csv", "--pairs" });
    ExpectNoFormula(compare.out, "compare");
    const auto table = CsvTable(compare.out);
    EXPECT_EQ(Field(table, 1, "file"), "'=1+1.in");
    // The last row is a pair, and it names its two files in separate columns; both need the
    // apostrophe.
    EXPECT_EQ(Field(table, table.size() - 1, "file"), "'=1+1.in");
    EXPECT_EQ(Field(table, table.size() - 1, "other"), "'@2.in");
}

TEST_F(SdtfitTextFields, FormulasFromATrialFileAreTextAndNumbersStayNumbers)
{
    // Two participants with four trials each, one signal and one noise trial at each rating. One
    // participant's name looks like a formula and the other's is the number -1; the column's own
    // name starts with @.
    Write("trials.csv", "stim,r,@who,cond\n"
                        "s,1,=cmd|' /C calc'!A0,x\ns,2,=cmd|' /C calc'!A0,y\n"
                        "n,1,=cmd|' /C calc'!A0,x\nn,2,=cmd|' /C calc'!A0,y\n"
                        "s,2,-1,x\ns,1,-1,y\nn,1,-1,x\nn,2,-1,y\n");
    // Shared by both calls below, which add the command before it and the grouping after it.
    const std::vector<std::string_view> mapping { "--trials", "trials.csv", "--stimulus", "stim",
                                                  "--signal", "s",          "--rating",   "r" };
    std::vector<std::string_view> batch { "rating" };
    batch.insert(batch.end(), mapping.begin(), mapping.end());
    batch.insert(batch.end(), { "--by", "@who", "--csv" });
    const SdtfitResult r = Sdtfit(batch);
    ExpectNoFormula(r.out, "--by --csv");
    const auto rows = CsvTable(r.out);
    // The header and one row per participant.
    ASSERT_EQ(rows.size(), 3u) << r.out;
    EXPECT_EQ(rows[0][0], "'@who");
    // A number keeps its plain form even though it starts with a minus sign; an apostrophe would
    // turn it into text.
    EXPECT_EQ(rows[1][0], "-1");
    EXPECT_EQ(rows[2][0], "'=cmd|' /C calc'!A0");
    // The same name needs no apostrophe here, because the field begins with the file name and the
    // equals sign stands further in.
    EXPECT_EQ(Field(rows, 2, "title"), "trials.csv: @who =cmd|' /C calc'!A0");

    std::vector<std::string_view> compare { "compare", "rating" };
    compare.insert(compare.end(), mapping.begin(), mapping.end());
    // Each participant's trials are split again by cond, which leaves one signal and one noise
    // trial in each of x and y.
    compare.insert(compare.end(), { "--by", "@who", "--compare-by", "cond", "--csv" });
    const SdtfitResult c = Sdtfit(compare);
    ExpectNoFormula(c.out, "--compare-by --csv");
    const auto lines = CsvTable(c.out);
    ASSERT_GT(lines.size(), 2u) << c.out;
    EXPECT_EQ(lines[0][0], "'@who");
    EXPECT_EQ(lines.back()[0], "'=cmd|' /C calc'!A0");
}

// A title that is not UTF-8 (Windows-1252 "Café") is read as Windows-1252 by every JSON and
// CSV output, as the windows read it.
TEST_F(SdtfitTextFields, OneDecodingOfATitleForEveryOutput)
{
    // The byte e9 would open a three-byte sequence in UTF-8, but a line break follows it, so the
    // title is not valid UTF-8 and the other reading has to apply.
    Write("cafe.in", "Caf\xe9" + kCells);
    // The same title in UTF-8, which every output below must give.
    const std::string cafe = "Caf\xc3\xa9";
    const std::vector<std::vector<std::string_view>> csvCalls {
        { "rating", "cafe.in", "--csv" },
        { "rating", "cafe.in", "--model", "mixture", "--csv" },
        { "rating", "cafe.in", "--models", "--csv" },
        { "metad", "cafe.in", "--csv" },
    };
    for (const auto& call : csvCalls) {
        const SdtfitResult r = Sdtfit(call);
        EXPECT_EQ(Field(CsvTable(r.out), 1, "title"), cafe) << call.at(2) << " " << call.at(3);
    }
    const std::vector<std::vector<std::string_view>> jsonCalls {
        { "rating", "cafe.in", "--json" },
        { "rating", "cafe.in", "--model", "mixture", "--json" },
        { "rating", "cafe.in", "--models", "--json" },
        { "metad", "cafe.in", "--json" },
    };
    for (const auto& call : jsonCalls) {
        const SdtfitResult r = Sdtfit(call);
        // The parser throws on invalid UTF-8, so a title byte passed through unconverted would
        // already fail there, before the comparison.
        EXPECT_EQ(nlohmann::json::parse(r.out)["title"], cafe) << call.at(2) << " " << call.at(3);
    }
}

} // namespace
