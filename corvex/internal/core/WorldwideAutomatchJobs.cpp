/*
 * Builds the matchmaking calls' URL parameters and feeds their outcome back into the automatch
 * service. The constructors only prepare a request and an initial event info; once the call is
 * over, OnCallComplete works from m_event.info, and its return value tells the base job whether to
 * post that event. Start and poll return false and give the service a copy instead, because the
 * service posts it itself after checking or merging it. A reply that already names a host is acted
 * on within the same completion, while its job is still on the driver.
 */
#include "corvex/internal/core/WorldwideAutomatchJobs.h"

#include "corvex/internal/core/WorldwideAsyncJob.h"
#include "corvex/internal/core/WorldwideAutomatchService.h"

namespace Corvex {

// Flattens the searches into parallel arrays whose entries belong together by position. Two
// searches, the first with two race infos and the second with one, give raceInfoKey 0, 0, 1 beside
// three profile IDs and three race IDs. The arrays of a group must grow together, or entries shift
// against each other.
void BuildStartPollingRequest(const NetworkArray<AutomatchRequestInfo>& requests, int64_t partySessionId,
                              const VersionAndDataChecksums& build, HttpURLBuilder& request)
{
    NetworkArray<int32_t> matchTypes;
    NetworkArray<int32_t> factionIds;
    NetworkArray<int32_t> raceInfoKey;
    NetworkArray<int64_t> raceInfoProfileId;
    NetworkArray<int32_t> raceInfoRaceId;
    NetworkArray<int32_t> vetoMapKey;
    NetworkArray<WideString> vetoMaps;
    NetworkArray<NarrowString> options;
    for (uint32_t i = 0; i < requests.Count(); ++i) {
        const AutomatchRequestInfo& one = requests[i];
        matchTypes.PushBack(one.matchType);
        factionIds.PushBack(one.factionId);
        for (const AutomatchRaceInfo& race : one.raceInfos) {
            raceInfoKey.PushBack(static_cast<int32_t>(i));
            raceInfoProfileId.PushBack(race.profileId);
            raceInfoRaceId.PushBack(race.raceId);
        }
        // A search without veto maps adds no entry, so the keys can skip an index: two maps on
        // search 1 alone give vetoMapKey 1, 1.
        for (const WideString& map : one.vetoMaps) {
            vetoMapKey.PushBack(static_cast<int32_t>(i));
            vetoMaps.PushBack(map);
        }
        options.PushBack(one.options);
    }
    request.SetPath(kAutomatchStartPollingPath);
    request.SetParamIntArray("matchTypes", matchTypes);
    request.SetParamIntArray("factionIDs", factionIds);
    request.SetParamIntArray("raceInfoKey", raceInfoKey);
    request.SetParamInt64Array("raceInfoProfileID", raceInfoProfileId);
    request.SetParamIntArray("raceInfoRaceID", raceInfoRaceId);
    if (!vetoMaps.IsEmpty()) {
        request.SetParamIntArray("vetoMapKey", vetoMapKey);
        request.SetParamWStringArray("vetoMaps", vetoMaps);
    }
    request.SetParamStringArray("options", options);
    request.SetParamInt64("partySessionID", partySessionId);
    request.SetParam("modName", build.modName);
    request.SetParam("modVersion", build.modVersion);
    request.SetParam("modDLLFile", build.modDLLFile);
    // The checksums travel as signed 32-bit numbers with the same bits, so 0xFFFFFFFF is sent as
    // -1.
    request.SetParamInt("appBinCRC", static_cast<int32_t>(build.appBinaryChecksum));
    request.SetParamInt("modDllCRC", static_cast<int32_t>(build.modDLLChecksum));
    request.SetParamInt("dataCRC", static_cast<int32_t>(build.dataChecksum));
    request.SetParamInt("cheatsEnabled", build.cheatsEnabled ? 1 : 0);
}

namespace {

HttpURLBuilder AutomatchPollingRequest(int64_t automatchPollId)
{
    HttpURLBuilder request;
    request.SetPath(kAutomatchPollingPath);
    request.SetParamInt64("pollID", automatchPollId);
    return request;
}

HttpURLBuilder AutomatchStopPollingRequest()
{
    HttpURLBuilder request;
    request.SetPath(kAutomatchStopPollingPath);
    return request;
}

HttpURLBuilder AutomatchUpdateStatusRequest(int64_t automatchPollId, int64_t matchId, bool succeeded)
{
    HttpURLBuilder request;
    request.SetPath(kAutomatchUpdateStatusPath);
    request.SetParamInt64("myPollID", automatchPollId);
    request.SetParamInt64("matchID", matchId);
    request.SetParamInt("result", succeeded ? 1 : 0);
    return request;
}

// Puts the poll ID into the event info before the call. The stop request has no poll ID parameter,
// so this is what OnStopPollingReply compares with the service's current poll.
AutomatchStopPollingEvent::Info AutomatchStopPollingInfo(int64_t automatchPollId)
{
    AutomatchStopPollingEvent::Info info;
    info.automatchPollId = automatchPollId;
    return info;
}

} // namespace

// m_requests is the job's own list, so the reply is paired with what was sent even if the
// service's list has changed by then.
WorldwideStartPollingAsync::WorldwideStartPollingAsync(WorldwideAutomatchService& service,
                                                       const AutomatchPollEvent::Info& info,
                                                       const HttpURLBuilder& builder,
                                                       const NetworkArray<AutomatchRequestInfo>& requests)
    : WorldwideSimpleEventJob("StartPollingAsync", WorldwideCallContext::kGuardProfile, info, builder),
      m_service(service), m_requests(requests)
{}

bool WorldwideStartPollingAsync::OnCallComplete(bool success)
{
    // The server answers the searches in request order without their
    // request data.
    NetworkArray<AutomatchSearchInfo>& searches = m_event.info.searchInfos;
    // Pairing is by index, so it needs equal counts: with two requests and one search in the
    // reply, nothing tells which request it answers, and the request data stays unset.
    if (success && !searches.IsEmpty() && searches.Count() == m_requests.Count()) {
        for (uint32_t k = 0; k < searches.Count(); ++k) searches[k].request = m_requests[k];
    }
    AutomatchStartPollingEvent copy;
    copy.info = m_event.info;
    m_service.OnStartAsync(copy);
    // Must come after OnStartAsync, which stores the poll ID and the searches that hosting or
    // joining then relies on. A host ID of -1 means there is no match to follow yet.
    if (m_event.info.hostProfileId != -1) m_service.FollowInstruction(m_event.info, this);
    return false;
}

WorldwidePollAutomatchAsync::WorldwidePollAutomatchAsync(WorldwideAutomatchService& service, int64_t automatchPollId)
    : WorldwideSimpleEventJob("AutomatchPollAsync", WorldwideCallContext::kGuardProfile, AutomatchPollEvent::Info(),
                              AutomatchPollingRequest(automatchPollId)),
      m_service(service)
{}

// The success flag is not needed: OnPollAsync judges the reply by its result field and also has
// work to do after a failure.
bool WorldwidePollAutomatchAsync::OnCallComplete(bool)
{
    AutomatchPollEvent copy;
    copy.info = m_event.info;
    m_service.OnPollAsync(copy, this);
    return false;
}

WorldwideStopPollingAsync::WorldwideStopPollingAsync(WorldwideAutomatchService& service, int64_t automatchPollId)
    : WorldwideSimpleEventJob("StopPollingAsync", WorldwideCallContext::kGuardProfile,
                              AutomatchStopPollingInfo(automatchPollId), AutomatchStopPollingRequest()),
      m_service(service)
{}

// A failed call leaves the service's poll ID in place, so a stop that is still pending is sent
// again by a later Process.
bool WorldwideStopPollingAsync::OnCallComplete(bool success)
{
    if (success) m_service.OnStopPollingReply(m_event.info);
    return true;
}

WorldwideAutomatchUpdateStatusAsync::WorldwideAutomatchUpdateStatusAsync(WorldwideAutomatchService& service,
                                                                         int64_t automatchPollId, int64_t matchId,
                                                                         bool succeeded)
    : WorldwideSimpleEventJob("UpdateStatusAsync", WorldwideCallContext::kGuardProfile,
                              AutomatchUpdateStatusEvent::Info(),
                              AutomatchUpdateStatusRequest(automatchPollId, matchId, succeeded)),
      m_service(service)
{}

bool WorldwideAutomatchUpdateStatusAsync::OnCallComplete(bool)
{
    m_service.OnUpdateStatusAsync(m_event.info);
    return false;
}

} // namespace Corvex
