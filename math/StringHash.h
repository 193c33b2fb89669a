#pragma once
// ASCII case-insensitive comparison and the lookup2 string hash.
#include <cstddef>
#include <cstdint>

// Win::EqualsNoCase (Engine/Win/AsciiText.h) for C texts: same length and
// each pair of characters equal after folding A-Z to a-z (letters only: "["
// and "{" differ; bytes of 128 and above compare exactly). A null text
// counts as empty.
bool StrEqualsNoCase(const char* a, const char* b);

// Bob Jenkins' 1996 lookup2 hash of length bytes, seeded with initial.
uint32_t HashLookup2(const void* data, uint32_t length, uint32_t initial);
// HashLookup2(text, its length, 0); a null text hashes as empty.
uint32_t HashString(const char* text);
