#pragma once
// UTF-8 <-> UTF-16 conversion. The engine's wide text is UTF-16 in char16_t
// so that lengths, files and wire formats match byte for byte what a
// 16-bit wchar_t platform writes.
#include <string>
#include <string_view>

namespace Win {

// Malformed input (bad lead bytes, truncated or overlong sequences,
// unpaired surrogates) becomes U+FFFD; conversion never fails.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
// Appends one code point (at most U+10FFFF; the caller has checked it) in UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);

// Length of a zero-terminated UTF-16 string.
size_t StrLen16(const char16_t* text);

} // namespace Win
