#pragma once
// Enumeration fields of the online records. The service may add values the
// client does not know yet, so no enumeration value read from a stream is
// trusted: each enumeration has a range of known values and a fallback, and
// a value outside the range becomes the fallback, is logged as
// "Enum changed on the server <name>", and is accepted (the read of the
// enclosing record goes on).
//
// In memory an enumeration is a signed 32-bit value. In binary it is one
// byte (writing fails outside 0 to 255, so -1 cannot be written); in JSON
// it is an unsigned number holding the low 8 bits (-1 is written as 255).
// With the full-form flag clear, the binary and JSON operations neither read
// nor write the value, but a read still range-checks what the field holds.
#include <cstdint>

#include "corvex/internal/core/BinaryStream.h"
#include "corvex/internal/core/NetworkArray.h"

namespace Corvex {

struct EnumerationRange {
    const char* logName; // as it appears in the log line
    int32_t lowest;
    int32_t highest;
    int32_t fallback;
};

inline constexpr EnumerationRange kChecksumMessageTypeRange{"ChecksumMessageType", 0, 2, 2};
inline constexpr EnumerationRange kStatGroupTypeRange{"StatGroup::Type", -1, 11, -1};
inline constexpr EnumerationRange kLeaderboardGetLeaderboardEventResultRange{"LeaderboardGetLeaderboardEvent::Result",
                                                                             -1, 1, 1};
inline constexpr EnumerationRange kLeaderboardGetLeaderboardForUsersEventResultRange{
    "LeaderboardGetLeaderboardForUsersEvent::Result", -1, 1, 1};

// Keeps a known value; replaces any other by the fallback and logs it.
void CheckEnumeration(const EnumerationRange& range, int32_t& field);

// With the flag set, reads one byte into the field (fails, field unchanged,
// when none remains); then range-checks the field either way.
bool ReadEnumerationBinary(const EnumerationRange& range, bool full, BinaryStream::ReadStream& stream, int32_t& field);
// With the flag set, writes the field as one byte; fails outside 0 to 255.
bool WriteEnumerationBinary(bool full, int32_t field, BinaryStream::WriteStream& stream);

// The kind of a received checksum message: the first byte of its payload,
// range-checked. False for an empty payload.
bool ReadChecksumMessageType(const NetworkArray<char>& payload, int32_t& kind);

// JSON reading: a null leaves the field as it was; otherwise an unsigned
// number up to 255 becomes the field (anything else fails, field
// unchanged). The field is then range-checked. The stream type needs
// `ReadNull()` and `ReadUInt64(uint64_t&)`.
template <typename JsonReadStream>
bool ReadEnumerationJson(const EnumerationRange& range, JsonReadStream& stream, int32_t& field)
{
    if (!stream.ReadNull()) {
        uint64_t value = 0;
        if (!stream.ReadUInt64(value) || value > 255) return false;
        field = static_cast<int32_t>(value);
    }
    CheckEnumeration(range, field);
    return true;
}

// The form that takes the full-form flag ("ChecksumMessageType"): with the
// flag clear nothing is read, but the field is still range-checked.
template <typename JsonReadStream>
bool ReadEnumerationJson(const EnumerationRange& range, JsonReadStream& stream, int32_t& field, bool full)
{
    if (full) return ReadEnumerationJson(range, stream, field);
    CheckEnumeration(range, field);
    return true;
}

// JSON writing: with the flag set, the field's low 8 bits as an unsigned
// number. The stream type needs `WriteUInt8(uint8_t)`.
template <typename JsonWriteStream>
bool WriteEnumerationJson(bool full, int32_t field, JsonWriteStream& stream)
{
    if (!full) return true;
    return stream.WriteUInt8(static_cast<uint8_t>(field & 0xFF));
}

} // namespace Corvex
