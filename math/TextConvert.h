#pragma once
// UTF-8 <-> UTF-16 conversion into caller buffers, terminator included.
// Both write an empty text first, and report false (leaving the empty text)
// when the buffer is too small for the whole result; malformed input
// becomes U+FFFD rather than failing. A null text succeeds with the empty
// output. A null buffer or a capacity below 1 fails without writing.
#include <cstdint>

// capacity in UTF-16 units.
bool Utf8ToWide(const char* text, char16_t* buffer, int32_t capacity);
// capacity in bytes.
bool WideToUtf8(const char16_t* text, char* buffer, int32_t capacity);
