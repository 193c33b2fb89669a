// The party's platform lobby and platform invitations. Least forms: the
// lobby comes with its own work; until then nothing is asked of the
// platform.
#include "corvex/internal/core/WorldwidePartyService.h"

namespace Corvex {

void WorldwidePartyService::InvitePlatformUser(uint64_t steamId)
{
    (void)steamId;
}

void WorldwidePartyService::ShowPlatformInviteDialog() {}

void WorldwidePartyService::JoinPlatformLobby(uint64_t lobbySteamId)
{
    (void)lobbySteamId;
}

void WorldwidePartyService::SetLobbySession(int64_t sessionId)
{
    lobbySessionID = sessionId;
}

} // namespace Corvex
