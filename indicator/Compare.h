#pragma once

#include <cstdint>

// Tolerant comparisons: two doubles whose difference lies strictly within
// COMPARE_EPSILON of zero are equal, and the order tests are built on that
// band. Each two-operand test forms one double subtraction, first operand
// minus second; NaN makes the ordered tests false (so IsGreater and
// IsGreaterEqual, their negations, true).

inline constexpr double COMPARE_EPSILON = 1e-7;

inline bool NearZero(double x)
{
    return x > -COMPARE_EPSILON && x < COMPARE_EPSILON;
}

inline bool BelowZero(double x)
{
    return x < -COMPARE_EPSILON;
}

inline bool IsEqual(double a, double b)
{
    const double d = a - b;
    return NearZero(d);
}

inline bool IsEqual(std::int32_t a, double b)
{
    const double d = static_cast<double>(a) - b;
    return NearZero(d);
}

inline bool IsLess(double a, double b)
{
    const double d = a - b;
    return BelowZero(d);
}

inline bool IsLessEqual(double a, double b)
{
    return IsEqual(a, b) || IsLess(a, b);
}

inline bool IsGreater(double a, double b)
{
    return !IsLessEqual(a, b);
}

inline bool IsGreaterEqual(double a, double b)
{
    return !IsLess(a, b);
}
