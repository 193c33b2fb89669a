// The relationship service's side of what other profiles do: presence that
// arrives from the server and the handlers of the relationship
// notifications.
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/WorldwideRelationshipService.h"

namespace Corvex {

namespace {

// The downcast is unchecked, and the instance may be null, so each caller here tests the pointer
// before using it.
NetworkManagerInternal* RelationshipNoticeManager()
{
    return static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
}

// Without a manager the event is dropped and the caller is not told.
void DispatchRelationshipNotice(const Event& event)
{
    if (NetworkManagerInternal* manager = RelationshipNoticeManager()) manager->GetEventDispatcher().Dispatch(event);
}

// Cleared to ID -1, then the by-ID cache's copy when it holds one (a
// missing one is queued for later).
void FillRelationshipNoticeProfile(ProfileInfo& profile, int64_t profileId)
{
    RecordForms::ResetProfile(profile);
    NetworkManagerInternal* manager = RelationshipNoticeManager();
    ProfileInfo cached;
    // A hit counts only when the copy carries the ID asked for; otherwise the profile stays in its
    // reset form.
    if (manager != nullptr && manager->GetAccountService().GetProfileInfoByID(profileId, cached) &&
        cached.profileId == profileId) {
        profile = cached;
    }
}

// Unlike the fill above, this starts from the ID already in the record and keeps the record's
// contents; ID -1 names no profile and is not looked up.
void RefreshRelationshipNoticeProfile(ProfileInfo& profile)
{
    NetworkManagerInternal* manager = RelationshipNoticeManager();
    if (manager != nullptr && profile.profileId != -1) manager->GetAccountService().LookupCachedProfile(profile);
}

PresenceInfo OfflinePresence()
{
    PresenceInfo presence;
    // Type 0 is what UpdatePresence and OnPresenceReceived treat as offline; -1 marks a record
    // whose presence was cleared.
    presence.presenceType = 0;
    return presence;
}

} // namespace

void WorldwideRelationshipService::SetUserOffline(int64_t profileID, bool offline)
{
    if (NetworkManagerInternal* manager = RelationshipNoticeManager()) {
        manager->GetAccountService().GetUserStatusCache().SetOffline(profileID, offline);
    }
}

// Searches the ignore list of the selected local profile, whichever owner the calling handler was
// given. Without a manager, a local profile or its lists, the answer is false, so the sender is
// handled as not ignored.
bool WorldwideRelationshipService::IsProfileIgnored(int64_t profileID) const
{
    NetworkManagerInternal* manager = RelationshipNoticeManager();
    LocalProfileInfo local;
    if (manager == nullptr || !manager->GetAccountService().GetLocalProfile(local)) return false;
    const RelationshipLists* lists = FindRelationshipLists(local.profile.profileId);
    if (lists == nullptr) return false;
    for (const RelationshipInfo& record : (*lists)[RT_Ignored]) {
        if (record.profile.profileId == profileID) return true;
    }
    return false;
}

bool WorldwideRelationshipService::HasDiscoveredFriend(int64_t profileID)
{
    const PresenceState& state = m_presenceStates[profileID];
    // The comparison is strict: with a presence sent at 100, a friend discovered at 100 does not
    // count and one discovered at 101 does.
    return state.friendDiscoveredTime > state.presenceSentTime;
}

// Does nothing when the owner has no lists. The new record is pushed without a presence;
// UpdatePresence then writes it into each list that holds the profile. No event is dispatched.
void WorldwideRelationshipService::AddClanMember(int64_t ownerID, int64_t profileID, const PresenceInfo& presence)
{
    RelationshipCache::Entry* entry = m_cache.FindLists(ownerID);
    if (entry == nullptr) return;
    // Removing first keeps a profile that is added twice from having two clan records.
    m_cache.RemoveRelationship(ownerID, profileID, RT_ClanMember);
    RelationshipInfo record;
    record.ownerProfileID = ownerID;
    record.profile.profileId = profileID;
    record.type = RT_ClanMember;
    entry->lists[RT_ClanMember].PushBack(record);
    int32_t previous = -1;
    UpdatePresence(ownerID, profileID, presence, -1, WideString(), RT_Unknown, previous);
}

// Writes a presence into the owner's lists. The result is true only when an alternate ID matched
// no record of its list and a new one was added. `previous` is -1 when the lists could not be
// consulted, 0 when they could but held no earlier presence, and otherwise the presence type that
// was replaced.
bool WorldwideRelationshipService::UpdatePresence(int64_t ownerID, int64_t profileID, const PresenceInfo& presence,
                                                  int64_t altID, const WideString& altText, int32_t type,
                                                  int32_t& previous)
{
    previous = -1;
    NetworkManagerInternal* manager = RelationshipNoticeManager();
    if (manager == nullptr || ownerID == -1 || !manager->GetAccountService().HasSelectedProfile()) return false;
    RelationshipCache::Entry* entry = m_cache.GetLists(ownerID); // queues a fetch of missing or old lists
    if (!entry->known) return false;
    previous = 0;
    RelationshipLists& lists = entry->lists;
    const bool typed = type >= 0 && type < RT_Count;
    if (altID != -1 && typed) {
        bool matched = false;
        for (RelationshipInfo& record : lists[static_cast<uint32_t>(type)]) {
            if (record.altID != altID) continue;
            matched = true;
            // A record not bound to a profile counts as offline, whatever its presence field says,
            // so the -1 stored below reads back as 0 next time.
            previous = record.profile.profileId == -1 ? 0 : record.presence.presenceType;
            // An online presence binds the alternate ID to the profile, and the loop over all
            // lists then finds the record by that ID and stores the presence. An offline one
            // unbinds it, so the record stays in the list, ready for the next profile.
            if (presence.presenceType != 0) {
                record.profile.profileId = profileID;
            } else {
                RecordForms::ResetProfile(record.profile);
                record.presence.presenceType = -1;
                record.presence.presenceText.Clear();
            }
        }
        if (!matched) {
            RelationshipInfo record;
            record.ownerProfileID = ownerID;
            record.profile.profileId = profileID;
            record.altID = altID;
            record.altText = altText;
            record.type = type;
            record.presence = presence;
            lists[static_cast<uint32_t>(type)].PushBack(record);
            // The new record already carries its presence; true makes OnPresenceReceived stamp the
            // discovery time.
            return true;
        }
    }
    bool inTypedList = false;
    for (uint32_t i = 0; i < RT_Count; ++i) {
        for (RelationshipInfo& record : lists[i]) {
            if (record.profile.profileId != profileID) continue;
            const int32_t before = record.presence.presenceType;
            record.presence = presence;
            // Without an alternate ID, the last list holding the profile decides. With one,
            // another list is used only while `previous` is 0: if the alternate record was unbound
            // but the friend list has the profile at type 2, `previous` becomes 2 and no second
            // online event follows.
            if (altID == -1 || (static_cast<int32_t>(i) != type && previous == 0)) previous = before;
            if (static_cast<int32_t>(i) == type) inTypedList = true;
            break;
        }
    }
    // A typed message without an alternate ID adds the profile to that list if it is absent. The
    // result stays false, so this does not count as a discovery.
    if (altID == -1 && typed && !inTypedList && profileID != -1) {
        RelationshipInfo record;
        record.ownerProfileID = ownerID;
        record.profile.profileId = profileID;
        record.type = type;
        record.presence = presence;
        lists[static_cast<uint32_t>(type)].PushBack(record);
    }
    return false;
}

void WorldwideRelationshipService::OnPresenceReceived(int64_t ownerID, int64_t profileID, const PresenceInfo& presence,
                                                      int64_t altID, const WideString& altText, int32_t type)
{
    int32_t previous = -1;
    // The update comes first because it overwrites the stored presence and hands back the old
    // type, which the online and offline events below depend on.
    if (UpdatePresence(ownerID, profileID, presence, altID, altText, type, previous)) {
        m_presenceStates[ownerID].friendDiscoveredTime = GetWallSeconds();
    }
    // Only 0 counts as offline. A change from 0 to 2 raises the online event, 2 to 0 the offline
    // event, and 2 to 1 neither. With -1 an online presence raises neither, while an offline one
    // raises the offline event.
    const bool wasOffline = previous == 0;
    RelationshipInfo record;
    if (profileID != -1) GetRelationship(ownerID, profileID, record);
    if (altID != -1) {
        record.altID = altID;
        record.altText = altText;
    }
    // A type given by the message wins over the stored one; with RT_Unknown the stored type
    // decides which events go out.
    if (type != RT_Unknown) record.type = type;
    const int32_t changed = record.type;
    if (changed != RT_None) DispatchRelationshipNotice(SetPresenceReceivedEvent(record));
    if (changed == RT_ClanMember || changed == RT_Friend) {
        const bool isOffline = presence.presenceType == 0;
        if (isOffline != wasOffline) {
            if (isOffline) {
                DispatchRelationshipNotice(FriendOfflineReceivedEvent(record));
            } else {
                DispatchRelationshipNotice(FriendOnlineReceivedEvent(record));
            }
        }
    }
}

void WorldwideRelationshipService::OnFriendRequestReceived(int64_t ownerID, int64_t senderID)
{
    if (IsProfileIgnored(senderID)) return; // dropped without a trace
    RelationshipInfo record;
    SetRelationshipType(ownerID, senderID, RT_FriendRequestReceived, record);
    // Replaces whatever profile the type change left in the record; on a cache miss the event goes
    // out with profile ID -1.
    FillRelationshipNoticeProfile(record.profile, senderID);
    DispatchRelationshipNotice(AddFriendReceivedEvent(record));
    SetUserOffline(senderID, false);
}

void WorldwideRelationshipService::OnFriendAcceptReceived(int64_t ownerID, int64_t senderID,
                                                          const PresenceInfo& presence)
{
    RelationshipInfo record;
    // The type must be set before the presence is handled: that call passes RT_Unknown, so the
    // online event depends on the stored record already being a friend. Listeners get the accept
    // event first.
    SetRelationshipType(ownerID, senderID, RT_Friend, record);
    FillRelationshipNoticeProfile(record.profile, senderID);
    DispatchRelationshipNotice(AcceptFriendReceivedEvent(record));
    SetUserOffline(senderID, false);
    OnPresenceReceived(ownerID, senderID, presence, -1, WideString(), RT_Unknown);
}

void WorldwideRelationshipService::OnFriendRejectReceived(int64_t ownerID, int64_t senderID)
{
    RelationshipInfo record;
    SetRelationshipType(ownerID, senderID, RT_None, record);
    RefreshRelationshipNoticeProfile(record.profile);
    DispatchRelationshipNotice(DeclineFriendReceivedEvent(record));
}

void WorldwideRelationshipService::OnFriendClearReceived(int64_t ownerID, int64_t senderID)
{
    SetUserOffline(senderID, true);
    // Runs while the lists still hold the relationship, because the offline event is raised only
    // for a stored friend or clan member.
    OnPresenceReceived(ownerID, senderID, OfflinePresence(), -1, WideString(), RT_Unknown);
    RelationshipInfo record;
    // An ignored profile stays ignored whatever it clears on its side.
    if (!IsProfileIgnored(senderID)) {
        SetRelationshipType(ownerID, senderID, RT_None, record);
        RefreshRelationshipNoticeProfile(record.profile);
    }
    // For an ignored profile the record is still as constructed, yet the event is dispatched all
    // the same.
    DispatchRelationshipNotice(ClearRelationshipReceivedEvent(record));
}

void WorldwideRelationshipService::OnIgnoreReceived(int64_t ownerID, int64_t senderID)
{
    SetUserOffline(senderID, true);
    // To the owner the profile now looks offline; the lists stay.
    OnPresenceReceived(ownerID, senderID, OfflinePresence(), -1, WideString(), RT_Unknown);
    RelationshipInfo record;
    // Read after the presence change, without changing the type, so the event describes the
    // relationship as the owner still has it.
    GetRelationship(ownerID, senderID, record);
    DispatchRelationshipNotice(IgnoreReceivedEvent(record));
}

} // namespace Corvex
