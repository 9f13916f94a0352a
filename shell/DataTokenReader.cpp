/*
 * Consumes the file through two shrinking views: rest_ loses a line at a time, and buffer_ loses a
 * token at a time from the line last taken. NextDataToken refills buffer_ only once it is empty,
 * so a token never spans two lines.
 */
#include "shell/DataTokenReader.h"

namespace {

constexpr char CarriageReturn = '\r';
constexpr char LineFeed = '\n';
constexpr char EndOfFile = '\x1a';
constexpr std::string_view LineEnds = "\r\n";

bool IsWhiteSpace(char c)
{
    // Without the cast, bytes from 128 up would be negative where char is signed and would count
    // as white space.
    return static_cast<unsigned char>(c) <= 32;
}

std::string_view TrimWhiteSpace(std::string_view text)
{
    while (!text.empty() && IsWhiteSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsWhiteSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

DataTokenReader::DataTokenReader(std::string_view bytes)
    : rest_(bytes.substr(0, bytes.find(EndOfFile)))
{
}

std::string_view DataTokenReader::ReadToLineEnd()
{
    const std::size_t end = rest_.find_first_of(LineEnds);
    const std::string_view line = rest_.substr(0, end);
    if (end == std::string_view::npos) {
        rest_ = {};
    } else {
        const bool carriageReturn = rest_[end] == CarriageReturn;
        rest_.remove_prefix(end + 1);
        if (carriageReturn && !rest_.empty() && rest_.front() == LineFeed)
            rest_.remove_prefix(1);
    }
    return line;
}

std::string_view DataTokenReader::ReadTitleLine()
{
    return ReadToLineEnd();
}

bool DataTokenReader::ReadDataLine()
{
    // CR and LF are white space too, so this also skips empty lines.
    while (!rest_.empty() && IsWhiteSpace(rest_.front()))
        rest_.remove_prefix(1);
    if (rest_.empty()) {
        buffer_ = {};
        return false;
    }
    buffer_ = ReadToLineEnd();
    return true;
}

std::string_view DataTokenReader::NextDataToken()
{
    if (buffer_.empty() && !ReadDataLine())
        return {};
    // Trimming first means a byte above 32 follows any blank found, so a buffer left non-empty
    // holds another token.
    buffer_ = TrimWhiteSpace(buffer_);
    const std::size_t blank = buffer_.find(' ');
    std::string_view token = buffer_.substr(0, blank);
    buffer_ = blank == std::string_view::npos ? std::string_view() : buffer_.substr(blank + 1);
    return token;
}
