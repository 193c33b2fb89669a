#pragma once
// The party's web calls under "/game/party/": the report of an online
// match, the create-or-report call of a single-player match, the new host
// after a migration, and the host's notices of a joined station and of the
// final line-up. Each is one request job on the manager's main driver that
// needs a selected profile and reports through its party event
// (category 5).
//
// The report calls send one element per result in each of their parallel
// arrays: 64-bit profile IDs, results and experience (sign-extended),
// simulation player IDs zero-extended (-1 goes as 4294967295), 32-bit
// teams and races, and per player the text "[" of its first 64 counters
// "," separated "]".
//
// Main thread only.
#include <cstdint>

#include "corvex/internal/core/AdvertisementRecords.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/PartyEvents.h"
#include "corvex/internal/core/ServerEnumeration.h"
#include "corvex/internal/core/String.h"
#include "corvex/internal/core/UrlBuilder.h"
#include "corvex/internal/core/WorldwideSimpleEventJob.h"

namespace Corvex {

inline constexpr EnumerationRange kMatchReportResultsEventResultRange{"MatchReportResultsEvent::Result", -1, 6, 6};
inline constexpr EnumerationRange kMatchCreateOrReportSinglePlayerEventResultRange{
    "MatchCreateOrReportSinglePlayerEvent::Result", -1, 3, 3};
inline constexpr EnumerationRange kPartyUpdateHostEventResultRange{"PartyUpdateHostEvent::Result", -1, 3, 3};
inline constexpr EnumerationRange kPartyPeerAddEventResultRange{"PartyPeerAddEvent::Result", -1, 4, 4};
inline constexpr EnumerationRange kPartyPeerUpdateEventResultRange{"PartyPeerUpdateEvent::Result", -1, 5, 5};

inline constexpr const char* kPartyReportMatchPath = "/game/party/reportMatch";
inline constexpr const char* kPartyCreateOrReportSinglePlayerPath = "/game/party/createOrReportSinglePlayer";
inline constexpr const char* kPartyUpdateHostPath = "/game/party/updateHost";
inline constexpr const char* kPartyPeerAddPath = "/game/party/peerAdd";
inline constexpr const char* kPartyPeerUpdatePath = "/game/party/peerUpdate";

// A report carries at most this many counters per player.
inline constexpr uint32_t kMaxReportedCounters = 64;

// "[" the first kMaxReportedCounters counters as decimals "," separated "]".
NarrowString CountersText(const NetworkArray<int64_t>& counters);

// The requests, path and parameters in their order.
void BuildReportMatchRequest(int64_t matchId, const NetworkArray<PlayerResult>& results, HttpURLBuilder& request);
void BuildCreateOrReportSinglePlayerRequest(bool createMatchKey, const SinglePlayerReport& report,
                                            const VersionAndDataChecksums& build, HttpURLBuilder& request);
void BuildUpdateHostRequest(int64_t matchId, HttpURLBuilder& request);
// One element per player of the joining station, in its order: profile,
// 64-bit ranking ("statGroup_ids"), and the race and team it asks for.
void BuildPeerAddRequest(int64_t matchId, const StationInfo& station, HttpURLBuilder& request);
// One element per slot in state 0 that holds a profile, in slot order.
void BuildPeerUpdateRequest(int64_t matchId, const MatchInfo& match, HttpURLBuilder& request);

// The replies: "[result]", and for the single-player call "[result, match
// key, UserStats, [ItemInstance...]]". A result outside `range` becomes its
// fallback (logged).
bool ReadPartyResultReply(JsonStream::ReadStream& stream, const EnumerationRange& range, int32_t& result);
bool ReadCreateOrReportSinglePlayerReply(JsonStream::ReadStream& stream,
                                         MatchCreateOrReportSinglePlayerEvent::Info& info);
// The event records' readers, as the request jobs read them.
bool ReadJson(JsonStream::ReadStream& stream, MatchReportResultsEvent::Info& info);
bool ReadJson(JsonStream::ReadStream& stream, MatchCreateOrReportSinglePlayerEvent::Info& info);
bool ReadJson(JsonStream::ReadStream& stream, PartyUpdateHostEvent::Info& info);
bool ReadJson(JsonStream::ReadStream& stream, PartyPeerAddEvent::Info& info);
bool ReadJson(JsonStream::ReadStream& stream, PartyPeerUpdateEvent::Info& info);

class WorldwideReportResultsAsync final : public WorldwideSimpleEventJob<MatchReportResultsEvent> {
public:
    WorldwideReportResultsAsync(const MatchReportResultsEvent::Info& request, const HttpURLBuilder& builder);
};

// The reply's profile goes to the profile caches and its items get their
// definitions from the item service; the event is dispatched either way.
class WorldwideMatchCreateOrReportSinglePlayerAsync final
    : public WorldwideSimpleEventJob<MatchCreateOrReportSinglePlayerEvent> {
public:
    WorldwideMatchCreateOrReportSinglePlayerAsync(const MatchCreateOrReportSinglePlayerEvent::Info& request,
                                                  const HttpURLBuilder& builder);

protected:
    bool OnCallComplete(bool success) override;
};

// An accepted new host of the party's platform lobby session publishes the
// lobby again; the event is dispatched either way.
class WorldwideUpdateHostAsync final : public WorldwideSimpleEventJob<PartyUpdateHostEvent> {
public:
    WorldwideUpdateHostAsync(const PartyUpdateHostEvent::Info& request, const HttpURLBuilder& builder);

protected:
    bool OnCallComplete(bool success) override;
};

class WorldwideOnPartyPeerAddAsync final : public WorldwideSimpleEventJob<PartyPeerAddEvent> {
public:
    WorldwideOnPartyPeerAddAsync(const PartyPeerAddEvent::Info& request, const HttpURLBuilder& builder);
};

class WorldwideOnPartyPeerUpdateAsync final : public WorldwideSimpleEventJob<PartyPeerUpdateEvent> {
public:
    WorldwideOnPartyPeerUpdateAsync(const PartyPeerUpdateEvent::Info& request, const HttpURLBuilder& builder);
};

} // namespace Corvex
