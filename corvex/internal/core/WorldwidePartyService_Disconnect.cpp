// Disconnects, kicks, peer removal and host migration of party sessions.
// The least forms their callers need until that work comes whole: a
// disconnect drops the local peer, a kick sends the peer its reason, a
// removal drops the station, removing every peer ends the session.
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
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr) return;
    if (IsHost(sessionId)) session->joinable = false;
    if (session->link) session->link->Disconnect(reason, text);
}

void WorldwidePartyService::Kick(int64_t sessionId, int64_t stationId, int32_t reason, const char* text)
{
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr || !session->link || stationId < 0 || stationId > 0xFF) return;
    session->link->KickOut(reason, text, uint8_t(stationId));
}

void WorldwidePartyService::PeerRemove(int64_t sessionId, int64_t stationId, int32_t reason, const char* text)
{
    (void)reason, (void)text;
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr) return;
    NetworkArray<StationInfo>& stations = session->matchInfo.stations;
    for (uint32_t i = 0; i < stations.Count(); ++i) {
        if (stations[i].stationId != stationId) continue;
        stations.Erase(stations.begin() + i, stations.begin() + i + 1);
        if (IsHost(sessionId)) MatchInfoChanged(sessionId);
        break;
    }
    for (uint32_t i = 0; i < session->peers.Count(); ++i) {
        if (int64_t(session->peers[i].peerId) != stationId) continue;
        const PeerRecord gone = session->peers[i];
        session->peers.Erase(session->peers.begin() + i, session->peers.begin() + i + 1);
        OnPartyPeerRemove(sessionId, gone);
        break;
    }
}

void WorldwidePartyService::PeerRemoveAll(int64_t sessionId, int32_t reason, const char* text)
{
    (void)reason, (void)text;
    PartyInternalInfo* session = FindSession(sessionId);
    if (session == nullptr) return;
    session->peers.Clear();
    session->matchInfo.stations.Clear();
    DestroyMatchInfo(sessionId);
}

void WorldwidePartyService::OnHostMigration(int64_t sessionId, const PartySessionEvent& event)
{
    (void)sessionId, (void)event;
}

} // namespace Corvex
