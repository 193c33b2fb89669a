#pragma once
// The recorder of games: one per application, created by the application
// object and owned by it for the whole process.
//
// Recording file (all integers little-endian):
//   +0   int32 version (10)
//   +4   32 bytes: the mod's name, zero-filled (no terminator at 32)
//   +36  folder chunk POST v1 "PostGameInfo" holding data chunk DATA v1
//        with one int32: the number of frames recorded
//   then folder chunk INFO v1 "GameInfo" (the game description), then the
//   records back to back.
//
// This first version keeps the playback state that the application reads;
// writing and replaying records grow with the lockstep game.
#include <cstdint>

class GameRecorder {
public:
    static constexpr int32_t kFileVersion = 10;
    static constexpr uint32_t kHeaderSize = 36;

    GameRecorder() = default;
    GameRecorder(const GameRecorder&) = delete;
    GameRecorder& operator=(const GameRecorder&) = delete;

    // True while a loaded recording is played back.
    bool IsPlayingBack() const { return m_playingBack; }
    bool IsRecording() const { return m_recording; }
    int32_t GetFrameCount() const { return m_frameCount; }
    bool HasRecordedFrames() const { return m_recordedFrames != 0; }
    // Drops the loaded recording: no longer playing back, no frames.
    void ClearRecords();

private:
    bool m_playingBack = false; // first member: the application tests it
    int32_t m_frameCount = 0;
    bool m_recording = false;
    int32_t m_crashFileId = -1;
    int32_t m_recordedFrames = 0;
};

// True when the file is a readable recording: its header has the current
// format version and its POST chunk and game-description chunk are present.
bool IsValidRecordedGame(const char* fileName);
