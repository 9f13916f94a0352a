/*
 * Checks that a file name of "-" makes sdtfit read standard input, with the same results and
 * failures as a file holding the same bytes. The tests swap the buffer behind std::cin, run sdtfit
 * in-process through Sdtfit, and put the old buffer back, since std::cin is shared by the whole
 * test program. They also cover the uses in which a dash is refused, and the last test checks the
 * --version option.
 */
#include "tests/apps/SdtfitTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <iostream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

const std::string kExample = SDT_EXAMPLES_DIR "/rating-example.in";
const std::string kConditions = SDT_EXAMPLES_DIR "/conditions-example.in";

// While it lives, std::cin reads the given bytes, as sdtfit's standard input would.
class StandardInputFrom {
public:
    // in_ is declared before old_, so it is already built when its buffer is handed to std::cin.
    // Setting the buffer also clears the stream's state, so an end of input reached in an earlier
    // test does not carry over.
    explicit StandardInputFrom(const std::string& bytes)
        : in_(bytes)
        , old_(std::cin.rdbuf(in_.rdbuf()))
    {
    }
    // Runs before in_ is destroyed, so std::cin is never left pointing at a dead buffer.
    ~StandardInputFrom() { std::cin.rdbuf(old_); }
    StandardInputFrom(const StandardInputFrom&) = delete;
    StandardInputFrom& operator=(const StandardInputFrom&) = delete;

private:
    std::istringstream in_;
    // Not owned; kept only to be put back.
    std::streambuf* old_;
};

SdtfitResult SdtfitReading(const std::string& input, std::vector<std::string_view> args)
{
    // Must stay a named object: it has to live until Sdtfit has returned. The result holds its own
    // strings, so it stays valid after the buffer is restored.
    StandardInputFrom redirect(input);
    return Sdtfit(std::move(args));
}

TEST(SdtfitStandardInput, DashReadsTheSameAsTheFile)
{
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string_view> args; // FILE is added first, then these
    };
    const Case cases[] = {
        { "report", kExample, { "rating" } },
        { "report, equal model", kExample, { "rating", "--equal" } },
        { "conditions", kConditions, { "conditions" } },
        { "details", kExample, { "rating", "--details" } },
        { "summary", kExample, { "rating", "--summary" } },
        { "csv", kConditions, { "conditions", "--csv" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string_view> fromFile = c.args, fromInput = c.args;
        // The name goes right after the command: { "rating", "--equal" } becomes { "rating", FILE,
        // "--equal" }.
        fromFile.insert(fromFile.begin() + 1, c.file);
        fromInput.insert(fromInput.begin() + 1, "-");
        const SdtfitResult want = Sdtfit(fromFile);
        const SdtfitResult got = SdtfitReading(ReadDataInput(c.file), fromInput);
        EXPECT_EQ(got.status, ExitReportComplete);
        EXPECT_EQ(got.err, "");
        // The CSV row names its file; everything else is the same.
        std::string wantOut = want.out;
        // Replaces each occurrence of the path by the dash. Every pass shortens the text, so the
        // loop ends.
        for (std::size_t at; (at = wantOut.find(c.file)) != std::string::npos;)
            wantOut.replace(at, c.file.size(), "-");
        EXPECT_EQ(got.out, wantOut);
    }
}

TEST(SdtfitStandardInput, JoinsABatchOfFilesOnce)
{
    const SdtfitResult r
        = SdtfitReading(ReadDataInput(kExample), { "rating", kExample, "-", "--json" });
    EXPECT_EQ(r.status, ExitReportComplete);
    std::istringstream lines(r.out);
    std::vector<nlohmann::json> documents;
    // With several inputs, --json prints one complete document per line, in the order of the
    // arguments.
    for (std::string line; std::getline(lines, line);)
        documents.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_EQ(documents[1]["file"], "-");
    EXPECT_EQ(documents[1]["estimates"]["mu"], documents[0]["estimates"]["mu"]);
}

TEST(SdtfitStandardInput, FailuresNameTheDash)
{
    struct Case {
        const char* name;
        std::string input;
        int status;
        const char* message;
    };
    const Case cases[] = {
        { "bad cell", "T\n2\n1 x\n3 4\n", ExitRunFailed,
          "sdtfit: -: Frequency cells must be integers\n" },
        { "nothing on standard input", "", ExitNoAnalysis,
          "sdtfit: -: Number of tables must be an integer\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SdtfitResult r = SdtfitReading(c.input, { "rating", "-" });
        EXPECT_EQ(r.status, c.status);
        // The whole error text is compared, so anything printed besides the one message fails the
        // test.
        EXPECT_EQ(r.err, c.message);
    }
}

// Standard input that cannot be read (a directory: sdtfit rating - < /) fails as a file would, the
// way the standard library's file buffer reports it.
TEST(SdtfitStandardInput, AnUnreadableInputIsAFileFailure)
{
    class FailingBuffer : public std::streambuf {
    protected:
        // Only the bulk read throws. The inherited underflow reports end of input, so code reading
        // one character at a time would see an empty input here and not a failure.
        std::streamsize xsgetn(char*, std::streamsize) override
        {
            throw std::ios_base::failure("error reading the file",
                                         std::error_code(EISDIR, std::system_category()));
        }
    } failing;
    std::streambuf* const old = std::cin.rdbuf(&failing);
    const SdtfitResult r = Sdtfit({ "rating", "-" });
    // Put back before the checks, so that std::cin is whole again whatever they find.
    std::cin.rdbuf(old);
    EXPECT_EQ(r.status, ExitNoAnalysis);
    EXPECT_EQ(r.err, "sdtfit: -: File access denied.\n");
    EXPECT_EQ(r.out, "");
}

// Standard input can be read only once: a second dash, or compare, which reads each of its files
// more than once, is wrong usage and reads nothing.
TEST(SdtfitStandardInput, OnlyOnceAndNotInCompare)
{
    const std::string input = ReadDataInput(kExample);
    struct Case {
        std::vector<std::string_view> args;
        const char* problem;
    };
    const Case cases[] = {
        { { "rating", "-", "-", "--json" }, "sdtfit: - (standard input) can be given only once\n" },
        { { "compare", "rating", kExample, "-" },
          "sdtfit: compare reads files, not standard input (-): save the data to a file first\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        // Made here and not through SdtfitReading, because the check of in_avail below needs the
        // redirected buffer still in place after the call. Each case starts with the full input.
        StandardInputFrom redirect(input);
        const SdtfitResult r = Sdtfit(c.args);
        EXPECT_EQ(r.status, ExitNoAnalysis);
        EXPECT_TRUE(r.err.starts_with("usage: sdtfit")) << r.err;
        EXPECT_NE(r.err.find(c.problem), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        // The count of characters still waiting equals the whole input, which proves that not one
        // was consumed.
        EXPECT_EQ(std::cin.rdbuf()->in_avail(), static_cast<std::streamsize>(input.size()));
    }
}

TEST(SdtfitVersionOption, PrintsTheVersionAndNothingElse)
{
    const SdtfitResult r = Sdtfit({ "--version" });
    EXPECT_EQ(r.status, ExitReportComplete);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "sdtfit " + std::string(SdtfitVersion()) + "\n");
    // regex_match must cover the whole string, so a suffix after the three numbers would fail.
    EXPECT_TRUE(std::regex_match(std::string(SdtfitVersion()), std::regex(R"(\d+\.\d+\.\d+)")))
        << SdtfitVersion();
    // The help names it, so the manual page generated from the help does too.
    EXPECT_NE(Sdtfit({ "--help" }).out.find("  --version "), std::string::npos);
}

} // namespace
