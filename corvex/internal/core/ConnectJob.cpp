/*
 * Checks, in a fixed order, the time limit, the job's own party and the automatch party; the first
 * failure decides the result. On the own party's host, the same pass drops departed members from
 * both members and pendingMembers, so a later step doesn't wait for their answers.
 */
#include "corvex/internal/core/ConnectJob.h"

#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/WorldwidePartyService.h"

namespace Corvex {

int32_t ConnectJob::RunGuard(WorldwidePartyService& party, int64_t now, const char* timeLimitLine,
                             const char* partyLine)
{
    // Zero means not started, so the limit counts from the first guarded step, not from
    // construction.
    if (startTime == 0) startTime = now;
    if (IsConnectJobExpired(startTime, now)) {
        NetworkLog(timeLimitLine, GetName().c_str(), static_cast<int32_t>(kConnectJobTimeLimitSeconds));
        return JoinResult::R_Timeout;
    }
    if (partyID != -1) {
        if (!party.IsConnected(partyID)) {
            NetworkLog(partyLine, GetName().c_str());
            return JoinResult::R_Disconnecting;
        }
        if (party.IsHost(partyID)) {
            // Members who left the party are neither waited for nor sent to.
            PlayerInfo scratch;
            // Runs backwards because erasing shifts only entries already visited: of three
            // members, erasing index 1 moves the last to 1, and the walk continues at 0.
            for (uint32_t i = members.Count(); i-- > 0;) {
                const int64_t profileId = members[i].profile.profileId;
                if (party.GetPlayer(partyID, profileId, scratch)) continue;
                RemovePending(profileId);
                members.Erase(members.begin() + i, members.begin() + i + 1);
            }
        }
    }
    // Only the connection is checked here; members are matched against partyID alone.
    if (automatchPartyID != -1 && !party.IsConnected(automatchPartyID)) {
        NetworkLog(partyLine, GetName().c_str());
        return JoinResult::R_Disconnecting;
    }
    return kGuardPassed;
}

bool ConnectJob::IsPending(int64_t profileId) const
{
    for (int64_t pending : pendingMembers) {
        if (pending == profileId) return true;
    }
    return false;
}

void ConnectJob::RemovePending(int64_t profileId)
{
    // No early exit, so duplicates go too; an absent ID changes nothing.
    for (uint32_t i = pendingMembers.Count(); i-- > 0;) {
        if (pendingMembers[i] == profileId)
            pendingMembers.Erase(pendingMembers.begin() + i, pendingMembers.begin() + i + 1);
    }
}

} // namespace Corvex
