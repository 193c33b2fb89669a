#pragma once
// The web jobs that keep the server's copy of an advertised match current
// and tell the server when this client leaves a match or stops watching
// one. None of them dispatches an event: each logs a failure, and the
// update records the change it published in the match's session, so that
// the session processing knows what is still to be sent. The game follows
// its advertised match through the session and the notifications.
//
// Main thread only (the manager's main driver).
#include <cstdint>

#include "corvex/internal/core/AdvertisementEvents.h"
#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/UrlBuilder.h"
#include "corvex/internal/core/WorldwideAsyncJob.h"
#include "corvex/internal/core/WorldwideSimpleEventJob.h"

namespace Corvex {

// "/game/advertisement/update" with the advertisement's parameters.
class WorldwideUpdateAdvertisementAsync final : public WorldwideSimpleEventJob<AdvertisementUpdateEvent> {
public:
    WorldwideUpdateAdvertisementAsync(const AdvertisementUpdateEvent::Info& request, const HttpURLBuilder& builder);

protected:
    // Logs a failure; only a call the server accepted records the sent
    // change number as published: a failed update must be sent again.
    bool OnCallComplete(bool success) override;
};

// "/game/advertisement/updateState": started (1) or not (0).
class WorldwideUpdateStateAsync final : public WorldwideSimpleEventJob<AdvertisementUpdateStateEvent> {
public:
    WorldwideUpdateStateAsync(const AdvertisementUpdateStateEvent::Info& request, const HttpURLBuilder& builder);

protected:
    bool OnCallComplete(bool success) override;
};

// "/game/advertisement/updatePlatformLobbyID".
class WorldwideUpdatePlatformLobbyIDAsync final
    : public WorldwideSimpleEventJob<AdvertisementUpdatePlatformLobbyIDEvent> {
public:
    WorldwideUpdatePlatformLobbyIDAsync(const AdvertisementUpdatePlatformLobbyIDEvent::Info& request,
                                        const HttpURLBuilder& builder);

protected:
    bool OnCallComplete(bool success) override;
};

// "/game/advertisement/stopObserving".
class WorldwideStopObservingAsync final : public WorldwideSimpleEventJob<AdvertisementStopObservingEvent> {
public:
    WorldwideStopObservingAsync(const AdvertisementStopObservingEvent::Info& request, const HttpURLBuilder& builder);

protected:
    bool OnCallComplete(bool success) override { return (void)success, false; }
};

// "/game/advertisement/leave": only for an online match that has not
// started; a LAN or local advertisement, or a started match, ends the job
// without a call.
class WorldwideLeaveAdvertisementAsync final : public AsyncJob, public WorldwideAsyncJob {
public:
    using AsyncJob::operator new;
    using AsyncJob::operator delete;

    explicit WorldwideLeaveAdvertisementAsync(const MatchAdvertisementInfo& advertisement);
    bool Run() override;

    int32_t GetStep() const { return m_step; }
    int32_t GetServerResult() const { return m_reply.result; }

private:
    int32_t m_step = 0;
    bool m_lan = false;
    bool m_local = false;
    int64_t m_matchId = -1;
    int32_t m_state = 0;
    LeaveAdvertisementReply m_reply;
};

// The factories the advertisement service starts the jobs with; the
// caller adds the job to the manager's main driver. `parameters` holds the
// advertisement's form parameters (WorldwideAdvertisementService::
// WriteAdvertisementParams); the path is set here.
OwningPtr<AsyncJob> CreateUpdateAdvertisementAsync(const MatchInfo& match, const HttpURLBuilder& parameters);
OwningPtr<AsyncJob> CreateUpdateStateAsync(const MatchAdvertisementInfo& advertisement);
OwningPtr<AsyncJob> CreateUpdatePlatformLobbyIDAsync(int64_t matchId, uint32_t platformLobbyId);
OwningPtr<AsyncJob> CreateStopObservingAsync(int64_t matchId);
OwningPtr<AsyncJob> CreateLeaveAsync(const MatchAdvertisementInfo& advertisement);

} // namespace Corvex
