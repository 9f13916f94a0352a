// The fields of every CSV table (shell/CsvFields.h): a text that a spreadsheet would take for a
// formula is written after a "'", numbers never are.
#include "shell/CsvFields.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

TEST(CsvFields, TextThatASpreadsheetWouldTakeForAFormulaBeginsWithAQuote)
{
    struct Case {
        std::string text, field;
    };
    const std::vector<Case> cases {
        // A formula after each of the six characters, quoted as any text is.
        { "=HYPERLINK(\"http://x.example\",\"open\")",
          "\"'=HYPERLINK(\"\"http://x.example\"\",\"\"open\"\")\"" },
        { "=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0" },
        { "+1+cmd|' /C calc'!A0", "'+1+cmd|' /C calc'!A0" },
        { "-2+3", "'-2+3" },
        { "@SUM(A1:A9)", "'@SUM(A1:A9)" },
        { "\t=1+1", "'\t=1+1" },
        { "\r=1+1", "\"'\r=1+1\"" },
        { "=", "'=" },
        { "-inf", "'-inf" },
        { "-1,5", "\"'-1,5\"" },
        // A number as a whole, and the lone "-" of standard input, are no formulas.
        { "-1.234", "-1.234" },
        { "+3", "+3" },
        { "-.5", "-.5" },
        { "-2.5e-3", "-2.5e-3" },
        { "-", "-" },
        // Anything else as it was: a formula character later in the text is harmless.
        { "Participant 3", "Participant 3" },
        { "1-2", "1-2" },
        { " =1+1", " =1+1" },
        { "a,b", "\"a,b\"" },
        { "say \"hi\"", "\"say \"\"hi\"\"\"" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CsvText(c.text), c.field) << c.text;
}

TEST(CsvFields, NumbersAreTheShortestTextThatReadsBack)
{
    EXPECT_EQ(CsvNumber(-1.234), "-1.234");
    EXPECT_EQ(CsvNumber(0.1), "0.1");
    EXPECT_EQ(CsvNumber(-2.5e-300), "-2.5e-300");
    EXPECT_EQ(CsvNumber(std::nullopt), "");
    EXPECT_EQ(CsvNumber(-std::numeric_limits<double>::infinity()), "");
    EXPECT_EQ(CsvNumber(std::numeric_limits<double>::quiet_NaN()), "");
}

} // namespace
