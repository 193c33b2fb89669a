/*
 * Turns typed values into little-endian bytes and back over a ByteStream it does not own. Scalars,
 * arrays, raw blocks and strings all pass through ReadRaw and WriteRaw, which turn a short
 * transfer into an exception, so no caller has to check a count. Reads are also held to
 * m_readLimit, an absolute stream position, and GetBytesLeft applies the same bound to Skip and to
 * string counts. Strings are a 32-bit count followed by their units, and that count is checked
 * before a buffer grows.
 */
#include "Engine/File/ByteStreamAdapter.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// Builds the value from the lowest byte up, so the result does not depend on the machine's byte
// order: bytes 34 12 give 0x1234. U must be unsigned.
template <typename U>
U LoadLE(const uint8_t* bytes)
{
    U value = 0;
    // Each byte is widened to U before the shift; as a plain int it could not be shifted by the 56
    // bits that the last byte of a 64-bit value needs.
    for (size_t i = 0; i < sizeof(U); ++i) value |= static_cast<U>(static_cast<U>(bytes[i]) << (8 * i));
    return value;
}

// The inverse of LoadLE: 0x1234 is stored as 34 12. The cast keeps only the low eight bits of each
// shifted value.
template <typename U>
void StoreLE(uint8_t* bytes, U value)
{
    for (size_t i = 0; i < sizeof(U); ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

ByteStreamAdapter::ByteStreamAdapter(ByteStream* stream, Converter* /*converter*/) : m_stream(stream) {}

// With length 100 and limit 60, position 50 leaves 10 bytes. A position already past the end gives
// 0 instead of a wrapped, huge difference.
uint64_t ByteStreamAdapter::GetBytesLeft() const
{
    const uint64_t position = m_stream->GetPosition();
    const uint64_t end = std::min(m_stream->GetLength(), m_readLimit);
    return end > position ? end - position : 0;
}

void ByteStreamAdapter::ReadRaw(void* destination, size_t count)
{
    // A zero count succeeds before the stream or the pointer is touched, even at the very end of a
    // chunk.
    if (count == 0) return;
    if (m_readLimit != kNoLimit) {
        const uint64_t position = m_stream->GetPosition();
        // Compared by subtraction, because position + count could overflow. At position 90 with
        // limit 100, a count of 10 passes and 11 throws before a byte is read.
        if (position > m_readLimit || count > m_readLimit - position)
            throw ByteStream::Exception("ByteStream: read past the end of the chunk");
    }
    if (m_stream->Read(destination, count) != count)
        throw ByteStream::Exception("ByteStream: read past the end of the stream");
}

void ByteStreamAdapter::WriteRaw(const void* source, size_t count)
{
    // Lets WriteString pass a null pointer along with a length of 0.
    if (count == 0) return;
    if (m_stream->Write(source, count) != count) throw ByteStream::Exception("ByteStream: write failed");
}

// --- scalar reads -----------------------------------------------------------

#define GT_READ_LE(Type, Unsigned)                          \
    void ByteStreamAdapter::Read(Type& value)               \
    {                                                       \
        uint8_t bytes[sizeof(Type)];                        \
        ReadRaw(bytes, sizeof(bytes));                      \
        value = static_cast<Type>(LoadLE<Unsigned>(bytes)); \
    }
// The bits are assembled in the unsigned type and then cast, which restores the sign: FF FF
// becomes 0xFFFF and then -1 for int16_t. The argument is assigned after the read succeeds, so a
// throw leaves it unchanged.
GT_READ_LE(int8_t, uint8_t)
GT_READ_LE(uint8_t, uint8_t)
GT_READ_LE(char, uint8_t)
GT_READ_LE(int16_t, uint16_t)
GT_READ_LE(uint16_t, uint16_t)
GT_READ_LE(int32_t, uint32_t)
GT_READ_LE(uint32_t, uint32_t)
GT_READ_LE(int64_t, uint64_t)
GT_READ_LE(uint64_t, uint64_t)
#undef GT_READ_LE

void ByteStreamAdapter::Read(bool& value)
{
    // Read as a byte first: a bool object must not be filled with a raw value other than 0 or 1.
    uint8_t byte;
    ReadRaw(&byte, 1);
    value = byte != 0;
}

void ByteStreamAdapter::Read(float& value)
{
    uint8_t bytes[4];
    ReadRaw(bytes, 4);
    const uint32_t bits = LoadLE<uint32_t>(bytes);
    // Copies the bit pattern, not the number: bytes 00 00 80 3F become 0x3F800000, which is 1.0f.
    std::memcpy(&value, &bits, 4);
}

// --- scalar writes ----------------------------------------------------------

#define GT_WRITE_LE(Type, Unsigned)                             \
    void ByteStreamAdapter::Write(Type value)                   \
    {                                                           \
        uint8_t bytes[sizeof(Type)];                            \
        StoreLE<Unsigned>(bytes, static_cast<Unsigned>(value)); \
        WriteRaw(bytes, sizeof(bytes));                         \
    }
// The cast to unsigned keeps the two's complement bits, so an int16_t of -2 becomes 0xFFFE and is
// written as FE FF.
GT_WRITE_LE(int8_t, uint8_t)
GT_WRITE_LE(uint8_t, uint8_t)
GT_WRITE_LE(char, uint8_t)
GT_WRITE_LE(int16_t, uint16_t)
GT_WRITE_LE(uint16_t, uint16_t)
GT_WRITE_LE(int32_t, uint32_t)
GT_WRITE_LE(uint32_t, uint32_t)
GT_WRITE_LE(int64_t, uint64_t)
GT_WRITE_LE(uint64_t, uint64_t)
#undef GT_WRITE_LE

void ByteStreamAdapter::Write(bool value)
{
    const uint8_t byte = value ? 1 : 0;
    WriteRaw(&byte, 1);
}

void ByteStreamAdapter::Write(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    uint8_t bytes[4];
    StoreLE<uint32_t>(bytes, bits);
    WriteRaw(bytes, 4);
}

// --- arrays -----------------------------------------------------------------
// Converted in blocks so a large array costs one stream call per block.

namespace {
// A multiple of 2 and of 4, so no array element or UTF-16 unit is ever split between two blocks.
constexpr size_t kBlockBytes = 4096;
constexpr bool kNativeLittleEndian = std::endian::native == std::endian::little;
} // namespace

// On a little-endian machine the values already have their file form: one
// stream call moves the whole array.
#define GT_ARRAY_LE(Type, Unsigned)                                               \
    void ByteStreamAdapter::ReadArray(Type* values, size_t count)                 \
    {                                                                             \
        if (kNativeLittleEndian && count <= SIZE_MAX / sizeof(Type)) {            \
            ReadRaw(values, count * sizeof(Type));                                \
            return;                                                               \
        }                                                                         \
        uint8_t block[kBlockBytes];                                               \
        constexpr size_t perBlock = kBlockBytes / sizeof(Type);                   \
        for (size_t done = 0; done < count;) {                                    \
            const size_t n = std::min(perBlock, count - done);                    \
            ReadRaw(block, n * sizeof(Type));                                     \
            for (size_t i = 0; i < n; ++i) {                                      \
                const Unsigned bits = LoadLE<Unsigned>(block + i * sizeof(Type)); \
                std::memcpy(&values[done + i], &bits, sizeof(Type));              \
            }                                                                     \
            done += n;                                                            \
        }                                                                         \
    }                                                                             \
    void ByteStreamAdapter::WriteArray(const Type* values, size_t count)          \
    {                                                                             \
        if (kNativeLittleEndian && count <= SIZE_MAX / sizeof(Type)) {            \
            WriteRaw(values, count * sizeof(Type));                               \
            return;                                                               \
        }                                                                         \
        uint8_t block[kBlockBytes];                                               \
        constexpr size_t perBlock = kBlockBytes / sizeof(Type);                   \
        for (size_t done = 0; done < count;) {                                    \
            const size_t n = std::min(perBlock, count - done);                    \
            for (size_t i = 0; i < n; ++i) {                                      \
                Unsigned bits;                                                    \
                std::memcpy(&bits, &values[done + i], sizeof(Type));              \
                StoreLE<Unsigned>(block + i * sizeof(Type), bits);                \
            }                                                                     \
            WriteRaw(block, n * sizeof(Type));                                    \
            done += n;                                                            \
        }                                                                         \
    }
// The block loop runs on big-endian machines, or when count * sizeof(Type) would overflow size_t.
// There, 5000 uint32 values move as four blocks of 1024 and one of 904. Floats travel as their
// uint32 bits. If a later block fails, the elements of earlier blocks are already stored.
GT_ARRAY_LE(int16_t, uint16_t)
GT_ARRAY_LE(uint16_t, uint16_t)
GT_ARRAY_LE(int32_t, uint32_t)
GT_ARRAY_LE(uint32_t, uint32_t)
GT_ARRAY_LE(float, uint32_t)
#undef GT_ARRAY_LE

// --- raw --------------------------------------------------------------------

void ByteStreamAdapter::ReadGenericStruct(void* buffer, size_t bytes)
{
    // No byte order is applied, but the read limit and the short-read check still hold.
    ReadRaw(buffer, bytes);
}

void ByteStreamAdapter::WriteGenericStruct(const void* buffer, size_t bytes)
{
    WriteRaw(buffer, bytes);
}

void ByteStreamAdapter::Skip(uint64_t bytes)
{
    if (bytes == 0) return;
    // Checked before the seek, since Seek knows nothing of the read limit. It also keeps the
    // addition below from overflowing, and a throw here leaves the position as it was.
    if (bytes > GetBytesLeft()) throw ByteStream::Exception("ByteStream: skip past the end of the stream");
    if (!m_stream->Seek(m_stream->GetPosition() + bytes)) throw ByteStream::Exception("ByteStream: seek failed");
}

// --- strings ----------------------------------------------------------------

uint32_t ByteStreamAdapter::ReadStringCount(size_t unitSize)
{
    // The count is consumed first, so GetBytesLeft then covers just the characters. A wide count
    // of 10 needs 20 bytes and throws if 19 are left; the product is formed in 64 bits.
    const uint32_t count = ReadUInt32();
    // Checked before anything is allocated or stored: a hostile count
    // cannot make us reserve memory the stream does not back.
    if (static_cast<uint64_t>(count) * unitSize > GetBytesLeft())
        throw ByteStream::Exception("ByteStream: string length past the end of the stream");
    return count;
}

void ByteStreamAdapter::ReadString(char* buffer, size_t capacity)
{
    const uint32_t count = ReadStringCount(1);
    // One place is kept for the terminator. With capacity 4 and a stored "hello", kept is 3, the
    // buffer gets "hel" and Skip passes the other 2 bytes. Capacity 0 keeps nothing and skips the
    // whole string.
    const size_t kept = capacity == 0 ? 0 : std::min<size_t>(count, capacity - 1);
    if (kept) ReadRaw(buffer, kept);
    if (capacity) buffer[kept] = '\0';
    Skip(count - kept);
}

void ByteStreamAdapter::ReadString(char16_t* buffer, size_t capacity)
{
    const uint32_t count = ReadStringCount(2);
    const size_t kept = capacity == 0 ? 0 : std::min<size_t>(count, capacity - 1);
    uint8_t block[kBlockBytes];
    for (size_t done = 0; done < kept;) {
        // Counts units, not bytes: at most 2048 per block, each converted from its two
        // little-endian bytes.
        const size_t n = std::min(kBlockBytes / 2, kept - done);
        ReadRaw(block, n * 2);
        for (size_t i = 0; i < n; ++i) buffer[done + i] = static_cast<char16_t>(LoadLE<uint16_t>(block + 2 * i));
        done += n;
    }
    if (capacity) buffer[kept] = u'\0';
    // The leftover is widened to 64 bits before doubling, as twice a 32-bit count may not fit in
    // 32 bits.
    Skip(static_cast<uint64_t>(count - kept) * 2);
}

void ByteStreamAdapter::ReadString(std::string& text)
{
    const uint32_t count = ReadStringCount(1);
    // ReadStringCount has already compared the count with the bytes left, so the allocation is no
    // larger than the data that should fill it.
    text.resize(count);
    ReadRaw(text.data(), count);
}

void ByteStreamAdapter::ReadString(std::u16string& text)
{
    const uint32_t count = ReadStringCount(2);
    // Sized in units; ReadArray then converts count units of two bytes each.
    text.resize(count);
    ReadArray(reinterpret_cast<uint16_t*>(text.data()), count);
}

void ByteStreamAdapter::WriteString(const char* text)
{
    const size_t length = text ? std::strlen(text) : 0;
    // Tested before the cast to 32 bits, which would otherwise store a shortened count in front of
    // the full text.
    if (length > UINT32_MAX) throw ByteStream::Exception("ByteStream: string too long");
    Write(static_cast<uint32_t>(length));
    WriteRaw(text, length);
}

void ByteStreamAdapter::WriteString(const char16_t* text)
{
    // Finds the length by hand and leaves the size check and the writing to the std::u16string
    // overload. Null becomes an empty string there.
    size_t length = 0;
    if (text)
        while (text[length]) ++length;
    WriteString(std::u16string(text ? text : u"", length));
}

void ByteStreamAdapter::WriteString(const std::string& text)
{
    if (text.size() > UINT32_MAX) throw ByteStream::Exception("ByteStream: string too long");
    Write(static_cast<uint32_t>(text.size()));
    WriteRaw(text.data(), text.size());
}

void ByteStreamAdapter::WriteString(const std::u16string& text)
{
    if (text.size() > UINT32_MAX) throw ByteStream::Exception("ByteStream: string too long");
    // The count is in UTF-16 units, not bytes: u"ab" is written as 02 00 00 00 61 00 62 00.
    Write(static_cast<uint32_t>(text.size()));
    WriteArray(reinterpret_cast<const uint16_t*>(text.data()), text.size());
}
