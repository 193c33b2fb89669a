#pragma once
// Game-level events that change a game without passing through the lockstep
// command stream, kept in recorded games between the sync-command records
// so that a replay performs them at the same point of the frame sequence:
//
//   kind 0  RecordedKillPlayerCmd  the game removed a dropped player
//   kind 1  RecordedChatCmd        a chat line reached the chat's observers
//
// Bodies (all integers 4 bytes little-endian; wide strings in the byte
// stream's string form, read back into a 1,024-character buffer):
//   kind 0: u32 simulation player id | u32 kill type            (8 bytes)
//   kind 1: sender name | i32 sender id | i32 kind | i32 audience | text
//
// GameObj::RecordCommand writes a command into a recording (a body over
// kRecordedCommandMaxBody bytes is refused), GameObj::PlayRecordedCommand
// reads one back and performs it. Commands are short-lived values.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ByteStreamAdapter;

// One chat line as the game's chat shows it and recordings keep it.
struct GameObjChatMessage {
    std::u16string senderName; // empty for a notice of the game itself
    int32_t senderId = 0;      // simulation player id; 0 when none
    int32_t kind = -1;         // 0 player, 1 sender without a player, 2 notice
    int32_t audience = -1;     // 0 everyone, 1 allies, 2 notice
    std::u16string text;       // at most 95 characters
};

// Where replayed chat lines go: the game's chat shows them (it decides
// whether the local user sees one and tells its own observers).
class RecordedChatTarget {
public:
    virtual ~RecordedChatTarget() = default;
    virtual void ShowMessage(const GameObjChatMessage& message) = 0;
};

enum RecordedCmdKind : uint32_t {
    RecordedCmd_KillPlayer = 0,
    RecordedCmd_Chat = 1,
};

// The largest body a recorded command may have.
inline constexpr size_t kRecordedCommandMaxBody = 2048;
// Wide strings are read back into buffers of this many characters
// (terminator included).
inline constexpr size_t kRecordedCommandStringCapacity = 1024;

class RecordedCmd {
public:
    virtual ~RecordedCmd() = default;
    virtual uint32_t GetType() const = 0;
    // Throw ByteStream::Exception on a short or broken body.
    virtual void Read(ByteStreamAdapter& adapter) = 0;
    virtual void Write(ByteStreamAdapter& adapter) const = 0;
};

class RecordedKillPlayerCmd final : public RecordedCmd {
public:
    RecordedKillPlayerCmd() = default;
    RecordedKillPlayerCmd(uint32_t simPlayerId, uint32_t killType) : m_simPlayerId(simPlayerId), m_killType(killType) {}

    uint32_t GetType() const override { return RecordedCmd_KillPlayer; }
    void Read(ByteStreamAdapter& adapter) override;
    void Write(ByteStreamAdapter& adapter) const override;

    uint32_t GetSimPlayerId() const { return m_simPlayerId; }
    uint32_t GetKillType() const { return m_killType; }

private:
    uint32_t m_simPlayerId = 0;
    uint32_t m_killType = 0;
};

class RecordedChatCmd final : public RecordedCmd {
public:
    // Holds no message until Read.
    RecordedChatCmd() = default;
    // Holds a copy of the message.
    explicit RecordedChatCmd(const GameObjChatMessage& message);

    uint32_t GetType() const override { return RecordedCmd_Chat; }
    // Replaces any held message by a fresh default one, then fills it.
    void Read(ByteStreamAdapter& adapter) override;
    // Without a message, writes a default one.
    void Write(ByteStreamAdapter& adapter) const override;

    // Null before Read for an empty command.
    const GameObjChatMessage* GetMessage() const { return m_message.get(); }

private:
    std::unique_ptr<GameObjChatMessage> m_message;
};

// The body of a command, as GameObj::RecordCommand makes it: false (body
// empty, error text set) when writing failed, e.g. a body over
// kRecordedCommandMaxBody bytes.
bool SerializeRecordedCmd(const RecordedCmd& command, std::vector<uint8_t>& body, std::string& error);
// Reads a body into a fresh command of that kind. Null with an empty error
// for an unknown kind; null with the error text for a broken body.
std::unique_ptr<RecordedCmd> DeserializeRecordedCmd(uint32_t kind, const uint8_t* bytes, size_t size,
                                                    std::string& error);
