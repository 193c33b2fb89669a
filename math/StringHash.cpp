/*
 * Compares texts without case and hashes bytes to 32 bits. HashLookup2 folds 12-byte blocks into
 * three running words, stirs them with Mix after each block, then adds the length and the tail.
 * HashString feeds it letters unfolded, so texts equal under StrEqualsNoCase can still hash
 * differently.
 */
#include "math/StringHash.h"

#include "Engine/Win/AsciiText.h"

#include <cstring>

namespace {

// Relies on unsigned wraparound; changing a shift or the order of steps changes the hashes.
inline void Mix(uint32_t& a, uint32_t& b, uint32_t& c)
{
    a -= b;
    a -= c;
    a ^= (c >> 13);
    b -= c;
    b -= a;
    b ^= (a << 8);
    c -= a;
    c -= b;
    c ^= (b >> 13);
    a -= b;
    a -= c;
    a ^= (c >> 12);
    b -= c;
    b -= a;
    b ^= (a << 16);
    c -= a;
    c -= b;
    c ^= (b >> 5);
    a -= b;
    a -= c;
    a ^= (c >> 3);
    b -= c;
    b -= a;
    b ^= (a << 10);
    c -= a;
    c -= b;
    c ^= (b >> 15);
}

// Assembling bytes one by one gives the same value at any alignment and on any byte order.
inline uint32_t ReadLE32(const unsigned char* k)
{
    return uint32_t(k[0]) | (uint32_t(k[1]) << 8) | (uint32_t(k[2]) << 16) | (uint32_t(k[3]) << 24);
}

} // namespace

bool StrEqualsNoCase(const char* a, const char* b)
{
    return Win::EqualsNoCase(a ? a : "", b ? b : "");
}

uint32_t HashLookup2(const void* data, uint32_t length, uint32_t initial)
{
    const auto* k = static_cast<const unsigned char*>(data);
    uint32_t a = 0x9e3779b9u;
    uint32_t b = 0x9e3779b9u;
    uint32_t c = initial;
    uint32_t len = length;
    while (len >= 12) {
        a += ReadLE32(k);
        b += ReadLE32(k + 4);
        c += ReadLE32(k + 8);
        Mix(a, b, c);
        k += 12;
        len -= 12;
    }
    c += length;
    // The low byte of c already holds the length: the last bytes go above it.
    switch (len) {
    case 11: c += uint32_t(k[10]) << 24; [[fallthrough]];
    case 10: c += uint32_t(k[9]) << 16; [[fallthrough]];
    case 9: c += uint32_t(k[8]) << 8; [[fallthrough]];
    case 8: b += uint32_t(k[7]) << 24; [[fallthrough]];
    case 7: b += uint32_t(k[6]) << 16; [[fallthrough]];
    case 6: b += uint32_t(k[5]) << 8; [[fallthrough]];
    case 5: b += k[4]; [[fallthrough]];
    case 4: a += uint32_t(k[3]) << 24; [[fallthrough]];
    case 3: a += uint32_t(k[2]) << 16; [[fallthrough]];
    case 2: a += uint32_t(k[1]) << 8; [[fallthrough]];
    case 1: a += k[0]; break;
    default: break;
    }
    Mix(a, b, c);
    return c;
}

uint32_t HashString(const char* text)
{
    if (!text) text = "";
    return HashLookup2(text, static_cast<uint32_t>(std::strlen(text)), 0);
}
