#pragma once
// The automatch service's web calls under "/game/automatch/": start
// polling, poll, stop polling and report a host's or join's outcome. Each
// is a request job on the manager's main driver needing a selected
// profile; each hands its reply to the service, which decides what is
// posted.
//
// Main thread only.
#include <cstdint>

#include "corvex/internal/core/AdvertisementRecords.h"
#include "corvex/internal/core/AutomatchEvents.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/UrlBuilder.h"
#include "corvex/internal/core/WorldwideSimpleEventJob.h"

namespace Corvex {

class WorldwideAutomatchService;

// "/game/automatch/startpolling" with the requests' parameters in their
// order: per-request arrays, then the race infos and veto maps keyed by
// their request's index (the veto maps only when there are any), the
// options, the party session and the build's identity.
void BuildStartPollingRequest(const NetworkArray<AutomatchRequestInfo>& requests, int64_t partySessionId,
                              const VersionAndDataChecksums& build, HttpURLBuilder& request);

class WorldwideStartPollingAsync final : public WorldwideSimpleEventJob<AutomatchStartPollingEvent> {
public:
    WorldwideStartPollingAsync(WorldwideAutomatchService& service, const AutomatchPollEvent::Info& info,
                               const HttpURLBuilder& builder, const NetworkArray<AutomatchRequestInfo>& requests);

protected:
    bool OnCallComplete(bool success) override;

private:
    WorldwideAutomatchService& m_service;
    NetworkArray<AutomatchRequestInfo> m_requests;
};

class WorldwidePollAutomatchAsync final : public WorldwideSimpleEventJob<AutomatchPollEvent> {
public:
    WorldwidePollAutomatchAsync(WorldwideAutomatchService& service, int64_t automatchPollId);

protected:
    bool OnCallComplete(bool success) override;

private:
    WorldwideAutomatchService& m_service;
};

// Carries the poll ID it was sent for; dispatches its event in every case.
class WorldwideStopPollingAsync final : public WorldwideSimpleEventJob<AutomatchStopPollingEvent> {
public:
    WorldwideStopPollingAsync(WorldwideAutomatchService& service, int64_t automatchPollId);

protected:
    bool OnCallComplete(bool success) override;

private:
    WorldwideAutomatchService& m_service;
};

// Never dispatches its event: only a failure matters, to the service.
class WorldwideAutomatchUpdateStatusAsync final : public WorldwideSimpleEventJob<AutomatchUpdateStatusEvent> {
public:
    WorldwideAutomatchUpdateStatusAsync(WorldwideAutomatchService& service, int64_t automatchPollId, int64_t matchId,
                                        bool succeeded);

protected:
    bool OnCallComplete(bool success) override;

private:
    WorldwideAutomatchService& m_service;
};

} // namespace Corvex
