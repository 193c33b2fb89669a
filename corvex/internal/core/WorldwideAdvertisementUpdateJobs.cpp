/*
 * Builds and finishes the web calls that publish a match's changes, its state and its lobby id,
 * and that end watching or membership. The Create functions other than CreateLeaveAsync write path
 * and parameters into an HttpURLBuilder and hand it to a job whose OnCallComplete judges the
 * outcome. Leaving works differently: WorldwideLeaveAdvertisementAsync fills its own request and
 * polls the call in Run. Only the advertisement update changes state outside its job, by telling
 * the party service which change number was accepted.
 */
#include "corvex/internal/core/WorldwideAdvertisementUpdateJobs.h"

#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/WorldwidePartyService.h"

namespace Corvex {
namespace {

// Compared with the advertisement's kind; any other kind counts as an online match.
constexpr int32_t kLeaveKindLAN = 1;
constexpr int32_t kLeaveKindLocal = 2;
constexpr int32_t kAdvertisementStarted = 1;

// A call can fail as a whole or be answered with a refusal: success true with result 2 is still a
// failure.
bool UpdateFailed(bool success, int32_t result)
{
    return !success || result != 0;
}

} // namespace

WorldwideUpdateAdvertisementAsync::WorldwideUpdateAdvertisementAsync(const AdvertisementUpdateEvent::Info& request,
                                                                     const HttpURLBuilder& builder)
    : WorldwideSimpleEventJob("WorldwideUpdateAdvertisementAsync", WorldwideCallContext::kGuardProfile, request,
                              builder)
{}

bool WorldwideUpdateAdvertisementAsync::OnCallComplete(bool success)
{
    if (UpdateFailed(success, m_event.info.result)) {
        GetCallContext().LogFailure("WorldwideUpdateAdvertisementAsync");
        return false;
    }
    auto* manager = static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
    if (manager != nullptr) {
        // The number recorded is the one this job was made with: if the match moves from change 7
        // to 8 while the call runs, 7 is recorded and 8 still counts as unsent.
        const MatchInfo& sent = m_event.info.matchInfo;
        manager->GetPartyService().SetPublishedChangeNumber(sent.advertisement.matchId, sent.changeNumber);
    }
    return false;
}

WorldwideUpdateStateAsync::WorldwideUpdateStateAsync(const AdvertisementUpdateStateEvent::Info& request,
                                                     const HttpURLBuilder& builder)
    : WorldwideSimpleEventJob("WorldwideUpdateStateAsync", WorldwideCallContext::kGuardProfile, request, builder)
{}

bool WorldwideUpdateStateAsync::OnCallComplete(bool success)
{
    // The result is only meaningful when the call succeeded, so a failed call logs -1 and an
    // answered one logs the server's own number.
    if (UpdateFailed(success, m_event.info.result))
        NetworkLog("WorldwideUpdateStateAsync - failed with reason %d", success ? m_event.info.result : -1);
    return false;
}

WorldwideUpdatePlatformLobbyIDAsync::WorldwideUpdatePlatformLobbyIDAsync(
    const AdvertisementUpdatePlatformLobbyIDEvent::Info& request, const HttpURLBuilder& builder)
    : WorldwideSimpleEventJob("WorldwideUpdatePlatformLobbyIDAsync", WorldwideCallContext::kGuardProfile, request,
                              builder)
{}

bool WorldwideUpdatePlatformLobbyIDAsync::OnCallComplete(bool success)
{
    if (UpdateFailed(success, m_event.info.result)) GetCallContext().LogFailure("WorldwideUpdatePlatformLobbyIDAsync");
    return false;
}

WorldwideStopObservingAsync::WorldwideStopObservingAsync(const AdvertisementStopObservingEvent::Info& request,
                                                         const HttpURLBuilder& builder)
    : WorldwideSimpleEventJob("WorldwideStopObservingAsync", WorldwideCallContext::kGuardProfile, request, builder)
{}

// Kind, id and state are copied here, so the job does not need the advertisement afterwards and
// does not notice a match that starts later.
WorldwideLeaveAdvertisementAsync::WorldwideLeaveAdvertisementAsync(const MatchAdvertisementInfo& advertisement)
    : AsyncJob("WorldwideLeaveAdvertisementAsync"),
      WorldwideAsyncJob("WorldwideLeaveAdvertisementAsync", WorldwideCallContext::kGuardProfile, -1),
      m_lan(advertisement.kind == kLeaveKindLAN), m_local(advertisement.kind == kLeaveKindLocal),
      m_matchId(advertisement.matchId), m_state(advertisement.state)
{}

// True asks for another step, false ends the job. m_step separates sending from waiting, so the
// request is written once.
bool WorldwideLeaveAdvertisementAsync::Run()
{
    if (m_lan || m_local) return false;
    WorldwideCallContext& call = GetCallContext();
    if (m_step == 0) {
        if (m_state == kAdvertisementStarted) {
            NetworkLog("%s: Match id = %d started, nothing to do", GetName().c_str(), static_cast<int32_t>(m_matchId));
            return false;
        }
        call.GetRequest().SetPath("/game/advertisement/leave");
        call.GetRequest().SetParamInt64("advertisementid", m_matchId);
        // Marked pending only once the request is complete, and before the next step, whose
        // IsPending test would otherwise take the unsent call for a finished one.
        call.MarkPending();
        m_step = 1;
        return true;
    }
    if (call.IsPending()) return true;
    // ReadReply must come first, because m_reply holds the server's answer only after it succeeds.
    // It logs its own reason for failing; a refusal in a readable reply is reported only here.
    if (!ReadReply(m_reply) || m_reply.result != 0) call.LogFailure("WorldwideLeaveAdvertisementAsync");
    return false;
}

OwningPtr<AsyncJob> CreateUpdateAdvertisementAsync(const MatchInfo& match, const HttpURLBuilder& parameters)
{
    AdvertisementUpdateEvent::Info info;
    info.matchInfo = match;
    // The path is set on a copy, which leaves the caller's parameters unchanged.
    HttpURLBuilder request = parameters;
    request.SetPath("/game/advertisement/update");
    return OwningPtr<AsyncJob>(new WorldwideUpdateAdvertisementAsync(info, request));
}

OwningPtr<AsyncJob> CreateUpdateStateAsync(const MatchAdvertisementInfo& advertisement)
{
    HttpURLBuilder request;
    request.SetPath("/game/advertisement/updateState");
    request.SetParamInt64("advertisementid", advertisement.matchId);
    // Only state 1 is sent as started; 0, 2 or any other value goes out as 0.
    request.SetParamInt("state", advertisement.state == kAdvertisementStarted ? 1 : 0);
    // The event info keeps its defaults, since OnCallComplete reads nothing but the result from
    // it.
    return OwningPtr<AsyncJob>(new WorldwideUpdateStateAsync(AdvertisementUpdateStateEvent::Info(), request));
}

OwningPtr<AsyncJob> CreateUpdatePlatformLobbyIDAsync(int64_t matchId, uint32_t platformLobbyId)
{
    HttpURLBuilder request;
    request.SetPath("/game/advertisement/updatePlatformLobbyID");
    request.SetParamInt64("matchID", matchId);
    request.SetParamUInt("platformlobbyID", platformLobbyId);
    return OwningPtr<AsyncJob>(
        new WorldwideUpdatePlatformLobbyIDAsync(AdvertisementUpdatePlatformLobbyIDEvent::Info(), request));
}

OwningPtr<AsyncJob> CreateStopObservingAsync(int64_t matchId)
{
    HttpURLBuilder request;
    request.SetPath("/game/advertisement/stopObserving");
    request.SetParamInt64("advertisementid", matchId);
    return OwningPtr<AsyncJob>(new WorldwideStopObservingAsync(AdvertisementStopObservingEvent::Info(), request));
}

// No request is built here, because Run decides whether there is a call at all.
OwningPtr<AsyncJob> CreateLeaveAsync(const MatchAdvertisementInfo& advertisement)
{
    return OwningPtr<AsyncJob>(new WorldwideLeaveAdvertisementAsync(advertisement));
}

} // namespace Corvex
