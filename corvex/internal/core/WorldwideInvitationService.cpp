/*
 * Keeps two lists in step with the server: invitations sent out and invitations received. A
 * request from the game copies its record into a job on the call driver, and that job comes back
 * to one of the On...Complete handlers, which corrects the list and posts the event. Notifications
 * from the server change the same lists directly or through a job that fills in the record first.
 * Within a list the key is the invitation type plus the other side's profile, so an entry must be
 * in its list before the step that looks it up. Run ages the sent list.
 */
#include "corvex/internal/core/WorldwideInvitationService.h"

#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/WorldwideInvitationJobs.h"

namespace Corvex {
namespace {

// The manager is looked up at each use instead of being held. A null instance stays null through
// the cast, so callers test the result before using it.
NetworkManagerInternal* InvitationManager()
{
    return static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
}

// The key of both lists. Sent invitations are compared by invitee (byInvitee true), received ones
// by inviter (false). The gathering is not part of the key; callers that need it compare it
// themselves.
bool InvitationMatches(const InvitationInfo& invitation, int32_t type, int64_t profileID, bool byInvitee)
{
    const int64_t id = byInvitee ? invitation.invitee.profileId : invitation.inviter.profileId;
    return invitation.invitationType == type && id == profileID;
}

// A withdrawal of this invitation is on its way already: the match's
// disconnect and the profile's deselection both withdraw it, and one call
// is enough.
bool InvitationCancelPending(const InvitationInfo& invitation)
{
    NetworkManagerInternal* manager = InvitationManager();
    if (manager == nullptr) return false;
    NetworkArray<AsyncJob*> jobs;
    // The jobs are asked for by name, so this string has to stay equal to the name the withdrawal
    // job registers under; otherwise a pending withdrawal goes unnoticed and a second one is
    // queued.
    manager->GetCallDriver().GetJobs(jobs, "WorldwideCancelInvitationAsync", false);
    for (AsyncJob* job : jobs) {
        auto* cancel = dynamic_cast<WorldwideCancelInvitationAsync*>(job);
        if (cancel == nullptr) continue;
        const InvitationInfo& asked = cancel->GetEvent().info.invitation;
        // The gathering counts here as well: a withdrawal under way for gathering 10 does not hold
        // back one for gathering 11 to the same profile.
        if (asked.invitationType == invitation.invitationType &&
            asked.invitee.profileId == invitation.invitee.profileId && asked.gatheringID == invitation.gatheringID)
            return true;
    }
    return false;
}

// The first invitation of the list with that type and profile; null when
// there is none.
const InvitationInfo* FindInvitation(const NetworkArray<InvitationInfo>& list, int32_t type, int64_t profileID,
                                     bool byInvitee)
{
    // The result points into the list itself and is good only until the list changes, so callers
    // copy the record before they queue anything.
    for (const InvitationInfo& invitation : list) {
        if (InvitationMatches(invitation, type, profileID, byInvitee)) return &invitation;
    }
    return nullptr;
}

// Removes the first invitation matching; false when there was none.
template <typename Match>
bool RemoveFirstInvitation(NetworkArray<InvitationInfo>& list, Match&& match)
{
    for (InvitationInfo* it = list.begin(); it != list.end(); ++it) {
        if (match(*it)) {
            // Erasing shifts the elements and spoils the iterator, so the function returns at
            // once. The predicate has run by then, which lets it copy the record out before it
            // disappears.
            list.Erase(it, it + 1);
            return true;
        }
    }
    return false;
}

bool RelationshipListHolds(const NetworkArray<RelationshipInfo>& list, int64_t profileID)
{
    for (const RelationshipInfo& relationship : list) {
        if (relationship.profile.profileId == profileID) return true;
    }
    return false;
}

// The relationship types whose lists decide a request to be invited.
constexpr uint32_t kInvitationIgnoredList = 1;
// Both constants index the array of lists that FindRelationshipLists returns, as RequestStanding
// uses it.
constexpr uint32_t kInvitationFriendList = 3;

} // namespace

// ------------------------------------------------------------ extending

void WorldwideInvitationService::ExtendInvitation(int32_t invitationType, int64_t gatheringID, int64_t inviteeID,
                                                  WideString gatheringPassword, int32_t userValue)
{
    NetworkManagerInternal* manager = InvitationManager();
    if (manager == nullptr) return;
    ExtendInvitationInfo info;
    info.invitation.invitationType = invitationType;
    info.invitation.gatheringID = gatheringID;
    LocalProfileInfo local;
    manager->GetAccountService().GetLocalProfile(local);
    info.invitation.inviter = local.profile;
    // A profile the cache does not hold yet is fetched; until then the
    // invitee stays unknown and the validation refuses the invitation.
    ProfileInfo invitee;
    invitee.profileId = inviteeID;
    if (manager->GetAccountService().LookupCachedProfile(invitee) && invitee.profileId == inviteeID)
        info.invitation.invitee = invitee;
    info.invitation.gatheringPassword = gatheringPassword;
    // The expiry in Run counts from this moment, not from when the server accepts the invitation.
    info.invitation.time = GetWallSeconds();
    info.invitation.userValue = userValue;
    // The job holds its own copy of the record. Nothing is on the sent list yet; the validation
    // step puts it there.
    manager->GetCallDriver().AddOwnedJob(OwningPtr<AsyncJob>(new ValidateExtendInvitationAsync(*this, info)));
}

bool WorldwideInvitationService::CheckWithParty(int64_t sessionID, int64_t gatheringID, int64_t inviteeID,
                                                const WideString& password) const
{
    // An empty function tests false, so without a replacement the question goes to the party
    // service, and without a manager the answer is no.
    if (m_check) return m_check(sessionID, gatheringID, inviteeID, password);
    NetworkManagerInternal* manager = InvitationManager();
    return manager != nullptr &&
           manager->GetPartyService().CheckInvitation(sessionID, gatheringID, inviteeID, password);
}

// Decides whether the invitation may go out. Acceptance appends it to the sent list and queues the
// web call; refusal goes straight to the completion handler, so the game gets an event in both
// cases.
void WorldwideInvitationService::ValidateExtendInvitation(ExtendInvitationInfo& info)
{
    NetworkManagerInternal* manager = InvitationManager();
    const InvitationInfo& invitation = info.invitation;
    // An invitee of -1 is one that ExtendInvitation did not find in the profile cache. The manager
    // is tested in the same condition because the cases below dereference it.
    bool accepted = manager != nullptr && invitation.invitee.profileId != -1;
    if (accepted) {
        switch (invitation.invitationType) {
        case kInvitationTypeMatch: {
            // A match invitation needs an open session; with -1 the party is not even asked. The
            // session checked is the current match's, while the gathering is the one the caller
            // named.
            const int64_t session = manager->GetMatchInterface().GetSessionID();
            accepted = session != -1 && CheckWithParty(session, invitation.gatheringID, invitation.invitee.profileId,
                                                       invitation.gatheringPassword);
            break;
        }
        case kInvitationTypeAutomatchParty: break;
        // A request to be invited names no gathering, since the one who answers chooses it; any ID
        // other than -1 is refused.
        case kInvitationTypeRequestInvite: accepted = invitation.gatheringID == -1; break;
        case kInvitationTypePartySession:
            // For a party session the gathering is itself the session, so the same ID is passed
            // for both.
            accepted = CheckWithParty(invitation.gatheringID, invitation.gatheringID, invitation.invitee.profileId,
                                      invitation.gatheringPassword);
            break;
        default: accepted = false; break;
        }
    }
    // One outstanding invitation per type and invitee. This keeps the key unique in the sent list,
    // which the lookups by type and profile rely on, as they stop at the first match.
    if (accepted &&
        FindInvitation(extendedInvitations, invitation.invitationType, invitation.invitee.profileId, true) != nullptr) {
        accepted = false;
    }
    if (!accepted) {
        info.resultCode = kResultRefused;
        OnExtendInvitationComplete(info);
        return;
    }
    // The entry goes on the list before the call is queued, because the completion handler reports
    // failure for an invitation it cannot find there.
    extendedInvitations.PushBack(invitation);
    manager->GetCallDriver().AddOwnedJob(CreateExtendInvitationJob(info));
}

OwningPtr<AsyncJob> WorldwideInvitationService::CreateExtendInvitationJob(const ExtendInvitationInfo& info)
{
    return OwningPtr<AsyncJob>(new WorldwideExtendInvitationAsync(*this, info));
}

void WorldwideInvitationService::OnExtendInvitationComplete(ExtendInvitationInfo& info)
{
    const int32_t type = info.invitation.invitationType;
    const int64_t invitee = info.invitation.invitee.profileId;
    // A refusal takes an earlier invitation of the same type to the same
    // profile off the list too: the game sees one outcome for the pair.
    if (info.result != kInvitationResultOK) {
        RemoveFirstInvitation(extendedInvitations,
                              [&](const InvitationInfo& held) { return InvitationMatches(held, type, invitee, true); });
    }
    // The entry can vanish while the call is out, for example when the invitee's reply
    // notification removes it. A successful call is then still reported as failed.
    if (FindInvitation(extendedInvitations, type, invitee, true) == nullptr) info.result = kInvitationResultFailed;
    Listener::PostEvent(ExtendInvitationEvent(info));
}

// --------------------------------------------------- withdrawing, answering

void WorldwideInvitationService::CancelInvitation(int32_t invitationType, int64_t inviteeID)
{
    NetworkManagerInternal* manager = InvitationManager();
    if (manager == nullptr) return;
    CancelInvitationInfo info;
    if (const InvitationInfo* found = FindInvitation(extendedInvitations, invitationType, inviteeID, true)) {
        info.invitation = *found;
        manager->GetCallDriver().AddOwnedJob(OwningPtr<AsyncJob>(new WorldwideCancelInvitationAsync(*this, info)));
        return;
    }
    // With no entry found, the record carries just the type and profile asked for, so the failure
    // event can still be matched to the request.
    info.invitation.invitationType = invitationType;
    info.invitation.invitee.profileId = inviteeID;
    info.result = kInvitationResultFailed;
    manager->GetCallDriver().AddOwnedJob(OwningPtr<AsyncJob>(new CancelInvitationFailureAsync(*this, info)));
}

// Narrows every result other than OK to one failure value and leaves the list alone in that case.
void WorldwideInvitationService::OnCancelInvitationComplete(CancelInvitationInfo& info)
{
    if (info.result != kInvitationResultOK) {
        info.result = kInvitationResultFailed;
    } else {
        const InvitationInfo& asked = info.invitation;
        // The gathering is compared too. If the entry was replaced during the call, say gathering
        // 10 by gathering 11 for the same profile, the newer one stays and the result becomes a
        // failure.
        const bool removed = RemoveFirstInvitation(extendedInvitations, [&](const InvitationInfo& held) {
            return InvitationMatches(held, asked.invitationType, asked.invitee.profileId, true) &&
                   held.gatheringID == asked.gatheringID;
        });
        if (!removed) info.result = kInvitationResultFailed;
    }
    Listener::PostEvent(CancelInvitationEvent(info));
}

// The counterpart of CancelInvitation for the received list, searched by inviter. The reply value
// is passed on unchecked, and the entry remains until the server has taken the answer.
void WorldwideInvitationService::ReplyToInvitation(int32_t invitationType, int64_t inviterID, int32_t reply)
{
    NetworkManagerInternal* manager = InvitationManager();
    if (manager == nullptr) return;
    ReplyToInvitationInfo info;
    info.invitationReply = reply;
    if (const InvitationInfo* found = FindInvitation(receivedInvitations, invitationType, inviterID, false)) {
        info.invitation = *found;
        manager->GetCallDriver().AddOwnedJob(OwningPtr<AsyncJob>(new WorldwideReplyToInvitationAsync(*this, info)));
        return;
    }
    info.invitation.invitationType = invitationType;
    info.invitation.inviter.profileId = inviterID;
    info.result = kInvitationResultFailed;
    manager->GetCallDriver().AddOwnedJob(OwningPtr<AsyncJob>(new ReplyToInvitationFailureAsync(*this, info)));
}

void WorldwideInvitationService::OnReplyToInvitationComplete(ReplyToInvitationInfo& info)
{
    if (info.result != kInvitationResultOK) {
        info.result = kInvitationResultFailed;
    } else {
        const InvitationInfo& asked = info.invitation;
        // The received entry may already be gone, for instance because the inviter withdrew it
        // during the call; the answer then counts as failed although the server took it.
        const bool removed = RemoveFirstInvitation(receivedInvitations, [&](const InvitationInfo& held) {
            return InvitationMatches(held, asked.invitationType, asked.inviter.profileId, false) &&
                   held.gatheringID == asked.gatheringID;
        });
        if (!removed) info.result = kInvitationResultFailed;
    }
    Listener::PostEvent(ReplyToInvitationEvent(info));
}

// Hands out a copy of the whole list in sending order, so the caller may keep it while the service
// changes its own. The number passed in does not filter anything.
bool WorldwideInvitationService::GetExtendedInvitations(int32_t, NetworkArray<InvitationInfo>& out) const
{
    out = extendedInvitations;
    return true;
}

bool WorldwideInvitationService::GetReceivedInvitations(int32_t, NetworkArray<InvitationInfo>& out) const
{
    out = receivedInvitations;
    return true;
}

void WorldwideInvitationService::CancelInvitationsOfType(int32_t type)
{
    // CancelInvitation only queues jobs; the list stays as it is meanwhile.
    for (const InvitationInfo& invitation : extendedInvitations) {
        if (invitation.invitationType == type && !InvitationCancelPending(invitation))
            CancelInvitation(type, invitation.invitee.profileId);
    }
}

// Covers every invitation type that points at the gathering. As CancelInvitation finds its entry
// by type and profile, it relies on that pair being unique in the list.
void WorldwideInvitationService::CancelInvitationsOfGathering(int64_t gatheringID)
{
    for (const InvitationInfo& invitation : extendedInvitations) {
        if (invitation.gatheringID == gatheringID && !InvitationCancelPending(invitation))
            CancelInvitation(invitation.invitationType, invitation.invitee.profileId);
    }
}

bool WorldwideInvitationService::Run()
{
    const int64_t now = GetWallSeconds();
    for (InvitationInfo& invitation : extendedInvitations) {
        // An invitation stamped 100 is skipped at 129, since 130 is greater than 129, and
        // withdrawn at 130.
        if (invitation.time + kExpirySeconds > now) continue;
        CancelInvitation(invitation.invitationType, invitation.invitee.profileId);
        // Without the new stamp each following step would queue another withdrawal while the first
        // is still running. Stamped 130, the entry comes due again at 160 if it is still listed.
        invitation.time = now;
    }
    return true;
}

// ------------------------------------------------------------ receiving

void WorldwideInvitationService::OnExtendInvitationNotification(int32_t invitationType, int64_t inviterID,
                                                                int64_t gatheringID,
                                                                const WideString& gatheringPassword)
{
    NetworkManagerInternal* manager = InvitationManager();
    if (manager == nullptr) return;
    WorldwideAccountService& account = manager->GetAccountService();
    // Whoever invites is online.
    account.GetUserStatusCache().SetOffline(inviterID, false);
    LocalProfileInfo local;
    // Without a signed-in profile there is no invitee to record and the notification is dropped,
    // though the inviter has already been marked online.
    if (!account.GetLocalProfile(local)) return;
    ExtendInvitationInfo info;
    info.invitation.invitationType = invitationType;
    info.invitation.inviter.profileId = inviterID;
    info.invitation.gatheringID = gatheringID;
    info.invitation.gatheringPassword = gatheringPassword;
    info.invitation.time = GetWallSeconds();
    info.invitation.invitee = local.profile;
    // The inviter is known only by ID here. The job fetches what is lacking and then calls
    // AddReceivedInvitation, so the received list does not change yet.
    manager->GetCallDriver().AddOwnedJob(OwningPtr<AsyncJob>(new ExtendInvitationNotificationAsync(*this, info)));
}

// Without a manager, a local profile or loaded lists the answer is 0, which treats the inviter as
// a stranger.
int32_t WorldwideInvitationService::RequestStanding(int64_t inviterID) const
{
    NetworkManagerInternal* manager = InvitationManager();
    LocalProfileInfo local;
    if (manager == nullptr || !manager->GetAccountService().GetLocalProfile(local)) return 0;
    const auto* lists = manager->GetRelationshipService().FindRelationshipLists(local.profile.profileId);
    if (lists == nullptr) return 0;
    // The ignore list is asked first, so a profile on both lists counts as ignored.
    if (RelationshipListHolds((*lists)[kInvitationIgnoredList], inviterID)) return -1;
    return RelationshipListHolds((*lists)[kInvitationFriendList], inviterID) ? 1 : 0;
}

// Files a completed invitation and either tells the game or, for a request to be invited, may
// answer it directly. Requests answered here return before the received event is posted.
void WorldwideInvitationService::AddReceivedInvitation(ExtendInvitationInfo& info)
{
    const InvitationInfo& invitation = info.invitation;
    const int64_t inviterID = invitation.inviter.profileId;
    // A second invitation of the same type from the same profile is dropped without an event while
    // the first is listed, even when it names another gathering.
    if (FindInvitation(receivedInvitations, invitation.invitationType, inviterID, false) != nullptr) return;
    if (invitation.invitationType == kInvitationTypeRequestInvite) {
        const int32_t standing = RequestStanding(inviterID);
        // An ignored profile learns nothing of this client, not even a no.
        if (standing < 0) return;
        // The request must be listed before ReplyToInvitation is called below; that method
        // searches this list and would otherwise queue the failure job instead of an answer.
        receivedInvitations.PushBack(invitation);
        NetworkManagerInternal* manager = InvitationManager();
        MatchInterface* match = manager != nullptr ? &manager->GetMatchInterface() : nullptr;
        // Only a friend is let into the current match; anyone else hears
        // what they would hear with no match open.
        if (standing == 0 || match == nullptr || !match->IsConnected()) {
            ReplyToInvitation(kInvitationTypeRequestInvite, inviterID, kInvitationReplyNoMatch);
            return;
        }
        MatchInfo current;
        match->GetMatchInfo(current);
        // A friend's request is granted without asking the player only when the match has no
        // password, so the invitation sent in answer carries an empty one.
        if (current.password.IsEmpty()) {
            // This invitation passes through the same validation as one from the game, so it can
            // still be refused after the reply below has been queued.
            ExtendInvitation(kInvitationTypeMatch, match->GetSessionID(), inviterID, WideString(),
                             kInvitationUserValueAnswer);
            ReplyToInvitation(kInvitationTypeRequestInvite, inviterID, kInvitationReplyInvited);
            return;
        }
        // A match with a password: the player decides.
    } else {
        receivedInvitations.PushBack(invitation);
    }
    info.result = kInvitationResultOK;
    Listener::PostEvent(ExtendInvitationReceivedEvent(info));
}

void WorldwideInvitationService::OnCancelInvitationNotification(int32_t invitationType, int64_t inviterID)
{
    CancelInvitationInfo info;
    // The predicate copies the record as it matches, because the event needs the full invitation
    // and the entry is erased right afterwards.
    const bool removed = RemoveFirstInvitation(receivedInvitations, [&](const InvitationInfo& held) {
        if (!InvitationMatches(held, invitationType, inviterID, false)) return false;
        info.invitation = held;
        return true;
    });
    if (!removed) {
        // Happens when the invitation was dropped on arrival, already answered, or is still
        // waiting in its notification job. Only the low 32 bits of the profile ID are printed:
        // 4294967301 shows as 5.
        NetworkLog("OnCancelInvitationNotification - received unmatched cancel invitation with details type:%d "
                   "inviterProfileID:%d",
                   static_cast<int>(invitationType), static_cast<int>(static_cast<int32_t>(inviterID)));
        return;
    }
    info.result = kInvitationResultOK;
    Listener::PostEvent(CancelInvitationReceivedEvent(info));
}

void WorldwideInvitationService::OnReplyToInvitationNotification(int32_t invitationType, int64_t inviteeID,
                                                                 int32_t reply)
{
    ReplyToInvitationInfo info;
    // An answer of any kind ends the invitation, so the entry leaves the sent list whatever the
    // reply value is. It no longer expires, and the same profile can be invited again.
    const bool removed = RemoveFirstInvitation(extendedInvitations, [&](const InvitationInfo& held) {
        if (!InvitationMatches(held, invitationType, inviteeID, true)) return false;
        info.invitation = held;
        return true;
    });
    if (!removed) {
        NetworkLog("OnReplyToInvitationNotification - reply from unmatched invitation with details type:%d "
                   "inviteeProfileID:%d",
                   static_cast<int>(invitationType), static_cast<int>(static_cast<int32_t>(inviteeID)));
        return;
    }
    info.invitationReply = reply;
    info.result = kInvitationResultOK;
    Listener::PostEvent(ReplyToInvitationReceivedEvent(info));
}

// ---------------------------------------------------- platform invitation

int32_t WorldwideInvitationService::PlatformInvitationAccepted(int64_t platformLobbyID)
{
    NetworkManagerInternal* manager = InvitationManager();
    if (manager == nullptr) return -1;
    HttpURLBuilder request;
    BuildPlatformInvitationAcceptedRequest(platformLobbyID, request);
    PlatformInvitationAcceptedEvent::Info info;
    info.platformLobbyID = platformLobbyID;
    auto* job = new WorldwidePlatformInvitationAccepted(info, request);
    // The ID is read while the job is still held here, because the next line gives ownership to
    // the driver. The caller gets this ID back, or -1 when there is no manager.
    const int32_t id = job->GetJobID();
    manager->GetCallDriver().AddOwnedJob(OwningPtr<AsyncJob>(job));
    return id;
}

} // namespace Corvex
