#pragma once
// The network of a game without an online session (single player,
// skirmish, any game with no peers): the local participant's sync command
// is the whole frame. The controller sends exactly one sync command before
// each frame attempt, so the oldest queued message is always the frame to
// run and the requested frame number is not compared.
//
// Checksums are published but never compared: ComputeFrameChecksum builds
// no block and returns 0, and a fetched message carries the checksum
// published last (then forgotten).
#include <cstdint>
#include <deque>

#include "Src/GameObj/GameMsgSyncCommand.h"
#include "Src/GameObj/INetwork.h"

class DummyNetwork final : public INetwork {
public:
    // The online-session test (the game passes IsNetworkSessionActive);
    // null: never a session. While a session is active, ReleaseChecksums
    // leaves the checksum blocks to the session's own bookkeeping.
    using SessionTest = bool (*)();
    explicit DummyNetwork(SessionTest sessionActive = nullptr) : m_sessionActive(sessionActive) {}

    bool GetNextSyncCommand(GameMsgSyncCommand& out, int32_t frame, float rate) override;
    void SendFrameChecksum(int32_t checksum, int32_t frame) override;
    void ReleaseChecksums() override;
    bool SendSyncCommand(GameMsgSyncCommand message) override;
    int32_t GetPeerCount() override { return 1; }
    bool HasQueuedFrames() override { return true; }
    int32_t GetQueuedFrameCount(int32_t) override { return 1; }
    int32_t GetQueuedFrameCount2() override { return 1; }
    int32_t ComputeFrameChecksum() override { return 0; }

    size_t GetPendingCount() const { return (m_hasOldest ? 1u : 0u) + m_later.size(); }
    int32_t GetStoredChecksum() const { return m_storedChecksum; }

private:
    // The oldest queued message is held apart from the rest: a frame sends
    // one and takes it at once, so the usual message goes through without
    // a queue node to make and free. Messages behind it wait in m_later
    // (only while the oldest is held).
    GameMsgSyncCommand m_oldest;
    bool m_hasOldest = false;
    std::deque<GameMsgSyncCommand> m_later; // oldest first
    int32_t m_storedChecksum = 0;
    SessionTest m_sessionActive;
};
