#include "Src/GameObj/GameMsgSyncCommand.h"

#include "Engine/File/ByteStreamAdapter.h"

GameMsgSyncCommand::Entry& GameMsgSyncCommand::AddEntry(uint64_t id, std::vector<uint8_t> bytes)
{
    m_entries.push_back(Entry{id, std::move(bytes)});
    return m_entries.back();
}

void GameMsgSyncCommand::Append(const GameMsgSyncCommand& other)
{
    // Wraps like the 32-bit counter it is, rather than overflowing.
    m_commandTotal =
        static_cast<int32_t>(static_cast<uint32_t>(m_commandTotal) + static_cast<uint32_t>(other.m_commandTotal));
    // Copied first: appending a message to itself doubles its entries.
    const std::vector<Entry> entries = other.m_entries;
    m_entries.insert(m_entries.end(), entries.begin(), entries.end());
}

void GameMsgSyncCommand::Read(ByteStreamAdapter& in)
{
    const int32_t frame = in.ReadInt32();
    const int32_t commandTotal = in.ReadInt32();
    const int32_t checksum = in.ReadInt32();
    const uint32_t count = in.ReadUInt32();
    // Every entry takes at least 13 bytes: a count the message cannot hold
    // is refused before anything is allocated.
    if (static_cast<uint64_t>(count) * kMinEntrySize > in.GetBytesLeft())
        throw ByteStream::Exception("stream is corrupt!");
    std::vector<Entry> entries(count);
    for (Entry& entry : entries) {
        entry.id = in.ReadUInt64();
        const uint32_t size = ReadCountedListHeader(in, 1);
        entry.bytes.resize(size);
        in.ReadArray(entry.bytes.data(), size);
    }
    // Only a whole message changes this one.
    m_frame = frame;
    m_commandTotal = commandTotal;
    m_checksum = checksum;
    m_entries = std::move(entries);
}

void GameMsgSyncCommand::Write(ByteStreamAdapter& out) const
{
    out.Write(m_frame);
    out.Write(m_commandTotal);
    out.Write(m_checksum);
    out.Write(static_cast<uint32_t>(m_entries.size()));
    for (const Entry& entry : m_entries) {
        out.Write(entry.id);
        WriteCountedListHeader(out, static_cast<uint32_t>(entry.bytes.size()));
        out.WriteArray(entry.bytes.data(), entry.bytes.size());
    }
}
