/*
 * Drives the metad command of sdtfit from end to end: small count tables are written to files,
 * Sdtfit runs with a command line, and the returned status, output and error text are compared
 * with reference values. The fixture writes the same four tables before each test, so tests share
 * inputs but no results. Text reports are split into lines and searched for exact rows, while JSON
 * is parsed and its estimates are compared within 1e-6. Exact rows and messages pin wording and
 * column spacing too, so a change to the report layout has to be made here as well.
 */
#include "tests/apps/SdtfitTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The references of tests/fit/MetaDPrimeTest.cpp, through the command line.
class SdtfitMetaD : public SdtfitFiles {
protected:
    void SetUp() override
    {
        // The override replaces the base fixture's SetUp, which therefore has to be called
        // explicitly, and before the first Write.
        SdtfitFiles::SetUp();
        public_ = Write("public.in", "One observer\r\n8\r\n52 32 35 37 26 12 4 2\r\n"
                                     "2 5 15 22 33 38 40 45\r\n");
        liberal_ = Write("liberal.in", "Liberal\r\n6\r\n25 20 15 40 30 20\r\n5 8 12 35 50 60\r\n");
        // Noise has no counts in the top two categories and signal none in the bottom two, so
        // every wrong response falls at the lowest confidence. That leaves meta-d' without a
        // finite maximum.
        perfect_ = Write("perfect.in", "Perfect\r\n6\r\n30 20 10 8 0 0\r\n0 0 6 10 20 30\r\n");
        odd_ = Write("odd.in", "Odd\r\n5\r\n1 2 3 4 5\r\n5 4 3 2 1\r\n");
    }

    // Paths as returned by Write. Tests pass them as arguments and expect them unchanged in
    // messages and CSV rows.
    std::string public_, liberal_, perfect_, odd_;
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops the newline and yields no extra empty line after a final one, so the size
    // checks below count real rows. A last line without a newline would still be counted.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// sdtfit metad public.in --pad prints the public implementation's numbers.
TEST_F(SdtfitMetaD, PaddedReportGivesThePublicNumbers)
{
    const SdtfitResult r = Sdtfit({ "metad", public_, "--pad" });
    EXPECT_EQ(r.status, ExitReportComplete);
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = Lines(r.out);
    auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    // Eight categories split into two responses of N = 4 levels, so the padding is 1/(2 * 4) =
    // 0.125. The first cells, 52 and 2, become 52.125 and 2.125 in the row checked next.
    EXPECT_TRUE(has("Padding: 0.1250 added to every cell (1/(2N), N = 4 confidence levels)."))
        << r.out;
    EXPECT_TRUE(has("     1  noise              4   52.125    2.125")) << r.out;
    EXPECT_TRUE(has("  d'                1.535")) << r.out;
    EXPECT_TRUE(has("  meta-d'          1.634   1.216 to 2.039")) << r.out;
    // The ratio is meta-d' over d', 1.634 / 1.535 = 1.064, and the difference below is 1.634 -
    // 1.535 = 0.099.
    EXPECT_TRUE(has("  M-ratio          1.064   0.761 to 1.431")) << r.out;
    EXPECT_TRUE(has("  M-diff           0.099")) << r.out;
}

// An odd table is a failed run, whereas bad usage or a missing file ends with ExitNoAnalysis.
TEST_F(SdtfitMetaD, RefusesAnOddTableAndWrongUsage)
{
    const SdtfitResult odd = Sdtfit({ "metad", odd_ });
    EXPECT_EQ(odd.status, ExitRunFailed);
    EXPECT_EQ(odd.out, "");
    EXPECT_EQ(odd.err, "sdtfit: " + odd_
                           + ": Meta-d' needs an even number of categories: the table must split "
                             "at its middle into the two responses, each with the same number of "
                             "confidence levels, and 5 categories do not split evenly.\n");

    const SdtfitResult several = Sdtfit({ "metad", public_, liberal_ });
    EXPECT_EQ(several.status, ExitNoAnalysis);
    EXPECT_NE(several.err.find("several files need --json, --csv or --summary"), std::string::npos);
    // The switch takes no value, so even a plausible one is refused.
    EXPECT_EQ(Sdtfit({ "metad", public_, "--pad=1" }).status, ExitNoAnalysis);
    EXPECT_EQ(Sdtfit({ "metad", public_, "--json", "--csv" }).status, ExitNoAnalysis);
    EXPECT_EQ(Sdtfit({ "metad" }).status, ExitNoAnalysis);
    const SdtfitResult missing = Sdtfit({ "metad", "no-such-file.in" });
    EXPECT_EQ(missing.status, ExitNoAnalysis);
    EXPECT_EQ(missing.err, "sdtfit: no-such-file.in: File not found.\n");
}

// A table whose estimate lies at infinity: the report is complete and says why, standard error
// gets one line, and the exit status stays 0.
TEST_F(SdtfitMetaD, NoFiniteMaximumIsSaidOnStandardError)
{
    const SdtfitResult r = Sdtfit({ "metad", perfect_ });
    EXPECT_EQ(r.status, ExitReportComplete);
    EXPECT_TRUE(r.err.starts_with("sdtfit: " + perfect_
                                  + ": no finite maximum: the likelihood keeps rising as meta-d' "
                                    "runs off to infinity;"))
        << r.err;
    // Only the beginning and end of the message are pinned; the text between them may vary.
    EXPECT_TRUE(r.err.ends_with("; --pad gives a finite estimate\n")) << r.err;
    EXPECT_NE(r.out.find("Padding every cell with 1/(2N) (--pad) gives a finite estimate."),
              std::string::npos);
    EXPECT_EQ(Sdtfit({ "metad", perfect_, "--pad" }).err, "");
}

TEST_F(SdtfitMetaD, JsonAndCsvOfABatch)
{
    const SdtfitResult json = Sdtfit({ "metad", public_, liberal_, perfect_, odd_, "--json" });
    // The odd table alone makes the batch fail. The other files still get their documents, one per
    // line in argument order, which is why docs[2] is perfect_ and docs[3] is odd_.
    EXPECT_EQ(json.status, ExitRunFailed);
    const std::vector<std::string> docs = Lines(json.out);
    ASSERT_EQ(docs.size(), 4u);
    const auto first = nlohmann::json::parse(docs[0]);
    EXPECT_EQ(first["program"], "metad");
    EXPECT_EQ(first["levels"], 4);
    EXPECT_NEAR(first["d_prime"].get<double>(), 1.544386, 1e-6);
    EXPECT_NEAR(first["meta_d"]["estimate"].get<double>(), 1.653849, 1e-6);
    EXPECT_EQ(first["meta_d"]["profile_lower_kind"], "found");
    // Eight categories have 8 - 1 = 7 boundaries, and four confidence levels give 4 - 1 = 3
    // observed ROC points.
    EXPECT_EQ(first["criteria"].size(), 7u);
    EXPECT_EQ(first["type2_roc"]["signal"]["observed"].size(), 3u);
    const auto perfect = nlohmann::json::parse(docs[2]);
    EXPECT_EQ(perfect["finite_maximum"], false);
    // The estimate is null here, so a reader has to test for that before asking for a double.
    EXPECT_TRUE(perfect["meta_d"]["estimate"].is_null());
    const auto odd = nlohmann::json::parse(docs[3]);
    EXPECT_EQ(odd["status"], "failed");
    EXPECT_EQ(odd["exit_status"], 1);

    const SdtfitResult csv = Sdtfit({ "metad", public_, liberal_, "--csv", "--pad" });
    EXPECT_EQ(csv.status, ExitReportComplete);
    const std::vector<std::string> rows = Lines(csv.out);
    // One header plus one row per file; the assertion stops the test before rows are indexed.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[0].starts_with("file,title,status,count,levels,padding,hit_rate,"));
    EXPECT_TRUE(rows[1].starts_with(public_ + ",One observer,complete,8,4,0.125,")) << rows[1];
}

TEST_F(SdtfitMetaD, SummaryOfABatch)
{
    const SdtfitResult r = Sdtfit({ "metad", public_, liberal_, perfect_, "--summary" });
    EXPECT_EQ(r.status, ExitReportComplete);
    // The perfect table is counted separately and left out of the statistics, hence n = 2. For d',
    // the mean is (0.796 + 1.544) / 2 = 1.170 and the SD, with divisor n - 1, is 0.748 / sqrt(2) =
    // 0.529.
    EXPECT_EQ(r.out, "Files: 3; fitted: 2; failed: 0; no finite estimate: 1\n"
                     "\n"
                     "Over the fitted files (meta-d' by maximum likelihood):\n"
                     "     Estimate     n      Mean        SD    Median       Min       Max\n"
                     "           d'     2     1.170     0.529     1.170     0.796     1.544\n"
                     "      meta-d'     2     1.226     0.604     1.226     0.799     1.654\n"
                     "      M-ratio     2     1.038     0.047     1.038     1.004     1.071\n"
                     "       M-diff     2     0.056     0.075     0.056     0.003     0.109\n");
    const SdtfitResult json = Sdtfit({ "metad", public_, liberal_, "--summary", "--json" });
    const auto doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc["fitted"], 2);
    // The larger of the two estimates is that of public_, the same value its own JSON document
    // gives.
    EXPECT_NEAR(doc["estimates"]["meta_d"]["max"].get<double>(), 1.653849, 1e-6);
}

} // namespace
