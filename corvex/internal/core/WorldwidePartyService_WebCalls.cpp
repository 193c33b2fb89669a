// The party's web calls: each operation builds its request and event
// record and hands the job to the manager's main driver (PartyWebJobs.h).
#include <utility>

#include "corvex/internal/core/BinaryStream.h"
#include "corvex/internal/core/JoinCustomData.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/PartyWebJobs.h"
#include "corvex/internal/core/WorldwidePartyService.h"

namespace Corvex {
namespace {

int32_t Start(NetworkManagerInternal& manager, AsyncJob* job)
{
    return manager.GetCallDriver().AddOwnedJob(OwningPtr<AsyncJob>(job));
}

} // namespace

bool WorldwidePartyService::ReportMatchResults(int64_t matchId, const NetworkArray<PlayerResult>& results)
{
    auto pending = pendingReports.begin();
    while (pending != pendingReports.end() && pending->matchId != matchId) ++pending;
    NetworkManagerInternal* manager = NetworkManagerInternal::InternalInstance();
    LocalProfileInfo local;
    if (manager == nullptr || !manager->GetAccountService().GetLocalProfile(local)) {
        NetworkLog("WorldwidePartyService::ReportMatchResults: Call to accountInterface.GetLocalProfile returned "
                   "false. Check value of index given");
        // A real report that could not go keeps the match's entry, so the
        // match still gets its null report when it expires; the null report
        // itself ends the entry, or it would be filed again and again.
        if (results.IsEmpty() && pending != pendingReports.end()) pendingReports.erase(pending);
        return false;
    }
    if (pending != pendingReports.end()) pendingReports.erase(pending);
    HttpURLBuilder request;
    BuildReportMatchRequest(matchId, results, request);
    MatchReportResultsEvent::Info info;
    info.sessionID = matchId;
    info.results = results;
    Start(*manager, new WorldwideReportResultsAsync(info, request));
    return true;
}

void WorldwidePartyService::CreateOrReportSinglePlayer(int64_t matchId, bool createMatchKey,
                                                       const SinglePlayerReport& report)
{
    NetworkManagerInternal* manager = NetworkManagerInternal::InternalInstance();
    if (manager == nullptr) return;
    VersionAndDataChecksums build;
    manager->GetAdvertisementService().GetOwnVersionAndDataChecksums(build);
    HttpURLBuilder request;
    BuildCreateOrReportSinglePlayerRequest(createMatchKey, report, build, request);
    MatchCreateOrReportSinglePlayerEvent::Info info;
    info.report = report;
    info.matchID = matchId;
    info.createMatchKey = createMatchKey ? 1 : 0;
    Start(*manager, new WorldwideMatchCreateOrReportSinglePlayerAsync(info, request));
}

void WorldwidePartyService::UpdateHost(int64_t matchId)
{
    NetworkManagerInternal* manager = NetworkManagerInternal::InternalInstance();
    if (manager == nullptr || !IsHost(matchId)) return;
    HttpURLBuilder request;
    BuildUpdateHostRequest(matchId, request);
    PartyUpdateHostEvent::Info info;
    info.matchID = matchId;
    Start(*manager, new WorldwideUpdateHostAsync(info, request));
}

void WorldwidePartyService::OnPartyPeerUpdate(int64_t matchId, const MatchInfo& match)
{
    NetworkManagerInternal* manager = NetworkManagerInternal::InternalInstance();
    if (manager == nullptr || !IsHost(matchId)) return;
    HttpURLBuilder request;
    BuildPeerUpdateRequest(matchId, match, request);
    PartyPeerUpdateEvent::Info info;
    info.matchID = matchId;
    info.matchInfo = match;
    Start(*manager, new WorldwideOnPartyPeerUpdateAsync(info, request));
}

void WorldwidePartyService::OnPartyPeerAdd(int64_t matchId, const JoinCustomData& join)
{
    NetworkManagerInternal* manager = NetworkManagerInternal::InternalInstance();
    if (manager == nullptr || !IsHost(matchId)) return;
    HttpURLBuilder request;
    BuildPeerAddRequest(matchId, join.station, request);
    PartyPeerAddEvent::Info info;
    info.matchID = matchId;
    info.joinCustomData = join;
    info.joinCustomData.password.Clear();
    Start(*manager, new WorldwideOnPartyPeerAddAsync(info, request));
}

// Nothing to tell the server: the peer's players leave with the next
// line-up.
void WorldwidePartyService::OnPartyPeerRemove(int64_t matchId, const PeerRecord& peer)
{
    (void)matchId, (void)peer;
}

void WorldwidePartyService::OnHostUpdated(int64_t matchId)
{
    // The new host publishes the platform lobby of the match it now hosts.
    if (matchId != -1 && matchId == lobbySessionID) SetLobbySession(matchId);
}

} // namespace Corvex
