/*
 * Converts through a temporary string, so the caller's buffer receives either the whole text or
 * stays empty.
 */
#include "math/TextConvert.h"

#include <cstring>
#include <string>

#include "Engine/Win/Text.h"

bool Utf8ToWide(const char* text, char16_t* buffer, int32_t capacity)
{
    if (!buffer || capacity < 1) return false;
    buffer[0] = 0;
    if (!text) return true;
    const std::u16string wide = Win::Utf8ToUtf16(text);
    // The terminator counts too: "abc" needs a capacity of 4.
    if (wide.size() + 1 > static_cast<size_t>(capacity)) return false;
    // memcpy counts bytes, hence the sizeof; c_str() supplies the terminator that is copied along.
    std::memcpy(buffer, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
    return true;
}

bool WideToUtf8(const char16_t* text, char* buffer, int32_t capacity)
{
    if (!buffer || capacity < 1) return false;
    buffer[0] = 0;
    if (!text) return true;
    const std::string narrow = Win::Utf16ToUtf8(std::u16string_view(text, Win::StrLen16(text)));
    if (narrow.size() + 1 > static_cast<size_t>(capacity)) return false;
    std::memcpy(buffer, narrow.c_str(), narrow.size() + 1);
    return true;
}
