#include "Engine/Util/Crc32Fast.h"

#include <array>
#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define GRAVETIDE_CRC_CLMUL 1
#endif

namespace {

// Slicing-by-16: table 0 is the classic byte table of the reflected
// polynomial; table k advances a byte through k further zero bytes, so
// sixteen lookups fold sixteen input bytes at once. The result is exactly
// the byte-at-a-time CRC.
using CrcTables = std::array<std::array<uint32_t, 256>, 16>;

constexpr CrcTables MakeTables()
{
    CrcTables t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n)
        for (size_t k = 1; k < 16; ++k) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    return t;
}

constexpr CrcTables kTables = MakeTables();

inline uint32_t Load32LE(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

#if GRAVETIDE_CRC_CLMUL

#define GRAVETIDE_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

GRAVETIDE_CLMUL_TARGET inline __m128i Load(const unsigned char* q)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
}

// x times the folding constants (low and high halves), plus the next block.
GRAVETIDE_CLMUL_TARGET inline __m128i Fold(__m128i x, __m128i k, __m128i next)
{
    const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(hi, lo), next);
}

// Carry-less multiplication folding with the bit-reflected constants of
// polynomial 0xEDB88320 (x^n mod P for the fold distances, and the Barrett
// pair): four 128-bit lanes fold 64 bytes per step, then fold into one lane,
// down to 64 bits, and a Barrett reduction gives the 32-bit remainder. The
// same CRC as the tables, several times faster. Takes and returns the
// inverted running value; length is a multiple of 16 and at least 64.
GRAVETIDE_CLMUL_TARGET uint32_t FoldClmul(const unsigned char* p, size_t length, uint32_t crc)
{
    alignas(16) static constexpr uint64_t kK1K2[2] = {0x0154442bd4ull, 0x01c6e41596ull};
    alignas(16) static constexpr uint64_t kK3K4[2] = {0x01751997d0ull, 0x00ccaa009eull};
    alignas(16) static constexpr uint64_t kK5K0[2] = {0x0163cd6124ull, 0x0000000000ull};
    alignas(16) static constexpr uint64_t kPoly[2] = {0x01db710641ull, 0x01f7011641ull};

    __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = Load(p + 16);
    __m128i x3 = Load(p + 32);
    __m128i x4 = Load(p + 48);
    p += 64;
    length -= 64;

    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kK1K2));
    while (length >= 64) {
        x1 = Fold(x1, k, Load(p));
        x2 = Fold(x2, k, Load(p + 16));
        x3 = Fold(x3, k, Load(p + 32));
        x4 = Fold(x4, k, Load(p + 48));
        p += 64;
        length -= 64;
    }

    k = _mm_load_si128(reinterpret_cast<const __m128i*>(kK3K4));
    x1 = Fold(x1, k, x2);
    x1 = Fold(x1, k, x3);
    x1 = Fold(x1, k, x4);
    while (length >= 16) {
        x1 = Fold(x1, k, Load(p));
        p += 16;
        length -= 16;
    }

    // 128 -> 64 bits.
    const __m128i mask32 = _mm_setr_epi32(~0, 0, ~0, 0);
    __m128i x = _mm_clmulepi64_si128(x1, k, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x);
    k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kK5K0));
    x = _mm_srli_si128(x1, 4);
    x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k, 0x00);
    x1 = _mm_xor_si128(x1, x);

    // Barrett reduction to 32 bits.
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(kPoly));
    x = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k, 0x10);
    x = _mm_clmulepi64_si128(_mm_and_si128(x, mask32), k, 0x00);
    x1 = _mm_xor_si128(x1, x);
    return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

bool HasClmul()
{
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}

#endif

} // namespace

uint32_t Crc32Fast(size_t length, uint32_t crc, const void* data)
{
    if (!data) return 0;
    const auto* p = static_cast<const unsigned char*>(data);
    const auto& t = kTables;
    crc = ~crc;
#if GRAVETIDE_CRC_CLMUL
    if (length >= 64 && HasClmul()) {
        const size_t chunk = length & ~static_cast<size_t>(15);
        crc = FoldClmul(p, chunk, crc);
        p += chunk;
        length -= chunk;
    }
#endif
    while (length >= 16) {
        const uint32_t a = Load32LE(p) ^ crc;
        const uint32_t b = Load32LE(p + 4);
        const uint32_t c = Load32LE(p + 8);
        const uint32_t d = Load32LE(p + 12);
        crc = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^ t[11][b & 0xFF] ^
              t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^ t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^
              t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^ t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^
              t[0][d >> 24];
        p += 16;
        length -= 16;
    }
    while (length--) crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}
