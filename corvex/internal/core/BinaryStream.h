#pragma once
// The streams the online client serialises its records with, and their
// compact binary form.
//
// Every stream works on a byte buffer (NetworkArray<char>). A read stream
// walks a buffer the caller owns and keeps alive; a write stream owns its
// buffer. The binary form is little-endian with no alignment, tags or
// overall length: a record is its fields one after the other.
//
//   8/16/32/64-bit value  1, 2, 4 or 8 bytes, little-endian
//   narrow string         32-bit byte length L (0..65535), then the L bytes
//   wide string           32-bit unit count N (0..65535), then N UTF-16 units
//   array                 16-bit element count C (0..65535), then C elements
//
// Reads fail only for running out of bytes and for string lengths over
// 65,535; they write their out-parameter only on success and leave the
// position where it was (a string read that fails after its length prefix
// leaves the position behind the prefix). Over-long strings and arrays are
// written as a zero length or count and the write fails; callers drop such
// a stream.
#include <cstdint>
#include <cstring>

#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

// The records whose arrays the streams read and write (StatsRecords.h,
// OnlineRecords.h); the array members are defined beside the records.
struct StatGroup;
struct MatchStats;
struct ProfileInfo;

namespace NetworkStream {

// The largest string length and array count the streams carry.
inline constexpr uint32_t kMaxStringLength = 65535;
inline constexpr uint32_t kMaxArrayCount = 65535;

class Stream {
public:
    virtual ~Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    uint32_t GetPosition() const { return m_position; }
    // The byte at the position, or null at or past the buffer's end.
    const char* GetCurrent() const { return m_current; }

protected:
    explicit Stream(const NetworkArray<char>* buffer) : m_buffer(buffer) {}
    void SetPosition(uint32_t position)
    {
        m_position = position;
        m_current = position < m_buffer->Count() ? m_buffer->begin() + position : nullptr;
    }
    uint32_t Remaining() const
    {
        const uint32_t size = m_buffer->Count();
        return m_position < size ? size - m_position : 0;
    }

    const NetworkArray<char>* m_buffer;
    uint32_t m_position = 0;
    const char* m_current = nullptr;
};

class ReadStream : public Stream {
public:
    // `buffer` must outlive the stream and stay unchanged while it reads.
    explicit ReadStream(const NetworkArray<char>& buffer);
    ~ReadStream() override = default;
};

class WriteStream : public Stream {
public:
    static constexpr uint32_t kInitialReserve = 32767;

    WriteStream();
    ~WriteStream() override = default;

    // The bytes written so far, or null when nothing was written.
    const char* GetData() const { return m_bytes.IsEmpty() ? nullptr : m_bytes.begin(); }
    uint32_t GetSize() const { return m_bytes.Count(); }

protected:
    // Appends `size` bytes at the end; false only when the network heap
    // refuses a larger block (nothing is appended then).
    bool Append(const void* bytes, uint32_t size) { return m_bytes.Append(static_cast<const char*>(bytes), size); }

    NetworkArray<char> m_bytes;
};

} // namespace NetworkStream

namespace BinaryStream {

class WriteStream : public NetworkStream::WriteStream {
public:
    ~WriteStream() override = default;

    bool WriteUInt8(uint8_t value) { return Append(&value, 1); }
    bool WriteUInt16(uint16_t value) { return Append(&value, 2); }
    bool WriteUInt32(uint32_t value) { return Append(&value, 4); }
    bool WriteInt32(int32_t value) { return WriteUInt32(static_cast<uint32_t>(value)); }
    bool WriteInt64(int64_t value) { return Append(&value, 8); }
    bool WriteUInt64(uint64_t value) { return Append(&value, 8); }
    bool WriteFloat(float value) { return Append(&value, 4); }
    // One byte, 1 or 0.
    bool WriteBool(bool value) { return WriteUInt8(value ? 1 : 0); }

    bool WriteString(const NarrowString& text);
    bool WriteWString(const WideString& text);

    bool WriteInt64Array(const NetworkArray<int64_t>& values);
    // Record arrays: each element in its binary form with `full`.
    bool WriteStatGroupArray(const NetworkArray<StatGroup>& groups, bool full);
    bool WriteProfileInfoArray(const NetworkArray<ProfileInfo>& profiles, bool full);
    bool WriteMatchStatsArray(const NetworkArray<MatchStats>& stats, bool full);

    // The shared array writer: the count, then each element through
    // `writeElement(const T&) -> bool`, stopping at the first failure (what
    // was appended stays). 65,536 or more elements write a zero count and
    // fail.
    template <typename T, typename ElementWriter>
    bool WriteArray(const NetworkArray<T>& elements, ElementWriter&& writeElement)
    {
        if (elements.Count() > NetworkStream::kMaxArrayCount) {
            WriteUInt16(0);
            return false;
        }
        if (!WriteUInt16(static_cast<uint16_t>(elements.Count()))) return false;
        for (const T& element : elements) {
            if (!writeElement(element)) return false;
        }
        return true;
    }
};

class ReadStream : public NetworkStream::ReadStream {
public:
    using NetworkStream::ReadStream::ReadStream;
    ~ReadStream() override = default;

    bool ReadUInt8(uint8_t& value) { return ReadBytes(&value, 1); }
    bool ReadUInt16(uint16_t& value) { return ReadBytes(&value, 2); }
    bool ReadUInt32(uint32_t& value) { return ReadBytes(&value, 4); }
    bool ReadInt32(int32_t& value) { return ReadBytes(&value, 4); }
    bool ReadInt64(int64_t& value) { return ReadBytes(&value, 8); }
    bool ReadUInt64(uint64_t& value) { return ReadBytes(&value, 8); }
    bool ReadFloat(float& value) { return ReadBytes(&value, 4); }
    // One byte; any value but 0 is true.
    bool ReadBool(bool& value);

    bool ReadString(NarrowString& text);
    bool ReadWString(WideString& text);

    bool ReadInt64Array(NetworkArray<int64_t>& values);
    // Record arrays: each element read with `full` (with it clear the
    // elements read nothing, so the resized array is the result).
    bool ReadStatGroupArray(NetworkArray<StatGroup>& groups, bool full);
    bool ReadProfileInfoArray(NetworkArray<ProfileInfo>& profiles, bool full);
    bool ReadMatchStatsArray(NetworkArray<MatchStats>& stats, bool full);

    // The shared array reader: the count, then the target is resized to
    // exactly that many elements (new ones default, kept ones keep their
    // values until read over) and each element is read in order through
    // `readElement(T&) -> bool`; the first failure ends the read. The
    // count is checked against the bytes left (at least
    // `minElementSize` per element) before anything is allocated, so a
    // hostile count cannot make the array grow.
    template <typename T, typename ElementReader>
    bool ReadArray(NetworkArray<T>& elements, uint32_t minElementSize, ElementReader&& readElement)
    {
        uint16_t count = 0;
        if (!ReadUInt16(count)) return false;
        if (uint64_t(count) * minElementSize > Remaining()) return false;
        if (!elements.Resize(count, T())) return false;
        for (uint32_t i = 0; i < count; ++i) {
            if (!readElement(elements[i])) return false;
        }
        return true;
    }

private:
    bool ReadBytes(void* value, uint32_t size)
    {
        if (Remaining() < size) return false;
        std::memcpy(value, m_buffer->begin() + m_position, size);
        SetPosition(m_position + size);
        return true;
    }
};

} // namespace BinaryStream
} // namespace Corvex
