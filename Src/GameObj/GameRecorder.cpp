/*
 * Streams a game's sync commands and other commands to a file while it is played, and loads such a
 * file back into memory to be taken record by record. On the writing side OpenForWrite comes
 * first, the Record methods append, and Commit, reached from RecordSyncCommand and Close, brings
 * the head up to date. Write errors meet in OnWriteFailed, whose flag makes CanWrite refuse until
 * the next OpenForWrite or Close clears it. The reading side works on m_records and m_nextRecord
 * alone and shares only the mod name with the writing side.
 */
#include "Src/GameObj/GameRecorder.h"

#include <algorithm>
#include <exception>

#include "Engine/Debug/Debug.h"
#include "Engine/File/ByteStream.h"
#include "Engine/File/FilePath.h"
#include "Engine/Win/AtomicFile.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameObj/GameMsgSyncCommand.h"
#include "Src/GameObj/ReplayFile.h"

GameRecorder::GameRecorder() = default;
GameRecorder::~GameRecorder() = default;

// Numbers are tried from 1 on every call. A recorder holding number 2 therefore moves down to 1
// once that has come free, and replacing m_tempClaim lets go of the old claim. A path that cannot
// be converted ends the search at once.
const std::string& GameRecorder::ClaimTempRecordingPath()
{
    for (int n = 1; n <= kMaxTempRecordings; ++n) {
        const std::string path = TempRecordingPath(n);
        std::string osPath = path;
        if (!FilePath::ConvertFromAlias(osPath, FilePath::Mode_Write)) break;
        // The name held already (the folder the alias leads to may have
        // changed since: then it is claimed anew).
        if (m_tempClaim && m_tempClaim->IsHeld() && osPath == m_tempClaimOsPath) {
            m_tempPath = path;
            return m_tempPath;
        }
        auto claim = std::make_unique<Win::FileClaim>();
        if (!claim->TryClaim(osPath)) continue;
        m_tempClaim = std::move(claim);
        m_tempClaimOsPath = osPath;
        m_tempPath = path;
        return m_tempPath;
    }
    m_tempClaim.reset();
    m_tempClaimOsPath.clear();
    m_tempPath = kTempRecordingPath;
    return m_tempPath;
}

std::string GameRecorder::GetModName() const
{
    return m_modName.empty() ? CurrentRecordingModName() : m_modName;
}

void GameRecorder::OnWriteFailed(const char* what)
{
    dbTracef("REC -- Error writing record -- %s", what);
    m_writeFailed = true;
}

std::string GameRecorder::WriteError(const char* fallback) const
{
    std::string reason = m_stream ? m_stream->GetWriteError() : std::string();
    return reason.empty() ? std::string(fallback) : reason;
}

// Also returns false, without a trace, when no stream is open or an earlier write failed. If the
// first flush fails at frame 32, the head is not touched and still says 16.
bool GameRecorder::Commit()
{
    if (!CanWrite()) return false;
    try {
        if (!m_stream->Flush()) {
            OnWriteFailed(WriteError("the records could not be written").c_str());
            return false;
        }
        RewriteRecordedGameFrameCount(*m_stream, m_recordedFrames);
        if (!m_stream->Flush()) {
            OnWriteFailed(WriteError("the frame count could not be written").c_str());
            return false;
        }
    } catch (const std::exception& e) {
        OnWriteFailed(WriteError(e.what()).c_str());
        return false;
    }
    return true;
}

bool GameRecorder::OpenForWrite(const char* path, GameInfo& info)
{
    // Drops a stream still open without a commit, so a running recording must go through Close
    // first.
    m_stream.reset();
    m_writeFailed = false;
    ByteStreamProxy stream = (path != nullptr) ? FilePath::OpenStream(path, FilePath::Mode_Write) : ByteStreamProxy();
    if (!stream) {
        dbTracef("REC -- Error opening file %s for write", path ? path : "");
        m_recording = false;
        return false;
    }
    m_stream = stream.Detach();
    try {
        std::string infoError;
        WriteRecordedGameHead(*m_stream, GetModName().c_str(), 0, info, &infoError);
        if (!infoError.empty()) dbTracef("REC -- Error saving game info -- %s", infoError.c_str());
        // On disk at once: a game that dies before its first commit leaves
        // a recording of no frames, not an empty file.
        if (!m_stream->Flush()) throw ByteStream::Exception("the head could not be written");
    } catch (const std::exception& e) {
        // Without its head the file is no recording: nothing is recorded.
        OnWriteFailed(WriteError(e.what()).c_str());
        m_stream.reset();
        m_writeFailed = false;
        m_recording = false;
        return false;
    }

    // A null path gave no stream and has returned above, so the string is never built from null.
    std::string realPath = path;
    m_crashFileId =
        FilePath::ConvertFromAlias(realPath, FilePath::Mode_Read) ? dbCrashAddCrashFile(realPath.c_str(), false) : -1;
    m_recording = true;
    m_recordedFrames = 0;
    return true;
}

// With no stream open and no failure noted this returns true. The failure flag is cleared, so a
// failed write is reported by one Close only, while m_recordedFrames stays readable until the next
// OpenForWrite.
bool GameRecorder::Close()
{
    // After a failed write the file is left as its last commit made it: a
    // count rewritten now would promise records that are not there.
    bool written = !m_writeFailed;
    if (m_stream && written) written = Commit();
    m_stream.reset();
    m_writeFailed = false;
    m_recording = false;
    m_crashFileId = -1;
    return written;
}

void GameRecorder::RecordSyncCommand(const GameMsgSyncCommand& message)
{
    if (CanWrite()) {
        try {
            std::string error;
            // A false return is traced and recording goes on; only an exception marks the file as
            // failed and stops all later writes.
            if (!WriteSyncCommandRecord(*m_stream, message, m_recordScratch, error)) {
                dbTracef("REC -- Error writing record -- %s", error.c_str());
            }
        } catch (const std::exception& e) {
            OnWriteFailed(WriteError(e.what()).c_str());
        }
    }
    ++m_recordedFrames;
    // Commits after frames 16, 32, 48 and so on; without a writable stream Commit just returns.
    if (m_recordedFrames % kCommitFrames == 0) Commit();
}

void GameRecorder::RecordCommand(uint32_t kind, const std::vector<uint8_t>& bytes)
{
    if (!CanWrite()) return;
    try {
        std::string error;
        if (!WriteRecordedCommandRecord(*m_stream, kind, bytes.data(), bytes.size(), error)) {
            dbTracef("REC -- Error writing gameobj command -- %s", error.c_str());
        }
    } catch (const std::exception& e) {
        OnWriteFailed(WriteError(e.what()).c_str());
    }
}

// Both failure returns come before m_records is touched, so a recording loaded earlier stays in
// place.
bool GameRecorder::OpenForRead(const char* path, GameInfo& info)
{
    ByteStreamProxy stream = (path != nullptr) ? FilePath::OpenStream(path, FilePath::Mode_Read) : ByteStreamProxy();
    if (!stream) {
        dbTracef("REC -- Error opening file %s for read", path ? path : "");
        return false;
    }
    int32_t frames = 0;
    if (ReadRecordedGameHead(*stream, GetModName().c_str(), info, frames) != RecordedGameHeadResult::Ok) {
        dbTracef("REC -- Invalid playback file %s", path);
        return false;
    }
    // Read aside and moved in whole, so the place of the next record is
    // never left pointing into a buffer that grew away.
    m_records.clear();
    // Clearing invalidates the iterator, so it is set again at once and HasNextRecord stays valid
    // should reading throw.
    m_nextRecord = m_records.begin();
    std::vector<RecordedGameRecord> records;
    while (std::unique_ptr<RecordedGameRecord> record = ReadRecord(*stream)) {
        records.push_back(std::move(*record));
    }
    m_records = std::move(records);
    m_nextRecord = m_records.begin();
    m_loadedFrames =
        static_cast<int32_t>(std::count_if(m_records.begin(), m_records.end(), [](const RecordedGameRecord& r) {
            return r.type == RecordType_SyncCommand;
        }));
    m_frameCount = frames;
    m_playingBack = true;
    return true;
}

std::unique_ptr<RecordedGameRecord> GameRecorder::NextRecord()
{
    if (!HasNextRecord()) return nullptr;
    return std::make_unique<RecordedGameRecord>(std::move(*m_nextRecord++));
}

void GameRecorder::ClearRecords()
{
    m_records.clear();
    // In an empty vector begin equals end, so HasNextRecord now answers false.
    m_nextRecord = m_records.begin();
    m_playingBack = false;
    m_frameCount = 0;
    m_loadedFrames = 0;
}
