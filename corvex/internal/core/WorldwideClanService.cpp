/*
 * Carries out clan operations for the signed-in player and keeps the local clan and the open
 * offers. An operation checks the local profile first, then either posts a refusal event or starts
 * a call; the completions and the server's notifications change the stored state. Membership is
 * held in several places: m_localClan, the clan ID in the account service and the clan
 * relationships, so joining and leaving have to update them together. Offers are stored per
 * recipient. Refusal codes belong to their operation: 5 means no clan in OfferMembershipInternal
 * but nobody signed in for AcceptOffer.
 */
#include "corvex/internal/core/WorldwideClanService.h"

#include "corvex/internal/core/ChatText.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/PostEventAsync.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/WorldwideRelationshipService.h"

namespace Corvex {

namespace {

// The call's code when its reply finds nobody signed in any more.
constexpr int32_t kClanSignedOutMeanwhile = -6;

NetworkManagerInternal* ClanManager()
{
    return static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
}

// False without a manager or a signed-in profile.
bool ClanLocalProfile(LocalProfileInfo& out)
{
    // Cleared before the manager is tested, so a caller that goes on after a failure does not read
    // an old profile.
    out.Clear();
    NetworkManagerInternal* manager = ClanManager();
    return manager != nullptr && manager->GetAccountService().GetLocalProfile(out);
}

// Without a manager the event is dropped silently, as there is no dispatcher to send it through.
void DispatchClanEvent(const Event& event)
{
    if (NetworkManagerInternal* manager = ClanManager()) manager->GetEventDispatcher().Dispatch(event);
}

// Reports a refusal through the same event type a server reply uses, so listeners handle both in
// one place. -1 is returned when there is no manager, and then no event is posted.
template <typename E>
int32_t RefuseClanOperation(const char* operation, typename E::Info& info, int32_t result)
{
    NetworkManagerInternal* manager = ClanManager();
    if (manager == nullptr) return -1;
    info.result = result;
    return PostResultEvent<E>(manager->GetCallDriver(), operation, info);
}

// Job has to be constructible from the info and the request. The driver becomes its owner, and
// info travels along to become the event of the completed call.
template <typename Job, typename Info>
int32_t StartClanJob(const Info& info, const HttpURLBuilder& builder)
{
    NetworkManagerInternal* manager = ClanManager();
    if (manager == nullptr) return -1;
    return manager->GetCallDriver().AddOwnedJob(OwningPtr<AsyncJob>(new Job(info, builder)));
}

HttpURLBuilder ClanRequest(const char* action)
{
    HttpURLBuilder builder;
    // NarrowString is needed because two plain character pointers cannot be joined with +. An
    // action of "leave" gives "/game/clan/leave".
    builder.SetPath(NarrowString("/game/clan/") + action);
    return builder;
}

// The completions look the service up again when the reply arrives instead of keeping a pointer,
// since the manager may be gone by then.
WorldwideClanService* ClanServiceOf()
{
    NetworkManagerInternal* manager = ClanManager();
    return manager != nullptr ? &manager->GetClanService() : nullptr;
}

void StoreClanProfile(const ProfileInfo& profile)
{
    if (NetworkManagerInternal* manager = ClanManager())
        UpdateProfileCaches(manager->GetAccountService().GetProfileInfoByIDCache(), profile);
}

// Only U+0020 counts as white space here.
WideString TrimClanText(const WideString& text)
{
    const char16_t* units = text.c_str();
    // The text kept is the range from begin up to but not including end. For "  hi " the first
    // loop stops at 2 and the second at 4, so two units are copied from index 2. For a text of
    // spaces alone begin reaches end, and the result is empty.
    uint32_t begin = 0;
    uint32_t end = text.Length();
    while (begin < end && units[begin] == u' ') ++begin;
    while (end > begin && units[end - 1] == u' ') --end;
    return WideString(units + begin, end - begin);
}

WideString FilterClanText(const WideString& text)
{
    NetworkManagerInternal* manager = ClanManager();
    // With the filter off, or without a manager, the text is returned unchanged.
    if (manager == nullptr || !manager->GetChatInterface().IsFilterEnabled()) return text;
    WideString filtered;
    manager->GetChatInterface().FilterText(text, filtered);
    return filtered;
}

} // namespace

// --- the queries ------------------------------------------------------------------

bool WorldwideClanService::GetClanInfo(ClanInfo& out)
{
    out.Clear();
    // The cast leaves out the member list, which GetClanMembers supplies. There is no sign-in
    // check, so a caller has to look at the record to tell whether there is a clan.
    out = static_cast<const ClanInfo&>(m_localClan);
    return true;
}

bool WorldwideClanService::GetClanMembers(NetworkArray<ClanMemberInfo>& out)
{
    out.Clear();
    LocalProfileInfo local;
    if (!ClanLocalProfile(local)) return false;
    // Being in no clan counts as success with an empty list; false is kept for nobody being signed
    // in.
    if (local.clanID == -1) return true;
    out = m_localClan.members;
    NetworkManagerInternal* manager = ClanManager();
    for (ClanMemberInfo& member : out) {
        ProfileInfo cached;
        // The profile cache may be newer than the member list, so its profile is preferred. The ID
        // is compared as well, so that a blank or different record cannot replace a member;
        // members without a cached profile keep the stored one.
        if (manager->GetAccountService().GetProfileInfoByID(member.profile.profileId, cached) &&
            cached.profileId == member.profile.profileId) {
            member.profile = cached;
        }
    }
    return true;
}

bool WorldwideClanService::GetOffers(NetworkArray<ClanOfferInfo>& out)
{
    out.Clear();
    LocalProfileInfo local;
    if (!ClanLocalProfile(local)) return false;
    // Indexing creates an empty list for a player who has no offers yet, so that case needs no
    // check.
    out = m_offers[local.profile.profileId];
    return true;
}

// Gathers the offers of every recipient in the map, where GetOffers returns just those of the
// signed-in player.
NetworkArray<ClanOfferInfo> WorldwideClanService::GetPendingOffers() const
{
    NetworkArray<ClanOfferInfo> out;
    for (const auto& [recipient, offers] : m_offers) {
        for (const ClanOfferInfo& offer : offers) out.PushBack(offer);
    }
    return out;
}

// --- the operations ----------------------------------------------------------------

int32_t WorldwideClanService::OfferMembership(const WideString& targetName)
{
    return OfferMembershipInternal(-1, targetName);
}

int32_t WorldwideClanService::OfferMembership(int64_t targetID)
{
    return OfferMembershipInternal(targetID, WideString());
}

// The order of the checks decides which code is reported: 7 for nobody signed in, then 5 for no
// clan, then 3 for neither an ID nor a name.
int32_t WorldwideClanService::OfferMembershipInternal(int64_t targetID, const WideString& targetName)
{
    ClanOfferMembershipEvent::Info info;
    LocalProfileInfo local;
    const char* name = "Corvex::WorldwideClanService::OfferMembershipInternal";
    if (!ClanLocalProfile(local)) return RefuseClanOperation<ClanOfferMembershipEvent>(name, info, 7);
    if (local.clanID == -1) return RefuseClanOperation<ClanOfferMembershipEvent>(name, info, 5);
    if (targetID == -1 && targetName.IsEmpty()) return RefuseClanOperation<ClanOfferMembershipEvent>(name, info, 3);
    HttpURLBuilder builder = ClanRequest("invite");
    // Both target fields are sent in either case: a name alone goes with an ID of -1, an ID alone
    // with an empty name.
    builder.SetParamInt64("targetprofileid", targetID); // the whole ID: a cut one names another profile
    builder.SetParamWString("targetprofilename", targetName);
    builder.SetParamInt64("listid", local.clanID);
    return StartClanJob<WorldwideOfferMembershipAsync>(info, builder);
}

int32_t WorldwideClanService::AcceptOffer(int64_t clanID)
{
    ClanAcceptOfferEvent::Info info;
    LocalProfileInfo local;
    const char* name = "Corvex::WorldwideClanService::AcceptOffer";
    if (!ClanLocalProfile(local)) return RefuseClanOperation<ClanAcceptOfferEvent>(name, info, 5);
    // A player who already belongs to a clan cannot accept another offer; OnAcceptOfferCompleted
    // relies on this when it drops the remaining offers.
    if (local.clanID != -1) return RefuseClanOperation<ClanAcceptOfferEvent>(name, info, 3);
    if (clanID == -1) return RefuseClanOperation<ClanAcceptOfferEvent>(name, info, 4);
    HttpURLBuilder builder = ClanRequest("acceptInvite");
    builder.SetParamInt64("listid", clanID);
    info.clan.clanID = clanID; // a refusal whose reply leaves the clan out still names the offer
    return StartClanJob<WorldwideAcceptOfferAsync>(info, builder);
}

int32_t WorldwideClanService::DeclineOffer(int64_t clanID)
{
    ClanDeclineOfferEvent::Info info;
    LocalProfileInfo local;
    const char* name = "Corvex::WorldwideClanService::DeclineOffer";
    if (!ClanLocalProfile(local)) return RefuseClanOperation<ClanDeclineOfferEvent>(name, info, 3);
    ClanOfferInfo offer;
    // Only an offer held for the signed-in player can be declined, so an unknown clan ID is
    // refused with 1 and no request is sent.
    if (!FindOffer(clanID, offer)) return RefuseClanOperation<ClanDeclineOfferEvent>(name, info, 1);
    // The clan is placed in the event now because OnDeclineOfferCompleted uses its ID to find the
    // offer to remove.
    info.clan = offer.clan;
    HttpURLBuilder builder = ClanRequest("declineInvite");
    builder.SetParamInt64("listid", offer.clan.clanID);
    return StartClanJob<WorldwideDeclineOfferAsync>(info, builder);
}

int32_t WorldwideClanService::Leave()
{
    ClanLeaveEvent::Info info;
    LocalProfileInfo local;
    const char* name = "Corvex::WorldwideClanService::Leave";
    if (!ClanLocalProfile(local)) return RefuseClanOperation<ClanLeaveEvent>(name, info, 3);
    if (local.clanID == -1) return RefuseClanOperation<ClanLeaveEvent>(name, info, 1);
    HttpURLBuilder builder = ClanRequest("leave");
    builder.SetParamInt64("listid", local.clanID);
    // Noted before the call, because the completion may clear the local clan and the event should
    // still say which one was left.
    info.clan.clanID = local.clanID;
    return StartClanJob<WorldwideLeaveAsync>(info, builder);
}

int32_t WorldwideClanService::Disband()
{
    ClanDisbandEvent::Info info;
    LocalProfileInfo local;
    if (!ClanLocalProfile(local)) {
        return RefuseClanOperation<ClanDisbandEvent>("Corvex::WorldwideClanService::Disband", info, 3);
    }
    HttpURLBuilder builder = ClanRequest("disband");
    builder.SetParamInt64("listid", local.clanID); // -1 without a clan: the service answers
    info.clan.clanID = local.clanID;
    return StartClanJob<WorldwideClanDisbandAsync>(info, builder);
}

// Checks the sign-in, then the clan, then the target. A successful reply does not touch the member
// list; RemoveMember does that once OnMemberUpdate reports the removal.
int32_t WorldwideClanService::KickMember(int64_t profileID)
{
    ClanKickMemberEvent::Info info;
    LocalProfileInfo local;
    const char* name = "Corvex::WorldwideClanService::KickMember";
    if (!ClanLocalProfile(local)) return RefuseClanOperation<ClanKickMemberEvent>(name, info, 5);
    if (local.clanID == -1) return RefuseClanOperation<ClanKickMemberEvent>(name, info, 3);
    if (profileID == -1) return RefuseClanOperation<ClanKickMemberEvent>(name, info, 1);
    HttpURLBuilder builder = ClanRequest("kickMember");
    builder.SetParamInt64("listid", local.clanID);
    builder.SetParamInt64("kickprofileid", profileID);
    info.clan.clanID = local.clanID;
    info.kickedProfileID = profileID;
    return StartClanJob<WorldwideKickMemberAsync>(info, builder);
}

int32_t WorldwideClanService::SetRank(int64_t profileID, int32_t rank)
{
    ClanSetLevelEvent::Info info;
    LocalProfileInfo local;
    const char* name = "Corvex::WorldwideClanService::SetRank";
    // Both conditions share code 2, so the event does not tell a signed-out player from one
    // without a clan. The rank is passed on without a range check here.
    if (!ClanLocalProfile(local) || local.clanID == -1) return RefuseClanOperation<ClanSetLevelEvent>(name, info, 2);
    HttpURLBuilder builder = ClanRequest("changeMemberRank");
    builder.SetParamInt64("listid", local.clanID);
    builder.SetParamInt64("changedplayerid", profileID);
    builder.SetParamInt("newrank", rank);
    return StartClanJob<WorldwideSetLevelAsync>(info, builder);
}

int32_t WorldwideClanService::Create(WideString name, WideString description, int32_t categoryID, int32_t costID,
                                     int32_t cost, int64_t paymentItem)
{
    ClanCreateEvent::Info info;
    LocalProfileInfo local;
    const char* operation = "Corvex::WorldwideClanService::Create";
    if (!ClanLocalProfile(local)) return RefuseClanOperation<ClanCreateEvent>(operation, info, 9);
    if (local.clanID != -1) return RefuseClanOperation<ClanCreateEvent>(operation, info, 3);
    HttpURLBuilder builder = ClanRequest("create");
    builder.SetParamWString("name", name);
    builder.SetParamWString("description", description);
    builder.SetParamInt("categoryid", categoryID);
    builder.SetParamInt("costid", costID);
    builder.SetParamInt("cost", cost);
    builder.SetParamInt64("paymentitem", paymentItem);
    // The event repeats what was asked for. The clan's ID is still unknown at this point, and the
    // completion stores it once the call has succeeded.
    info.clan.name = name;
    info.clan.description = description;
    info.clan.categoryID = categoryID;
    return StartClanJob<WorldwideClanCreateAsync>(info, builder);
}

int32_t WorldwideClanService::TransferLeadership(int64_t profileID)
{
    (void)profileID;
    ClanTransferLeadershipEvent::Info info;
    LocalProfileInfo local;
    const char* name = "Corvex::WorldwideClanService::TransferLeadership";
    if (!ClanLocalProfile(local)) return RefuseClanOperation<ClanTransferLeadershipEvent>(name, info, 2);
    if (local.clanID == -1) return RefuseClanOperation<ClanTransferLeadershipEvent>(name, info, 3);
    return -1;
}

int32_t WorldwideClanService::SendText(const WideString& text)
{
    ClanSendTextEvent::Info info;
    // Message and clan are set before the checks, so that a refusal event also shows which text
    // was turned down.
    info.message = text;
    LocalProfileInfo local;
    const bool signedIn = ClanLocalProfile(local);
    info.clanID = signedIn ? local.clanID : -1;
    const char* name = "Corvex::WorldwideClanService::SendText";
    if (!signedIn) return RefuseClanOperation<ClanSendTextEvent>(name, info, 4);
    if (local.clanID == -1) return RefuseClanOperation<ClanSendTextEvent>(name, info, 2);
    // Trimming comes before the empty test, so a line of spaces alone is refused with 5 instead of
    // being sent.
    const WideString trimmed = TrimClanText(text);
    if (trimmed.IsEmpty()) return RefuseClanOperation<ClanSendTextEvent>(name, info, 5);
    HttpURLBuilder builder = ClanRequest("sendText");
    // The request carries the trimmed and filtered text, while the event keeps the text as it was
    // typed.
    builder.SetParamWString("message", FilterClanText(trimmed));
    builder.SetParamInt64("listid", local.clanID);
    return StartClanJob<WorldwideClanSendTextAsync>(info, builder);
}

// --- the completions ---------------------------------------------------------------

bool WorldwideOfferMembershipAsync::OnCallComplete(bool)
{
    // Nothing local changes on this reply, nor on those of the three completions that follow. The
    // member list is altered when OnMemberUpdate brings the change.
    return true;
}
bool WorldwideKickMemberAsync::OnCallComplete(bool)
{
    return true;
}
bool WorldwideSetLevelAsync::OnCallComplete(bool)
{
    return true;
}
bool WorldwideClanSendTextAsync::OnCallComplete(bool)
{
    return true;
}

bool WorldwideAcceptOfferAsync::OnCallComplete(bool)
{
    // The info is passed by reference, so the service can write a result code into the event
    // itself.
    if (WorldwideClanService* service = ClanServiceOf()) service->OnAcceptOfferCompleted(m_event.info);
    return true;
}

bool WorldwideDeclineOfferAsync::OnCallComplete(bool)
{
    if (WorldwideClanService* service = ClanServiceOf()) service->OnDeclineOfferCompleted(m_event.info);
    return true;
}

bool WorldwideLeaveAsync::OnCallComplete(bool)
{
    const int32_t result = m_event.info.result;
    // The codes 0 to 2 drop the local clan; a negative or higher one keeps it. Code 1 is also what
    // Leave posts for a player in no clan, where clearing loses nothing.
    if (result >= 0 && result <= 2) {
        if (WorldwideClanService* service = ClanServiceOf()) service->ClearLocalClan();
    }
    return true;
}

bool WorldwideClanDisbandAsync::OnCallComplete(bool)
{
    const int32_t result = m_event.info.result;
    // The range is narrower than for leaving: a result of 2 keeps the clan here.
    if (result == 0 || result == 1) {
        if (WorldwideClanService* service = ClanServiceOf()) service->ClearLocalClan();
    }
    return true;
}

bool WorldwideClanCreateAsync::OnCallComplete(bool)
{
    ClanCreateEvent::Info& info = m_event.info;
    NetworkManagerInternal* manager = ClanManager();
    if (info.result == 0 && manager != nullptr) {
        // Both steps are needed. The operations test the clan ID held by the account service,
        // while GetClanInfo reads m_localClan; with only one of them set the two would disagree.
        manager->GetAccountService().SetProfileClanID(info.profile, info.clan.clanID);
        manager->GetClanService().SetLocalClan(info.clan);
    }
    return true;
}

void WorldwideClanService::OnAcceptOfferCompleted(ClanAcceptOfferEvent::Info& info)
{
    LocalProfileInfo local;
    NetworkManagerInternal* manager = ClanManager();
    if (!ClanLocalProfile(local)) {
        // The player signed out while the call was running, so there is nobody to apply the result
        // to. The stored state stays as it is and only the event records why.
        info.resultCode = kClanSignedOutMeanwhile;
        return;
    }
    if (info.result != 0) {
        // Any refusal removes the offer. AcceptOffer put the clan ID in the info beforehand, so
        // the right one is found even if the reply left the clan out.
        RemoveOffer(local.profile.profileId, info.clan.clanID);
        return;
    }
    // The new list replaces any clan relationships held before, so none from an earlier clan
    // remain.
    NetworkArray<RelationshipInfo> relationships;
    BuildClanRelationships(info.clan, info.profile.profileId, relationships);
    manager->GetRelationshipService().GetRelationshipCache().SetRelationshipList(
        WorldwideRelationshipService::RT_ClanMember, info.profile.profileId, relationships);
    manager->GetAccountService().SetProfileClanID(info.profile, info.clan.clanID);
    SetLocalClan(info.clan);
    // All offers go, not just the accepted one, since AcceptOffer refuses a player who is already
    // in a clan.
    m_offers[local.profile.profileId].Clear();
}

void WorldwideClanService::OnDeclineOfferCompleted(ClanDeclineOfferEvent::Info& info)
{
    LocalProfileInfo local;
    if (!ClanLocalProfile(local)) {
        info.resultCode = kClanSignedOutMeanwhile;
        return;
    }
    // A decline the server refused leaves the offer in place, so the player can try again. This
    // differs from a refused accept, which removes it.
    if (info.result == 0) RemoveOffer(local.profile.profileId, info.clan.clanID);
}

// --- the local state ---------------------------------------------------------------

void WorldwideClanService::SetLocalClan(const ClanInfoFull& clan)
{
    // The clan's own data and its members are assigned separately. Both are stored before the
    // manager is tested, so they are kept even without one.
    static_cast<ClanInfo&>(m_localClan) = static_cast<const ClanInfo&>(clan);
    m_localClan.members = clan.members;
    NetworkManagerInternal* manager = ClanManager();
    if (manager == nullptr) return;
    ProfileInfoByIDCache& byID = manager->GetAccountService().GetProfileInfoByIDCache();
    // The members' profiles also go into the shared cache, where GetClanMembers looks for them
    // when it builds its answer.
    for (const ClanMemberInfo& member : clan.members) UpdateProfileCaches(byID, member.profile);
}

// Undoes everything a membership left behind: the account's clan ID, the clan relationships and
// the stored clan. A single event then announces that all relationships of this type are gone.
void WorldwideClanService::ClearLocalClan()
{
    LocalProfileInfo local;
    NetworkManagerInternal* manager = ClanManager();
    const bool signedIn = ClanLocalProfile(local);
    if (signedIn) {
        // Cleared before the profile is handed over with -1, so the clan's name is not passed on
        // with it.
        local.profile.secondWideText.Clear(); // the clan's name the profile carries
        manager->GetAccountService().SetProfileClanID(local.profile, -1);
    }
    // With nobody signed in the owner is -1, and the relationship list and the event are addressed
    // to that ID. The stored clan is cleared all the same.
    const int64_t owner = signedIn ? local.profile.profileId : -1;
    if (manager != nullptr) {
        manager->GetRelationshipService().GetRelationshipCache().SetRelationshipList(
            WorldwideRelationshipService::RT_ClanMember, owner, NetworkArray<RelationshipInfo>());
    }
    m_localClan.Clear();
    ClearRelationshipTypeReceivedEvent::Record dropped;
    dropped.profileID = owner;
    dropped.type = WorldwideRelationshipService::RT_ClanMember;
    // Sent last, so a listener that queries the service from its handler finds the clan already
    // cleared.
    DispatchClanEvent(ClearRelationshipTypeReceivedEvent(dropped));
}

// Keeps at most one offer per clan for each recipient. A newer offer from the same clan takes the
// old one's place and position; one from another clan is added at the end.
void WorldwideClanService::AddOrReplaceOffer(const ClanOfferInfo& offer)
{
    NetworkArray<ClanOfferInfo>& list = m_offers[offer.recipientID];
    for (ClanOfferInfo& held : list) {
        if (held.clan.clanID == offer.clan.clanID) {
            held = offer;
            return;
        }
    }
    list.PushBack(offer);
}

void WorldwideClanService::RemoveOffer(int64_t recipientID, int64_t clanID)
{
    NetworkArray<ClanOfferInfo>& list = m_offers[recipientID];
    for (uint32_t i = 0; i < list.Count(); ++i) {
        if (list[i].clan.clanID == clanID) {
            // Erases just the element at i. Stopping here is enough because AddOrReplaceOffer does
            // not store two offers from one clan.
            list.Erase(list.begin() + i, list.begin() + i + 1);
            return;
        }
    }
}

// Searches the signed-in player's offers alone. On failure out is left cleared, so an earlier
// offer cannot be mistaken for a match.
bool WorldwideClanService::FindOffer(int64_t clanID, ClanOfferInfo& out)
{
    out.Clear();
    LocalProfileInfo local;
    if (!ClanLocalProfile(local)) return false;
    for (const ClanOfferInfo& offer : m_offers[local.profile.profileId]) {
        if (offer.clan.clanID == clanID) {
            out = offer;
            return true;
        }
    }
    return false;
}

// --- the notifications -------------------------------------------------------------

void WorldwideClanService::BuildClanRelationships(const ClanInfoFull& clan, int64_t ownerID,
                                                  NetworkArray<RelationshipInfo>& out)
{
    out.Clear();
    for (const ClanMemberInfo& member : clan.members) {
        // The owner is no relation of their own: for members 1, 2 and 3 and owner 2, the list
        // holds 1 and 3.
        if (member.profile.profileId == ownerID) continue;
        RelationshipInfo record;
        record.ownerProfileID = ownerID;
        record.profile = member.profile;
        record.type = WorldwideRelationshipService::RT_ClanMember;
        // The starting presence is taken from the member's record; later changes come in through
        // OnPresenceMessage.
        record.presence.presenceType = member.profile.status;
        record.presence.presenceText = member.memberText;
        out.PushBack(record);
    }
}

void WorldwideClanService::OnOfferUpdate(const ClanOfferInfo& offer, int32_t kind)
{
    ClanOfferMembershipUpdateReceivedEvent::Info info;
    info.offer = offer;
    info.kind = kind;
    // Kind 1 withdraws the offer and kind 0 adds or replaces it. Any other kind leaves the list
    // alone, but the event is sent in all cases.
    if (kind == 1) {
        RemoveOffer(offer.recipientID, offer.clan.clanID);
    } else if (kind == 0) {
        AddOrReplaceOffer(offer);
    }
    info.result = 0;
    DispatchClanEvent(ClanOfferMembershipUpdateReceivedEvent(info));
}

void WorldwideClanService::OnClanText(const ProfileInfo& sender, int64_t clanID, const WideString& text)
{
    // Text for a clan other than the stored one is dropped before its sender reaches the profile
    // cache.
    if (clanID != m_localClan.clanID) return;
    StoreClanProfile(sender);
    ClanTextReceivedEvent::Info info;
    info.sender = sender;
    // Another player's text: control characters replaced and its length
    // bounded, as every chat line that reaches a widget or a log.
    info.message = FilterClanText(SanitizeIncomingText(text));
    info.clan = static_cast<const ClanInfo&>(m_localClan);
    info.result = 0;
    DispatchClanEvent(ClanTextReceivedEvent(info));
}

void WorldwideClanService::OnClanRemove(const ClanInfo& clan, const ProfileInfo& profile, int64_t recipientID)
{
    ClanDisbandReceivedEvent::Info info;
    info.profile = profile;
    // Taken from the argument and not from m_localClan, which ClearLocalClan wipes before the
    // event is sent.
    info.clan = clan;
    // Removal of the stored clan ends the membership. For any other clan all that can be left here
    // is an offer to the recipient, so that is removed.
    if (clan.clanID == m_localClan.clanID) {
        ClearLocalClan();
    } else {
        RemoveOffer(recipientID, clan.clanID);
    }
    info.result = 0;
    DispatchClanEvent(ClanDisbandReceivedEvent(info));
}

// Applies a member change and then announces it. The event is built on a copy because the call
// below fills in previousMember, the record as it was before the change.
void WorldwideClanService::OnMemberUpdate(const ClanMemberUpdateReceivedEvent::Info& prepared,
                                          const PresenceInfo& presence)
{
    ClanMemberUpdateReceivedEvent::Info info = prepared;
    // Copied before the change is applied: when the removed member is the local player,
    // RemoveMember clears m_localClan and the event could no longer name the clan.
    info.clan = static_cast<const ClanInfo&>(m_localClan);
    const int64_t clanID = prepared.clan.clanID;
    if (clanID != m_localClan.clanID) return;
    // Every kind except kRemoved counts as an update, and UpdateMember also adds a member it does
    // not know yet.
    if (info.kind == ClanMemberUpdateReceivedEvent::Info::kRemoved) {
        RemoveMember(info.member, clanID, info.previousMember);
    } else {
        UpdateMember(info.member, clanID, presence, info.previousMember);
    }
    info.result = 0;
    DispatchClanEvent(ClanMemberUpdateReceivedEvent(info));
}

void WorldwideClanService::UpdateMember(const ClanMemberInfo& member, int64_t clanID, const PresenceInfo& presence,
                                        ClanMemberInfo& previous)
{
    if (clanID != m_localClan.clanID) return;
    NetworkManagerInternal* manager = ClanManager();
    LocalProfileInfo local;
    const bool signedIn = ClanLocalProfile(local);
    // True when the account service agrees with m_localClan about the membership. The account and
    // relationship changes depend on it; the member list is updated either way.
    const bool ours = signedIn && local.clanID == clanID;
    if (ours && member.profile.profileId == local.profile.profileId) {
        manager->GetAccountService().SetProfileClanID(member.profile, clanID);
    }
    StoreClanProfile(member.profile);
    bool found = false;
    for (ClanMemberInfo& held : m_localClan.members) {
        if (held.profile.profileId == member.profile.profileId) {
            // The old record has to be saved before it is overwritten. For a new member nothing is
            // found, previous stays as the caller passed it and the member is appended.
            previous = held;
            held = member;
            found = true;
            break;
        }
    }
    if (!found) m_localClan.members.PushBack(member);
    // A presence type of -1 means the notification carried none, so the relationship is left
    // alone.
    if (ours && presence.presenceType != -1) {
        WorldwideRelationshipService& relationships = manager->GetRelationshipService();
        // The member is first entered as offline, then the real presence is applied as a message.
        // The relationship must exist before OnPresenceMessage can update it.
        PresenceInfo offline;
        offline.presenceType = 0;
        relationships.AddClanMember(local.profile.profileId, member.profile.profileId, offline);
        relationships.OnPresenceMessage(local.profile.profileId, member.profile.profileId, presence);
    }
}

// Removes the member from the list and, when the clan is the player's own, from the relationships
// too. If the player was the one removed, the whole local clan is cleared instead.
void WorldwideClanService::RemoveMember(const ClanMemberInfo& member, int64_t clanID, ClanMemberInfo& previous)
{
    if (clanID != m_localClan.clanID) return;
    NetworkManagerInternal* manager = ClanManager();
    LocalProfileInfo local;
    const bool signedIn = ClanLocalProfile(local);
    const bool ours = signedIn && local.clanID == clanID;
    const bool self = signedIn && member.profile.profileId == local.profile.profileId;
    if (ours && self) manager->GetAccountService().SetProfileClanID(member.profile, -1);
    StoreClanProfile(member.profile);
    for (uint32_t i = 0; i < m_localClan.members.Count(); ++i) {
        if (m_localClan.members[i].profile.profileId == member.profile.profileId) {
            // Copied out before Erase destroys the element; the caller's event shows this record.
            previous = m_localClan.members[i];
            m_localClan.members.Erase(m_localClan.members.begin() + i, m_localClan.members.begin() + i + 1);
            break;
        }
    }
    if (!ours) return;
    // ClearLocalClan already drops all clan relationships and announces it, so removing a single
    // one afterwards would be pointless.
    if (self) {
        ClearLocalClan();
        return;
    }
    RelationshipInfo removed;
    // The event is sent only if a relationship was really removed and its record was filled in; an
    // owner of -1 marks a blank one. This way a member who was not in the cache causes no notice.
    if (manager->GetRelationshipService().GetRelationshipCache().RemoveRelationship(
            local.profile.profileId, member.profile.profileId, WorldwideRelationshipService::RT_ClanMember, &removed) &&
        removed.ownerProfileID != -1) {
        DispatchClanEvent(ClearRelationshipReceivedEvent(removed));
    }
}

} // namespace Corvex
