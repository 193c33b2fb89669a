#pragma once
// Typed reads and writes over a ByteStream. Every value travels as its
// little-endian bytes, whatever the machine:
//   int8/uint8/char/bool   1 byte (bool: 0 or 1; any non-zero reads true)
//   int16/uint16           2 bytes
//   int32/uint32/float     4 bytes (float: IEEE-754 single bits)
//   int64/uint64           8 bytes
//   narrow string          u32 count, then count bytes (UTF-8, no terminator)
//   wide string            u32 count, then count UTF-16LE units (no terminator)
// Generic structs and byte arrays move as raw bytes: callers use them only
// for data that is already a byte sequence.
//
// Failures throw ByteStream::Exception: a read past the end of the stream (or
// past the read limit that Chunky sets to the end of the chunk being read),
// a string count larger than the bytes left (checked before any
// allocation), and a write that the stream did not take whole.
#include "Engine/File/ByteStream.h"

#include <cstddef>
#include <cstdint>
#include <string>

class ByteStreamAdapter {
public:
    // Byte-order converters are not used: every caller passes null, and the
    // adapter always speaks little-endian.
    class Converter;

    // The stream is not owned and must outlive the adapter.
    explicit ByteStreamAdapter(ByteStream* stream, Converter* converter = nullptr);
    explicit ByteStreamAdapter(ByteStream& stream) : ByteStreamAdapter(&stream) {}

    ByteStream* GetStream() const { return m_stream; }

    // Reads: each fills its argument or throws.
    void Read(int8_t& value);
    void Read(uint8_t& value);
    void Read(char& value);
    void Read(bool& value);
    void Read(int16_t& value);
    void Read(uint16_t& value);
    void Read(int32_t& value);
    void Read(uint32_t& value);
    void Read(int64_t& value);
    void Read(uint64_t& value);
    void Read(float& value);

    int8_t ReadInt8()
    {
        int8_t v;
        Read(v);
        return v;
    }
    uint8_t ReadUInt8()
    {
        uint8_t v;
        Read(v);
        return v;
    }
    bool ReadBool()
    {
        bool v;
        Read(v);
        return v;
    }
    int16_t ReadInt16()
    {
        int16_t v;
        Read(v);
        return v;
    }
    uint16_t ReadUInt16()
    {
        uint16_t v;
        Read(v);
        return v;
    }
    int32_t ReadInt32()
    {
        int32_t v;
        Read(v);
        return v;
    }
    uint32_t ReadUInt32()
    {
        uint32_t v;
        Read(v);
        return v;
    }
    int64_t ReadInt64()
    {
        int64_t v;
        Read(v);
        return v;
    }
    uint64_t ReadUInt64()
    {
        uint64_t v;
        Read(v);
        return v;
    }
    float ReadFloat()
    {
        float v;
        Read(v);
        return v;
    }

    // Arrays of values, each element little-endian.
    void ReadArray(uint8_t* values, size_t count) { ReadGenericStruct(values, count); }
    void ReadArray(int16_t* values, size_t count);
    void ReadArray(uint16_t* values, size_t count);
    void ReadArray(int32_t* values, size_t count);
    void ReadArray(uint32_t* values, size_t count);
    void ReadArray(float* values, size_t count);

    // Writes: each writes its bytes whole or throws.
    void Write(int8_t value);
    void Write(uint8_t value);
    void Write(char value);
    void Write(bool value);
    void Write(int16_t value);
    void Write(uint16_t value);
    void Write(int32_t value);
    void Write(uint32_t value);
    void Write(int64_t value);
    void Write(uint64_t value);
    void Write(float value);
    // A pointer would otherwise quietly become a bool, and a double has no
    // file form: say which width is meant.
    void Write(const void*) = delete;
    void Write(double) = delete;

    void WriteArray(const uint8_t* values, size_t count) { WriteGenericStruct(values, count); }
    void WriteArray(const int16_t* values, size_t count);
    void WriteArray(const uint16_t* values, size_t count);
    void WriteArray(const int32_t* values, size_t count);
    void WriteArray(const uint32_t* values, size_t count);
    void WriteArray(const float* values, size_t count);

    // Strings. A read stores at most capacity - 1 characters and always
    // terminates the buffer (capacity 0 stores nothing); the rest of a longer
    // stored string is skipped, so the stream is after the whole string.
    void ReadString(char* buffer, size_t capacity);
    void ReadString(char16_t* buffer, size_t capacity);
    void ReadString(std::string& text);
    void ReadString(std::u16string& text);
    // A null text writes an empty string.
    void WriteString(const char* text);
    void WriteString(const char16_t* text);
    void WriteString(const std::string& text);
    void WriteString(const std::u16string& text);

    // Raw bytes.
    void ReadGenericStruct(void* buffer, size_t bytes);
    void WriteGenericStruct(const void* buffer, size_t bytes);
    // Moves the position forward without storing; throws like a read.
    void Skip(uint64_t bytes);

    // Reads may not go past `endPosition` (an absolute stream position): a
    // reader that reads too much gets an exception, not the next bytes.
    // Chunky sets it to the end of the chunk being read.
    void SetReadLimit(uint64_t endPosition) { m_readLimit = endPosition; }
    void ClearReadLimit() { m_readLimit = kNoLimit; }
    uint64_t GetReadLimit() const { return m_readLimit; }
    // Bytes a read may still take: up to the stream's end or the limit.
    uint64_t GetBytesLeft() const;

private:
    void ReadRaw(void* destination, size_t count);
    void WriteRaw(const void* source, size_t count);
    uint32_t ReadStringCount(size_t unitSize);

    static constexpr uint64_t kNoLimit = UINT64_MAX;
    ByteStream* m_stream; // not owned
    uint64_t m_readLimit = kNoLimit;
};
