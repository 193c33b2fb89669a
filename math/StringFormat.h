#pragma once
// printf-style formatting into the program's string types, with the
// Windows runtime's conversions (Engine/Win/Format.h): %ws takes a UTF-16
// string, %I64u a 64-bit integer, %n is refused.
#include <cstdarg>
#include <string>

// Empties the string, then appends as StringAppendFormat does.
std::string& StringFormat(std::string& out, const char* format, ...);
// Measures the formatted text first and grows the string once.
std::string& StringAppendFormat(std::string& out, const char* format, ...);
std::string& StringAppendFormatV(std::string& out, const char* format, va_list args);
// Replaces the wide string's content with the formatted UTF-16 text.
std::u16string& WStringFormat(std::u16string& out, const char16_t* format, ...);
