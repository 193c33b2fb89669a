/*
 * Writes the party web requests, reads their replies and does the work that follows a finished
 * call. A Build function fills a request, which a job's constructor passes to the shared job base
 * together with an event record the caller has prepared. The ReadJson overloads write the reply
 * into such a record, leaving alone the fields the reply does not carry. Two of the jobs then act
 * on the filled event in OnCallComplete.
 */
#include "corvex/internal/core/PartyWebJobs.h"

#include <cinttypes>
#include <cstdio>

#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/ReplyRecords.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/WorldwideLeaderboardService.h"
#include "corvex/internal/core/WorldwidePartyService.h"

namespace Corvex {
namespace {

// The parallel arrays of the report calls.
struct ResultArrays {
    NetworkArray<int64_t> profiles;
    NetworkArray<int64_t> simPlayers;
    NetworkArray<int32_t> teams;
    NetworkArray<int32_t> races;
    NetworkArray<int64_t> results;
    NetworkArray<int64_t> experience;
    // One text per player, itself a bracketed list, so a list of lists travels as an array of
    // strings.
    NetworkArray<NarrowString> counters;

    // One pass fills every array, so an index means the same player in each of them. Leaving a
    // player out of just one array would shift all later players against the others.
    explicit ResultArrays(const NetworkArray<PlayerResult>& from)
    {
        for (const PlayerResult& player : from) {
            profiles.PushBack(player.profileID);
            // The service keeps simulation player IDs unsigned.
            simPlayers.PushBack(static_cast<int64_t>(static_cast<uint32_t>(player.simPlayerID)));
            teams.PushBack(player.team);
            races.PushBack(player.race);
            results.PushBack(static_cast<int64_t>(player.result));
            experience.PushBack(static_cast<int64_t>(player.experienceGained));
            counters.PushBack(CountersText(player.counters));
        }
    }
};

// Null when there is no manager; both OnCallComplete overrides test for it before use.
NetworkManagerInternal* PartyJobsManager()
{
    return static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
}

} // namespace

// Counters 5 and -2 give "[5,-2]", and no counters give "[]". Of 70 counters the last 6 are left
// out without notice.
NarrowString CountersText(const NetworkArray<int64_t>& counters)
{
    NarrowString text("[");
    const uint32_t count = counters.Count() < kMaxReportedCounters ? counters.Count() : kMaxReportedCounters;
    for (uint32_t i = 0; i < count; ++i) {
        // The longest piece is a comma, a minus sign and 19 digits, 22 bytes with the terminator,
        // so snprintf never cuts a number short.
        char digits[24];
        std::snprintf(digits, sizeof digits, i == 0 ? "%" PRId64 : ",%" PRId64, counters[i]);
        text += digits;
    }
    text += "]";
    return text;
}

void BuildReportMatchRequest(int64_t matchId, const NetworkArray<PlayerResult>& results, HttpURLBuilder& request)
{
    const ResultArrays arrays(results);
    request.SetPath(kPartyReportMatchPath);
    request.SetParamInt64("match_id", matchId);
    request.SetParamInt64Array("profile_ids", arrays.profiles);
    request.SetParamInt64Array("simplayerIDs", arrays.simPlayers);
    request.SetParamIntArray("teamIDs", arrays.teams);
    request.SetParamIntArray("race_ids", arrays.races);
    request.SetParamInt64Array("results", arrays.results);
    request.SetParamInt64Array("xpGained", arrays.experience);
    request.SetParamStringArray("counters", arrays.counters);
}

void BuildCreateOrReportSinglePlayerRequest(bool createMatchKey, const SinglePlayerReport& report,
                                            const VersionAndDataChecksums& build, HttpURLBuilder& request)
{
    // The arrays of profile and simulation player IDs are built here too but not sent: unlike the
    // match report, this request does not say who the players are.
    const ResultArrays arrays(report.results);
    request.SetPath(kPartyCreateOrReportSinglePlayerPath);
    // Flags go as the integers 1 and 0.
    request.SetParamInt("createMatchKey", createMatchKey ? 1 : 0);
    request.SetParam("matchKey", report.matchKey);
    request.SetParamInt("isComplete", report.complete ? 1 : 0);
    request.SetParamIntArray("race_ids", arrays.races);
    request.SetParamIntArray("teamIDs", arrays.teams);
    request.SetParamInt64Array("results", arrays.results);
    request.SetParamInt64Array("xpGained", arrays.experience);
    request.SetParamStringArray("counters", arrays.counters);
    request.SetParamWString("mapname", report.mapName);
    request.SetParam("modname", build.modName);
    request.SetParam("modversion", build.modVersion);
    request.SetParam("moddllfile", build.modDLLFile);
    // Signed, as the advertisement calls send the same checksums.
    request.SetParamInt("moddllcrc", static_cast<int32_t>(build.modDLLChecksum));
    // The cast keeps the bits and changes only the sign: 0xFFFFFFFE goes as -2. The simulation
    // player IDs above go the other way, as unsigned values.
    request.SetParamInt("datacrc", static_cast<int32_t>(build.dataChecksum));
    request.SetParamInt("appbincrc", static_cast<int32_t>(build.appBinaryChecksum));
    request.SetParamInt("cheatsenabled", build.cheatsEnabled ? 1 : 0);
    request.SetParamInt("matchTypeID", report.matchTypeID);
}

void BuildUpdateHostRequest(int64_t matchId, HttpURLBuilder& request)
{
    // Only the match is named; the request has no field for the new host.
    request.SetPath(kPartyUpdateHostPath);
    request.SetParamInt64("match_id", matchId);
}

void BuildPeerAddRequest(int64_t matchId, const StationInfo& station, HttpURLBuilder& request)
{
    NetworkArray<int64_t> profiles;
    NetworkArray<int64_t> statGroups;
    NetworkArray<int32_t> races;
    NetworkArray<int32_t> teams;
    // The four arrays stay aligned because each player adds one element to each. Nested values 1,
    // 0, 3 send team 1 and race 3; the middle one is not sent.
    for (const PlayerInfo& player : station.players) {
        profiles.PushBack(player.profile.profileId);
        statGroups.PushBack(player.value64);
        // The slot settings the player asks for: team, second setting, race.
        races.PushBack(player.nestedValues[2]);
        teams.PushBack(player.nestedValues[0]);
    }
    request.SetPath(kPartyPeerAddPath);
    request.SetParamInt64("match_id", matchId);
    request.SetParamInt64Array("profile_ids", profiles);
    request.SetParamInt64Array("statGroup_ids", statGroups);
    request.SetParamIntArray("race_ids", races);
    request.SetParamIntArray("teamIDs", teams);
}

void BuildPeerUpdateRequest(int64_t matchId, const MatchInfo& match, HttpURLBuilder& request)
{
    NetworkArray<int64_t> profiles;
    NetworkArray<int32_t> races;
    NetworkArray<int32_t> teams;
    for (const SlotInfo& slot : match.advertisement.slots) {
        // Both tests count: a slot in state 0 may still hold no profile, and its -1 would
        // otherwise go out as a player. Skipped slots leave no gap, so with slots 0, 1 and 3
        // filled, slot 3 is element 2 and an index here is not a slot number.
        if (slot.state != 0 || slot.occupant.profileId == -1) continue;
        profiles.PushBack(slot.occupant.profileId);
        races.PushBack(slot.rankCondition); // the slot's race
        teams.PushBack(slot.team);
    }
    request.SetPath(kPartyPeerUpdatePath);
    request.SetParamInt64("match_id", matchId);
    request.SetParamInt64Array("profile_ids", profiles);
    request.SetParamIntArray("race_ids", races);
    request.SetParamIntArray("teamIDs", teams);
}

bool ReadPartyResultReply(JsonStream::ReadStream& stream, const EnumerationRange& range, int32_t& result)
{
    return ReplyForms::ReadReply(stream, [&] { return ReplyForms::ReadResult(stream, range, result); });
}

bool ReadCreateOrReportSinglePlayerReply(JsonStream::ReadStream& stream,
                                         MatchCreateOrReportSinglePlayerEvent::Info& info)
{
    return ReplyForms::ReadReply(stream, [&] {
        // The elements must be read in the order the reply has them. The chain stops at the first
        // one that fails, so if the statistics cannot be read the match key is already filled and
        // the items are untouched.
        return ReplyForms::ReadResult(stream, kMatchCreateOrReportSinglePlayerEventResultRange, info.result) &&
               ReplyForms::ReadString(stream, info.matchKey) && ReplyForms::ReadRecord(stream, info.stats) &&
               ReplyForms::ReadList(stream, info.items);
    });
}

// The record's type picks the overload, and with it the range that its result is checked against.
// A new party event needs an overload of its own with its own range.
bool ReadJson(JsonStream::ReadStream& stream, MatchReportResultsEvent::Info& info)
{
    return ReadPartyResultReply(stream, kMatchReportResultsEventResultRange, info.result);
}

bool ReadJson(JsonStream::ReadStream& stream, MatchCreateOrReportSinglePlayerEvent::Info& info)
{
    return ReadCreateOrReportSinglePlayerReply(stream, info);
}

// Fills only the result. The match ID stays as the request set it, and OnCallComplete depends on
// that.
bool ReadJson(JsonStream::ReadStream& stream, PartyUpdateHostEvent::Info& info)
{
    return ReadPartyResultReply(stream, kPartyUpdateHostEventResultRange, info.result);
}

bool ReadJson(JsonStream::ReadStream& stream, PartyPeerAddEvent::Info& info)
{
    return ReadPartyResultReply(stream, kPartyPeerAddEventResultRange, info.result);
}

bool ReadJson(JsonStream::ReadStream& stream, PartyPeerUpdateEvent::Info& info)
{
    return ReadPartyResultReply(stream, kPartyPeerUpdateEventResultRange, info.result);
}

// Adds no completion step, so this job only reports the result it read.
WorldwideReportResultsAsync::WorldwideReportResultsAsync(const MatchReportResultsEvent::Info& request,
                                                         const HttpURLBuilder& builder)
    : WorldwideSimpleEventJob("WorldwideReportResultsAsync", WorldwideCallContext::kGuardProfile, request, builder)
{}

WorldwideMatchCreateOrReportSinglePlayerAsync::WorldwideMatchCreateOrReportSinglePlayerAsync(
    const MatchCreateOrReportSinglePlayerEvent::Info& request, const HttpURLBuilder& builder)
    : WorldwideSimpleEventJob("WorldwideMatchCreateOrReportSinglePlayerAsync", WorldwideCallContext::kGuardProfile,
                              request, builder)
{}

bool WorldwideMatchCreateOrReportSinglePlayerAsync::OnCallComplete(bool success)
{
    NetworkManagerInternal* manager = PartyJobsManager();
    // Every path returns true, failure included. The result code is not looked at here, so the
    // steps below depend on what the reply actually contained.
    if (!success || manager == nullptr) return true;
    // A profile ID of -1 means there is no player to merge, and the caches are left as they are.
    if (m_event.info.stats.profile.profileId != -1) {
        MergeProfileWithCache(m_event.info.stats, manager->GetLeaderboardService().GetUserStatsCache(),
                              manager->GetAccountService().GetProfileInfoByIDCache());
    }
    // Taken by reference, because the definitions are written into the event's own items, which
    // the listeners receive.
    for (ItemInstance& item : m_event.info.items) {
        // Looked up into a local, so an item whose definition is not found keeps the one it was
        // read with, its ID included.
        ItemDefinition definition;
        if (manager->GetItemInterface().GetItemDefinition(item.definition.definitionId, definition))
            item.definition = definition;
    }
    return true;
}

WorldwideUpdateHostAsync::WorldwideUpdateHostAsync(const PartyUpdateHostEvent::Info& request,
                                                   const HttpURLBuilder& builder)
    : WorldwideSimpleEventJob("WorldwideUpdateHostAsync", WorldwideCallContext::kGuardProfile, request, builder)
{}

bool WorldwideUpdateHostAsync::OnCallComplete(bool success)
{
    NetworkManagerInternal* manager = PartyJobsManager();
    // The reply holds nothing but a result, so the match ID is the one the caller put in the
    // request record and must be set there. The party service is told only when the call succeeded
    // and the result is 0.
    if (success && m_event.info.result == 0 && manager != nullptr)
        manager->GetPartyService().OnHostUpdated(m_event.info.matchID);
    return true;
}

// Like the line-up notice below, this has no follow-up work: the party service is not called from
// here when a station is added.
WorldwideOnPartyPeerAddAsync::WorldwideOnPartyPeerAddAsync(const PartyPeerAddEvent::Info& request,
                                                           const HttpURLBuilder& builder)
    : WorldwideSimpleEventJob("WorldwideOnPartyPeerAddAsync", WorldwideCallContext::kGuardProfile, request, builder)
{}

WorldwideOnPartyPeerUpdateAsync::WorldwideOnPartyPeerUpdateAsync(const PartyPeerUpdateEvent::Info& request,
                                                                 const HttpURLBuilder& builder)
    : WorldwideSimpleEventJob("WorldwideOnPartyPeerUpdateAsync", WorldwideCallContext::kGuardProfile, request, builder)
{}

} // namespace Corvex
