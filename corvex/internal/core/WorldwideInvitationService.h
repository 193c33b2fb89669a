#pragma once
// Invitations between players: the signed-in profile invites another
// profile into a gathering, withdraws such an invitation or answers one it
// received; the notification channel hands it the server's invitation
// notifications. Every web call is a request job on the manager's main
// driver needing a selected profile; every outcome is an invitation event
// (InvitationEvents.h).
//
// Two lists: the invitations extended and still outstanding (in the order
// they were extended) and those received and not yet answered (in arrival
// order). The service runs as the job "InvitationInternal" on the service
// driver; each of its steps withdraws every outstanding invitation that is
// kExpirySeconds old, and stamps it again so that a withdrawal that fails
// is tried again after as long.
//
// A "request to be invited" (type 3) is followed only from a friend of the
// signed-in profile who is not on its ignore list: an ignored profile's
// request is dropped unseen, anyone else's is answered as if no open match
// were there. Invitations and their passwords are never logged.
//
// Main thread only.
#include <cstdint>
#include <functional>

#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/InvitationEvents.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/SocialRecords.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

inline constexpr const char* kExtendInvitationPath = "/game/invitation/extendInvitation";
inline constexpr const char* kCancelInvitationPath = "/game/invitation/cancelInvitation";
inline constexpr const char* kReplyToInvitationPath = "/game/invitation/replyToInvitation";
inline constexpr const char* kAdvertisementByPlatformIDPath = "/game/advertisement/getAdvertisementByPlatformID";

// The answers the service gives a request to be invited by itself.
inline constexpr int32_t kInvitationReplyInvited = 1;
inline constexpr int32_t kInvitationReplyNoMatch = 8;
// The user value of the invitation the service extends in answer.
inline constexpr int32_t kInvitationUserValueAnswer = 2;

class WorldwideInvitationService final : public AsyncJob, public InvitationInterface {
public:
    static constexpr int64_t kExpirySeconds = 30;

    // Whether the party service admits `inviteeID` into the gathering:
    // (session, gathering, invitee, password). The party's own check by
    // default.
    using InvitationCheck = std::function<bool(int64_t, int64_t, int64_t, const WideString&)>;

    WorldwideInvitationService() : AsyncJob("InvitationInternal") {}
    // The expiry step; stays on the service driver until the manager goes.
    bool Run() override;

    // ---- InvitationInterface
    void ExtendInvitation(int32_t invitationType, int64_t gatheringID, int64_t inviteeID, WideString gatheringPassword,
                          int32_t userValue) override;
    void CancelInvitation(int32_t invitationType, int64_t inviteeID) override;
    void ReplyToInvitation(int32_t invitationType, int64_t inviterID, int32_t reply) override;
    bool GetExtendedInvitations(int32_t unused, NetworkArray<InvitationInfo>& out) const override;
    bool GetReceivedInvitations(int32_t unused, NetworkArray<InvitationInfo>& out) const override;
    OwningPtr<AsyncJob> CreateExtendInvitationJob(const ExtendInvitationInfo& info) override;
    int32_t PlatformInvitationAccepted(int64_t platformLobbyID) override;

    // ---- For the other services: CancelInvitation for every outstanding
    // invitation of the type, or to the gathering, in list order.
    void CancelInvitationsOfType(int32_t type);
    void CancelInvitationsOfGathering(int64_t gatheringID);

    // ---- Notification entries (the notification channel).
    void OnExtendInvitationNotification(int32_t invitationType, int64_t inviterID, int64_t gatheringID,
                                        const WideString& gatheringPassword);
    void OnCancelInvitationNotification(int32_t invitationType, int64_t inviterID);
    void OnReplyToInvitationNotification(int32_t invitationType, int64_t inviteeID, int32_t reply);

    // ---- The jobs' steps and completions (each posts its event).
    // The validation of an extended invitation: appends it and starts its
    // call, or refuses it (callResult -6).
    void ValidateExtendInvitation(ExtendInvitationInfo& info);
    void OnExtendInvitationComplete(ExtendInvitationInfo& info);
    void OnCancelInvitationComplete(CancelInvitationInfo& info);
    void OnReplyToInvitationComplete(ReplyToInvitationInfo& info);
    // A received invitation whose profiles (and match) are known.
    void AddReceivedInvitation(ExtendInvitationInfo& info);

    // Replaces the party's check (tests script it); empty restores it.
    void SetInvitationCheck(InvitationCheck check) { m_check = std::move(check); }

private:
    bool CheckWithParty(int64_t sessionID, int64_t gatheringID, int64_t inviteeID, const WideString& password) const;
    // Whether a request to be invited from `inviterID` may be followed:
    // 1 a friend not ignored, 0 not a friend, -1 ignored.
    int32_t RequestStanding(int64_t inviterID) const;

    NetworkArray<InvitationInfo> extendedInvitations;
    NetworkArray<InvitationInfo> receivedInvitations;
    InvitationCheck m_check;
};

} // namespace Corvex
