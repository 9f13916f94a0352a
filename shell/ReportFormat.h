#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// One argument of a report template: an integer for %d, a real for %f.
class FormatArg {
public:
    FormatArg(int value)
        : isInteger_(true)
        , integer_(value)
    {
    }
    FormatArg(long long value)
        : isInteger_(true)
        , integer_(value)
    {
    }
    FormatArg(double value)
        : real_(value)
    {
    }

    bool IsInteger() const { return isInteger_; }
    long long Integer() const { return integer_; }
    double Real() const { return real_; }

private:
    bool isInteger_ = false;
    long long integer_ = 0;
    double real_ = 0.0;
};

// Formats a report template. Text is copied as it stands; "%" starts a conversion
// "%[W][.N]d" or "%[W][.N]f" that takes the next argument, and "%%" writes "%".
//   %d  an integer in decimal, "-" before a negative value.
//   %f  a real in fixed point with N decimals (2 when no precision is given), the decimal
//       separator only when N > 0, never a thousands separator. The magnitude is first reduced
//       to 18 significant digits, then rounded at the last printed place with a following digit
//       of 5 or more rounding away from zero (0.125 -> "0.13", 1.005 -> "1.00"). A value that
//       prints as zero has no sign. From 10^18 on the exponent form "1E18" is used; a
//       not-a-number prints "NAN", an infinity "INF".
// A text shorter than W is padded with blanks on its left; a longer one is never cut.
// A template that does not match its arguments throws Failure("Invalid format").
std::string FormatReportLine(std::string_view tmpl, std::span<const FormatArg> args,
                             char decimalSeparator);
std::string FormatReportLine(std::string_view tmpl, std::initializer_list<FormatArg> args,
                             char decimalSeparator);

// The %.Nf conversion of one real (no width).
std::string FormatFixed(double value, int decimals, char decimalSeparator);

// A text padded with blanks on its left (PadLeft) or right (PadRight) to `width`; a longer one
// is never cut.
std::string PadLeft(std::string text, std::size_t width);
std::string PadRight(std::string text, std::size_t width);
// A text right-aligned in a column of `width` that follows another: a text too long for it
// still keeps one blank before it, so that two numbers never run together.
std::string ColumnText(std::string text, std::size_t width);
// A number with `decimals` decimals in a column of `width` (as ColumnText), "-" when there is
// none.
std::string FixedColumn(std::optional<double> value, std::size_t width, int decimals,
                        char decimalSeparator);
// A p-value as the details show it: "p = 0.1234", "p < 0.0001", or "p: none".
std::string PValueText(std::optional<double> p, char decimalSeparator);
