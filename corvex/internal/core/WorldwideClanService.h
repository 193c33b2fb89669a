#pragma once
// Clans: the signed-in profile's clan with its members (`localClan`) and
// the pending offers of membership, listed per invited profile. Every
// operation that needs the server is one request job under "/game/clan/"
// whose event (category 19) reaches the listeners once the local state has
// changed; a refusal on the client comes one dispatch later through a
// PostEventAsync. The clan's other members are mirrored into the signed-in
// profile's RT_ClanMember relationship list.
//
// An invitation names its target by the whole 64-bit profile ID: a cut ID
// would invite whichever profile shares its low half.
//
// Main thread only.
#include <cstdint>
#include <map>

#include "corvex/internal/core/ClanEvents.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/SocialRecords.h"
#include "corvex/internal/core/WorldwideSimpleEventJob.h"

namespace Corvex {

struct RelationshipInfo;

class WorldwideClanService final : public ClanInterface, public NetworkMemoryPool {
public:
    // ---- ClanInterface.
    // The local clan without its members; always true.
    bool GetClanInfo(ClanInfo& out) override;
    // False without a signed-in profile; empty while it is in no clan; else
    // the members, each profile refreshed from the by-ID cache.
    bool GetClanMembers(NetworkArray<ClanMemberInfo>& out) override;
    int32_t OfferMembership(const WideString& targetName) override;
    int32_t OfferMembership(int64_t targetID) override;
    int32_t AcceptOffer(int64_t clanID) override;
    int32_t DeclineOffer(int64_t clanID) override;
    // False without a signed-in profile; else the offers it received.
    bool GetOffers(NetworkArray<ClanOfferInfo>& out) override;
    int32_t Leave() override;
    int32_t Disband() override;
    int32_t KickMember(int64_t profileID) override;
    int32_t SetRank(int64_t profileID, int32_t rank) override;
    int32_t Create(WideString name, WideString description, int32_t categoryID, int32_t costID, int32_t cost,
                   int64_t paymentItem) override;
    // Sends nothing: -1 once the refusals are passed.
    int32_t TransferLeadership(int64_t profileID) override;
    // Trimmed of spaces and, with the chat filter on, filtered before it is
    // sent; the event keeps the caller's text.
    int32_t SendText(const WideString& text) override;

    // ---- The state the login and the completions set.
    // A copy of the clan; its members' profiles go into the profile caches.
    void SetLocalClan(const ClanInfoFull& clan);
    // Out of the clan: the profile's stored clan -1, its RT_ClanMember list
    // emptied, `localClan` cleared, then ClearRelationshipTypeReceivedEvent.
    void ClearLocalClan();
    const ClanInfoFull& GetLocalClan() const { return m_localClan; }
    void ClearOffers() { m_offers.clear(); }
    void AddOrReplaceOffer(const ClanOfferInfo& offer);
    void RemoveOffer(int64_t recipientID, int64_t clanID);
    // The signed-in profile's offer of that clan; false when none.
    bool FindOffer(int64_t clanID, ClanOfferInfo& out);
    // Every offer held, recipient by recipient.
    NetworkArray<ClanOfferInfo> GetPendingOffers() const;
    // An offer the login result brought (kind 0).
    void ReceiveOffer(const ClanOfferInfo& offer) { OnOfferUpdate(offer, 0); }

    // ---- The notifications (kinds of an offer update: 0 new or changed,
    // 1 withdrawn, others leave the offers as they are).
    void OnOfferUpdate(const ClanOfferInfo& offer, int32_t kind);
    void OnClanText(const ProfileInfo& sender, int64_t clanID, const WideString& text);
    void OnMemberUpdate(const ClanMemberUpdateReceivedEvent::Info& prepared, const PresenceInfo& presence);
    void OnClanRemove(const ClanInfo& clan, const ProfileInfo& profile, int64_t recipientID);
    // The clan's members but the owner as RT_ClanMember records of the owner.
    static void BuildClanRelationships(const ClanInfoFull& clan, int64_t ownerID, NetworkArray<RelationshipInfo>& out);

    // The completions of the accept and decline calls.
    void OnAcceptOfferCompleted(ClanAcceptOfferEvent::Info& info);
    void OnDeclineOfferCompleted(ClanDeclineOfferEvent::Info& info);

private:
    int32_t OfferMembershipInternal(int64_t targetID, const WideString& targetName);
    void UpdateMember(const ClanMemberInfo& member, int64_t clanID, const PresenceInfo& presence,
                      ClanMemberInfo& previous);
    void RemoveMember(const ClanMemberInfo& member, int64_t clanID, ClanMemberInfo& previous);

    ClanCache m_cache;
    ClanInfoFull m_localClan;
    std::map<int64_t, NetworkArray<ClanOfferInfo>> m_offers;
};

// The clan calls' jobs, each named as its class; their completions change
// the local state before the event goes out.
#define CORVEX_CLAN_JOB(Name, EventClass)                                                        \
    class Name final : public WorldwideSimpleEventJob<EventClass> {                              \
    public:                                                                                      \
        Name(const EventClass::Info& info, const HttpURLBuilder& builder)                        \
            : WorldwideSimpleEventJob(#Name, WorldwideCallContext::kGuardProfile, info, builder) \
        {}                                                                                       \
                                                                                                 \
    protected:                                                                                   \
        bool OnCallComplete(bool success) override;                                              \
    };
CORVEX_CLAN_JOB(WorldwideOfferMembershipAsync, ClanOfferMembershipEvent)
CORVEX_CLAN_JOB(WorldwideAcceptOfferAsync, ClanAcceptOfferEvent)
CORVEX_CLAN_JOB(WorldwideDeclineOfferAsync, ClanDeclineOfferEvent)
CORVEX_CLAN_JOB(WorldwideLeaveAsync, ClanLeaveEvent)
CORVEX_CLAN_JOB(WorldwideClanDisbandAsync, ClanDisbandEvent)
CORVEX_CLAN_JOB(WorldwideKickMemberAsync, ClanKickMemberEvent)
CORVEX_CLAN_JOB(WorldwideSetLevelAsync, ClanSetLevelEvent)
CORVEX_CLAN_JOB(WorldwideClanCreateAsync, ClanCreateEvent)
CORVEX_CLAN_JOB(WorldwideClanSendTextAsync, ClanSendTextEvent)
#undef CORVEX_CLAN_JOB

} // namespace Corvex
