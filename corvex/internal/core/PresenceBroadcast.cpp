/*
 * Turns presence records and a lobby address into one byte payload and back. Both directions are
 * chains of stream calls that stop at the first failure, and no field names are written, so each
 * reader must take the fields in the exact order its writer put them. The payload reader resets
 * its output first, but a later failure can leave some fields filled, so its result must be
 * checked before the output is used.
 */
#include "corvex/internal/core/PresenceBroadcast.h"

namespace Corvex {
namespace {

bool ReadPresenceByteEnum(BinaryStream::ReadStream& stream, int32_t& value)
{
    uint8_t byte = 0;
    if (!stream.ReadUInt8(byte)) return false;
    value = byte;
    return true;
}

bool WritePresenceByteEnum(BinaryStream::WriteStream& stream, int32_t value)
{
    // Out-of-range values fail the write; a bare cast would turn 256 into 0 and send another type.
    return value >= 0 && value <= 255 && stream.WriteUInt8(static_cast<uint8_t>(value));
}

} // namespace

bool ReadPresenceRecord(BinaryStream::ReadStream& stream, RelationshipInfo& record)
{
    record.Clear();
    int32_t type = 0;
    if (!stream.ReadInt64(record.ownerProfileID) || !record.profile.ReadBinary(stream, true) ||
        !ReadPresenceByteEnum(stream, type) || !stream.ReadInt32(record.presence.presenceType) ||
        !stream.ReadWString(record.presence.presenceText) || !stream.ReadBool(record.pending))
        return false;
    record.type = type;
    return true;
}

bool WritePresenceRecord(BinaryStream::WriteStream& stream, const RelationshipInfo& record)
{
    return stream.WriteInt64(record.ownerProfileID) && record.profile.WriteBinary(stream, true) &&
           WritePresenceByteEnum(stream, record.type) && stream.WriteInt32(record.presence.presenceType) &&
           stream.WriteWString(record.presence.presenceText) && stream.WriteBool(record.pending);
}

bool WritePresenceBroadcast(const PresenceBroadcast& broadcast, NetworkArray<uint8_t>& out)
{
    out.Clear();
    BinaryStream::WriteStream writer;
    const bool written =
        writer.WriteUInt8(PresenceBroadcast::kKind) && writer.WriteInt32(PresenceBroadcast::kVersion) &&
        writer.WriteArray(broadcast.presences,
                          [&](const RelationshipInfo& record) { return WritePresenceRecord(writer, record); }) &&
        writer.WriteString(broadcast.address.host) && writer.WriteUInt16(broadcast.address.port) &&
        writer.WriteString(broadcast.address.text);
    if (!written) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(writer.GetData());
    return out.Assign(bytes, bytes + writer.GetSize());
}

bool ReadPresenceBroadcast(const NetworkArray<uint8_t>& payload, PresenceBroadcast& out)
{
    out = PresenceBroadcast();
    if (payload.IsEmpty() || payload[0] != PresenceBroadcast::kKind) return false;
    NetworkArray<char> buffer;
    if (!buffer.Assign(reinterpret_cast<const char*>(payload.begin()), reinterpret_cast<const char*>(payload.end())))
        return false;
    BinaryStream::ReadStream stream(buffer);
    uint8_t kind = 0;
    int32_t version = 0;
    // The kind was checked above on the raw payload; reading it again moves the stream on to the
    // version.
    if (!stream.ReadUInt8(kind) || !stream.ReadInt32(version) || version != PresenceBroadcast::kVersion) return false;
    // The smallest record: owner ID 8, shortest full profile, type 1, presence type 4, empty text
    // 4, pending flag 1. With it ReadArray can refuse a count that the remaining bytes cannot
    // hold. A field added to the record changes this sum.
    constexpr uint32_t kMinRecordSize = 8 + ProfileInfo::kFullMinBinarySize + 1 + 4 + 4 + 1;
    return stream.ReadArray(out.presences, kMinRecordSize,
                            [&](RelationshipInfo& record) { return ReadPresenceRecord(stream, record); }) &&
           stream.ReadString(out.address.host) && stream.ReadUInt16(out.address.port) &&
           stream.ReadString(out.address.text);
}

} // namespace Corvex
