#pragma once
// The lockstep frame of SimulationController, inline: included by the
// controller's own source and by the game object's per-frame update, which
// runs a replay's due frame without a call of its own (UpdateReplayInline).
// Not for other users of the library: SimulationController.h is the
// interface.
#include "Engine/Sim/World.h"
#include "Src/GameObj/GameMsgSyncCommand.h"
#include "Src/GameObj/GameObj.h"
#include "Src/GameObj/GameRecorder.h"
#include "Src/GameObj/INetwork.h"
#include "Src/GameObj/PlaybackNetwork.h"
#include "Src/GameObj/SimulationController.h"

#include <algorithm>

// Locks the world's random generator again however the frame is left, so
// a failure inside a frame never leaves it drawable outside one.
class SimulationController::RandomUnlock {
public:
    explicit RandomUnlock(World& world) : m_world(world) { m_world.UnLockRandom(); }
    ~RandomUnlock() { m_world.LockRandom(); }
    RandomUnlock(const RandomUnlock&) = delete;
    RandomUnlock& operator=(const RandomUnlock&) = delete;

private:
    World& m_world;
};

template <class Network>
inline void SimulationController::PublishChecksum(Network& network)
{
    const int32_t crc = network.ComputeFrameChecksum();
    ++m_frame;
    m_lastChecksum = crc;
    network.SendFrameChecksum(crc, m_frame);
    network.ReleaseChecksums();
}

// A frame's body, for a replay's network (Replay: known by its type, so
// its calls take no virtual hop and the network is told once, not at each
// step) or any other. Always inline: the body of ExecuteFrame, of a local
// game's due frame and of the game object's update of a replay, so the
// usual frame makes no call of its own for it.
template <bool Replay>
[[gnu::always_inline]] inline bool SimulationController::RunFrameOf()
{
    const GameMsgSyncCommand* next = nullptr;
    if constexpr (Replay) {
        // A replay executes each recorded sync command where the recording
        // keeps it: nothing is moved or copied.
        next = m_playbackNetwork->TakeNextSyncCommand();
    } else if (m_network->GetNextSyncCommand(*m_frameMessage, m_frame, m_simRate)) {
        next = m_frameMessage.get();
    }
    if (next == nullptr) return false;
    const GameMsgSyncCommand& message = *next;

    // Only peers are ever destroyed: a replay's recorded drops come as
    // events (PlayEventsAfterFrame). A peer's frame loses the commands
    // their senders may not give before anything records or runs it.
    if constexpr (!Replay) {
        // Only a peer network has peers to destroy (a local game's frame
        // asks nothing).
        if (m_peerNetwork != nullptr) SchedulePeerDestructions();
        if (m_judgeSenders && m_world != nullptr && !m_frameMessage->GetEntries().empty()) [[unlikely]]
            RefuseUnheldCommands(*m_frameMessage);
    }

    if (m_recorder != nullptr && m_recorder->IsRecording()) m_recorder->RecordSyncCommand(message);

    if (m_world != nullptr) {
        RandomUnlock unlocked(*m_world);
        // Most frames carry no command.
        if (!message.GetEntries().empty()) ExecuteEntries(message);
        m_world->Simulate();
    }

    if constexpr (Replay) {
        PublishChecksum(*m_playbackNetwork);
        // A recorded game performs what the live game did between this
        // frame and the next (a dropped player removed, chat) here, where
        // the live game did it: before the game looks at the frame's
        // outcome, so a drop that decided the game ends the replay with the
        // same game over.
        m_playbackNetwork->PlayEventsAfterFrame();
    } else {
        PublishChecksum(*m_network);
    }
    if (m_game != nullptr) m_game->PostFrame();
    return true;
}

template <bool Replay>
[[gnu::always_inline]] inline bool SimulationController::RunLocalFrameOf()
{
    if constexpr (Replay) {
        // GenerateSyncCmd of a replay: only pending commands make a sync
        // command (which its network drops).
        if (!m_pendingCommands.empty()) BuildSyncCmd();
    } else {
        BuildSyncCmd();
    }
    m_lastFrameResult = RunFrameOf<Replay>();
    // Paid whether or not the frame ran: a stalled game builds no burst of
    // owed frames, and a hitch owes at most one more (the same as "at or
    // past one period, one period").
    m_accumulator = std::min(m_accumulator - m_stepPeriod, m_stepPeriod);
    return m_lastFrameResult;
}

inline bool SimulationController::UpdateReplayInline(float dt)
{
    // The usual path is a replay's (see m_offUsualPath).
    if (m_offUsualPath) [[unlikely]]
        return UpdateOffUsualPath(dt);
    if (!LocalFrameDue(dt)) return m_lastFrameResult;
    return RunLocalFrameOf<true>();
}
