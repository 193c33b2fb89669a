/*
 * Formats narrow text in two passes, measure then write, with both variadic narrow forms ending in
 * StringAppendFormatV. No argument may point into out there, since it is cleared or resized before
 * the text is written.
 */
#include "math/StringFormat.h"

#include "Engine/Win/Format.h"

std::string& StringFormat(std::string& out, const char* format, ...)
{
    out.clear();
    va_list args;
    va_start(args, format);
    StringAppendFormatV(out, format, args);
    va_end(args);
    return out;
}

std::string& StringAppendFormat(std::string& out, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    StringAppendFormatV(out, format, args);
    va_end(args);
    return out;
}

std::string& StringAppendFormatV(std::string& out, const char* format, va_list args)
{
    // Measuring consumes a va_list, so it runs on a copy and leaves args for the writing pass.
    va_list measure;
    va_copy(measure, args);
    const int n = Win::VSNPrintf(nullptr, 0, format, measure);
    va_end(measure);
    // An empty or failed result leaves out as it was.
    if (n <= 0) return out;
    const size_t old = out.size();
    out.resize(old + static_cast<size_t>(n));
    // n + 1 covers the terminator, which lands on the string's own one.
    Win::VSNPrintf(out.data() + old, static_cast<size_t>(n) + 1, format, args);
    return out;
}

std::u16string& WStringFormat(std::u16string& out, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    out = Win::VFormatWide(format, args);
    va_end(args);
    return out;
}
