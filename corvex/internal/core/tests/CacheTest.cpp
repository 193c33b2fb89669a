/*
 * Drives Cache through a small test cache with a text reply, then checks the concrete service
 * caches. GetEntry hands back an entry at once and queues its key when data is needed. A Run
 * starts a fetch job for queued keys, its call waits in the call manager until the test sets a
 * response or a failure, and the next Run lets the job finish its entries. Time moves when a test
 * advances the TestClock, so ages and refresh intervals are exact. Several later tests call the
 * caches' update and failure methods directly and record the resulting events.
 */
#include "corvex/internal/core/Cache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <typeinfo>
#include <vector>

#include "Engine/TestSupport/LogCapture.h"
#include "corvex/internal/core/EventDispatcher.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/PartyStatsCaches.h"
#include "corvex/internal/core/ServiceCaches.h"

namespace {

using Corvex::Cache;
using Corvex::CacheEntry;
using Corvex::CacheKeyMap;

// ReadReply and ValueOf cast to this type without a check, which holds because
// TestCache::CreateEntry makes no other kind.
class ValueEntry final : public CacheEntry {
public:
    explicit ValueEntry(int64_t entryKey) : CacheEntry(entryKey) {}
    int32_t value = 0;
};

// Job and cache refer to each other, so the job is declared against this forward declaration and
// its constructor is defined after TestCache, where the conversion to the base Cache is known.
class TestCache;

// Its reply is a comma-separated list of "key:value"; "bad" cannot be read.
class TestFetchJob final : public Corvex::CacheFetchJob {
public:
    TestFetchJob(TestCache& cache, OwningPtr<CacheKeyMap> keys, Corvex::WorldwideCallManager& manager);

protected:
    // For the reply "1:10,2:20" with key 1 requested, 10 is stored and 2:20 is skipped because
    // GetKeys does not hold it. An empty reply runs no loop step and still returns true: it was
    // readable, and the requested keys then fail as missing ones. False is kept for a reply that
    // cannot be read at all.
    bool ReadReply(const Corvex::NarrowString& body) override
    {
        std::string text(body.c_str(), body.Length());
        if (text == "bad") return false;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find(',', at);
            if (end == std::string::npos) end = text.size();
            const std::string item = text.substr(at, end - at);
            const size_t colon = item.find(':');
            const int64_t key = std::atoll(item.substr(0, colon).c_str());
            const auto found = GetKeys().find(key);
            if (found != GetKeys().end()) {
                static_cast<ValueEntry*>(found->second)->value = std::atoi(item.substr(colon + 1).c_str());
                StoreResult(key);
            }
            at = end + 1;
        }
        return true;
    }
};

class TestCache final : public Cache {
public:
    // In seconds: valid data is good for 100, a failure for 20, and fetches start at least 3
    // apart. The times the tests advance by depend on these numbers.
    TestCache() : Cache("TestCache", 100, 20, 3) {}
    OwningPtr<CacheEntry> CreateEntry(int64_t key) override { return OwningPtr<CacheEntry>(new ValueEntry(key)); }
    OwningPtr<Corvex::AsyncJob> CreateFetchJob(OwningPtr<CacheKeyMap> keys) override
    {
        std::vector<int64_t> fetched;
        // The keys are copied out before the map is moved into the job; afterwards keys no longer
        // owns it. The map runs in ascending key order, which the expected lists rely on.
        for (const auto& [key, entry] : *keys) fetched.push_back(key);
        fetches.push_back(fetched);
        auto* job = new TestFetchJob(*this, std::move(keys), callManager);
        return OwningPtr<Corvex::AsyncJob>(job);
    }
    const char* GetFetchJobName() const override { return "TestFetchJob"; }
    uint32_t GetMaxFetchKeys() const override { return maxFetchKeys; }

    // The call of the running fetch job, or null.
    Corvex::WorldwideCallContext* RunningCall() { return callManager.GetNextPendingCall(); }

    Corvex::WorldwideCallManager callManager;
    std::vector<std::vector<int64_t>> fetches; // the keys of each fetch job, in order
    // 0 sets no limit: FailedCallKeepsValidDataAndFailsTheRest gets both its keys into one fetch
    // with it.
    uint32_t maxFetchKeys = 0;
};

TestFetchJob::TestFetchJob(TestCache& cache, OwningPtr<CacheKeyMap> keys, Corvex::WorldwideCallManager& manager)
    : CacheFetchJob("TestFetchJob", cache, 2, std::move(keys), &manager)
{
    // Started here so that the call is already pending when the Run that created the job returns,
    // which Answer depends on.
    StartCall();
}

// Whether a captured line holds `text` (network log lines carry a time first).
bool CacheLogged(const db::CaptureSink& sink, const std::string& text)
{
    for (const std::string& line : sink.Texts()) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

int32_t ValueOf(CacheEntry* entry)
{
    return static_cast<ValueEntry*>(entry)->value;
}

class CacheTest : public ::testing::Test {
protected:
    // Declared before cache so that it exists before the cache is built and until after it is
    // destroyed.
    Corvex::TestClock clock{1'000'000, 1'700'000'000};
    TestCache cache;

    // Runs the cache, and answers a waiting fetch call with `reply`.
    void Pump() { cache.Run(); }
    // Needs a Pump first, which starts the job whose call is answered here. The ASSERT leaves this
    // helper and not the calling test, so a missing call is reported but the test goes on.
    void Answer(const char* reply)
    {
        Corvex::WorldwideCallContext* call = cache.RunningCall();
        ASSERT_NE(call, nullptr);
        call->SetResponse(reply);
        cache.Run(); // the job reads its reply
    }
};

TEST_F(CacheTest, NewKeyAskedTwiceIsFetchedOnce)
{
    // The second request finds the entry of the first and its pending mark, so there is one entry,
    // one queued key and, after Pump, one fetch with just 7 in it.
    CacheEntry* first = cache.GetEntry(7);
    CacheEntry* second = cache.GetEntry(7);
    EXPECT_EQ(first, second);
    EXPECT_EQ(typeid(*first), typeid(ValueEntry));
    EXPECT_EQ(first->state, CacheEntry::kNotFetched);
    EXPECT_TRUE(first->pending);
    EXPECT_EQ(cache.GetEntryCount(), 1u);
    EXPECT_EQ(cache.GetPendingCount(), 1u);

    Pump();
    ASSERT_EQ(cache.fetches.size(), 1u);
    EXPECT_EQ(cache.fetches[0], std::vector<int64_t>{7});
    EXPECT_EQ(cache.GetFetchJobID(), cache.FindJob(cache.GetFetchJobID())->GetJobID());
    Answer("7:42");
    EXPECT_EQ(first->state, CacheEntry::kValid);
    EXPECT_FALSE(first->pending);
    EXPECT_EQ(ValueOf(first), 42);
    EXPECT_EQ(cache.GetPendingCount(), 0u);
    EXPECT_EQ(cache.GetJobCount(), 0u);
}

TEST_F(CacheTest, FindEntryQueuesNothing)
{
    EXPECT_EQ(cache.FindEntry(1), nullptr);
    cache.GetEntry(1);
    EXPECT_NE(cache.FindEntry(1), nullptr);
    EXPECT_EQ(cache.GetPendingCount(), 1u);
}

TEST_F(CacheTest, FetchesStartAtMostEveryRefreshIntervalAndNeverTwoAtATime)
{
    std::vector<int64_t> startSeconds;
    size_t seen = 0;
    // A new key in each frame keeps the queue from running empty, so what holds a fetch back is
    // the refresh interval or the running job. A start every 3 s would give seven in the 20 s, at
    // 0, 3 and so on up to 18; at least five are asked for.
    for (int frame = 0; frame < 200; ++frame) { // 20 s in frames of 100 ms
        cache.GetEntry(frame);                  // a new key every frame
        Pump();
        if (cache.fetches.size() != seen) {
            seen = cache.fetches.size();
            startSeconds.push_back(Corvex::GetWallSeconds());
        }
        // The server answers each call half a second after it started.
        Corvex::WorldwideCallContext* call = cache.RunningCall();
        if (call != nullptr) {
            ASSERT_LE(cache.GetJobCount(), 1u);
            if (call->GetAgeMS() >= 500) call->SetResponse("");
        }
        clock.Advance(100);
    }
    ASSERT_GE(startSeconds.size(), 5u);
    for (size_t i = 1; i < startSeconds.size(); ++i) {
        EXPECT_GE(startSeconds[i] - startSeconds[i - 1], 3) << "fetch " << i;
    }
}

// A cache whose calls carry a bounded list fetches its queue in turns, in
// key order; no key is dropped or failed for want of room.
TEST_F(CacheTest, AFetchTakesAtMostItsLimitAndTheRestWaitForTheNext)
{
    cache.maxFetchKeys = 3;
    for (int64_t key = 1; key <= 7; ++key) cache.GetEntry(key);
    // Seven keys at three a turn need three fetches: 1 to 3, 4 to 6, then 7. The empty reply marks
    // a turn's keys failed and takes them out of the queue, and 3000 ms lets the refresh interval
    // pass before the next turn.
    for (int turn = 0; turn < 3; ++turn) {
        Pump();
        ASSERT_EQ(cache.fetches.size(), static_cast<size_t>(turn + 1));
        Answer("");
        clock.Advance(3000);
    }
    EXPECT_EQ(cache.fetches, (std::vector<std::vector<int64_t>>{{1, 2, 3}, {4, 5, 6}, {7}}));
    EXPECT_EQ(cache.GetPendingCount(), 0u);
    EXPECT_EQ(Corvex::ProfileInfoByNameCache().GetMaxFetchKeys(), Corvex::kMaxProfileLookupKeys);
    EXPECT_EQ(Corvex::ProfileInfoByIDCache().GetMaxFetchKeys(), Corvex::kMaxProfileLookupKeys);
}

TEST_F(CacheTest, KeysQueuedWhileAFetchRunsWaitForTheNext)
{
    cache.GetEntry(1);
    Pump();
    cache.GetEntry(2);
    // Longer than the 3 s refresh interval, so that the job still waiting is what holds key 2
    // back.
    clock.Advance(5000);
    Pump(); // the first fetch still waits for its reply
    EXPECT_EQ(cache.fetches.size(), 1u);
    Answer("1:1");
    Pump();
    ASSERT_EQ(cache.fetches.size(), 2u);
    EXPECT_EQ(cache.fetches[1], std::vector<int64_t>{2});
}

TEST_F(CacheTest, StaleValidEntryIsServedAndRefreshed)
{
    CacheEntry* entry = cache.GetEntry(5);
    Pump();
    Answer("5:1");
    const int64_t fetchedAt = entry->time;

    clock.Advance(100'000); // exactly the maximum age: still fresh
    EXPECT_EQ(cache.GetEntry(5), entry);
    EXPECT_FALSE(entry->pending);

    // Age 101 against a maximum of 100. The entry is queued once the age is above the limit, not
    // when it reaches it.
    clock.Advance(1000);
    EXPECT_EQ(cache.GetEntry(5), entry);
    EXPECT_EQ(entry->state, CacheEntry::kValid); // usable while the refresh is pending
    EXPECT_TRUE(entry->pending);
    Pump();
    Answer("5:2");
    EXPECT_EQ(ValueOf(entry), 2);
    // The refresh restamps the same entry in whole seconds: 100 + 1 passed since the first reply.
    EXPECT_EQ(entry->time, fetchedAt + 101);
}

TEST_F(CacheTest, FailedCallKeepsValidDataAndFailsTheRest)
{
    CacheEntry* known = cache.GetEntry(1);
    Pump();
    Answer("1:10");
    clock.Advance(200'000);
    cache.GetEntry(1); // stale: queued again
    CacheEntry* fresh = cache.GetEntry(2);
    Pump();
    ASSERT_EQ(cache.fetches.back(), (std::vector<int64_t>{1, 2}));

    db::CaptureSink sink;
    Corvex::WorldwideCallContext* call = cache.RunningCall();
    ASSERT_NE(call, nullptr);
    call->SetFailure(Corvex::CallManager::Call::kResultKindCode, "timed out", Corvex::kResultTimedOut);
    Pump();
    EXPECT_TRUE(CacheLogged(sink, "WorldwideCallContext::LogFailure - TestFetchJob : timed out"));
    EXPECT_EQ(known->state, CacheEntry::kValid);
    EXPECT_EQ(ValueOf(known), 10);
    // The failed refresh leaves the old value but sets a new time, so the entry counts as fresh
    // and GetEntry does not queue it again until more than another 100 s have passed.
    EXPECT_EQ(known->time, Corvex::GetWallSeconds());
    EXPECT_EQ(fresh->state, CacheEntry::kFailed);
    EXPECT_FALSE(known->pending);
    EXPECT_FALSE(fresh->pending);
    EXPECT_EQ(cache.GetPendingCount(), 0u);
}

TEST_F(CacheTest, KeyMissingFromTheReplyFailsAndWaitsTheFailedAge)
{
    CacheEntry* answered = cache.GetEntry(1);
    CacheEntry* missing = cache.GetEntry(2);
    Pump();
    Answer("1:1");
    EXPECT_EQ(answered->state, CacheEntry::kValid);
    EXPECT_EQ(missing->state, CacheEntry::kFailed);

    clock.Advance(20'000); // the failed age: not yet queued
    cache.GetEntry(2);
    EXPECT_FALSE(missing->pending);
    // Age 21 is past the failed age of 20, so asking again queues the key. Failed entries go by
    // this shorter age and not by the 100 of valid ones.
    clock.Advance(1000);
    cache.GetEntry(2);
    EXPECT_TRUE(missing->pending);
}

TEST_F(CacheTest, UnreadableReplyFinishesEveryKey)
{
    CacheEntry* entry = cache.GetEntry(3);
    Pump();
    db::CaptureSink sink;
    // ReadReply returns false for this text. The entry is then finished as after a failed call: it
    // was never fetched, so it goes to kFailed and does not stay pending.
    Answer("bad");
    EXPECT_TRUE(CacheLogged(sink, "WorldwideCallContext::LogFailure - TestFetchJob : response was not formatted"));
    EXPECT_EQ(entry->state, CacheEntry::kFailed);
    EXPECT_FALSE(entry->pending);
}

TEST_F(CacheTest, RequestEntryQueuesEvenAFreshEntry)
{
    CacheEntry* entry = cache.GetEntry(4);
    Pump();
    Answer("4:4");
    // Queues regardless of age, where GetEntry would have left the entry alone. The repeat adds
    // nothing to the queue, and an unknown key gets a new entry, as for 9 below.
    EXPECT_EQ(cache.RequestEntry(4), entry);
    EXPECT_TRUE(entry->pending);
    EXPECT_EQ(cache.RequestEntry(4), entry);
    EXPECT_EQ(cache.GetPendingCount(), 1u);
    CacheEntry* made = cache.RequestEntry(9);
    EXPECT_EQ(made->state, CacheEntry::kNotFetched);
    EXPECT_EQ(cache.GetPendingCount(), 2u);
}

TEST_F(CacheTest, GetKeysListsEveryKeyInOrder)
{
    for (int64_t key : {5, -2, 3}) cache.GetEntry(key);
    NetworkArray<int64_t> keys;
    // GetKeys replaces what the array held, so the 99 is gone and three keys remain. Keys sort as
    // signed numbers: -2, 3, 5.
    keys.PushBack(99);
    cache.GetKeys(keys);
    ASSERT_EQ(keys.Count(), 3u);
    EXPECT_EQ(keys[0], -2);
    EXPECT_EQ(keys[1], 3);
    EXPECT_EQ(keys[2], 5);
}

// Members of TestCache are destroyed before its Cache base, so callManager goes while the base
// still holds the running job and its call. Taking them down in that order is what this covers.
TEST_F(CacheTest, DestroyingTheCacheWhileAFetchRunsUnregistersItsCall)
{
    auto* other = new TestCache;
    other->GetEntry(1);
    other->Run();
    ASSERT_NE(other->RunningCall(), nullptr);
    delete other; // entries, the fetch job and its call go; nothing is touched twice
}

TEST(ServiceCachesTest, EachCacheHasItsNameTimesAndFetchJobName)
{
    Corvex::TestClock clock;
    struct Case {
        Cache* cache;
        const char* name;
        int64_t valid, failed, refresh;
        const char* fetchJob;
    };
    Corvex::ProfileInfoByIDCache byId;
    Corvex::ProfileInfoByNameCache byName;
    Corvex::UserStatsCache userStats;
    Corvex::PingCache ping;
    Corvex::AutomatchMapCache maps;
    Corvex::AchievementCache achievements;
    Corvex::PartyStatsCache partyStats;
    // The numbers are valid age, failed age and refresh interval, in seconds. The job name is a
    // separate value from the cache name, though AutomatchMapCache uses the same text for both.
    const Case cases[] = {
        {&byId, "ProfileInfoByIDCache", 7200, 7200, 3, "WorldwideGetUserNameAsync"},
        {&byName, "ProfileInfoByNameCache", 7200, 7200, 3, "WorldwideGetProfileIDAsync"},
        {&userStats, "UserStatsCache", 3600, 180, 5, "GetStatsByProfileIDAsync"},
        {&ping, "PingCache", 2147483647, 180, 8, "GetPingAsync"},
        {&maps, "AutomatchMapCache", 7200, 60, 3, "AutomatchMapCache"},
        {&achievements, "AchievementCache", 10000000, 10, 10, "WorldwideGetAchievementsAsync"},
        {&partyStats, "PartyStatsCache", 3600, 180, 5, "GetStatsByStatGroupIDAsync"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.cache->GetName().c_str(), c.name);
        EXPECT_EQ(c.cache->GetMaxValidAge(), c.valid);
        EXPECT_EQ(c.cache->GetMaxFailedAge(), c.failed);
        EXPECT_EQ(c.cache->GetRefreshInterval(), c.refresh);
        EXPECT_STREQ(c.cache->GetFetchJobName(), c.fetchJob);
    }
    // dynamic_cast gives null for a wrong type, so this confirms the entry types that unchecked
    // static_casts, such as those in the later tests, assume.
    EXPECT_NE(dynamic_cast<Corvex::ProfileInfoByIDCache::Entry*>(byId.GetEntry(1)), nullptr);
    EXPECT_NE(dynamic_cast<Corvex::StatsCache::Entry*>(userStats.GetEntry(1)), nullptr);
    EXPECT_NE(dynamic_cast<Corvex::AutomatchMapCache::Entry*>(maps.GetEntry(0)), nullptr);
    EXPECT_EQ(Corvex::kServiceCacheCount, 22u);
    EXPECT_EQ(Corvex::FindCacheTimes("NoSuchCache"), nullptr);
}

TEST(ServiceCachesTest, CacheWithoutItsServerCallFailsItsKeysWithALogLine)
{
    Corvex::TestClock clock;
    // With no call to make, the keys still have to come to an end: both leave the queue, and the
    // entry looked at goes to kFailed.
    Corvex::ClanCache clans;
    CacheEntry* entry = clans.GetEntry(12);
    clans.GetEntry(13);
    db::CaptureSink sink;
    clans.Run(); // starts the fetch job
    clans.Run(); // which fails its keys
    EXPECT_TRUE(CacheLogged(sink, "ClanCache::CreateFetchJob - no server call for ClanCache yet, failing 2 entries"));
    EXPECT_EQ(entry->state, CacheEntry::kFailed);
    EXPECT_EQ(clans.GetPendingCount(), 0u);
}

TEST(ServiceCachesTest, UserStatusCacheNeverFetchesAndIsSetByTheServices)
{
    Corvex::TestClock clock;
    Corvex::UserStatusCache statuses;
    // Asking queues key 3, but Run starts no job, so it stays pending until SetOffline stores a
    // status. For key 4, which was not asked for, SetOffline makes the entry itself.
    statuses.GetEntry(3);
    statuses.Run();
    EXPECT_EQ(statuses.GetJobCount(), 0u);
    EXPECT_EQ(statuses.GetPendingCount(), 1u);

    statuses.SetOffline(3, false);
    statuses.SetOffline(4, false);
    auto* entry = static_cast<Corvex::UserStatusCache::Entry*>(statuses.FindEntry(4));
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->offline);
    EXPECT_EQ(entry->state, CacheEntry::kValid);
    EXPECT_EQ(statuses.GetPendingCount(), 0u);
}

// What the statistics caches dispatched: category, code, result and key.
struct StatsEventSeen {
    int32_t category;
    int32_t code;
    int32_t result;
    int64_t key;
    uint32_t statsCount;
};

void RecordStatsEvent(void* target, const Corvex::Event& event)
{
    // target is the pointer given to AddListener, so it must be a vector of StatsEventSeen. The
    // event's fields are copied out for checking after the dispatch. An event of another type is
    // passed over without a record.
    auto& seen = *static_cast<std::vector<StatsEventSeen>*>(target);
    if (const auto* user = dynamic_cast<const Corvex::LeaderboardGetUserStatsEvent*>(&event)) {
        seen.push_back(
            {event.GetCategory(), event.GetCode(), user->info.result, user->info.profileId, user->info.stats.Count()});
    } else if (const auto* party = dynamic_cast<const Corvex::LeaderboardGetPartyStatsEvent*>(&event)) {
        seen.push_back({event.GetCategory(), event.GetCode(), party->info.result, party->info.party.statGroupID,
                        party->info.party.stats.Count()});
    }
}

TEST(ServiceCachesTest, StatisticsCachesAnswerEveryEndOfAFetchWithTheirEvent)
{
    Corvex::TestClock clock{1'000'000, 1'700'000'000};
    Corvex::UserStatsCache userStats;
    Corvex::StatsCache stats;
    struct Case {
        Corvex::StatisticsCache* cache;
        int32_t category;
        int32_t code;
        bool keyed; // the event names the entry's key
    };
    const Case cases[] = {
        {&userStats, Corvex::EC_Leaderboard, Corvex::EventCodes::LeaderboardGetUserStatsEvent, true},
        {&stats, Corvex::EC_Leaderboard, Corvex::EventCodes::LeaderboardGetUserStatsEvent, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cache->GetCacheName().c_str());
        Corvex::EventDispatcher dispatcher;
        std::vector<StatsEventSeen> seen;
        dispatcher.AddListener(c.category, nullptr, RecordStatsEvent, &seen);
        c.cache->SetEventDispatcher(&dispatcher);
        const int64_t expectedKey = c.keyed ? 7 : -1;

        // Updated: valid, out of the pending map, result 0.
        CacheEntry* entry = c.cache->GetEntry(7);
        // Called directly in place of a fetch, so the state change, the queue and the event are
        // tested without a server reply.
        c.cache->OnEntryUpdated(entry);
        EXPECT_EQ(entry->state, CacheEntry::kValid);
        EXPECT_FALSE(entry->pending);
        EXPECT_EQ(c.cache->GetPendingCount(), 0u);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].category, c.category);
        EXPECT_EQ(seen[0].code, c.code);
        EXPECT_EQ(seen[0].result, 0);
        EXPECT_EQ(seen[0].key, expectedKey);

        // A failed call keeps the valid data, stamps it anew and says so.
        clock.Advance((c.cache->GetMaxValidAge() + 1) * 1000);
        ASSERT_EQ(c.cache->GetEntry(7), entry);
        EXPECT_TRUE(entry->pending);
        CacheKeyMap finished{{7, entry}};
        c.cache->FinishEntries(finished);
        EXPECT_EQ(entry->state, CacheEntry::kValid);
        EXPECT_EQ(entry->time, Corvex::GetWallSeconds());
        ASSERT_EQ(seen.size(), 2u);
        // The entry is still usable, so listeners are told 0 even though the refresh brought
        // nothing new.
        EXPECT_EQ(seen[1].result, 0);

        // A never-fetched entry that a failed call finishes, and a key the
        // reply left out, both fail with result -1.
        CacheEntry* fresh = c.cache->GetEntry(8);
        CacheKeyMap unfetched{{8, fresh}};
        c.cache->FinishEntries(unfetched);
        EXPECT_EQ(fresh->state, CacheEntry::kFailed);
        // Unlike FinishEntries, OnEntryFailed does not spare valid data: this entry was kValid
        // until here.
        c.cache->OnEntryFailed(entry);
        EXPECT_EQ(entry->state, CacheEntry::kFailed);
        ASSERT_EQ(seen.size(), 4u);
        EXPECT_EQ(seen[2].result, -1);
        EXPECT_EQ(seen[2].key, c.keyed ? 8 : -1);
        EXPECT_EQ(seen[3].result, -1);
        EXPECT_EQ(seen[3].key, expectedKey);
    }
}

TEST(ServiceCachesTest, StatisticsEventsCarryTheEntrysData)
{
    Corvex::TestClock clock;
    Corvex::EventDispatcher dispatcher;
    std::vector<StatsEventSeen> seen;
    dispatcher.AddListener(Corvex::EC_Leaderboard, nullptr, RecordStatsEvent, &seen);
    Corvex::UserStatsCache userStats;
    Corvex::PartyStatsCache partyStats;
    userStats.SetEventDispatcher(&dispatcher);
    partyStats.SetEventDispatcher(&dispatcher);

    auto* user = static_cast<Corvex::StatsCache::Entry*>(userStats.GetEntry(5));
    user->stats.PushBack(Corvex::MatchStats());
    user->stats.PushBack(Corvex::MatchStats());
    userStats.OnEntryUpdated(user);
    auto* party = static_cast<Corvex::PartyStatsCache::Entry*>(partyStats.GetEntry(6));
    // The recorder takes a party's key from this field and not from the entry, so the 6 is set
    // here by hand.
    party->party.statGroupID = 6;
    party->party.stats.PushBack(Corvex::MatchStats());
    partyStats.OnEntryUpdated(party);
    // A failure carries no data, even where the entry had some.
    userStats.OnEntryFailed(user);

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].key, 5);
    EXPECT_EQ(seen[0].statsCount, 2u);
    EXPECT_EQ(seen[1].key, 6);
    EXPECT_EQ(seen[1].statsCount, 1u);
    EXPECT_EQ(seen[2].result, -1);
    EXPECT_EQ(seen[2].statsCount, 0u);
}

TEST(ServiceCachesTest, StatisticsCacheWithoutItsServerCallTellsItsListeners)
{
    Corvex::TestClock clock;
    Corvex::EventDispatcher dispatcher;
    std::vector<StatsEventSeen> seen;
    dispatcher.AddListener(Corvex::EC_Leaderboard, nullptr, RecordStatsEvent, &seen);
    Corvex::UserStatsCache userStats;
    userStats.SetEventDispatcher(&dispatcher);
    userStats.GetEntry(2);
    userStats.GetEntry(1);
    userStats.Run(); // starts the fetch job
    userStats.Run(); // which fails its keys, in key order
    // Both queued keys get an event of their own, in key order although 2 was asked for first.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].key, 1);
    EXPECT_EQ(seen[1].key, 2);
    EXPECT_EQ(seen[0].result, -1);
}

// Profiles reach both profile caches; a name's key ignores case; only a
// newer version replaces a stored record, and an entry always ends valid.
TEST(ServiceCachesTest, UpdateProfileCachesStoresNewerProfilesUnderIdAndCaseFreeName)
{
    Corvex::TestClock clock;
    Corvex::ProfileInfoByIDCache byId;
    Corvex::ProfileInfoByNameCache byName;
    // This link lets the UpdateProfileCaches calls below reach byName though they are given byId
    // alone.
    byId.SetNameCache(&byName);
    auto profile = [](int64_t id, const char16_t* alias, int64_t version) {
        Corvex::ProfileInfo p;
        p.profileId = id;
        p.alias = Corvex::WideString(alias);
        p.version = version;
        return p;
    };
    EXPECT_EQ(Corvex::ProfileNameKey(Corvex::WideString(u"Alice")),
              Corvex::ProfileNameKey(Corvex::WideString(u"aLICE")));
    EXPECT_NE(Corvex::ProfileNameKey(Corvex::WideString(u"Alice")),
              Corvex::ProfileNameKey(Corvex::WideString(u"Alicia")));

    Corvex::UpdateProfileCaches(byId, profile(7, u"Alice", 3));
    Corvex::UpdateProfileCaches(byId, profile(7, u"Alice", 2)); // older: kept out
    // An id of -1 or an empty alias keeps a profile out of both caches, so the counts below stay
    // at 1.
    Corvex::UpdateProfileCaches(byId, profile(-1, u"Nobody", 9));
    Corvex::UpdateProfileCaches(byId, profile(8, u"", 9));

    EXPECT_EQ(byId.GetEntryCount(), 1u);
    EXPECT_EQ(byName.GetEntryCount(), 1u);
    // Entries made by an update arrive with their data and are not queued for a fetch.
    EXPECT_EQ(byId.GetPendingCount() + byName.GetPendingCount(), 0u);
    auto* idEntry = static_cast<Corvex::ProfileInfoByIDCache::Entry*>(byId.FindEntry(7));
    ASSERT_NE(idEntry, nullptr);
    EXPECT_EQ(idEntry->state, Corvex::CacheEntry::kValid);
    EXPECT_EQ(idEntry->profile.version, 3);
    auto* nameEntry = static_cast<Corvex::ProfileInfoByNameCache::Entry*>(
        byName.FindEntry(Corvex::ProfileNameKey(Corvex::WideString(u"ALICE"))));
    ASSERT_NE(nameEntry, nullptr);
    EXPECT_EQ(nameEntry->profile.profileId, 7);
    EXPECT_EQ(nameEntry->profile.version, 3);

    // Version 4 beats the stored 3. The entry pointers taken above still show it, as the update
    // changes the entries in place.
    Corvex::UpdateProfileCaches(byId, profile(7, u"Alice", 4));
    EXPECT_EQ(idEntry->profile.version, 4);
    EXPECT_EQ(nameEntry->profile.version, 4);
}

} // namespace
