/*
 * Checks the messages that say why a table of counts cannot be analysed, and ties them to the
 * analyses themselves. Each case turns rows of text into grid cells and compares the cause
 * reported for them with the expected one. Where a cause is expected, the matching run must also
 * throw Failure, so message and run cannot drift apart.
 */
#include "rating/RatingDataFault.h"
#include "base/Failure.h"
#include "conditions/ConditionsDataFault.h"
#include "conditions/ConditionsRun.h"
#include "rating/RatingRun.h"
#include "tests/shell/RunTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<std::string>>;

// rows[r][c] goes to column c, row r of the grid.
CellTexts Cells(const Rows& rows)
{
    // The grid takes the column first, so the indices swap: the third text of the first row goes
    // to SetCell(2, 0).
    CellTexts cells;
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            cells.SetCell(static_cast<int>(c), static_cast<int>(r), rows[r][c]);
    return cells;
}

// Only a Failure counts. Any other exception passes through and fails the test instead of being
// taken for the expected refusal.
template <typename Run> bool RunFails(Run run)
{
    try {
        run();
    } catch (const Failure&) {
        return true;
    }
    return false;
}

// Each table either names its cause, and then the Run of it fails, or names none.
TEST(DataFault, RatingTables)
{
    struct Case {
        const char* name;
        Rows rows; // noise row, signal row
        std::string cause;
    };
    // Categories are numbered from 1. In the third table the noise row sums to 5 - 5 + 0 = 0, so
    // two causes would fit, and the negative count must win because it is more precise.
    const Case cases[] = {
        { "no signal trials",
          { { "5", "6", "7" }, { "0", "0", "0" } },
          "no signal trials at all (the signal row sums to 0)" },
        { "no noise trials",
          { { "0", "0", "0" }, { "5", "6", "7" } },
          "no noise trials at all (the noise row sums to 0)" },
        { "negative count, even when the row sums to 0",
          { { "5", "-5", "0" }, { "1", "2", "3" } },
          "category 2 has a negative noise count (-5)" },
        { "the example is fine", { { "166", "161", "138" }, { "47", "65", "66" } }, "" },
        { "a cell that is no number: no cause", { { "x", "0", "0" }, { "0", "0", "0" } }, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CellTexts cells = Cells(c.rows);
        EXPECT_EQ(RatingDataFault(cells, 3), c.cause);
        // The check goes one way only: an empty cause does not promise that the run succeeds, so
        // those tables are not run.
        if (!c.cause.empty()) {
            DiscardingOutputLog log;
            EXPECT_TRUE(RunFails([&] { RunRatingAnalysis({ "T", 3, cells, false }, log); }));
        }
    }
}

TEST(DataFault, ConditionsTables)
{
    struct Case {
        const char* name;
        Rows rows;
        std::string cause;
    };
    // Each row is a condition: the first two counts are its noise trials, the last two its signal
    // trials. The wider cause must win: an all-zero row has no trials, and noise missing from
    // every row is not blamed on condition 1. A single zero, as in 200 and 0, is no fault.
    const Case cases[] = {
        { "a condition without noise trials",
          { { "150", "50", "60", "140" }, { "0", "0", "70", "130" }, { "120", "80", "40", "160" } },
          "condition 2 has no noise trials (rejections and false alarms are 0)" },
        { "a condition without signal trials",
          { { "150", "50", "60", "140" },
            { "100", "100", "0", "0" },
            { "120", "80", "40", "160" } },
          "condition 2 has no signal trials (misses and hits are 0)" },
        { "a condition without trials",
          { { "150", "50", "60", "140" }, { "120", "80", "40", "160" }, { "0", "0", "0", "0" } },
          "condition 3 has no trials" },
        { "no noise trials at all",
          { { "0", "0", "60", "140" }, { "0", "0", "70", "130" }, { "0", "0", "40", "160" } },
          "no noise trials at all (every condition's rejections and false alarms are 0)" },
        { "a negative count",
          { { "150", "50", "60", "140" },
            { "100", "100", "-3", "0" },
            { "120", "80", "40", "160" } },
          "condition 2 has a negative count of misses (-3)" },
        { "corrections handle empty cells",
          { { "200", "0", "120", "80" },
            { "170", "30", "60", "140" },
            { "120", "80", "0", "200" } },
          "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CellTexts cells = Cells(c.rows);
        // Here 3 is the number of conditions, that is of rows, whereas in the rating test it
        // counts columns.
        EXPECT_EQ(ConditionsDataFault(cells, 3), c.cause);
        if (!c.cause.empty()) {
            DiscardingOutputLog log;
            EXPECT_TRUE(RunFails([&] { RunConditionsAnalysis({ "T", 3, cells, false }, log); }));
        }
    }
}

} // namespace
