/*
 * Runs a CRC and a byte count over blocks of memory; both file readers feed Add, so splitting the
 * data into blocks does not change the result.
 */
#include "math/Crc32.h"

#include "Engine/File/ByteStream.h"
#include "Engine/Util/Crc32Fast.h"

uint32_t Crc32Update(size_t length, uint32_t crc, const void* data)
{
    return Crc32Fast(length, crc, data);
}

uint32_t CrcAccumulator::Add(const void* data, size_t length)
{
    m_crc = Crc32Update(length, m_crc, data);
    m_byteCount += static_cast<uint32_t>(length);
    return m_crc;
}

uint32_t CrcAccumulator::AddFile(std::FILE* file)
{
    if (!file) return m_crc;
    std::fseek(file, 0, SEEK_SET);
    unsigned char block[4096];
    for (;;) {
        // A short read is still added with its real length; only a read of zero bytes ends the
        // loop.
        const size_t n = std::fread(block, 1, sizeof(block), file);
        if (n == 0) break;
        Add(block, n);
    }
    return m_crc;
}

uint32_t CrcAccumulator::AddFile(ByteStream& stream)
{
    stream.Seek(0);
    unsigned char block[4096];
    for (;;) {
        const size_t n = stream.Read(block, sizeof(block));
        if (n == 0) break;
        Add(block, n);
    }
    return m_crc;
}
