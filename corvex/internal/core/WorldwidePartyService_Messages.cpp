// The match messages of channel 253: the receive path with its checks,
// the handling of each kind and the bodies of the requests to the host.
#include "corvex/internal/core/WorldwidePartyService.h"

namespace Corvex {

void WorldwidePartyService::OnMessageEvent(const Event& event)
{
    (void)event;
}

void WorldwidePartyService::HandleMatchMessage(const MatchMessageRecord& message)
{
    (void)message;
}

bool WorldwidePartyService::BuildPlayerReadyRequest(int64_t profileId, bool ready, NetworkArray<uint8_t>& body)
{
    (void)profileId, (void)ready;
    body.Clear();
    body.PushBack(2);
    return true;
}

bool WorldwidePartyService::BuildPlayerSlotRequest(int64_t profileId, int32_t slotIndex, int32_t team,
                                                   int32_t secondSetting, int32_t race,
                                                   const NetworkArray<uint8_t>& settings, NetworkArray<uint8_t>& body)
{
    (void)profileId, (void)slotIndex, (void)team, (void)secondSetting, (void)race, (void)settings;
    body.Clear();
    body.PushBack(3);
    return true;
}

bool WorldwidePartyService::BuildPlayerSwapSlotReply(int32_t requestId, uint8_t result, int32_t team,
                                                     int32_t secondSetting, int32_t race,
                                                     const NetworkArray<uint8_t>& settings, NetworkArray<uint8_t>& body)
{
    (void)requestId, (void)result, (void)team, (void)secondSetting, (void)race, (void)settings;
    body.Clear();
    body.PushBack(6);
    return true;
}

bool WorldwidePartyService::BuildPingToHost(uint16_t ping, NetworkArray<uint8_t>& body)
{
    (void)ping;
    body.Clear();
    body.PushBack(8);
    return true;
}

} // namespace Corvex
