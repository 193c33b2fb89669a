// The leaderboard service's party caches against the manager's call list:
// each fetch job's call, the replies stored in the entries and the events,
// failures, and the entries' lifetimes on a stepped clock.
#include "corvex/internal/core/PartyStatsCaches.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Engine/TestSupport/LogCapture.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/WorldwideLeaderboardService.h"
#include "corvex/internal/core/tests/AccountServiceFixture.h"

namespace {

using Corvex::CacheEntry;
using Corvex::MatchStats;
using Corvex::PartyStats;
using Corvex::ProfileInfo;
using Corvex::StatGroup;

// What one party event carried.
struct PartyHeard {
    int32_t code = -1;
    // Stays at -99 for an event of neither party type, so such an event cannot pass for a success
    // with result 0.
    int32_t result = -99;
    int64_t id = -1; // the party, or the profile
    std::u16string name;
    std::vector<int64_t> parties;  // the parties of a profile
    uint32_t members = 0;          // of the party
    std::vector<int32_t> rankings; // the party's statistics, seventh value
};

// Records each leaderboard event it is given, in order. Its lifetime decides what is seen, so
// tests that first fetch a party as preparation create it afterwards, and an empty list then means
// that the fetch under test raised nothing.
class PartyEvents final : public Corvex::LeaderboardListener {
public:
    void OnEvent(const Corvex::Event& e) override
    {
        PartyHeard heard;
        heard.code = e.GetCode();
        if (auto* party = dynamic_cast<const Corvex::LeaderboardGetPartyStatsEvent*>(&e)) {
            heard.result = party->info.result;
            heard.id = party->info.party.statGroupID;
            heard.members = party->info.party.members.Count();
            for (const MatchStats& stats : party->info.party.stats) heard.rankings.push_back(stats.values[6]);
        } else if (auto* byProfile = dynamic_cast<const Corvex::LeaderboardGetPartyStatsByProfileIDEvent*>(&e)) {
            heard.result = byProfile->info.result;
            heard.id = byProfile->info.profileId;
            heard.name = AccountTest::Text(byProfile->info.profileName);
            for (const PartyStats& listed : byProfile->info.parties) heard.parties.push_back(listed.statGroupID);
        }
        // This stands outside the branches, so an event of another type is kept too, with just its
        // code filled in, and still counts in the tests' size checks.
        heard_.push_back(heard);
    }
    std::vector<PartyHeard> heard_;
};

// Finds the text anywhere within a captured line, so a prefix added by the logger does not matter.
bool PartyLogged(const db::CaptureSink& sink, const std::string& text)
{
    for (const std::string& line : sink.Texts()) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

// The group holds member ids only. Names come from the separate profile list of the same reply,
// which is why the replies below carry both.
StatGroup PartyGroup(int64_t id, std::vector<int64_t> members, const char16_t* wide = u"")
{
    StatGroup group;
    group.identifier = id;
    group.wideText = wide;
    for (const int64_t member : members) group.list.PushBack(member);
    return group;
}

// The first value ties the row to its party and index 6 holds the ranking that PartyEvents reads
// back: PartyRow(40, 3) shows up as a 3 in the rankings of party 40.
MatchStats PartyRow(int64_t statGroupId, int32_t ranking)
{
    MatchStats stats;
    stats.firstValue = statGroupId;
    stats.values[6] = ranking;
    return stats;
}

// A test asks a getter, which queues the missing or stale key; FetchCall runs frames until the
// cache's job has a call; Answer supplies the reply and runs the job's reply step; then the getter
// is asked again to see what was stored.
class PartyStatsCachesTest : public AccountTest::AccountServiceTest {
protected:
    Corvex::WorldwideLeaderboardService& Leaderboard() { return manager->GetLeaderboardService(); }
    Corvex::PartyStatsCache& PartyStatsCache() { return Leaderboard().GetPartyCaches().GetPartyStatsCache(); }
    Corvex::PartyByProfileIDCache& ByProfileCache()
    {
        return Leaderboard().GetPartyCaches().GetPartyByProfileIDCache();
    }

    // The call of the cache's running fetch job, after two frames (the
    // cache makes the job, the job marks its call pending); null when none.
    Corvex::WorldwideCallContext* FetchCall(Corvex::Cache& cache)
    {
        Pump();
        Pump();
        NetworkArray<Corvex::AsyncJob*> jobs;
        cache.GetJobs(jobs, cache.GetFetchJobName(), false);
        if (jobs.IsEmpty()) return nullptr;
        // The cache hands out its jobs by base type, and the call context is reached through the
        // derived one. The tests use the returned pointer only up to Answer and call FetchCall
        // again for the next fetch.
        auto* job = dynamic_cast<Corvex::WorldwideAsyncJob*>(jobs[0]);
        return job != nullptr ? &job->GetCallContext() : nullptr;
    }
    // Answers the call (an HTTP 500 failure when `reply` is empty) and
    // runs the job's reply step.
    void Answer(Corvex::WorldwideCallContext& call, const std::string& reply)
    {
        // The empty string is the mark for failure, so a reply with an empty body cannot be sent
        // through this helper.
        if (reply.empty()) {
            call.SetFailure(Corvex::CallManager::Call::kResultKindHttpStatus, "server error", 500);
        } else {
            call.SetResponse(Corvex::NarrowString(reply.c_str()));
        }
        Pump();
    }

    static std::string StatsReply(int32_t result, const std::vector<StatGroup>& groups,
                                  const std::vector<ProfileInfo>& profiles, const std::vector<MatchStats>& stats)
    {
        // The reply is written by the call's own output type, so the tests need not spell out its
        // JSON layout. Groups and rows go in as given, which lets a test send duplicates, leave a
        // key out or add one that was not asked for.
        Corvex::WWCallOutput_GetStats out;
        out.result = result;
        for (const StatGroup& group : groups) out.groups.PushBack(group);
        for (const ProfileInfo& profile : profiles) out.profiles.PushBack(profile);
        for (const MatchStats& row : stats) out.stats.PushBack(row);
        Corvex::JsonStream::WriteStream stream;
        EXPECT_TRUE(out.WriteJson(true, stream));
        // The length is passed along, so the copy does not depend on a terminating zero in the
        // stream.
        return std::string(stream.GetData(), stream.GetSize());
    }
    static std::string GroupsReply(int32_t result, const std::vector<StatGroup>& groups,
                                   const std::vector<ProfileInfo>& profiles)
    {
        // Unlike StatsReply this output has no statistics, which is why parties stored from it end
        // up with an empty list of them.
        Corvex::WWCallOutput_GetStatGroups out;
        out.result = result;
        for (const StatGroup& group : groups) out.groups.PushBack(group);
        for (const ProfileInfo& profile : profiles) out.profiles.PushBack(profile);
        Corvex::JsonStream::WriteStream stream;
        EXPECT_TRUE(out.WriteJson(true, stream));
        return std::string(stream.GetData(), stream.GetSize());
    }

    // The party (Hale and Mira) fetched and valid, with one statistics row.
    void FetchParty(int64_t id)
    {
        PartyStats out;
        // The first request misses and queues the key, and the same request at the end must then
        // be served from the cache. A failed assertion in here leaves only this helper, and the
        // calling test runs on.
        Leaderboard().GetPartyStats(id, out);
        Corvex::WorldwideCallContext* call = FetchCall(PartyStatsCache());
        ASSERT_NE(call, nullptr);
        Answer(*call,
               StatsReply(0, {PartyGroup(id, {7, 8})}, {Profile(7, u"Hale"), Profile(8, u"Mira")}, {PartyRow(id, 3)}));
        ASSERT_TRUE(Leaderboard().GetPartyStats(id, out));
    }
};

// Two parties are asked for and one is answered. The clock is then moved to the exact lifetime of
// each entry and one second beyond it, to pin both limits.
TEST_F(PartyStatsCachesTest, PartyStatisticsArriveWithTheirEventAndLastAnHour)
{
    PartyEvents events;
    PartyStats out;
    // A value that must vanish: a miss resets the output to -1 instead of leaving the caller's old
    // party in it.
    out.statGroupID = 3;
    EXPECT_FALSE(Leaderboard().GetPartyStats(41, out));
    EXPECT_EQ(out.statGroupID, -1);
    EXPECT_FALSE(Leaderboard().GetPartyStats(40, out));
    EXPECT_EQ(PartyStatsCache().GetPendingCount(), 2u);

    Corvex::WorldwideCallContext* call = FetchCall(PartyStatsCache());
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(std::string(call->GetName().c_str()), "GetStatsByStatGroupIDAsync");
    EXPECT_EQ(call->GetGuardLevel(), Corvex::WorldwideCallContext::kGuardLogin);
    EXPECT_EQ(std::string(call->GetRequest().GetPath().c_str()), "/game/Leaderboard/getPartyStat");
    // Both keys travel in one call and in ascending order, although 41 was asked for first.
    EXPECT_EQ(Param(*call, "statsids"), "[40,41]");
    EXPECT_EQ(call->GetRequest().GetParams().Count(), 1u);

    // 41 is left out of the reply; Zed (9) is a member the profile caches
    // do not hold, so the party lists only Hale and Mira.
    Answer(*call,
           StatsReply(0, {PartyGroup(99, {7}), PartyGroup(40, {7, 9, 8})}, {Profile(7, u"Hale"), Profile(8, u"Mira")},
                      {PartyRow(40, 3), PartyRow(99, 1), PartyRow(40, 5)}));
    ASSERT_EQ(events.heard_.size(), 1u); // nothing for 41, nor for 99 which was not asked for
    EXPECT_EQ(events.heard_[0].code, Corvex::EventCodes::LeaderboardGetPartyStatsEvent);
    EXPECT_EQ(events.heard_[0].result, 0);
    EXPECT_EQ(events.heard_[0].id, 40);
    EXPECT_EQ(events.heard_[0].members, 2u);
    // Both rows of party 40 are kept in the order of the reply; the row of party 99 between them
    // is left out.
    EXPECT_EQ(events.heard_[0].rankings, (std::vector<int32_t>{3, 5}));

    ASSERT_TRUE(Leaderboard().GetPartyStats(40, out));
    // The members follow the group's list 7, 9, 8 with the unknown 9 passed over, so Hale comes
    // before Mira.
    ASSERT_EQ(out.members.Count(), 2u);
    EXPECT_EQ(AccountTest::Text(out.members[0].alias), u"Hale");
    EXPECT_EQ(AccountTest::Text(out.members[1].alias), u"Mira");
    EXPECT_FALSE(Leaderboard().GetPartyStats(41, out));
    // A key the reply passes over is marked as failed and does not stay pending, so the next
    // requests wait out the failure time and do not fetch at once.
    EXPECT_EQ(PartyStatsCache().FindEntry(41)->state, CacheEntry::kFailed);
    // A party nobody asked for is not stored, even though the reply described it.
    EXPECT_EQ(PartyStatsCache().FindEntry(99), nullptr);
    // The reply's profiles went into the profile caches.
    ProfileInfo hale;
    EXPECT_EQ(Corvex::PeekProfileByID(Account().GetProfileInfoByIDCache(), 7, hale), CacheEntry::kValid);

    // Valid for an hour, failed for three minutes; a stale valid entry is
    // still served while it is fetched again.
    clock.Advance(180'000);
    EXPECT_FALSE(Leaderboard().GetPartyStats(41, out));
    EXPECT_TRUE(Leaderboard().GetPartyStats(40, out));
    // At exactly 180 seconds the failed entry is not yet due, and the request for 41 above queued
    // nothing. One second later it does, so the limit itself still counts as within the lifetime.
    EXPECT_EQ(PartyStatsCache().GetPendingCount(), 0u);
    clock.Advance(1'000);
    Leaderboard().GetPartyStats(41, out);
    EXPECT_EQ(PartyStatsCache().GetPendingCount(), 1u);
    // 180 + 1 + 3419 seconds make exactly one hour since party 40 was stored. It is still fresh,
    // and the one pending key is 41 from before.
    clock.Advance(3'419'000);
    EXPECT_TRUE(Leaderboard().GetPartyStats(40, out));
    EXPECT_EQ(PartyStatsCache().GetPendingCount(), 1u);
    clock.Advance(1'000);
    EXPECT_TRUE(Leaderboard().GetPartyStats(40, out));
    // At 3601 seconds party 40 is stale, so its request returns the old data and also queues the
    // key, next to 41.
    EXPECT_EQ(PartyStatsCache().GetPendingCount(), 2u);
}

// Three ways for a fetch to fail, each with one key that holds old data and one that is new. The
// old data survives with a new time stamp, the new key turns to failed, neither stays pending and
// no event is raised.
TEST_F(PartyStatsCachesTest, UnusableRepliesFinishEveryKeyWithoutAnEvent)
{
    struct Case {
        const char* name;
        int64_t party; // valid before the failing fetch; party + 1 is new
        std::string reply;
    };
    // The first reply is empty, which Answer turns into an HTTP failure, and the second breaks off
    // in the middle. The third can be read and even describes party 61, but its result is 1, so 61
    // still ends up failed. Each case has its own ids because the caches are kept across the loop.
    const Case cases[] = {
        {"http failure", 40, ""},
        {"unreadable", 50, "[0,[[50,\"\",\"\",0,[7]]],"},
        {"refused", 60,
         StatsReply(1, {PartyGroup(60, {7}), PartyGroup(61, {7})}, {Profile(7, u"Hale")}, {PartyRow(60, 1)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock.Advance(5'000);
        // This fetch succeeds and raises its own event, so it has to come before the listener is
        // made.
        FetchParty(c.party);
        PartyEvents events;
        // One second past the hour, just enough to make the valid entry stale.
        clock.Advance(3'601'000);
        PartyStats out;
        EXPECT_TRUE(Leaderboard().GetPartyStats(c.party, out)); // stale: served and queued again
        EXPECT_FALSE(Leaderboard().GetPartyStats(c.party + 1, out));
        Corvex::WorldwideCallContext* call = FetchCall(PartyStatsCache());
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(Param(*call, "statsids"), "[" + std::to_string(c.party) + "," + std::to_string(c.party + 1) + "]");
        Answer(*call, c.reply);

        EXPECT_TRUE(events.heard_.empty());
        ASSERT_TRUE(Leaderboard().GetPartyStats(c.party, out)); // kept, stamped fresh
        EXPECT_EQ(out.stats.Count(), 1u);
        // The stamp is moved to now although nothing new arrived, so the old data counts as fresh
        // for another hour and a failing service is not asked again on each request.
        EXPECT_EQ(PartyStatsCache().FindEntry(c.party)->time, Corvex::GetWallSeconds());
        EXPECT_EQ(PartyStatsCache().FindEntry(c.party + 1)->state, CacheEntry::kFailed);
        // Both requests are finished, and the getter call a few steps above did not queue the
        // party again.
        EXPECT_EQ(PartyStatsCache().GetPendingCount(), 0u);
    }
}

// A fetch by profile fills two caches: the profile's entry lists its parties, and each party goes
// into the statistics cache as a valid entry. The getter puts the two together, so its result
// depends on the state of both.
TEST_F(PartyStatsCachesTest, PartiesOfAProfileAreStoredValidWithoutStatistics)
{
    // Gives party 40 a statistics row beforehand, so that its loss can be seen later.
    FetchParty(40);
    PartyEvents events;
    db::CaptureSink sink;
    NetworkArray<PartyStats> parties;
    // A leftover element that the miss below must clear away.
    parties.PushBack(PartyStats());
    EXPECT_FALSE(Leaderboard().GetPartyStatsByProfileID(9, parties));
    EXPECT_TRUE(parties.IsEmpty());
    EXPECT_FALSE(Leaderboard().GetPartyStatsByProfileID(7, parties));

    Corvex::WorldwideCallContext* call = FetchCall(ByProfileCache());
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(std::string(call->GetName().c_str()), "GetStatGroupsByProfileIDAsync");
    EXPECT_EQ(call->GetGuardLevel(), Corvex::WorldwideCallContext::kGuardLogin);
    EXPECT_EQ(std::string(call->GetRequest().GetPath().c_str()), "/game/Leaderboard/getStatGroupsByProfileIDs");
    // Profile 9 was asked for first, but the keys are again sent in ascending order.
    EXPECT_EQ(Param(*call, "profileids"), "[7,9]");

    // Hale is in 40 (listed twice) and in 51; Zed (9) is in none.
    Answer(*call,
           GroupsReply(0, {PartyGroup(40, {7, 8}, u"Team"), PartyGroup(51, {7}), PartyGroup(40, {7, 8}, u"Team")},
                       {Profile(7, u"Hale"), Profile(8, u"Mira")}));
    // Profile 9 is in no group of the reply and so gets no event.
    ASSERT_EQ(events.heard_.size(), 1u);
    EXPECT_EQ(events.heard_[0].code, Corvex::EventCodes::LeaderboardGetPartyStatsByProfileIDEvent);
    EXPECT_EQ(events.heard_[0].result, 0);
    EXPECT_EQ(events.heard_[0].id, 7);
    EXPECT_EQ(events.heard_[0].name, u"Hale");
    // Duplicates are not removed: party 40 is listed twice in the reply and appears twice here, in
    // the log's count of 3 and in the getter's result.
    EXPECT_EQ(events.heard_[0].parties, (std::vector<int64_t>{40, 51, 40}));
    EXPECT_TRUE(PartyLogged(sink, "GetPartyStatsByID found 3 teams for user ID 7"));

    ASSERT_TRUE(Leaderboard().GetPartyStatsByProfileID(7, parties));
    ASSERT_EQ(parties.Count(), 3u);
    EXPECT_EQ(AccountTest::Text(parties[0].wideText), u"Team");
    EXPECT_EQ(parties[0].members.Count(), 2u);
    // Stored again by this fetch, party 40 lost the statistics it had.
    EXPECT_TRUE(parties[0].stats.IsEmpty());
    PartyStats forty;
    ASSERT_TRUE(Leaderboard().GetPartyStats(40, forty));
    EXPECT_TRUE(forty.stats.IsEmpty());
    // Party 40 counts as fresh although its statistics are gone, so asking for it does not start a
    // fetch that would bring them back.
    EXPECT_EQ(PartyStatsCache().GetPendingCount(), 0u);

    // Only parties whose own entries are valid are handed out.
    PartyStatsCache().OnEntryFailed(PartyStatsCache().FindEntry(51));
    ASSERT_TRUE(Leaderboard().GetPartyStatsByProfileID(7, parties));
    // The two left are both listings of party 40. Party 51 is dropped from the result while its
    // own entry is failed, even though the profile's entry is still valid.
    EXPECT_EQ(parties.Count(), 2u);

    // Zed failed: false for a minute, then fetched again.
    EXPECT_FALSE(Leaderboard().GetPartyStatsByProfileID(9, parties));
    clock.Advance(60'000);
    Leaderboard().GetPartyStatsByProfileID(9, parties);
    // At exactly 60 seconds the failure still holds; the extra second below makes the key due.
    EXPECT_EQ(ByProfileCache().GetPendingCount(), 0u);
    clock.Advance(1'000);
    Leaderboard().GetPartyStatsByProfileID(9, parties);
    EXPECT_EQ(ByProfileCache().GetPendingCount(), 1u);
}

// A successful reply that has no party for a profile is not taken as an empty list. The old list
// stays, is stamped as fresh and is handed out again without an event.
TEST_F(PartyStatsCachesTest, AProfileThatLeftEveryPartyKeepsItsOldPartiesUntilTheyAge)
{
    NetworkArray<PartyStats> parties;
    Leaderboard().GetPartyStatsByProfileID(7, parties);
    Corvex::WorldwideCallContext* call = FetchCall(ByProfileCache());
    ASSERT_NE(call, nullptr);
    Answer(*call, GroupsReply(0, {PartyGroup(51, {7})}, {Profile(7, u"Hale")}));
    ASSERT_TRUE(Leaderboard().GetPartyStatsByProfileID(7, parties));

    // This is past the lifetime of the profile's entry but well within the hour of party 51's own
    // entry, which must still be valid for the getter to hand the party out.
    clock.Advance(181'000);
    ASSERT_TRUE(Leaderboard().GetPartyStatsByProfileID(7, parties)); // stale: served, queued
    call = FetchCall(ByProfileCache());
    ASSERT_NE(call, nullptr);
    PartyEvents events;
    // The reply is good but names only party 52 with member 8, so it holds nothing for profile 7.
    Answer(*call, GroupsReply(0, {PartyGroup(52, {8})}, {Profile(8, u"Mira")}));
    EXPECT_TRUE(events.heard_.empty());
    ASSERT_TRUE(Leaderboard().GetPartyStatsByProfileID(7, parties));
    ASSERT_EQ(parties.Count(), 1u);
    EXPECT_EQ(parties[0].statGroupID, 51);
    // With the new stamp the party the profile has left is served for one more lifetime before the
    // service is asked again.
    EXPECT_EQ(ByProfileCache().FindEntry(7)->time, Corvex::GetWallSeconds());
}

// StoreParty writes an entry directly, without a call. The entry is valid at once, and a second
// store of the same id overwrites every part of the first.
TEST_F(PartyStatsCachesTest, StoringAPartyReplacesItWholeWithoutAnEvent)
{
    PartyEvents events;
    PartyStats party;
    party.statGroupID = 60;
    party.wideText = u"Old";
    party.stats.PushBack(PartyRow(60, 2));
    PartyStatsCache().StoreParty(party);
    PartyStats replacement;
    // Only the id is set, so any text or row found afterwards would have been carried over from
    // the first party.
    replacement.statGroupID = 60;
    PartyStatsCache().StoreParty(replacement);

    EXPECT_TRUE(events.heard_.empty());
    PartyStats out;
    ASSERT_TRUE(Leaderboard().GetPartyStats(60, out));
    EXPECT_TRUE(out.wideText.IsEmpty());
    EXPECT_TRUE(out.stats.IsEmpty());
    // The stored entry counts as fresh, so the request above was served without queuing a fetch.
    EXPECT_EQ(PartyStatsCache().GetPendingCount(), 0u);
}

} // namespace
