#pragma once
// The voice service: a list of remote talkers with their mute and talking
// flags, and the queries the game's voice widgets make about them. No voice
// is sent or received, and nothing in the client adds a talker, so every
// profile reads as silent and unmuted; the list is where a voice transport
// would keep its talkers.
//
// Main thread only.
#include <cstdint>

#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkMemoryPool.h"

namespace Corvex {

class WorldwideVoiceService final : public VoiceInterface, public NetworkMemoryPool {
public:
    using RemoteTalkerInfo = VoiceInterface::RemoteTalkerInfo;

    WorldwideVoiceService() = default;
    WorldwideVoiceService(const WorldwideVoiceService&) = delete;
    WorldwideVoiceService& operator=(const WorldwideVoiceService&) = delete;
    ~WorldwideVoiceService() override;

    void Start() override {}
    void Stop() override {}
    int32_t GetTalkerState(int64_t profileID) override;
    bool IsTalkerListed(int64_t profileID) override { return (void)profileID, false; }
    bool IsTalkerActive(int64_t profileID) override { return (void)profileID, false; }
    int32_t GetTalkerFlags(int64_t profileID) override;
    RemoteTalkerInfo* SetTalkerMuted(int64_t profileID, bool muted) override;

private:
    RemoteTalkerInfo* Find(int64_t profileID);

    NetworkArray<RemoteTalkerInfo> talkers;
};

} // namespace Corvex
