#include "SdtfitTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

class SdtfitDetails : public SdtfitFiles { };

const std::string kRating = SDT_EXAMPLES_DIR "/rating-example.in";
const std::string kConditions = SDT_EXAMPLES_DIR "/conditions-example.in";

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool HasLine(const std::string& text, const std::string& line)
{
    const std::vector<std::string> lines = Lines(text);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The fields of a CSV line without quoted commas.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == ',')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

TEST_F(SdtfitDetails, DetailsFollowTheReportUnchanged)
{
    struct Case { const char* name; std::string program, file; std::vector<std::string_view> options; };
    const Case cases[] = {
        { "rating, unequal", "rating", kRating, {} },
        { "rating, equal", "rating", kRating, { "--equal" } },
        { "conditions, unequal", "conditions", kConditions, {} },
        { "conditions, equal", "conditions", kConditions, { "--equal" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string_view> args { c.program, c.file };
        args.insert(args.end(), c.options.begin(), c.options.end());
        const SdtfitResult plain = Sdtfit(args);
        args.push_back("--details");
        const SdtfitResult details = Sdtfit(args);
        EXPECT_EQ(details.status, ExitReportComplete);
        EXPECT_EQ(details.err, "");
        ASSERT_TRUE(details.out.starts_with(plain.out));
        EXPECT_TRUE(details.out.substr(plain.out.size()).starts_with("\nDetails\n"));
    }
}

// The worked example's details, against the recorded reference values (see
// RatingDetailsTest.cpp), in the columns and with the decimal separator of the report.
TEST_F(SdtfitDetails, DetailsOfTheWorkedExample)
{
    const SdtfitResult r = Sdtfit({ "rating", kRating, "--details" });
    const char* lines[] = {
        "               Estimate  Std. error     95% interval",
        "      Delta M     1.325      0.0843      1.160    1.490",
        "      Sigma s     1.361      0.0788      1.207    1.516",
        "ROC area A(z)     0.784      0.0124      0.759    0.807",
        "  Criterion 1    -0.714      0.0513     -0.815   -0.614",
        "             Pearson:     5.925   p = 0.1153",
        "    Likelihood ratio:     6.019   p = 0.1107",
        "                          Difference:    29.093   p < 0.0001",
        "Rating  Trials        Observed  Expected  Residual",
        "   1    Noise              166   166.064    -0.005",
        "   6    Signal             294   296.100    -0.122",
    };
    for (const char* line : lines)
        EXPECT_TRUE(HasLine(r.out, line)) << line;

    const SdtfitResult comma = Sdtfit({ "rating", kRating, "--details" }, ',');
    EXPECT_TRUE(HasLine(comma.out, "      Delta M     1,325      0,0843      1,160    1,490"));

    // Cells expected fewer than 5 times are marked.
    const std::string sparse = Write("sparse.in", "Sparse\r\n4\r\n40 30 20 3\r\n10 20 30 30\r\n");
    const std::vector<std::string> sparseLines = Lines(Sdtfit({ "rating", sparse, "--details" }).out);
    EXPECT_TRUE(std::any_of(sparseLines.begin(), sparseLines.end(),
                            [](const std::string& line) { return line.ends_with(" *"); }));
}

TEST_F(SdtfitDetails, NoDetailsAfterAFailedRun)
{
    const std::string file = Write("bad.in", "T\r\n2\r\n1 x\r\n3 4\r\n");
    const SdtfitResult plain = Sdtfit({ "rating", file });
    const SdtfitResult details = Sdtfit({ "rating", file, "--details" });
    EXPECT_EQ(details.status, ExitRunFailed);
    EXPECT_EQ(details.out, plain.out);
    EXPECT_EQ(details.err, "sdtfit: " + file + ": Frequency cells must be integers\n");
}

TEST_F(SdtfitDetails, JsonParsesBackWithEveryNumber)
{
    const SdtfitResult r = Sdtfit({ "rating", kRating, "--json" });
    EXPECT_EQ(r.status, ExitReportComplete);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
    const nlohmann::json doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["program"], "rating");
    EXPECT_EQ(doc["title"], "Example from Chapter 5 of Corvash: Velmarra");
    EXPECT_EQ(doc["model"], "unequal");
    EXPECT_EQ(doc["status"], "complete");
    EXPECT_EQ(doc["exit_status"], 0);
    EXPECT_TRUE(doc["error"].is_null());
    EXPECT_EQ(doc["iterations"], 41);
    EXPECT_EQ(doc["converged"], true);
    EXPECT_EQ(doc["categories_kept"], 6);
    EXPECT_TRUE(doc["deleted_categories"].empty());

    const auto& mu = doc["estimates"]["mu"];
    EXPECT_NEAR(mu["estimate"].get<double>(), 1.3253159322, 1e-4);
    EXPECT_NEAR(mu["standard_error"].get<double>(), 0.0842507312, 2e-5);
    EXPECT_NEAR(mu["lower"].get<double>(), 1.1601875333, 1e-4);
    EXPECT_NEAR(doc["estimates"]["az"]["upper"].get<double>(), 0.8072431927, 1e-4);
    EXPECT_FALSE(doc["estimates"].contains("d_prime"));
    ASSERT_EQ(doc["criteria"].size(), 5u);
    EXPECT_EQ(doc["criteria"][4]["number"], 5);
    EXPECT_NEAR(doc["criteria"][4]["log_likelihood_ratio"].get<double>(), 0.936, 0.0005);

    EXPECT_NEAR(doc["goodness_of_fit"]["pearson"].get<double>(), 5.925, 0.0005);
    EXPECT_EQ(doc["goodness_of_fit"]["degrees_of_freedom"], 3);
    EXPECT_NEAR(doc["goodness_of_fit"]["p_pearson"].get<double>(), 0.1153, 1e-4);
    EXPECT_NEAR(doc["equal_variance_test"]["statistic"].get<double>(), 29.093, 0.001);
    EXPECT_EQ(doc["equal_variance_test"]["degrees_of_freedom"], 1);

    ASSERT_EQ(doc["cells"].size(), 6u);
    EXPECT_EQ(doc["cells"][0]["category"], 1);
    EXPECT_EQ(doc["cells"][0]["noise"]["observed"], 166);
    EXPECT_NEAR(doc["cells"][5]["signal"]["expected"].get<double>(), 296.100, 0.0005);
    EXPECT_EQ(doc["cells"][5]["signal"]["expected_below_5"], false);

    const auto& covariance = doc["covariance"];
    ASSERT_EQ(doc["parameters"].size(), 7u);
    ASSERT_EQ(covariance.size(), 7u);
    ASSERT_EQ(doc["information"].size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        ASSERT_EQ(covariance[i].size(), 7u);
        for (std::size_t j = 0; j < 7; ++j)
            EXPECT_NEAR(covariance[i][j].get<double>(), covariance[j][i].get<double>(), 1e-15);
    }
    EXPECT_NEAR(std::sqrt(covariance[0][0].get<double>()),
                doc["criteria"][0]["standard_error"].get<double>(), 1e-15);
}

TEST_F(SdtfitDetails, JsonOfTheEqualModelAndOfFailures)
{
    const SdtfitResult equal = Sdtfit({ "conditions", kConditions, "--equal", "--json" });
    const nlohmann::json doc = nlohmann::json::parse(equal.out);
    EXPECT_EQ(doc["model"], "equal");
    EXPECT_EQ(doc["conditions"], 4);
    EXPECT_NEAR(doc["estimates"]["d_prime"]["standard_error"].get<double>(), 0.06572831, 2e-5);
    EXPECT_TRUE(doc["estimates"]["sigma"]["standard_error"].is_null());
    EXPECT_EQ(doc["parameters"].back(), "a");
    EXPECT_TRUE(doc["cells"][0].contains("false_alarms"));

    struct Case { const char* name; std::string bytes; bool exists; int status; const char* word; const char* error; };
    const Case cases[] = {
        { "bad cell", "T\r\n2\r\n1 x\r\n3 4\r\n", true, ExitRunFailed, "failed", "Frequency cells must be integers" },
        { "arithmetic fault", "T\r\n3\r\n20 3 7\r\n0 0 0\r\n", true, ExitRunFailed, "failed", "Invalid floating point operation." },
        { "count not an integer", "T\r\nsix\r\n", true, ExitNoAnalysis, "no analysis", "Number of tables must be an integer" },
        { "missing file", "", false, ExitNoAnalysis, "no analysis", "File not found." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = c.exists ? Write("case.in", c.bytes) : (dir_ / "missing.in").string();
        const SdtfitResult r = Sdtfit({ "rating", file, "--json" });
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, "sdtfit: " + file + ": " + c.error + "\n");
        const nlohmann::json failed = nlohmann::json::parse(r.out);
        EXPECT_EQ(failed["status"], c.word);
        EXPECT_EQ(failed["exit_status"], c.status);
        EXPECT_EQ(failed["error"], c.error);
        EXPECT_FALSE(failed.contains("estimates"));
    }
}

TEST_F(SdtfitDetails, JsonTitlesThatAreNotUtf8StillParse)
{
    const std::string file = Write("latin1.in", "Caf\xe9\r\n2 equal\r\n70 30\r\n35 65\r\n");
    const SdtfitResult r = Sdtfit({ "rating", file, "--json" });
    EXPECT_EQ(nlohmann::json::parse(r.out)["title"], "Caf\xef\xbf\xbd");
}

TEST_F(SdtfitDetails, CsvBatchWithOneFailingFile)
{
    const std::string good = Write("a.in", "Pilot, \"B\"\r\n6\r\n166 161 138 128 63 43\r\n47 65 66 92 136 294\r\n");
    const std::string bad = Write("b.in", "Broken\r\n2\r\n1 x\r\n3 4\r\n");
    const std::string equal = Write("c.in", "Marked\r\n6 equal\r\n166 161 138 128 63 43\r\n47 65 66 92 136 294\r\n");
    const SdtfitResult r = Sdtfit({ "rating", good, bad, equal, "--csv" });
    EXPECT_EQ(r.status, ExitRunFailed);
    EXPECT_EQ(r.err, "sdtfit: " + bad + ": Frequency cells must be integers\n");

    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "file,title,model,categories,iterations,converged,mu,se_mu,sigma,se_sigma,"
                        "d_prime,se_d_prime,d_e,se_d_e,d_a,se_d_a,az,se_az,pearson,likelihood_ratio,"
                        "df,p_pearson,p_likelihood_ratio,error");
    // The title with a comma and quotes is quoted; the rest splits at every comma.
    const std::string quotedTitle = good + ",\"Pilot, \"\"B\"\"\",";
    ASSERT_TRUE(lines[1].starts_with(quotedTitle));
    const std::vector<std::string> first = Fields(lines[1].substr(quotedTitle.size()));
    ASSERT_EQ(first.size(), 22u);
    EXPECT_EQ(first[0], "unequal");
    EXPECT_EQ(first[1], "6");
    EXPECT_EQ(first[2], "41");
    EXPECT_EQ(first[3], "true");
    EXPECT_NEAR(std::stod(first[4]), 1.3253159322, 1e-4);
    EXPECT_NEAR(std::stod(first[5]), 0.0842507312, 2e-5);
    EXPECT_EQ(first[8], ""); // no d' under unequal variance
    EXPECT_NEAR(std::stod(first[14]), 0.7836842077, 1e-4);
    EXPECT_EQ(first[18], "3");
    EXPECT_EQ(first[21], "");

    const std::vector<std::string> failed = Fields(lines[2]);
    ASSERT_EQ(failed.size(), 24u);
    EXPECT_EQ(failed[0], bad);
    EXPECT_EQ(failed[1], "Broken");
    EXPECT_EQ(failed[3], "");
    EXPECT_EQ(failed[23], "Frequency cells must be integers");

    const std::vector<std::string> third = Fields(lines[3]);
    ASSERT_EQ(third.size(), 24u);
    EXPECT_EQ(third[2], "equal");
    EXPECT_EQ(third[8], "1");   // sigma fixed
    EXPECT_EQ(third[9], "");    // without a standard error
    EXPECT_EQ(third[10], third[6]); // d' is mu
    EXPECT_EQ(third[12], "");   // no d(e) under equal variance
    EXPECT_EQ(third[20], "4");
}

TEST_F(SdtfitDetails, BatchStatusIsTheWorstOfItsFiles)
{
    const std::string good = Write("good.in", "T\r\n2 equal\r\n70 30\r\n35 65\r\n");
    const std::string failing = Write("failing.in", "T\r\n-1\r\n");
    const std::string missing = (dir_ / "missing.in").string();
    struct Case { const char* name; std::vector<std::string_view> files; int status; std::size_t errLines; };
    const Case cases[] = {
        { "all complete", { good, good }, ExitReportComplete, 0 },
        { "one run failed", { good, failing, good }, ExitRunFailed, 1 },
        { "one file missing", { missing, good }, ExitNoAnalysis, 1 },
        { "missing and failing", { failing, missing }, ExitNoAnalysis, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::string_view mode : { "--csv", "--json" }) {
            std::vector<std::string_view> args { "rating" };
            args.insert(args.end(), c.files.begin(), c.files.end());
            args.push_back(mode);
            const SdtfitResult r = Sdtfit(args);
            EXPECT_EQ(r.status, c.status) << mode;
            EXPECT_EQ(static_cast<std::size_t>(std::count(r.err.begin(), r.err.end(), '\n')), c.errLines);
            const std::size_t rows = c.files.size() + (mode == "--csv" ? 1 : 0);
            EXPECT_EQ(static_cast<std::size_t>(std::count(r.out.begin(), r.out.end(), '\n')), rows);
        }
    }
}

TEST_F(SdtfitDetails, ProgressBarOnlyForLongBatchesOnATerminal)
{
    const std::string file = Write("t.in", "T\r\n2 equal\r\n70 30\r\n35 65\r\n");
    struct Case { const char* name; std::size_t files; bool terminal; bool bar; };
    const Case cases[] = {
        { "long batch on a terminal", 50, true, true },
        { "short batch on a terminal", 49, true, false },
        { "long batch into a file", 50, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string_view> args { "rating" };
        args.insert(args.end(), c.files, file);
        args.push_back("--csv");
        std::ostringstream out, err;
        EXPECT_EQ(RunSdtfit(args, out, err, '.', c.terminal), ExitReportComplete);
        const std::string rows = out.str(), bar = err.str();
        EXPECT_EQ(static_cast<std::size_t>(std::count(rows.begin(), rows.end(), '\n')), c.files + 1);
        if (!c.bar) {
            EXPECT_EQ(bar, "");
            continue;
        }
        EXPECT_NE(bar.find("\rsdtfit: [" + std::string(40, '#') + "] 50/50 files"), std::string::npos);
        // The bar is erased at the end, leaving the cursor at the start of an empty line.
        EXPECT_TRUE(bar.ends_with(std::string(60, ' ') + "\r"));
    }
}

TEST_F(SdtfitDetails, UsageOfTheNewOptions)
{
    for (std::vector<std::string_view> args : std::vector<std::vector<std::string_view>> {
             { "rating", kRating, kRating, "--details" },
             { "rating", kRating, "--csv", "--json" },
             { "rating", kRating, "--json", "--json" },
             { "conditions", "--csv" } }) {
        const SdtfitResult r = Sdtfit(args);
        EXPECT_EQ(r.status, ExitNoAnalysis);
        EXPECT_TRUE(r.err.starts_with("usage: sdtfit")) << r.err;
        EXPECT_EQ(r.out, "");
    }
    const SdtfitResult help = Sdtfit({ "--help" });
    for (const char* option : { "  --details ", "  --json ", "  --csv ", "exit status:" })
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

} // namespace
