#pragma once

#include <cmath>

// Real arithmetic of the estimators and reports follows IEEE double rules except that three
// events end the computation at once: a division by zero, an invalid operation (0/0, the
// logarithm or square root of a negative number) and an overflow when a result is stored.
// These functions make each such step explicit; they throw Failure with the user's message and
// never hand back an infinity or a not-a-number. Additions and multiplications stay plain, and
// CheckedStore guards the values that are kept.

// The failures, thrown out of line so that the checks stay small enough to be inlined in the
// estimators' inner loops.
[[noreturn]] void FailOverflow();
[[noreturn]] void FailDivision(double numerator);

// A value about to be stored: with finite operands and checked divisions, logarithms and roots,
// a non-finite result can only come from an overflow.
inline double CheckedStore(double x)
{
    if (!std::isfinite(x))
        FailOverflow();
    return x;
}

// a / b. 0/0 is an invalid operation, x/0 a division by zero, a quotient too large for a
// double an overflow.
inline double CheckedDivide(double numerator, double denominator)
{
    if (denominator == 0.0)
        FailDivision(numerator);
    return CheckedStore(numerator / denominator);
}

// Natural logarithm: negative arguments are invalid; ln 0 is a division by zero (IEEE 754).
double CheckedLn(double x);

// Square root: negative arguments are invalid.
double CheckedSqrt(double x);
