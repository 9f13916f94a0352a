#include "apps/sdtfit/SdtfitCompare.h"
#include "analyses/Analyses.h"
#include "fit/TableComparison.h"
#include "tests/apps/SdtfitTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

class SdtfitCompare : public SdtfitFiles {
protected:
    void SetUp() override
    {
        SdtfitFiles::SetUp();
        reader1_ = Write("reader1.in", "Reader 1\r\n6\r\n166 161 138 128 63 43\r\n"
                                       "47 65 66 92 136 294\r\n");
        reader2_ = Write("reader2.in", "Reader 2\r\n6\r\n150 170 140 120 70 50\r\n"
                                       "60 70 80 100 120 270\r\n");
        reader3_ = Write("reader3.in", "Reader 3\r\n5\r\n40 25 15 12 8\r\n10 12 18 25 35\r\n");
        // No noise trials in the upper category: no finite maximum.
        broken_ = Write("broken.in", "No noise in 2\r\n2 equal\r\n3 0\r\n3 3\r\n");
    }

    std::string reader1_, reader2_, reader3_, broken_;
};

// The whole text of a comparison of two readers. The test statistic and its p-value are those
// of R's ordinal::clm (see tests/fit/TableComparisonTest.cpp, rating 1 and 2, unequal).
TEST_F(SdtfitCompare, TextOfTwoReaders)
{
    const SdtfitResult r = Sdtfit({ "compare", "rating", reader1_, reader2_ });
    EXPECT_EQ(r.status, ExitReportComplete);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(
        r.out,
        "Tables fitted separately (unequal-variance model):\n"
        "  1. "
            + reader1_
            + ": converged in 41 iterations; log-likelihood -2292.598\n"
              "     Delta M 1.325, Sigma s 1.361, d(a) 1.110, A(z) 0.7837\n"
              "  2. "
            + reader2_
            + ": converged in 36 iterations; log-likelihood -2347.911\n"
              "     Delta M 1.104, Sigma s 1.366, d(a) 0.923, A(z) 0.7429\n"
              "\n"
              "Joint fit, one curve for all tables, each table its own criteria:\n"
              "  Delta M 1.213, Sigma s 1.364, d(a) 1.014, A(z) 0.7634\n"
              "  Maximum found in 4 steps; log-likelihood -4642.999\n"
              "\n"
              "Test of one curve against a curve per table (likelihood ratio):\n"
              "  G2 = 4.978, df = 2, p = 0.0830\n"
              "\n"
              "Pairwise differences, first minus second (independent samples):\n"
              "Pair          Measure  Difference       SE  95% lower    upper       z        p\n"
              "1 - 2         A(z)         0.0408   0.0183    0.0050   0.0766    2.23   0.0256\n"
              "              d(a)         0.1872   0.0839    0.0228   0.3517    2.23   0.0257\n"
              "              Delta M      0.2211   0.1155   -0.0053   0.4475    1.91   0.0556\n");
    // The decimal separator of the user's locale, as in the reports.
    const SdtfitResult comma = Sdtfit({ "compare", "rating", reader1_, reader2_ }, ',');
    EXPECT_NE(comma.out.find("G2 = 4,978, df = 2, p = 0,0830"), std::string::npos);
}

// A file that fails alone is named, on standard error and in the output, and left out; the
// others are compared. JSON and CSV carry the same.
TEST_F(SdtfitCompare, FailingFilesAreLeftOut)
{
    const std::string missing = (dir_ / "missing.in").string();
    const SdtfitResult text = Sdtfit(
        { "compare", "rating", reader1_, broken_, reader2_, missing, reader3_, "--equal" });
    EXPECT_EQ(text.status, ExitNoAnalysis); // the highest of the files'
    EXPECT_NE(text.err.find("sdtfit: " + broken_ + ": left out: no finite maximum: "),
              std::string::npos)
        << text.err;
    EXPECT_NE(text.err.find("sdtfit: " + missing + ": left out: "), std::string::npos);
    EXPECT_NE(text.out.find("  Left out: " + broken_ + ": no finite maximum: "), std::string::npos);
    EXPECT_NE(text.out.find("G2 = 5.136, df = 2, p = 0.0767"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("2 - 3         A(z)"), std::string::npos);

    const SdtfitResult json
        = Sdtfit({ "compare", "rating", reader1_, broken_, reader2_, "--equal", "--json" });
    EXPECT_EQ(json.status, ExitReportComplete);
    const nlohmann::json doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc["model"], "equal");
    ASSERT_EQ(doc["tables"].size(), 2u);
    ASSERT_EQ(doc["left_out"].size(), 1u);
    EXPECT_EQ(doc["left_out"][0]["file"], broken_);
    EXPECT_EQ(doc["joint"]["maximum"], "finite");
    EXPECT_EQ(doc["joint"]["criteria"].size(), 2u);
    EXPECT_EQ(doc["test"]["df"], 1);
    EXPECT_NEAR(doc["test"]["statistic"].get<double>(), 4.96778127, 1e-4); // R, as above
    ASSERT_EQ(doc["pairs"].size(), 1u);
    EXPECT_EQ(doc["pairs"][0]["second"], reader2_);

    const SdtfitResult csv
        = Sdtfit({ "compare", "rating", reader1_, broken_, reader2_, "--equal", "--csv" });
    EXPECT_TRUE(csv.out.starts_with(
        "row,file,other,measure,estimate,se,lower,upper,statistic,df,p,message\n"
        "table,"
        + reader1_ + ",,mu,1.10"))
        << csv.out;
    EXPECT_NE(csv.out.find("\nleft_out," + broken_ + ",,,,,,,,,,no finite maximum: "),
              std::string::npos);
    EXPECT_NE(csv.out.find("\ntest,,,same_curve,,,,,4.9677"), std::string::npos);
    EXPECT_NE(csv.out.find("\ndifference," + reader1_ + "," + reader2_ + ",az,0.040"),
              std::string::npos);

    // With only one table left there is nothing to compare.
    const SdtfitResult alone = Sdtfit({ "compare", "rating", reader1_, broken_ });
    EXPECT_EQ(alone.status, ExitRunFailed);
    EXPECT_NE(alone.out.find("No comparison: fewer than two tables remain to compare."),
              std::string::npos);
}

// The conditions program compares too: the R figures of tests/fit/TableComparisonTest.cpp.
TEST_F(SdtfitCompare, ConditionsTables)
{
    const std::string a = Write("a.in", "A\r\n4\r\n167 33 119 81\r\n145 55 79 121\r\n"
                                        "114 86 73 127\r\n85 115 50 150\r\n");
    const std::string b = Write("b.in", "B\r\n3\r\n150 50 100 100\r\n120 80 70 130\r\n"
                                        "90 110 45 155\r\n");
    const SdtfitResult r = Sdtfit({ "compare", "conditions", a, b, "--json" });
    EXPECT_EQ(r.status, ExitReportComplete) << r.err;
    const nlohmann::json doc = nlohmann::json::parse(r.out);
    EXPECT_NEAR(doc["test"]["statistic"].get<double>(), 0.71193918, 1e-4);
    EXPECT_NEAR(doc["test"]["p"].get<double>(), 0.70049392, 1e-4);
}

// The Compare window and sdtfit compare go through one comparison (CompareDataFiles): beside two
// files with the equal-variance marker, a file that fails in any way leaves the same model and
// the same list of tables left out, in the same order. A file that gives no table (unreadable, a
// count that is not an integer) has no say in the model; one that gives a table has, whether its
// fit then fails or not.
TEST_F(SdtfitCompare, WindowAndCommandLineChooseTheSameModel)
{
    const std::string marked1 = Write("marked1.in",
                                      "Reader 1\r\n6 equal\r\n166 161 138 128 63 43\r\n"
                                      "47 65 66 92 136 294\r\n");
    const std::string marked2 = Write("marked2.in",
                                      "Reader 2\r\n6 equal\r\n150 170 140 120 70 50\r\n"
                                      "60 70 80 100 120 270\r\n");
    struct FailingFile {
        const char* name;
        std::string path;
        int status; // sdtfit's exit status
        const char* message; // the start of its left-out message
    };
    const FailingFile kCases[] = {
        { "unreadable", (dir_ / "missing.in").string(), ExitNoAnalysis, "File not found" },
        { "count not an integer", Write("count.in", "Count\r\nsix equal\r\n1 2\r\n3 4\r\n"),
          ExitNoAnalysis, "Number of tables must be an integer" },
        { "invalid cell", Write("cell.in", "Cell\r\n2 equal\r\n1 x\r\n3 4\r\n"), ExitRunFailed,
          "Frequency cells must be integers" },
        { "no estimates", Write("few.in", "Few\r\n2 equal\r\n5 0\r\n5 0\r\n"), ExitReportComplete,
          "Too few categories remain" },
        { "no finite maximum", broken_, ExitReportComplete, "no finite maximum: " },
    };
    const AnalysisKind& kind = *FindAnalysisKind("rating");
    for (const FailingFile& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> files { marked1, c.path, marked2 };
        const TableComparison window = CompareDataFiles(kind, files, std::nullopt);
        EXPECT_FALSE(window.unequal);
        ASSERT_EQ(window.leftOut.size(), 1u);
        EXPECT_EQ(window.leftOut[0].name, c.path);
        EXPECT_TRUE(window.leftOut[0].message.starts_with(c.message)) << window.leftOut[0].message;

        const SdtfitResult r = Sdtfit({ "compare", "rating", marked1, c.path, marked2, "--json" });
        EXPECT_EQ(r.status, c.status);
        const nlohmann::json doc = nlohmann::json::parse(r.out);
        EXPECT_EQ(doc["model"], "equal");
        ASSERT_EQ(doc["left_out"].size(), 1u);
        EXPECT_EQ(doc["left_out"][0]["file"], window.leftOut[0].name);
        EXPECT_EQ(doc["left_out"][0]["message"], window.leftOut[0].message);
        EXPECT_NEAR(doc["test"]["statistic"].get<double>(), window.test->statistic, 1e-12);
    }

    // Several failing files: those that gave no table or whose Run failed come in the order of
    // the files, then those whose fit cannot take part.
    std::vector<std::string> files { broken_ };
    for (const FailingFile& c : kCases)
        if (c.path != broken_)
            files.push_back(c.path);
    files.push_back(marked1);
    files.push_back(marked2);
    const TableComparison window = CompareDataFiles(kind, files, std::nullopt);
    std::vector<std::string_view> args { "compare", "rating", "--json" };
    args.insert(args.end(), files.begin(), files.end());
    const SdtfitResult r = Sdtfit(args);
    EXPECT_EQ(r.status, ExitNoAnalysis);
    const nlohmann::json doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["model"], "equal");
    const std::vector<std::string> expected { kCases[0].path, kCases[1].path, kCases[2].path,
                                              kCases[3].path, broken_ };
    ASSERT_EQ(window.leftOut.size(), expected.size());
    ASSERT_EQ(doc["left_out"].size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(window.leftOut[i].name, expected[i]);
        EXPECT_EQ(doc["left_out"][i]["file"], expected[i]);
    }
    // A file that gives a table without the marker makes it the unequal-variance model for all.
    const TableComparison unmarked
        = CompareDataFiles(kind, std::vector { marked1, reader1_, marked2 }, std::nullopt);
    EXPECT_TRUE(unmarked.unequal);
    EXPECT_EQ(
        nlohmann::json::parse(
            Sdtfit({ "compare", "rating", marked1, reader1_, marked2, "--json" }).out)["model"],
        "unequal");
}

// compare --model M: each table's estimates with standard errors, the joint fit with the
// model's parameters shared, the likelihood-ratio test on (n - 1) p degrees of freedom and each
// parameter's and derived estimate's difference per pair; the numbers are checked against R in
// tests/fit/ModelTableComparisonTest.cpp. JSON and CSV carry the same.
TEST_F(SdtfitCompare, UnderOneModel)
{
    const SdtfitResult text
        = Sdtfit({ "compare", "rating", reader1_, reader2_, broken_, "--model", "mixture" });
    EXPECT_EQ(text.status, ExitRunFailed) << text.err; // broken: too few categories for mixture
    EXPECT_EQ(
        text.out,
        "Tables fitted separately (mixture (contaminated binormal) model):\n"
        "  1. "
            + reader1_
            + ": log-likelihood -2291.645\n"
              "     alpha 0.7266 (SE 0.0413), mu 1.7383 (SE 0.1300), A 0.7838 (SE 0.0123)\n"
              "  2. "
            + reader2_
            + ": log-likelihood -2347.756\n"
              "     alpha 0.6502 (SE 0.0479), mu 1.6341 (SE 0.1420), A 0.7445 (SE 0.0132)\n"
              "  Left out: "
            + broken_
            + ": The mixture (contaminated binormal) model cannot be fitted: the model has 3 "
              "parameters, more than the 2 free proportions of a table of 2 categories\n"
              "\n"
              "Joint fit, the model's parameters shared by all tables, each table its own "
              "criteria:\n"
              "  alpha 0.6906, mu 1.6812, A 0.7643\n"
              "  Maximum found in 4 steps; log-likelihood -4641.810\n"
              "\n"
              "Test of shared parameters against parameters per table (likelihood ratio):\n"
              "  G2 = 4.818, df = 2, p = 0.0899\n"
              "\n"
              "Pairwise differences, first minus second (independent samples):\n"
              "Pair          Measure  Difference       SE  95% lower    upper       z        p\n"
              "1 - 2         alpha        0.0764   0.0632   -0.0474   0.2003    1.21   0.2264\n"
              "              mu           0.1042   0.1926   -0.2732   0.4816    0.54   0.5883\n"
              "              A            0.0392   0.0180    0.0039   0.0746    2.18   0.0294\n");
    EXPECT_NE(text.err.find("sdtfit: " + broken_ + ": left out: The mixture"), std::string::npos);

    const SdtfitResult json = Sdtfit(
        { "compare", "rating", reader1_, reader2_, reader3_, "--model", "dpsd", "--json" });
    EXPECT_EQ(json.status, ExitReportComplete) << json.err;
    const nlohmann::json doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc["model"], "dpsd");
    ASSERT_EQ(doc["tables"].size(), 3u);
    EXPECT_EQ(doc["tables"][2]["estimates"]["R"]["on_bound"], true);
    EXPECT_TRUE(doc["tables"][2]["estimates"]["R"]["se"].is_null());
    EXPECT_EQ(doc["joint"]["maximum"], "finite");
    EXPECT_NEAR(doc["joint"]["estimates"]["R"].get<double>(), 0.236449, 1e-4);
    EXPECT_EQ(doc["joint"]["criteria"][2].size(), 4u);
    EXPECT_EQ(doc["test"]["df"], 4);
    ASSERT_EQ(doc["pairs"].size(), 3u);
    EXPECT_TRUE(doc["pairs"][1]["R"]["p"].is_null()); // reader 3's R has no standard error
    EXPECT_NEAR(doc["pairs"][1]["d'"]["difference"].get<double>(),
                doc["tables"][0]["estimates"]["d'"]["estimate"].get<double>()
                    - doc["tables"][2]["estimates"]["d'"]["estimate"].get<double>(),
                1e-12);

    const SdtfitResult csv
        = Sdtfit({ "compare", "rating", reader1_, reader2_, "--model", "2ht-equal", "--csv" });
    EXPECT_TRUE(csv.out.starts_with(
        "row,file,other,measure,estimate,se,lower,upper,statistic,df,p,message\ntable," + reader1_
        + ",,D,0.25"))
        << csv.out;
    EXPECT_NE(csv.out.find("\njoint,,,D,0."), std::string::npos) << csv.out;
    EXPECT_NE(csv.out.find("\ntest,,,same_parameters,,,,,"), std::string::npos) << csv.out;
    EXPECT_NE(csv.out.find("\ndifference," + reader1_ + "," + reader2_ + ",D,"), std::string::npos);

    // The model of a rating table only, given once, and not beside --equal or --unequal.
    const std::vector<std::vector<std::string_view>> wrong {
        { "compare", "conditions", reader1_, reader2_, "--model", "dpsd" },
        { "compare", "rating", reader1_, reader2_, "--model", "probit" },
        { "compare", "rating", reader1_, reader2_, "--model", "dpsd", "--equal" },
        { "compare", "rating", reader1_, reader2_, "--model", "dpsd", "--model", "ev" },
    };
    for (const auto& args : wrong) {
        const SdtfitResult r = Sdtfit(args);
        EXPECT_EQ(r.status, ExitNoAnalysis);
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(SdtfitCompare, WrongUsage)
{
    const std::vector<std::vector<std::string_view>> cases {
        { "compare" },
        { "compare", "rating", reader1_ },
        { "compare", "ratings", reader1_, reader2_ },
        { "compare", "rating", reader1_, reader2_, "--equal", "--unequal" },
        { "compare", "rating", reader1_, reader2_, "--json", "--csv" },
        { "compare", "rating", reader1_, reader2_, "--details" },
    };
    for (const auto& args : cases) {
        const SdtfitResult r = Sdtfit(args);
        EXPECT_EQ(r.status, ExitNoAnalysis);
        EXPECT_TRUE(r.err.starts_with("usage: sdtfit")) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// The summary of a batch: three readers and a file of two categories, too few for the
// unequal-variance model.
TEST_F(SdtfitCompare, Summary)
{
    const SdtfitResult r
        = Sdtfit({ "rating", reader1_, reader2_, reader3_, broken_, "--unequal", "--summary" });
    EXPECT_EQ(r.status, ExitReportComplete);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "Files: 4; fitted: 3; failed: 1; not converged: 0; no finite maximum: 0\n"
                     "\n"
                     "Over the fitted files (unequal-variance model):\n"
                     "     Estimate     n      Mean        SD    Median       Min       Max\n"
                     "      Delta M     3     1.166     0.139     1.104     1.070     1.325\n"
                     "      Sigma s     3     1.239     0.215     1.361     0.991     1.366\n"
                     "         d(a)     3     1.036     0.100     1.075     0.923     1.110\n"
                     "         A(z)     3    0.7676    0.0217    0.7763    0.7429    0.7837\n"
                     "\n"
                     "Inverse-variance weighted mean of d(a) over 3 fits: 1.018 (SE 0.0406)\n"
                     "Are the fits alike? Cochran's Q = 5.114, df = 2, p = 0.0775; I2 = 60.9%\n");

    const SdtfitResult json = Sdtfit({ "rating", reader1_, reader2_, "--summary", "--json" });
    const nlohmann::json doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc["fitted"], 2);
    EXPECT_EQ(doc["weighted_d_a"]["df"], 1);
    EXPECT_EQ(doc["estimates"]["az"]["n"], 2);

    const SdtfitResult csv = Sdtfit({ "rating", reader1_, reader2_, "--summary", "--csv" });
    EXPECT_TRUE(csv.out.starts_with("statistic,value\nmodel,unequal\nmixed_models,false\n"
                                    "files,2\nfitted,2\n"))
        << csv.out;
    EXPECT_NE(csv.out.find("\ni_squared,"), std::string::npos);

    // Each file with its own model: the file marked equal has no finite maximum, and says so.
    const SdtfitResult own = Sdtfit({ "rating", reader1_, reader2_, broken_, "--summary" });
    EXPECT_TRUE(own.out.starts_with(
        "Files: 3; fitted: 2; failed: 0; not converged: 0; no finite maximum: 1\n\n"
        "The files were not all fitted with one model, so each model is summarised on its own; "
        "--equal or --unequal fits them all with one.\n"
        "Over the fitted files (unequal-variance model):\n"))
        << own.out;
    EXPECT_NE(own.out.find("\nNo converged fit of the equal-variance model.\n"), std::string::npos)
        << own.out;
    EXPECT_EQ(own.err,
              "sdtfit: " + broken_
                  + ": no finite maximum: the likelihood keeps rising "
                    "as criterion 1 and mu run off to infinity; no noise trials in category 2\n");

    EXPECT_EQ(Sdtfit({ "rating", reader1_, "--summary", "--details" }).status, ExitNoAnalysis);
}

// Files whose markers differ: each model is summarised on its own, and the order of the files
// changes nothing (d' is never averaged with Delta M).
// --summary --model M fits every file with M. Under ev and uv the summary's numbers are those
// of --equal and --unequal: within 1e-3, since the report's own equal-variance iteration stops
// about 1e-4 short of the maximum (reader 1: d' 1.10192 against 1.10180, which R's nlminb finds
// too, log-likelihood -2307.14492).
TEST_F(SdtfitCompare, SummaryOfOneModelAgreesWithTheGaussianSummary)
{
    struct Shared {
        const char* modelKey;
        const char* gaussianFlag;
        std::vector<std::pair<const char*, const char*>> keys; // model's key, Gaussian summary's
    };
    const Shared kCases[] = {
        { "ev", "--equal", { { "d'", "mu" } } },
        { "uv",
          "--unequal",
          { { "mu", "mu" }, { "sigma", "sigma" }, { "d(a)", "d_a" }, { "A(z)", "az" } } },
    };
    for (const Shared& c : kCases) {
        SCOPED_TRACE(c.modelKey);
        const SdtfitResult model = Sdtfit({ "rating", reader1_, reader2_, reader3_, "--summary",
                                            "--model", c.modelKey, "--json" });
        const SdtfitResult gaussian = Sdtfit(
            { "rating", reader1_, reader2_, reader3_, "--summary", c.gaussianFlag, "--json" });
        ASSERT_EQ(model.status, ExitReportComplete) << model.err;
        const nlohmann::json m = nlohmann::json::parse(model.out);
        const nlohmann::json g = nlohmann::json::parse(gaussian.out);
        EXPECT_EQ(m["model"], c.modelKey);
        EXPECT_EQ(m["fitted"], g["fitted"]);
        for (const auto& [modelKey, gaussianKey] : c.keys) {
            SCOPED_TRACE(modelKey);
            EXPECT_EQ(m["estimates"][modelKey]["n"], 3);
            for (const char* statistic : { "mean", "sd", "median", "min", "max" })
                EXPECT_NEAR(m["estimates"][modelKey][statistic].get<double>(),
                            g["estimates"][gaussianKey][statistic].get<double>(), 1e-3)
                    << statistic;
        }
    }
}

// A file without a finite maximum under the model is counted and named, not averaged; one that
// cannot be read or fitted is counted as failed, with its message on standard error. The text,
// JSON and CSV say the same.
TEST_F(SdtfitCompare, SummaryOfOneModelNamesTheFilesWithoutAMaximum)
{
    const std::string missing = (dir_ / "missing.in").string();
    const SdtfitResult text = Sdtfit(
        { "rating", reader1_, reader2_, reader3_, broken_, missing, "--summary", "--model", "ev" });
    EXPECT_EQ(text.status, ExitNoAnalysis);
    EXPECT_EQ(text.out,
              "Files: 5; fitted: 3; failed: 1; no finite maximum: 1\n"
              "\n"
              "Over the fitted files (equal-variance Gaussian (EV) model):\n"
              "     Estimate     n      Mean        SD    Median       Min       Max\n"
              "           d'     3    1.0307    0.1003    1.0744    0.9159    1.1018\n"
              "\n"
              "Without a finite maximum (not summarised):\n"
              "  " + broken_
                  + ": the likelihood keeps rising as criterion 1 and mu run off to infinity; no "
                    "noise trials in category 2\n");
    EXPECT_NE(text.err.find("sdtfit: " + missing + ": File not found"), std::string::npos)
        << text.err;

    // dpsd: reader 3's R lies on its bound 0 and is summarised there.
    const SdtfitResult json = Sdtfit({ "rating", reader1_, reader2_, reader3_, broken_, "--summary",
                                       "--model", "dpsd", "--json" });
    const nlohmann::json doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc["files"], 4);
    EXPECT_EQ(doc["fitted"], 3);
    EXPECT_EQ(doc["failed"], 1); // broken has too few categories for three parameters
    EXPECT_EQ(doc["on_bound"], 1);
    EXPECT_EQ(doc["estimates"]["R"]["min"], 0.0);
    EXPECT_EQ(doc["estimates"]["d'"]["n"], 3);

    const SdtfitResult csv
        = Sdtfit({ "rating", reader1_, broken_, "--summary", "--model", "ev", "--csv" });
    EXPECT_EQ(csv.status, ExitReportComplete);
    EXPECT_TRUE(csv.out.starts_with("statistic,value\nmodel,ev\nfiles,2\nfitted,1\nfailed,0\n"
                                    "no_finite_maximum,1\non_bound,0\nd'_n,1\nd'_mean,1.10"))
        << csv.out;
    EXPECT_TRUE(csv.out.ends_with("\nno_finite_maximum_file," + broken_ + "\n")) << csv.out;
}

TEST_F(SdtfitCompare, MixedModelsAreSummarisedApartWhateverTheOrder)
{
    const std::string equal
        = Write("equal.in", "Equal\r\n5 equal\r\n33 6 6 11 2\r\n3 2 2 11 33\r\n");
    for (std::string_view mode : { "", "--json", "--csv" }) {
        SCOPED_TRACE(mode);
        std::vector<std::string_view> forward { "rating", equal, reader1_, reader2_, "--summary" };
        std::vector<std::string_view> backward { "rating", reader2_, reader1_, equal, "--summary" };
        if (!mode.empty()) {
            forward.push_back(mode);
            backward.push_back(mode);
        }
        const SdtfitResult a = Sdtfit(forward), b = Sdtfit(backward);
        EXPECT_EQ(a.status, ExitReportComplete);
        EXPECT_EQ(a.out, b.out);
    }
    const nlohmann::json doc = nlohmann::json::parse(
        Sdtfit({ "rating", equal, reader1_, reader2_, "--summary", "--json" }).out);
    EXPECT_EQ(doc["model"], "mixed");
    ASSERT_EQ(doc["by_model"].size(), 2u);
    EXPECT_EQ(doc["by_model"][0]["model"], "unequal");
    EXPECT_EQ(doc["by_model"][0]["estimates"]["mu"]["n"], 2);
    EXPECT_EQ(doc["by_model"][1]["model"], "equal");
    EXPECT_EQ(doc["by_model"][1]["estimates"]["mu"]["n"], 1);
    EXPECT_FALSE(doc.contains("estimates"));
}

// A file name that is not valid UTF-8 (a name in another encoding), read or only listed as left
// out, is written with the bytes replaced, as the batch writes it: the document parses strictly.
TEST_F(SdtfitCompare, JsonOfNamesThatAreNotUtf8)
{
    const std::string latin1 = Write("reader\xE9.in", "Reader 3\r\n5\r\n40 25 15 12 8\r\n"
                                                      "10 12 18 25 35\r\n");
    const std::string missing = latin1.substr(0, latin1.size() - 3) + "\xFF.in";
    const SdtfitResult r
        = Sdtfit({ "compare", "rating", reader1_, latin1, missing, reader2_, "--json" });
    EXPECT_EQ(r.status, ExitNoAnalysis);
    nlohmann::json doc;
    ASSERT_NO_THROW(doc = nlohmann::json::parse(r.out)) << r.out;
    ASSERT_EQ(doc["tables"].size(), 3u);
    const std::string name = doc["tables"][1]["file"];
    EXPECT_NE(name.find("reader\xEF\xBF\xBD.in"), std::string::npos) << name; // U+FFFD
    ASSERT_EQ(doc["left_out"].size(), 1u);
    EXPECT_NE(doc["left_out"][0]["file"].get<std::string>().find("\xEF\xBF\xBD.in"),
              std::string::npos);
    EXPECT_EQ(doc["pairs"].size(), 3u);
    EXPECT_EQ(doc["pairs"][2]["second"], doc["tables"][2]["file"]);
}

// Of more than MaxTablesForPairs tables the pairs are written only when asked for: the joint
// test and the tables come at once, with a note of how many pairs there are.
TEST_F(SdtfitCompare, ManyTablesWritePairsOnlyWithPairs)
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i <= MaxTablesForPairs; ++i)
        names.push_back(
            Write("r" + std::to_string(i) + ".in", "Reader\r\n5\r\n40 25 15 12 8\r\n10 12 18 25 "
                                                       + std::to_string(30 + i % 7) + "\r\n"));
    std::vector<std::string_view> args { "compare", "rating" };
    args.insert(args.end(), names.begin(), names.end());
    args.push_back("--json");
    const SdtfitResult without = Sdtfit(args);
    EXPECT_EQ(without.status, ExitReportComplete);
    const nlohmann::json doc = nlohmann::json::parse(without.out);
    EXPECT_EQ(doc["tables"].size(), MaxTablesForPairs + 1);
    EXPECT_TRUE(doc["test"].contains("statistic"));
    EXPECT_TRUE(doc["pairs"].is_null());
    EXPECT_EQ(doc["pairs_note"],
              "1275 pairs of tables are not written; add --pairs to write them all.");
    EXPECT_EQ(without.err,
              "sdtfit: 1275 pairs of tables are not written; add --pairs to write them all.\n");
    args.push_back("--pairs");
    const SdtfitResult with = Sdtfit(args);
    EXPECT_EQ(nlohmann::json::parse(with.out)["pairs"].size(), 1275u);
    EXPECT_EQ(with.err, "");
}

} // namespace
