#pragma once
// Game-level messages between peers, and the framing of the sync commands
// kept in recorded games. Little-endian, no padding:
//
//   header byte: message code << 4 (the low four bits are written 0 and
//                ignored when read; codes 8..15 are not messages)
//   body by code:
//     0 GameMsgLoadingDone          i32 data checksum
//     1 GameMsgChat                 u32 sender, u8 allies (0/1),
//                                   wide text: u32 count + count UTF-16LE
//                                   units (read back up to 1024 units)
//     2 GameMsgDropRequest          u8 drop type (low 8 bits), i32 frame
//     3 GameMsgConsolidationVote    i32 lost peer, i32 vote
//     4 GameMsgConsolidationSyncCmd i32 lost peer, sync command body
//     5 GameMsgSyncCommand          sync command body (GameMsgSyncCommand.h)
//     6 GameMsgMod                  u32 id; list: u32 n, u8 check, n x u32;
//                                   payload: u32 b, u8 check, b bytes
//     7 GameMsgLagComplaint         i32 peer, u8 vote (0/1)
//
// Counted lists carry a check byte, the low 8 bits of the count; a reader
// refuses ("stream is corrupt!") a list whose check byte disagrees or whose
// elements the remaining bytes cannot hold, before allocating anything.
// Read errors are ByteStream::Exception, caught at the message boundary:
// no partial message is ever returned.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/File/ByteStream.h"

class ByteStreamAdapter;

class GameNetMessage {
public:
    enum Type : int32_t {
        Type_LoadingDone = 0,
        Type_Chat = 1,
        Type_DropRequest = 2,
        Type_ConsolidationVote = 3,
        Type_ConsolidationSyncCmd = 4,
        Type_SyncCommand = 5,
        Type_Mod = 6,
        Type_LagComplaint = 7,
    };

    virtual ~GameNetMessage() = default;
    virtual int32_t GetType() const = 0;
    // The body (after the header byte). Both throw ByteStream::Exception.
    virtual void Read(ByteStreamAdapter& in) = 0;
    virtual void Write(ByteStreamAdapter& out) const = 0;

    // Writes header and body over `buffer` from offset 0. The buffer's size
    // on entry is the space the caller allows; on success it is cut to the
    // bytes written and true returned. When the message does not fit or the
    // write fails: the trace line "GameNetMessage::StreamMessageOut - Error
    // writing - %s", false, and the buffer must not be sent or stored.
    static bool StreamMessageOut(const GameNetMessage& message, std::vector<uint8_t>& buffer);
    // The message the bytes describe, or null: for codes 8..15 silently;
    // for a body that cannot be read with the trace line
    // "GameNetMessage::StreamMessageIn - Error reading - %s - message type
    // was %d". Bytes after the body are ignored.
    static std::unique_ptr<GameNetMessage> StreamMessageIn(const std::vector<uint8_t>& buffer);
    static std::unique_ptr<GameNetMessage> StreamMessageIn(const uint8_t* bytes, size_t size);
    // The same into a message of the caller's (no message is allocated):
    // true when the bytes' code is its type and the body was read (the
    // message's own Read decides what a failed read leaves); false without
    // a line and untouched when the code is another.
    static bool StreamMessageIn(const uint8_t* bytes, size_t size, GameNetMessage& message);
    // A new, empty message of that code; null for codes outside 0..7.
    static std::unique_ptr<GameNetMessage> Create(int32_t type);
};

// The counted-list form: u32 count, u8 check byte (low 8 bits of count).
void WriteCountedListHeader(ByteStreamAdapter& out, uint32_t count);
// Reads a count and its check byte; throws ByteStream::Exception("stream is
// corrupt!") when the check byte differs or when count x elementSize bytes
// do not remain.
uint32_t ReadCountedListHeader(ByteStreamAdapter& in, size_t elementSize);

// 0: the checksum of the loaded game data (never 0: 0 travels as -1).
class GameMsgLoadingDone final : public GameNetMessage {
public:
    static constexpr int32_t kType = Type_LoadingDone;
    GameMsgLoadingDone() = default;
    // A checksum of 0 is stored as -1.
    explicit GameMsgLoadingDone(int32_t dataChecksum) { SetDataChecksum(dataChecksum); }
    int32_t GetType() const override { return Type_LoadingDone; }
    void Read(ByteStreamAdapter& in) override;
    void Write(ByteStreamAdapter& out) const override;

    int32_t GetDataChecksum() const { return m_dataChecksum; }
    void SetDataChecksum(int32_t checksum) { m_dataChecksum = checksum == 0 ? -1 : checksum; }

private:
    int32_t m_dataChecksum = -1;
};

// 1: a chat line from a player (its simulation player id) to everybody or
// to its allies.
class GameMsgChat final : public GameNetMessage {
public:
    static constexpr int32_t kType = Type_Chat;
    static constexpr size_t kMaxTextLength = 1024;

    GameMsgChat() = default;
    GameMsgChat(uint32_t sender, bool allies, std::u16string text)
        : m_sender(sender), m_allies(allies), m_text(std::move(text))
    {}
    int32_t GetType() const override { return Type_Chat; }
    void Read(ByteStreamAdapter& in) override;
    void Write(ByteStreamAdapter& out) const override;

    uint32_t GetSender() const { return m_sender; }
    bool IsToAllies() const { return m_allies; }
    const std::u16string& GetText() const { return m_text; }

private:
    uint32_t m_sender = 0;
    bool m_allies = false;
    std::u16string m_text;
};

// 2: a request to drop the game for a reason, from a frame on.
class GameMsgDropRequest final : public GameNetMessage {
public:
    static constexpr int32_t kType = Type_DropRequest;
    enum DropType : int32_t { Drop_DataError = 0, Drop_SyncError = 1, Drop_TooMuchLag = 2 };

    GameMsgDropRequest() = default;
    GameMsgDropRequest(int32_t dropType, int32_t frame) : m_dropType(dropType), m_frame(frame) {}
    int32_t GetType() const override { return Type_DropRequest; }
    void Read(ByteStreamAdapter& in) override;
    void Write(ByteStreamAdapter& out) const override;

    // Only the low 8 bits travel; read back zero-extended.
    int32_t GetDropType() const { return m_dropType; }
    int32_t GetFrame() const { return m_frame; }

private:
    int32_t m_dropType = 0;
    int32_t m_frame = 0;
};

// 3: a vote in the consolidation after a peer was lost.
class GameMsgConsolidationVote final : public GameNetMessage {
public:
    static constexpr int32_t kType = Type_ConsolidationVote;
    GameMsgConsolidationVote() = default;
    GameMsgConsolidationVote(int32_t lostPeer, int32_t vote) : m_lostPeer(lostPeer), m_vote(vote) {}
    int32_t GetType() const override { return Type_ConsolidationVote; }
    void Read(ByteStreamAdapter& in) override;
    void Write(ByteStreamAdapter& out) const override;

    int32_t GetLostPeer() const { return m_lostPeer; }
    int32_t GetVote() const { return m_vote; }

private:
    int32_t m_lostPeer = 0;
    int32_t m_vote = 0;
};

class GameMsgSyncCommand;

// 4: the sync commands of a lost peer, resent during a consolidation.
class GameMsgConsolidationSyncCmd final : public GameNetMessage {
public:
    static constexpr int32_t kType = Type_ConsolidationSyncCmd;
    GameMsgConsolidationSyncCmd();
    // Copies the sync command.
    GameMsgConsolidationSyncCmd(int32_t lostPeer, const GameMsgSyncCommand& syncCommand);
    ~GameMsgConsolidationSyncCmd() override;
    int32_t GetType() const override { return Type_ConsolidationSyncCmd; }
    void Read(ByteStreamAdapter& in) override;
    void Write(ByteStreamAdapter& out) const override;

    int32_t GetLostPeer() const { return m_lostPeer; }
    // Owned by the message, never null.
    const GameMsgSyncCommand& GetSyncCommand() const { return *m_syncCommand; }
    GameMsgSyncCommand& GetSyncCommand() { return *m_syncCommand; }

private:
    int32_t m_lostPeer = 0;
    std::unique_ptr<GameMsgSyncCommand> m_syncCommand;
};

// 6: a message of the game rules: an id, a list of numbers and bytes.
class GameMsgMod final : public GameNetMessage {
public:
    static constexpr int32_t kType = Type_Mod;
    GameMsgMod() = default;
    GameMsgMod(uint32_t id, std::vector<uint32_t> values, std::vector<uint8_t> payload)
        : m_id(id), m_values(std::move(values)), m_payload(std::move(payload))
    {}
    int32_t GetType() const override { return Type_Mod; }
    void Read(ByteStreamAdapter& in) override;
    void Write(ByteStreamAdapter& out) const override;

    uint32_t GetID() const { return m_id; }
    const std::vector<uint32_t>& GetValues() const { return m_values; }
    const std::vector<uint8_t>& GetPayload() const { return m_payload; }

private:
    uint32_t m_id = 0;
    std::vector<uint32_t> m_values;
    std::vector<uint8_t> m_payload;
};

// 7: a complaint (or its withdrawal) about a lagging peer.
class GameMsgLagComplaint final : public GameNetMessage {
public:
    static constexpr int32_t kType = Type_LagComplaint;
    GameMsgLagComplaint() = default;
    GameMsgLagComplaint(int32_t peer, bool vote) : m_peer(peer), m_vote(vote) {}
    int32_t GetType() const override { return Type_LagComplaint; }
    void Read(ByteStreamAdapter& in) override;
    void Write(ByteStreamAdapter& out) const override;

    int32_t GetPeer() const { return m_peer; }
    bool GetVote() const { return m_vote; }

private:
    int32_t m_peer = 0;
    bool m_vote = false;
};
