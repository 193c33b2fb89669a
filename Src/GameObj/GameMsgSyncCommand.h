#pragma once
// The world commands of one frame: the unit of the lockstep protocol and of
// recorded games. Message code 5 (GameNetMessage.h). Body, little-endian:
//
//   i32 frame | i32 command total | i32 checksum | u32 entry count e
//   e x entry: u64 id | u32 byte count b | u8 check (low 8 bits of b) | b bytes
//
// An entry holds one participant's encoded world commands back to back
// (EncodedWorldCommand.h). A reader refuses ("stream is corrupt!") an entry
// count that the remaining bytes cannot hold (an entry takes at least 13
// bytes), a bad check byte, and an entry cut short; the whole message is
// then dropped.
#include <cstdint>
#include <utility>
#include <vector>

#include "Src/GameObj/GameNetMessage.h"

class GameMsgSyncCommand final : public GameNetMessage {
public:
    struct Entry {
        uint64_t id = 0;            // participant; the controller writes 0, the peer
                                    // network the sending peer's id
        std::vector<uint8_t> bytes; // encoded world commands
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    static constexpr int32_t kType = Type_SyncCommand;
    static constexpr size_t kMinEntrySize = 13;

    GameMsgSyncCommand() = default;
    GameMsgSyncCommand(int32_t frame, int32_t commandTotal, int32_t checksum)
        : m_frame(frame), m_commandTotal(commandTotal), m_checksum(checksum)
    {}
    // Copies are deep (entries and their bytes).
    GameMsgSyncCommand(const GameMsgSyncCommand&) = default;
    GameMsgSyncCommand& operator=(const GameMsgSyncCommand&) = default;
    GameMsgSyncCommand(GameMsgSyncCommand&&) = default;
    GameMsgSyncCommand& operator=(GameMsgSyncCommand&&) = default;
    // Exchanges the contents (no entry or byte is copied or freed).
    void Swap(GameMsgSyncCommand& other) noexcept
    {
        std::swap(m_frame, other.m_frame);
        std::swap(m_commandTotal, other.m_commandTotal);
        std::swap(m_checksum, other.m_checksum);
        m_entries.swap(other.m_entries);
    }

    int32_t GetType() const override { return Type_SyncCommand; }
    void Read(ByteStreamAdapter& in) override;
    void Write(ByteStreamAdapter& out) const override;

    int32_t GetFrame() const { return m_frame; }
    void SetFrame(int32_t frame) { m_frame = frame; }
    int32_t GetCommandTotal() const { return m_commandTotal; }
    void SetCommandTotal(int32_t total) { m_commandTotal = total; }
    int32_t GetChecksum() const { return m_checksum; }
    void SetChecksum(int32_t checksum) { m_checksum = checksum; }

    size_t GetEntryCount() const { return m_entries.size(); }
    const Entry& GetEntry(size_t index) const { return m_entries.at(index); }
    Entry& GetEntry(size_t index) { return m_entries.at(index); }
    const std::vector<Entry>& GetEntries() const { return m_entries; }
    Entry& AddEntry(uint64_t id, std::vector<uint8_t> bytes = {});
    void ClearEntries() { m_entries.clear(); }

    // Adds the other's command total to this one's and appends copies of
    // its entries after these; frame and checksum stay.
    void Append(const GameMsgSyncCommand& other);

    friend bool operator==(const GameMsgSyncCommand& a, const GameMsgSyncCommand& b)
    {
        return a.m_frame == b.m_frame && a.m_commandTotal == b.m_commandTotal && a.m_checksum == b.m_checksum &&
               a.m_entries == b.m_entries;
    }

private:
    int32_t m_frame = 0;
    int32_t m_commandTotal = 0;
    int32_t m_checksum = 0;
    std::vector<Entry> m_entries;
};
