#pragma once
// Friends, ignores and presence; runs as a job on the service driver.
// The lists are kept per owner profile (kinds 0 to 7); the login and
// profile-selection jobs hand in the server's lists, the request jobs
// and the notifications change single records in between. A profile is
// in at most one of the ignored, friend and request lists at a time.
//
// LAN records are kept apart: they come from broadcasts of other stations,
// only about a profile playing on the station that sent them, at most
// kMaxLANRelationships of them, each dropped once no broadcast has carried
// it for kLANRelationshipLifetime seconds.
#include <array>
#include <cstdint>
#include <map>

#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/RelationshipEvents.h"
#include "corvex/internal/core/ServiceCaches.h"

namespace Corvex {

class AsyncJobDriver;

class WorldwideRelationshipService final : public AsyncJob, public RelationshipInterface {
public:
    using RelationshipLists = RelationshipCache::Lists;

    // The relationship types; 0 to 7 also index the lists.
    static constexpr int32_t RT_None = 0;
    static constexpr int32_t RT_Ignored = 1;
    static constexpr int32_t RT_ClanMember = 2;
    static constexpr int32_t RT_Friend = 3;
    static constexpr int32_t RT_FriendRequestReceived = 4;
    static constexpr int32_t RT_FriendRequestSent = 5;
    static constexpr int32_t RT_RecentPlayer = 6;
    static constexpr int32_t RT_LAN = 7;
    static constexpr int32_t RT_Count = 8;
    static constexpr int32_t RT_Unknown = RelationshipInfo::kTypeNone;

    // The result of a request refused before any call.
    static constexpr int32_t kResultRefused = 2;

    static constexpr int64_t kPresencePostSeconds = 5;
    static constexpr uint32_t kMaxLANRelationships = 64;
    static constexpr int64_t kLANRelationshipLifetime = 120; // seconds

    struct LANRelationshipInfo : RelationshipInfo {
        LANRelationshipInfo() = default;
        LANRelationshipInfo(const RelationshipInfo& record, int64_t seen) : RelationshipInfo(record), lastSeen(seen) {}
        int64_t lastSeen = 0; // wall seconds of the last broadcast that carried it
    };

    // Its caches go on the cache driver, unowned.
    explicit WorldwideRelationshipService(AsyncJobDriver& cacheDriver);
    ~WorldwideRelationshipService() override;
    // Long-lived: stays on the service driver until the manager goes. Each
    // run is the presence sender: a changed local presence type goes to the
    // server, at most once every kPresencePostSeconds, while a profile is
    // selected.
    bool Run() override;
    AsyncJobDriver& GetCacheDriver() const { return m_cacheDriver; }

    // ---- RelationshipInterface.
    // False without a local profile; else the LAN records, then the local
    // profile's lists in type order, each refreshed.
    bool GetRelationships(NetworkArray<RelationshipInfo>& out) override;
    // Type 7: the LAN records, even signed out. Types 0 to 6: the local
    // profile's list, refreshed (empty while unknown). Others: false.
    bool GetRelationshipsByType(int32_t type, NetworkArray<RelationshipInfo>& out) override;
    // `out` holds the owner, the cached profile and the relationship found
    // (type RT_None and false when neither ID is known or the profile is in
    // no list and no LAN record).
    bool GetRelationship(int64_t ownerID, int64_t profileID, RelationshipInfo& out) override;
    int32_t AddFriend(const WideString& profileName) override;
    int32_t AcceptFriend(int64_t profileID) override;
    int32_t DeclineFriend(int64_t profileID) override;
    int32_t Ignore(const WideString& profileName) override;
    int32_t ClearRelationship(int64_t profileID) override;

    // ---- Presence.
    // The local profile's own presence; false without a profile or a state.
    bool GetPresence(PresenceInfo& out) override;
    // The presence of the owner's relationship with the profile.
    bool GetProfilePresence(int64_t ownerID, int64_t profileID, PresenceInfo& out) override;
    // A new type for the local presence (the text stays); sent by Run.
    bool SetPresence(int32_t presenceType) override;
    // Each posts its own call and reports its outcome as a SetPresenceEvent
    // (result -1 when the call failed); false without a local profile.
    bool SetPresenceContext(int32_t contextID, int32_t contextValueID) override;
    bool SetPresenceProperty(int32_t presencePropertyID, int32_t unusedA, int32_t unusedB) override;
    // Whether a presence change is waiting for the sender.
    bool IsPresenceDirty() const { return m_presenceDirty; }

    // The local profile's records of the type, whatever profile is named.
    bool GetRelationshipsOfProfile(int64_t profileID, int32_t type, NetworkArray<RelationshipInfo>& out);
    // The IDs of the local profile's friends whose presence is not offline.
    void GetOnlineFriendIDs(NetworkArray<int64_t>& out);

    // ---- LAN records.
    void GetLANRelationships(NetworkArray<RelationshipInfo>& out);
    // A record of a broadcast from the station whose signed-in profiles are
    // `stationProfileIDs`: dropped unless it describes one of them. A new
    // profile is appended (its presence posted when it has one), a known
    // one refreshed in place; when the list is full the record seen
    // longest ago makes room.
    void UpdateLANRelationship(const RelationshipInfo& received, const NetworkArray<int64_t>& stationProfileIDs);

    // ---- The lists.
    // The owner's lists, by kind, replacing what was stored.
    void StoreRelationshipLists(int64_t ownerProfileId, const RelationshipLists& lists)
    {
        m_cache.StoreLists(ownerProfileId, lists);
    }
    // Null while nothing was stored or fetched for the owner; queues nothing.
    const RelationshipLists* FindRelationshipLists(int64_t ownerProfileId) const
    {
        const RelationshipCache::Entry* entry = m_cache.FindLists(ownerProfileId);
        return entry != nullptr && entry->known ? &entry->lists : nullptr;
    }
    RelationshipCache& GetRelationshipCache() { return m_cache; }
    // The cache's fetch of the signed-in profile's lists; none without one.
    OwningPtr<AsyncJob> CreateGetRelationshipsJob(RelationshipCache& cache, OwningPtr<CacheKeyMap> keys);
    // Whether the signed-in profile's ignore list holds the profile; false
    // without a signed-in profile or while its lists are not known.
    bool IsProfileIgnored(int64_t profileID) const;
    // A clan member's record: any RT_ClanMember record of the profile is
    // replaced by a fresh one (owner and profile ID alone), then the
    // presence is applied to the owner's records of the profile.
    void AddClanMember(int64_t ownerID, int64_t profileID, const PresenceInfo& presence);

    // ---- Presence of others.
    // Applies a presence to the owner's lists. Nothing changes, and
    // `previous` is -1, while no profile is selected or the owner's lists
    // are not known (a fetch is queued). Otherwise `previous` starts at 0:
    // with an `altID` (type 0 to 7) the record of that altID takes the
    // profile (cleared for presence 0), or one is appended (the only case
    // that answers true); then the first record of the profile in each list
    // takes the presence; without an altID a profile missing from the
    // given type's list is appended to it.
    bool UpdatePresence(int64_t ownerID, int64_t profileID, const PresenceInfo& presence, int64_t altID,
                        const WideString& altText, int32_t type, int32_t& previous);
    // A presence change of another profile: the lists updated, then
    // SetPresenceReceivedEvent for a known relationship and, for a friend
    // or clan member who came online or went offline, the online or
    // offline event. `type` RT_Unknown keeps the stored type.
    void OnPresenceReceived(int64_t ownerID, int64_t profileID, const PresenceInfo& presence, int64_t altID,
                            const WideString& altText, int32_t type);
    void OnPresenceMessage(int64_t ownerID, int64_t profileID, const PresenceInfo& presence)
    {
        OnPresenceReceived(ownerID, profileID, presence, -1, WideString(), RT_Unknown);
    }
    // A friend discovered since the last completed setPresence call.
    bool HasDiscoveredFriend(int64_t profileID);

    // ---- What other profiles did (the notification channel's handlers).
    // Each event carries the record as it stood before the change, its
    // profile from the by-ID cache. A request from an ignored profile is
    // dropped without a trace.
    void OnFriendRequestReceived(int64_t ownerID, int64_t senderID);
    void OnFriendAcceptReceived(int64_t ownerID, int64_t senderID, const PresenceInfo& presence);
    void OnFriendRejectReceived(int64_t ownerID, int64_t senderID);
    void OnFriendClearReceived(int64_t ownerID, int64_t senderID);
    void OnIgnoreReceived(int64_t ownerID, int64_t senderID);
    // Takes the profile out of the ignored, friend and request lists into
    // `type` (nowhere for RT_None), keeping its record (presence, altID)
    // or making a fresh one. `out`: the removed record, or reset when
    // there was none; true when one was removed.
    bool SetRelationshipType(int64_t ownerID, int64_t profileID, int32_t type, RelationshipInfo& out);
    // The presence of every record of the profile in the owner's lists.
    void StorePresence(int64_t ownerID, int64_t profileID, const PresenceInfo& presence);
    // `pending` and `pendingType` from the request jobs still running.
    void ComputePendingState(RelationshipInfo& record) const;

    // The local profile's presence: state 1 (online, empty text) from its
    // selection, state 0 from its deselection. The presence records and
    // their broadcast come with the service; until then only the state is
    // kept.
    void SetLocalPresence(int64_t profileId);
    // Also drops a change not yet sent.
    void ClearLocalPresence(int64_t profileId);
    // The state last stored for the profile; -1 when none was.
    int32_t GetLocalPresence(int64_t profileId) const
    {
        const auto found = m_presenceStates.find(profileId);
        return found != m_presenceStates.end() ? found->second.presence.presenceType : -1;
    }

    // A setPresence call completed for the profile.
    void OnPresenceSent(int64_t profileId, int64_t when) { m_presenceStates[profileId].presenceSentTime = when; }

private:
    void DropExpiredLANRelationships();

    RelationshipCache::Entry& ListsForChange(int64_t ownerID);
    void SetUserOffline(int64_t profileID, bool offline);

    AsyncJobDriver& m_cacheDriver;
    RelationshipCache m_cache;
    struct PresenceState {
        PresenceInfo presence;
        int64_t friendDiscoveredTime = 0;
        int64_t presenceSentTime = 0;
    };
    std::map<int64_t, PresenceState> m_presenceStates;
    int64_t m_lastPresencePost = 0;
    bool m_presenceDirty = false;
    NetworkArray<LANRelationshipInfo> m_lanRelationships;
};

} // namespace Corvex
