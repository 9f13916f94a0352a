/*
 * Turns control characters into visible \xHH text, for a whole string or for a stream as it is
 * written: single characters through overflow and blocks through xsputn both end in
 * EscapeForTerminal before they reach the target.
 */
#include "apps/sdtfit/TerminalOutput.h"

namespace {

bool IsControl(unsigned char c)
{
    return (c < 0x20 && c != '\n') || c == 0x7f;
}

void AppendEscaped(std::string& out, unsigned char c)
{
    constexpr char digits[] = "0123456789abcdef";
    out += "\\x";
    // High nibble first: 0x1b becomes \x1b.
    out += digits[c >> 4];
    out += digits[c & 0xf];
}

} // namespace

std::string EscapeForTerminal(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsControl(byte))
            AppendEscaped(out, byte);
        else
            out += c;
    }
    return out;
}

TerminalEscapingBuffer::int_type TerminalEscapingBuffer::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

std::streamsize TerminalEscapingBuffer::xsputn(const char* text, std::streamsize count)
{
    const std::string escaped
        = EscapeForTerminal(std::string_view(text, static_cast<std::size_t>(count)));
    const auto size = static_cast<std::streamsize>(escaped.size());
    // Success is reported in the caller's bytes, not the escaped ones: one 0x1b writes four
    // characters but returns 1.
    return target_->sputn(escaped.data(), size) == size ? count : 0;
}
