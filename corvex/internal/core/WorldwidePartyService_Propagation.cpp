// The host's commit of match-info changes and their broadcast, and the
// stations' evaluation of a received match info.
#include "corvex/internal/core/WorldwidePartyService.h"

namespace Corvex {

void WorldwidePartyService::MatchInfoChanged(int64_t sessionId)
{
    if (PartyInternalInfo* session = FindSession(sessionId)) ++session->matchInfo.changeNumber;
}

bool WorldwidePartyService::RefreshSlotPings(int64_t sessionId)
{
    (void)sessionId;
    return false;
}

bool WorldwidePartyService::SendMatchInfoChange(int64_t sessionId)
{
    (void)sessionId;
    return false;
}

void WorldwidePartyService::CompareMatchInfo(int64_t sessionId, const MatchInfo& previous)
{
    (void)sessionId, (void)previous;
}

} // namespace Corvex
