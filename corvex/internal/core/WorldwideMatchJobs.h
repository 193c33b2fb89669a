#pragma once
// The web jobs that ask the online service for a place in a match and then
// open the match's relay link (MatchRelayLink.h):
//
// - WorldwideHostAsync registers the advertisement of a match this machine
//   hosts ("/game/advertisement/host"); a LAN or local match makes no call
//   and only gets its match ID (a LAN ID from the kernel's cryptographic
//   generator, a local one from the service's counter: -2, -3, ...).
// - WorldwideJoinAsync asks to join an advertised match
//   ("/game/advertisement/join") and turns the answer into a web result
//   (below) that the join composite maps to its join result; a LAN match
//   makes no call and hands back the advertisement's address.
//
// Both are sub-jobs of the host and join composites, which make them
// through the advertisement service's CreateHostAsync and CreateJoinAsync,
// add them to the manager's main driver and read what the jobs wrote into
// the caller's variables; every pointer the jobs hold is the caller's and
// must outlive the job. The relay stays with the caller's holder.
//
// Relay opening: once the server accepts, the service makes the link with
// the reply's relay host and port; a link not up at once is processed once
// a Run until it is, and one not up after kRelayWaitMS fails the job (the
// host's match ID -1, the join's web result 4).
//
// WorldwideStartObservingAsync asks to watch a running match
// ("/game/advertisement/startObserving"), opens the relay, hosts a local
// observer session through the service, hands the relay to that session
// and waits for its connection outcome. It stands alone on the main driver
// and always ends by dispatching one AdvertisementStartObservingEvent
// (results in AdvertisementObserveEvents.h); after kObserveLimitMS it
// gives up with result 12 whatever step it is in.
//
// Main thread only.
#include <cstdint>
#include <functional>

#include "corvex/internal/core/AdvertisementEvents.h"
#include "corvex/internal/core/AdvertisementObserveEvents.h"
#include "corvex/internal/core/AdvertisementRecords.h"
#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/JoinResult.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/MatchRelayLink.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/SlotReservationInfo.h"
#include "corvex/internal/core/String.h"
#include "corvex/internal/core/WorldwideAsyncJob.h"

namespace Corvex {

// How long the jobs wait for a relay link to come up.
inline constexpr uint32_t kRelayWaitMS = 10'000;
// How long an observe may take from its construction.
inline constexpr uint32_t kObserveLimitMS = 90'000;

// The join job's web results, as the join composite reads them.
namespace JoinWebResult {
inline constexpr int32_t kSuccess = 0;
inline constexpr int32_t kMatchExpired = 1;
inline constexpr int32_t kServerCallFailed = 3;
inline constexpr int32_t kRelayFailed = 4; // the composite carries on as on success
inline constexpr int32_t kInvalidRace = 13;
} // namespace JoinWebResult

// The web result a join reply's server result (WWAdvertisementResult) gives;
// false for the results the job leaves the web result alone for.
bool MapJoinServerResult(int32_t serverResult, int32_t& webResult);

// A LAN match ID from two 32-bit draws: the first is the high half, the
// second the low one; a first draw of 0 moves the second up, so the high
// half is 0 only when both draws were.
int64_t LanMatchIdFromDraws(uint32_t first, uint32_t second);

class WorldwideHostAsync final : public AsyncJob, public WorldwideAsyncJob {
public:
    using AsyncJob::operator new;
    using AsyncJob::operator delete;

    // The job writes `match`'s match ID (-1 on failure) and the statistics
    // groups and member values of the reply's members into `players`.
    WorldwideHostAsync(MatchInfo& match, NetworkArray<AdvertisementPlayer>& players,
                       const SlotReservationInfo& localPlayer, OwningPtr<MatchRelayLink>& relayHolder, int64_t partyId);
    bool Run() override;

    int32_t GetStep() const { return m_step; }

private:
    int32_t m_step = 0;
    uint32_t m_relayStart = 0;
    MatchInfo* m_match;
    const SlotReservationInfo* m_localPlayer;
    NetworkArray<AdvertisementPlayer>* m_players;
    OwningPtr<MatchRelayLink>* m_relayHolder;
    int64_t m_partyId;
    HostAdvertisementReply m_reply;
};

class WorldwideJoinAsync final : public AsyncJob, public WorldwideAsyncJob {
public:
    using AsyncJob::operator new;
    using AsyncJob::operator delete;

    // The web result starts as kServerCallFailed, so that a refusal the
    // job does not map stays a refusal; the address text and the two lists
    // are emptied.
    WorldwideJoinAsync(const MatchAdvertisementInfo& advertisement, bool passwordGiven, const WideString& password,
                       int32_t& webResult, NarrowString& addressText, NetworkArray<NarrowString>& addressList,
                       NetworkArray<NarrowString>& connectionList, OwningPtr<MatchRelayLink>& relayHolder,
                       NetworkArray<AdvertisementPlayer>& players, const SlotReservationInfo& localPlayer,
                       int64_t partyId);
    bool Run() override;

    int32_t GetStep() const { return m_step; }
    // Kept for the composite; the password is sent either way.
    bool IsPasswordGiven() const { return m_passwordGiven; }

private:
    int32_t m_step = 0;
    uint32_t m_relayStart = 0;
    const MatchAdvertisementInfo* m_advertisement;
    bool m_passwordGiven;
    WideString m_password;
    const SlotReservationInfo* m_localPlayer;
    int64_t m_partyId;
    NetworkArray<AdvertisementPlayer>* m_players;
    int32_t* m_webResult;
    OwningPtr<MatchRelayLink>* m_relayHolder;
    NarrowString* m_addressText;
    JoinAdvertisementReply m_reply;
};

class WorldwideStartObservingAsync final : public AsyncJob, public WorldwideAsyncJob, public AdvertisementListener {
public:
    using AsyncJob::operator new;
    using AsyncJob::operator delete;

    // Starts the observer session's host job; its job ID, -1 when refused.
    // The service's Host by default.
    using ObserverHost = std::function<int32_t(const MatchInfo& match)>;

    WorldwideStartObservingAsync(const MatchAdvertisementInfo& advertisement, const WideString& password);
    bool Run() override;
    // The host events of the observer session's host job.
    void OnEvent(const Event& event) override;
    // The observer session's connection outcome (the service's
    // OnConnectionOperationInfo).
    void OnOperationInfo(const ConnectionOperationInfo& info);
    // What OnEvent takes from that job's AdvertisementHostEvent.
    void OnHostResult(int32_t hostJobId, int32_t hostResult, int64_t matchId, int32_t extendedError);

    void SetObserverHost(ObserverHost host) { m_observerHost = std::move(host); }
    int32_t GetStep() const { return m_step; }
    int64_t GetObservedMatchId() const { return m_observedMatchId; }
    int32_t GetHostJobId() const { return m_hostJobId; }
    const AdvertisementStartObservingEvent::Info& GetResult() const { return m_event.info; }

    // The observer session's match record as the host job is asked for it.
    static MatchInfo ObserverMatch(const MatchAdvertisementInfo& advertisement);

private:
    bool Finish();

    MatchAdvertisementInfo m_advertisement;
    WideString m_password;
    uint32_t m_startTime;
    uint32_t m_relayStart = 0;
    int64_t m_observedMatchId = -1;
    int32_t m_step = 0;
    ConnectionOperationInfo m_connection;
    OwningPtr<MatchRelayLink> m_relay;
    AdvertisementStartObservingEvent m_event;
    int32_t m_hostJobId = -1;
    ObserverHost m_observerHost;
};

} // namespace Corvex
