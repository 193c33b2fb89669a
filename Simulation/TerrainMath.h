#pragma once
// Small helpers of the terrain code that other folders use too.
#include <cstdint>

// `value` when it is 0 or a power of two, else the smallest power of two
// above it; values above 2^31 have none in 32 bits and give 0.
constexpr uint32_t NextPowerOfTwo(uint32_t value)
{
    if ((value & (value - 1)) == 0) return value;
    uint32_t v = value - 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}
