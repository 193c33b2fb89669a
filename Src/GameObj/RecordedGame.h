#pragma once
// The recorded-game file (".rec", under the alias "playback:"), shared by
// the game recorder (GameRecorder.h) and the replay-file operations
// (ReplayFile.h).
//
// Layout, all integers little-endian:
//   +0   i32 version (kRecordedGameVersion)
//   +4   32 bytes: the mod's name, zero-filled; no terminator when it has
//        32 characters
//   +36  folder chunk POST v1 "PostGameInfo" holding data chunk DATA v1
//        (no name) with one i32: the number of frames recorded. Its size
//        never depends on the count, so closing a recording rewrites it in
//        place at offset 36.
//   then folder chunk INFO v1 "GameInfo": the game description
//        (GameInfo::WriteChunks)
//   then records back to back up to the end of the file:
//        i32 record type | i32 body length n | n bytes of body
//     type 0: one complete sync command framed as a game message (header
//             byte 0x50, then the sync command's body)
//     type 1: i32 recorded-command kind | counted bytes: i32 count, one
//             check byte (the count's low 8 bits), the bytes
//
// A damaged tail is tolerated: reading stops at the first record that
// cannot be read whole, and the records before it stay. A record's length
// is checked against the bytes that remain in the file before anything is
// allocated or read for it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Src/GameObj/GameMsgSyncCommand.h"

class ByteStream;
class GameInfo;

inline constexpr int32_t kRecordedGameVersion = 10;
inline constexpr size_t kRecordedGameModNameSize = 32;
inline constexpr uint64_t kRecordedGameHeaderSize = 36;

enum RecordedGameRecordType : int32_t {
    RecordType_SyncCommand = 0,
    RecordType_Command = 1,
};

// One record of a recording: a frame's sync command (type 0) or a recorded
// command's kind and body (type 1).
struct RecordedGameRecord {
    RecordedGameRecord();
    ~RecordedGameRecord();
    RecordedGameRecord(RecordedGameRecord&&) noexcept;
    RecordedGameRecord& operator=(RecordedGameRecord&&) noexcept;

    int32_t type = RecordType_SyncCommand;
    // Held in place, so a recorder's records lie side by side with their
    // commands.
    std::optional<GameMsgSyncCommand> syncCommand; // type 0
    uint32_t kind = 0;                             // type 1
    std::vector<uint8_t> bytes;                    // type 1
};

// The name recordings are written and checked with: the current mod's
// (the mod manager's), "" when no mod is current.
std::string CurrentRecordingModName();

// Writes the 36-byte header, the POST chunk with `frameCount` and the INFO
// chunk with the description at the stream's position. An error in the
// description is reported through `infoError` (its text) and the function
// goes on; stream errors throw ByteStream::Exception or Chunky::Exception.
void WriteRecordedGameHead(ByteStream& stream, const char* modName, int32_t frameCount, GameInfo& info,
                           std::string* infoError);
// Rewrites the POST chunk at offset 36 with `frameCount` (the stream must
// be able to seek back). Throws like the writers above.
void RewriteRecordedGameFrameCount(ByteStream& stream, int32_t frameCount);

enum class RecordedGameHeadResult {
    Ok,
    BadHeader, // short, another version, no POST chunk
    OtherMod,  // a sound header of a game played with another mod
    BadInfo,   // the game description could not be read
};
// Reads the header, the POST chunk's frame count and the game description
// from the start of the stream; on Ok the stream stands at the first record.
// `modName` "" matches no recording. Never throws.
RecordedGameHeadResult ReadRecordedGameHead(ByteStream& stream, const char* modName, GameInfo& info,
                                            int32_t& frameCount);

// Appends one record; the body is sized to what it holds, so no record is
// ever too big to be written. False (nothing written, `error` set) when the
// body cannot be made; stream errors throw ByteStream::Exception.
bool WriteSyncCommandRecord(ByteStream& stream, const GameMsgSyncCommand& message, std::string& error);
// The same record, built at the start of `scratch` when the frame has
// entries (grown when too small, never shrunk, so its bytes past the record
// are left over from earlier ones) and on the stack when it has none: a
// recorder's per-frame write without allocating.
bool WriteSyncCommandRecord(ByteStream& stream, const GameMsgSyncCommand& message, std::vector<uint8_t>& scratch,
                            std::string& error);
bool WriteRecordedCommandRecord(ByteStream& stream, uint32_t kind, const uint8_t* bytes, size_t size,
                                std::string& error);
bool WriteRecord(ByteStream& stream, const RecordedGameRecord& record, std::string& error);

// Reads the record at the stream's position. Null at the end of the file,
// for a record that is cut short or holds anything but what its type
// promises, and for an unknown type; the reader stops there. Never throws.
std::unique_ptr<RecordedGameRecord> ReadRecord(ByteStream& stream);
