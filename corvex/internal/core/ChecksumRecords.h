#pragma once
// The records of the lockstep game's checksum exchange and their binary and
// positional JSON forms.
//
// Every record has the four serialiser operations with the full-form flag:
// with the flag clear a record is written as nothing in binary and as [] in
// JSON, and read as nothing (the record keeps its values). A failed read
// leaves the fields read before the failure in place; the caller drops the
// message then.
#include <cstdint>

#include "corvex/internal/core/BinaryStream.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/NetworkArray.h"

namespace Corvex {

// The kind of a checksum report. Values the client does not know are read
// as CMT_Other.
enum ChecksumMessageType : int32_t {
    CMT_FrameChecksum = 0,
    CMT_ChecksumFailure = 1,
    CMT_Other = 2,
};

// Binary: one byte (writing fails outside 0 to 255). JSON: an integer.
// Reading a value outside 0 to 2 gives CMT_Other and one log line.
bool ReadChecksumMessageTypeBinary(bool full, BinaryStream::ReadStream& stream, int32_t& kind);
bool WriteChecksumMessageTypeBinary(bool full, int32_t kind, BinaryStream::WriteStream& stream);
bool ReadChecksumMessageTypeJson(JsonStream::ReadStream& stream, int32_t& kind, bool full);
bool WriteChecksumMessageTypeJson(bool full, int32_t kind, JsonStream::WriteStream& stream);

struct ChecksumInfo {
    uint32_t first = 0;
    uint32_t second = 0;

    void Reset() { *this = ChecksumInfo(); }
    bool operator==(const ChecksumInfo&) const = default;

    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;
    bool ReadBinary(bool full, BinaryStream::ReadStream& stream);
    bool WriteBinary(bool full, BinaryStream::WriteStream& stream) const;
};

struct CheckSumPeerInfo {
    uint8_t peer = 0;
    ChecksumInfo checksum;

    // Bytes of the binary form.
    static constexpr uint32_t kBinarySize = 9;

    void Reset() { *this = CheckSumPeerInfo(); }
    bool operator==(const CheckSumPeerInfo&) const = default;

    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;
    bool ReadBinary(bool full, BinaryStream::ReadStream& stream);
    bool WriteBinary(bool full, BinaryStream::WriteStream& stream) const;
};

struct ChecksumList {
    uint32_t value = 0;
    NetworkArray<CheckSumPeerInfo> entries;

    void Reset()
    {
        value = 0;
        entries.Clear();
    }

    // Binary: the value, a 16-bit count and the entries (65,536 or more
    // entries are not written and the write fails). JSON: the value, then a
    // nested array of the entries' nested arrays.
    bool ReadJson(JsonStream::ReadStream& stream, bool full);
    bool WriteJson(bool full, JsonStream::WriteStream& stream) const;
    bool ReadBinary(bool full, BinaryStream::ReadStream& stream);
    bool WriteBinary(bool full, BinaryStream::WriteStream& stream) const;
};

} // namespace Corvex
