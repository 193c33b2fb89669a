/*
 * Builds the web requests for extending, cancelling and answering invitations, and runs the jobs
 * around them. The web call jobs hand their finished event info to the invitation service, and the
 * two failure jobs enter the same completions with a failed result, so the service handles both in
 * one place. A received invitation is held back until the lookups it depends on have settled, and
 * only then reaches the service. The platform invitation job instead reads its reply itself and
 * posts its own event. In each `Run`, true asks for another pass and false ends the job, so
 * waiting is done by returning true and never by blocking.
 */
#include "corvex/internal/core/WorldwideInvitationJobs.h"

#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/ReplyRecords.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/WorldwideInvitationService.h"

namespace Corvex {
namespace {

NetworkManagerInternal* InvitationJobsManager()
{
    // The cast is unchecked and keeps a null instance null, which is why callers test the result
    // before using it.
    return static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
}

} // namespace

// Of the request builders here, only this one sends the gathering password.
void BuildExtendInvitationRequest(const InvitationInfo& invitation, HttpURLBuilder& request)
{
    request.SetPath(kExtendInvitationPath);
    request.SetParamInt64("inviteeid", invitation.invitee.profileId);
    request.SetParamInt("invitationtype", invitation.invitationType);
    request.SetParamInt64("gatheringid", invitation.gatheringID);
    request.SetParamWString("gatheringpassword", invitation.gatheringPassword);
}

// Invitee, type and gathering together name the invitation to withdraw, so they must match what
// was sent when it was extended.
void BuildCancelInvitationRequest(const InvitationInfo& invitation, HttpURLBuilder& request)
{
    request.SetPath(kCancelInvitationPath);
    request.SetParamInt64("inviteeid", invitation.invitee.profileId);
    request.SetParamInt("invitationtype", invitation.invitationType);
    request.SetParamInt64("gatheringid", invitation.gatheringID);
}

// The other party here is the inviter, so the ID goes out as `inviterid`, where extend and cancel
// send `inviteeid`.
void BuildReplyToInvitationRequest(const InvitationInfo& invitation, int32_t reply, HttpURLBuilder& request)
{
    request.SetPath(kReplyToInvitationPath);
    request.SetParamInt64("inviterid", invitation.inviter.profileId);
    request.SetParamInt("invitationtype", invitation.invitationType);
    request.SetParamInt64("gatheringid", invitation.gatheringID);
    request.SetParamInt("invitationreply", reply);
}

void BuildPlatformInvitationAcceptedRequest(int64_t platformLobbyID, HttpURLBuilder& request)
{
    request.SetPath(kAdvertisementByPlatformIDPath);
    request.SetParamInt64("platformlobbyID", platformLobbyID);
}

// The order is fixed: the result first, then the advertisement. If the result can't be read, the
// advertisement is not attempted and the whole read fails.
bool ReadPlatformInvitationReply(JsonStream::ReadStream& stream, PlatformInvitationReply& reply)
{
    return ReplyForms::ReadReply(stream, [&] {
        return ReplyForms::ReadInt32(stream, reply.result) &&
               stream.ReadField([&] { return reply.advertisement.ReadJson(stream); });
    });
}

// ------------------------------------------------------------ validation

ValidateExtendInvitationAsync::ValidateExtendInvitationAsync(WorldwideInvitationService& service,
                                                             const ExtendInvitationInfo& info)
    : AsyncJob("ValidateExtendInvitationAsync"), m_service(service), m_info(info)
{}

bool ValidateExtendInvitationAsync::Run()
{
    m_service.ValidateExtendInvitation(m_info);
    return false;
}

// ------------------------------------------------------------- web calls

namespace {

// Returns the finished request by value so that a job's constructor can pass it to its base class
// from the initializer list. The two helpers below serve the same purpose.
HttpURLBuilder ExtendInvitationRequest(const ExtendInvitationInfo& info)
{
    HttpURLBuilder request;
    BuildExtendInvitationRequest(info.invitation, request);
    return request;
}

HttpURLBuilder CancelInvitationRequest(const CancelInvitationInfo& info)
{
    HttpURLBuilder request;
    BuildCancelInvitationRequest(info.invitation, request);
    return request;
}

HttpURLBuilder ReplyToInvitationRequest(const ReplyToInvitationInfo& info)
{
    HttpURLBuilder request;
    BuildReplyToInvitationRequest(info.invitation, info.invitationReply, request);
    return request;
}

} // namespace

WorldwideExtendInvitationAsync::WorldwideExtendInvitationAsync(WorldwideInvitationService& service,
                                                               const ExtendInvitationInfo& info)
    : WorldwideSimpleEventJob("WorldwideExtendInvitationAsync", WorldwideCallContext::kGuardProfile, info,
                              ExtendInvitationRequest(info)),
      m_service(service)
{}

// The success flag is ignored: the service gets the event info after a failed call too, and must
// judge the outcome from that.
bool WorldwideExtendInvitationAsync::OnCallComplete(bool)
{
    m_service.OnExtendInvitationComplete(m_event.info);
    return false;
}

WorldwideCancelInvitationAsync::WorldwideCancelInvitationAsync(WorldwideInvitationService& service,
                                                               const CancelInvitationInfo& info)
    : WorldwideSimpleEventJob("WorldwideCancelInvitationAsync", WorldwideCallContext::kGuardProfile, info,
                              CancelInvitationRequest(info)),
      m_service(service)
{}

bool WorldwideCancelInvitationAsync::OnCallComplete(bool)
{
    m_service.OnCancelInvitationComplete(m_event.info);
    return false;
}

WorldwideReplyToInvitationAsync::WorldwideReplyToInvitationAsync(WorldwideInvitationService& service,
                                                                 const ReplyToInvitationInfo& info)
    : WorldwideSimpleEventJob("WorldwideReplyToInvitationAsync", WorldwideCallContext::kGuardProfile, info,
                              ReplyToInvitationRequest(info)),
      m_service(service)
{}

bool WorldwideReplyToInvitationAsync::OnCallComplete(bool)
{
    m_service.OnReplyToInvitationComplete(m_event.info);
    return false;
}

// --------------------------------------------------------- failure jobs

CancelInvitationFailureAsync::CancelInvitationFailureAsync(WorldwideInvitationService& service,
                                                           const CancelInvitationInfo& info)
    : AsyncJob("CancelInvitationFailureAsync"), m_service(service), m_info(info)
{}

// Makes no web call. The result is overwritten before the hand-over, so the service sees a cancel
// that failed.
bool CancelInvitationFailureAsync::Run()
{
    m_info.result = kInvitationResultFailed;
    m_service.OnCancelInvitationComplete(m_info);
    return false;
}

ReplyToInvitationFailureAsync::ReplyToInvitationFailureAsync(WorldwideInvitationService& service,
                                                             const ReplyToInvitationInfo& info)
    : AsyncJob("ReplyToInvitationFailureAsync"), m_service(service), m_info(info)
{}

bool ReplyToInvitationFailureAsync::Run()
{
    m_info.result = kInvitationResultFailed;
    m_service.OnReplyToInvitationComplete(m_info);
    return false;
}

// --------------------------------------------------- received invitation

ExtendInvitationNotificationAsync::ExtendInvitationNotificationAsync(WorldwideInvitationService& service,
                                                                     const ExtendInvitationInfo& info)
    : AsyncJob("ExtendInvitationNotificationAsync"), m_service(service), m_info(info)
{}

// A state machine: 0 waits for the inviter's profile, 1 requests the match advertisement, 2 waits
// for it, and 3 delivers. A match invitation passes through 0, 1, 2, 3; the other known types go
// from 0 straight to 3.
bool ExtendInvitationNotificationAsync::Run()
{
    NetworkManagerInternal* manager = InvitationJobsManager();
    // Built without a signed-in profile: nothing to receive it.
    if (manager == nullptr || m_info.invitation.invitee.profileId == -1) return false;
    const int32_t type = m_info.invitation.invitationType;
    const int64_t inviterID = m_info.invitation.inviter.profileId;
    const int64_t gatheringID = m_info.invitation.gatheringID;
    WorldwideAdvertisementService& advertisements = manager->GetAdvertisementService();

    // The type test is a range check, so it relies on the match type having the lowest value and
    // the party session type the highest.
    if (m_state == 0) {
        // A type nobody knows has nothing to wait for.
        if (type < kInvitationTypeMatch || type > kInvitationTypePartySession) return false;
        // Only a pending fetch holds the job here. An entry that settled without a profile lets it
        // continue, as the lookup before delivery copes with that.
        CacheEntry* entry = manager->GetAccountService().GetProfileInfoByIDCache().GetEntry(inviterID);
        if (entry->pending) return true;
        m_state = type == kInvitationTypeMatch ? 1 : 3;
        return true;
    }
    // The request has its own state so that the repeated passes of state 2 don't issue it again.
    if (m_state == 1) {
        advertisements.RequestAdvertisement(gatheringID);
        m_state = 2;
        return true;
    }
    if (m_state == 2) {
        // Leaving this state means only that the request is no longer outstanding; whether the
        // match was found is decided below.
        if (advertisements.IsAdvertisementRequested(gatheringID)) {
            // The advertisement list's own key -1 carries the requested
            // matches with its next fetch.
            advertisements.GetAdvertisementCache().GetEntry(-1);
            return true;
        }
        m_state = 3;
        return true;
    }

    // Only the returned bool matters here; the advertisement and ratings are discarded.
    if (type == kInvitationTypeMatch) {
        MatchAdvertisementInfo advertisement;
        NetworkArray<PlayerRatingInfo> ratings;
        if (!advertisements.FindAdvertisement(gatheringID, NetworkArray<AdvertisementPlayer>(), advertisement,
                                              ratings)) {
            // The ID is logged as its high and low 32-bit halves: 4294967298 appears as
            // [00000001:00000002].
            const uint64_t id = static_cast<uint64_t>(gatheringID);
            NetworkLog("OnExtendInvitationReceived - received invitation to unknown match [%08x:%08x], ignoring",
                       static_cast<uint32_t>(id >> 32), static_cast<uint32_t>(id));
            return false;
        }
    }
    // A lookup that has nothing (or failed) keeps the IDs the
    // notification gave.
    WorldwideAccountService& account = manager->GetAccountService();
    // The lookup works on a copy, so a failed one can't damage the stored profile. The ID
    // comparison keeps a record of some other profile from replacing it.
    for (ProfileInfo* profile : {&m_info.invitation.inviter, &m_info.invitation.invitee}) {
        ProfileInfo looked = *profile;
        if (account.LookupCachedProfile(looked) && looked.profileId == profile->profileId) *profile = looked;
    }
    m_service.AddReceivedInvitation(m_info);
    return false;
}

// --------------------------------------------------- platform invitation

WorldwidePlatformInvitationAccepted::WorldwidePlatformInvitationAccepted(
    const PlatformInvitationAcceptedEvent::Info& info, const HttpURLBuilder& builder)
    : AsyncJob("WorldwidePlatformInvitationAccepted"),
      WorldwideAsyncJob("WorldwidePlatformInvitationAccepted", WorldwideCallContext::kGuardProfile, GetJobID())
{
    // The job ID is set after `info` is copied, since the copy would overwrite it.
    GetCallContext().GetRequest() = builder;
    m_event.info = info;
    m_event.info.jobId = GetJobID();
}

bool WorldwidePlatformInvitationAccepted::Run()
{
    if (m_step == 0) {
        GetCallContext().MarkPending();
        m_step = 1;
        return true;
    }
    if (GetCallContext().IsPending()) return true;
    PlatformInvitationReply reply;
    const bool read = ReadRecordReply(reply, [](JsonStream::ReadStream& stream, PlatformInvitationReply& record) {
        return ReadPlatformInvitationReply(stream, record);
    });
    // True means the reply could be read, not that the server agreed: a refusal also lands here,
    // and its result is passed on.
    if (read) {
        NetworkManagerInternal* manager = InvitationJobsManager();
        // Without a manager there is no advertisement service to convert through, so the free
        // function does the conversion.
        if (manager != nullptr) {
            manager->GetAdvertisementService().AdvertisementFromWW(m_event.info.advertisement, reply.advertisement);
        } else {
            AdvertisementFromWW(m_event.info.advertisement, reply.advertisement);
        }
        m_event.info.result = reply.result;
    } else {
        // Listeners get the call's own code, with -1 standing in for the server result that was
        // never read.
        m_event.info.resultCode = GetCallContext().GetResult().resultCode;
        m_event.info.result = -1;
    }
    // Reached on both paths, so a failed call is reported to listeners as well.
    Listener::PostEvent(m_event);
    return false;
}

} // namespace Corvex
