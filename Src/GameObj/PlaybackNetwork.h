#pragma once
// The network of a replay: feeds the recorded sync commands to the
// simulation controller strictly in file order (the requested frame number
// is not compared), performs the recorded game-level events met between
// them through the game object, and ends the replay when the records run
// out. Commands the local user submits meanwhile are accepted and dropped.
// A recording that lost its tail (it holds fewer frames than its head
// counts) plays to where it stops, and the end says so: "REC -- The
// recording is cut short: the replay stops after %d of its %d frames".
//
// The live game records an event between frames after the sync command of
// the frame it followed (a dropped player is removed once that frame has
// run, before the game checks for its end); the controller therefore plays
// the events that follow a frame's sync command right after that frame
// (PlayEventsAfterFrame), and a game over the event caused is seen on the
// same frame as in the live game. Events before the first sync command are
// played when that command is taken.
//
// The controller checksums every frame as in a checked game, but nothing
// compares those checksums with the ones the recorded sync commands carry
// (the recording machine's): SendFrameChecksum only releases the frame's
// checksum block, so a replay that drifts from its recording is not noticed.
//
// Main thread only.
#include <cstdint>

#include "Src/GameObj/GameRecorder.h"
#include "Src/GameObj/INetwork.h"

class GameMsgSyncCommand;
class GameObj;
class World;

class PlaybackNetwork final : public INetwork {
public:
    // The recorder (the application's) must outlive the network; the game
    // object and the world may be null (then recorded commands and the end
    // of the replay reach nobody, and checksum blocks are released by frame
    // number alone).
    explicit PlaybackNetwork(GameRecorder& recorder, GameObj* game = nullptr, const World* world = nullptr);

    void SetWorld(const World* world) { m_world = world; }

    bool GetNextSyncCommand(GameMsgSyncCommand& out, int32_t frame, float rate) override;
    // The same without a copy: the next recorded sync command where the
    // recording keeps it (valid until the recorder clears or loads a
    // recording), or null at the end of the records.
    GameMsgSyncCommand* TakeNextSyncCommand()
    {
        // The usual frame is told inline: its sync command is the next
        // record and no checksum block is kept to be released.
        if (CRCBlockManager::Instance() == nullptr) {
            if (GameMsgSyncCommand* command = m_recorder.TakeNextLoadedSyncCommand()) [[likely]]
                return command;
        }
        return TakeSyncCommandAfterEvents();
    }
    // Performs the recorded events up to the next sync command (or the end
    // of the records) through the game object; the controller calls it once
    // a replayed frame has run, before the game's after-frame checks.
    // Most frames have none: that is told inline.
    void PlayEventsAfterFrame()
    {
        if (m_recorder.NextRecordIsEvent()) PlayEventsUpToSyncCommand();
    }
    // Inline, as the controller calls a replay's network directly.
    void SendFrameChecksum(int32_t checksum, int32_t frame) override
    {
        (void)checksum;
        if (CRCBlockManager* crc = CRCBlockManager::Instance()) crc->ReleaseCRCBlock(frame - 1);
    }
    void ReleaseChecksums() override
    {
        // Without checksums there is nothing to release: the session is not
        // asked.
        CRCBlockManager* crc = CRCBlockManager::Instance();
        if (crc == nullptr || (m_sessionActive != nullptr && m_sessionActive())) return;
        crc->ReleaseAllCRCBlock();
    }
    bool SendSyncCommand(GameMsgSyncCommand message) override;
    int32_t GetPeerCount() override { return 1; }
    bool HasQueuedFrames() override { return true; }
    int32_t GetQueuedFrameCount(int32_t) override { return 1; }
    int32_t GetQueuedFrameCount2() override { return 1; }
    int32_t ComputeFrameChecksum() override { return CreateWorldFrameChecksum(); }

    // The online-session test (as for the local network); null: never.
    using SessionTest = bool (*)();
    void SetSessionTest(SessionTest test) { m_sessionActive = test; }

private:
    void PlayEventsUpToSyncCommand();
    // TakeNextSyncCommand in full: plays the events before the command,
    // releases the previous checksum block, ends the replay after the last.
    GameMsgSyncCommand* TakeSyncCommandAfterEvents();
    // Frees the checksum block of the frame before the world's last one.
    void ReleasePreviousBlock();

    GameRecorder& m_recorder; // not owned
    GameObj* m_game;          // not owned
    const World* m_world;     // not owned
    SessionTest m_sessionActive = nullptr;
};
