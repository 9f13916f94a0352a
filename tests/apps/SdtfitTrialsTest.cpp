// sdtfit PROGRAM --trials FILE: a trial file counted into tables, then everything sdtfit does
// with data files (the counts themselves are checked against collections.Counter in
// tests/shell/TrialCountsTest.cpp).
#include "analyses/Analyses.h"
#include "apps/sdtfit/SdtfitTrials.h"
#include "tests/apps/SdtfitTestSupport.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// The build supplies the directories as macros. The bare file names matter as well: the titles of
// counted tables begin with them, so renaming a fixture breaks expected texts below.
const std::string kPsychoPy = std::string(SDT_TRIALS_DIR) + "/psychopy-style.csv";
const std::string kJsPsych = std::string(SDT_TRIALS_DIR) + "/jspsych-style.csv";
const std::string kExample = std::string(SDT_EXAMPLES_DIR) + "/trials-example.csv";

// The result holds views, not copies, so `file` and the texts behind `more` must outlive the
// vector. The calls below pass constants, literals and locals and hand the vector straight to
// Sdtfit, so the views stay valid for the whole run.
std::vector<std::string_view> Rating(const std::string& file,
                                     std::initializer_list<std::string_view> more = {})
{
    std::vector<std::string_view> args { "rating", "--trials", file, "--stimulus",
                                         "target_present", "--signal", "1", "--rating",
                                         "confidence.response" };
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Views again, with the same lifetimes as in Rating. Two words appear twice in different roles:
// "--signal" takes the value "signal" from column stim_type, and "--condition" takes the column
// named condition. "--yes j" gives the response value that counts as a yes.
std::vector<std::string_view> Conditions(std::initializer_list<std::string_view> more = {})
{
    std::vector<std::string_view> args { "conditions", "--trials", kJsPsych, "--stimulus",
                                         "stim_type", "--signal", "signal", "--response",
                                         "response", "--yes", "j", "--condition", "condition" };
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Counts line feeds, so text after the last one would not be counted as a line.
std::size_t Lines(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

using SdtfitTrials = SdtfitFiles;

TEST_F(SdtfitTrials, OneTableGivesTheReportOfItsDataFile)
{
    // The counts of participant P02 as a data file (TrialCountsTest has them from Counter).
    const std::string data = Write("p02.in", "psychopy-style.csv: participant P02\r\n6\r\n"
                                             "3 6 2 5 3 0\r\n1 3 3 5 2 6\r\n");
    // The title is the one that counting gives this table, so the two reports can agree to the
    // letter. The counts add up to the 39 trials of the heading: 3+6+2+5+3+0 = 19 and 1+3+3+5+2+6
    // = 20.
    const SdtfitResult fromFile = Sdtfit({ "rating", data });
    const SdtfitResult fromTrials
        = Sdtfit(Rating(kPsychoPy, { "--by", "participant", "--details" }));
    EXPECT_EQ(fromTrials.status, ExitReportComplete) << fromTrials.err;
    // Each table's report comes under a line that names its group.
    const std::size_t at = fromTrials.out.find("=== participant P02 (39 trials) ===\n");
    ASSERT_NE(at, std::string::npos) << fromTrials.out;
    EXPECT_NE(fromTrials.out.find("=== participant P01 (39 trials) ===\n"), std::string::npos);
    // Searching from `at` keeps P01's report out of the match. The data file's whole output must
    // occur unbroken, although this run also asked for --details, so the details may not be mixed
    // into the report's own text.
    EXPECT_NE(fromTrials.out.find(fromFile.out, at), std::string::npos);
    EXPECT_NE(fromTrials.out.find("Details"), std::string::npos);
    // The rows left out for a missing value are said on standard error.
    EXPECT_NE(fromTrials.err.find("Skipped 9 rows with a missing value: 6 in \"target_present\", "
                                  "3 in \"confidence.response\"."),
              std::string::npos)
        << fromTrials.err;
}

TEST_F(SdtfitTrials, CsvHasTheGroupColumnsFirstAndJsonTheGroup)
{
    const SdtfitResult csv = Sdtfit(Conditions({ "--by", "subject", "--csv", "--equal" }));
    EXPECT_EQ(csv.status, ExitReportComplete) << csv.err;
    // The header and a row for each of the two subjects.
    EXPECT_EQ(Lines(csv.out), 3u);
    // With position 0, rfind can match at the very start or not at all, which makes this a "starts
    // with" test.
    EXPECT_EQ(csv.out.rfind("subject,file,title,program,model,status,count,", 0), 0u) << csv.out;
    // The leading line feed pins the match to the start of a row. The file column keeps the path
    // as it was given, while the title uses the bare file name followed by the group.
    EXPECT_NE(csv.out.find("\na91qz," + kJsPsych + ",jspsych-style.csv: subject a91qz,conditions,"
                           "equal,complete,2,"),
              std::string::npos)
        << csv.out;

    const SdtfitResult json = Sdtfit(Conditions({ "--by", "subject", "--json", "--equal" }));
    EXPECT_EQ(json.status, ExitReportComplete) << json.err;
    // JSON output has no header, so two subjects give two lines. Each line is an object of its own
    // and the output as a whole is not one document, which is why just the part before the first
    // line feed is parsed below.
    ASSERT_EQ(Lines(json.out), 2u);
    const nlohmann::json first = nlohmann::json::parse(json.out.substr(0, json.out.find('\n')));
    EXPECT_EQ(first["file"], kJsPsych);
    EXPECT_EQ(first["group"]["subject"], "a91qz");
    EXPECT_EQ(first["count"], 2);
    EXPECT_EQ(first["model"], "equal");
    // The cells are the counted trials: high contrast 5 5 2 10, low contrast 6 2 9 5.
    EXPECT_EQ(first["trials"], 44);
}

TEST_F(SdtfitTrials, SummaryOfTheWorkedExample)
{
    // The README's worked example.
    const SdtfitResult r = Sdtfit(Rating(kExample, { "--by", "participant", "--summary" }));
    EXPECT_EQ(r.status, ExitReportComplete) << r.err;
    EXPECT_NE(r.out.find("Files: 6; fitted: 6; failed: 0; not converged: 0; no finite maximum: 0"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Inverse-variance weighted mean of d(a) over 6 fits"), std::string::npos);
    // A summary is a single object for all six files, so here the whole output is parsed, not its
    // first line.
    const SdtfitResult json = Sdtfit(Rating(kExample, { "--by", "participant", "--summary",
                                                        "--json" }));
    EXPECT_EQ(nlohmann::json::parse(json.out)["fitted"], 6);
}

TEST_F(SdtfitTrials, CompareTheLevelsOfAColumn)
{
    // --compare-by splits the trials into the tables of one comparison, here a table per subject,
    // numbered in the report. --by, used further down, instead repeats the whole comparison for
    // each of its groups.
    const SdtfitResult r = Sdtfit({ "compare", "conditions", "--trials", kJsPsych, "--stimulus",
                                    "stim_type", "--signal", "signal", "--response", "response",
                                    "--yes", "j", "--compare-by", "subject", "--equal" });
    EXPECT_EQ(r.status, ExitReportComplete) << r.err;
    EXPECT_NE(r.out.find("1. subject a91qz"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2. subject s7f3k"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Test of one curve against a curve per table"), std::string::npos);

    // Per group of --by: a comparison each, its CSV rows with the group first.
    const SdtfitResult csv
        = Sdtfit({ "compare", "rating", "--trials", kPsychoPy, "--stimulus", "target_present",
                   "--signal", "1", "--response", "key_resp.keys", "--yes", "y", "--compare-by",
                   "session", "--by", "participant", "--csv", "--equal" });
    // One session each: nothing to compare, said for each participant.
    EXPECT_EQ(csv.status, ExitRunFailed);
    // The message names the --by group first and then the column that failed to split it. The
    // status is ExitRunFailed, not the ExitNoAnalysis that wrong usage gets.
    EXPECT_NE(csv.err.find("participant P01, only one level of session: nothing to compare"),
              std::string::npos)
        << csv.err;
}

TEST_F(SdtfitTrials, WriteTablesSavesDataFilesTheProgramsLoad)
{
    // Nothing in this test creates the folder; the run is expected to do so.
    const std::string folder = (dir_ / "tables").string();
    const SdtfitResult r = Sdtfit(Rating(kPsychoPy, { "--by", "participant", "--write-tables",
                                                      folder }));
    EXPECT_EQ(r.status, ExitReportComplete) << r.err;
    // An exact match: with --write-tables standard output holds a line per saved file and no
    // reports. File names are made of the group's value and the program's name.
    EXPECT_EQ(r.out, folder + "/P01.rating.in: 39 trials (participant P01)\n" + folder
                         + "/P02.rating.in: 39 trials (participant P02)\n" + folder
                         + "/P10.rating.in: 39 trials (participant P10)\n");
    // Binary mode keeps the CR LF line ends from being translated, so the comparison is of the
    // bytes on disk.
    std::ifstream in(folder + "/P02.rating.in", std::ios::binary);
    std::stringstream saved;
    saved << in.rdbuf();
    // Saving puts a blank after each count, the last of a row included, hence "0 \r\n". The
    // hand-written P02 file in the first test has no such blank and loads as well.
    EXPECT_EQ(saved.str(), "psychopy-style.csv: participant P02\r\n6\r\n3 6 2 5 3 0 \r\n"
                           "1 3 3 5 2 6 \r\n");
    // The saved file is a data file like any other.
    EXPECT_EQ(Sdtfit({ "rating", folder + "/P02.rating.in" }).status, ExitReportComplete);
}

// A title is one line, as the window's title field makes it: a group's value with a line break
// (or the Ctrl+Z at which a data file ends) gives a title with a space there, so the saved file
// reads back as the table that was counted. A file name that is not UTF-8 is read as
// Windows-1252 in it, as the values are.
TEST_F(SdtfitTrials, WrittenTablesReadBackWhateverTheValuesHold)
{
    // The byte E9 is Windows-1252 for an accented e and is not valid UTF-8 before an "s"; the
    // titles below must hold it as C3 A9. The quoted values carry a line feed, a CR LF and a lone
    // CR, so one trial can span two lines of the file. The last group has the byte 1A unquoted.
    const std::string file = Write("lin\xe9s.csv",
                                   "stim,r,who\n"
                                   "s,1,\"a\nb\"\ns,2,\"a\nb\"\nn,1,\"a\nb\"\n"
                                   "s,2,\"c\r\nd\"\nn,1,\"c\r\nd\"\nn,2,\"c\r\nd\"\n"
                                   "s,1,\"e\rf\"\nn,2,\"e\rf\"\n"
                                   "s,2,g\x1ah\nn,1,g\x1ah\n");
    const std::string folder = (dir_ / "tables").string();
    const SdtfitResult r
        = Sdtfit({ "rating", "--trials", file, "--stimulus", "stim", "--signal", "s", "--rating",
                   "r", "--by", "who", "--write-tables", folder });
    EXPECT_EQ(r.status, ExitReportComplete) << r.err;
    // Each entry is a file name stem and the exact bytes: title, number of levels, noise row,
    // signal row. For "a b" the trials are s 1, s 2 and n 1, so noise is 1 0 and signal 1 1. A CR
    // LF becomes two underscores in the file name, one per character, but a single space in the
    // title.
    const std::vector<std::pair<std::string, std::string>> expected {
        { "a_b", "lin\xc3\xa9s.csv: who a b\r\n2\r\n1 0 \r\n1 1 \r\n" },
        { "c__d", "lin\xc3\xa9s.csv: who c d\r\n2\r\n1 1 \r\n0 1 \r\n" },
        { "e_f", "lin\xc3\xa9s.csv: who e f\r\n2\r\n0 1 \r\n1 0 \r\n" },
        { "g_h", "lin\xc3\xa9s.csv: who g h\r\n2\r\n1 0 \r\n0 1 \r\n" },
    };
    for (const auto& [name, bytes] : expected) {
        const std::string path = folder + "/" + name + ".rating.in";
        std::ifstream in(path, std::ios::binary);
        std::stringstream saved;
        saved << in.rdbuf();
        EXPECT_EQ(saved.str(), bytes) << path;
        const SdtfitResult back = Sdtfit({ "rating", path, "--json" });
        EXPECT_EQ(back.status, ExitReportComplete) << back.err;
        const nlohmann::json j = nlohmann::json::parse(back.out);
        // The expected title is the text before the first CR. Had a line break survived in it, the
        // rest of the title would have been read as the count.
        EXPECT_EQ(j["title"], bytes.substr(0, bytes.find('\r')));
        EXPECT_EQ(j["count"], 2);
    }
}

TEST_F(SdtfitTrials, BadInputNamesTheLineAndColumnAndLosesNothingElse)
{
    const std::string bad = Write("bad.csv", "p,stim,r\n1,s,3\n1,n\n1,n,2\n2,s,9\n2,n,1\n2,s,2\n");
    const SdtfitResult r = Sdtfit({ "rating", "--trials", bad, "--stimulus", "stim", "--signal",
                                    "s", "--rating", "r", "--levels", "1,2,3", "--by", "p",
                                    "--csv" });
    // Both groups are written; the rows left out are named and make the status 1.
    EXPECT_EQ(r.status, ExitRunFailed);
    // The header and both groups: a bad row costs its own trial, not its group's table.
    EXPECT_EQ(Lines(r.out), 3u);
    EXPECT_NE(r.err.find("sdtfit: " + bad + ": Left out 2 rows that could not be used:\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("line 3, column 3 (\"r\"): 2 fields where the header (line 1) has 3"),
              std::string::npos);
    EXPECT_NE(r.err.find("line 5, column 3 (\"r\"): \"9\" is not one of the rating's levels "
                         "\"1\", \"2\", \"3\""),
              std::string::npos);

    // Unlike the bad rows above, these faults leave nothing to analyse, so the status is
    // ExitNoAnalysis and standard output stays empty. The NUL case needs its explicit length,
    // since a string built from a plain literal would stop at the NUL: 9 characters of header, 4
    // of "1,s," and one NUL make 14.
    for (const auto& [bytes, message] :
         std::vector<std::pair<std::string, std::string>> {
             { "", "line 1: the file is empty" },
             { "p,stim,r\n", "line 2: no trials: the file has its header (line 1)" },
             { std::string("p,stim,r\n1,s,\0\0", 14), "line 2, column 3 (\"r\"): a NUL byte" },
             { "p,stim,r\n1,s,1\n1,n,2\n1,x,1\n", "line 4, column 2 (\"stim\"): a third level" } }) {
        const std::string file = Write("in.csv", bytes);
        const SdtfitResult failed = Sdtfit({ "rating", "--trials", file, "--stimulus", "stim",
                                             "--signal", "s", "--rating", "r" });
        EXPECT_EQ(failed.status, ExitNoAnalysis) << message;
        EXPECT_EQ(failed.out, "");
        // The message must open standard error, so no other complaint may come before it.
        EXPECT_EQ(failed.err.rfind("sdtfit: " + file + ": " + message, 0), 0u) << failed.err;
    }
    const SdtfitResult missing = Sdtfit({ "rating", "--trials", (dir_ / "none.csv").string(),
                                          "--stimulus", "s", "--signal", "1", "--rating", "r" });
    EXPECT_EQ(missing.status, ExitNoAnalysis);
    EXPECT_NE(missing.err.find("File not found."), std::string::npos);
}

TEST_F(SdtfitTrials, WrongUsage)
{
    // Neither t.csv nor x.in is created here, so each problem must be found from the options
    // alone, before a missing file is reported. The views point at literals, which outlive the
    // loop.
    for (const auto& [args, problem] :
         std::vector<std::pair<std::vector<std::string_view>, std::string>> {
             { { "rating", "--trials", "t.csv", "--rating", "r" },
               "--trials needs --stimulus COL and --signal VALUE" },
             { { "rating", "--trials", "t.csv", "--stimulus", "s", "--signal", "1" },
               "--trials needs --rating COL, or --response COL with --yes VALUE" },
             { { "conditions", "--trials", "t.csv", "--stimulus", "s", "--signal", "1",
                 "--rating", "r" },
               "a conditions table counts yes and no responses" },
             { { "rating", "--trials", "t.csv", "--stimulus", "s", "--signal", "1", "--rating",
                 "r", "--condition", "c" },
               "a rating table has no conditions: --by c makes a table per condition" },
             { { "rating", "x.in", "--stimulus", "s" },
               "--stimulus, --rating and the other mapping options need --trials FILE" },
             { { "rating", "x.in", "--trials", "t.csv", "--stimulus", "s", "--signal", "1",
                 "--rating", "r" },
               "--trials FILE takes the place of data files, not x.in" },
             { { "rating", "--trials", "t.csv", "--stimulus", "s", "--signal", "1", "--rating",
                 "r", "--write-tables", "d", "--csv" },
               "--write-tables writes the tables only" },
             { { "compare", "rating", "--trials", "t.csv", "--stimulus", "s", "--signal", "1",
                 "--rating", "r" },
               "--trials needs --compare-by COL" } }) {
        const SdtfitResult r = Sdtfit(args);
        EXPECT_EQ(r.status, ExitNoAnalysis) << problem;
        EXPECT_NE(r.err.find("sdtfit: " + problem), std::string::npos) << r.err;
    }
    // Values may follow "=".
    const SdtfitResult equals = Sdtfit({ "rating", "--trials=" + kPsychoPy,
                                         "--stimulus=target_present", "--signal=1",
                                         "--rating=confidence.response", "--by=participant",
                                         "--summary" });
    EXPECT_EQ(equals.status, ExitReportComplete) << equals.err;
}

TEST_F(SdtfitTrials, InterruptedCountingWritesNothing)
{
    // What Ctrl+C does (main.cpp sets the flag): the counting stops and says so.
    const AnalysisKind& kind = *FindAnalysisKind("rating");
    TrialOptions options;
    options.stimulus = "target_present";
    options.signal = "1";
    options.rating = "confidence.response";
    const TrialMappingResult mapping = MakeTrialMapping(kind, options);
    // The mapping is dereferenced below, so a failure here has to end the test.
    ASSERT_TRUE(mapping.mapping);
    std::ostringstream err;
    TrialTablesRead read;
    {
        // ReadTrialTables clears the flag as it starts: set it from the progress instead, as
        // the signal would arrive while counting.
        const std::string big = [] {
            std::string bytes = "target_present,confidence.response\n";
            // Two million trials, about 8 MB, so that counting lasts long enough for the other
            // thread to see it under way. A much smaller file could be finished between two looks
            // at the flag, and the thread would then wait without end.
            for (int i = 0; i < 1000000; ++i)
                bytes += "1,3\n0,2\n";
            return bytes;
        }();
        const std::string file = Write("big.csv", big);
        // Waits for counting to be under way before setting the flag; set any earlier, it could be
        // cleared again by the start of ReadTrialTables. The wait has no time limit, so it relies
        // on that mark being raised and seen.
        std::thread interrupt([] {
            while (!TrialCountingUnderWay().load())
                std::this_thread::yield();
            TrialCountingInterrupted() = true;
        });
        read = ReadTrialTables(kind, file, *mapping.mapping, err, false);
        // A std::thread destroyed while still joinable ends the whole program, so the join comes
        // before the block closes.
        interrupt.join();
    }
    EXPECT_TRUE(read.cancelled);
    // Trials counted before the stop must not come out as tables, since they would look like
    // complete ones.
    EXPECT_TRUE(read.tables.empty());
    EXPECT_NE(err.str().find("counting stopped (Ctrl+C): nothing was written"), std::string::npos);
    // The mark must be taken down on the cancelled path too. The interrupt flag may stay set, as
    // the next read clears it.
    EXPECT_FALSE(TrialCountingUnderWay().load());
}

} // namespace
