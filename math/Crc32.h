#pragma once
// CRC-32 of IEEE 802.3 and zlib (reflected polynomial 0xEDB88320, the running
// value inverted on entry and on exit), used for file and data checksums
// that peers and replays compare.
#include <cstddef>
#include <cstdint>
#include <cstdio>

class ByteStream;

// Continues crc over length bytes at data: passing one call's result as
// the next call's crc gives the CRC of the concatenation, and a first call
// with crc 0 gives the standard CRC-32. Null data gives 0; length 0 leaves
// crc unchanged.
uint32_t Crc32Update(size_t length, uint32_t crc, const void* data);

// A running checksum over everything added, with the byte count (both
// 32-bit, starting at 0; the count wraps like the original's).
class CrcAccumulator {
public:
    // crc := Crc32Update(length, crc, data); byteCount += length. Returns crc.
    uint32_t Add(const void* data, size_t length);
    // Seeks the file to its start and adds it in 4096-byte blocks until a
    // read returns nothing; a read error ends the loop like the end of the
    // file. A null file adds nothing. Returns crc.
    uint32_t AddFile(std::FILE* file);
    uint32_t AddFile(ByteStream& stream);

    uint32_t GetCrc() const { return m_crc; }
    uint32_t GetByteCount() const { return m_byteCount; }

private:
    uint32_t m_crc = 0;
    uint32_t m_byteCount = 0;
};
