#pragma once
// Number parsing for data files that never depends on the process locale:
// the decimal separator is always the full stop, whatever the user's
// regional settings, and the process locale is neither read nor changed
// (safe from any thread).
//
// Accepted syntax is the C library's strtod/strtol one in the "C" locale:
// leading white space, an optional sign, decimal or 0x-hexadecimal
// mantissa with optional exponent, "inf"/"infinity"/"nan".
#include <cstdint>
#include <limits>

// strtod rounded to float. *end (when end is given) points after the
// number, or at text when nothing was parsed (the result is then 0).
// Overflow gives +-infinity; underflow what strtod gives (0 or a denormal).
float ParseFloatC(const char* text, const char** end);

// The whole text must be one number. 0 for an empty or null text, trailing
// characters, overflow, infinity or NaN; callers that need to tell a
// rejected text from a real 0 use the Try forms.
double ParseDoubleStrict(const char* text);
bool TryParseDoubleStrict(const char* text, double& out);

// ParseDoubleStrict, then 0 unless the magnitude lies in the normal float
// range [1.1754944e-38, 3.4028235e38].
float ParseFloatStrict(const char* text);

// Base-10 32-bit integer, the whole text (after leading white space). 0 for
// trailing characters or a value outside the 32-bit range; the exact limits
// 2147483647 and -2147483648 are accepted.
int32_t ParseIntStrict(const char* text);
bool TryParseIntStrict(const char* text, int32_t& out);

// Numbers read from data files (Lua numbers, parsed doubles) that become
// integers. A plain cast of NaN, an infinity or a value outside the target
// type is undefined behaviour, so every such conversion goes through one of
// these.
//
// TryNumberToInt: true and out = the value truncated toward zero when the
// value is finite and the truncated value lies in [lo, hi]; false (out
// unchanged) otherwise.
bool TryNumberToInt(double value, int64_t lo, int64_t hi, int64_t& out);

template <class Int>
bool TryNumberToInt(double value, Int& out, Int lo = std::numeric_limits<Int>::min(),
                    Int hi = std::numeric_limits<Int>::max())
{
    int64_t wide = 0;
    if (!TryNumberToInt(value, static_cast<int64_t>(lo), static_cast<int64_t>(hi), wide)) return false;
    out = static_cast<Int>(wide);
    return true;
}

// ClampNumberToInt: the value truncated toward zero and held to [lo, hi];
// fallback for NaN. Infinities clamp to the bound of their sign.
template <class Int>
Int ClampNumberToInt(double value, Int lo, Int hi, Int fallback)
{
    if (value != value) return fallback;
    if (value <= static_cast<double>(lo)) return lo;
    if (value >= static_cast<double>(hi)) return hi;
    return static_cast<Int>(value);
}
