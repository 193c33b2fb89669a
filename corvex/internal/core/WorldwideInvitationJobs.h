#pragma once
// The invitation service's jobs: the web calls under "/game/invitation/"
// and the platform-lobby lookup, the validation of an extended invitation,
// the failure jobs of a withdrawal or an answer the lists do not hold, and
// the job that completes a received invitation once its inviter (and, for
// a match, the match's advertisement) is known. All run on the manager's
// main driver.
//
// Main thread only.
#include <cstdint>

#include "corvex/internal/core/AdvertisementRecords.h"
#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/InvitationEvents.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/UrlBuilder.h"
#include "corvex/internal/core/WorldwideAsyncJob.h"
#include "corvex/internal/core/WorldwideSimpleEventJob.h"

namespace Corvex {

class WorldwideInvitationService;

// The requests, path and parameters in their order.
void BuildExtendInvitationRequest(const InvitationInfo& invitation, HttpURLBuilder& request);
void BuildCancelInvitationRequest(const InvitationInfo& invitation, HttpURLBuilder& request);
void BuildReplyToInvitationRequest(const InvitationInfo& invitation, int32_t reply, HttpURLBuilder& request);
void BuildPlatformInvitationAcceptedRequest(int64_t platformLobbyID, HttpURLBuilder& request);

// The reply of the platform-lobby lookup: "[result, advertisement]".
struct PlatformInvitationReply {
    int32_t result = -1;
    WWAdvertisement advertisement;
};
bool ReadPlatformInvitationReply(JsonStream::ReadStream& stream, PlatformInvitationReply& reply);

// One step: the service's validation of the held invitation.
class ValidateExtendInvitationAsync final : public AsyncJob {
public:
    ValidateExtendInvitationAsync(WorldwideInvitationService& service, const ExtendInvitationInfo& info);
    bool Run() override;

private:
    WorldwideInvitationService& m_service;
    ExtendInvitationInfo m_info;
};

// The three web calls: each hands its record to the service's completion
// handler, which posts the event.
class WorldwideExtendInvitationAsync final : public WorldwideSimpleEventJob<ExtendInvitationEvent> {
public:
    WorldwideExtendInvitationAsync(WorldwideInvitationService& service, const ExtendInvitationInfo& info);

protected:
    bool OnCallComplete(bool success) override;

private:
    WorldwideInvitationService& m_service;
};

class WorldwideCancelInvitationAsync final : public WorldwideSimpleEventJob<CancelInvitationEvent> {
public:
    WorldwideCancelInvitationAsync(WorldwideInvitationService& service, const CancelInvitationInfo& info);

protected:
    bool OnCallComplete(bool success) override;

private:
    WorldwideInvitationService& m_service;
};

class WorldwideReplyToInvitationAsync final : public WorldwideSimpleEventJob<ReplyToInvitationEvent> {
public:
    WorldwideReplyToInvitationAsync(WorldwideInvitationService& service, const ReplyToInvitationInfo& info);

protected:
    bool OnCallComplete(bool success) override;

private:
    WorldwideInvitationService& m_service;
};

// One step each: result 4 and the completion handler, no web call.
class CancelInvitationFailureAsync final : public AsyncJob {
public:
    CancelInvitationFailureAsync(WorldwideInvitationService& service, const CancelInvitationInfo& info);
    bool Run() override;

private:
    WorldwideInvitationService& m_service;
    CancelInvitationInfo m_info;
};

class ReplyToInvitationFailureAsync final : public AsyncJob {
public:
    ReplyToInvitationFailureAsync(WorldwideInvitationService& service, const ReplyToInvitationInfo& info);
    bool Run() override;

private:
    WorldwideInvitationService& m_service;
    ReplyToInvitationInfo m_info;
};

// A received invitation: waits for the inviter's profile (state 0), for a
// match invitation asks for the match's advertisement and waits for it
// (states 1 and 2), then (state 3) completes the invitation and hands it
// to the service. An invitation to a match nobody can find, or of a type
// the service does not know, ends without an event.
class ExtendInvitationNotificationAsync final : public AsyncJob {
public:
    ExtendInvitationNotificationAsync(WorldwideInvitationService& service, const ExtendInvitationInfo& info);
    bool Run() override;

private:
    WorldwideInvitationService& m_service;
    ExtendInvitationInfo m_info;
    int32_t m_state = 0;
};

// The platform-lobby lookup; dispatches its event itself, read or not.
class WorldwidePlatformInvitationAccepted final : public AsyncJob, public WorldwideAsyncJob {
public:
    using AsyncJob::operator new;
    using AsyncJob::operator delete;

    WorldwidePlatformInvitationAccepted(const PlatformInvitationAcceptedEvent::Info& info,
                                        const HttpURLBuilder& builder);
    bool Run() override;

private:
    PlatformInvitationAcceptedEvent m_event;
    int32_t m_step = 0;
};

} // namespace Corvex
