#pragma once
// Scalar constants and the elementary functions every geometry routine uses.
//
// Lockstep peers must produce bit-identical floats, so the transcendental
// functions are always evaluated the same way: the float argument is widened
// to double, the double routine runs, and the result is rounded back to
// float. Never call sinf/cosf/sqrtf directly in geometry code: their
// results may differ in the last bit from this path.
#include <cmath>

namespace Math {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.57079637f;
// 2 pi / 360 evaluated in float, the program's degrees-to-radians factor.
constexpr float kRadiansPerDegree = kTwoPi / 360.0f;
// The largest finite float; empty bounds start from it.
constexpr float kFloatMax = 3.4028235e38f;
// The smallest normal float.
constexpr float kFloatMinNormal = 1.1754944e-38f;

inline float Sqrt(float v)
{
    return static_cast<float>(std::sqrt(static_cast<double>(v)));
}
inline float Sin(float a)
{
    return static_cast<float>(std::sin(static_cast<double>(a)));
}
inline float Cos(float a)
{
    return static_cast<float>(std::cos(static_cast<double>(a)));
}
inline float Tan(float a)
{
    return static_cast<float>(std::tan(static_cast<double>(a)));
}
inline float Acos(float v)
{
    return static_cast<float>(std::acos(static_cast<double>(v)));
}
inline float Abs(float v)
{
    return std::fabs(v);
}
// True when the sign bit is set (-0 and negative NaNs included).
inline bool SignBit(float v)
{
    return std::signbit(v);
}

} // namespace Math
