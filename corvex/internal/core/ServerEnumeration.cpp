/*
 * Range-checks enumeration values and moves them to and from their one-byte binary form; both
 * readers end in CheckEnumeration.
 */
#include "corvex/internal/core/ServerEnumeration.h"

#include "corvex/internal/core/NetworkLog.h"

namespace Corvex {

void CheckEnumeration(const EnumerationRange& range, int32_t& field)
{
    if (field >= range.lowest && field <= range.highest) return;
    field = range.fallback;
    NetworkLog("Enum changed on the server %s", range.logName);
}

bool ReadEnumerationBinary(const EnumerationRange& range, bool full, BinaryStream::ReadStream& stream, int32_t& field)
{
    if (full) {
        uint8_t byte = 0;
        if (!stream.ReadUInt8(byte)) return false;
        field = byte;
    }
    // Also runs when nothing was read, so a bad value already in the field is replaced too.
    CheckEnumeration(range, field);
    return true;
}

bool WriteEnumerationBinary(bool full, int32_t field, BinaryStream::WriteStream& stream)
{
    if (!full) return true;
    // Without this check the cast would turn -1 into 255 and 256 into 0.
    if (field < 0 || field > 255) return false;
    return stream.WriteUInt8(static_cast<uint8_t>(field));
}

bool ReadChecksumMessageType(const NetworkArray<char>& payload, int32_t& kind)
{
    BinaryStream::ReadStream stream(payload);
    // A first byte of 7 gives kind 2, the fallback; later bytes are ignored.
    return ReadEnumerationBinary(kChecksumMessageTypeRange, true, stream, kind);
}

} // namespace Corvex
