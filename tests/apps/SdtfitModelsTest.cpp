/*
 * Checks the model options of sdtfit's rating command by running the whole program in-process and
 * comparing what it prints. Each test passes an argument list to Sdtfit and examines the returned
 * status, output and error text, as plain text, CSV rows or parsed JSON. Two tables supply most of
 * the data: the shipped example, which the tested models can fit, and a degenerate one written to
 * the test's own folder, on which one model has no finite maximum.
 */
#include "apps/sdtfit/SdtfitAnalysis.h"
#include "tests/apps/SdtfitTestSupport.h"

#include <nlohmann/json.hpp>

#include <sstream>

namespace {

const std::string Example = std::string(SDT_EXAMPLES_DIR) + "/rating-example.in";
// No signal trial below category 4: the binormal's sigma runs to 0.
const std::string DegenerateTable = "degenerate\n5\n30 19 8 2 1\n0 0 0 12 48\n";

using SdtfitModels = SdtfitFiles;

// TEST_F takes the suite name from this alias, so these tests are reported as SdtfitModels and
// their folder is named after it, while the fixture is still SdtfitFiles.
std::vector<std::string> Lines(const std::string& text)
{
    // A final newline adds no extra row, so row counts can be exact. A line break inside a quoted
    // field would split a row, so use this only on output without one.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST_F(SdtfitModels, ModelsCompareEveryModelOfEachFileInEachForm)
{
    const std::string degenerate = Write("degenerate.in", DegenerateTable);
    const SdtfitResult text = Sdtfit({ "rating", Example, "--models" });
    EXPECT_EQ(text.status, 0) << text.err;
    // The columns can be checked by hand: AIC = 2 * 7 - 2 * (-2291.6451) = 4597.2902, and the
    // difference of 0.0000 marks the lowest AIC of the models compared.
    EXPECT_NE(text.out.find("mixture (contaminated binormal)         -2291.6451   7  4597.2902"
                            "    0.0000  0.7211  4633.9948"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("ev within dpsd (R = 0): G2 = 17.8540"), std::string::npos);
    EXPECT_NE(text.out.find("50:50 mixture of chi-square on 0 and on 1"), std::string::npos);

    const SdtfitResult csv = Sdtfit({ "rating", Example, degenerate, "--models", "--csv" });
    const std::vector<std::string> rows = Lines(csv.out);
    // One header, then six model rows for each of the two files.
    ASSERT_EQ(rows.size(), 1u + 2 * 6);
    EXPECT_EQ(rows[0], "file,title,status,model,outcome,log_likelihood,parameters,aic,delta_aic,"
                       "akaike_weight,bic");
    // Rows 1 to 6 belong to the example and 7 to 12 to the degenerate table, so row 8 is the
    // second model of the latter, the same one as models[1] in the JSON below.
    EXPECT_NE(rows[8].find(",uv,no finite maximum,"), std::string::npos) << rows[8];

    const SdtfitResult json = Sdtfit({ "rating", degenerate, "--models", "--json" });
    const nlohmann::json doc = nlohmann::json::parse(json.out);
    ASSERT_EQ(doc["models"].size(), 6u);
    EXPECT_EQ(doc["models"][1]["outcome"], "no finite maximum");
    EXPECT_TRUE(doc["models"][1]["aic"].is_null());
    EXPECT_EQ(doc["models"][3]["estimates"][0]["on_bound"], true); // alpha = 1
    EXPECT_EQ(doc["tests"][2]["null_distribution"], "50:50 mixture of chi-square 0 and 1");
}

TEST_F(SdtfitModels, OneModelGivesItsEstimatesAndTheBinormalPointsToFiniteModels)
{
    const SdtfitResult json = Sdtfit({ "rating", Example, "--model", "dpsd", "--json" });
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json doc = nlohmann::json::parse(json.out);
    EXPECT_NEAR(doc["log_likelihood"].get<double>(), -2298.2179358228, 1e-6);
    EXPECT_NEAR(doc["estimates"][0]["value"].get<double>(), 0.258404, 1e-5);
    EXPECT_LT(doc["estimates"][0]["profile_lower"].get<double>(), 0.258404);

    const SdtfitResult csv = Sdtfit({ "rating", Example, "--model=mixture", "--csv" });
    const std::vector<std::string> rows = Lines(csv.out);
    ASSERT_EQ(rows.size(), 2u);
    // The commas around the names make the search match whole column names.
    EXPECT_NE(rows[0].find(",alpha,se_alpha,alpha_wald_lower,"), std::string::npos) << rows[0];
    EXPECT_NE(rows[0].find(",A,se_A,"), std::string::npos) << rows[0];

    const std::string degenerate = Write("degenerate.in", DegenerateTable);
    const SdtfitResult details = Sdtfit({ "rating", degenerate, "--model", "uv", "--details" });
    EXPECT_NE(
        details.out.find("These models have a finite maximum on this table:\n  ev: d' = 3.7058"),
        std::string::npos)
        << details.out;
    // Without --model the details are today's, word for word.
    const SdtfitResult plain = Sdtfit({ "rating", degenerate, "--unequal", "--details" });
    // The output with --model must begin with exactly the text printed without it; the list of
    // finite models may only follow.
    EXPECT_EQ(plain.out + "\nThese models",
              details.out.substr(0, plain.out.size()) + "\nThese models");
    EXPECT_EQ(plain.out.find("These models"), std::string::npos);

    // The list needs both options: --unequal --details lacks it above, and --model without
    // --details lacks it here.
    const SdtfitResult text = Sdtfit({ "rating", degenerate, "--model", "uv" });
    EXPECT_EQ(text.out.find("These models"), std::string::npos);
}

TEST_F(SdtfitModels, WrongUseIsRefusedWithTheReason)
{
    const struct {
        // The views point at string literals and at Example, which outlive the loop.
        std::vector<std::string_view> args;
        const char* message;
    } cases[] = {
        { { "rating", Example, "--model", "probit" },
          "--model is ev|uv|dpsd|mixture|2ht|2ht-equal, not probit" },
        { { "conditions", Example, "--models" }, "--model and --models are for rating tables" },
        { { "rating", Example, "--model", "dpsd", "--equal" }, "--equal excludes --model" },
        { { "rating", Example, "--model", "dpsd", "--details", "--bootstrap", "10" },
          "--bootstrap is for the Gaussian models" },
        { { "rating", Example, "--models", "--summary" },
          "--summary takes one model (--model MODEL), not --models" },
    };
    for (const auto& c : cases) {
        const SdtfitResult result = Sdtfit(c.args);
        EXPECT_EQ(result.status, ExitNoAnalysis) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    // A table too small for the model is a failed run, said in words.
    const std::string two = Write("two.in", "two\n2\n10 5\n4 11\n");
    // Two categories leave one free proportion in each of the two rows, so 2 in all, fewer than
    // the model's 3 parameters. The arguments themselves are valid, hence ExitRunFailed and not
    // ExitNoAnalysis.
    const SdtfitResult small = Sdtfit({ "rating", two, "--model", "mixture" });
    EXPECT_EQ(small.status, ExitRunFailed);
    EXPECT_NE(small.err.find("cannot be fitted: the model has 3 parameters, more than the 2 free "
                             "proportions of a table of 2 categories"),
              std::string::npos)
        << small.err;
}

} // namespace
