/*
 * Moves strings and 64-bit integer arrays to and from a byte buffer, each behind its length or
 * count. Readers check the bytes left before they change the target and advance the position after
 * the copy. Writers append to the end of their own buffer and do not move the position.
 */
#include "corvex/internal/core/BinaryStream.h"

#include <cstring>
#include <utility>

namespace Corvex {
namespace NetworkStream {

ReadStream::ReadStream(const NetworkArray<char>& buffer) : Stream(&buffer)
{
    // The position is already 0; the call is needed to set the current-byte pointer, which starts
    // out null.
    SetPosition(0);
}

// The base is constructed before m_bytes, so it may only store this address and must not read the
// buffer yet.
WriteStream::WriteStream() : Stream(&m_bytes)
{
    m_bytes.Reserve(kInitialReserve);
}

} // namespace NetworkStream

namespace BinaryStream {

bool WriteStream::WriteString(const NarrowString& text)
{
    const uint32_t length = text.Length();
    if (length > NetworkStream::kMaxStringLength) {
        WriteUInt32(0);
        return false;
    }
    return WriteUInt32(length) && Append(text.Data(), length);
}

bool WriteStream::WriteWString(const WideString& text)
{
    const uint32_t length = text.Length();
    if (length > NetworkStream::kMaxStringLength) {
        WriteUInt32(0);
        return false;
    }
    // The prefix counts units but the body is counted in bytes: 3 units give the prefix 3 followed
    // by 6 bytes.
    return WriteUInt32(length) && Append(text.Data(), length * 2);
}

bool WriteStream::WriteInt64Array(const NetworkArray<int64_t>& values)
{
    return WriteArray(values, [this](const int64_t& value) { return WriteInt64(value); });
}

bool ReadStream::ReadBool(bool& value)
{
    uint8_t byte = 0;
    if (!ReadUInt8(byte)) return false;
    value = byte != 0;
    return true;
}

namespace {

// Reads the length-prefixed text body shared by narrow and wide strings.
// The caller has read the length; the target is touched only once all its
// units are known to be there.
template <typename CharT>
bool TakeStreamText(const char* bytes, uint32_t length, basic_string<CharT>& text)
{
    if (!text.Reserve(length, false)) return false;
    // Copied bytewise because the stream has no alignment, so wide units may start at an odd
    // address.
    std::memcpy(text.Buffer(), bytes, size_t(length) * sizeof(CharT));
    text.SetLength(length);
    return true;
}

} // namespace

bool ReadStream::ReadString(NarrowString& text)
{
    uint32_t length = 0;
    if (!ReadUInt32(length)) return false;
    if (length == 0) {
        text.Clear();
        return true;
    }
    if (length > NetworkStream::kMaxStringLength || Remaining() < length) return false;
    if (!TakeStreamText(m_buffer->begin() + m_position, length, text)) return false;
    SetPosition(m_position + length);
    return true;
}

bool ReadStream::ReadWString(WideString& text)
{
    uint32_t length = 0;
    if (!ReadUInt32(length)) return false;
    if (length == 0) {
        text.Clear();
        return true;
    }
    // The limit is tested first, so length * 2 is at most 131,070 and cannot wrap.
    if (length > NetworkStream::kMaxStringLength || Remaining() < length * 2) return false;
    if (!TakeStreamText(m_buffer->begin() + m_position, length, text)) return false;
    SetPosition(m_position + length * 2);
    return true;
}

bool ReadStream::ReadInt64Array(NetworkArray<int64_t>& values)
{
    // The 8 is an element's size in bytes: a count of 100 is refused unless 800 bytes are left.
    return ReadArray(values, 8, [this](int64_t& value) { return ReadInt64(value); });
}

} // namespace BinaryStream
} // namespace Corvex
