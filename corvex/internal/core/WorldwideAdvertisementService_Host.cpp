// The advertisement service's hosting operations: each builds the match to
// host and queues a HostAsync (HostAsync.h) on the manager's main driver.
#include <utility>

#include "corvex/internal/core/AccountUtilities.h"
#include "corvex/internal/core/AdvertisementSlots.h"
#include "corvex/internal/core/HostAsync.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/WorldwideAdvertisementService.h"
#include "corvex/internal/core/WorldwideAutomatchService.h"

namespace Corvex {

namespace {

// Builds the match to host and queues a HostAsync job for it. The variants with separate
// parameters fill a MatchInfo through one helper and end in StartHostAsync, which sets the host
// profile, the name and the slots before it creates the job. The overloads that take a whole
// MatchInfo unpack it into those parameters first. The slot behavior is moved along this path into
// the job, and the result is the job's ID, or -1 when nothing was queued.
MatchInfo HostedMatch(int32_t kind, const WideString& name, int32_t matchType, const WideString& mapName,
                      const NarrowString& options, int32_t sessionType, const NetworkArray<SlotInfo>& initialSlots)
{
    MatchInfo match;
    match.Reset();
    match.advertisement.name = name;
    match.advertisement.mapName = mapName;
    match.advertisement.options = options;
    match.advertisement.kind = kind;
    match.advertisement.sessionType = sessionType;
    // The seat count comes from the slots alone: eight initial slots give maxPlayers 8, and an
    // empty array gives 0, for which StartHostAsync builds no slots.
    match.advertisement.maxPlayers = static_cast<int32_t>(initialSlots.Count());
    match.matchType = matchType;
    return match;
}

} // namespace

int32_t WorldwideAdvertisementService::Host(int32_t kind, const WideString& name, int32_t matchType,
                                            const WideString& mapName, const NarrowString& options, int32_t sessionType,
                                            const NetworkArray<SlotReservationInfo>& reservations,
                                            OwningPtr<SlotBehavior> slotBehavior,
                                            const NetworkArray<SlotInfo>& initialSlots, int64_t partyId,
                                            bool registerPlatformLobby)
{
    // This path knows only an ordinary party, so -1 fills the place of the automatch party.
    return StartHostAsync(HostedMatch(kind, name, matchType, mapName, options, sessionType, initialSlots), reservations,
                          initialSlots, partyId, -1, registerPlatformLobby, std::move(slotBehavior));
}

int32_t WorldwideAdvertisementService::HostWithPassword(
    int32_t kind, const WideString& name, int32_t matchType, const WideString& mapName, const NarrowString& options,
    int32_t sessionType, const NetworkArray<SlotReservationInfo>& reservations, OwningPtr<SlotBehavior> slotBehavior,
    const NetworkArray<SlotInfo>& initialSlots, const WideString& password, int64_t partyId, bool registerPlatformLobby)
{
    MatchInfo match = HostedMatch(kind, name, matchType, mapName, options, sessionType, initialSlots);
    // The password sits in the match and the flag in its advertisement, so the two have to be set
    // together. An empty password would still mark the match as passworded here; the MatchInfo
    // overload avoids that by choosing Host.
    match.password = password;
    match.advertisement.passworded = true;
    return StartHostAsync(std::move(match), reservations, initialSlots, partyId, -1, registerPlatformLobby,
                          std::move(slotBehavior));
}

int32_t WorldwideAdvertisementService::HostAutomatch(const WideString& mapName, int64_t automatchPollId,
                                                     int32_t matchType, const NarrowString& options,
                                                     const NetworkArray<SlotReservationInfo>& reservations,
                                                     const NetworkArray<SlotInfo>& initialSlots,
                                                     const WideString& password, int64_t automatchPartyId,
                                                     OwningPtr<SlotBehavior> slotBehavior)
{
    // Session type 0 matters here: StartHostAsync replaces the name for any other session type,
    // and the fixed name would be lost.
    MatchInfo match = HostedMatch(0, WideString(u"AUTOMATCH"), matchType, mapName, options, 0, initialSlots);
    match.password = password;
    match.advertisement.passworded = true;
    // SetMatchVisible checks this flag too and does not mark an arbitrated match as published
    // once.
    match.arbitrated = true;
    match.automatchPollId = automatchPollId;
    // The party goes in the automatch place, with -1 as the ordinary party; IsHostingWithParty
    // looks at both.
    return StartHostAsync(std::move(match), reservations, initialSlots, -1, automatchPartyId, false,
                          std::move(slotBehavior));
}

// Takes the match by value because it rewrites the host, the name and the slots. Returns -1
// without a manager and, for kinds other than 2, without a local profile.
int32_t WorldwideAdvertisementService::StartHostAsync(MatchInfo matchInfo,
                                                      const NetworkArray<SlotReservationInfo>& reservations,
                                                      const NetworkArray<SlotInfo>& initialSlots, int64_t partyId,
                                                      int64_t automatchPartyId, bool registerPlatformLobby,
                                                      OwningPtr<SlotBehavior> slotBehavior)
{
    auto* manager = static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
    if (manager == nullptr) return -1;
    const AccountInterface& account = manager->GetAccountInterface();
    LocalProfileInfo profile;
    if (!account.GetLocalProfile(profile)) {
        // Only kind 2 can be hosted with no local profile; it goes on with the account's default
        // one.
        if (matchInfo.advertisement.kind != 2) return -1;
        account.GetLocalProfileOrDefault(profile);
    }
    matchInfo.advertisement.hostProfileId = profile.profile.profileId;
    // Any session type but 0 loses the caller's name to this fixed one, the same text
    // JoinAdvertisementOfMatch puts in a join by ID.
    if (matchInfo.advertisement.sessionType != 0) matchInfo.advertisement.name = WideString(u"SESSION_MATCH_KEY");
    // Null is a valid argument: the MatchInfo overloads pass an empty pointer and rely on this
    // default.
    if (!slotBehavior) slotBehavior = OwningPtr<SlotBehavior>(new DefaultSlotBehavior);

    NetworkArray<SlotInfo>& slots = matchInfo.advertisement.slots;
    // The list is rebuilt from empty so that a slot's position and its slotIndex agree from 0 to
    // maxPlayers - 1.
    slots.Clear();
    const int32_t maxPlayers = matchInfo.advertisement.maxPlayers;
    for (int32_t i = 0; i < maxPlayers; ++i) {
        SlotInfo slot;
        slot.slotIndex = i;
        // Only the five fields below are taken over; the index comes from the position, whatever
        // the caller's slot held. With maxPlayers 4 and two initial slots, slots 2 and 3 would
        // keep the values of a fresh SlotInfo.
        if (static_cast<uint32_t>(i) < initialSlots.Count()) {
            const SlotInfo& initial = initialSlots[static_cast<uint32_t>(i)];
            slot.state = initial.state;
            slot.team = initial.team;
            slot.value32 = initial.value32;
            slot.rankCondition = initial.rankCondition;
            slot.blob = initial.blob;
        }
        slots.PushBack(slot);
    }
    // Has to follow the loop, which completes the list, and precede the job, which is given the
    // match with these slots.
    SlotManager::UpdateSlots(slots, account);

    OwningPtr<AsyncJob> job(new HostAsync(*this, matchInfo, reservations, partyId, automatchPartyId,
                                          registerPlatformLobby, std::move(slotBehavior)));
    return manager->GetCallDriver().AddOwnedJob(std::move(job));
}

// The game's match record, hosted by the selected profile in the seats its
// slots give.
int32_t WorldwideAdvertisementService::Host(const MatchInfo& match, int64_t partyId)
{
    // The empty password sends the overload below into its open branch.
    return HostWithPassword(match, WideString(), partyId);
}

int32_t WorldwideAdvertisementService::HostWithPassword(const MatchInfo& match, const WideString& password,
                                                        int64_t partyId)
{
    const AccountInterface* account = GetAccount();
    LocalProfileInfo profile;
    NetworkArray<SlotReservationInfo> reservations;
    // The local profile reserves a seat for itself. Without one the reservations stay empty, and
    // StartHostAsync decides by kind whether hosting can go on.
    if (account != nullptr && account->GetLocalProfile(profile)) {
        SlotReservationInfo own;
        own.profileID = profile.profile.profileId;
        reservations.PushBack(own);
    }
    const MatchAdvertisementInfo& advertisement = match.advertisement;
    // The password argument alone picks the variant; a password or passworded flag inside the
    // caller's match is not read. Only the fields passed on here survive, and maxPlayers is
    // counted anew from the slots.
    if (password.IsEmpty()) {
        return Host(advertisement.kind, advertisement.name, match.matchType, advertisement.mapName,
                    advertisement.options, advertisement.sessionType, reservations, OwningPtr<SlotBehavior>(),
                    advertisement.slots, partyId, false);
    }
    return HostWithPassword(advertisement.kind, advertisement.name, match.matchType, advertisement.mapName,
                            advertisement.options, advertisement.sessionType, reservations, OwningPtr<SlotBehavior>(),
                            advertisement.slots, password, partyId, false);
}

OwningPtr<AsyncJob> WorldwideAdvertisementService::MakeHostWebJob(MatchInfo& match,
                                                                  NetworkArray<AdvertisementPlayer>& players,
                                                                  const SlotReservationInfo& localPlayer,
                                                                  OwningPtr<MatchRelayLink>& relayHolder,
                                                                  int64_t partyId)
{
    // A maker set on the service replaces the built-in factory completely, and its result is
    // returned as it is.
    if (m_hostWebJobMaker) return m_hostWebJobMaker(match, players, localPlayer, relayHolder, partyId);
    return CreateHostAsync(match, players, localPlayer, relayHolder, partyId);
}

} // namespace Corvex
