/*
 * Turns a printf-style text with Windows conversions into UTF-8 by parsing each specification and
 * rebuilding it for the local snprintf. The public functions all end in FormatCore, which walks
 * the text once and takes arguments from the list in the order the text names them. Numbers and
 * pointers go through AppendStd, strings and characters through AppendString, which does its own
 * padding. The wide functions convert the format to UTF-8 first and the result back to UTF-16
 * last, so one parser serves both.
 */
#include "Engine/Win/Format.h"

#include "Engine/Win/Text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace Win {

namespace {

// Tells which type to take from the argument list. None and Int32 are handled alike for integers,
// and LongDouble matters only to the floating-point conversions.
enum class Length { None, Char, Short, Int32, Int64, Size, IntMax, PtrDiff, LongDouble };

// Format texts come from localisation tables, so a width or precision is
// hostile input: "%999999999d" would ask for gigabytes. Both are capped
// here (a larger one acts as this one), far above any real field.
constexpr int kMaxFieldWidth = 4096;

// Reads a run of decimal digits, saturating at kMaxFieldWidth so that any
// number of digits neither overflows nor grows the field past the cap.
int ReadFieldNumber(const char*& p)
{
    // For "4097" the value reaches 409, which exceeds (4096 - 7) / 10 = 408, so it becomes 4096
    // and stays there for further digits. Testing before multiplying keeps the int from
    // overflowing.
    int value = 0;
    while (*p >= '0' && *p <= '9') {
        const int digit = *p++ - '0';
        value = value > (kMaxFieldWidth - digit) / 10 ? kMaxFieldWidth : value * 10 + digit;
    }
    return value;
}

// A '*' argument capped the same way; INT_MIN must not be negated.
int CapField(int value)
{
    return value > kMaxFieldWidth ? kMaxFieldWidth : value;
}

void Pad(std::string& out, size_t count)
{
    out.append(count, ' ');
}

// Appends a string argument honouring the '-' flag, width and precision,
// counted in the argument's own units as the Windows runtime does.
void AppendString(std::string& out, bool leftAlign, int width, int precision, bool wide, const void* arg)
{
    std::string text;
    size_t units = 0;
    if (arg == nullptr) {
        text = "(null)";
        if (precision >= 0 && static_cast<size_t>(precision) < text.size()) text.resize(precision);
        units = text.size();
    } else if (wide) {
        const auto* s = static_cast<const char16_t*>(arg);
        size_t n = 0;
        while (s[n] && (precision < 0 || n < static_cast<size_t>(precision))) ++n;
        text = Utf16ToUtf8(std::u16string_view(s, n));
        units = n;
    } else {
        const auto* s = static_cast<const char*>(arg);
        size_t n = 0;
        while (s[n] && (precision < 0 || n < static_cast<size_t>(precision))) ++n;
        text.assign(s, n);
        units = n;
    }
    // Padding counts source units, not UTF-8 bytes: "%4ws" with a one-unit "é" adds three spaces
    // although the text takes two bytes. A width of -1 means none was given.
    const size_t padding = width > 0 && static_cast<size_t>(width) > units ? width - units : 0;
    if (!leftAlign) Pad(out, padding);
    out += text;
    if (leftAlign) Pad(out, padding);
}

// Formats one value with snprintf, which returns the full length even when the buffer is too
// small. Results under 128 bytes use the stack buffer; "%.200d" with 1 needs 200, so a second call
// fills a string of 201 bytes, terminator included. T must be the type that conversion names, and
// a negative return adds nothing.
template <typename T>
void AppendStd(std::string& out, const std::string& conversion, T value)
{
    char small[128];
    const int n = std::snprintf(small, sizeof small, conversion.c_str(), value);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof small) {
        out.append(small, n);
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), conversion.c_str(), value);
    out.append(big.data(), n);
}

// Core formatter over a UTF-8 format text. wideDefault selects the meaning
// of %s and %c: narrow for the narrow functions, UTF-16 for the wide ones.
std::string FormatCore(const char* format, va_list args, bool wideDefault)
{
    std::string out;
    if (!format) return out;
    const char* p = format;
    while (*p) {
        if (*p != '%') {
            const char* start = p;
            while (*p && *p != '%') ++p;
            out.append(start, p - start);
            continue;
        }
        const char* specStart = p++;
        if (*p == '%') {
            out.push_back('%');
            ++p;
            continue;
        }

        // Taking '0' as a flag here makes "%08d" a zero flag with width 8. strchr also finds the
        // terminating zero, hence the test of *p before it.
        std::string flags;
        while (*p && std::strchr("-+ #0", *p)) flags.push_back(*p++);
        const bool leftAlign = flags.find('-') != std::string::npos;

        int width = -1;
        bool leftFromWidth = false; // a negative '*' width means left alignment
        if (*p == '*') {
            const int arg = va_arg(args, int);
            if (arg < 0) {
                leftFromWidth = true;
                // Comparing before negating sends INT_MIN to the cap; -20 becomes width 20 with
                // left alignment.
                width = arg < -kMaxFieldWidth ? kMaxFieldWidth : -arg;
            } else {
                width = CapField(arg);
            }
            ++p;
        } else if (*p >= '0' && *p <= '9') {
            width = ReadFieldNumber(p);
        }

        // -1 means no precision, which a negative '*' also selects. A lone '.' means 0, so "%.s"
        // prints no characters.
        int precision = -1;
        if (*p == '.') {
            ++p;
            precision = 0;
            if (*p == '*') {
                precision = va_arg(args, int);
                precision = precision < 0 ? -1 : CapField(precision);
                ++p;
            } else {
                precision = ReadFieldNumber(p);
            }
        }

        Length length = Length::None;
        bool wideMod = false;   // w or l before s/c
        bool narrowMod = false; // h before s/c
        if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
            length = Length::Int64;
            p += 3;
        } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
            length = Length::Int32;
            p += 3;
        } else if (p[0] == 'I') {
            length = Length::Size;
            p += 1;
        } else if (p[0] == 'h' && p[1] == 'h') {
            length = Length::Char;
            p += 2;
        } else if (p[0] == 'h') {
            length = Length::Short;
            narrowMod = true;
            p += 1;
        } else if (p[0] == 'l' && p[1] == 'l') {
            length = Length::Int64;
            p += 2;
        } else if (p[0] == 'l') {
            length = Length::Int32;
            wideMod = true;
            p += 1;
        } else if (p[0] == 'w') {
            wideMod = true;
            p += 1;
        } else if (p[0] == 'z') {
            length = Length::Size;
            p += 1;
        } else if (p[0] == 'j') {
            length = Length::IntMax;
            p += 1;
        } else if (p[0] == 't') {
            length = Length::PtrDiff;
            p += 1;
        } else if (p[0] == 'L') {
            length = Length::LongDouble;
            p += 1;
        }

        const char conv = *p;
        // The text ended inside a specification, which is copied as written: "50%" keeps its '%'.
        if (!conv) {
            out.append(specStart);
            break;
        }
        ++p;

        // Rebuilds the specification with the '*' values written in, since those arguments are
        // already taken, and without the Windows modifier. "%*I64d" with -8 ends up as "%-8lld".
        std::string conversion = "%" + flags;
        if (leftFromWidth && !leftAlign) conversion += '-';
        if (width >= 0) conversion += std::to_string(width);
        if (precision >= 0) conversion += "." + std::to_string(precision);

        switch (conv) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            const bool isSigned = conv == 'd' || conv == 'i';
            // Each branch must take the promoted type the caller passed; a wrong size could also
            // misplace the arguments after it.
            switch (length) {
            case Length::Int64:
            case Length::IntMax:
                if (isSigned)
                    AppendStd(out, conversion + "ll" + conv, static_cast<long long>(va_arg(args, long long)));
                else
                    AppendStd(out, conversion + "ll" + conv,
                              static_cast<unsigned long long>(va_arg(args, unsigned long long)));
                break;
            case Length::Size:
            case Length::PtrDiff:
                if (isSigned)
                    AppendStd(out, conversion + "lld", static_cast<long long>(va_arg(args, ptrdiff_t)));
                else
                    AppendStd(out, conversion + "ll" + conv, static_cast<unsigned long long>(va_arg(args, size_t)));
                break;
            // A short arrives promoted to int; casting back keeps its low 16 bits, so "%hd" with
            // 70000 prints 4464. Char below does the same with 8 bits, and "%hhu" with 300 prints
            // 44.
            case Length::Short:
                if (isSigned)
                    AppendStd(out, conversion + conv, static_cast<int>(static_cast<short>(va_arg(args, int))));
                else
                    AppendStd(out, conversion + conv,
                              static_cast<unsigned>(static_cast<unsigned short>(va_arg(args, unsigned))));
                break;
            case Length::Char:
                if (isSigned)
                    AppendStd(out, conversion + conv, static_cast<int>(static_cast<signed char>(va_arg(args, int))));
                else
                    AppendStd(out, conversion + conv,
                              static_cast<unsigned>(static_cast<unsigned char>(va_arg(args, unsigned))));
                break;
            // Covers l too: "%ld" takes an int, so a 64-bit argument needs ll or I64 in the text.
            default:
                if (isSigned)
                    AppendStd(out, conversion + conv, va_arg(args, int));
                else
                    AppendStd(out, conversion + conv, va_arg(args, unsigned));
                break;
            }
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (length == Length::LongDouble)
                AppendStd(out, conversion + "L" + conv, va_arg(args, long double));
            else
                AppendStd(out, conversion + conv, va_arg(args, double));
            break;
        case 'p': AppendStd(out, conversion + "p", va_arg(args, void*)); break;
        case 's':
        case 'S': {
            // s follows the function's own width and S the opposite; a modifier then overrides
            // either. At most one modifier is parsed, so the two overrides cannot both apply.
            bool wide = conv == 's' ? wideDefault : !wideDefault;
            if (wideMod) wide = true;
            if (narrowMod) wide = false;
            AppendString(out, leftAlign || leftFromWidth, width, precision, wide, va_arg(args, const void*));
            break;
        }
        case 'c':
        case 'C': {
            bool wide = conv == 'c' ? wideDefault : !wideDefault;
            if (wideMod) wide = true;
            if (narrowMod) wide = false;
            const int value = va_arg(args, int);
            // The character becomes a terminated one-unit string to share AppendString's padding.
            // Precision is passed as -1 and so has no effect.
            if (wide) {
                const char16_t unit[2] = {static_cast<char16_t>(value), 0};
                AppendString(out, leftAlign || leftFromWidth, width, -1, true, unit);
            } else {
                const char unit[2] = {static_cast<char>(value), 0};
                AppendString(out, leftAlign || leftFromWidth, width, -1, false, unit);
            }
            break;
        }
        // Still takes its pointer from the list, so later conversions read their own arguments.
        case 'n':
            (void)va_arg(args, void*); // refused: never write through a format
            break;
        // Copies an unknown specification unchanged, "%q" as "%q", taking no argument beyond those
        // for '*'.
        default: out.append(specStart, p - specStart); break;
        }
    }
    return out;
}

} // namespace

std::string VFormat(const char* format, va_list args)
{
    // va_copy leaves the caller's list where it was, so the caller may format from it again.
    va_list copy;
    va_copy(copy, args);
    std::string result = FormatCore(format, copy, false);
    va_end(copy);
    return result;
}

std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string result = FormatCore(format, args, false);
    va_end(args);
    return result;
}

std::u16string VFormatWide(const char16_t* format, va_list args)
{
    const std::string narrowFormat = format ? Utf16ToUtf8(format) : std::string();
    va_list copy;
    va_copy(copy, args);
    std::string result = FormatCore(narrowFormat.c_str(), copy, true);
    va_end(copy);
    return Utf8ToUtf16(result);
}

std::u16string FormatWide(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::u16string result = VFormatWide(format, args);
    va_end(args);
    return result;
}

int VSNPrintf(char* buffer, size_t size, const char* format, va_list args)
{
    const std::string text = VFormat(format, args);
    if (buffer && size > 0) {
        // Size 4 with "hello" stores "hel" and the terminator, and 5 is returned; a result of size
        // or more tells the caller the text was cut.
        const size_t n = text.size() < size ? text.size() : size - 1;
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<int>(text.size());
}

int SNPrintf(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = VSNPrintf(buffer, size, format, args);
    va_end(args);
    return n;
}

} // namespace Win
