#pragma once

#include <streambuf>
#include <string>
#include <string_view>

// What sdtfit writes to a terminal: a title is printed as the file holds it, and a control
// character in it would move the cursor, clear the screen or change the terminal's colours.
// On a terminal every control character but the line feed (below 0x20, and DEL) is shown as
// \xHH; files and pipes get the bytes unchanged.
std::string EscapeForTerminal(std::string_view text);

// A stream buffer that passes everything to `target`, escaped as EscapeForTerminal does.
class TerminalEscapingBuffer : public std::streambuf {
public:
    explicit TerminalEscapingBuffer(std::streambuf* target)
        : target_(target)
    {
    }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override { return target_->pubsync(); }

private:
    std::streambuf* target_;
};
