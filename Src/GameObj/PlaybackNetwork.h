#pragma once
// The network of a replay: feeds the recorded sync commands to the
// simulation controller strictly in file order (the requested frame number
// is not compared), performs the recorded game-level events met between
// them through the game object, and ends the replay when the records run
// out. Commands the local user submits meanwhile are accepted and dropped.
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

#include "Src/GameObj/INetwork.h"

class GameObj;
class GameRecorder;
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
    // Performs the recorded events up to the next sync command (or the end
    // of the records) through the game object; the controller calls it once
    // a replayed frame has run, before the game's after-frame checks.
    void PlayEventsAfterFrame();
    void SendFrameChecksum(int32_t checksum, int32_t frame) override;
    void ReleaseChecksums() override;
    bool SendSyncCommand(const GameMsgSyncCommand& message) override;
    int32_t GetPeerCount() override { return 1; }
    bool HasQueuedFrames() override { return true; }
    int32_t GetQueuedFrameCount(int32_t) override { return 1; }
    int32_t GetQueuedFrameCount2() override { return 1; }
    int32_t ComputeFrameChecksum() override { return CreateWorldFrameChecksum(); }

    // The online-session test (as for the local network); null: never.
    using SessionTest = bool (*)();
    void SetSessionTest(SessionTest test) { m_sessionActive = test; }

private:
    GameRecorder& m_recorder; // not owned
    GameObj* m_game;          // not owned
    const World* m_world;     // not owned
    SessionTest m_sessionActive = nullptr;
};
