#include "base/CheckedMath.h"

#include "base/Failure.h"

#include <cmath>
#include <string>

namespace {

[[noreturn]] void Fail(std::string_view message)
{
    throw Failure(std::string(message));
}

} // namespace

double CheckedDivide(double numerator, double denominator)
{
    if (denominator == 0.0)
        Fail(numerator == 0.0 ? InvalidOperationMessage : DivisionByZeroMessage);
    return CheckedStore(numerator / denominator);
}

double CheckedLn(double x)
{
    if (x < 0.0)
        Fail(InvalidOperationMessage);
    if (x == 0.0)
        Fail(DivisionByZeroMessage);
    return CheckedStore(std::log(x));
}

double CheckedSqrt(double x)
{
    if (x < 0.0)
        Fail(InvalidOperationMessage);
    return CheckedStore(std::sqrt(x));
}

double CheckedStore(double x)
{
    if (!std::isfinite(x))
        Fail(OverflowMessage);
    return x;
}
