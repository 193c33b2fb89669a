// The leaderboard service against the manager's call list: the queries'
// paths and parameters, their result cache on a stepped clock (sharing,
// 60 s and 10 s lifetimes, whole-request keys), the row sorting and the
// rows' members, the user-stats fetch behind GetUserStats, and the
// stats-update notification with its kind-6 relationship merge.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corvex/internal/core/tests/AccountServiceFixture.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/WorldwideLeaderboardService.h"
#include "Engine/TestSupport/LogCapture.h"

namespace {

using Corvex::CacheEntry;
using Corvex::LeaderboardGetLeaderboardEvent;
using Corvex::LeaderboardGetLeaderboardForUsersEvent;
using Corvex::MatchStats;
using Corvex::ProfileInfo;
using Corvex::StatGroup;

// What one leaderboard event carried.
struct BoardHeard {
    // The starting result of -99 differs from the -1 that failed queries and fetches report, so a
    // field no branch filled can't pass for a reported failure.
    int32_t code = -1;
    int32_t jobId = -1;
    int32_t result = -99;
    int64_t profileId = -1;          // user stats
    std::vector<int64_t> rowGroups;  // queries: the entries' stat groups, in order
    std::vector<int32_t> rowMembers; // queries: member count of each entry
    std::vector<int32_t> statValues; // user stats: the second value of each
    uint32_t players = 0;            // stats update
};

// Turns each event it receives into one BoardHeard, in order of arrival, and the tests then pick
// records by event code: 0 for a query's result, 2 for user statistics, 3 for a stats update. The
// event's class decides which fields are filled; the others keep their defaults. It has to be
// created after the manager and destroyed before the manager shuts down, which the fixture's SetUp
// and TearDown see to.
class BoardEvents final : public Corvex::LeaderboardListener {
public:
    void OnEvent(const Corvex::Event& e) override
    {
        // The code is noted before the class is known, so an event of some other class is still
        // recorded, with its code and default fields.
        BoardHeard heard;
        heard.code = e.GetCode();
        if (auto* board = dynamic_cast<const LeaderboardGetLeaderboardEvent*>(&e)) {
            Fill(heard, board->info);
        } else if (auto* users = dynamic_cast<const LeaderboardGetLeaderboardForUsersEvent*>(&e)) {
            Fill(heard, users->info);
        } else if (auto* stats = dynamic_cast<const Corvex::LeaderboardGetUserStatsEvent*>(&e)) {
            heard.result = stats->info.result;
            heard.profileId = stats->info.profileId;
            // Reads slot 1, the one Row() fills from its score argument, so expected lists such as
            // {4, 6} are the scores given to Row().
            for (const MatchStats& row : stats->info.stats) heard.statValues.push_back(row.values[1]);
        } else if (auto* update = dynamic_cast<const Corvex::LeaderboardWinLossEvent*>(&e)) {
            heard.players = update->info.players.Count();
        }
        heard_.push_back(heard);
    }
    std::vector<BoardHeard> heard_;

private:
    // Serves both query events, whose records are passed as their common LeaderboardResultInfo.
    static void Fill(BoardHeard& heard, const Corvex::LeaderboardResultInfo& info)
    {
        heard.jobId = info.jobId;
        heard.result = info.result;
        for (const Corvex::LeaderboardEntry& entry : info.entries) {
            // Both lists grow in the same step, so index i in each describes the same entry. An
            // entry without known members adds a 0 instead of being left out, as in {0, 2, 1, 0}.
            heard.rowGroups.push_back(entry.stats.firstValue);
            heard.rowMembers.push_back(static_cast<int32_t>(entry.members.Count()));
        }
    }
};

// Builds a statistics row from the three figures the service looks at: the stat group, the score
// in slot 1, by which field order 0 sorts, and the ranking in slot 6, by which field order 1
// sorts. The name is a label the sort tests use to tell rows apart.
MatchStats Row(int64_t group, int32_t score, int32_t ranking, const char* name = "")
{
    MatchStats row;
    row.firstValue = group;
    row.values[1] = score;
    row.values[6] = ranking;
    row.name = name;
    return row;
}

// The members keep the order given, and that order matters: the group's first member is the
// profile whose personal statistics a row may feed.
StatGroup Group(int64_t id, std::vector<int64_t> members)
{
    StatGroup group;
    group.identifier = id;
    group.type = 0;
    for (int64_t member : members) group.list.PushBack(member);
    return group;
}

// A profile whose own games count towards `personalGroup`.
ProfileInfo Player(int64_t id, const char16_t* alias, int64_t personalGroup, int64_t version = 5)
{
    ProfileInfo profile;
    profile.profileId = id;
    profile.alias = alias;
    profile.version = version;
    // A row counts as the profile's own when its stat group equals this value: with Player(40,
    // u"Ann", 400), row 400 is Ann's personal row, and row 900, a team she also plays in, is not.
    profile.value64 = personalGroup;
    return profile;
}

// "[result, groups, profiles, stats]" as the service sends it.
Corvex::NarrowString StatsReply(int32_t result, const std::vector<StatGroup>& groups,
                                const std::vector<ProfileInfo>& profiles, const std::vector<MatchStats>& stats)
{
    // The reply is produced by the event record's own WriteJson, so the tests state groups,
    // profiles and rows and leave the layout of each to the serializer.
    LeaderboardGetLeaderboardEvent::Info info;
    info.result = result;
    for (const StatGroup& group : groups) info.groups.PushBack(group);
    for (const ProfileInfo& profile : profiles) info.profiles.PushBack(profile);
    for (const MatchStats& row : stats) info.stats.PushBack(row);
    Corvex::JsonStream::WriteStream stream;
    // An EXPECT rather than an ASSERT, because googletest's ASSERT macros return without a value
    // and can't be used in a function that returns one.
    EXPECT_TRUE(info.WriteJson(true, stream));
    return Corvex::NarrowString(stream.GetData(), stream.GetSize());
}

// Drives the service by hand. A test asks for a board or for user statistics, uses AnswerQuery or
// AnswerUserStatsFetch to carry the web call through its steps, and reads the posted events with
// Heard. Time moves when a test advances the clock, so cache lifetimes can be checked to the
// millisecond.
class LeaderboardServiceTest : public AccountTest::AccountServiceTest {
protected:
    // The shutdown waits for the main driver to run empty on a clock that
    // does not move: queries still waiting for a reply are failed first.
    void SetUp() override
    {
        // The base class comes first, because the listener needs the manager's dispatcher.
        AccountServiceTest::SetUp();
        events = std::make_unique<BoardEvents>(); // binds to the manager's dispatcher
    }
    void TearDown() override
    {
        // The listener goes before the remaining calls are failed, so the events of those failures
        // are not recorded, and before the base class shuts the manager down.
        events.reset();
        const db::CaptureSink quiet;
        // Failing a call lets its job move on, and another call may become pending in the
        // following pump; the second pass catches those. The Pump after the loop lets the last
        // failed jobs finish.
        for (int pass = 0; pass < 2; ++pass) {
            Pump();
            NetworkArray<Corvex::AsyncJob*> jobs;
            manager->GetCallDriver().GetJobs(jobs, nullptr, false);
            for (Corvex::AsyncJob* job : jobs) {
                // Jobs of other kinds have no web call and are passed over, as are web jobs whose
                // call is not waiting for a reply.
                auto* call = dynamic_cast<Corvex::WorldwideAsyncJob*>(job);
                if (call != nullptr && call->GetCallContext().IsPending()) {
                    call->GetCallContext().SetFailure(Corvex::CallManager::Call::kResultKindHttpStatus, "ended", 500);
                }
            }
        }
        Pump();
        AccountServiceTest::TearDown();
    }

    Corvex::WorldwideLeaderboardService& Board() { return manager->GetLeaderboardService(); }

    // The call of the running job with that ID on the main driver, or null.
    Corvex::WorldwideCallContext* CallOf(int32_t jobId)
    {
        // Looks the job up afresh at each use. The context belongs to a running job, so a pointer
        // from here should not be kept across the pump that finishes the job.
        NetworkArray<Corvex::AsyncJob*> jobs;
        manager->GetCallDriver().GetJobs(jobs, nullptr, false);
        for (Corvex::AsyncJob* job : jobs) {
            if (job->GetJobID() != jobId) continue;
            auto* call = dynamic_cast<Corvex::WorldwideAsyncJob*>(job);
            // Null also stands for a job that has the ID but is no web job, so callers check the
            // pointer before they use it.
            return call != nullptr ? &call->GetCallContext() : nullptr;
        }
        return nullptr;
    }
    // Sends the query's call (one pump), answers it (an empty reply: HTTP
    // 500) and lets the job finish.
    void AnswerQuery(int32_t jobId, const Corvex::NarrowString& reply)
    {
        // The first pump takes the job to the point where its call is pending, which the checks
        // below require; the last one lets it take the reply. A failed ASSERT in here ends this
        // helper and not the calling test.
        Pump();
        Corvex::WorldwideCallContext* call = CallOf(jobId);
        ASSERT_NE(call, nullptr);
        ASSERT_TRUE(call->IsPending());
        if (reply.IsEmpty()) {
            call->SetFailure(Corvex::CallManager::Call::kResultKindHttpStatus, "server error", 500);
        } else {
            call->SetResponse(reply);
        }
        Pump();
    }
    // Lets the user-stats cache start its fetch, answers it and lets it
    // finish; the "profileids" it sent, or "<no call>".
    std::string AnswerUserStatsFetch(const Corvex::NarrowString& reply)
    {
        Pump(); // the cache makes its fetch job
        Pump(); // the job marks its call pending
        NetworkArray<Corvex::AsyncJob*> jobs;
        // The fetch is looked up in the cache's own job list by its job name, unlike the queries,
        // whose jobs are found on the manager's call driver.
        Board().GetUserStatsCache().GetJobs(jobs, "GetStatsByProfileIDAsync", false);
        // Reported as text, so a test that compares the sent IDs fails with a readable difference
        // when no fetch was started.
        if (jobs.IsEmpty()) return "<no call>";
        Corvex::WorldwideCallContext& call = dynamic_cast<Corvex::WorldwideAsyncJob*>(jobs[0])->GetCallContext();
        EXPECT_EQ(call.GetGuardLevel(), Corvex::WorldwideCallContext::kGuardLogin);
        EXPECT_EQ(std::string(call.GetRequest().GetPath().c_str()), "/game/Leaderboard/getPersonalStat");
        // Taken before the answer, because the job may be gone after the pump that follows it and
        // the call must not be read then.
        const std::string sent = Param(call, "profileids");
        if (reply.IsEmpty()) {
            call.SetFailure(Corvex::CallManager::Call::kResultKindHttpStatus, "server error", 500);
        } else {
            call.SetResponse(reply);
        }
        Pump();
        return sent;
    }
    std::vector<BoardHeard> Heard(int32_t code) const
    {
        // Returns copies in order of arrival, so a test can go on pumping or clear the recorder
        // while it holds the result.
        std::vector<BoardHeard> found;
        for (const BoardHeard& heard : events->heard_) {
            if (heard.code == code) found.push_back(heard);
        }
        return found;
    }

    std::unique_ptr<BoardEvents> events;
};

TEST_F(LeaderboardServiceTest, QueriesSendTheirPathAndParametersInOrder)
{
    NetworkArray<Corvex::WideString> names;
    names.PushBack(Corvex::WideString(u"Ann"));
    // The second name has a letter outside ASCII: the request must carry it as UTF-8, the two
    // bytes C3 B6, within one JSON array that holds the whole name list.
    names.PushBack(Corvex::WideString(u"B\u00f6"));
    LeaderboardGetLeaderboardEvent::Info board;
    LeaderboardGetLeaderboardForUsersEvent::Info users;
    const int32_t boardJob = Board().GetLeaderboard(5, 0, board);
    const int32_t usersJob = Board().GetLeaderboardForUsers(names, 7, users);
    // The caller's record names the request as soon as the call returns, before any reply. The
    // users query takes no field order, so its record keeps 1, and the value is not sent either.
    EXPECT_EQ(board.leaderboardId, 5);
    EXPECT_EQ(board.fieldOrder, 0);
    EXPECT_EQ(users.leaderboardId, 7);
    EXPECT_EQ(users.fieldOrder, 1); // the record's own
    EXPECT_EQ(users.profileNames.Count(), 2u);
    // One pump is enough to make both calls pending, since the two jobs run side by side on the
    // driver.
    Pump();

    struct Case {
        int32_t jobId;
        const char* jobName;
        const char* path;
        std::vector<std::pair<std::string, std::string>> params;
    };
    const Case cases[] = {
        {boardJob,
         "WorldwideGetLeaderboardAsync",
         "/game/Leaderboard/getLeaderBoard",
         {{"leaderboard_id", "5"}, {"field_order", "0"}}},
        {usersJob,
         "WorldwideGetStatsByProfileIDsAndMatchtypeAndRaceAsync",
         "/game/Leaderboard/getStatsForLeaderboardByProfileName",
         {{"leaderboard_id", "7"}, {"profile_names", "[\"Ann\",\"B\xc3\xb6\"]"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jobName);
        NetworkArray<Corvex::AsyncJob*> jobs;
        manager->GetCallDriver().GetJobs(jobs, c.jobName, false);
        // Exactly one job may carry the name; its ID must be the one the query returned, which
        // ties the caller's number to the job that runs.
        ASSERT_EQ(jobs.Count(), 1u);
        EXPECT_EQ(jobs[0]->GetJobID(), c.jobId);
        Corvex::WorldwideCallContext* call = CallOf(c.jobId);
        ASSERT_NE(call, nullptr);
        EXPECT_TRUE(call->IsPending());
        EXPECT_EQ(call->GetGuardLevel(), Corvex::WorldwideCallContext::kGuardLogin);
        EXPECT_EQ(std::string(call->GetRequest().GetPath().c_str()), c.path);
        const auto& sent = call->GetRequest().GetParams();
        // The counts must agree before the loop compares by position: an extra, missing or moved
        // parameter fails the test.
        ASSERT_EQ(sent.Count(), c.params.size());
        for (uint32_t i = 0; i < sent.Count(); ++i) {
            EXPECT_EQ(std::string(sent[i].name.c_str()), c.params[i].first);
            EXPECT_EQ(std::string(sent[i].value.c_str()), c.params[i].second);
        }
    }
}

TEST_F(LeaderboardServiceTest, IdenticalQueriesShareTheJobThenTheResultForSixtySeconds)
{
    LeaderboardGetLeaderboardEvent::Info first;
    LeaderboardGetLeaderboardEvent::Info second;
    // A query returns a positive job ID while an answer is still to come and -1 when the caller's
    // record has been filled from the cache. A second identical request joins the running job and
    // gets the same ID.
    const int32_t job = Board().GetLeaderboard(3, 1, first);
    ASSERT_GT(job, 0);
    EXPECT_EQ(Board().GetLeaderboard(3, 1, second), job);
    LeaderboardGetLeaderboardEvent::Info other;
    const int32_t otherJob = Board().GetLeaderboard(3, 0, other); // another field order: its own query
    EXPECT_NE(otherJob, job);

    // The rows arrive with ranking 2 ahead of ranking 1. The query asked for field order 1, lowest
    // ranking first, so stat group 12 moves ahead of 11. The query with field order 0 gets no
    // reply here and is ended by TearDown.
    AnswerQuery(job, StatsReply(0, {}, {}, {Row(11, 5, 2), Row(12, 9, 1)}));
    const std::vector<BoardHeard> heard = Heard(0);
    ASSERT_EQ(heard.size(), 1u); // one event for both callers
    EXPECT_EQ(heard[0].jobId, job);
    EXPECT_EQ(heard[0].result, 0);
    EXPECT_EQ(heard[0].rowGroups, (std::vector<int64_t>{12, 11}));

    // After 59,000 ms the result is still served; the further 1,000 ms below make exactly 60,000,
    // at which it has already expired. The lifetime therefore excludes its end point.
    clock.Advance(59'000);
    LeaderboardGetLeaderboardEvent::Info cached;
    EXPECT_EQ(Board().GetLeaderboard(3, 1, cached), -1);
    EXPECT_EQ(cached.result, 0);
    // The cached record keeps the ID of the job that fetched it, although the call itself returned
    // -1.
    EXPECT_EQ(cached.jobId, job);
    ASSERT_EQ(cached.entries.Count(), 2u);
    EXPECT_EQ(cached.entries[0].stats.firstValue, 12);
    Pump();
    EXPECT_EQ(Heard(0).size(), 1u); // the cached answer posts nothing

    clock.Advance(1'000);
    LeaderboardGetLeaderboardEvent::Info stale;
    const int32_t again = Board().GetLeaderboard(3, 1, stale);
    // A positive ID that differs from the first shows that a new query was started instead of the
    // old result being served again.
    EXPECT_GT(again, 0);
    EXPECT_NE(again, job);
}

TEST_F(LeaderboardServiceTest, AFailedQueryIsTheAnswerForTenSeconds)
{
    // The empty string makes AnswerQuery fail the call with HTTP 500. The second text arrives as a
    // successful response that is not JSON, so the failure arises while it is read. Both must end
    // in result -1 without rows.
    const Corvex::NarrowString failures[] = {Corvex::NarrowString(), Corvex::NarrowString("<html>busy</html>")};
    for (const Corvex::NarrowString& reply : failures) {
        SCOPED_TRACE(reply.IsEmpty() ? "HTTP 500" : "unreadable reply");
        // The recorder lives for the whole test, and each round posts two events, one per answered
        // query. Without clearing, the second round would find three instead of one.
        events->heard_.clear();
        const db::CaptureSink quiet;
        LeaderboardGetLeaderboardEvent::Info info;
        const int32_t job = Board().GetLeaderboard(4, 1, info);
        ASSERT_GT(job, 0);
        AnswerQuery(job, reply);
        const std::vector<BoardHeard> heard = Heard(0);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].result, -1);
        EXPECT_TRUE(heard[0].rowGroups.empty());

        // A failure is served from the cache like a result, with -1 as the return value and as the
        // result, but for a shorter time: at 9,000 ms it still stands, at 10,000 ms the next
        // request asks the server again.
        clock.Advance(9'000);
        LeaderboardGetLeaderboardEvent::Info cached;
        EXPECT_EQ(Board().GetLeaderboard(4, 1, cached), -1);
        EXPECT_EQ(cached.result, -1);
        clock.Advance(1'000);
        LeaderboardGetLeaderboardEvent::Info retried;
        const int32_t again = Board().GetLeaderboard(4, 1, retried);
        EXPECT_GT(again, 0);
        AnswerQuery(again, reply); // settles it for the next case
        // Lets the retry's failure expire too. Both rounds ask for board 4 in field order 1, so
        // the next round would otherwise get this cached failure and no job ID.
        clock.Advance(10'000);
    }
}

TEST_F(LeaderboardServiceTest, LongRequestsAreKeyedByTheWholeRequest)
{
    // Two name lists whose URLs pass 2,000 characters and differ only in
    // their last name.
    NetworkArray<Corvex::WideString> names;
    // The 120 names of ten characters come to 1,200 characters, and the quotes and separators
    // around them take the request past 2,000, which the key length check below confirms.
    for (int i = 0; i < 120; ++i) names.PushBack(Corvex::WideString(u"Commander_"));
    // Copied before the last name is added, so the two lists share their first 120 names and part
    // at the very end.
    NetworkArray<Corvex::WideString> otherNames = names;
    names.PushBack(Corvex::WideString(u"Ann"));
    otherNames.PushBack(Corvex::WideString(u"Bob"));

    LeaderboardGetLeaderboardForUsersEvent::Info info;
    LeaderboardGetLeaderboardForUsersEvent::Info otherInfo;
    const int32_t job = Board().GetLeaderboardForUsers(names, 2, info);
    const int32_t otherJob = Board().GetLeaderboardForUsers(otherNames, 2, otherInfo);
    ASSERT_GT(job, 0);
    ASSERT_GT(otherJob, 0);
    EXPECT_NE(otherJob, job);
    // One cache entry for each list. A key cut off at a fixed length would have merged the two
    // requests into one entry and one job.
    EXPECT_EQ(Board().GetUsersLeaderboardResults().Count(), 2u);
    Corvex::WorldwideCallContext* call = CallOf(job);
    ASSERT_NE(call, nullptr);
    // Guards the test's own premise: with fewer or shorter names the keys would drop below this
    // length and the long case would go untested.
    EXPECT_GT(Corvex::RequestCacheKey(call->GetRequest()).size(), 2000u);

    // Stat groups 21 and 22 mark whose reply is whose, so the reads below show that each list gets
    // its own result back.
    AnswerQuery(job, StatsReply(0, {}, {}, {Row(21, 1, 1)}));
    AnswerQuery(otherJob, StatsReply(0, {}, {}, {Row(22, 1, 1)}));
    LeaderboardGetLeaderboardForUsersEvent::Info cached;
    EXPECT_EQ(Board().GetLeaderboardForUsers(names, 2, cached), -1);
    ASSERT_EQ(cached.entries.Count(), 1u);
    EXPECT_EQ(cached.entries[0].stats.firstValue, 21);
    // The same record is passed again. It must hold one entry afterwards, so a cached answer
    // replaces the earlier rows instead of adding to them.
    EXPECT_EQ(Board().GetLeaderboardForUsers(otherNames, 2, cached), -1);
    ASSERT_EQ(cached.entries.Count(), 1u);
    EXPECT_EQ(cached.entries[0].stats.firstValue, 22);
}

// Needs no manager: the sort is a free function that reorders the array it is given.
TEST(LeaderboardSortTest, FieldOrdersRankAndBreakTiesByStatGroup)
{
    struct Case {
        const char* what;
        int32_t fieldOrder;
        std::vector<MatchStats> rows;
        std::vector<std::string> expected; // row names in order
    };
    // In the fourth case "d" leads with ranking 0; the other three tie at 1, where group 3 ("b")
    // goes before group 8. "a" and "c" agree in both ranking and group and stay in the order they
    // came, so the sort has to be stable.
    const Case cases[] = {
        {"order 0: second value, highest first",
         0,
         {Row(5, 10, 0, "a"), Row(6, 30, 0, "b"), Row(7, 20, 0, "c")},
         {"b", "c", "a"}},
        {"order 0: ties by stat group, lowest first",
         0,
         {Row(9, 10, 0, "a"), Row(4, 10, 0, "b"), Row(6, 11, 0, "c")},
         {"c", "b", "a"}},
        {"order 1: ranking, lowest first",
         1,
         {Row(5, 0, 3, "a"), Row(6, 0, 1, "b"), Row(7, 0, 2, "c")},
         {"b", "c", "a"}},
        {"order 1: ties by stat group, equal rows keep their order",
         1,
         {Row(8, 0, 1, "a"), Row(3, 0, 1, "b"), Row(8, 0, 1, "c"), Row(2, 0, 0, "d")},
         {"d", "b", "a", "c"}},
        {"order 2: the server's order", 2, {Row(5, 1, 9, "a"), Row(1, 9, 1, "b")}, {"a", "b"}},
        {"order -1: the server's order", -1, {Row(5, 1, 9, "a"), Row(1, 9, 1, "b")}, {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetworkArray<MatchStats> rows;
        for (const MatchStats& row : c.rows) rows.PushBack(row);
        // For orders 2 and -1 the rows are chosen so that score, ranking and stat group would each
        // put "b" first; the result "a", "b" can thus come only from leaving the rows alone.
        Corvex::SortLeaderboardStats(rows, c.fieldOrder);
        std::vector<std::string> names;
        for (const MatchStats& row : rows) names.emplace_back(row.name.c_str());
        EXPECT_EQ(names, c.expected);
    }
}

TEST_F(LeaderboardServiceTest, RowsTakeTheirKnownMembersAndFeedPersonalStatistics)
{
    // Ann (40) plays in her own group 400 and with Cid (42) in team 900;
    // Bo (41) has group 410, but his profile is not in the reply; 43 is
    // nobody the client knows.
    const ProfileInfo ann = Player(40, u"Ann", 400);
    // No row of the reply belongs to group 420, so Cid has nothing to gain from it even though his
    // profile is known.
    const ProfileInfo cid = Player(42, u"Cid", 420);
    // Ann's statistics are known from before: another group's stay.
    Corvex::UserStats before;
    // Ann starts with score 1 in her own group and with a row of group 999 that the reply does not
    // mention. The first must be replaced and the second must survive.
    before.profile = ann;
    before.stats.PushBack(Row(400, 1, 50));
    before.stats.PushBack(Row(999, 7, 7));
    Corvex::MergeProfileWithCache(before, Board().GetUserStatsCache(), Account().GetProfileInfoByIDCache());

    LeaderboardGetLeaderboardEvent::Info info;
    const int32_t job = Board().GetLeaderboard(1, 1, info);
    // The member counts follow from groups and known profiles: 410 lists 41, whose profile is
    // absent, so 0; 900 lists 42, 43 and 40, of which 43 is dropped, so 2; 400 has Ann, so 1; 777
    // has no group at all, so 0. The rankings already run from 1 to 4, so the order stays.
    AnswerQuery(job, StatsReply(0, {Group(400, {40}), Group(900, {42, 43, 40}), Group(410, {41})}, {ann, cid},
                                {Row(410, 0, 1), Row(900, 0, 2), Row(400, 8, 3), Row(777, 0, 4)}));
    const std::vector<BoardHeard> heard = Heard(0);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].rowGroups, (std::vector<int64_t>{410, 900, 400, 777}));
    EXPECT_EQ(heard[0].rowMembers, (std::vector<int32_t>{0, 2, 1, 0}));

    // Only Ann's personal row reached her statistics (team 900's first
    // member is Cid, whose personal group is another).
    Corvex::UserStats stats;
    ASSERT_TRUE(Board().GetUserStats(40, stats));
    // Still two rows: the new row of group 400 took the old one's place, score 8 instead of 1, and
    // was not appended.
    ASSERT_EQ(stats.stats.Count(), 2u);
    EXPECT_EQ(stats.stats[0].firstValue, 400);
    EXPECT_EQ(stats.stats[0].values[1], 8);
    EXPECT_EQ(stats.stats[1].firstValue, 999);
    // A query must not create statistics entries for other players: Cid's rows are not personal,
    // and Bo's profile is unknown.
    EXPECT_EQ(Board().GetUserStatsCache().FindEntry(42), nullptr);
    EXPECT_EQ(Board().GetUserStatsCache().FindEntry(41), nullptr);
}

TEST_F(LeaderboardServiceTest, UserStatsComeFromTheCacheOnceFetched)
{
    SignIn();
    Corvex::UserStats out;
    // The ID -2 is turned away before the cache is touched, so no entry is made and nothing is
    // queued.
    EXPECT_FALSE(Board().GetUserStats(-2, out));
    EXPECT_EQ(Board().GetUserStatsCache().GetEntryCount(), 0u);

    // Asking for unknown statistics returns false, resets the caller's record to profile ID -1 and
    // queues the ID. Profile 9 is asked for before 3, yet the fetch sends "[3,9]": one request for
    // both, in ascending order.
    EXPECT_FALSE(Board().GetUserStats(9, out));
    EXPECT_EQ(out.profile.profileId, -1);
    EXPECT_FALSE(Board().GetUserStats(3, out));
    EXPECT_EQ(Board().GetUserStatsCache().GetPendingCount(), 2u);

    // Profile 3's group and statistics, plus a row of a group that is not
    // its own and a group whose first member was not asked for.
    const ProfileInfo three = Player(3, u"Three", 30);
    const ProfileInfo seven = Player(77, u"Seven", 770);
    // Two of the four rows reach a profile. Both rows of group 30 are kept, with scores 4 and 6;
    // row 31 is not profile 3's own group, and row 770 belongs to a profile outside the request.
    EXPECT_EQ(AnswerUserStatsFetch(StatsReply(0, {Group(30, {3}), Group(770, {77})}, {three, seven},
                                              {Row(30, 4, 1), Row(31, 5, 1), Row(30, 6, 2), Row(770, 1, 1)})),
              "[3,9]");
    EXPECT_TRUE(Board().GetUserStats(3, out));
    EXPECT_EQ(out.profile.profileId, 3);
    EXPECT_EQ(AccountTest::Text(out.profile.alias), u"Three");
    ASSERT_EQ(out.stats.Count(), 2u);
    EXPECT_EQ(out.stats[0].values[1], 4);
    EXPECT_EQ(out.stats[1].values[1], 6);
    // 9 was not in the reply: failed; 77 was never asked for.
    EXPECT_FALSE(Board().GetUserStats(9, out));
    // The entry is settled as failed although the reply as a whole succeeded, because the reply
    // says nothing about profile 9.
    EXPECT_EQ(Board().GetUserStatsCache().FindEntry(9)->state, CacheEntry::kFailed);
    EXPECT_EQ(Board().GetUserStatsCache().FindEntry(77), nullptr);

    // Each requested profile gets its own event, in the order of the IDs sent: 3 with its scores,
    // 9 with result -1.
    const std::vector<BoardHeard> heard = Heard(2);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].profileId, 3);
    EXPECT_EQ(heard[0].result, 0);
    EXPECT_EQ(heard[0].statValues, (std::vector<int32_t>{4, 6}));
    EXPECT_EQ(heard[1].profileId, 9);
    EXPECT_EQ(heard[1].result, -1);
}

TEST_F(LeaderboardServiceTest, AFailedFetchKeepsSettledStatisticsAndFailsNewOnes)
{
    Corvex::UserStats known;
    known.profile = Player(5, u"Five", 50);
    known.stats.PushBack(Row(50, 3, 3));
    Corvex::MergeProfileWithCache(known, Board().GetUserStatsCache(), Account().GetProfileInfoByIDCache());
    // Queues a refresh for an entry that is already valid, so a single fetch carries one profile
    // with settled figures and one without.
    Board().GetUserStatsCache().RequestEntry(5);
    Corvex::UserStats out;
    EXPECT_FALSE(Board().GetUserStats(6, out));

    const db::CaptureSink quiet;
    // The result 1 refuses the reply as a whole. Its row would give profile 5 a score of 9, and it
    // must not be used: the score of 3 from before stays.
    EXPECT_EQ(AnswerUserStatsFetch(StatsReply(1, {Group(50, {5})}, {}, {Row(50, 9, 9)})), "[5,6]");
    ASSERT_TRUE(Board().GetUserStats(5, out));
    ASSERT_EQ(out.stats.Count(), 1u);
    EXPECT_EQ(out.stats[0].values[1], 3);
    EXPECT_FALSE(Board().GetUserStats(6, out));
    // Profile 6 had no earlier figures to fall back on, so the same failure settles its entry as
    // failed.
    EXPECT_EQ(Board().GetUserStatsCache().FindEntry(6)->state, CacheEntry::kFailed);
}

TEST_F(LeaderboardServiceTest, OneUserStatsFetchRunsAtATime)
{
    Corvex::UserStatsCache& cache = Board().GetUserStatsCache();
    Corvex::UserStats out;
    Board().GetUserStats(1, out);
    Pump();
    Pump(); // the first fetch waits for its reply
    clock.Advance(6'000);
    Board().GetUserStats(2, out);
    // The same two pumps that started the first fetch would start a second one if the cache
    // allowed it. Neither the elapsed time nor the new request may do so while a reply is
    // outstanding.
    Pump();
    Pump();
    NetworkArray<Corvex::AsyncJob*> jobs;
    cache.GetJobs(jobs, nullptr, false);
    EXPECT_EQ(jobs.Count(), 1u);
    // The count covers profile 1, whose fetch is running, as well as profile 2, which is still
    // queued.
    EXPECT_EQ(cache.GetPendingCount(), 2u); // 2 waits for the next fetch
}

TEST_F(LeaderboardServiceTest, StatsUpdateRefreshesStatisticsAndRemembersTheOtherPlayers)
{
    SignIn(); // Hale (7) selected
    Corvex::ProfileInfoByIDCache& profiles = Account().GetProfileInfoByIDCache();
    Corvex::UserStats hale;
    // Hale starts with ranking 100 in his own group, so the 90 read back later can only come from
    // the update.
    hale.profile = Player(7, u"Hale", 70, 9);
    hale.stats.PushBack(Row(70, 1, 100));
    Corvex::MergeProfileWithCache(hale, Board().GetUserStatsCache(), profiles);
    // Rook is made known to the profile caches while Nova is not; Nova's record therefore has to
    // be built from what the update itself carries.
    Corvex::UpdateProfileCaches(profiles, Player(30, u"Rook", 300));
    // Earlier opponents: Rook again and Vex.
    Corvex::WorldwideRelationshipService::RelationshipLists lists;
    Corvex::RelationshipInfo rook;
    rook.profile = Player(30, u"Rook", 300);
    rook.type = 6;
    Corvex::RelationshipInfo vex = rook;
    vex.profile = Player(31, u"Vex", 310);
    lists[6].PushBack(rook);
    lists[6].PushBack(vex);
    // Vex is also put in list 1, which the update must leave as it is while it rewrites list 6.
    lists[1].PushBack(vex);
    manager->GetRelationshipService().StoreRelationshipLists(7, lists);

    Corvex::LeaderboardWinLossEvent update;
    // Appends one player to the update. All of them share the same race and the same presence
    // pair, so they differ in ID, alias, outcome and statistics row.
    auto addPlayer = [&](int64_t id, const char16_t* alias, const char* outcome, const MatchStats& stats) {
        Corvex::LeaderboardWinLossEvent::PlayerWinLossInfo player;
        player.profileID = id;
        player.alias = alias;
        player.outcomeText = outcome;
        player.value32 = 2;
        player.pair.id = 4;
        player.pair.text = u"in game";
        player.stats = stats;
        update.info.players.PushBack(player);
    };
    // Three values come back in the expected log line: slot 8 as the level (12), slot 6 as the
    // ranking (90), and the player's value32 as the race (2).
    MatchStats win = Row(70, 2, 90);
    win.values[8] = 12;
    addPlayer(7, u"Hale", "Win", win);
    addPlayer(30, u"Rook", "Loss", Row(300, 0, 200));
    addPlayer(55, u"Nova", "Loss", Row(550, 0, 300)); // not known to the profile caches

    // Has to exist before the update is handled, because the log line is written during that call.
    const db::CaptureSink log;
    // Nothing is pumped from here on: the caches, the relationship lists and the event with code 3
    // must all be up to date when the call returns.
    Board().OnStatsUpdate(update);
    bool logged = false;
    for (const std::string& line : log.Texts()) {
        logged = logged || line.find("CNT_StatsUpdate: Win notification, profileID [00000000:00000007 Hale], race =2, "
                                     "level=12, ranking=90") != std::string::npos;
    }
    EXPECT_TRUE(logged);

    Corvex::UserStats stats;
    ASSERT_TRUE(Board().GetUserStats(7, stats));
    // One row as before: the update's row for group 70 replaced the old one.
    ASSERT_EQ(stats.stats.Count(), 1u);
    EXPECT_EQ(stats.stats[0].values[6], 90);
    // The others' entries were made, and every player's queued for
    // fetching, Hale's valid one too: the game counts in what comes.
    EXPECT_NE(Board().GetUserStatsCache().FindEntry(30), nullptr);
    EXPECT_NE(Board().GetUserStatsCache().FindEntry(55), nullptr);
    EXPECT_EQ(Board().GetUserStatsCache().GetPendingCount(), 3u);
    // Each player's party is fetched anew, even one whose figures were
    // valid before the game.
    Corvex::PartyStatsCache& parties = Board().GetPartyCaches().GetPartyStatsCache();
    // The party cache is keyed by stat group and not by profile ID; these are the groups of the
    // three players' rows.
    for (const int64_t group : {70, 300, 550}) {
        EXPECT_NE(parties.FindEntry(group), nullptr) << group;
    }
    EXPECT_EQ(parties.GetPendingCount(), 3u);

    const auto* stored = manager->GetRelationshipService().FindRelationshipLists(7);
    ASSERT_NE(stored, nullptr);
    std::vector<int64_t> recent;
    for (const Corvex::RelationshipInfo& record : (*stored)[6]) recent.push_back(record.profile.profileId);
    // Hale is left out as the local player, Rook and Nova lead in the update's order, and of the
    // older records Rook is skipped as already present, which leaves Vex at the end.
    EXPECT_EQ(recent, (std::vector<int64_t>{30, 55, 31})); // new first, Rook once, no Hale
    const Corvex::RelationshipInfo& nova = (*stored)[6][1];
    EXPECT_EQ(nova.type, 6);
    EXPECT_EQ(AccountTest::Text(nova.profile.alias), u"Nova");
    EXPECT_EQ(nova.presence.presenceType, 4);
    EXPECT_EQ(AccountTest::Text(nova.presence.presenceText), u"in game");
    EXPECT_EQ((*stored)[1].Count(), 1u); // other kinds kept

    const std::vector<BoardHeard> heard = Heard(3);
    ASSERT_EQ(heard.size(), 1u);
    // The event still counts all three players, Hale included, although the recent list leaves him
    // out.
    EXPECT_EQ(heard[0].players, 3u);
}

TEST_F(LeaderboardServiceTest, RecentPlayersFillUpToOneMoreThanTheLimit)
{
    Corvex::WorldwideRelationshipService& relationships = manager->GetRelationshipService();
    Corvex::WorldwideRelationshipService::RelationshipLists lists;
    // Holds 30 records, IDs 100 to 129, enough to fill the list past the limit in the first case.
    for (int64_t id = 100; id < 130; ++id) {
        Corvex::RelationshipInfo held;
        held.profile.profileId = id;
        lists[6].PushBack(held);
    }
    relationships.StoreRelationshipLists(7, lists);

    struct Case {
        const char* what;
        std::vector<int64_t> fresh;
        uint32_t expected;
    };
    // Held records are added after the new ones until the list is one past the limit. New ones are
    // neither cut to the limit nor compared with one another: 25 records with the same ID 600 all
    // stay, and no held record joins them.
    const Case cases[] = {
        {"two new records, one already held", {100, 500}, Corvex::kRecentPlayersLimit + 1},
        {"more new records than the limit", std::vector<int64_t>(25, 600), 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The merge replaces the stored list, so each case starts again from the 30 held records.
        relationships.StoreRelationshipLists(7, lists);
        NetworkArray<Corvex::RelationshipInfo> list;
        for (int64_t id : c.fresh) {
            Corvex::RelationshipInfo record;
            record.profile.profileId = id;
            list.PushBack(record);
        }
        Corvex::MergeRecentPlayers(list, relationships, 7);
        const auto& merged = (*relationships.FindRelationshipLists(7))[6];
        ASSERT_EQ(merged.Count(), c.expected);
        // The new records must head the merged list in the order they were given.
        for (uint32_t i = 0; i < c.fresh.size(); ++i) {
            EXPECT_EQ(merged[i].profile.profileId, c.fresh[i]);
        }
        // In the first case the list begins 100, 500, 101: held record 100 repeats a new one and
        // is passed over, so 101 is the first one taken.
        if (c.fresh.size() == 2) {
            EXPECT_EQ(merged[2].profile.profileId, 101); // 100 is there already
        }
    }
}

} // namespace
