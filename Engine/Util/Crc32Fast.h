#pragma once
// CRC-32 of the reflected polynomial 0xEDB88320 (the zip/PNG CRC), as fast
// as the processor allows: carry-less multiplication folding for long runs
// where the processor has it, slicing-by-16 tables for the rest; exactly
// the byte-at-a-time CRC. The shared math library's Crc32Update and the
// simulation's checksum blocks both compute it here.
#include <cstddef>
#include <cstdint>

// Continues `crc` (0 to start) over `length` bytes; 0 for null data.
uint32_t Crc32Fast(size_t length, uint32_t crc, const void* data);
