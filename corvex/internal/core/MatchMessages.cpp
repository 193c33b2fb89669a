#include "corvex/internal/core/MatchMessages.h"

#include <utility>

namespace Corvex {
namespace {

// The binary writers own a char buffer; the messages carry bytes.
class BodyWriter : public BinaryStream::WriteStream {
public:
    void CopyTo(NetworkArray<uint8_t>& out) const
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(GetData());
        out.Clear();
        if (bytes != nullptr) out.Assign(bytes, bytes + GetSize());
    }
};

bool WriteByteEnum(BinaryStream::WriteStream& stream, int32_t value)
{
    return value >= 0 && value <= 255 && stream.WriteUInt8(static_cast<uint8_t>(value));
}

bool ReadByteEnum(BinaryStream::ReadStream& stream, int32_t& value)
{
    uint8_t byte = 0;
    if (!stream.ReadUInt8(byte)) return false;
    value = byte;
    return true;
}

bool ReadBytes(BinaryStream::ReadStream& stream, NetworkArray<uint8_t>& bytes)
{
    return stream.ReadArray(bytes, 1, [&](uint8_t& value) { return stream.ReadUInt8(value); });
}

bool WriteBytes(BinaryStream::WriteStream& stream, const NetworkArray<uint8_t>& bytes)
{
    return stream.WriteArray(bytes, [&](uint8_t value) { return stream.WriteUInt8(value); });
}

// Writes the kind byte and the payload `write(writer)` puts behind it.
// When a value does not fit, the body is cut to the kind byte alone: the
// streams write an over-long string or array as an empty one, which as the
// last field would make a body that reads well (a long chat line arriving
// as an empty one), so only the kind byte, which every reader refuses, is
// left to send.
template <typename PayloadWriter>
bool WriteBody(NetworkArray<uint8_t>& data, MatchMessageType kind, PayloadWriter&& write)
{
    BodyWriter writer;
    const bool written = writer.WriteUInt8(kind) && write(writer);
    writer.CopyTo(data);
    if (!written && data.Count() > 1) data.Resize(1, 0);
    return written;
}

// Reads a body of `kind`: `read(stream)` reads the payload, and the body is
// accepted only when it ends exactly where the payload does.
template <typename PayloadReader>
bool ReadBody(const NetworkArray<uint8_t>& data, MatchMessageType kind, PayloadReader&& read)
{
    if (data.IsEmpty() || data[0] != kind) return false;
    NetworkArray<char> buffer;
    if (!buffer.Assign(reinterpret_cast<const char*>(data.begin()), reinterpret_cast<const char*>(data.end())))
        return false;
    BinaryStream::ReadStream stream(buffer);
    uint8_t kindByte = 0;
    return stream.ReadUInt8(kindByte) && read(stream) && stream.GetPosition() == buffer.Count();
}

// The advertisement's binary form with the version a receiver accepts.
bool ReadAdvertisement(BinaryStream::ReadStream& stream, MatchAdvertisementInfo& advertisement)
{
    advertisement.Reset();
    return advertisement.ReadBinary(true, stream) && advertisement.version == MatchAdvertisementInfo::kVersion;
}

} // namespace

bool IsFromHostKind(int32_t kind)
{
    switch (kind) {
    case MMT_MatchInfo_To_Player:
    case MMT_PlayerSwapSlotRequest_To_Player:
    case MMT_PlayerSwapSlotReply_To_Player:
    case MMT_UpdateHostRequest_To_Player:
    case MMT_JoinCommandRequest_To_Player: return true;
    default: return false;
    }
}

bool IsToHostKind(int32_t kind)
{
    switch (kind) {
    case MMT_PlayerReadyRequest_To_Host:
    case MMT_PlayerSlotRequest_To_Host:
    case MMT_MatchInfoAck_To_Host:
    case MMT_PlayerSwapSlotReply_To_Host:
    case MMT_PingToHost_To_Host:
    case MMT_JoinCommandReply_To_Host: return true;
    default: return false;
    }
}

void JoinCommand::Reset()
{
    type = kNone;
    password.Clear();
    advertisement.Reset();
    reservation.Reset();
}

bool JoinCommand::ReadBinary(BinaryStream::ReadStream& stream)
{
    return ReadByteEnum(stream, type) && stream.ReadWString(password) && ReadAdvertisement(stream, advertisement) &&
           reservation.ReadBinary(stream);
}

bool JoinCommand::WriteBinary(BinaryStream::WriteStream& stream) const
{
    return WriteByteEnum(stream, type) && stream.WriteWString(password) && advertisement.WriteBinary(true, stream) &&
           reservation.WriteBinary(stream);
}

bool ReadSlotSettings(BinaryStream::ReadStream& stream, SlotSettings& settings)
{
    return stream.ReadInt32(settings.team) && stream.ReadInt32(settings.secondSetting) &&
           stream.ReadInt32(settings.race) && ReadBytes(stream, settings.data);
}

bool WriteSlotSettings(BinaryStream::WriteStream& stream, const SlotSettings& settings)
{
    return stream.WriteInt32(settings.team) && stream.WriteInt32(settings.secondSetting) &&
           stream.WriteInt32(settings.race) && WriteBytes(stream, settings.data);
}

bool ReadSwapSlotRequest(BinaryStream::ReadStream& stream, SwapSlotRequest& request)
{
    uint32_t sourceSlot = 0;
    uint32_t targetSlot = 0;
    if (!stream.ReadInt32(request.swapRequestID) || !stream.ReadUInt32(sourceSlot) ||
        !request.sourceProfile.ReadBinary(stream, true) || !ReadSlotSettings(stream, request.sourceSettings) ||
        !stream.ReadUInt32(targetSlot) || !request.targetProfile.ReadBinary(stream, true))
        return false;
    request.sourceSlot = static_cast<int32_t>(sourceSlot);
    request.targetSlot = static_cast<int32_t>(targetSlot);
    return true;
}

bool WriteSwapSlotRequest(BinaryStream::WriteStream& stream, const SwapSlotRequest& request)
{
    return stream.WriteInt32(request.swapRequestID) && stream.WriteUInt32(static_cast<uint32_t>(request.sourceSlot)) &&
           request.sourceProfile.WriteBinary(stream, true) && WriteSlotSettings(stream, request.sourceSettings) &&
           stream.WriteUInt32(static_cast<uint32_t>(request.targetSlot)) &&
           request.targetProfile.WriteBinary(stream, true);
}

bool MatchMessage::WriteMatchInfo(const MatchInfo& match)
{
    return WriteBody(data, MMT_MatchInfo_To_Player,
                     [&](BinaryStream::WriteStream& out) { return match.WriteBinary(true, out); });
}

bool MatchMessage::WriteChat(const SessionChatLine& line)
{
    return WriteBody(data, MMT_ChatMessage, [&](BinaryStream::WriteStream& out) {
        return out.WriteInt64(line.senderProfileID) && out.WriteUInt8(line.chatKind) && out.WriteWString(line.text);
    });
}

bool MatchMessage::WriteReadyRequest(int64_t profileID, bool ready)
{
    return WriteBody(data, MMT_PlayerReadyRequest_To_Host,
                     [&](BinaryStream::WriteStream& out) { return out.WriteInt64(profileID) && out.WriteBool(ready); });
}

bool MatchMessage::WriteSlotRequest(int64_t profileID, int32_t slotIndex, const SlotSettings& settings)
{
    return WriteBody(data, MMT_PlayerSlotRequest_To_Host, [&](BinaryStream::WriteStream& out) {
        return out.WriteInt64(profileID) && out.WriteInt32(slotIndex) && WriteSlotSettings(out, settings);
    });
}

bool MatchMessage::WriteSwapRequest(const SwapSlotRequest& request)
{
    return WriteBody(data, MMT_PlayerSwapSlotRequest_To_Player,
                     [&](BinaryStream::WriteStream& out) { return WriteSwapSlotRequest(out, request); });
}

bool MatchMessage::WriteMatchInfoAck(int64_t stationID, uint32_t changeNumber)
{
    return WriteBody(data, MMT_MatchInfoAck_To_Host, [&](BinaryStream::WriteStream& out) {
        return out.WriteInt64(stationID) && out.WriteUInt32(changeNumber);
    });
}

bool MatchMessage::WriteSwapAnswer(uint32_t requestID, uint8_t answer, const SlotSettings& settings)
{
    return WriteBody(data, MMT_PlayerSwapSlotReply_To_Host, [&](BinaryStream::WriteStream& out) {
        return out.WriteUInt32(requestID) && out.WriteUInt8(answer) && WriteSlotSettings(out, settings);
    });
}

bool MatchMessage::WriteSwapReply(const PartySwapSlotReplyEvent::Info& reply)
{
    return WriteBody(data, MMT_PlayerSwapSlotReply_To_Player, [&](BinaryStream::WriteStream& out) {
        return out.WriteInt32(reply.request.swapRequestID) && WriteByteEnum(out, reply.answer) &&
               WriteSwapSlotRequest(out, reply.request) && WriteSlotSettings(out, reply.answerSettings);
    });
}

bool MatchMessage::WritePing(uint16_t pingMS)
{
    return WriteBody(data, MMT_PingToHost_To_Host,
                     [&](BinaryStream::WriteStream& out) { return out.WriteUInt16(pingMS); });
}

bool MatchMessage::WriteJoinCommand(const JoinCommand& command)
{
    return WriteBody(data, MMT_JoinCommandRequest_To_Player,
                     [&](BinaryStream::WriteStream& out) { return command.WriteBinary(out); });
}

bool MatchMessage::WriteJoinReply(int64_t advertisementID, int32_t joinResult)
{
    return WriteBody(data, MMT_JoinCommandReply_To_Host, [&](BinaryStream::WriteStream& out) {
        return out.WriteInt64(advertisementID) && WriteByteEnum(out, joinResult);
    });
}

bool MatchMessage::ReadMatchInfo(MatchInfo& match) const
{
    MatchInfo read;
    if (!ReadBody(data, MMT_MatchInfo_To_Player,
                  [&](BinaryStream::ReadStream& in) { return read.ReadBinary(true, in); }))
        return false;
    match = std::move(read);
    return true;
}

bool MatchMessage::ReadChat(SessionChatLine& line) const
{
    SessionChatLine read;
    if (!ReadBody(data, MMT_ChatMessage, [&](BinaryStream::ReadStream& in) {
            return in.ReadInt64(read.senderProfileID) && in.ReadUInt8(read.chatKind) && in.ReadWString(read.text);
        }))
        return false;
    line = std::move(read);
    return true;
}

bool MatchMessage::ReadReadyRequest(PlayerReadyRequest& request) const
{
    PlayerReadyRequest read;
    if (!ReadBody(data, MMT_PlayerReadyRequest_To_Host, [&](BinaryStream::ReadStream& in) {
            return in.ReadInt64(read.profileID) && in.ReadBool(read.ready);
        }))
        return false;
    request = read;
    return true;
}

bool MatchMessage::ReadSlotRequest(PlayerSlotRequest& request) const
{
    PlayerSlotRequest read;
    if (!ReadBody(data, MMT_PlayerSlotRequest_To_Host, [&](BinaryStream::ReadStream& in) {
            return in.ReadInt64(read.profileID) && in.ReadInt32(read.slotIndex) && ReadSlotSettings(in, read.settings);
        }))
        return false;
    request = std::move(read);
    return true;
}

bool MatchMessage::ReadSwapRequest(SwapSlotRequest& request) const
{
    SwapSlotRequest read;
    if (!ReadBody(data, MMT_PlayerSwapSlotRequest_To_Player,
                  [&](BinaryStream::ReadStream& in) { return ReadSwapSlotRequest(in, read); }))
        return false;
    read.sessionID = request.sessionID;
    request = std::move(read);
    return true;
}

bool MatchMessage::ReadMatchInfoAck(MatchInfoAck& ack) const
{
    MatchInfoAck read;
    if (!ReadBody(data, MMT_MatchInfoAck_To_Host, [&](BinaryStream::ReadStream& in) {
            return in.ReadInt64(read.stationID) && in.ReadUInt32(read.changeNumber);
        }))
        return false;
    ack = read;
    return true;
}

bool MatchMessage::ReadSwapAnswer(SwapSlotAnswer& answer) const
{
    SwapSlotAnswer read;
    if (!ReadBody(data, MMT_PlayerSwapSlotReply_To_Host, [&](BinaryStream::ReadStream& in) {
            return in.ReadUInt32(read.requestID) && in.ReadUInt8(read.answer) && ReadSlotSettings(in, read.settings);
        }))
        return false;
    answer = std::move(read);
    return true;
}

bool MatchMessage::ReadSwapReply(PartySwapSlotReplyEvent::Info& reply) const
{
    int32_t requestID = -1;
    int32_t answer = 0;
    SwapSlotRequest request;
    SlotSettings settings;
    if (!ReadBody(data, MMT_PlayerSwapSlotReply_To_Player, [&](BinaryStream::ReadStream& in) {
            return in.ReadInt32(requestID) && ReadByteEnum(in, answer) && ReadSwapSlotRequest(in, request) &&
                   ReadSlotSettings(in, settings);
        }))
        return false;
    // The reply answers the request it carries; the leading number names
    // it too and wins when the two disagree.
    request.swapRequestID = requestID;
    request.sessionID = reply.request.sessionID;
    reply.answer = answer;
    reply.request = std::move(request);
    reply.answerSettings = std::move(settings);
    return true;
}

bool MatchMessage::ReadPing(uint16_t& pingMS) const
{
    uint16_t read = 0;
    if (!ReadBody(data, MMT_PingToHost_To_Host, [&](BinaryStream::ReadStream& in) { return in.ReadUInt16(read); }))
        return false;
    pingMS = read;
    return true;
}

bool MatchMessage::ReadJoinCommand(JoinCommand& command) const
{
    JoinCommand read;
    if (!ReadBody(data, MMT_JoinCommandRequest_To_Player,
                  [&](BinaryStream::ReadStream& in) { return read.ReadBinary(in); }))
        return false;
    command = std::move(read);
    return true;
}

bool MatchMessage::ReadJoinReply(JoinCommandReply& reply) const
{
    JoinCommandReply read;
    if (!ReadBody(data, MMT_JoinCommandReply_To_Host, [&](BinaryStream::ReadStream& in) {
            return in.ReadInt64(read.advertisementID) && in.ReadUInt8(read.result);
        }))
        return false;
    reply = read;
    return true;
}

} // namespace Corvex
