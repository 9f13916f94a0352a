/*
 * Turns numbers into report text by working on strings of decimal digits, so rounding is a carry
 * through characters and not binary arithmetic. FormatReportLine walks a template and hands its
 * reals to ConvertReal, as FormatFixed does; that picks fixed, exponent or named text and adds the
 * sign last. Both numeric forms start from ReduceToSignificantDigits. Nothing is kept between
 * calls, and the caller passes the decimal separator down the whole path.
 */
#include "shell/ReportFormat.h"

#include "base/Failure.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

// One more than the 17 digits that tell any two doubles apart, so 1.005 is held as
// 1.00499999999999989 and rounds to 1.00 at two decimals.
constexpr int SignificantDigits = 18;

// The magnitude of a finite, non-zero value as SignificantDigits decimal digits d1 d2 ... and
// the power of ten of d1: |value| = d1.d2d3... x 10^exponent10.
struct DecimalDigits {
    std::string digits;
    int exponent10 = 0;
};

DecimalDigits ReduceToSignificantDigits(double magnitude)
{
    // to_chars gives the correctly rounded value in the form "d.ddd...e+XX".
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                      std::chars_format::scientific, SignificantDigits - 1);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = text.find('e');
    DecimalDigits out;
    for (char c : text.substr(0, e))
        if (c != '.')
            out.digits += c;
    // atoi takes the sign as well: "e-03" gives -3.
    out.exponent10 = std::atoi(std::string(text.substr(e + 1)).c_str());
    return out;
}

std::string FormatExponent(double magnitude, char decimalSeparator)
{
    DecimalDigits d = ReduceToSignificantDigits(magnitude);
    // Trailing zeros go but one digit stays: 10^18 gives "1E18", 1.5 x 10^20 gives "1.5E20".
    while (d.digits.size() > 1 && d.digits.back() == '0')
        d.digits.pop_back();
    std::string text(1, d.digits[0]);
    if (d.digits.size() > 1) {
        text += decimalSeparator;
        text.append(d.digits, 1);
    }
    return text + 'E' + std::to_string(d.exponent10);
}

// Fixed-point text of a finite magnitude below 10^18, without sign.
std::string FormatFixedMagnitude(double magnitude, int decimals, char decimalSeparator)
{
    // Digits of the value, place by place: index i holds the digit of 10^(top - i).
    std::string placed;
    int top = 0;
    if (magnitude != 0.0) {
        const DecimalDigits d = ReduceToSignificantDigits(magnitude);
        // Not below the units place, so a value under 1 keeps a 0 before the separator: 0.125 has
        // exponent10 -1, top 0 and one leading zero, giving "0125...".
        top = std::max(d.exponent10, 0);
        const int leadingZeros = top - d.exponent10; // zeros between 10^top and d1
        placed.assign(static_cast<std::size_t>(leadingZeros), '0');
        placed += d.digits;
    }
    // Positions 0 .. top + decimals are printed; the digit after them decides the rounding.
    const std::size_t printed = static_cast<std::size_t>(top + decimals + 1);
    // Zero arrives here with no digits at all. The fill also makes placed[printed] exist when more
    // decimals are asked for than there are digits.
    if (placed.size() < printed + 1)
        placed.resize(printed + 1, '0');
    const bool roundUp = placed[printed] >= '5';
    placed.resize(printed);
    if (roundUp) {
        std::size_t i = printed;
        // Nines turn to 0 as the carry moves left. 9.996 with two decimals holds "999" before a 6,
        // becomes "000", then gains a 1 in front: "1000" prints as 10.00.
        while (i > 0 && placed[i - 1] == '9')
            placed[--i] = '0';
        if (i == 0)
            placed.insert(placed.begin(), '1');
        else
            ++placed[i - 1];
    }
    // Counted after the carry, which may have added an integer digit.
    const std::size_t integerDigits = placed.size() - static_cast<std::size_t>(decimals);
    std::string text = placed.substr(0, integerDigits);
    if (decimals > 0) {
        text += decimalSeparator;
        text.append(placed, integerDigits);
    }
    return text;
}

std::string ConvertReal(double value, int decimals, char decimalSeparator)
{
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    std::string text;
    if (std::isnan(value))
        text = "NAN";
    else if (std::isinf(value))
        text = "INF";
    else if (magnitude >= 1e18)
        text = FormatExponent(magnitude, decimalSeparator);
    else
        text = FormatFixedMagnitude(magnitude, decimals, decimalSeparator);
    // Judged on the finished text, since rounding can produce the zero: -0.004 at two decimals is
    // "0.00" and gets no minus, while a negative infinity becomes "-INF".
    const bool printsAsZero = text.find_first_not_of(std::string("0") + decimalSeparator)
                              == std::string::npos;
    if (negative && !printsAsZero && !std::isnan(value))
        text.insert(text.begin(), '-');
    return text;
}

[[noreturn]] void InvalidFormat()
{
    throw Failure("Invalid format");
}

} // namespace

std::string FormatFixed(double value, int decimals, char decimalSeparator)
{
    return ConvertReal(value, decimals, decimalSeparator);
}

std::string FormatReportLine(std::string_view tmpl, std::span<const FormatArg> args,
                             char decimalSeparator)
{
    std::string out;
    std::size_t next = 0;
    std::size_t i = 0;
    auto readNumber = [&](int& number) {
        bool any = false;
        number = 0;
        while (i < tmpl.size() && tmpl[i] >= '0' && tmpl[i] <= '9') {
            // The cap keeps a long run of digits from overflowing int: before it applies, the
            // value is at most 10009.
            number = std::min(number * 10 + (tmpl[i] - '0'), 1000);
            ++i;
            any = true;
        }
        return any;
    };
    while (i < tmpl.size()) {
        const char c = tmpl[i++];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i < tmpl.size() && tmpl[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        int width = 0;
        readNumber(width);
        int precision = -1;
        if (i < tmpl.size() && tmpl[i] == '.') {
            ++i;
            // A bare "." leaves 0 here, not -1, so "%.f" prints no decimals while "%f" prints two.
            readNumber(precision);
        }
        if (i >= tmpl.size() || next >= args.size())
            InvalidFormat();
        const char type = tmpl[i++];
        const FormatArg& arg = args[next++];
        std::string text;
        // The kinds are not converted into each other: an int given to %f is refused, so a whole
        // real must be passed as 3.0.
        if (type == 'd' && arg.IsInteger())
            text = std::to_string(arg.Integer());
        else if (type == 'f' && !arg.IsInteger())
            text = ConvertReal(arg.Real(), precision < 0 ? 2 : precision, decimalSeparator);
        else
            InvalidFormat();
        if (text.size() < static_cast<std::size_t>(width))
            out.append(static_cast<std::size_t>(width) - text.size(), ' ');
        out += text;
    }
    return out;
}

std::string FormatReportLine(std::string_view tmpl, std::initializer_list<FormatArg> args,
                             char decimalSeparator)
{
    return FormatReportLine(tmpl, std::span<const FormatArg>(args.begin(), args.size()),
                            decimalSeparator);
}

std::string PadLeft(std::string text, std::size_t width)
{
    if (text.size() < width)
        text.insert(0, width - text.size(), ' ');
    return text;
}

std::string PadRight(std::string text, std::size_t width)
{
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

std::string ColumnText(std::string text, std::size_t width)
{
    // A text of exactly `width` gets the extra blank too: at width 5, "1234" becomes " 1234" and
    // "12345" becomes " 12345".
    return text.size() < width ? PadLeft(std::move(text), width) : " " + text;
}

std::string FixedColumn(std::optional<double> value, std::size_t width, int decimals,
                        char decimalSeparator)
{
    return ColumnText(value ? FormatFixed(*value, decimals, decimalSeparator) : "-", width);
}

std::string PValueText(std::optional<double> p, char decimalSeparator)
{
    if (!p)
        return "p: none";
    // Tested before rounding, because 0.00006 would otherwise print as 0.0001. Exactly 0.0001 goes
    // on to "p = 0.0001".
    if (*p < 0.0001)
        return "p < " + FormatFixed(0.0001, 4, decimalSeparator);
    return "p = " + FormatFixed(*p, 4, decimalSeparator);
}
