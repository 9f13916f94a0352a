#include "apps/sdtfit/GuardedOutput.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <sstream>

namespace {

// A target that takes `room` bytes, then fails as a full disk does.
class FullAfter : public std::streambuf {
public:
    explicit FullAfter(std::size_t room)
        : room_(room)
    {
    }
    std::string written;

protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        const auto n = std::min<std::streamsize>(count, static_cast<std::streamsize>(room_));
        written.append(text, static_cast<std::size_t>(n));
        room_ -= static_cast<std::size_t>(n);
        if (n < count)
            errno = ENOSPC;
        return n;
    }
    int_type overflow(int_type c) override
    {
        const char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }

private:
    std::size_t room_;
};

} // namespace

// On a terminal, every control character but the line feed and the allowed ones is shown as an
// escape; elsewhere the bytes pass as they are.
TEST(GuardedOutput, EscapesControlCharactersOnlyWhereAsked)
{
    const std::string title = "T\x1b]0;owned\x07\tx\r\x7f\xc3\xa9\n";
    for (const auto& [controls, expected] :
         { std::pair { GuardedOutput::Controls::Kept, title },
           std::pair { GuardedOutput::Controls::Escaped,
                       std::string("T\\x1B]0;owned\\x07\tx\\x0D\\x7F\xc3\xa9\n") } }) {
        std::stringbuf target;
        GuardedOutput guarded(target, controls);
        std::ostream(&guarded) << title << std::flush;
        EXPECT_EQ(target.str(), expected);
    }
    std::stringbuf target;
    GuardedOutput progress(target, GuardedOutput::Controls::Escaped, "\r");
    std::ostream(&progress) << "\r[##..]\t" << std::flush;
    EXPECT_EQ(target.str(), "\r[##..]\\x09");
}

// The cause of the first failed write is kept, whatever errno says later, and nothing more is
// written after it.
TEST(GuardedOutput, KeepsTheCauseOfTheFirstFailure)
{
    FullAfter target(4);
    GuardedOutput guarded(target, GuardedOutput::Controls::Kept);
    std::ostream out(&guarded);
    out << "abc";
    EXPECT_FALSE(guarded.Failed());
    out << "defgh";
    EXPECT_FALSE(out);
    errno = 0; // as the conversion of the next file's numbers does
    EXPECT_TRUE(guarded.Failed());
    EXPECT_EQ(guarded.ErrorNumber(), ENOSPC);
    EXPECT_EQ(target.written, "abcd");
}
