#pragma once
// printf formatting with the conversions of the Windows C runtime, so that
// format texts written for it produce the same bytes here:
//   %ws, %ls and %S take a UTF-16 string (const char16_t*); %s and %hs take
//   a narrow one. In the wide functions %s is wide and %S narrow, as there.
//   %wc, %lc and %C take a UTF-16 unit.
//   %I64d/u/x/X/o take 64-bit integers, %I32 32-bit ones, %I a size_t.
//   The length modifier l on integers means 32 bits (long is 32-bit there);
//   ll means 64 bits.
//   %n is refused (writes nothing, prints nothing): a format text must never
//   be able to write memory.
// Narrow results are UTF-8; wide arguments are converted to it.
// Widths and precisions (written or '*') are capped at 4096: a larger one
// acts as 4096, so a hostile format text cannot ask for a giant result.
#include <cstdarg>
#include <cstddef>
#include <string>

namespace Win {

std::string VFormat(const char* format, va_list args);
std::string Format(const char* format, ...);

// Wide format text and result: the same rules with %s meaning UTF-16.
std::u16string VFormatWide(const char16_t* format, va_list args);
std::u16string FormatWide(const char16_t* format, ...);

// Formats into a fixed buffer: always terminates it (when size > 0) and
// returns the length of the full result, like C99 vsnprintf.
int VSNPrintf(char* buffer, size_t size, const char* format, va_list args);
int SNPrintf(char* buffer, size_t size, const char* format, ...);

} // namespace Win
