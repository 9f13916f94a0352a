/*
 * Goes through unsigned char so that UTF-8 lead bytes compare above 127, not negative.
 */
#include "shell/DecimalSeparator.h"

char ReportDecimalSeparator(std::string_view decimalPoint)
{
    if (decimalPoint.empty())
        return '.';
    const auto first = static_cast<unsigned char>(decimalPoint.front());
    return first != 0 && first < 128 ? static_cast<char>(first) : '.';
}
