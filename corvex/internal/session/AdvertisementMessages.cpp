/*
 * Turns presence broadcasts and match advertisements into the byte payloads of peer messages and
 * back. Writing goes through a PayloadWriter, whose bytes reach the message's data only when every
 * step succeeded. Reading copies the data into a char buffer for the stream reader, and presence
 * records can also be filtered by the peer that sent them.
 */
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

// The payload behind the kind byte, for a reader; false when the payload
// is empty or of another kind.
bool OpenPayload(const NetworkArray<uint8_t>& data, uint8_t kind, NetworkArray<char>& buffer)
{
    // The emptiness test has to come first, as data[0] needs a byte. The copy below includes the
    // kind byte, so a reader must take it off the stream before the rest.
    if (data.IsEmpty() || data[0] != kind) return false;
    return buffer.Assign(reinterpret_cast<const char*>(data.begin()), reinterpret_cast<const char*>(data.end()));
}

bool Finish(PayloadWriter& writer, bool written, NetworkArray<uint8_t>& data)
{
    // Cleared before the check, so a failed write leaves an empty payload and not the previous
    // one.
    data.Clear();
    if (!written) return false;
    return writer.CopyTo(data);
}

// The advertisement's binary form with the version a receiver accepts.
bool ReadAdvertisement(BinaryStream::ReadStream& stream, MatchAdvertisementInfo& advertisement)
{
    // Reset first, so no field of an earlier advertisement survives into this one.
    advertisement.Reset();
    return advertisement.ReadBinary(true, stream) && advertisement.version == MatchAdvertisementInfo::kVersion;
}

} // namespace

bool BroadcastMessage::WritePresence(const PresenceBroadcast& broadcast)
{
    return WritePresenceBroadcast(broadcast, data);
}

bool BroadcastMessage::ReadPresence(PresenceBroadcast& out) const
{
    return ReadPresenceBroadcast(data, out);
}

bool BroadcastMessage::ReadPresenceFrom(int64_t senderProfileId, PresenceBroadcast& out, uint32_t& dropped) const
{
    dropped = 0;
    if (!ReadPresence(out)) return false;
    NetworkArray<RelationshipInfo> kept;
    for (const RelationshipInfo& record : out.presences) {
        const bool aboutSender = record.profile.profileId == senderProfileId &&
                                 (record.ownerProfileID == -1 || record.ownerProfileID == senderProfileId);
        // For sender 7, a record about 7 with owner -1 or 7 is kept; one about 7 with owner 9, or
        // about 9 with owner 7, is dropped. A sender of -1 keeps nothing, even though records with
        // profile -1 would match it.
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
    // Passing the payload's own first byte makes the kind test succeed for any kind; the caller
    // learns which one it was from `kind`.
    if (!OpenPayload(data, data[0], buffer)) return false;
    BinaryStream::ReadStream stream(buffer);
    return stream.ReadUInt8(kind) && ReadAdvertisement(stream, advertisement);
}

} // namespace Corvex
