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
