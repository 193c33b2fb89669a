/*
 * Turns game messages into bytes and back. The first byte holds the message type in its high four
 * bits, and the body written by the message's own Write follows. Reading goes the other way: the
 * type selects an empty message from Create, whose Read then fills it. Nothing in the bytes names
 * a field, so each Read must take the same fields in the same order and width as its Write. Stream
 * exceptions are caught and traced here, and callers see only false or null.
 */
#include "Src/GameObj/GameNetMessage.h"

#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/RamStream.h"
#include "Src/GameObj/GameMsgSyncCommand.h"

namespace {
constexpr const char* kCorrupt = "stream is corrupt!";
// Codes 0 to 7 are accepted. A new message needs this raised as well as a case in Create, and its
// code must fit in four bits.
constexpr int32_t kMessageCodes = 8;
} // namespace

// The check byte repeats the low 8 bits of the count: 300 (0x12C) is followed by 44 (0x2C).
void WriteCountedListHeader(ByteStreamAdapter& out, uint32_t count)
{
    out.Write(count);
    out.Write(static_cast<uint8_t>(count & 0xFFu));
}

// `elementSize` is the size of one element in the stream, in bytes. On return that many bytes
// times the count are known to remain, so the caller may size its buffer by the count. The product
// is taken in 64 bits because 0x40000000 elements of 4 bytes would wrap to 0 in 32.
uint32_t ReadCountedListHeader(ByteStreamAdapter& in, size_t elementSize)
{
    const uint32_t count = in.ReadUInt32();
    const uint8_t check = in.ReadUInt8();
    // Checked before the caller allocates: a hostile count cannot make us
    // reserve memory the message does not carry.
    if (check != (count & 0xFFu) || static_cast<uint64_t>(count) * elementSize > in.GetBytesLeft())
        throw ByteStream::Exception(kCorrupt);
    return count;
}

// Each message is made with its default contents, ready for Read; an unknown code gives null.
std::unique_ptr<GameNetMessage> GameNetMessage::Create(int32_t type)
{
    switch (type) {
    case Type_LoadingDone: return std::make_unique<GameMsgLoadingDone>();
    case Type_Chat: return std::make_unique<GameMsgChat>();
    case Type_DropRequest: return std::make_unique<GameMsgDropRequest>();
    case Type_ConsolidationVote: return std::make_unique<GameMsgConsolidationVote>();
    case Type_ConsolidationSyncCmd: return std::make_unique<GameMsgConsolidationSyncCmd>();
    case Type_SyncCommand: return std::make_unique<GameMsgSyncCommand>();
    case Type_Mod: return std::make_unique<GameMsgMod>();
    case Type_LagComplaint: return std::make_unique<GameMsgLagComplaint>();
    default: return nullptr;
    }
}

// `buffer` works both ways: its size on entry is the limit, and on success its size is the
// message's length. A loading-done message in a 1024-byte buffer leaves 5 bytes, one for the type
// and four for the checksum. After false its contents are not a usable message.
bool GameNetMessage::StreamMessageOut(const GameNetMessage& message, std::vector<uint8_t>& buffer)
{
    // The caller's size is the space allowed: the stream may not grow past
    // it, so a message that does not fit fails instead of spilling.
    const size_t space = buffer.size();
    // The stream takes over the caller's storage, so both exits must hand it back with TakeBytes.
    RamStream stream(std::move(buffer));
    stream.SetMaxSize(space);
    try {
        ByteStreamAdapter out(stream);
        // Type 5 becomes 0x50; the low four bits stay zero.
        out.Write(static_cast<uint8_t>(message.GetType() << 4));
        message.Write(out);
    } catch (const ByteStream::Exception& error) {
        dbTracef("GameNetMessage::StreamMessageOut - Error writing - %s", error.what());
        buffer = stream.TakeBytes();
        return false;
    }
    // The position is read before TakeBytes takes the storage out of the stream.
    const size_t written = static_cast<size_t>(stream.GetPosition());
    buffer = stream.TakeBytes();
    buffer.resize(written);
    return true;
}

std::unique_ptr<GameNetMessage> GameNetMessage::StreamMessageIn(const std::vector<uint8_t>& buffer)
{
    return StreamMessageIn(buffer.data(), buffer.size());
}

namespace {

// With no first byte there is no type to report, so the trace shows -1 instead.
void TraceEmptyMessage()
{
    dbTracef("GameNetMessage::StreamMessageIn - Error reading - %s - message type was %d",
             "ByteStream: read past the end of the stream", -1);
}

} // namespace

// Makes the message the first byte asks for. Null covers empty input, an unknown type and a body
// that cannot be read.
std::unique_ptr<GameNetMessage> GameNetMessage::StreamMessageIn(const uint8_t* bytes, size_t size)
{
    if (!bytes || size == 0) {
        TraceEmptyMessage();
        return nullptr;
    }
    // The low four bits are ignored: 0x7F still gives type 7, while 0x80 gives 8 and is refused.
    const int32_t type = bytes[0] >> 4;
    if (type >= kMessageCodes) return nullptr;
    // Not null here, since Create has a case for every code below kMessageCodes.
    std::unique_ptr<GameNetMessage> message = Create(type);
    if (!StreamMessageIn(bytes, size, *message)) return nullptr;
    return message;
}

// Fills a message the caller already has, provided its type matches the first byte. After false
// the message may be partly overwritten, because several Read methods assign their fields as they
// go.
bool GameNetMessage::StreamMessageIn(const uint8_t* bytes, size_t size, GameNetMessage& message)
{
    if (!bytes || size == 0) {
        TraceEmptyMessage();
        return false;
    }
    const int32_t type = bytes[0] >> 4;
    if (type != message.GetType()) return false;
    // Reads the caller's bytes through a view, so they must stay valid until Read returns.
    auto stream = RamStream::CreateView(bytes, size);
    try {
        ByteStreamAdapter in(*stream);
        // Steps over the type byte, so Read starts at the body.
        in.Skip(1);
        message.Read(in);
    } catch (const ByteStream::Exception& error) {
        dbTracef("GameNetMessage::StreamMessageIn - Error reading - %s - message type was %d", error.what(), type);
        return false;
    }
    return true;
}

// --- 0 loading done ----------------------------------------------------------

void GameMsgLoadingDone::Read(ByteStreamAdapter& in)
{
    m_dataChecksum = in.ReadInt32();
}

void GameMsgLoadingDone::Write(ByteStreamAdapter& out) const
{
    out.Write(m_dataChecksum);
}

// --- 1 chat ------------------------------------------------------------------

void GameMsgChat::Read(ByteStreamAdapter& in)
{
    m_sender = in.ReadUInt32();
    // Any nonzero byte counts as true, though Write puts out only 0 or 1.
    m_allies = in.ReadUInt8() != 0;
    // At most 1024 characters are kept; the rest of a longer text is
    // skipped, so the stream stands after the whole string.
    std::u16string text(kMaxTextLength + 1, u'\0');
    in.ReadString(text.data(), text.size());
    // The buffer has 1025 units, one of them for the terminator. Cutting at the first terminator
    // leaves "gg" with a length of 2.
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    m_text = std::move(text);
}

void GameMsgChat::Write(ByteStreamAdapter& out) const
{
    out.Write(m_sender);
    out.Write(static_cast<uint8_t>(m_allies ? 1 : 0));
    out.WriteString(m_text);
}

// --- 2 drop request ----------------------------------------------------------

void GameMsgDropRequest::Read(ByteStreamAdapter& in)
{
    m_dropType = in.ReadUInt8();
    m_frame = in.ReadInt32();
}

void GameMsgDropRequest::Write(ByteStreamAdapter& out) const
{
    // One byte on the wire, so only 0 to 255 survive the trip: 257 would arrive as 1.
    out.Write(static_cast<uint8_t>(m_dropType & 0xFF));
    out.Write(m_frame);
}

// --- 3 consolidation vote ----------------------------------------------------

void GameMsgConsolidationVote::Read(ByteStreamAdapter& in)
{
    m_lostPeer = in.ReadInt32();
    m_vote = in.ReadInt32();
}

void GameMsgConsolidationVote::Write(ByteStreamAdapter& out) const
{
    out.Write(m_lostPeer);
    out.Write(m_vote);
}

// --- 4 consolidation sync command --------------------------------------------

GameMsgConsolidationSyncCmd::GameMsgConsolidationSyncCmd() : m_syncCommand(std::make_unique<GameMsgSyncCommand>()) {}

// Holds its own deep copy, so later changes to `syncCommand` do not reach this message.
GameMsgConsolidationSyncCmd::GameMsgConsolidationSyncCmd(int32_t lostPeer, const GameMsgSyncCommand& syncCommand)
    : m_lostPeer(lostPeer), m_syncCommand(std::make_unique<GameMsgSyncCommand>(syncCommand))
{}

// Defined here because unique_ptr needs the complete GameMsgSyncCommand to delete it, and that
// type's header itself includes GameNetMessage.h.
GameMsgConsolidationSyncCmd::~GameMsgConsolidationSyncCmd() = default;

void GameMsgConsolidationSyncCmd::Read(ByteStreamAdapter& in)
{
    m_lostPeer = in.ReadInt32();
    // The nested command is only a body, with no type byte of its own, matching the direct Write
    // call below.
    m_syncCommand->Read(in);
}

void GameMsgConsolidationSyncCmd::Write(ByteStreamAdapter& out) const
{
    out.Write(m_lostPeer);
    m_syncCommand->Write(out);
}

// --- 6 mod message -----------------------------------------------------------

void GameMsgMod::Read(ByteStreamAdapter& in)
{
    m_id = in.ReadUInt32();
    // The 4 must stay the size of a uint32_t, or the check would not cover what ReadArray takes.
    const uint32_t count = ReadCountedListHeader(in, 4);
    std::vector<uint32_t> values(count);
    in.ReadArray(values.data(), count);
    const uint32_t bytes = ReadCountedListHeader(in, 1);
    std::vector<uint8_t> payload(bytes);
    in.ReadArray(payload.data(), bytes);
    // Both lists are replaced together, once the whole message has been read.
    m_values = std::move(values);
    m_payload = std::move(payload);
}

void GameMsgMod::Write(ByteStreamAdapter& out) const
{
    out.Write(m_id);
    WriteCountedListHeader(out, static_cast<uint32_t>(m_values.size()));
    // The count is in elements, not bytes: three values take a 5-byte header and 12 bytes of data.
    out.WriteArray(m_values.data(), m_values.size());
    WriteCountedListHeader(out, static_cast<uint32_t>(m_payload.size()));
    out.WriteArray(m_payload.data(), m_payload.size());
}

// --- 7 lag complaint ---------------------------------------------------------

void GameMsgLagComplaint::Read(ByteStreamAdapter& in)
{
    m_peer = in.ReadInt32();
    // A single byte here, unlike the 32-bit vote of the consolidation message.
    m_vote = in.ReadUInt8() != 0;
}

void GameMsgLagComplaint::Write(ByteStreamAdapter& out) const
{
    out.Write(m_peer);
    out.Write(static_cast<uint8_t>(m_vote ? 1 : 0));
}
