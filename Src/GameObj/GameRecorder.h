#pragma once
// The recorder of games: one per application, created by the application
// object and owned by it for the whole process.
//
// Recording: OpenForWrite writes the file's head (RecordedGame.h gives the
// layout), the controller appends the sync command of every executed frame
// (RecordSyncCommand) and the game its recorded commands (RecordCommand);
// Close rewrites the frame count in place and closes the file.
//
// The file is written as the game goes: every kCommitFrames frames the
// records so far go to the operating system and then the frame count in
// the head is rewritten to count them. At any moment the file on disk is
// therefore a recording of the game up to its last commit (a process
// killed outright leaves that much), and a complete game gives the same
// bytes as if it had been written whole at its end. A write that fails
// (a full disk, a file-size limit) is traced once, nothing more is written
// to the file, whose head still counts only the records it holds, and
// Close reports the failure.
//
// Playback: OpenForRead loads a recording's game description and all its
// records (the file is closed again at once); the playback network takes
// the records one by one (NextRecord, or PlayNextRecord, which leaves the
// record in the recorder); ClearRecords ends the playback.
//
// Recordings carry the name of the mod they were made with and are refused
// by another mod. Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Src/GameObj/RecordedGame.h"

class ByteStream;
class GameInfo;
namespace Win {
class FileClaim;
}
class GameMsgSyncCommand;

class GameRecorder {
public:
    static constexpr int32_t kFileVersion = kRecordedGameVersion;
    static constexpr uint32_t kHeaderSize = static_cast<uint32_t>(kRecordedGameHeaderSize);
    // Frames between two commits of the file: two seconds of game time at
    // the game's 8 frames a second, so a crash loses at most that much.
    static constexpr int32_t kCommitFrames = 16;

    GameRecorder();
    ~GameRecorder();
    GameRecorder(const GameRecorder&) = delete;
    GameRecorder& operator=(const GameRecorder&) = delete;

    // True while a loaded recording is played back.
    bool IsPlayingBack() const { return m_playingBack; }
    bool IsRecording() const { return m_recording; }
    // Frames of the loaded recording (its POST count).
    int32_t GetFrameCount() const { return m_frameCount; }
    // Sync commands recorded since the recording was opened.
    bool HasRecordedFrames() const { return m_recordedFrames != 0; }
    int32_t GetRecordedFrames() const { return m_recordedFrames; }

    // The file this recorder's games are recorded into: "playback:temp.rec"
    // when no other recorder of this machine (another game process in the
    // same run folder) has it, else the first free of "playback:temp.2.rec",
    // "playback:temp.3.rec" ... up to kMaxTempRecordings. The name is
    // claimed (Win::FileClaim) and kept while the recorder lives, so two
    // games never write one file; a process that ends, however it ends,
    // frees its name. When none can be claimed (the folder cannot be
    // written), "playback:temp.rec" unclaimed.
    static constexpr int kMaxTempRecordings = 32;
    const std::string& ClaimTempRecordingPath();

    // Starts a recording at `path` (replaced); true when it records. On
    // failure: the trace line "REC -- Error opening file %s for write" (or,
    // when the file's head cannot be written, "REC -- Error writing record --
    // %s") and no recording. A description that cannot be written is traced
    // ("REC -- Error saving game info -- %s") and the recording goes on.
    bool OpenForWrite(const char* path, GameInfo& info);
    // Finishes the recording: the frame count is rewritten in place and the
    // file is written out. False when a write to the recording failed (now
    // or before, traced "REC -- Error writing record -- %s" with the
    // system's reason): the file lacks records, and its head counts those
    // of its last commit.
    bool Close();
    // Appends a frame's sync command while a file is open; counts the frame
    // in any case. Every kCommitFrames frames the file is committed.
    void RecordSyncCommand(const GameMsgSyncCommand& message);
    // Appends a recorded command (kind, body) while a file is open.
    void RecordCommand(uint32_t kind, const std::vector<uint8_t>& bytes);

    // Loads a recording for playback into `info` (false with the trace line
    // "REC -- Error opening file %s for read" or "REC -- Invalid playback
    // file %s"). A damaged tail is tolerated: the records before it load.
    bool OpenForRead(const char* path, GameInfo& info);
    // The application's name for the same operation.
    bool OpenForPlayback(const char* path, GameInfo& info) { return OpenForRead(path, info); }
    // The oldest loaded record, now the caller's; null when none is left.
    std::unique_ptr<RecordedGameRecord> NextRecord();
    // The oldest loaded record, taken like NextRecord but left in the
    // recorder, which frees it with the rest of the recording (ClearRecords,
    // the next load): a replay frees no record per frame. The caller may
    // move its contents out. Null when none is left.
    // (Inline: a replay takes one or two records every frame.)
    RecordedGameRecord* PlayNextRecord() { return HasNextRecord() ? &*m_nextRecord++ : nullptr; }
    // The oldest loaded record, not taken; null when none is left.
    const RecordedGameRecord* PeekNextRecord() const { return HasNextRecord() ? &*m_nextRecord : nullptr; }
    // Whether the oldest loaded record is there and is no sync command (a
    // replay asks after every frame; told without forming a pointer to test).
    bool NextRecordIsEvent() const { return HasNextRecord() && m_nextRecord->type != RecordType_SyncCommand; }
    // Takes the oldest loaded record when it is a sync command whose
    // command loaded and hands out that command (kept as PlayNextRecord
    // keeps it); else null, and nothing is taken. (Inline: a replay's
    // usual frame.)
    GameMsgSyncCommand* TakeNextLoadedSyncCommand()
    {
        if (!HasNextRecord()) return nullptr;
        RecordedGameRecord& next = *m_nextRecord;
        if (next.type != RecordType_SyncCommand || !next.syncCommand) return nullptr;
        ++m_nextRecord;
        return &*next.syncCommand;
    }
    // Records loaded and not yet taken.
    size_t GetLoadedRecordCount() const { return static_cast<size_t>(m_records.end() - m_nextRecord); }
    // Frames (sync commands) the last OpenForRead loaded; fewer than
    // GetFrameCount when the file lost its tail.
    int32_t GetLoadedFrameCount() const { return m_loadedFrames; }
    // Drops the loaded recording: no longer playing back, no frames.
    void ClearRecords();

    // The mod whose recordings this recorder writes and accepts; "" (the
    // default) means the mod manager's current mod at the time of the call.
    void SetModName(const std::string& modName) { m_modName = modName; }
    std::string GetModName() const;

private:
    // Once a write to the file failed nothing more is written to it: the
    // file keeps the whole records before the damage, which a reader takes.
    // Whether a loaded record is left; told by its place, as the record
    // count would take a division by the record's size.
    bool HasNextRecord() const { return m_nextRecord != m_records.end(); }
    bool CanWrite() const { return m_stream != nullptr && !m_writeFailed; }
    void OnWriteFailed(const char* what);
    // The stream's reason for its last failed write, else `fallback`.
    std::string WriteError(const char* fallback) const;
    // Hands the records written so far to the operating system, then
    // rewrites the head's frame count to count them and hands that over too
    // (in that order, so the count never runs ahead of the records). False,
    // traced, when a write failed.
    bool Commit();

    bool m_playingBack = false; // first member: the application tests it
    int32_t m_frameCount = 0;
    int32_t m_loadedFrames = 0;
    // The loaded records, side by side in file order (a replay walks them
    // in step); those before m_nextRecord are taken (emptied when
    // NextRecord handed them over).
    std::vector<RecordedGameRecord> m_records;
    // The oldest record not yet taken: kept as its place (not its index)
    // so a replay's per-frame look at it is one load. Set again whenever
    // m_records changes (its places move then).
    std::vector<RecordedGameRecord>::iterator m_nextRecord = m_records.begin();
    bool m_recording = false;
    int32_t m_crashFileId = -1;
    int32_t m_recordedFrames = 0;
    std::unique_ptr<ByteStream> m_stream;
    bool m_writeFailed = false;
    // The bytes of the last sync-command record: its room takes the next.
    std::vector<uint8_t> m_recordScratch;
    std::string m_modName;
    std::unique_ptr<Win::FileClaim> m_tempClaim;
    std::string m_tempClaimOsPath;
    std::string m_tempPath;
};

// True when the file is a readable recording of the current mod: its
// header has the current format version and mod name and its POST chunk
// and game description can be read (ReplayFile.h has the rest).
bool IsValidRecordedGame(const char* fileName);
