#pragma once
// The advertisement service: the matches the online service advertises,
// listed from three caches that the service owns and that fill themselves
// (AdvertisementSearchJobs.h), the local build's version and checksums that
// every find, host, join and observe request carries, and the factories of
// the advertisement web jobs.
//
// | cache                        | keys                                                    |
// | AdvertisementCache           | match type (0 or more), -1: the requested match IDs       |
// | ObservableAdvertisementCache | -1 all, -2 profile-ID filter, -3 alias filter, match type |
// | PingCache                    | profile ID                                              |
//
// The game's 32-bit keys are sign-extended. The lists need a selected
// profile: without one the operations return false (or do nothing) and
// nothing is queued. The cache queries answer at once from what the entry
// holds; a new or old entry is queued for fetching as it is read, so a
// first call answers true with an empty list and a later one, after the
// fetch, with the matches.
//
// A copy handed out is refreshed on the way: each slot takes its index and
// its player's profile from the profile cache, and maxPlayers becomes the
// number of slots that are neither closed (1) nor reserved (2).
//
// Also the advertisements the lobby has learnt of directly
// (CacheAdvertisement), looked up by their hosts' profiles.
//
// Runs as a job on the service driver. Main thread only.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "corvex/internal/core/AdvertisementRecords.h"
#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/AsyncJobDriver.h"
#include "corvex/internal/core/Cache.h"
#include "corvex/internal/core/LanAdvertisements.h"
#include "corvex/internal/core/MatchRelayLink.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/PartySessionEvent.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/AccountUtilities.h"
#include "corvex/internal/core/SlotReservationInfo.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

class WorldwideAdvertisementService final : public AsyncJob, public AdvertisementInterface {
public:
    // The advertisement sources of GetAdvertisements.
    static constexpr int32_t kSourceOnline = 0;
    static constexpr int32_t kSourceLan = 1;
    static constexpr int32_t kSourceLocal = 2;

    // The three caches are registered (not owned) with `cacheDriver`.
    explicit WorldwideAdvertisementService(AsyncJobDriver& cacheDriver);
    ~WorldwideAdvertisementService() override;

    // Long-lived: stays on the service driver until the manager goes.
    // Each frame also lets LAN advertisements that went quiet go.
    bool Run() override;

    // The application's record maps onto the version record: the mod's
    // texts, the executable, data and library checksums, and development
    // mode as the cheats flag.
    void SetOwnVersion(const AppVersionInfo& version) override;
    const AppVersionInfo& GetOwnVersion() const override { return m_ownVersion; }
    bool LookUpAdvertisements(int32_t reservedA, int32_t reservedB, const std::vector<ProfileIdentifier>& identifiers,
                              std::vector<MatchAdvertisementInfo>& results, std::vector<ProfileIdentifier>& found,
                              uint32_t& count) const override;

    void SetOwnVersionAndDataChecksums(const VersionAndDataChecksums& version) override { m_version = version; }
    void GetOwnVersionAndDataChecksums(VersionAndDataChecksums& out) const override { out = m_version; }
    bool GetObservableAdvertisements(NetworkArray<MatchAdvertisementInfo>& out) override;
    bool GetObservableAdvertisementsByProfileIDs(const NetworkArray<int64_t>& profileIds,
                                                 NetworkArray<MatchAdvertisementInfo>& out) override;
    bool GetObservableAdvertisementsByAliases(const NetworkArray<WideString>& aliases,
                                              NetworkArray<MatchAdvertisementInfo>& out) override;
    bool GetObservableAdvertisementsByKey(int32_t key, NetworkArray<MatchAdvertisementInfo>& out) override;
    bool GetAdvertisements(int32_t key, int32_t source, const NetworkArray<AdvertisementPlayer>& players,
                           NetworkArray<MatchAdvertisementInfo>& out, NetworkArray<PlayerRatingInfo>& ratings,
                           uint32_t& count) override;
    bool FindAdvertisement(int64_t matchId, const NetworkArray<AdvertisementPlayer>& players,
                           MatchAdvertisementInfo& out, NetworkArray<PlayerRatingInfo>& ratings) override;
    void RefreshAdvertisements(int32_t key) override;
    void RefreshObservableAdvertisements(int32_t key) override;
    void RefreshFilteredObservableAdvertisements() override;
    void RefreshAllObservableAdvertisements() override;
    // Joining queues a JoinAsync on the manager's main driver and answers
    // its job ID (WorldwideAdvertisementService_Join.cpp), hosting a
    // HostAsync (WorldwideAdvertisementService_Host.cpp). Observing comes
    // with the session-bound jobs; until then it answers -1, no job.
    int32_t JoinByID(int64_t matchId, const NetworkArray<SlotReservationInfo>& reservations, int64_t partyId) override;
    int32_t Join(const MatchAdvertisementInfo& advertisement, const NetworkArray<SlotReservationInfo>& reservations,
                 int64_t partyId) override;
    int32_t JoinByIDWithPassword(int64_t matchId, const WideString& password,
                                 const NetworkArray<SlotReservationInfo>& reservations, int64_t partyId) override;
    int32_t JoinWithPassword(const MatchAdvertisementInfo& advertisement, const WideString& password,
                             const NetworkArray<SlotReservationInfo>& reservations, int64_t partyId) override;
    int32_t Host(const MatchInfo& match, int64_t partyId) override;
    int32_t HostWithPassword(const MatchInfo& match, const WideString& password, int64_t partyId) override;
    int32_t StartObserving(const MatchAdvertisementInfo& advertisement) override;

    // The caches' fetch jobs; the find job takes a copy of the requested
    // match IDs, which become the fetched ones until it ends.
    OwningPtr<AsyncJob> CreateGetAdvertisementsAsync(OwningPtr<CacheKeyMap> keys);
    OwningPtr<AsyncJob> CreateGetObservableAdvertisementsAsync(OwningPtr<CacheKeyMap> keys);
    OwningPtr<AsyncJob> CreatePingAsync(OwningPtr<CacheKeyMap> keys);
    // The web jobs' factories; the caller adds the job to a driver. The
    // host and join jobs (WorldwideMatchJobs.h) write into the caller's
    // variables, which must outlive them.
    OwningPtr<AsyncJob> CreateHostAsync(MatchInfo& match, NetworkArray<AdvertisementPlayer>& players,
                                        const SlotReservationInfo& localPlayer, OwningPtr<MatchRelayLink>& relayHolder,
                                        int64_t partyId);
    OwningPtr<AsyncJob> CreateJoinAsync(const MatchAdvertisementInfo& advertisement, bool passwordGiven,
                                        const WideString& password, int32_t& webResult, NarrowString& addressText,
                                        NetworkArray<NarrowString>& addressList,
                                        NetworkArray<NarrowString>& connectionList,
                                        OwningPtr<MatchRelayLink>& relayHolder,
                                        NetworkArray<AdvertisementPlayer>& players,
                                        const SlotReservationInfo& localPlayer, int64_t partyId);
    // (host, join and observe web jobs) The link to a match's relay, made
    // by the maker the session layer installed; empty, with a log line,
    // without one. The local match IDs: -2, -3, ... for the manager's life.
    OwningPtr<MatchRelayLink> CreateBattleServerRelay(const NarrowString& host, uint16_t port, int64_t matchId);
    void SetBattleServerRelayMaker(MatchRelayMaker maker) { m_relayMaker = std::move(maker); }
    int64_t NextLocalMatchId() { return --m_lastLocalMatchId; }
    // (match publication and session events) Run's session half: publishes
    // the online matches this machine hosts when their record changed
    // (at most one update a match at a time, one a second), resets the
    // bookkeeping of idle sessions and pumps every session's events.
    void ProcessPartySessions();
    // One event by kind; the service owns it from here.
    void ProcessSessionEvent(int64_t sessionId, OwningPtr<PartySessionEvent> event);
    // The outcome goes to the join job of that session, else its host job,
    // else the observe job watching it; otherwise it is logged.
    void OnConnectionOperationInfo(int64_t sessionId, const ConnectionOperationInfo& info);
    // A session's presence broadcast (kind 0, version 1) from the peer
    // `event.peerId`: heard only from a client of the same lobby server,
    // and of its records only those about the sending station's own
    // players, which go to the relationship service's LAN presences and
    // the profile caches.
    void OnPresenceBroadcast(int64_t sessionId, const PartySessionEvent& event);
    // Called by the party service's SetVisible after its own checks.
    void SetMatchVisible(int64_t matchId, bool visible);
    // The entry's visibility when this machine hosts it, else the record's.
    bool IsMatchVisible(int64_t matchId) const;
    void MarkAdvertisementDirty(int64_t matchId);
    // The slots' ping figures (firstValue16; flag set when derived from the
    // host's ping and the slot's host-relative figure, value16).
    void EstimateSlotPings(MatchAdvertisementInfo& advertisement) const;
    // The profile's ping-cache entry, fetched when missing or stale: a
    // valid one's ping, -1 for a failed one (both true); else 0, false.
    bool GetCachedPing(int64_t profileId, int16_t& ping);
    OwningPtr<AsyncJob> CreateLeaveAsync(const MatchAdvertisementInfo& advertisement);
    OwningPtr<AsyncJob> CreateUpdateAdvertisementAsync(const MatchInfo& match);
    OwningPtr<AsyncJob> CreateUpdateStateAsync(const MatchAdvertisementInfo& advertisement);
    OwningPtr<AsyncJob> CreateUpdatePlatformLobbyIDAsync(int64_t matchId, int64_t platformLobbyId);
    // (joining: JoinAsync.h, WorldwideAdvertisementService_Join.cpp)
    // The automatch service's join, with its shared match password.
    int32_t JoinAutomatch(const WideString& password, const MatchAdvertisementInfo& advertisement,
                          const NetworkArray<SlotReservationInfo>& reservations, int64_t automatchPartyId);
    int32_t StartJoinAsync(const MatchAdvertisementInfo& advertisement,
                           const NetworkArray<SlotReservationInfo>& reservations, bool passwordGiven,
                           const WideString& password, int64_t partyId, int64_t automatchPartyId);
    // A member's answer or the party host's final word, from the party
    // service: to the first join job of that match, else the first host job.
    void OnMemberJoinResult(int64_t profileId, int64_t matchId, int32_t result);
    // Queries over the unfinished join ("JoinAsync") and host ("HostAsync")
    // jobs of the main driver; `except` is left out.
    bool IsActiveConnect(int32_t jobId) const;
    bool IsHostingSessionType(int32_t type, const AsyncJob* except) const;
    bool IsJoiningSessionType(int32_t type, const AsyncJob* except) const;
    bool IsJoinInProgress() const;
    bool IsHostInProgress() const;
    bool IsJoiningMatch(int64_t matchId, const AsyncJob* except) const;
    bool IsHostingMatch(int64_t matchId, const AsyncJob* except) const;
    bool IsJoiningWithParty(int64_t partyId) const;
    bool IsHostingWithParty(int64_t partyId) const;

    // Asks the next fetch of key -1 for the match; once only.
    void RequestAdvertisement(int64_t matchId);
    bool IsAdvertisementRequested(int64_t matchId) const;

    // (hosting, HostAsync.h) Each queues a HostAsync on the manager's main
    // driver and answers its job ID, or -1 when none was queued. A missing
    // slot behaviour becomes a DefaultSlotBehavior. Host and
    // HostWithPassword name a session (sessionType other than 0)
    // "SESSION_MATCH_KEY"; HostAutomatch hosts the automatch service's
    // ranked online match with the password it is given.
    int32_t Host(int32_t kind, const WideString& name, int32_t matchType, const WideString& mapName,
                 const NarrowString& options, int32_t sessionType,
                 const NetworkArray<SlotReservationInfo>& reservations, OwningPtr<SlotBehavior> slotBehavior,
                 const NetworkArray<SlotInfo>& initialSlots, int64_t partyId, bool registerPlatformLobby);
    int32_t HostWithPassword(int32_t kind, const WideString& name, int32_t matchType, const WideString& mapName,
                             const NarrowString& options, int32_t sessionType,
                             const NetworkArray<SlotReservationInfo>& reservations,
                             OwningPtr<SlotBehavior> slotBehavior, const NetworkArray<SlotInfo>& initialSlots,
                             const WideString& password, int64_t partyId, bool registerPlatformLobby);
    int32_t HostAutomatch(const WideString& mapName, int64_t automatchPollId, int32_t matchType,
                          const NarrowString& options, const NetworkArray<SlotReservationInfo>& reservations,
                          const NetworkArray<SlotInfo>& initialSlots, const WideString& password,
                          int64_t automatchPartyId, OwningPtr<SlotBehavior> slotBehavior);
    // Without a selected profile only a local match (kind 2) is hosted,
    // by the placeholder profile.
    int32_t StartHostAsync(MatchInfo matchInfo, const NetworkArray<SlotReservationInfo>& reservations,
                           const NetworkArray<SlotInfo>& initialSlots, int64_t partyId, int64_t automatchPartyId,
                           bool registerPlatformLobby, OwningPtr<SlotBehavior> slotBehavior);
    // The host web job the composite runs: it writes the match ID into
    // `match` (-1: failed) and the statistics groups into `players`. A
    // maker set here replaces CreateHostAsync (tests).
    using HostWebJobMaker = std::function<OwningPtr<AsyncJob>(
        MatchInfo& match, NetworkArray<AdvertisementPlayer>& players, const SlotReservationInfo& localPlayer,
        OwningPtr<MatchRelayLink>& relayHolder, int64_t partyId)>;
    OwningPtr<AsyncJob> MakeHostWebJob(MatchInfo& match, NetworkArray<AdvertisementPlayer>& players,
                                       const SlotReservationInfo& localPlayer, OwningPtr<MatchRelayLink>& relayHolder,
                                       int64_t partyId);
    void SetHostWebJobMaker(HostWebJobMaker maker) { m_hostWebJobMaker = std::move(maker); }

    // Called by the party service: the stop-observing web job, added owned
    // to the manager's main driver; its job ID (-1 when none).
    int32_t StopObserving(int64_t matchId);

    // The 24 form parameters of the host and update requests
    // (AdvertisementWire.h), with the service's version record.
    void WriteAdvertisementParams(const MatchInfo& match, HttpURLBuilder& request) const;
    // A server record into a freshly reset advertisement: the slots are
    // rebuilt from its slot text, then the record's fields and members.
    void AdvertisementFromWW(MatchAdvertisementInfo& target, const WWAdvertisement& source) const;
    // The search jobs' end: the fetched match IDs leave the requested list.
    void OnFetchEnded();
    // The copies that the lists and the caches' list events hand out: each
    // refreshed as the header comment says; `listedOnly` skips unlisted ones.
    void CopyEntryAdvertisements(const NetworkArray<MatchAdvertisementInfo>& advertisements, bool listedOnly,
                                 NetworkArray<MatchAdvertisementInfo>& out) const
    {
        CopyAdvertisements(advertisements, listedOnly, out);
    }
    // One "MatchHostedMessage": the advertisement joins the by-ID entry
    // when there is one, and the host notification, with the host's name
    // as known now, waits on the main driver for the players' profiles.
    void OnMatchHosted(const MatchAdvertisementInfo& advertisement, int64_t hostProfileId);
    // The server notifications the service takes ("MatchHostedMessage",
    // whose body is the match's server record). False for any other name
    // and for a body that does not read.
    bool OnNotification(const NarrowString& name, int64_t profileId, const NarrowString& body);
    // The account the lists need; null without a manager.
    const AccountInterface* GetAccount() const;

    // Keeps an advertisement the service has learnt of, replacing the one
    // with the same match ID; RemoveAdvertisement forgets one.
    void CacheAdvertisement(const MatchAdvertisementInfo& advertisement);
    void RemoveAdvertisement(int64_t matchId);

    // Another machine's LAN announcement (session `sessionId`, heard from
    // `address`); the game hears of the list when it changes.
    void AddLANAdvertisement(int64_t sessionId, const NarrowString& address, const NetworkArray<uint8_t>& bytes);
    // The match's advertisement in its binary form, checked by reading it
    // back; for a LAN match it becomes the session's broadcast data
    // (`broadcastData`). False, the data unchanged, when it cannot be
    // written or read.
    bool UpdateAdvertisementInfo(NetworkArray<uint8_t>& broadcastData, const MatchInfo& match) const;
    // The LAN advertisements heard, decoded (LanAdvertisements.h).
    void GetLANAdvertisements(NetworkArray<MatchAdvertisementInfo>& out) const { m_lan.Get(out); }

    AdvertisementCache& GetAdvertisementCache() { return m_advertisementCache; }
    ObservableAdvertisementCache& GetObservableAdvertisementCache() { return m_observableCache; }
    PingCache& GetPingCache() { return m_pingCache; }
    const NetworkArray<int64_t>& GetRequestedMatchIds() const { return m_requestedMatchIds; }
    const NetworkArray<int64_t>& GetFetchedMatchIds() const { return m_fetchedMatchIds; }

private:
    bool HasSelectedProfile() const;
    // The body of GetAdvertisements, `listedOnly` clear for FindAdvertisement.
    bool ReadAdvertisements(int64_t key, int32_t source, const NetworkArray<AdvertisementPlayer>& players,
                            NetworkArray<MatchAdvertisementInfo>& out, NetworkArray<PlayerRatingInfo>& ratings,
                            uint32_t& count, bool listedOnly);
    // Copies an entry's advertisements out, each refreshed (header comment).
    void CopyAdvertisements(const NetworkArray<MatchAdvertisementInfo>& advertisements, bool listedOnly,
                            NetworkArray<MatchAdvertisementInfo>& out) const;
    // Asks the ping cache for the players of the given advertisements.
    void RequestAdvertisementPings(const NetworkArray<MatchAdvertisementInfo>& advertisements);
    // Whether the party lists the match (none of its sessions yet: no).
    bool IsMatchVisible(const MatchInfo& match) const;

    AsyncJobDriver& m_cacheDriver;
    NetworkArray<int64_t> m_requestedMatchIds;
    NetworkArray<int64_t> m_fetchedMatchIds;
    VersionAndDataChecksums m_version;
    AdvertisementCache m_advertisementCache;
    ObservableAdvertisementCache m_observableCache;
    PingCache m_pingCache;
    AppVersionInfo m_ownVersion;
    std::vector<MatchAdvertisementInfo> m_advertisements; // in the order they were learnt
    LanAdvertisementList m_lan;
    HostWebJobMaker m_hostWebJobMaker; // (hosting) empty: CreateHostAsync
    // Without fetching: the entry's ping, `failedPing` for a failed one
    // (found true); 0 without a finished entry.
    int32_t PeekCachedPing(int64_t profileId, int32_t failedPing, bool& found) const;
    // (host, join and observe web jobs)
    MatchRelayMaker m_relayMaker;
    int64_t m_lastLocalMatchId = -1;
};

} // namespace Corvex
