#include "corvex/internal/session/SessionMessages.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/session/ZlibStreams.h"

namespace Corvex {
namespace SessionMessage {

namespace {

constexpr uint32_t kMaxFieldLength = 0xFFFF;

// Encoded size of a byte array or string: an over-long one counts as empty.
uint32_t ArrayFieldSize(uint32_t count)
{
    return count > kMaxFieldLength ? 2 : count + 2;
}

uint32_t SubPacketSize(const shared_ptr<Packet>& subPacket)
{
    return subPacket ? subPacket->GetSize() : 0;
}

// Scratch for zlib: 65535 bytes per thread, made once.
uint8_t* ZlibScratch()
{
    thread_local std::vector<uint8_t> scratch(kMaxFieldLength);
    return scratch.data();
}

// Writes fields one after another from offset 1; every write sets the
// packet's size to its end, so the last one leaves the encoded size.
class FieldWriter {
public:
    explicit FieldWriter(Packet& packet) : m_packet(packet) {}

    bool Raw(const void* data, uint32_t count)
    {
        if (count == 0) return true;
        if (!m_packet.Write(m_offset, data, count)) return false;
        m_offset += count;
        return true;
    }
    bool U8(uint8_t value) { return Raw(&value, 1); }
    bool U16(uint16_t value) { return LittleEndian(value, 2); }
    bool U32(uint32_t value) { return LittleEndian(value, 4); }
    bool U64(uint64_t value) { return LittleEndian(value, 8); }
    bool Bytes(const uint8_t* data, uint32_t count)
    {
        if (count > kMaxFieldLength) return false;
        if (count <= kShortBytes) {
            // A short array goes with its length in one write.
            uint8_t field[2 + kShortBytes];
            field[0] = static_cast<uint8_t>(count);
            field[1] = static_cast<uint8_t>(count >> 8);
            if (count > 0) std::memcpy(field + 2, data, count);
            return Raw(field, 2 + count);
        }
        return U16(static_cast<uint16_t>(count)) && Raw(data, count);
    }
    bool Bytes(const NetworkArray<uint8_t>& bytes) { return Bytes(bytes.begin(), bytes.Count()); }
    bool Text(const basic_string<char>& text)
    {
        return Bytes(reinterpret_cast<const uint8_t*>(text.Data()), text.Length());
    }
    bool SubPacket(const shared_ptr<Packet>& subPacket)
    {
        if (!subPacket || subPacket->IsEmpty()) return true;
        return Raw(subPacket->GetData(0), subPacket->GetSize());
    }

private:
    static constexpr uint32_t kShortBytes = 64;

    bool LittleEndian(uint64_t value, uint32_t width)
    {
        uint8_t bytes[8];
        for (uint32_t i = 0; i < width; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
        return Raw(bytes, width);
    }

    Packet& m_packet;
    uint32_t m_offset = 1;
};

// Reads fields from offset 1, each checked against the packet's size.
class FieldReader {
public:
    explicit FieldReader(const shared_ptr<Packet>& packet) : m_handle(packet), m_size(packet->GetSize()) {}

    bool U8(uint8_t& value)
    {
        uint64_t v = 0;
        if (!LittleEndian(v, 1)) return false;
        value = static_cast<uint8_t>(v);
        return true;
    }
    bool U16(uint16_t& value)
    {
        uint64_t v = 0;
        if (!LittleEndian(v, 2)) return false;
        value = static_cast<uint16_t>(v);
        return true;
    }
    bool U32(uint32_t& value)
    {
        uint64_t v = 0;
        if (!LittleEndian(v, 4)) return false;
        value = static_cast<uint32_t>(v);
        return true;
    }
    bool I32(int32_t& value)
    {
        uint32_t v = 0;
        if (!U32(v)) return false;
        value = static_cast<int32_t>(v);
        return true;
    }
    bool U64(uint64_t& value) { return LittleEndian(value, 8); }
    bool I64(int64_t& value)
    {
        uint64_t v = 0;
        if (!U64(v)) return false;
        value = static_cast<int64_t>(v);
        return true;
    }
    bool Raw(void* out, uint32_t count)
    {
        if (!Has(count)) return false;
        if (count > 0) std::memcpy(out, At(), count);
        m_offset += count;
        return true;
    }
    bool Bytes(NetworkArray<uint8_t>& out)
    {
        uint16_t count = 0;
        if (!U16(count) || !Has(count)) return false;
        const uint8_t* data = At();
        if (!out.Assign(data, data + count)) return false;
        m_offset += count;
        return true;
    }
    bool Text(basic_string<char>& out)
    {
        uint16_t count = 0;
        if (!U16(count) || !Has(count)) return false;
        out.Assign(reinterpret_cast<const char*>(At()), count);
        if (out.Length() != count) return false; // the heap refused the text
        m_offset += count;
        return true;
    }
    // Every remaining byte, as an alias of the packet being read.
    bool SubPacket(shared_ptr<Packet>& out, PacketAllocator& allocator)
    {
        if (m_offset >= m_size) {
            out = shared_ptr<Packet>();
            return true;
        }
        shared_ptr<Packet> alias = allocator.AllocateAlias();
        if (!alias) return false;
        static_cast<PacketAlias*>(alias.get())->SetSource(static_cast<uint16_t>(m_offset), m_handle);
        out = alias;
        m_offset = m_size;
        return true;
    }
    // The message is accepted only when it ends exactly at the packet's end.
    bool AtEnd() const { return m_offset == m_size; }
    uint32_t Remaining() const { return m_size - m_offset; }

private:
    bool Has(uint32_t count) const { return m_size >= m_offset + count; }
    const uint8_t* At() const { return m_handle->GetData(m_offset); }
    bool LittleEndian(uint64_t& value, uint32_t width)
    {
        if (!Has(width)) return false;
        const uint8_t* data = At();
        value = 0;
        for (uint32_t i = 0; i < width; ++i) value |= uint64_t(data[i]) << (8 * i);
        m_offset += width;
        return true;
    }

    const shared_ptr<Packet>& m_handle;
    uint32_t m_size;
    uint32_t m_offset = 1;
};

// Resizes the packet to the message's size, writes the type byte and counts
// the message as written.
bool BeginWrite(const shared_ptr<Packet>& packet, const Message& message)
{
    if (!packet) return false;
    const uint32_t size = message.GetSize();
    // Room for the whole message first (a packet used before may have it
    // already), so the fields never grow the buffer one by one.
    if (packet->GetCapacity() < size &&
        !packet->Resize(static_cast<uint16_t>(size > kMaxFieldLength ? kMaxFieldLength : size))) {
        return false;
    }
    const uint8_t code = static_cast<uint8_t>(message.type);
    if (!packet->Write(0, &code, 1)) return false;
    CountWritten(message.type);
    return true;
}

// Takes the type byte; true when it is the class's code (counted as read).
bool BeginRead(const shared_ptr<Packet>& packet, int32_t& type, int32_t code)
{
    if (!packet || packet->GetSize() == 0) return false;
    type = *packet->GetData(0);
    if (type != code) return false;
    CountRead(type);
    return true;
}

void AppendIdList(basic_string<char>& text, const NetworkArray<uint8_t>& ids, const char* format)
{
    for (uint32_t i = 0; i < ids.Count(); ++i) {
        if (i > 0) text += ",";
        AppendDebugFormat(text, format, unsigned(ids[i]));
    }
}

} // namespace

// join ---------------------------------------------------------------------

uint32_t RequestJoinMessage::GetSize() const
{
    return 1 + ArrayFieldSize(addresses.Length()) + ArrayFieldSize(customData.Count()) + 8 + 8;
}

bool RequestJoinMessage::Write(const shared_ptr<Packet>& packet)
{
    if (!BeginWrite(packet, *this)) return false;
    FieldWriter out(*packet);
    return out.Text(addresses) && out.Bytes(customData) && out.U64(uint64_t(sessionId)) && out.U64(peerUid);
}

bool RequestJoinMessage::Read(const shared_ptr<Packet>& packet, PacketAllocator&)
{
    if (!BeginRead(packet, type, kRequestJoin)) return false;
    FieldReader in(packet);
    return in.Text(addresses) && in.Bytes(customData) && in.I64(sessionId) && in.U64(peerUid) && in.AtEnd();
}

const basic_string<char>& RequestJoinMessage::GetDebugText()
{
    Message::GetDebugText();
    AppendDebugFormat(m_debugText, "Addrs:%s, SIdent:%I64x, PIdent:%I64x, CustomSize:%u", addresses.c_str(), sessionId,
                      peerUid, customData.Count());
    return m_debugText;
}

// ichk ---------------------------------------------------------------------

uint32_t IntegrityCheckMessage::GetSize() const
{
    return 1 + ArrayFieldSize(peerIds.Count()) + 1 + 1;
}

bool IntegrityCheckMessage::Write(const shared_ptr<Packet>& packet)
{
    if (!BeginWrite(packet, *this)) return false;
    FieldWriter out(*packet);
    return out.Bytes(peerIds) && out.U8(proposedHost) && out.U8(migrateState);
}

bool IntegrityCheckMessage::Read(const shared_ptr<Packet>& packet, PacketAllocator&)
{
    if (!BeginRead(packet, type, kIntegrityCheck)) return false;
    FieldReader in(packet);
    return in.Bytes(peerIds) && in.U8(proposedHost) && in.U8(migrateState) && in.AtEnd();
}

const basic_string<char>& IntegrityCheckMessage::GetDebugText()
{
    Message::GetDebugText();
    m_debugText += "HP# ";
    AppendDebugFormat(m_debugText, "%2u", unsigned(proposedHost));
    m_debugText += "P#:";
    AppendIdList(m_debugText, peerIds, "%2u");
    return m_debugText;
}

// deny ---------------------------------------------------------------------

uint32_t RequestJoinDeniedMessage::GetSize() const
{
    return 1 + ArrayFieldSize(customData.Count()) + 4 + ArrayFieldSize(debugText.Length()) + 8;
}

bool RequestJoinDeniedMessage::Write(const shared_ptr<Packet>& packet)
{
    if (!BeginWrite(packet, *this)) return false;
    FieldWriter out(*packet);
    return out.Bytes(customData) && out.U32(uint32_t(reason)) && out.Text(debugText) && out.U64(peerUid);
}

bool RequestJoinDeniedMessage::Read(const shared_ptr<Packet>& packet, PacketAllocator&)
{
    if (!BeginRead(packet, type, kRequestJoinDenied)) return false;
    FieldReader in(packet);
    return in.Bytes(customData) && in.I32(reason) && in.Text(debugText) && in.U64(peerUid) && in.AtEnd();
}

const basic_string<char>& RequestJoinDeniedMessage::GetDebugText()
{
    Message::GetDebugText();
    AppendDebugFormat(m_debugText, "Reason:%3d PIdent:%I64x CustomSize:%u Debug:%s", reason, peerUid,
                      customData.Count(), debugText.c_str());
    return m_debugText;
}

// Padd ---------------------------------------------------------------------

uint32_t AddPeerMessage::GetSize() const
{
    return 1 + ArrayFieldSize(addresses.Length()) + ArrayFieldSize(customData.Count()) + 3 + 8;
}

bool AddPeerMessage::Write(const shared_ptr<Packet>& packet)
{
    if (!BeginWrite(packet, *this)) return false;
    FieldWriter out(*packet);
    return out.Text(addresses) && out.Bytes(customData) && out.U8(peerId) && out.U8(hostFlag) && out.U8(localFlag) &&
           out.U64(peerUid);
}

bool AddPeerMessage::Read(const shared_ptr<Packet>& packet, PacketAllocator&)
{
    if (!BeginRead(packet, type, kAddPeer)) return false;
    FieldReader in(packet);
    return in.Text(addresses) && in.Bytes(customData) && in.U8(peerId) && in.U8(hostFlag) && in.U8(localFlag) &&
           in.U64(peerUid) && in.AtEnd();
}

const basic_string<char>& AddPeerMessage::GetDebugText()
{
    Message::GetDebugText();
    AppendDebugFormat(m_debugText, "Addrs:%s, P#:%u, %c%c, PIdent:%I64x, CustomSize:%u", addresses.c_str(),
                      unsigned(peerId), hostFlag ? 'H' : '-', localFlag ? 'L' : '-', peerUid, customData.Count());
    return m_debugText;
}

// Pdel, drop ---------------------------------------------------------------

uint32_t RemovePeerMessage::GetSize() const
{
    return 1 + 4 + ArrayFieldSize(reasonText.Length()) + 1;
}

bool RemovePeerMessage::Write(const shared_ptr<Packet>& packet)
{
    if (!BeginWrite(packet, *this)) return false;
    FieldWriter out(*packet);
    return out.U32(uint32_t(reason)) && out.Text(reasonText) && out.U8(peerId);
}

bool RemovePeerMessage::Read(const shared_ptr<Packet>& packet, PacketAllocator&)
{
    if (!BeginRead(packet, type, m_code)) return false;
    FieldReader in(packet);
    return in.I32(reason) && in.Text(reasonText) && in.U8(peerId) && in.AtEnd();
}

const basic_string<char>& RemovePeerMessage::GetDebugText()
{
    Message::GetDebugText();
    AppendDebugFormat(m_debugText, "P#:%u Reason:%d, RString:%s", unsigned(peerId), reason, reasonText.c_str());
    return m_debugText;
}

shared_ptr<DropoutPeerMessage> DropoutPeerMessage::Copy(const DropoutPeerMessage& other)
{
    return NewOnSessionHeap<DropoutPeerMessage>(other);
}

// data ---------------------------------------------------------------------

uint32_t GameDataMessage::GetSize() const
{
    return 1 + 1 + ArrayFieldSize(payload.Count());
}

// Most of a match's messages: written and read in one go rather than field
// by field (the same bytes as the field writer and reader give).
bool GameDataMessage::Write(const shared_ptr<Packet>& packet)
{
    if (!packet) return false;
    const uint32_t count = payload.Count();
    if (count > kMaxFieldLength) return false;
    // Type, channel and the payload's length, then the payload; a short
    // message goes to the packet in one write.
    constexpr uint32_t kShort = 124;
    uint8_t whole[4 + kShort] = {static_cast<uint8_t>(kGameData), channel, static_cast<uint8_t>(count),
                                 static_cast<uint8_t>(count >> 8)};
    bool written = false;
    if (count <= kShort) {
        if (count > 0) std::memcpy(whole + 4, payload.begin(), count);
        written = packet->Write(0, whole, 4 + count);
    } else {
        written = packet->Write(0, whole, 4) && packet->Write(4, payload.begin(), count);
    }
    if (!written) return false;
    CountWritten(kGameData);
    return true;
}

bool GameDataMessage::Read(const shared_ptr<Packet>& packet, PacketAllocator&)
{
    if (!BeginRead(packet, type, kGameData)) return false;
    const uint32_t size = packet->GetSize();
    const uint8_t* data = packet->GetData(0);
    if (size < 2) return false;
    channel = data[1];
    if (size < 4) return false;
    const uint32_t count = uint32_t(data[2]) | (uint32_t(data[3]) << 8);
    if (count > size - 4 || !payload.Assign(data + 4, data + 4 + count)) return false;
    return 4 + count == size;
}

const basic_string<char>& GameDataMessage::GetDebugText()
{
    Message::GetDebugText();
    m_debugText += "DestChannel:";
    const char character = static_cast<char>(channel);
    m_debugText.Append(&character, 1);
    AppendDebugFormat(m_debugText, ", Size:%u ", payload.Count());
    return m_debugText;
}

// mdat ---------------------------------------------------------------------

uint32_t MultiGameDataMessage::GetSize() const
{
    uint32_t size = 1 + 1 + 2;
    for (const Entry& entry : entries) size += 1 + ArrayFieldSize(entry.payload.Count());
    return size + ArrayFieldSize(emptySenders.Count());
}

bool MultiGameDataMessage::Write(const shared_ptr<Packet>& packet)
{
    if (entries.Count() > kMaxFieldLength) return false;
    if (!BeginWrite(packet, *this)) return false;
    FieldWriter out(*packet);
    if (!out.U8(channel) || !out.U16(static_cast<uint16_t>(entries.Count()))) return false;
    for (const Entry& entry : entries) {
        if (!out.U8(entry.senderId) || !out.Bytes(entry.payload)) return false;
    }
    return out.Bytes(emptySenders);
}

bool MultiGameDataMessage::Read(const shared_ptr<Packet>& packet, PacketAllocator&)
{
    if (!BeginRead(packet, type, kMultiGameData)) return false;
    FieldReader in(packet);
    uint16_t count = 0;
    if (!in.U8(channel) || !in.U16(count)) return false;
    entries.Clear();
    // Each entry takes at least 3 bytes: a count beyond that is a lie.
    if (uint32_t(count) * 3 > in.Remaining()) return false;
    for (uint32_t i = 0; i < count; ++i) {
        // Read in place (a copy of each entry's bytes less); an entry that
        // does not read whole is not kept.
        Entry* entry = entries.EmplaceBack();
        if (entry == nullptr) return false;
        if (!in.U8(entry->senderId) || !in.Bytes(entry->payload)) {
            entries.Erase(entries.end() - 1, entries.end());
            return false;
        }
    }
    return in.Bytes(emptySenders) && in.AtEnd();
}

const basic_string<char>& MultiGameDataMessage::GetDebugText()
{
    Message::GetDebugText();
    AppendDebugFormat(m_debugText, "Channel:%u, Entries:%u, Empty:%u", unsigned(channel), entries.Count(),
                      emptySenders.Count());
    return m_debugText;
}

bool MultiGameDataMessage::GetMessages(NetworkArray<MessageData>& out) const
{
    bool complete = true;
    // Made in place: one copy of each entry's bytes, not two. One that does
    // not unpack is left out.
    for (const Entry& entry : entries) {
        MessageData* message = out.EmplaceBack();
        if (message == nullptr) {
            complete = false;
            continue;
        }
        message->senderId = entry.senderId;
        if (!UnpackGameData(entry.payload, message->data)) {
            out.Erase(out.end() - 1, out.end());
            complete = false;
        }
    }
    for (uint8_t sender : emptySenders) {
        MessageData* message = out.EmplaceBack();
        if (message == nullptr) {
            complete = false;
            continue;
        }
        message->senderId = sender;
        message->empty = true;
    }
    return complete;
}

// voip ---------------------------------------------------------------------

uint32_t GameVoiceMessage::GetSize() const
{
    return 1 + ArrayFieldSize(voiceData.Count());
}

bool GameVoiceMessage::Write(const shared_ptr<Packet>& packet)
{
    if (!BeginWrite(packet, *this)) return false;
    FieldWriter out(*packet);
    return out.Bytes(voiceData);
}

bool GameVoiceMessage::Read(const shared_ptr<Packet>& packet, PacketAllocator&)
{
    if (!BeginRead(packet, type, kGameVoice)) return false;
    FieldReader in(packet);
    return in.Bytes(voiceData) && in.AtEnd();
}

const basic_string<char>& GameVoiceMessage::GetDebugText()
{
    Message::GetDebugText();
    AppendDebugFormat(m_debugText, "Size:%u", voiceData.Count());
    return m_debugText;
}

// rchk ---------------------------------------------------------------------

uint32_t RouteCheckMessage::GetSize() const
{
    return 12;
}

bool RouteCheckMessage::Write(const shared_ptr<Packet>& packet)
{
    if (!BeginWrite(packet, *this)) return false;
    FieldWriter out(*packet);
    return out.U64(uint64_t(sessionId)) && out.U8(peerId) && out.U16(relayCount);
}

bool RouteCheckMessage::Read(const shared_ptr<Packet>& packet, PacketAllocator&)
{
    if (!BeginRead(packet, type, kRouteCheck)) return false;
    FieldReader in(packet);
    return in.I64(sessionId) && in.U8(peerId) && in.U16(relayCount) && in.AtEnd();
}

const basic_string<char>& RouteCheckMessage::GetDebugText()
{
    Message::GetDebugText();
    AppendDebugFormat(m_debugText, "SIdent:%I64i, P#:%u, RelayCount:%u", sessionId, unsigned(peerId),
                      unsigned(relayCount));
    return m_debugText;
}

// nudg, acto, spob ---------------------------------------------------------

bool EmptyMessage::Write(const shared_ptr<Packet>& packet)
{
    return BeginWrite(packet, *this);
}

bool EmptyMessage::Read(const shared_ptr<Packet>& packet, PacketAllocator&)
{
    return BeginRead(packet, type, m_code) && packet->GetSize() == 1;
}

// Peer ---------------------------------------------------------------------

uint32_t PeerMessage::GetSize() const
{
    return 1 + kHeaderSize + SubPacketSize(m_subPacket);
}

bool PeerMessage::Write(const shared_ptr<Packet>& packet)
{
    if (!BeginWrite(packet, *this)) return false;
    FieldWriter out(*packet);
    return out.Raw(header, kHeaderSize) && out.SubPacket(m_subPacket);
}

bool PeerMessage::Read(const shared_ptr<Packet>& packet, PacketAllocator& allocator)
{
    if (!BeginRead(packet, type, kPeer)) return false;
    FieldReader in(packet);
    return in.Raw(header, kHeaderSize) && in.SubPacket(m_subPacket, allocator) && in.AtEnd();
}

bool PeerMessage::UncompressSubpacket(const shared_ptr<Packet>& destination)
{
    const bool compressed = (header[0] & kCompressed) != 0;
    header[0] = static_cast<uint8_t>(header[0] & ~kCompressed);
    if (!compressed) return true;
    if (!m_subPacket) {
        NetworkLog("PeerMessage::UncompressSubpacket - null m_subPacket, bailing");
        return false;
    }
    if (m_subPacket->IsEmpty()) {
        NetworkLog("PeerMessage::UncompressSubpacket - empty m_subPacket, nothing to do");
        return true;
    }
    if (m_subPacket.get() == destination.get()) return true;
    uint8_t* scratch = ZlibScratch();
    size_t length = 0;
    const bool inflated =
        InflateWhole(m_subPacket->GetData(0), m_subPacket->GetSize(), scratch, kMaxFieldLength, length);
    if (!inflated || !destination || !destination->Write(0, scratch, static_cast<uint32_t>(length))) {
        // Compressed bytes must never be taken for a message.
        m_subPacket = shared_ptr<Packet>();
        return false;
    }
    if (length == 0) destination->Clear();
    m_subPacket = destination;
    return true;
}

const basic_string<char>& PeerMessage::GetDebugText()
{
    float saving = 0.0f;
    float saved = 0.0f;
    if ((header[0] & kFragment) == 0 && m_subPacket && (header[0] & kCompressed) != 0) {
        const uint32_t compressedSize = m_subPacket->GetSize();
        DefaultPacketAllocator allocator;
        if (UncompressSubpacket(allocator.AllocatePacket()) && m_subPacket && m_subPacket->GetSize() > 0) {
            const uint32_t size = m_subPacket->GetSize();
            saving = 100.0f * (1.0f - float(compressedSize) / float(size));
            saved = float(size) - float(compressedSize);
        }
    }
    const uint8_t flags = header[0];
    basic_string<char> inner;
    if ((flags & kFragment) != 0) {
        inner = "<fragment>";
    } else if (m_subPacket) {
        inner = DescribePacket(m_subPacket);
    }
    Message::GetDebugText();
    AppendDebugFormat(m_debugText, "%c%c%c%c%c M#%08u Sack%08u NSack%08u (C%3.1f%% S:%3.1f) [ %s ]",
                      (flags & kReliable) ? 'R' : '-', (flags & kSequenced) ? 'S' : '-',
                      (flags & kLastFragment) ? 'F' : ((flags & kFragment) ? 'f' : '-'), (flags & kExtra) ? 'E' : '-',
                      (flags & kCompressed) ? 'C' : '-', GetMessageNumber(), GetSack(), GetNSack(), double(saving),
                      double(saved), inner.c_str());
    return m_debugText;
}

// PPrx ---------------------------------------------------------------------

uint32_t ProxyMessage::GetSize() const
{
    return 1 + 1 + ArrayFieldSize(destinationPeers.Count()) + ArrayFieldSize(payload.Count());
}

bool ProxyMessage::Write(const shared_ptr<Packet>& packet)
{
    if (!BeginWrite(packet, *this)) return false;
    FieldWriter out(*packet);
    return out.U8(sourcePeer) && out.Bytes(destinationPeers) && out.Bytes(payload);
}

bool ProxyMessage::Read(const shared_ptr<Packet>& packet, PacketAllocator&)
{
    if (!BeginRead(packet, type, kProxy)) return false;
    FieldReader in(packet);
    return in.U8(sourcePeer) && in.Bytes(destinationPeers) && in.Bytes(payload) && in.AtEnd();
}

bool ProxyMessage::SplitPayload(NetworkArray<ProxyInfo>& out, PacketAllocator& allocator) const
{
    const uint32_t headers = destinationPeers.Count() * PeerMessage::kHeaderSize;
    if (payload.Count() < headers) return false;
    const uint32_t shared = payload.Count() - headers;
    for (uint32_t i = 0; i < destinationPeers.Count(); ++i) {
        ProxyInfo info;
        info.peerId = destinationPeers[i];
        info.message = NewOnSessionHeap<PeerMessage>();
        if (!info.message) return false;
        std::memcpy(info.message->header, payload.begin() + shared + i * PeerMessage::kHeaderSize,
                    PeerMessage::kHeaderSize);
        if (shared > 0) {
            shared_ptr<Packet> data = allocator.AllocatePacket();
            if (!data || !data->Write(0, payload.begin(), shared)) return false;
            info.message->m_subPacket = data;
        }
        if (!out.PushBack(info)) return false;
    }
    return true;
}

bool ProxyMessage::GetProxyInfos(NetworkArray<ProxyInfo>& out, PacketAllocator& allocator) const
{
    if (payload.Count() < destinationPeers.Count() * PeerMessage::kHeaderSize) {
        NetworkLog("ProxyMessage::GetProxyInfos dropping PROXY message (malformed payload) from peerID %u",
                   unsigned(sourcePeer));
        return false;
    }
    return SplitPayload(out, allocator);
}

bool ProxyMessage::AddProxyInfo(const ProxyInfo& info)
{
    if (!info.message) return false;
    const shared_ptr<Packet>& data = info.message->m_subPacket;
    if (data) {
        const uint32_t size = data->GetSize();
        const uint8_t* bytes = data->GetData(0);
        if (payload.IsEmpty()) {
            if (size > 0 && !payload.Assign(bytes, bytes + size)) return false;
        } else {
            const uint32_t headers = destinationPeers.Count() * PeerMessage::kHeaderSize;
            const uint32_t shared = payload.Count() >= headers ? payload.Count() - headers : 0;
            if (shared != size || (size > 0 && std::memcmp(payload.begin(), bytes, size) != 0)) {
                NetworkLog("ProxyMessage::AddProxyInfo dropping PROXY message (data different)");
                return false;
            }
        }
    }
    if (!destinationPeers.PushBack(info.peerId)) return false;
    for (uint8_t byte : info.message->header) {
        if (!payload.PushBack(byte)) return false;
    }
    return true;
}

const basic_string<char>& ProxyMessage::GetDebugText()
{
    Message::GetDebugText();
    AppendDebugFormat(m_debugText, "SrcP#:%u ", unsigned(sourcePeer));
    m_debugText += "DstP#s:";
    AppendIdList(m_debugText, destinationPeers, "%u");
    AppendDebugFormat(m_debugText, " DataSize:%4u", payload.Count());
    NetworkArray<ProxyInfo> infos;
    DefaultPacketAllocator allocator;
    SplitPayload(infos, allocator);
    for (ProxyInfo& info : infos) {
        m_debugText += "[";
        m_debugText += info.message->GetDebugText();
        m_debugText += "]";
    }
    return m_debugText;
}

// rely ---------------------------------------------------------------------

uint32_t LobbyRelayMessage::GetSize() const
{
    return 1 + 1 + 1 + SubPacketSize(m_subPacket);
}

bool LobbyRelayMessage::Write(const shared_ptr<Packet>& packet)
{
    if (!BeginWrite(packet, *this)) return false;
    FieldWriter out(*packet);
    return out.U8(destinationPeer) && out.U8(sourcePeer) && out.SubPacket(m_subPacket);
}

bool LobbyRelayMessage::Read(const shared_ptr<Packet>& packet, PacketAllocator& allocator)
{
    if (!BeginRead(packet, type, kLobbyRelay)) return false;
    FieldReader in(packet);
    return in.U8(destinationPeer) && in.U8(sourcePeer) && in.SubPacket(m_subPacket, allocator) && in.AtEnd();
}

const basic_string<char>& LobbyRelayMessage::GetDebugText()
{
    basic_string<char> inner;
    if (m_subPacket) inner = DescribePacket(m_subPacket);
    Message::GetDebugText();
    AppendDebugFormat(m_debugText, "SrcP#:%u DstP#:%u Size%u", unsigned(sourcePeer), unsigned(destinationPeer),
                      unsigned(SubPacketSize(m_subPacket)));
    if (m_subPacket) {
        m_debugText += "[";
        m_debugText += inner;
        m_debugText += "]";
    }
    return m_debugText;
}

// cdat ---------------------------------------------------------------------

uint32_t GameDataAndChecksumMessage::GetSize() const
{
    return 8 * checksums.Count() + 2 + SubPacketSize(m_subPacket);
}

bool GameDataAndChecksumMessage::Write(const shared_ptr<Packet>& packet)
{
    if (checksums.Count() > kMaxEntries) return false;
    if (!BeginWrite(packet, *this)) return false;
    FieldWriter out(*packet);
    if (!out.U8(static_cast<uint8_t>(checksums.Count()))) return false;
    for (const ChecksumInfo& entry : checksums) {
        if (!out.U32(entry.first) || !out.U32(entry.second)) return false;
    }
    return out.SubPacket(m_subPacket);
}

bool GameDataAndChecksumMessage::Read(const shared_ptr<Packet>& packet, PacketAllocator& allocator)
{
    if (!BeginRead(packet, type, kGameDataAndChecksum)) return false;
    FieldReader in(packet);
    uint8_t count = 0;
    if (!in.U8(count)) return false;
    checksums.Clear();
    for (uint32_t i = 0; i < count; ++i) {
        ChecksumInfo entry;
        if (!in.U32(entry.first) || !in.U32(entry.second) || !checksums.PushBack(entry)) return false;
    }
    return in.SubPacket(m_subPacket, allocator) && in.AtEnd();
}

// sorq, sorp ---------------------------------------------------------------

uint32_t StartObserveRequestMessage::GetSize() const
{
    return 9;
}

bool StartObserveRequestMessage::Write(const shared_ptr<Packet>& packet)
{
    if (!BeginWrite(packet, *this)) return false;
    FieldWriter out(*packet);
    return out.U64(uint64_t(sessionId));
}

bool StartObserveRequestMessage::Read(const shared_ptr<Packet>& packet, PacketAllocator&)
{
    if (!BeginRead(packet, type, kStartObserveRequest)) return false;
    FieldReader in(packet);
    return in.I64(sessionId) && in.AtEnd();
}

uint32_t StartObserveResponseMessage::GetSize() const
{
    return 5;
}

bool StartObserveResponseMessage::Write(const shared_ptr<Packet>& packet)
{
    if (!BeginWrite(packet, *this)) return false;
    FieldWriter out(*packet);
    return out.U32(uint32_t(result));
}

bool StartObserveResponseMessage::Read(const shared_ptr<Packet>& packet, PacketAllocator&)
{
    if (!BeginRead(packet, type, kStartObserveResponse)) return false;
    FieldReader in(packet);
    return in.I32(result) && in.AtEnd();
}

const basic_string<char>& StartObserveResponseMessage::GetDebugText()
{
    Message::GetDebugText();
    AppendDebugFormat(m_debugText, "Result:%d", result);
    return m_debugText;
}

// Game data ----------------------------------------------------------------

namespace {

// Game data shorter than this goes as it is. A deflate costs a fixed couple
// of microseconds however short the data (resetting the stream clears a
// 64 KiB table; the block's code tables are built even for a few bytes),
// and the receiver inflates it again: for the game's ticks (18 bytes) and
// commands (78) that is several times the cost of sending the message, to
// save a few dozen bytes at most.
constexpr uint32_t kSmallestPackedGameData = 96;

// c * log2(c) (0 for 0): from a table for the small counts most byte values
// have; otherwise the whole part of log2 from the highest bit and the rest
// from a table over the next 6 bits (within about 0.01).
float CountLog2Count(uint32_t count)
{
    constexpr uint32_t kTabled = 1024;
    static const auto kSmall = [] {
        std::array<float, kTabled> table{};
        for (uint32_t c = 1; c < kTabled; ++c) table[c] = float(c) * std::log2(float(c));
        return table;
    }();
    static const auto kFraction = [] {
        std::array<float, 64> table{};
        for (uint32_t i = 0; i < 64; ++i) table[i] = std::log2(1.0f + float(i) / 64.0f);
        return table;
    }();
    if (count < kTabled) return kSmall[count];
    const int whole = 31 - __builtin_clz(count);
    return float(count) * (float(whole) + kFraction[(count >> (whole - 6)) & 63u]);
}

uint32_t Load32(const uint8_t* at)
{
    uint32_t word = 0;
    std::memcpy(&word, at, 4);
    return word;
}

// True when deflate cannot be expected to shrink the bytes: hardly any run
// of two dozen bytes repeats (so deflate finds next to no worthwhile
// matches) and the byte frequencies are so even that coding each byte on
// its own saves less than the code tables of a block cost. Noise, already
// compressed or encrypted data look like that; data deflate would shrink by
// more than a few percent does not (short repeats alone, in bytes of even
// frequencies, may escape the look). A wrong "no" costs one deflate; a
// wrong "yes" only sends the bytes as they are, which every peer reads.
bool LooksIncompressible(const uint8_t* data, uint32_t length)
{
    constexpr uint32_t kHashBits = 12;
    constexpr uint32_t kWindow = 32768; // deflate's reach back
    // Every fourth position goes into the table; the first four of every 16
    // are looked up. For any distance between two copies one of those four
    // meets an entered position of the earlier copy, so a repeat of 23
    // bytes or more is seen, at a quarter of the work of entering all.
    constexpr uint32_t kBlock = 16;
    // Entries are stamp << 16 | position, so a new call need not clear them.
    thread_local std::array<uint32_t, 1u << kHashBits> table{};
    thread_local uint32_t lastStamp = 0;
    lastStamp = (lastStamp + 1) & 0xFFFFu;
    if (lastStamp == 0) {
        table.fill(0);
        lastStamp = 1;
    }
    uint32_t* const last = table.data();
    const uint32_t stamp = lastStamp;
    auto slot = [](uint32_t word) { return (word * 2654435761u) >> (32 - kHashBits); };
    uint32_t matched = 0; // about the bytes in repeats
    for (uint32_t i = 0; i + kBlock + 3 <= length; i += kBlock) {
        for (uint32_t at = i; at < i + 4; ++at) {
            const uint32_t word = Load32(data + at);
            const uint32_t entry = last[slot(word)];
            if ((entry >> 16) != stamp) continue;
            const uint32_t earlier = entry & 0xFFFFu;
            if (earlier >= at || at - earlier > kWindow || Load32(data + earlier) != word) continue;
            uint32_t same = 4;
            while (same < kBlock && at + same < length && data[earlier + same] == data[at + same]) ++same;
            matched += same;
        }
        for (uint32_t at = i; at < i + kBlock; at += 4) last[slot(Load32(data + at))] = stamp << 16 | (at & 0xFFFFu);
    }
    // About a thirty-second of the bytes in matches already pays.
    if (matched >= length / 32) return false;

    // Two tables, so a run of one byte value does not wait on its own count
    // as much.
    uint32_t counts[2][256] = {};
    uint32_t i = 0;
    for (; i + 2 <= length; i += 2) {
        ++counts[0][data[i]];
        ++counts[1][data[i + 1]];
    }
    if (i < length) ++counts[0][data[i]];
    // Bits an ideal order-0 code needs: n log2 n - sum c log2 c.
    // Four sums, so the additions do not wait on one another.
    float sums[4] = {};
    uint32_t used = 0;
    for (uint32_t value = 0; value < 256; value += 4) {
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t count = counts[0][value + k] + counts[1][value + k];
            used += count != 0 ? 1 : 0;
            sums[k] += CountLog2Count(count);
        }
    }
    const float bits = CountLog2Count(length) - (sums[0] + sums[1]) - (sums[2] + sums[3]);
    const float saving = float(length) - bits / 8.0f;
    // zlib's framing, about two bits of code table per used byte value, and
    // a margin of 1/64 of the data.
    return saving < 6.0f + float(used) / 4.0f + float(length) / 64.0f;
}

} // namespace

bool PackGameData(const void* data, uint32_t length, NetworkArray<uint8_t>& payload)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint8_t* scratch = ZlibScratch();
    size_t packed = 0;
    // Room for one byte less than the data: a result that saves nothing
    // fails the one deflate pass instead of being made and then dropped.
    const bool compressed = length >= kSmallestPackedGameData && !LooksIncompressible(bytes, length) &&
                            DeflateLevel1(bytes, length, scratch, std::min(length - 1, kMaxFieldLength), packed);
    const uint8_t flag = compressed ? 1 : 0;
    const uint8_t* body = compressed ? scratch : bytes;
    const uint32_t bodyLength = compressed ? static_cast<uint32_t>(packed) : length;
    if (!payload.Resize(bodyLength + 1, uint8_t(0))) return false;
    payload[0] = flag;
    if (bodyLength > 0) std::memcpy(payload.begin() + 1, body, bodyLength);
    return true;
}

bool UnpackGameData(const NetworkArray<uint8_t>& payload, NetworkArray<uint8_t>& data)
{
    if (payload.IsEmpty()) return false;
    if (payload[0] != 1) {
        return data.Assign(payload.begin() + 1, payload.end());
    }
    uint8_t* scratch = ZlibScratch();
    size_t length = 0;
    if (!InflateWhole(payload.begin() + 1, payload.Count() - 1, scratch, kMaxFieldLength, length)) {
        data.Clear();
        return false;
    }
    return data.Assign(scratch, scratch + length);
}

} // namespace SessionMessage
} // namespace Corvex
