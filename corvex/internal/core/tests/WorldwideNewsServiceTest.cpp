// The news service against the manager's call list: each cache's fetch
// job (path, guard, parameters), the replies read into the entries and the
// events, the caches' lifetimes on a stepped clock, and the
// outdated-version notification.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "corvex/internal/core/tests/AccountServiceFixture.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/NewsEvents.h"
#include "corvex/internal/core/WorldwideGetSingleCacheEventAsyncT.h"
#include "corvex/internal/core/WorldwideNewsService.h"

namespace {

using Corvex::CacheEntry;

// What one news event carried.
struct NewsHeard {
    // The defaults match no expected value in the tests, so an event that none of the casts in
    // OnEvent recognises shows up as a mismatch instead of passing by chance.
    int32_t code = -1;
    int32_t result = -99;
    uint32_t count = 0;  // tips, news items or statistics
    std::u16string text; // outdated version: the message text
    int32_t firstValue = 0;
    int32_t secondValue = 0;
};

// Records events in the order they arrive. Tests only construct it, so where it is declared
// decides what it counts: before a fetch to catch that fetch's event, after a setup fetch to leave
// that one out.
class NewsEvents final : public Corvex::NewsListener {
public:
    void OnEvent(const Corvex::Event& e) override
    {
        NewsHeard heard;
        heard.code = e.GetCode();
        // The code comes from GetCode and the payload from the event's concrete type, so a test
        // can check that the two agree. An unrecognised event is still pushed, which keeps the
        // size checks on heard_ strict.
        if (auto* tips = dynamic_cast<const Corvex::NewsGetTipsEvent*>(&e)) {
            heard.result = tips->info.result;
            heard.count = tips->info.tips.Count();
        } else if (auto* news = dynamic_cast<const Corvex::NewsGetNewsEvent*>(&e)) {
            heard.result = news->info.result;
            heard.count = news->info.news.Count();
        } else if (auto* stats = dynamic_cast<const Corvex::NewsGetOnlineStatsEvent*>(&e)) {
            heard.result = stats->info.result;
            heard.count = stats->info.stats.Count();
        } else if (auto* outdated = dynamic_cast<const Corvex::OutdatedVersionNotifyEvent*>(&e)) {
            heard.text = AccountTest::Text(outdated->message.text);
            heard.firstValue = outdated->message.firstValue;
            heard.secondValue = outdated->message.secondValue;
        }
        heard_.push_back(heard);
    }
    std::vector<NewsHeard> heard_;
};

// One of the three caches with what a test needs of it.
struct NewsCacheCase {
    const char* name;
    const char* path;
    int32_t eventCode;
    // In seconds, while the clock steps in milliseconds; the tests multiply by 1000.
    int64_t maxValidAge;
    // A reply with result 0 and `count` elements, and `count` itself.
    const char* reply;
    uint32_t count;
    const char* refusal;    // read, with a failing result and no data
    const char* outOfRange; // read, its result unknown to the client
    // Elements read before the reply turns unreadable (the tips' list of
    // texts has no element that fails alone).
    const char* partial;
    // The caches have different entry types and the service's Get methods different signatures, so
    // each case wraps them in functions the loops can call alike.
    std::function<Corvex::Cache&(Corvex::WorldwideNewsService&)> cache;
    // Calls the service's Get; the number of elements it answered.
    std::function<uint32_t(Corvex::WorldwideNewsService&, bool&)> get;
};

// The partial texts break inside a later element. For NewsCache two complete items come first and
// the third stops after two texts, so a reader that stored items as it went would leave 2 of them
// where the full reply gives 1.
std::vector<NewsCacheCase> NewsCacheCases()
{
    using Service = Corvex::WorldwideNewsService;
    return {
        {"TipsCache", "/game/news/getTips", Corvex::EventCodes::NewsGetTipsEvent, 7200,
         R"([0,["Build walls early","Scout the \u00e9dge"]])", 2, "[1,[]]", "[9,null]", "[0,",
         [](Service& s) -> Corvex::Cache& { return s.GetTipsCache(); },
         [](Service& s, bool& ok) {
             NetworkArray<Corvex::WideString> tips;
             // Filled beforehand so that a count of 0 proves Get emptied the array, not merely
             // that it added nothing.
             tips.PushBack(u"stale");
             ok = s.GetTips(tips);
             return tips.Count();
         }},
        {"NewsCache", "/game/news/getNews", Corvex::EventCodes::NewsGetNewsEvent, 900,
         R"([0,[["Title","Body","Link","img",1,2,3,4]],[["Festival",1,2,3,4,5,6,7,[],[]]]])", 1, "[1,[],[]]",
         "[9,null,null]", R"([0,[["a","b","c","d",1,2,3,4],["e","f","g","h",1,2,3,4],["i","j"]],[]])",
         [](Service& s) -> Corvex::Cache& { return s.GetNewsCache(); },
         [](Service& s, bool& ok) {
             NetworkArray<Corvex::News> news;
             NetworkArray<Corvex::CommunityEvent> events;
             news.PushBack(Corvex::News());
             // One news item against two community events: if Get left both arrays alone, the
             // counts would be 1 and 2 and the equality check below would fail.
             events.PushBack(Corvex::CommunityEvent());
             events.PushBack(Corvex::CommunityEvent());
             ok = s.GetNews(news, events);
             // Each community event of a reply comes with its news item.
             EXPECT_EQ(events.Count(), news.Count());
             return news.Count();
         }},
        {"OnlineStatsCache", "/game/news/getStats", Corvex::EventCodes::NewsGetOnlineStatsEvent, 180,
         R"([0,[[1,"players",2,10,20],[2,"matches",2,3,4],[3,"accounts",0,7,8]]])", 3, "[1,[]]", "[9,null]",
         R"([0,[[1,"a",2,3,4],[1,"b",2,3,4],[1,"c",2,3,4],[1,"d"]]])",
         [](Service& s) -> Corvex::Cache& { return s.GetOnlineStatsCache(); },
         [](Service& s, bool& ok) {
             NetworkArray<Corvex::StatPeriodic> stats;
             stats.PushBack(Corvex::StatPeriodic());
             ok = s.GetOnlineStats(stats);
             return stats.Count();
         }},
    };
}

// The tests drive a fetch in one rhythm: Get marks the entry as wanted, Step gets the call sent,
// SetResponse or SetFailure answers it, and a second Step reads the answer and ends the job. The
// clock and the manager come from the fixture and are shared by all cases a test loops over.
class NewsServiceTest : public AccountTest::AccountServiceTest {
protected:
    // Two frames: the cache makes its fetch job in one, the job sends (or
    // reads its reply) in the next.
    void Step()
    {
        Pump();
        Pump();
    }
    Corvex::WorldwideNewsService& News()
    {
        // Unchecked cast: it holds only while the manager's news interface is a
        // WorldwideNewsService.
        return static_cast<Corvex::WorldwideNewsService&>(manager->GetNewsInterface());
    }

    // The running fetch jobs of the cache.
    static uint32_t FetchJobCount(Corvex::Cache& cache)
    {
        NetworkArray<Corvex::AsyncJob*> jobs;
        // A fetch job carries its cache's name, so filtering by that name finds this cache's jobs
        // and leaves out the other two caches'.
        cache.GetJobs(jobs, cache.GetCacheName().c_str(), false);
        return jobs.Count();
    }
    // The call of the cache's running fetch job, or null.
    static Corvex::WorldwideCallContext* FetchCall(Corvex::Cache& cache)
    {
        NetworkArray<Corvex::AsyncJob*> jobs;
        cache.GetJobs(jobs, cache.GetCacheName().c_str(), false);
        if (jobs.IsEmpty()) return nullptr;
        auto* job = dynamic_cast<Corvex::WorldwideAsyncJob*>(jobs[0]);
        // The context belongs to the job. Use the pointer only until the Step that reads the
        // answer, since the job is gone from the list after it.
        return job != nullptr ? &job->GetCallContext() : nullptr;
    }
    static uint32_t Get(const NewsCacheCase& c, Corvex::WorldwideNewsService& news)
    {
        // Every Get in these tests must answer true, also before any data has arrived and after a
        // failed fetch; a missing result is seen only in the count.
        bool ok = false;
        const uint32_t count = c.get(news, ok);
        EXPECT_TRUE(ok);
        return count;
    }
    // Starts the cache's fetch with a Get and answers it with `reply`.
    void FetchWith(const NewsCacheCase& c, const char* reply)
    {
        // The entry must be due for a fetch, or Get starts none and the null check below fails.
        // That ASSERT leaves only this helper; the calling test runs on.
        Get(c, News());
        Step();
        Corvex::WorldwideCallContext* call = FetchCall(c.cache(News()));
        ASSERT_NE(call, nullptr);
        call->SetResponse(reply);
        Step();
        EXPECT_EQ(FetchJobCount(c.cache(News())), 0u);
    }
};

TEST_F(NewsServiceTest, EachCacheFetchesOnceWithItsPathWithoutALoginAndDispatchesTheReply)
{
    for (const NewsCacheCase& c : NewsCacheCases()) {
        SCOPED_TRACE(c.name);
        NewsEvents events;
        Corvex::Cache& cache = c.cache(News());
        ASSERT_FALSE(Account().IsLoggedIn());

        // Before the first fetch settles: true, and an emptied output.
        EXPECT_EQ(Get(c, News()), 0u);
        Step();
        Corvex::WorldwideCallContext* call = FetchCall(cache);
        ASSERT_NE(call, nullptr);
        EXPECT_TRUE(call->IsPending());
        EXPECT_EQ(std::string(call->GetName().c_str()), c.name);
        EXPECT_EQ(call->GetGuardLevel(), Corvex::WorldwideCallContext::kGuardNone);
        EXPECT_EQ(std::string(call->GetRequest().GetPath().c_str()), c.path);
        EXPECT_TRUE(call->GetRequest().GetParams().IsEmpty());

        // A second ask while the call is out starts no second fetch.
        clock.Advance(5000);
        // The 5 seconds just passed exceed the 3-second spacing between fetches, so it is the
        // outstanding call that holds back a second one.
        EXPECT_EQ(Get(c, News()), 0u);
        Step();
        EXPECT_EQ(FetchJobCount(cache), 1u);
        // A count of 1 would also hold if the job had been replaced; the same pointer shows the
        // first call is still the one running.
        EXPECT_EQ(FetchCall(cache), call);
        EXPECT_TRUE(events.heard_.empty());

        call->SetResponse(c.reply);
        Step();
        EXPECT_EQ(FetchJobCount(cache), 0u);
        ASSERT_EQ(events.heard_.size(), 1u);
        EXPECT_EQ(events.heard_[0].code, c.eventCode);
        EXPECT_EQ(events.heard_[0].result, 0);
        EXPECT_EQ(events.heard_[0].count, c.count);
        EXPECT_EQ(Get(c, News()), c.count);
        // Each cache keeps its data in a single entry, under key 0.
        EXPECT_EQ(cache.FindEntry(0)->state, CacheEntry::kValid);
    }
}

TEST_F(NewsServiceTest, RepliesAreReadIntoTheirRecords)
{
    NewsEvents events;
    const std::vector<NewsCacheCase> cases = NewsCacheCases();
    for (const NewsCacheCase& c : cases) FetchWith(c, c.reply);

    auto* tips = static_cast<Corvex::TipsCache::Entry*>(News().GetTipsCache().FindEntry(0));
    ASSERT_EQ(tips->info.tips.Count(), 2u);
    EXPECT_EQ(AccountTest::Text(tips->info.tips[1]), u"Scout the \u00e9dge");

    NetworkArray<Corvex::News> news;
    NetworkArray<Corvex::CommunityEvent> community;
    ASSERT_TRUE(News().GetNews(news, community));
    ASSERT_EQ(news.Count(), 1u);
    EXPECT_EQ(AccountTest::Text(news[0].firstText), u"Title");
    EXPECT_EQ(AccountTest::Text(news[0].thirdText), u"Link");
    EXPECT_EQ(std::string(news[0].narrowText.c_str()), "img");
    // Checking the last of the four numbers shows that no field before it was skipped or read
    // twice; values[6] below does the same for the seven numbers of the community event.
    EXPECT_EQ(news[0].values[3], 4);
    ASSERT_EQ(community.Count(), 1u);
    EXPECT_EQ(AccountTest::Text(community[0].text), u"Festival");
    EXPECT_EQ(community[0].values[6], 7);

    NetworkArray<Corvex::StatPeriodic> stats;
    ASSERT_TRUE(News().GetOnlineStats(stats));
    ASSERT_EQ(stats.Count(), 3u);
    // Third row of the reply, [3,"accounts",0,7,8]: the 0 after the name is a field of its own, so
    // 7 and 8 land in firstValue and secondValue.
    EXPECT_EQ(stats[2].category, 3);
    EXPECT_EQ(std::string(stats[2].name.c_str()), "accounts");
    EXPECT_EQ(stats[2].firstValue, 7);
    EXPECT_EQ(stats[2].secondValue, 8);
    EXPECT_EQ(events.heard_.size(), 3u);
}

TEST_F(NewsServiceTest, ValidEntriesLastTheirAgeFailedOnesAMinuteAndFetchesAreThreeSecondsApart)
{
    for (const NewsCacheCase& c : NewsCacheCases()) {
        SCOPED_TRACE(c.name);
        Corvex::Cache& cache = c.cache(News());

        // A failed first fetch: failed, nothing dispatched, no new fetch
        // for 60 seconds.
        NewsEvents events;
        Get(c, News());
        Step();
        Corvex::WorldwideCallContext* call = FetchCall(cache);
        ASSERT_NE(call, nullptr);
        // The entry has never held data, so this failure leaves it kFailed. The next test shows
        // that a failed refresh leaves it kValid.
        call->SetFailure(0, "unreachable", -3);
        Step();
        EXPECT_EQ(FetchJobCount(cache), 0u);
        EXPECT_EQ(cache.FindEntry(0)->state, CacheEntry::kFailed);
        EXPECT_TRUE(events.heard_.empty());
        // 59 seconds is still inside the minute; the 2 seconds added later make 61, and the next
        // Get starts a fetch.
        clock.Advance(59'000);
        Get(c, News());
        Step();
        EXPECT_EQ(FetchJobCount(cache), 0u);
        clock.Advance(2'000);
        Get(c, News());
        Step();
        // ASSERT, because the next lines use the result of FetchCall without a null check.
        ASSERT_EQ(FetchJobCount(cache), 1u);

        // Answered: the data stays without a call for the cache's age.
        FetchCall(cache)->SetResponse(c.reply);
        Step();
        ASSERT_EQ(events.heard_.size(), 1u);
        // For OnlineStatsCache this is 179 seconds, still valid; the 2 seconds added below make
        // 181, past its age of 180.
        clock.Advance(static_cast<uint64_t>(c.maxValidAge - 1) * 1000);
        EXPECT_EQ(Get(c, News()), c.count);
        Step();
        EXPECT_EQ(FetchJobCount(cache), 0u);
        clock.Advance(2'000);
        EXPECT_EQ(Get(c, News()), c.count); // the old data while it refreshes
        Step();
        EXPECT_EQ(FetchJobCount(cache), 1u);
        FetchCall(cache)->SetResponse(c.reply);
        Step();

        // Even an entry asked for again waits 3 seconds between fetches.
        cache.RequestEntry(0);
        // The entry was refreshed a moment ago, so a Get would start nothing here; RequestEntry
        // asks regardless of age and leaves the spacing as the only thing that delays the fetch.
        clock.Advance(2'000);
        Step();
        EXPECT_EQ(FetchJobCount(cache), 0u);
        clock.Advance(1'000);
        // Nothing asks again: the earlier request has stayed pending and is served once 2 + 1
        // seconds have passed.
        Step();
        EXPECT_EQ(FetchJobCount(cache), 1u);
        FetchCall(cache)->SetResponse(c.reply);
        Step();
    }
}

TEST_F(NewsServiceTest, AFailedRefreshKeepsTheDataAndAReadFailingResultReplacesIt)
{
    // The dividing line is whether the whole reply could be read. If so, its result counts even
    // when it is a failure: the event goes out and the old data gives way. If not, the entry and
    // the listeners see nothing of it.
    struct Outcome {
        const char* what;
        std::function<const char*(const NewsCacheCase&)> reply; // null text: the call fails
        bool dispatched;
        int32_t result; // of the event, when dispatched
    };
    // Wraps a constant text as a function of the case. Only the pointer is captured, which is
    // enough because string literals live as long as the program.
    const auto fixed = [](const char* text) { return [text](const NewsCacheCase&) { return text; }; };
    const Outcome outcomes[] = {
        {"call failed", fixed(nullptr), false, 0},
        {"reply cut after the result", fixed("[0,"), false, 0},
        {"not a reply", fixed("<html>busy</html>"), false, 0},
        {"bare null", fixed("null"), false, 0},
        {"unreadable after some elements", [](const NewsCacheCase& c) { return c.partial; }, false, 0},
        {"server refused", [](const NewsCacheCase& c) { return c.refusal; }, true, 1},
        {"result out of range", [](const NewsCacheCase& c) { return c.outOfRange; }, true, 1},
    };
    for (const NewsCacheCase& c : NewsCacheCases()) {
        for (const Outcome& o : outcomes) {
            SCOPED_TRACE(std::string(c.name) + ": " + o.what);
            Corvex::Cache& cache = c.cache(News());
            // Longer than the age, the minute after a failure and the 3-second spacing for every
            // cache (181 seconds at the least), so the setup fetch starts whatever the previous
            // outcome left behind.
            clock.Advance(static_cast<uint64_t>(c.maxValidAge + 1) * 1000);
            FetchWith(c, c.reply);
            ASSERT_EQ(Get(c, News()), c.count);
            // Declared after the setup fetch, so that only the refresh under test is counted.
            NewsEvents events;
            clock.Advance(static_cast<uint64_t>(c.maxValidAge + 1) * 1000);
            Get(c, News());
            Step();
            Corvex::WorldwideCallContext* call = FetchCall(cache);
            ASSERT_NE(call, nullptr);
            const char* reply = o.reply(c);
            if (reply != nullptr) {
                call->SetResponse(reply);
            } else {
                call->SetFailure(0, "unreachable", -3);
            }
            Step();
            EXPECT_EQ(FetchJobCount(cache), 0u);
            // Holds for a refusal too: a reply that was read makes the entry valid, with its
            // failing result and no elements.
            EXPECT_EQ(cache.FindEntry(0)->state, CacheEntry::kValid);
            // For TipsCache, 2 tips stay after a failed call and 0 are left after a refusal.
            EXPECT_EQ(Get(c, News()), o.dispatched ? 0u : c.count);
            ASSERT_EQ(events.heard_.size(), o.dispatched ? 1u : 0u);
            if (o.dispatched) {
                EXPECT_EQ(events.heard_[0].result, o.result);
            }
        }
    }
}

TEST_F(NewsServiceTest, KeysBesideTheSingleEntryAreFinishedWithTheFetch)
{
    Corvex::TipsCache& cache = News().GetTipsCache();
    cache.RequestEntry(0);
    // The reply carries nothing for key 4. The entry must still be finished, or it would stay
    // pending after the fetch it was waiting for.
    CacheEntry* stray = cache.RequestEntry(4);
    Step();
    Corvex::WorldwideCallContext* call = FetchCall(cache);
    ASSERT_NE(call, nullptr);
    call->SetResponse(R"([0,["a"]])");
    Step();
    EXPECT_EQ(cache.FindEntry(0)->state, CacheEntry::kValid);
    EXPECT_FALSE(stray->pending);
    EXPECT_EQ(stray->state, CacheEntry::kFailed);
    EXPECT_EQ(cache.GetPendingCount(), 0u);
}

TEST_F(NewsServiceTest, AFetchStillOutWhenTheManagerGoesIsDeletedWithIt)
{
    NetworkArray<Corvex::WideString> tips;
    EXPECT_TRUE(News().GetTips(tips));
    // Without this Step there would be no call out yet, and the teardown would not meet a running
    // job.
    Step();
    EXPECT_NE(FetchCall(News().GetTipsCache()), nullptr);
    // TearDown destroys the manager with the call pending.
}

TEST_F(NewsServiceTest, AnOutdatedVersionReachesTheNewsListenersAtOnce)
{
    NewsEvents events;
    Corvex::OutdatedVersionMessage message;
    message.text = u"Version 1.2 is out";
    message.firstValue = 12;
    message.secondValue = -3;
    // No Step follows: the event is dispatched inside this call, not on a later frame.
    News().OnOutdatedVersion(message);
    ASSERT_EQ(events.heard_.size(), 1u);
    EXPECT_EQ(events.heard_[0].code, Corvex::EventCodes::OutdatedVersionNotifyEvent);
    EXPECT_EQ(events.heard_[0].text, u"Version 1.2 is out");
    EXPECT_EQ(events.heard_[0].firstValue, 12);
    EXPECT_EQ(events.heard_[0].secondValue, -3);
}

TEST(NewsServiceOwnDriverTest, CachesGoOnTheDriverInOrderAndLeaveIt)
{
    // Declared first and so destroyed last, after the driver and the service.
    Corvex::TestClock clock;
    Corvex::AsyncJobDriver driver;
    {
        // The inner scope ends the service before the driver it was given, so the driver can be
        // asked afterwards what is left on it.
        Corvex::WorldwideNewsService news(driver);
        NetworkArray<Corvex::AsyncJob*> jobs;
        // With no name given, the list holds the caches themselves, which are jobs on the driver;
        // their fetch jobs are listed by the cache.
        driver.GetJobs(jobs, nullptr, false);
        ASSERT_EQ(jobs.Count(), 3u);
        EXPECT_EQ(jobs[0], &news.GetTipsCache());
        EXPECT_EQ(jobs[1], &news.GetNewsCache());
        EXPECT_EQ(jobs[2], &news.GetOnlineStatsCache());
    }
    NetworkArray<Corvex::AsyncJob*> left;
    driver.GetJobs(left, nullptr, false);
    // A cache still listed here would be a pointer to a destroyed object.
    EXPECT_TRUE(left.IsEmpty());
}

} // namespace
