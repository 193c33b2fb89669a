// The party's web calls under "/game/party/". Least forms: no call is sent
// yet.
#include "corvex/internal/core/WorldwidePartyService.h"

namespace Corvex {

// The casts to void only mark the parameters as used; the other methods here do the same.
void WorldwidePartyService::CreateOrReportSinglePlayer(int64_t matchId, bool createMatchKey,
                                                       const SinglePlayerReport& report)
{
    (void)matchId, (void)createMatchKey, (void)report;
}

void WorldwidePartyService::UpdateHost(int64_t matchId)
{
    (void)matchId;
}

void WorldwidePartyService::OnPartyPeerAdd(int64_t matchId, const JoinCustomData& join)
{
    (void)matchId, (void)join;
}

// PeerRemove passes a copy of the record after taking it off the session's peer list, so the
// session no longer holds this peer.
void WorldwidePartyService::OnPartyPeerRemove(int64_t matchId, const PeerRecord& peer)
{
    (void)matchId, (void)peer;
}

void WorldwidePartyService::OnPartyPeerUpdate(int64_t matchId, const MatchInfo& match)
{
    (void)matchId, (void)match;
}

bool WorldwidePartyService::ReportMatchResults(int64_t matchId, const NetworkArray<PlayerResult>& results)
{
    (void)matchId, (void)results;
    // False is returned whatever the results hold; ExpirePendingReports calls this with an empty
    // array and ignores the answer.
    return false;
}

} // namespace Corvex
