/*
 * Closes a failure message with a full stop.
 */
#include "base/Failure.h"

std::string FailureBoxText(std::string_view message)
{
    std::string text(message);
    // Compared unsigned, so a final UTF-8 byte (0x80 up) also gets one.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        text += '.';
    return text;
}
