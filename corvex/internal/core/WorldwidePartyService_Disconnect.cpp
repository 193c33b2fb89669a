// Disconnects, kicks, peer removal and host migration of party sessions.
// Least forms for their callers until that work comes whole: what each was
// asked is kept.
#include "corvex/internal/core/WorldwidePartyService.h"

namespace Corvex {

void WorldwidePartyService::Disconnect(int64_t sessionId, uint8_t reason, const char* text)
{
    Disconnect(sessionId, int32_t(1000 + reason), text);
}

void WorldwidePartyService::Kick(int64_t sessionId, int64_t stationId, uint8_t reason, const char* text)
{
    Kick(sessionId, stationId, int32_t(2000 + reason), text);
}

void WorldwidePartyService::Disconnect(int64_t sessionId, int32_t reason, const char* text)
{
    (void)text;
    m_disconnects.emplace_back(sessionId, reason);
}

void WorldwidePartyService::Kick(int64_t sessionId, int64_t stationId, int32_t reason, const char* text)
{
    KickStation(sessionId, stationId, reason, text);
}

void WorldwidePartyService::PeerRemove(int64_t sessionId, int64_t stationId, int32_t reason, const char* text)
{
    (void)sessionId, (void)stationId, (void)reason, (void)text;
}

void WorldwidePartyService::PeerRemoveAll(int64_t sessionId, int32_t reason, const char* text)
{
    (void)text;
    joinStandIn.peerRemovals.emplace_back(sessionId, reason);
    joinStandIn.matchInfos.erase(sessionId);
}

void WorldwidePartyService::OnHostMigration(int64_t sessionId, const PartySessionEvent& event)
{
    (void)sessionId, (void)event;
}

} // namespace Corvex
