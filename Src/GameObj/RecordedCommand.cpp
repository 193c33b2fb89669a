/*
 * Converts recorded game events to byte bodies and back. SerializeRecordedCmd and
 * DeserializeRecordedCmd set up an in-memory stream and turn exceptions into error texts, while
 * each command's Write and Read handle its own fields. No field is tagged in the body, so each
 * pair must keep the same order and widths.
 */
#include "Src/GameObj/RecordedCommand.h"

#include "Engine/File/ByteStreamAdapter.h"
#include "Engine/File/RamStream.h"

void RecordedKillPlayerCmd::Read(ByteStreamAdapter& adapter)
{
    m_simPlayerId = adapter.ReadUInt32();
    m_killType = adapter.ReadUInt32();
}

void RecordedKillPlayerCmd::Write(ByteStreamAdapter& adapter) const
{
    adapter.Write(m_simPlayerId);
    adapter.Write(m_killType);
}

RecordedChatCmd::RecordedChatCmd(const GameObjChatMessage& message)
    : m_message(std::make_unique<GameObjChatMessage>(message))
{}

namespace {
void ReadWide(ByteStreamAdapter& adapter, std::u16string& out)
{
    char16_t buffer[kRecordedCommandStringCapacity];
    adapter.ReadString(buffer, kRecordedCommandStringCapacity);
    // Copies up to the first null character, so the string never includes the terminator. If
    // ReadString throws, `out` keeps its old value.
    out.assign(buffer);
}
} // namespace

void RecordedChatCmd::Read(ByteStreamAdapter& adapter)
{
    // Installed before the fields are read, so an exception midway leaves a partly filled message;
    // DeserializeRecordedCmd then discards the whole command.
    m_message = std::make_unique<GameObjChatMessage>();
    GameObjChatMessage& m = *m_message;
    ReadWide(adapter, m.senderName);
    m.senderId = adapter.ReadInt32();
    m.kind = adapter.ReadInt32();
    m.audience = adapter.ReadInt32();
    ReadWide(adapter, m.text);
}

void RecordedChatCmd::Write(ByteStreamAdapter& adapter) const
{
    const GameObjChatMessage empty;
    const GameObjChatMessage& m = m_message ? *m_message : empty;
    adapter.WriteString(m.senderName);
    adapter.Write(m.senderId);
    adapter.Write(m.kind);
    adapter.Write(m.audience);
    adapter.WriteString(m.text);
}

bool SerializeRecordedCmd(const RecordedCmd& command, std::vector<uint8_t>& body, std::string& error)
{
    // Cleared up front and filled only after Write succeeds, so a failure cannot hand back a
    // partial body.
    body.clear();
    RamStream stream;
    // A fixed budget: a write past it moves only part of its bytes, and the
    // adapter throws for a write not taken whole.
    stream.SetMaxSize(kRecordedCommandMaxBody);
    ByteStreamAdapter adapter(stream);
    try {
        command.Write(adapter);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    body = stream.TakeBytes();
    return true;
}

std::unique_ptr<RecordedCmd> DeserializeRecordedCmd(uint32_t kind, const uint8_t* bytes, size_t size,
                                                    std::string& error)
{
    // Lets the caller tell the two null results apart, since the unknown-kind path below sets no
    // text.
    error.clear();
    std::unique_ptr<RecordedCmd> command;
    switch (kind) {
    case RecordedCmd_KillPlayer: command = std::make_unique<RecordedKillPlayerCmd>(); break;
    case RecordedCmd_Chat: command = std::make_unique<RecordedChatCmd>(); break;
    default: return nullptr;
    }
    std::unique_ptr<RamStream> stream = RamStream::CreateView(bytes, size);
    ByteStreamAdapter adapter(*stream);
    try {
        command->Read(adapter);
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
    return command;
}
