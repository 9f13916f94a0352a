/*
 * Checks what the program adds to its plain report: the Details section, JSON, CSV, the bootstrap,
 * batches of files and the progress bar. Most tests run Sdtfit on an example or on a file made by
 * Write, then read the output back with nlohmann::json or with the small CSV and line readers
 * below. The same table is often run in several modes, so that text, JSON and CSV are held to the
 * same numbers. One test builds a FileAnalysis by hand and passes it straight to the CSV and JSON
 * writers, and the progress bar test calls RunSdtfit itself.
 */
#include "apps/sdtfit/SdtfitCsv.h"
#include "apps/sdtfit/SdtfitJson.h"
#include "rating/RatingAnalysis.h"
#include "tests/apps/SdtfitTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Gives these tests a suite name of their own while inheriting Write and dir_ from SdtfitFiles.
class SdtfitDetails : public SdtfitFiles { };

const std::string kRating = SDT_EXAMPLES_DIR "/rating-example.in";
const std::string kConditions = SDT_EXAMPLES_DIR "/conditions-example.in";

// Splits at newlines. Blank lines inside the text are kept, but the final newline adds no empty
// line, so "a\nb\n" gives 2 lines and an empty text gives none. Tests rely on this when they
// compare the size with a number of rows.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Compares whole lines, so leading spaces and column widths count as much as the figures.
bool HasLine(const std::string& text, const std::string& line)
{
    const std::vector<std::string> lines = Lines(text);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The fields of a CSV line, quotes undone.
std::vector<std::string> Fields(const std::string& line)
{
    // Starts with one empty field, to which characters are appended; a comma opens the next. So
    // "a,,b" gives 3 fields, "a," gives 2 and an empty line gives 1.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Must come before the plain quote test: inside quotes a doubled quote stands for one
        // character, and taking it as two toggles would lose it. In "Pilot, ""B""" the last three
        // quotes are read as one pair, giving a quote, and then the closing one.
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"')
            fields.back() += line[++i];
        else if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

// A CSV table read back: one map from column name to field per row.
std::vector<std::map<std::string, std::string>> CsvRecords(const std::string& text)
{
    // Works line by line, so a record has to stay on one line: a line break inside a quoted field
    // would split it.
    const std::vector<std::string> lines = Lines(text);
    std::vector<std::map<std::string, std::string>> records;
    // Without this, lines[0] would be read from an empty vector. A header with no rows also gives
    // no records.
    if (lines.empty())
        return records;
    const std::vector<std::string> header = Fields(lines[0]);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> fields = Fields(lines[i]);
        // EXPECT rather than ASSERT, because a GoogleTest ASSERT can't be used in a function that
        // returns a value. The loop below stops at the shorter of the two rows, and a column left
        // out then makes at() throw in the test.
        EXPECT_EQ(fields.size(), header.size()) << lines[i];
        auto& record = records.emplace_back();
        for (std::size_t k = 0; k < header.size() && k < fields.size(); ++k)
            record[header[k]] = fields[k];
    }
    return records;
}

// The numbers of the last line that starts with label: in --details output the Details
// section's, e.g. "      Delta M     1.325      0.0843 ..." gives 1.325, 0.0843, ...
std::vector<double> DetailsNumbers(const std::string& text, const std::string& label)
{
    const std::vector<std::string> lines = Lines(text);
    // Searches from the end because the plain report, which comes first, has lines with the same
    // labels, such as "      Delta M".
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        const std::string& line = *it;
        if (!line.starts_with(label))
            continue;
        std::istringstream in(line.substr(label.size()));
        std::vector<double> numbers;
        // Reading stops at the first word that is not a number, so text after the figures ends the
        // list. The figures need a point as decimal separator.
        for (double x; in >> x;)
            numbers.push_back(x);
        return numbers;
    }
    // A label that is not found gives an empty vector, so callers assert the size before they
    // index.
    return {};
}

TEST_F(SdtfitDetails, DetailsFollowTheReportUnchanged)
{
    // program and file are strings owned by the table, which outlives the views taken of them in
    // the loop.
    struct Case {
        const char* name;
        std::string program, file;
        std::vector<std::string_view> options;
    };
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
        // The same argument list is run first as it is and then with --details appended, so the
        // two runs differ in that option alone.
        const SdtfitResult plain = Sdtfit(args);
        args.push_back("--details");
        const SdtfitResult details = Sdtfit(args);
        EXPECT_EQ(details.status, ExitReportComplete);
        EXPECT_EQ(details.err, "");
        // Has to be an ASSERT: if the details output were shorter than the plain one, substr below
        // would throw.
        ASSERT_TRUE(details.out.starts_with(plain.out));
        EXPECT_TRUE(details.out.substr(plain.out.size()).starts_with("\nDetails\n"));
    }
}

// The worked example's details, against the recorded reference values (see
// RatingDetailsTest.cpp), in the columns and with the decimal separator of the report.
TEST_F(SdtfitDetails, DetailsOfTheWorkedExample)
{
    const SdtfitResult r = Sdtfit({ "rating", kRating, "--details" });
    // The Wald interval is the estimate plus and minus 1.96 standard errors: 1.325 - 1.96 * 0.0843
    // = 1.160 and 1.325 + 1.96 * 0.0843 = 1.490. A cell's residual is the difference over the root
    // of the expected count: (294 - 296.100) / sqrt(296.100) = -0.122.
    const char* lines[] = {
        "               Estimate  Std. error       Wald interval     Profile interval",
        "      Delta M     1.325      0.0843      1.160    1.490       1.165    1.497",
        "      Sigma s     1.361      0.0788      1.207    1.516       1.216    1.525",
        "ROC area A(z)     0.784      0.0124      0.759    0.807       0.759    0.807",
        "  Criterion 1    -0.714      0.0513     -0.815   -0.614",
        "             Pearson:     5.925   p = 0.1153",
        "    Likelihood ratio:     6.019   p = 0.1107",
        "                          Difference:    29.093   p < 0.0001",
        "Rating  Trials        Observed  Expected  Residual",
        "   1    Noise              166   166.064    -0.005",
        "   6    Signal             294   296.100    -0.122",
    };
    // Looks up the lines one at a time, so their order is not checked and a failure names each
    // missing line.
    for (const char* line : lines)
        EXPECT_TRUE(HasLine(r.out, line)) << line;

    // Sdtfit's second argument is the decimal separator. The columns stay where they were; the
    // points alone turn into commas.
    const SdtfitResult comma = Sdtfit({ "rating", kRating, "--details" }, ',');
    EXPECT_TRUE(HasLine(
        comma.out, "      Delta M     1,325      0,0843      1,160    1,490       1,165    1,497"));

    // Cells expected fewer than 5 times are marked.
    const std::string sparse = Write("sparse.in", "Sparse\r\n4\r\n40 30 20 3\r\n10 20 30 30\r\n");
    const std::vector<std::string> sparseLines
        = Lines(Sdtfit({ "rating", sparse, "--details" }).out);
    // Asks for at least one marked line, without fixing which cell it is.
    EXPECT_TRUE(std::any_of(sparseLines.begin(), sparseLines.end(),
                            [](const std::string& line) { return line.ends_with(" *"); }));
}

// A cell that can't be read leaves no table to analyse, so --details adds nothing to standard
// output. A run that stops in its arithmetic is different: see
// AFailedReportIsFollowedByTheVerdict.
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
    // The document takes exactly one line, which lets a batch write one line per file.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
    // const matters: on a non-const object, operator[] would insert a missing key as null, and the
    // is_null checks below would then pass for a field that is not there.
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
    // The reference has ten decimals, but the estimates come from an iteration that stops at some
    // tolerance, hence 1e-4 here and 2e-5 for the standard error.
    EXPECT_NEAR(mu["estimate"].get<double>(), 1.3253159322, 1e-4);
    EXPECT_NEAR(mu["standard_error"].get<double>(), 0.0842507312, 2e-5);
    EXPECT_NEAR(mu["lower"].get<double>(), 1.1601875333, 1e-4);
    EXPECT_NEAR(doc["estimates"]["az"]["upper"].get<double>(), 0.8072431927, 1e-4);
    // d_prime belongs to the equal variance model. Under the unequal one the JSON leaves the key
    // out, while the CSV, with its fixed columns, has an empty field.
    EXPECT_FALSE(doc["estimates"].contains("d_prime"));
    // Six categories have five boundaries between them, so five criteria. Asserted because index 4
    // is read next.
    ASSERT_EQ(doc["criteria"].size(), 5u);
    EXPECT_EQ(doc["criteria"][4]["number"], 5);
    // 0.0005 is half a unit in the third decimal, the precision of the expected figure. The same
    // tolerance is used below wherever the reference was printed with three decimals.
    EXPECT_NEAR(doc["criteria"][4]["log_likelihood_ratio"].get<double>(), 0.936, 0.0005);

    EXPECT_NEAR(doc["goodness_of_fit"]["pearson"].get<double>(), 5.925, 0.0005);
    // Two rows of 6 categories have 2 * 5 = 10 free cells; less 5 criteria, mu and sigma that
    // leaves 3.
    EXPECT_EQ(doc["goodness_of_fit"]["degrees_of_freedom"], 3);
    EXPECT_NEAR(doc["goodness_of_fit"]["p_pearson"].get<double>(), 0.1153, 1e-4);
    EXPECT_NEAR(doc["equal_variance_test"]["statistic"].get<double>(), 29.093, 0.001);
    // The two models differ in one parameter, sigma, hence 1 degree of freedom.
    EXPECT_EQ(doc["equal_variance_test"]["degrees_of_freedom"], 1);

    ASSERT_EQ(doc["cells"].size(), 6u);
    EXPECT_EQ(doc["cells"][0]["category"], 1);
    EXPECT_EQ(doc["cells"][0]["noise"]["observed"], 166);
    EXPECT_NEAR(doc["cells"][5]["signal"]["expected"].get<double>(), 296.100, 0.0005);
    EXPECT_EQ(doc["cells"][5]["signal"]["expected_below_5"], false);

    const auto& covariance = doc["covariance"];
    // Five criteria, mu and sigma make 7 parameters, and both matrices have a row for each.
    ASSERT_EQ(doc["parameter_names"].size(), 7u);
    ASSERT_EQ(covariance.size(), 7u);
    ASSERT_EQ(doc["information"].size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        ASSERT_EQ(covariance[i].size(), 7u);
        // A covariance matrix is symmetric; the tolerance allows for rounding in the last digits.
        for (std::size_t j = 0; j < 7; ++j)
            EXPECT_NEAR(covariance[i][j].get<double>(), covariance[j][i].get<double>(), 1e-15);
    }
    // Ties the matrix to the estimates: the first parameter is criterion 1, and the root of its
    // variance must be its standard error.
    EXPECT_NEAR(std::sqrt(covariance[0][0].get<double>()),
                doc["criteria"][0]["standard_error"].get<double>(), 1e-15);

    // The operating characteristic: the trials rated above each criterion, from the top category
    // down, over 699 noise and 700 signal trials; z within the report quantile's 4.5e-4 of the
    // exact probit (Python's statistics.NormalDist().inv_cdf); the line of the estimates.
    const auto& roc = doc["roc"];
    // The counts add up from the top category: 43 noise trials, then 43 + 63 = 106, then 106 + 128
    // = 234. A sixth point would be 699/699 and 700/700, which is 1 for any table, so 6 categories
    // give 5 points.
    const double rates[][2] = { { 43.0 / 699, 294.0 / 700 },
                                { 106.0 / 699, 430.0 / 700 },
                                { 234.0 / 699, 522.0 / 700 },
                                { 372.0 / 699, 588.0 / 700 },
                                { 533.0 / 699, 653.0 / 700 } };
    ASSERT_EQ(roc["observed"].size(), std::size(rates));
    for (std::size_t i = 0; i < std::size(rates); ++i) {
        // Exact equality is meant: the same quotient of whole numbers rounds to the same double,
        // and the JSON has to carry enough digits to read back to it.
        EXPECT_EQ(roc["observed"][i]["false_alarm_rate"].get<double>(), rates[i][0]) << i;
        EXPECT_EQ(roc["observed"][i]["hit_rate"].get<double>(), rates[i][1]) << i;
    }
    EXPECT_NEAR(roc["observed"][0]["z_false_alarm"].get<double>(), -1.542167, 4.5e-4);
    EXPECT_NEAR(roc["observed"][4]["z_hit"].get<double>(), 1.497413, 4.5e-4);
    // The line is made from the estimates rather than from the observed points, so the values must
    // be identical, not just close.
    EXPECT_EQ(roc["line"]["intercept"], doc["estimates"]["intercept"]["estimate"]);
    EXPECT_EQ(roc["line"]["slope"], doc["estimates"]["slope"]["estimate"]);
}

// The profile intervals and the likelihood: the same numbers as the --details text.
TEST_F(SdtfitDetails, JsonCarriesTheLikelihoodAndProfileIntervals)
{
    // Two separate runs of the same file, compared below to 0.0005 because the text shows three
    // decimals.
    const nlohmann::json doc = nlohmann::json::parse(Sdtfit({ "rating", kRating, "--json" }).out);
    const std::string text = Sdtfit({ "rating", kRating, "--details" }).out;

    // Estimate, standard error, Wald interval, profile interval.
    const std::vector<double> delta = DetailsNumbers(text, "      Delta M");
    // The label's line must give 6 numbers; the profile interval is at positions 4 and 5.
    ASSERT_EQ(delta.size(), 6u);
    const auto& mu = doc["estimates"]["mu"];
    EXPECT_NEAR(mu["profile_lower"].get<double>(), delta[4], 0.0005);
    EXPECT_NEAR(mu["profile_upper"].get<double>(), delta[5], 0.0005);
    EXPECT_EQ(mu["profile_lower_kind"], "found");
    EXPECT_EQ(mu["profile_upper_kind"], "found");
    // For these the order of the ends is checked, not their values.
    for (const char* name : { "sigma", "d_e", "d_a", "az" })
        EXPECT_LT(doc["estimates"][name]["profile_lower"].get<double>(),
                  doc["estimates"][name]["profile_upper"].get<double>())
            << name;
    // The line's intercept and slope have Wald intervals only.
    EXPECT_TRUE(doc["estimates"]["slope"]["profile_lower"].is_null());
    // An interval that is not offered has null for its kind as well as for its ends. That sets it
    // apart from an end that was looked for and not found, whose kind is "undetermined".
    EXPECT_TRUE(doc["estimates"]["slope"]["profile_lower_kind"].is_null());

    EXPECT_TRUE(HasLine(text, "  Free parameters: 7, trials: 1399"));
    EXPECT_EQ(doc["parameters"], 7);
    // 699 noise and 700 signal trials.
    EXPECT_EQ(doc["trials"], 1399);
    const double logLikelihood = doc["log_likelihood"].get<double>();
    EXPECT_NEAR(logLikelihood, -2292.598, 0.0005);
    // With 7 parameters the AIC is 2 * 2292.598 + 14 = 4599.196. The BIC charges ln(1399) = 7.2435
    // for a parameter instead of 2, which gives about 4635.90. Both are recomputed from the
    // unrounded likelihood, so 1e-9 is enough.
    EXPECT_NEAR(doc["aic"].get<double>(), -2 * logLikelihood + 2 * 7, 1e-9);
    EXPECT_NEAR(doc["bic"].get<double>(), -2 * logLikelihood + 7 * std::log(1399.0), 1e-9);
    // When there is nothing to tell, the cause and the notes are present as null, so a reader can
    // rely on the keys.
    EXPECT_EQ(doc["finite_maximum"], true);
    EXPECT_TRUE(doc["finite_maximum_cause"].is_null());
    EXPECT_TRUE(doc["profile_note"].is_null());
    EXPECT_TRUE(doc["note"].is_null());

    const auto& maximum = doc["maximum"];
    // The likelihood at the report's estimates may lie a little below the maximum, by at most
    // ShortOfMaximum here, and the flag stays false. The estimates at the maximum then agree with
    // the report's to 1e-4.
    EXPECT_GE(maximum["log_likelihood_at_report"].get<double>(), logLikelihood - ShortOfMaximum);
    EXPECT_EQ(maximum["short_of_maximum"], false);
    EXPECT_NEAR(maximum["mu"].get<double>(), mu["estimate"].get<double>(), 1e-4);
    EXPECT_NEAR(maximum["az"].get<double>(), doc["estimates"]["az"]["estimate"].get<double>(),
                1e-4);
    EXPECT_EQ(maximum["criteria"].size(), 5u);
    EXPECT_FALSE(maximum.contains("d_prime"));
}

// An empty cell can let the likelihood rise for ever: the report stays as it is and complete,
// standard error says so once, and JSON and CSV carry the cause.
// Every noise trial in category 1: the report divides by zero in its iteration, and the details
// still give the likelihood's verdict, with the report's lines before them as they were.
TEST_F(SdtfitDetails, AFailedReportIsFollowedByTheVerdict)
{
    // The 50 noise trials are all in category 1, which leaves categories 2 to 6 without any; the
    // cause has to list exactly these.
    const std::string file
        = Write("one-end.in", "All noise in 1\r\n6\r\n50 0 0 0 0 0\r\n5 5 10 10 10 10\r\n");
    const SdtfitResult plain = Sdtfit({ "rating", file });
    EXPECT_EQ(plain.status, ExitRunFailed);
    const std::string failure = "sdtfit: " + file + ": Floating point division by zero.\n";
    EXPECT_EQ(plain.err, failure);

    const SdtfitResult details = Sdtfit({ "rating", file, "--details" });
    EXPECT_EQ(details.status, ExitRunFailed);
    // Standard error holds the failure alone. The verdict on the likelihood goes into the Details
    // section, the JSON and the CSV message.
    EXPECT_EQ(details.err, failure);
    EXPECT_TRUE(details.out.starts_with(plain.out));
    // The part after the plain output, so that the checks below can't be met by the report's own
    // lines.
    const std::string rest = details.out.substr(plain.out.size());
    EXPECT_TRUE(rest.starts_with("\nDetails\nThe report stopped in its arithmetic.")) << rest;
    EXPECT_NE(rest.find("No finite maximum: the likelihood keeps rising as sigma runs off to 0"),
              std::string::npos)
        << rest;
    EXPECT_NE(rest.find("no noise trials in categories 2, 3, 4, 5 and 6."), std::string::npos);

    const SdtfitResult json = Sdtfit({ "rating", file, "--json" });
    EXPECT_EQ(json.status, ExitRunFailed);
    const nlohmann::json doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc["status"], "failed");
    EXPECT_EQ(doc["error"], "Floating point division by zero.");
    // The report stopped before it had estimates, so the flag says that those given come from the
    // likelihood instead.
    EXPECT_EQ(doc["estimates_from_likelihood"], true);
    EXPECT_EQ(doc["finite_maximum"], false);
    EXPECT_NE(doc["finite_maximum_cause"].get<std::string>().find("categories 2, 3, 4, 5 and 6"),
              std::string::npos);

    const auto records = CsvRecords(Sdtfit({ "rating", file, "--csv" }).out);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].at("status"), "failed");
    EXPECT_EQ(records[0].at("finite_maximum"), "false");
    // The message field joins both facts, the failure first and the verdict after it. A report
    // that completes has the verdict alone, as in NoFiniteMaximumIsReportedOnce.
    EXPECT_TRUE(records[0].at("message").starts_with(
        "Floating point division by zero. no finite maximum: the likelihood keeps rising"))
        << records[0].at("message");
}

// The bootstrap repeats byte for byte with its seed, moves with another seed, and says why
// there is none where the likelihood has no finite maximum.
TEST_F(SdtfitDetails, BootstrapRepeatsWithItsSeed)
{
    const std::string file = Write("t.in", "T\r\n5\r\n12 8 5 3 2\r\n3 4 6 8 9\r\n");
    // The second run spells the option with an equals sign, so comparing the two outputs checks
    // both the repetition and the two spellings. Neither gives a seed, so the default must be a
    // fixed one and not taken from the clock.
    const SdtfitResult a = Sdtfit({ "rating", file, "--details", "--bootstrap", "300" });
    const SdtfitResult b = Sdtfit({ "rating", file, "--details", "--bootstrap=300" });
    const SdtfitResult c
        = Sdtfit({ "rating", file, "--details", "--bootstrap", "300", "--seed", "5" });
    EXPECT_EQ(a.status, ExitReportComplete);
    EXPECT_EQ(a.out, b.out);
    // Guards against a --seed that is accepted and then ignored.
    EXPECT_NE(a.out, c.out);
    EXPECT_NE(a.out.find("\nParametric bootstrap: 300 tables drawn from the fit (seed 20261216), "),
              std::string::npos)
        << a.out;
    EXPECT_NE(a.out.find("\n      Delta M     1.071"), std::string::npos) << a.out;

    const nlohmann::json doc = nlohmann::json::parse(
        Sdtfit({ "rating", file, "--json", "--bootstrap", "300", "--seed", "5" }).out);
    EXPECT_EQ(doc["bootstrap"]["seed"], 5);
    EXPECT_EQ(doc["bootstrap"]["replicates"], 300);
    // Checks which side of the estimate the end lies on, since its exact value depends on the
    // draws.
    EXPECT_LT(doc["bootstrap"]["sigma"]["bca_lower"].get<double>(),
              doc["bootstrap"]["sigma"]["estimate"].get<double>());

    // The CSV carries the same ends as the JSON, in columns only a bootstrap adds; in a batch
    // every file gets its own, and a file without a finite maximum has its columns empty.
    const std::string infinite = Write("infinite.in", "No noise in 2\r\n2 equal\r\n3 0\r\n3 3\r\n");
    // The same file comes first and third, with a file that can't be bootstrapped between them.
    // Equal ends in the first and third rows, checked below, show that the draws start afresh from
    // the seed for each file and don't depend on its place in the batch.
    const SdtfitResult csv
        = Sdtfit({ "rating", file, infinite, file, "--csv", "--bootstrap", "300", "--seed", "5" });
    EXPECT_EQ(csv.out, Sdtfit({ "rating", file, infinite, file, "--csv", "--bootstrap", "300",
                                "--seed", "5" })
                           .out);
    const auto records = CsvRecords(csv.out);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].at("bootstrap_replicates"), "300");
    EXPECT_EQ(records[0].at("bootstrap_seed"), "5");
    // fitted is compared with the JSON's count rather than with 300, because a drawn table need
    // not give a fit.
    EXPECT_EQ(records[0].at("bootstrap_fitted"),
              std::to_string(doc["bootstrap"]["fitted"].get<int>()));
    // The CSV field, read back with stod, must agree with the JSON to within a few units in the
    // last place, so it can't be rounded to the report's three decimals.
    for (const char* key : { "mu", "sigma", "d_a", "az" })
        for (const char* end : { "percentile_lower", "bca_upper" })
            EXPECT_DOUBLE_EQ(std::stod(records[0].at(std::string("bootstrap_") + key + "_" + end)),
                             doc["bootstrap"][key][end].get<double>())
                << key << ' ' << end;
    // Even the number of replicates is empty here, because no tables were drawn for this file.
    EXPECT_EQ(records[1].at("bootstrap_replicates"), "");
    EXPECT_EQ(records[1].at("bootstrap_mu_bca_lower"), "");
    EXPECT_EQ(records[2].at("bootstrap_az_bca_upper"), records[0].at("bootstrap_az_bca_upper"));
    // Without --bootstrap the header has no such columns, so tables made with and without the
    // option have different widths.
    EXPECT_EQ(Lines(Sdtfit({ "rating", file, "--csv" }).out)[0].find("bootstrap"),
              std::string::npos);

    EXPECT_NE(Sdtfit({ "rating", infinite, "--details", "--bootstrap", "10" })
                  .out.find("No parametric bootstrap: there is no finite maximum to draw from."),
              std::string::npos);
    // --bootstrap needs one of the modes that can show it, and --seed needs --bootstrap. Either
    // one alone is refused as a usage error instead of being ignored.
    EXPECT_EQ(Sdtfit({ "rating", file, "--bootstrap", "10" }).status, ExitNoAnalysis);
    EXPECT_EQ(Sdtfit({ "rating", file, "--details", "--seed", "3" }).status, ExitNoAnalysis);
}

TEST_F(SdtfitDetails, NoFiniteMaximumIsReportedOnce)
{
    const std::string file = Write("infinite.in", "No noise in 2\r\n2 equal\r\n3 0\r\n3 3\r\n");
    // The plain report neither fails nor warns on this table; the three modes below are the ones
    // that add the warning.
    const SdtfitResult plain = Sdtfit({ "rating", file });
    EXPECT_EQ(plain.status, ExitReportComplete);
    EXPECT_EQ(plain.err, "");

    // The keys are views of string literals, so they stay valid after the loop.
    std::map<std::string_view, SdtfitResult> runs;
    for (std::string_view mode : { "--details", "--json", "--csv" }) {
        SCOPED_TRACE(mode);
        // Stores the run for the checks after the loop and refers to the stored copy. Elements of
        // a std::map don't move, so later insertions leave the reference valid.
        const SdtfitResult& r = runs[mode] = Sdtfit({ "rating", file, mode });
        EXPECT_EQ(r.status, ExitReportComplete);
        EXPECT_TRUE(r.err.starts_with("sdtfit: " + file + ": no finite maximum: ")) << r.err;
        EXPECT_NE(r.err.find("category 2"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    }
    EXPECT_TRUE(runs["--details"].out.starts_with(plain.out));

    const nlohmann::json doc = nlohmann::json::parse(runs["--json"].out);
    EXPECT_EQ(doc["finite_maximum"], false);
    const std::string cause = doc["finite_maximum_cause"].get<std::string>();
    // The warning on standard error and the JSON field must carry the same words.
    EXPECT_EQ(runs["--json"].err, "sdtfit: " + file + ": no finite maximum: " + cause + "\n");
    // The maximum object is still written, but without estimates, since there is no point at which
    // the likelihood peaks.
    EXPECT_FALSE(doc["maximum"].contains("mu"));
    EXPECT_TRUE(doc["estimates"]["mu"]["profile_lower"].is_null());
    // No noise trial above the criterion: a false-alarm rate of 0, whose z is at infinity.
    const auto& point = doc["roc"]["observed"].at(0);
    // The rate is 0 of 3 noise trials. JSON has no number for infinity, so its z is null, while
    // the hit rate 3/6 has an ordinary z.
    EXPECT_EQ(point["false_alarm_rate"], 0);
    EXPECT_TRUE(point["z_false_alarm"].is_null());
    EXPECT_FALSE(point["z_hit"].is_null());

    const auto records = CsvRecords(runs["--csv"].out);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].at("status"), "complete");
    EXPECT_EQ(records[0].at("finite_maximum"), "false");
    EXPECT_EQ(records[0].at("message"), "no finite maximum: " + cause);
}

// A rating fit that keeps too few categories gives no estimates; JSON and CSV say why in the
// report's own words.
TEST_F(SdtfitDetails, TooFewCategoriesCarryTheReportsNote)
{
    // Category 2 has no trials in either row and is dropped. That leaves 2 of the 3 categories,
    // one fewer than the unequal variance model needs.
    const std::string file = Write("few.in", "Few\r\n3\r\n5 0 4\r\n2 0 6\r\n");
    const std::string note
        = "Too few categories remain: the unequal variance model needs at least 3";
    const SdtfitResult plain = Sdtfit({ "rating", file });
    // The note is the last line of the plain report, so the comparisons below hold JSON and CSV to
    // the report's wording.
    EXPECT_TRUE(plain.out.ends_with(note + "\n"));

    const SdtfitResult json = Sdtfit({ "rating", file, "--json" });
    // Too few categories is an outcome of the analysis and not a failure: the status is complete,
    // error is null, and the reason stands in note.
    EXPECT_EQ(json.status, ExitReportComplete);
    EXPECT_EQ(json.err, "");
    const nlohmann::json doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc["note"], note);
    EXPECT_TRUE(doc["error"].is_null());
    EXPECT_EQ(doc["estimated"], false);
    EXPECT_EQ(doc["deleted_categories"], nlohmann::json::array({ 2 }));
    // Without estimates there is no line to draw, and the key is left out rather than set to null.
    EXPECT_FALSE(doc.contains("roc"));

    const auto records = CsvRecords(Sdtfit({ "rating", file, "--csv" }).out);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].at("message"), note);
    EXPECT_EQ(records[0].at("count"), "3");
    // The two fields look alike but differ in meaning: kept is a number of categories, 3 - 1 = 2,
    // and deleted lists the dropped categories by their number in the file, here category 2.
    EXPECT_EQ(records[0].at("kept"), "2");
    EXPECT_EQ(records[0].at("deleted"), "2");
    EXPECT_EQ(records[0].at("mu"), "");
}

TEST_F(SdtfitDetails, JsonOfTheEqualModelAndOfFailures)
{
    const SdtfitResult equal = Sdtfit({ "conditions", kConditions, "--equal", "--json" });
    const nlohmann::json doc = nlohmann::json::parse(equal.out);
    EXPECT_EQ(doc["model"], "equal");
    EXPECT_EQ(doc["conditions"], 4);
    EXPECT_NEAR(doc["estimates"]["d_prime"]["standard_error"].get<double>(), 0.06572831, 2e-5);
    // sigma is fixed at 1 in the equal variance model. It keeps its entry, but has no standard
    // error because it is not estimated.
    EXPECT_TRUE(doc["estimates"]["sigma"]["standard_error"].is_null());
    EXPECT_EQ(doc["parameter_names"].back(), "a");
    // The cells of this program are described by false alarms, where the rating program has noise
    // and signal counts for a category.
    EXPECT_TRUE(doc["cells"][0].contains("false_alarms"));

    // exists tells whether the file is written at all; where it is false, bytes is not used.
    struct Case {
        const char* name;
        std::string bytes;
        bool exists;
        int status;
        const char* word;
        const char* error;
    };
    // The second row has no signal trials, so a rate is 0/0, and the run fails in its arithmetic
    // instead of while reading. An unreadable count or a missing file ends earlier still, with the
    // status for no analysis.
    const Case cases[] = {
        { "bad cell", "T\r\n2\r\n1 x\r\n3 4\r\n", true, ExitRunFailed, "failed",
          "Frequency cells must be integers" },
        { "arithmetic fault", "T\r\n3\r\n20 3 7\r\n0 0 0\r\n", true, ExitRunFailed, "failed",
          "Invalid floating point operation." },
        { "count not an integer", "T\r\nsix\r\n", true, ExitNoAnalysis, "no analysis",
          "Number of tables must be an integer" },
        { "missing file", "", false, ExitNoAnalysis, "no analysis", "File not found." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = c.exists ? Write("case.in", c.bytes)
                                          : (dir_ / "missing.in").string();
        const SdtfitResult r = Sdtfit({ "rating", file, "--json" });
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, "sdtfit: " + file + ": " + c.error + "\n");
        // Even when nothing could be read, standard output holds a complete JSON document, and its
        // exit_status equals the status of the process.
        const nlohmann::json failed = nlohmann::json::parse(r.out);
        EXPECT_EQ(failed["status"], c.word);
        EXPECT_EQ(failed["exit_status"], c.status);
        EXPECT_EQ(failed["error"], c.error);
        EXPECT_FALSE(failed.contains("estimates"));
    }
}

// Titles from older programs are Windows-1252; they read as the windows read them.
TEST_F(SdtfitDetails, TitlesThatAreNotUtf8AreReadAsWindows1252)
{
    // The byte E9 followed by a carriage return is not valid UTF-8, which is what brings in the
    // Windows-1252 reading. There E9 is an e with an acute accent, U+00E9, written C3 A9 in UTF-8.
    const std::string file = Write("cp1252.in", "Caf\xe9\r\n2 equal\r\n70 30\r\n35 65\r\n");
    const SdtfitResult json = Sdtfit({ "rating", file, "--json" });
    EXPECT_EQ(nlohmann::json::parse(json.out)["title"], "Caf\xc3\xa9");
    const auto records = CsvRecords(Sdtfit({ "rating", file, "--csv" }).out);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].at("title"), "Caf\xc3\xa9");
}

TEST_F(SdtfitDetails, CsvBatchWithOneFailingFile)
{
    // The title has a comma and quotes, to put the quoting to the test. The counts are those whose
    // results are recorded above, so the same reference values apply.
    const std::string good
        = Write("a.in", "Pilot, \"B\"\r\n6\r\n166 161 138 128 63 43\r\n47 65 66 92 136 294\r\n");
    const std::string bad = Write("b.in", "Broken\r\n2\r\n1 x\r\n3 4\r\n");
    // The same counts with the marker, so the first and third rows differ in the model alone.
    const std::string equal
        = Write("c.in", "Marked\r\n6 equal\r\n166 161 138 128 63 43\r\n47 65 66 92 136 294\r\n");
    const SdtfitResult r = Sdtfit({ "rating", good, bad, equal, "--csv" });
    // One bad file makes the batch's status a failure but does not stop it: the file after it
    // still gets its row.
    EXPECT_EQ(r.status, ExitRunFailed);
    EXPECT_EQ(r.err, "sdtfit: " + bad + ": Frequency cells must be integers\n");
    ASSERT_EQ(Lines(r.out).size(), 4u);
    // The title with a comma and quotes is quoted.
    EXPECT_TRUE(Lines(r.out)[1].starts_with(good + ",\"Pilot, \"\"B\"\"\",rating,"));

    const auto records = CsvRecords(r.out);
    ASSERT_EQ(records.size(), 3u);
    const auto& first = records[0];
    EXPECT_EQ(first.at("title"), "Pilot, \"B\"");
    EXPECT_EQ(first.at("model"), "unequal");
    EXPECT_EQ(first.at("status"), "complete");
    EXPECT_EQ(first.at("count"), "6");
    EXPECT_EQ(first.at("kept"), "6");
    EXPECT_EQ(first.at("deleted"), "");
    EXPECT_EQ(first.at("iterations"), "41");
    EXPECT_EQ(first.at("converged"), "true");
    EXPECT_EQ(first.at("finite_maximum"), "true");
    EXPECT_NEAR(std::stod(first.at("mu")), 1.3253159322, 1e-4);
    EXPECT_NEAR(std::stod(first.at("se_mu")), 0.0842507312, 2e-5);
    EXPECT_NEAR(std::stod(first.at("mu_wald_lower")), 1.160, 0.0005);
    EXPECT_NEAR(std::stod(first.at("mu_profile_lower")), 1.165, 0.0005);
    EXPECT_NEAR(std::stod(first.at("mu_profile_upper")), 1.497, 0.0005);
    EXPECT_EQ(first.at("d_prime"), ""); // no d' under unequal variance
    EXPECT_NEAR(std::stod(first.at("az")), 0.7836842077, 1e-4);
    EXPECT_NEAR(std::stod(first.at("slope")), 0.735, 0.0005);
    EXPECT_NEAR(std::stod(first.at("log_likelihood")), -2292.598, 0.0005);
    EXPECT_EQ(first.at("parameters"), "7");
    EXPECT_EQ(first.at("trials"), "1399");
    EXPECT_EQ(first.at("df"), "3");
    EXPECT_NEAR(std::stod(first.at("equal_variance_statistic")), 29.093, 0.001);
    EXPECT_EQ(first.at("message"), "");

    const auto& failed = records[1];
    EXPECT_EQ(failed.at("file"), bad);
    EXPECT_EQ(failed.at("title"), "Broken");
    EXPECT_EQ(failed.at("status"), "failed");
    // The title and the count were read before the bad cell was met, so they are filled in.
    // Whatever depends on the whole table stays empty.
    EXPECT_EQ(failed.at("count"), "2");
    EXPECT_EQ(failed.at("kept"), "");
    EXPECT_EQ(failed.at("mu"), "");
    EXPECT_EQ(failed.at("message"), "Frequency cells must be integers");

    const auto& third = records[2];
    EXPECT_EQ(third.at("model"), "equal");
    // The fixed sigma is written as a value, but its standard error and intervals are empty.
    EXPECT_EQ(third.at("sigma"), "1"); // fixed
    for (const char* empty :
         { "se_sigma", "sigma_wald_lower", "sigma_profile_upper", "d_e", "se_d_a" })
        EXPECT_EQ(third.at(empty), "") << empty;
    // d' is mu, with mu's intervals.
    for (const char* suffix : { "", "_wald_lower", "_profile_lower", "_profile_upper" })
        EXPECT_EQ(third.at(std::string("d_prime") + suffix), third.at(std::string("mu") + suffix))
            << suffix;
    // The loop above would also pass if the fields were empty on both sides; this rules that out.
    EXPECT_NE(third.at("d_prime_profile_upper"), "");
    // 10 free cells less 5 criteria and mu, one more than in the first row because sigma is fixed.
    EXPECT_EQ(third.at("df"), "4");
    // The statistic compares the two models on the same counts, so it doesn't depend on which one
    // was asked for. Even the digits written must agree.
    EXPECT_EQ(third.at("equal_variance_statistic"), first.at("equal_variance_statistic"));
}

// Both programs write one header, so their tables stack; every row, whatever became of its
// file, has a field for each column.
TEST_F(SdtfitDetails, CsvHeaderIsSharedAndRowsFitIt)
{
    const std::string missing = (dir_ / "missing.in").string();
    const std::string notCount = Write("count.in", "T\r\nsix\r\n");
    // Mixes a file that succeeds with one that is missing and one whose count can't be read, since
    // a row with little in it is the likeliest to come out with the wrong number of fields.
    const SdtfitResult rating = Sdtfit({ "rating", kRating, missing, notCount, "--csv" });
    const SdtfitResult conditions
        = Sdtfit({ "conditions", kConditions, missing, "--equal", "--csv" });
    const std::vector<std::string> ratingLines = Lines(rating.out),
                                   conditionsLines = Lines(conditions.out);
    ASSERT_EQ(ratingLines.size(), 4u);
    ASSERT_EQ(conditionsLines.size(), 3u);
    EXPECT_EQ(ratingLines[0], conditionsLines[0]);
    // Pins the first and last names of the header. Readers that go by position depend on this
    // order, and message stays last.
    EXPECT_TRUE(ratingLines[0].starts_with(
        "file,title,program,model,status,count,kept,deleted,"
        "iterations,converged,finite_maximum,mu,se_mu,"
        "mu_wald_lower,mu_wald_upper,mu_profile_lower,mu_profile_upper,"));
    EXPECT_TRUE(
        ratingLines[0].ends_with(",equal_variance_statistic,equal_variance_p,log_linear_mu,"
                                 "log_linear_sigma,log_linear_d_a,log_linear_az,half_count_mu,"
                                 "half_count_sigma,half_count_d_a,half_count_az,message"));
    // Counted with Fields and not by commas, because a quoted title may contain commas.
    const std::size_t columns = Fields(ratingLines[0]).size();
    for (const auto* lines : { &ratingLines, &conditionsLines }) {
        for (const std::string& line : *lines)
            EXPECT_EQ(Fields(line).size(), columns) << line;
    }

    const auto records = CsvRecords(conditions.out);
    EXPECT_EQ(records[0].at("program"), "conditions");
    EXPECT_EQ(records[0].at("count"), "4");
    EXPECT_EQ(records[0].at("kept"), "4");
    EXPECT_EQ(records[0].at("deleted"), "");
    // A missing file gets a row too, with the reason in message, so the rows still match the files
    // on the command line.
    EXPECT_EQ(records[1].at("status"), "no analysis");
    EXPECT_EQ(records[1].at("message"), "File not found.");
}

// How the end of a profile interval is written: a number, a side without end (its limit), or
// one that could not be found.
TEST(SdtfitProfileEnds, CsvAndJsonSpellEveryKind)
{
    using Kind = ProfileEnd::Kind;
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        ProfileEnd end;
        const char* csv;
        nlohmann::json json;
        const char* kind;
    };
    // JSON can't write infinity, so an infinite limit becomes null there, just like an end that
    // was not determined, and the kind tells them apart. In the CSV the two differ by themselves,
    // "-Inf" or "Inf" against an empty field. A limit of 0 is an ordinary number and is written as
    // one, although its kind is unbounded.
    const Case cases[] = {
        { "found", { Kind::Found, 0.25 }, "0.25", 0.25, "found" },
        { "unbounded below", { Kind::Unbounded, -inf }, "-Inf", nullptr, "unbounded" },
        { "unbounded above", { Kind::Unbounded, inf }, "Inf", nullptr, "unbounded" },
        { "unbounded at sigma's 0", { Kind::Unbounded, 0.0 }, "0", 0.0, "unbounded" },
        { "undetermined", { Kind::Undetermined, 0.0 }, "", nullptr, "undetermined" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled in by hand rather than by a fit, so that every kind of end can be set directly
        // without looking for a table that produces it.
        FileAnalysis analysis;
        analysis.program = "rating";
        analysis.file = "f.in";
        analysis.title = "T";
        analysis.count = 3;
        analysis.unequal = true;
        // Creates the details in place and returns a reference, so the lines below fill in the
        // analysis itself and not a copy.
        FitDetails& details = analysis.details.emplace();
        details.kind = &RatingAnalysis();
        details.estimated = true;
        details.result = 5;
        details.sigma.estimate = 1;
        // Both ends get the same value, so one check of the lower and one of the upper cover the
        // case.
        details.sigma.profile = ProfileInterval { c.end, c.end };

        const std::vector<std::string> header = Fields(Lines(CsvHeader())[0]);
        const std::vector<std::string> row = Fields(Lines(CsvRow(analysis))[0]);
        // Asserted before indexing: the column's position is found in the header and then used in
        // the row, which is right only if the two have equal length.
        ASSERT_EQ(row.size(), header.size());
        const auto column
            = std::find(header.begin(), header.end(), "sigma_profile_lower") - header.begin();
        EXPECT_EQ(row[static_cast<std::size_t>(column)], c.csv);
        // The upper end is the column right after the lower one.
        EXPECT_EQ(row[static_cast<std::size_t>(column) + 1], c.csv);

        // Held by value: a reference into the temporary document would dangle once this statement
        // ends.
        const auto sigma = nlohmann::json::parse(AnalysisJson(analysis))["estimates"]["sigma"];
        EXPECT_EQ(sigma["profile_lower"], c.json);
        EXPECT_EQ(sigma["profile_upper_kind"], c.kind);
    }
}

TEST_F(SdtfitDetails, BatchStatusIsTheWorstOfItsFiles)
{
    const std::string good = Write("good.in", "T\r\n2 equal\r\n70 30\r\n35 65\r\n");
    const std::string failing = Write("failing.in", "T\r\n-1\r\n");
    const std::string missing = (dir_ / "missing.in").string();
    struct Case {
        const char* name;
        std::vector<std::string_view> files;
        int status;
        std::size_t errLines;
    };
    // A file that could not be analysed outranks a failed run, whatever their order, and a good
    // file afterwards doesn't improve the status. Standard error gets one line for each file that
    // went wrong.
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
            EXPECT_EQ(static_cast<std::size_t>(std::count(r.err.begin(), r.err.end(), '\n')),
                      c.errLines);
            // Failed and missing files count as well: the CSV has a header and a row per file, 4
            // lines for 3 files, and the JSON has a line per file without a header.
            const std::size_t rows = c.files.size() + (mode == "--csv" ? 1 : 0);
            EXPECT_EQ(static_cast<std::size_t>(std::count(r.out.begin(), r.out.end(), '\n')), rows);
        }
    }
}

TEST_F(SdtfitDetails, ProgressBarOnlyForLongBatchesOnATerminal)
{
    const std::string file = Write("t.in", "T\r\n2 equal\r\n70 30\r\n35 65\r\n");
    struct Case {
        const char* name;
        std::size_t files;
        bool terminal;
        bool bar;
    };
    // 50 and 49 files sit on either side of the limit. The third case has enough files but no
    // terminal, which is enough to suppress the bar.
    const Case cases[] = {
        { "long batch on a terminal", 50, true, true },
        { "short batch on a terminal", 49, true, false },
        { "long batch into a file", 50, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string_view> args { "rating" };
        // Repeats a view of the one path, so the batch is long without writing 50 files.
        args.insert(args.end(), c.files, file);
        args.push_back("--csv");
        std::ostringstream out, err;
        // Called directly because this test has to say whether standard error is a terminal, the
        // last argument.
        EXPECT_EQ(RunSdtfit(args, out, err, '.', c.terminal), ExitReportComplete);
        const std::string rows = out.str(), bar = err.str();
        EXPECT_EQ(static_cast<std::size_t>(std::count(rows.begin(), rows.end(), '\n')),
                  c.files + 1);
        // Without a bar, standard error must be entirely empty, so that redirected output has no
        // control characters in it.
        if (!c.bar) {
            EXPECT_EQ(bar, "");
            continue;
        }
        // The carriage return sends each state of the bar to the start of the same line. The last
        // state must be full, all 40 marks at 50 of 50.
        EXPECT_NE(bar.find("\rsdtfit: [" + std::string(40, '#') + "] 50/50 files"),
                  std::string::npos);
        // The bar is erased at the end, leaving the cursor at the start of an empty line.
        EXPECT_TRUE(bar.ends_with(std::string(60, ' ') + "\r"));
    }
}

TEST_F(SdtfitDetails, UsageOfTheNewOptions)
{
    // --details takes a single file, --csv and --json exclude each other, an option may not be
    // repeated, and a mode doesn't replace the file name.
    for (std::vector<std::string_view> args :
         std::vector<std::vector<std::string_view>> { { "rating", kRating, kRating, "--details" },
                                                      { "rating", kRating, "--csv", "--json" },
                                                      { "rating", kRating, "--json", "--json" },
                                                      { "conditions", "--csv" } }) {
        const SdtfitResult r = Sdtfit(args);
        EXPECT_EQ(r.status, ExitNoAnalysis);
        EXPECT_TRUE(r.err.starts_with("usage: sdtfit")) << r.err;
        // A refused command line writes nothing to standard output, so a redirected table or
        // document is never mixed with the usage text.
        EXPECT_EQ(r.out, "");
    }
    const SdtfitResult help = Sdtfit({ "--help" });
    // The spaces around the option names match their entries in the option list rather than a
    // mention in the usage lines. The last string is the form of the warning that
    // NoFiniteMaximumIsReportedOnce checks.
    for (const char* option : { "  --details ", "  --json ", "  --csv ", "exit status:", "profile",
                                "AIC", "sdtfit: FILE: no finite maximum: CAUSE" })
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

} // namespace
