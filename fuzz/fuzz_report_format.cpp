// The report template on arbitrary doubles, against a slow reference of its rounding rules:
// the exact decimal expansion of the double, rounded to 18 significant digits (to nearest,
// ties to even, as a correctly rounded conversion does), then rounded at the last printed place
// with a following digit of 5 or more rounding away from zero; no sign on a printed zero;
// "1E18" form from 10^18 on; "NAN" and "INF". Arbitrary templates either format or fail with
// "Invalid format".
#include "base/Failure.h"
#include "shell/ReportFormat.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Every significant digit of a finite, non-zero magnitude and the power of ten of the first.
// A double has at most 767 significant decimal digits, so this precision is exact.
void ExactDigits(double magnitude, std::string& digits, int& exponent10)
{
    static char buffer[1000];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                   std::chars_format::scientific, 780)
                         .ptr;
    const std::string text(buffer, end);
    const std::size_t e = text.find('e');
    digits.clear();
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] != '.')
            digits += text[i];
    exponent10 = std::stoi(text.substr(e + 1));
}

// Adds one unit in the last place of a digit string; true when it carried out of the front.
bool Increment(std::string& digits)
{
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    digits.insert(digits.begin(), '1');
    return true;
}

// 18 significant digits, to nearest with ties to even.
void RoundTo18(std::string& digits, int& exponent10)
{
    if (digits.size() <= 18) {
        digits.resize(18, '0');
        return;
    }
    const char next = digits[18];
    const bool restZero = digits.find_first_not_of('0', 19) == std::string::npos;
    const bool up = next > '5' || (next == '5' && (!restZero || (digits[17] - '0') % 2 == 1));
    digits.resize(18);
    if (up && Increment(digits)) {
        digits.pop_back();
        ++exponent10;
    }
}

std::string Reference(double value, int decimals, char separator)
{
    if (std::isnan(value))
        return "NAN";
    const bool negative = std::signbit(value);
    std::string text;
    if (std::isinf(value)) {
        text = "INF";
    } else if (value == 0.0) {
        text = "0";
        if (decimals > 0)
            text += separator + std::string(static_cast<std::size_t>(decimals), '0');
    } else {
        std::string digits;
        int exponent10 = 0;
        ExactDigits(std::fabs(value), digits, exponent10);
        RoundTo18(digits, exponent10);
        if (std::fabs(value) >= 1e18) {
            while (digits.size() > 1 && digits.back() == '0')
                digits.pop_back();
            text = digits.substr(0, 1);
            if (digits.size() > 1)
                text += separator + digits.substr(1);
            text += "E" + std::to_string(exponent10);
        } else {
            // The value as an integer count of 10^-decimals units: digit k of `digits` stands
            // for 10^(exponent10 - k).
            std::string units; // decimal digits of the unit count, most significant first
            char following = '0';
            const int lowest = -decimals;
            for (int power = std::max(exponent10, 0); power >= lowest - 1; --power) {
                const int k = exponent10 - power;
                const char d = (k >= 0 && k < static_cast<int>(digits.size()))
                                   ? digits[static_cast<std::size_t>(k)]
                                   : '0';
                if (power >= lowest)
                    units += d;
                else
                    following = d;
            }
            if (following >= '5')
                Increment(units);
            const std::size_t integerDigits = units.size() - static_cast<std::size_t>(decimals);
            text = units.substr(0, integerDigits);
            if (decimals > 0)
                text += separator + units.substr(integerDigits);
        }
    }
    const bool printsAsZero = text.find_first_not_of(std::string("0") + separator)
                              == std::string::npos;
    if (negative && !printsAsZero)
        text.insert(text.begin(), '-');
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 10)
        return 0;
    double value;
    std::memcpy(&value, data, sizeof value);
    const int decimals = data[8] % 41;
    const char separator = (data[9] & 1) ? ',' : '.';
    const int width = (data[9] >> 1) % 64;

    const std::string want = Reference(value, decimals, separator);
    Check(FormatFixed(value, decimals, separator) == want);
    const std::string tmpl = "%" + std::to_string(width) + "." + std::to_string(decimals) + "f";
    const std::string padded
        = want.size() < static_cast<std::size_t>(width)
              ? std::string(static_cast<std::size_t>(width) - want.size(), ' ') + want
              : want;
    Check(FormatReportLine(tmpl, { value }, separator) == padded);

    // The rest of the input as a template with one integer and one real.
    const std::string_view rest(reinterpret_cast<const char*>(data) + 10, size - 10);
    try {
        (void)FormatReportLine(rest, { 7, value }, separator);
    } catch (const Failure& failure) {
        Check(std::strcmp(failure.what(), "Invalid format") == 0);
    }
    return 0;
}
