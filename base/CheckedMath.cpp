/*
 * Holds the out-of-line throws and the checked logarithm and root, which test their argument
 * before calling the library.
 */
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

void FailOverflow()
{
    Fail(OverflowMessage);
}

void FailDivision(double numerator)
{
    Fail(numerator == 0.0 ? InvalidOperationMessage : DivisionByZeroMessage);
}

double CheckedLn(double x)
{
    if (x < 0.0)
        Fail(InvalidOperationMessage);
    // Minus zero is not below 0.0, so it ends here too.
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
