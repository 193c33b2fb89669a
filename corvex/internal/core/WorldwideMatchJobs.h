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
// Main thread only.
#include <cstdint>

#include "corvex/internal/core/AdvertisementEvents.h"
#include "corvex/internal/core/AdvertisementRecords.h"
#include "corvex/internal/core/AsyncJob.h"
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

} // namespace Corvex
