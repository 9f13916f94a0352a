/*
 * Checks that arithmetic faults surface as a Failure with the matching message, while ordinary
 * results and underflow come back as plain values. It also checks how a failure's text is finished
 * for display.
 */
#include "base/CheckedMath.h"
#include "base/Failure.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>

namespace {

TEST(CheckedMath, NamesEachFault)
{
    struct Case {
        const char* name;
        std::function<double()> op;
        std::string_view message;
    };
    // A nonzero number over zero and 0/0 are different faults, and ln 0 counts as a division by
    // zero, not as an invalid operation. DBL_MAX * 2 is already infinite when CheckedStore
    // receives it.
    const Case cases[] = {
        { "x/0", [] { return CheckedDivide(5, 0); }, DivisionByZeroMessage },
        { "-x/0", [] { return CheckedDivide(-5, -0.0); }, DivisionByZeroMessage },
        { "0/0", [] { return CheckedDivide(0, 0); }, InvalidOperationMessage },
        { "quotient too large", [] { return CheckedDivide(DBL_MAX, 0.5); }, OverflowMessage },
        { "ln of a negative", [] { return CheckedLn(-1); }, InvalidOperationMessage },
        { "ln 0", [] { return CheckedLn(0); }, DivisionByZeroMessage },
        { "root of a negative", [] { return CheckedSqrt(-1e-300); }, InvalidOperationMessage },
        { "stored infinity", [] { return CheckedStore(DBL_MAX * 2); }, OverflowMessage },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.op();
            ADD_FAILURE() << "no failure";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.what(), c.message);
        }
    }
    EXPECT_EQ(CheckedDivide(1, 4), 0.25);
    // The quotient, 1e-330, lies below the smallest subnormal double, so both sides are 0.
    EXPECT_EQ(CheckedDivide(1e-320, 1e10), 1e-320 / 1e10); // underflow passes silently
    EXPECT_EQ(CheckedLn(1), 0.0);
    EXPECT_EQ(CheckedSqrt(0), 0.0);
}

TEST(CheckedMath, BoxTextAppendsAPeriodAfterLetters)
{
    EXPECT_EQ(FailureBoxText("Range check error"), "Range check error.");
    EXPECT_EQ(FailureBoxText("I/O error 5"), "I/O error 5."); // '5' sorts after '.'
    EXPECT_EQ(FailureBoxText("Stopped."), "Stopped.");
    EXPECT_EQ(FailureBoxText("Huh!"), "Huh!"); // '!' sorts before '.'
    // '-' is 0x2D, just below '.' at 0x2E, so no period is added.
    EXPECT_EQ(FailureBoxText("a-"), "a-");
    EXPECT_EQ(FailureBoxText(""), "");
}

} // namespace
