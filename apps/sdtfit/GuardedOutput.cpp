/*
 * Passes bytes straight to the target buffer, keeping none back: overflow and xsputn both go
 * through Forward, which escapes what Shown rejects. The first failure is latched, and after it
 * writes and sync fail without touching the target, so the recorded errno stays that of the first.
 */
#include "apps/sdtfit/GuardedOutput.h"

#include <cerrno>
#include <utility>

GuardedOutput::GuardedOutput(std::streambuf& target, Controls controls, std::string allowed)
    : target_(target)
    , controls_(controls)
    , allowed_(std::move(allowed))
{
}

std::string GuardedOutput::Escape(unsigned char byte)
{
    constexpr char Digits[] = "0123456789ABCDEF";
    return { '\\', 'x', Digits[byte >> 4], Digits[byte & 15] };
}

bool GuardedOutput::Shown(unsigned char byte) const
{
    if (controls_ == Controls::Kept || byte == '\n')
        return true;
    // Bytes from 0x80 up pass, so multi-byte UTF-8 text stays whole.
    if (byte >= 0x20 && byte != 0x7F)
        return true;
    return allowed_.find(static_cast<char>(byte)) != std::string::npos;
}

void GuardedOutput::NoteFailure()
{
    if (!failed_) {
        failed_ = true;
        errorNumber_ = errno;
    }
}

// Hands the bytes on in runs, each control character that is not shown replaced by its escape.
bool GuardedOutput::Forward(const char* text, std::streamsize count)
{
    if (failed_)
        return false;
    // Cleared so that a failure that sets no errno is recorded as 0, not as a left-over value.
    errno = 0;
    std::streamsize start = 0;
    for (std::streamsize i = 0; i < count; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (Shown(byte))
            continue;
        const std::string escape = Escape(byte);
        // With 0x07 between "a" and "b", this writes "a" and then the four characters \x07; the
        // "b" follows after the loop.
        if (target_.sputn(text + start, i - start) != i - start
            || target_.sputn(escape.data(), static_cast<std::streamsize>(escape.size()))
                   != static_cast<std::streamsize>(escape.size())) {
            NoteFailure();
            return false;
        }
        start = i + 1;
    }
    if (target_.sputn(text + start, count - start) != count - start) {
        NoteFailure();
        return false;
    }
    return true;
}

GuardedOutput::int_type GuardedOutput::overflow(int_type c)
{
    // With eof there is no character to write; not_eof makes the answer count as success.
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return Forward(&byte, 1) ? c : traits_type::eof();
}

std::streamsize GuardedOutput::xsputn(const char* text, std::streamsize count)
{
    // A failure reports 0 even when part of the text got through.
    return Forward(text, count) ? count : 0;
}

int GuardedOutput::sync()
{
    if (failed_)
        return -1;
    errno = 0;
    if (target_.pubsync() != 0) {
        NoteFailure();
        return -1;
    }
    return 0;
}
