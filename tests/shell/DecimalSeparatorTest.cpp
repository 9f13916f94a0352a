/*
 * An ASCII first character is taken, so ",." gives a comma; an empty symbol, or one that starts
 * with a multi-byte character, gives a point.
 */
#include "shell/DecimalSeparator.h"

#include <gtest/gtest.h>

TEST(ReportDecimalSeparator, FirstCharacterOrAPointWhereThereIsNoSingleByte)
{
    struct Case {
        const char* symbol;
        char separator;
    };
    const Case cases[] = {
        { ".", '.' },  { ",", ',' },
        { "", '.' },   { "\xd9\xab", '.' }, // U+066B, the Arabic decimal separator
        { ",.", ',' },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReportDecimalSeparator(c.symbol), c.separator) << c.symbol;
}
