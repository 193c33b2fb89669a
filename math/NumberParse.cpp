#include "math/NumberParse.h"

#include "Engine/Win/AsciiText.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// For a number that std::from_chars found out of range: true when it is too
// large, false when too small. The magnitude is about
// 0.ddd * base^intDigits * expBase^exponent; its sign of log decides, since
// an out-of-range double is either above 1e308 or below 1e-323.
bool IsOverflow(const char* first, const char* last, bool hex)
{
    const int digitBits = hex ? 4 : 1; // weight of one digit, in exponent units
    bool seenNonZero = false;
    bool inFraction = false;
    long long leadingFractionZeros = 0;
    long long intDigits = 0;
    const char* p = first;
    for (; p < last; ++p) {
        const char c = *p;
        if (c == '.') {
            inFraction = true;
            continue;
        }
        const int v = hex ? HexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (v < 0) break;
        if (!inFraction) {
            if (seenNonZero || v != 0) ++intDigits;
        } else if (!seenNonZero && v == 0) {
            ++leadingFractionZeros;
        }
        if (v != 0) seenNonZero = true;
    }
    if (!seenNonZero) return false;
    // Position of the first significant digit relative to the point.
    const long long scale = intDigits > 0 ? intDigits : -leadingFractionZeros;
    long long exponent = 0;
    if (p < last && (*p == 'e' || *p == 'E' || *p == 'p' || *p == 'P')) {
        ++p;
        bool negative = false;
        if (p < last && (*p == '+' || *p == '-')) negative = *p++ == '-';
        for (; p < last && *p >= '0' && *p <= '9'; ++p)
            if (exponent < 1000000000LL) exponent = exponent * 10 + (*p - '0');
        if (negative) exponent = -exponent;
    }
    // Decimal: 10^(scale + exponent). Hex: 2^(4 scale + exponent).
    return scale * digitBits + exponent > 0;
}

// strtod in the "C" locale. Returns the value; *end is where parsing
// stopped (text itself when nothing was parsed); overflow gives +-HUGE_VAL
// and sets *overflow.
double ParseC(const char* text, const char** end, bool* overflow)
{
    *overflow = false;
    *end = text;
    const char* last = text + std::strlen(text);
    const char* p = text;
    while (Win::IsAsciiSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p == '+' || *p == '-') return 0.0; // from_chars would take a second minus

    double value = 0.0;
    std::from_chars_result r{p, std::errc::invalid_argument};
    bool hex = false;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && (HexDigit(p[2]) >= 0 || (p[2] == '.' && HexDigit(p[3]) >= 0))) {
        hex = true;
        r = std::from_chars(p + 2, last, value, std::chars_format::hex);
    } else {
        r = std::from_chars(p, last, value, std::chars_format::general);
    }
    if (r.ec == std::errc::invalid_argument) return 0.0;
    if (r.ec == std::errc::result_out_of_range) {
        const char* digits = hex ? p + 2 : p;
        if (IsOverflow(digits, r.ptr, hex)) {
            *overflow = true;
            value = HUGE_VAL;
        } else {
            value = 0.0;
        }
    }
    *end = r.ptr;
    return negative ? -value : value;
}

} // namespace

float ParseFloatC(const char* text, const char** end)
{
    const char* stop = text;
    double value = 0.0;
    if (text) {
        bool overflow;
        value = ParseC(text, &stop, &overflow);
    }
    if (end) *end = stop;
    return static_cast<float>(value);
}

bool TryParseDoubleStrict(const char* text, double& out)
{
    out = 0.0;
    if (!text || !*text) return false;
    const char* end;
    bool overflow;
    const double value = ParseC(text, &end, &overflow);
    if (end == text || *end != '\0') return false;
    // Infinity (overflow or written out) and NaN would poison game data.
    if (overflow || std::isinf(value) || std::isnan(value)) return false;
    out = value;
    return true;
}

double ParseDoubleStrict(const char* text)
{
    double value;
    return TryParseDoubleStrict(text, value) ? value : 0.0;
}

float ParseFloatStrict(const char* text)
{
    const double v = ParseDoubleStrict(text);
    const double a = std::fabs(v);
    if (a < static_cast<double>(FLT_MIN) || a > static_cast<double>(FLT_MAX)) return 0.0f;
    return static_cast<float>(v);
}

bool TryParseIntStrict(const char* text, int32_t& out)
{
    out = 0;
    if (!text) return false;
    const char* p = text;
    while (Win::IsAsciiSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return false;
    // Accumulate with headroom: anything past 2^31 is out of range either way.
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (value <= (1LL << 32)) value = value * 10 + (*p - '0');
    if (*p != '\0') return false;
    if (negative) value = -value;
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return false;
    out = static_cast<int32_t>(value);
    return true;
}

int32_t ParseIntStrict(const char* text)
{
    int32_t value;
    return TryParseIntStrict(text, value) ? value : 0;
}

bool TryNumberToInt(double value, int64_t lo, int64_t hi, int64_t& out)
{
    if (!std::isfinite(value)) return false;
    const double truncated = std::trunc(value);
    // Compare as doubles before converting: 2^63 itself does not fit.
    if (truncated < static_cast<double>(lo) || truncated > static_cast<double>(hi)) return false;
    if (truncated >= 9223372036854775808.0) return false;
    const int64_t whole = static_cast<int64_t>(truncated);
    if (whole < lo || whole > hi) return false;
    out = whole;
    return true;
}
