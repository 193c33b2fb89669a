#include "corvex/internal/session/AdvertisementMessages.h"

#include <utility>

namespace Corvex {
namespace {

// The binary writers own a char buffer; the messages carry bytes.
class PayloadWriter : public BinaryStream::WriteStream {
public:
    bool CopyTo(NetworkArray<uint8_t>& out) const
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(GetData());
        return out.Assign(bytes, bytes + GetSize());
    }
};

bool ReadByteEnum(BinaryStream::ReadStream& stream, int32_t& value)
{
    uint8_t byte = 0;
    if (!stream.ReadUInt8(byte)) return false;
    value = byte;
    return true;
}

bool WriteByteEnum(BinaryStream::WriteStream& stream, int32_t value)
{
    return value >= 0 && value <= 255 && stream.WriteUInt8(static_cast<uint8_t>(value));
}

// The payload behind the kind byte, for a reader; false when the payload
// is empty or of another kind.
bool OpenPayload(const NetworkArray<uint8_t>& data, uint8_t kind, NetworkArray<char>& buffer)
{
    if (data.IsEmpty() || data[0] != kind) return false;
    return buffer.Assign(reinterpret_cast<const char*>(data.begin()), reinterpret_cast<const char*>(data.end()));
}

bool Finish(PayloadWriter& writer, bool written, NetworkArray<uint8_t>& data)
{
    data.Clear();
    if (!written) return false;
    return writer.CopyTo(data);
}

// The advertisement's binary form with the version a receiver accepts.
bool ReadAdvertisement(BinaryStream::ReadStream& stream, MatchAdvertisementInfo& advertisement)
{
    advertisement.Reset();
    return advertisement.ReadBinary(true, stream) && advertisement.version == MatchAdvertisementInfo::kVersion;
}

} // namespace

bool ReadPresenceRecord(BinaryStream::ReadStream& stream, RelationshipInfo& record)
{
    record.Clear();
    int32_t type = 0;
    if (!stream.ReadInt64(record.ownerProfileID) || !record.profile.ReadBinary(stream, true) ||
        !ReadByteEnum(stream, type) || !stream.ReadInt32(record.presence.presenceType) ||
        !stream.ReadWString(record.presence.presenceText) || !stream.ReadBool(record.pending))
        return false;
    record.type = type;
    return true;
}

bool WritePresenceRecord(BinaryStream::WriteStream& stream, const RelationshipInfo& record)
{
    return stream.WriteInt64(record.ownerProfileID) && record.profile.WriteBinary(stream, true) &&
           WriteByteEnum(stream, record.type) && stream.WriteInt32(record.presence.presenceType) &&
           stream.WriteWString(record.presence.presenceText) && stream.WriteBool(record.pending);
}

bool BroadcastMessage::WritePresence(const PresenceBroadcast& broadcast)
{
    PayloadWriter writer;
    const bool written =
        writer.WriteUInt8(kPresence) && writer.WriteInt32(PresenceBroadcast::kVersion) &&
        writer.WriteArray(broadcast.presences,
                          [&](const RelationshipInfo& record) { return WritePresenceRecord(writer, record); }) &&
        writer.WriteString(broadcast.address.host) && writer.WriteUInt16(broadcast.address.port) &&
        writer.WriteString(broadcast.address.text);
    return Finish(writer, written, data);
}

bool BroadcastMessage::ReadPresence(PresenceBroadcast& out) const
{
    NetworkArray<char> buffer;
    if (!OpenPayload(data, kPresence, buffer)) return false;
    BinaryStream::ReadStream stream(buffer);
    uint8_t kind = 0;
    int32_t version = 0;
    if (!stream.ReadUInt8(kind) || !stream.ReadInt32(version) || version != PresenceBroadcast::kVersion) return false;
    constexpr uint32_t kMinRecordSize = 8 + ProfileInfo::kFullMinBinarySize + 1 + 4 + 4 + 1;
    return stream.ReadArray(out.presences, kMinRecordSize,
                            [&](RelationshipInfo& record) { return ReadPresenceRecord(stream, record); }) &&
           stream.ReadString(out.address.host) && stream.ReadUInt16(out.address.port) &&
           stream.ReadString(out.address.text);
}

bool BroadcastMessage::ReadPresenceFrom(int64_t senderProfileId, PresenceBroadcast& out, uint32_t& dropped) const
{
    dropped = 0;
    if (!ReadPresence(out)) return false;
    NetworkArray<RelationshipInfo> kept;
    for (const RelationshipInfo& record : out.presences) {
        const bool aboutSender = record.profile.profileId == senderProfileId &&
                                 (record.ownerProfileID == -1 || record.ownerProfileID == senderProfileId);
        if (aboutSender && senderProfileId != -1) {
            kept.PushBack(record);
        } else {
            ++dropped;
        }
    }
    out.presences = std::move(kept);
    return true;
}

bool AdvertisementMessage::Write(uint8_t kind, const MatchAdvertisementInfo& advertisement)
{
    PayloadWriter writer;
    return Finish(writer, writer.WriteUInt8(kind) && advertisement.WriteBinary(true, writer), data);
}

bool AdvertisementMessage::Read(uint8_t& kind, MatchAdvertisementInfo& advertisement) const
{
    if (data.IsEmpty()) return false;
    NetworkArray<char> buffer;
    if (!OpenPayload(data, data[0], buffer)) return false;
    BinaryStream::ReadStream stream(buffer);
    return stream.ReadUInt8(kind) && ReadAdvertisement(stream, advertisement);
}

} // namespace Corvex
