#pragma once

#include <QString>

#include <string_view>

// The core's text (UTF-8) as a QString, for the Fit Details window's tables.
inline QString FromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
