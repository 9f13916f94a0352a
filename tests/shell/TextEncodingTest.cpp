/*
 * Checks that a line of valid UTF-8 passes unchanged and that other bytes are read as
 * Windows-1252, so that the result is valid UTF-8 either way.
 */
#include "shell/TextEncoding.h"

#include <gtest/gtest.h>

namespace {

TEST(TextEncoding, KeepsUtf8AndReadsOtherLinesAsWindows1252)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string want;
    };
    // Sequences that only look like UTF-8 are decoded byte by byte: the surrogate's ED A0 80
    // becomes three characters, C3 AD, C2 A0 and E2 82 AC.
    const Case cases[] = {
        { "ASCII", "Example 5", "Example 5" },
        { "UTF-8 kept byte for byte", "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
          "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80" },
        { "Latin letters", "Caf\xe9 na\xefve", "Caf\xc3\xa9 na\xc3\xafve" },
        { "the 0x80 block", "\x80\x93\x9f", "\xe2\x82\xac\xe2\x80\x9c\xc5\xb8" },
        { "unassigned bytes", "\x81\x8d", "\xc2\x81\xc2\x8d" },
        { "truncated sequence", "ab\xc3", "ab\xc3\x83" },
        { "overlong form", "\xc0\xaf", "\xc3\x80\xc2\xaf" },
        { "encoded surrogate", "\xed\xa0\x80", "\xc3\xad\xc2\xa0\xe2\x82\xac" },
        { "empty", "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeTextLine(c.bytes), c.want);
        EXPECT_TRUE(IsValidUtf8(DecodeTextLine(c.bytes)));
    }
}

} // namespace
