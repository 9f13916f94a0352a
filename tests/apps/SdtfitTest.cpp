/*
 * Checks sdtfit's rating command from end to end: which model is fitted, the full report, where
 * failures are printed and with which status, and how the bytes of a title come through. Most
 * tests write a small table with the SdtfitFiles fixture, run Sdtfit on it and compare the
 * captured output and error text. One test leaves the program aside and checks the escaping meant
 * for a terminal on its own.
 */
#include "apps/sdtfit/TerminalOutput.h"
#include "tests/apps/SdtfitTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kExample = SDT_EXAMPLES_DIR "/rating-example.in";

TEST_F(SdtfitFiles, ModelFollowsTheMarkerUnlessOverridden)
{
    struct Case {
        const char* name;
        std::vector<std::string_view> options;
        std::string count;
        const char* model;
    };
    const Case cases[] = {
        { "no marker: unequal", {}, "6", "Fitting unequal variance model" },
        { "marker: equal", {}, "6 equal", "Fitting equal variance model" },
        { "--unequal overrides the marker",
          { "--unequal" },
          "6 equal",
          "Fitting unequal variance model" },
        { "--equal overrides no marker", { "--equal" }, "6", "Fitting equal variance model" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // args holds only views, so this string has to be declared outside it and outlive the
        // call.
        const std::string file
            = Write("data.in",
                    "T\r\n" + c.count + "\r\n166 161 138 128 63 43 \r\n47 65 66 92 136 294 \r\n");
        std::vector<std::string_view> args { "rating", file };
        args.insert(args.end(), c.options.begin(), c.options.end());
        const SdtfitResult r = Sdtfit(args);
        EXPECT_EQ(r.status, ExitReportComplete);
        EXPECT_EQ(r.err, "");
        // The line breaks on both sides make the model's name match a whole line of the report.
        EXPECT_NE(r.out.find(std::string("\n") + c.model + "\n"), std::string::npos);
    }
}

TEST_F(SdtfitFiles, ShippedExamplePrintsTheWholeReport)
{
    const SdtfitResult r = Sdtfit({ "rating", kExample });
    EXPECT_EQ(r.status, ExitReportComplete);
    // 95 characters are the first two lines: 50 and a line break, then 43 and a line break.
    EXPECT_EQ(r.out.substr(0, 95), "Signal Detection analysis of detection rating data\n"
                                   "Example from Chapter 5 of Corvash: Velmarra\n");
    EXPECT_TRUE(r.out.ends_with("  Degrees of freedom:     3\n"));
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 45);
}

TEST_F(SdtfitFiles, FailuresGoToStandardErrorWithTheirStatus)
{
    struct Case {
        const char* name;
        std::string bytes;
        int status;
        const char* message;
        // Lines of the report already printed when the failure came. In these cases ExitRunFailed
        // goes with a report that was begun, and ExitNoAnalysis with no output at all.
        std::size_t outLines;
    };
    const Case cases[] = {
        { "bad cell", "T\r\n2\r\n1 x\r\n3 4\r\n", ExitRunFailed,
          "Frequency cells must be integers\n", 6 },
        { "arithmetic fault, with the period", "T\r\n3\r\n20 3 7\r\n0 0 0\r\n", ExitRunFailed,
          "Invalid floating point operation.\n", 6 },
        { "negative count", "T\r\n-1\r\n", ExitRunFailed, "Range check error.\n", 3 },
        { "count not an integer", "T\r\nsix\r\n", ExitNoAnalysis,
          "Number of tables must be an integer\n", 0 },
        { "file ends after the title", "T\r\n", ExitNoAnalysis,
          "Number of tables must be an integer\n", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = Write("case.in", c.bytes);
        const SdtfitResult r = Sdtfit({ "rating", file });
        EXPECT_EQ(r.status, c.status);
        // Compared in full, so the final period is part of the message: some messages have one and
        // some do not.
        EXPECT_EQ(r.err, "sdtfit: " + file + ": " + c.message);
        EXPECT_EQ(static_cast<std::size_t>(std::count(r.out.begin(), r.out.end(), '\n')),
                  c.outLines);
    }
}

TEST_F(SdtfitFiles, UnreadableFilesAndWrongUsage)
{
    const SdtfitResult missing = Sdtfit({ "rating", (dir_ / "nope.in").string() });
    EXPECT_EQ(missing.status, ExitNoAnalysis);
    EXPECT_TRUE(missing.err.ends_with(": File not found.\n")) << missing.err;
    EXPECT_EQ(missing.out, "");

    const SdtfitResult directory = Sdtfit({ "rating", dir_.string() });
    EXPECT_EQ(directory.status, ExitNoAnalysis);
    EXPECT_TRUE(directory.err.ends_with(": File access denied.\n")) << directory.err;

    // Among these, two files are refused because the plain report takes one; the same command
    // accepts several with --csv or --json. The views refer to literals and kExample, so copying
    // each list is enough.
    for (std::vector<std::string_view> args : std::vector<std::vector<std::string_view>> {
             {},
             { "rating" },
             { "ratings", kExample },
             { "rating", kExample, "--equal", "--unequal" },
             { "rating", kExample, kExample },
             { "rating", kExample, "--bogus" },
             // A flag is set by being there; a value would read as if it could unset it.
             { "rating", kExample, "--equal=false" },
             { "rating", kExample, "--csv=0" },
             { "rating", kExample, "--details=true" } }) {
        const SdtfitResult r = Sdtfit(args);
        EXPECT_EQ(r.status, ExitNoAnalysis);
        EXPECT_TRUE(r.err.starts_with("usage: sdtfit")) << r.err;
        // Wrong usage prints its help to standard error only, while --help below prints it to
        // standard output and succeeds.
        EXPECT_EQ(r.out, "");
    }
    const SdtfitResult help = Sdtfit({ "--help" });
    EXPECT_EQ(help.status, ExitReportComplete);
    EXPECT_TRUE(help.out.starts_with("usage: sdtfit"));
}

TEST(SdtfitTerminal, ControlCharactersAreShownEscaped)
{
    // The escape character, tab, bell and delete become visible \x codes, so "\x1b[2J" cannot
    // clear the screen. The line feed and the byte e9 stay as they are.
    EXPECT_EQ(EscapeForTerminal("Caf\xe9 \x1b[2J\tbell\x07 del\x7f\n"),
              "Caf\xe9 \\x1b[2J\\x09bell\\x07 del\\x7f\n");
    std::ostringstream out;
    TerminalEscapingBuffer escaping(out.rdbuf());
    std::ostream terminal(&escaping);
    // The carriage return is escaped although the line feed after it passes, so a Windows line end
    // shows as \x0d and still breaks the line.
    terminal << "title\r\n" << 'x' << '\x01';
    // Pushes on whatever may still be held back before out is read.
    terminal.flush();
    EXPECT_EQ(out.str(), "title\\x0d\nx\\x01");
}

TEST_F(SdtfitFiles, TitleBytesAndTheDecimalSeparatorPassThrough)
{
    // Mixes a lone e9 byte, a valid UTF-8 pair, control characters and percent signs. "%d %f"
    // would be altered if the title were ever used as a format string. RunSdtfit must return all
    // of it unescaped.
    const std::string title = "Caf\xe9 \xc3\xa9 \t\x01 50%d %f";
    const std::string file = Write("t.in", title + "\r\n2 equal\r\n70 30\r\n35 65\r\n");
    const SdtfitResult r = Sdtfit({ "rating", file }, ',');
    EXPECT_EQ(r.status, ExitReportComplete);
    // The first line takes positions 0 to 49 and its line break is at 50, so the search from 51
    // finds the end of the title.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n', 51)),
              "Signal Detection analysis of detection rating data\n" + title);
    // 70 of 100 and 35 of 100 trials, with the comma passed as separator.
    EXPECT_NE(r.out.find("   1       70   0,700      35   0,350\n"), std::string::npos);
}

} // namespace
