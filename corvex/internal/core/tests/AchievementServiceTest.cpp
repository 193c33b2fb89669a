// The achievement service against the manager's call list: the grant, the
// synchronisation and the cache's fetch (paths, guards, parameters), the
// list and the grants before and after a fetch, and grants that are in
// flight while a fetch is out.
#include "corvex/internal/core/WorldwideAchievementService.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Engine/TestSupport/LogCapture.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/tests/AccountServiceFixture.h"

namespace {

using Corvex::Achievement;
using Corvex::CacheEntry;

// What one achievement event carried.
struct AchievementHeard {
    int32_t code = -1;
    int32_t resultCode = -99;
    int32_t jobId = -99;
    int32_t result = -99;
    int64_t profileId = -99;
    std::vector<int32_t> ids; // the event's achievements (a grant: its one)
    std::u16string name;      // a grant's achievement
    int64_t grantTime = -99;  // a grant's
};

class AchievementEvents final : public Corvex::EventListener {
public:
    void OnEvent(const Corvex::Event& e) override
    {
        if (e.GetCategory() != Corvex::EC_Achievement) return;
        AchievementHeard heard;
        heard.code = e.GetCode();
        if (auto* grant = dynamic_cast<const Corvex::AchievementGrantedEvent*>(&e)) {
            Fill(heard, grant->info);
            heard.profileId = grant->info.profileId;
            heard.ids.push_back(grant->info.achievement.achievementID);
            heard.name = AccountTest::Text(grant->info.achievement.name);
            heard.grantTime = grant->info.achievement.grantTime;
        } else if (auto* granted = dynamic_cast<const Corvex::AchievementGetGrantedAchievementsEvent*>(&e)) {
            FillList(heard, granted->info);
        } else if (auto* available = dynamic_cast<const Corvex::AchievementGetAvailableAchievementsEvent*>(&e)) {
            FillList(heard, available->info);
        } else if (auto* sync = dynamic_cast<const Corvex::AchievementSyncPlatformStatsAndAchievementsEvent*>(&e)) {
            Fill(heard, sync->info);
        }
        heard_.push_back(heard);
    }
    std::vector<AchievementHeard> heard_;

private:
    template <typename Info>
    static void Fill(AchievementHeard& heard, const Info& info)
    {
        heard.resultCode = info.resultCode;
        heard.jobId = info.jobId;
        heard.result = info.result;
    }
    static void FillList(AchievementHeard& heard, const Corvex::UserAchievementInfo& info)
    {
        Fill(heard, info);
        heard.profileId = info.profileId;
        for (const Achievement& achievement : info.achievements) heard.ids.push_back(achievement.achievementID);
    }
};

// "[id,name,"",0,-1,0,0,version,removed]" as the service lists one.
std::string AchievementJson(int32_t id, const char* name, int64_t version, int32_t removed = 0)
{
    return "[" + std::to_string(id) + ",\"" + name + "\",\"\",0,-1,0,0," + std::to_string(version) + "," +
           std::to_string(removed) + "]";
}

// "[profile,[[achievement,profile,time],...]]".
std::string UserJson(int64_t profileId, const std::vector<std::pair<int32_t, int64_t>>& grants)
{
    std::string text = "[" + std::to_string(profileId) + ",[";
    for (size_t i = 0; i < grants.size(); ++i) {
        if (i > 0) text += ",";
        text += "[" + std::to_string(grants[i].first) + "," + std::to_string(profileId) + "," +
                std::to_string(grants[i].second) + "]";
    }
    return text + "]]";
}

std::vector<int32_t> IDs(const NetworkArray<Achievement>& list)
{
    std::vector<int32_t> ids;
    for (const Achievement& achievement : list) ids.push_back(achievement.achievementID);
    return ids;
}

bool AchievementLogged(const db::CaptureSink& sink, const std::string& text)
{
    for (const std::string& line : sink.Texts()) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

class AchievementServiceTest : public AccountTest::AccountServiceTest {
protected:
    Corvex::WorldwideAchievementService& Achievements()
    {
        return static_cast<Corvex::WorldwideAchievementService&>(manager->GetAchievementInterface());
    }
    Corvex::AchievementCache& Cache() { return Achievements().GetCache(); }

    // The call of the first running job of that name on the main driver.
    Corvex::WorldwideCallContext* JobCall(const char* name)
    {
        NetworkArray<Corvex::AsyncJob*> jobs;
        manager->GetCallDriver().GetJobs(jobs, name, false);
        if (jobs.IsEmpty()) return nullptr;
        auto* job = dynamic_cast<Corvex::WorldwideAsyncJob*>(jobs[0]);
        return job != nullptr ? &job->GetCallContext() : nullptr;
    }
    // The cache's fetch call after two frames (the cache makes the job,
    // the job marks its call pending); the cache fetches at most every 10 s.
    Corvex::WorldwideCallContext* FetchCall()
    {
        clock.Advance(10'000);
        Pump();
        Pump();
        NetworkArray<Corvex::AsyncJob*> jobs;
        Cache().GetJobs(jobs, "WorldwideGetAchievementsAsync", false);
        if (jobs.IsEmpty()) return nullptr;
        auto* job = dynamic_cast<Corvex::WorldwideAsyncJob*>(jobs[0]);
        return job != nullptr ? &job->GetCallContext() : nullptr;
    }
    void Answer(Corvex::WorldwideCallContext& call, const std::string& reply)
    {
        if (reply.empty()) {
            call.SetFailure(Corvex::CallManager::Call::kResultKindHttpStatus, "server error", 500);
        } else {
            call.SetResponse(Corvex::NarrowString(reply.c_str()));
        }
        Pump();
    }
    // The list of achievements 5 ("Five") and 6 ("Six") fetched, through a
    // fetch for profile 99, which the reply leaves out.
    void FetchList()
    {
        NetworkArray<Achievement> list;
        Achievements().GetGrantedAchievements(99, list);
        Corvex::WorldwideCallContext* call = FetchCall();
        ASSERT_NE(call, nullptr);
        Answer(*call, "[0,[" + AchievementJson(5, "Five", 3) + "," + AchievementJson(6, "Six", 4) + "],[]]");
        ASSERT_EQ(Cache().GetAchievements().Count(), 2u);
    }
};

TEST_F(AchievementServiceTest, TheListAndAProfilesGrantsArriveWithOneFetch)
{
    SignIn(); // Hale (7)
    AchievementEvents events;
    NetworkArray<Achievement> list;
    list.PushBack(Achievement());
    EXPECT_FALSE(Achievements().GetAvailableAchievements(list));
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_FALSE(Achievements().GetGrantedAchievements(7, list));
    EXPECT_EQ(Cache().GetPendingCount(), 1u); // the local profile's entry, asked for by both

    Corvex::WorldwideCallContext* call = FetchCall();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(std::string(call->GetName().c_str()), "WorldwideGetAchievementsAsync");
    EXPECT_EQ(call->GetGuardLevel(), Corvex::WorldwideCallContext::kGuardConnection);
    EXPECT_EQ(call->GetResult().jobId, -1);
    EXPECT_EQ(std::string(call->GetRequest().GetPath().c_str()), "/game/achievement/getAchievements");
    EXPECT_EQ(Param(*call, "profileIDs"), "[7]");
    EXPECT_EQ(Param(*call, "newestgranttimes"), "[-1]");

    Answer(*call, "[0,[" + AchievementJson(5, "Five", 3) + "," + AchievementJson(6, "Six", 4) + "],[" +
                      UserJson(7, {{6, 1000}, {5, 900}}) + "]]");
    ASSERT_EQ(events.heard_.size(), 2u);
    EXPECT_EQ(events.heard_[0].code, Corvex::EventCodes::AchievementGetAvailableAchievementsEvent);
    EXPECT_EQ(events.heard_[0].result, 0);
    EXPECT_EQ(events.heard_[0].profileId, -1);
    EXPECT_EQ(events.heard_[0].ids, (std::vector<int32_t>{5, 6}));
    EXPECT_EQ(events.heard_[1].code, Corvex::EventCodes::AchievementGetGrantedAchievementsEvent);
    EXPECT_EQ(events.heard_[1].profileId, 7);
    EXPECT_EQ(events.heard_[1].ids, (std::vector<int32_t>{6, 5}));
    EXPECT_EQ(Cache().GetNewestVersion(), 4);

    ASSERT_TRUE(Achievements().GetAvailableAchievements(list));
    EXPECT_EQ(IDs(list), (std::vector<int32_t>{5, 6}));
    EXPECT_FALSE(list[0].granted);
    ASSERT_TRUE(Achievements().GetGrantedAchievements(7, list));
    ASSERT_EQ(IDs(list), (std::vector<int32_t>{6, 5}));
    EXPECT_TRUE(list[0].granted);
    EXPECT_EQ(list[0].grantTime, 1000);
    EXPECT_EQ(AccountTest::Text(list[0].name), u"Six");

    // The next fetch asks from the newest grant time it has seen.
    Cache().RequestEntry(7);
    call = FetchCall();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(Param(*call, "newestgranttimes"), "[1000]");
}

TEST_F(AchievementServiceTest, AGrantInFlightIsListedAndOutlivesAnOlderFetchReply)
{
    SignIn();
    FetchList();
    AchievementEvents events;
    const int32_t grantId = Achievements().GrantAchievement(5);
    Achievements().GrantAchievement(77); // not in the list: never listed as pending

    // Before the cache knows the profile: the grant alone, pending.
    NetworkArray<Achievement> list;
    ASSERT_TRUE(Achievements().GetGrantedAchievements(7, list));
    ASSERT_EQ(IDs(list), (std::vector<int32_t>{5}));
    EXPECT_TRUE(list[0].grantPending);
    EXPECT_FALSE(list[0].granted);

    // The profile's fetch goes out; the grant is answered first.
    Corvex::WorldwideCallContext* fetch = FetchCall();
    ASSERT_NE(fetch, nullptr);
    Corvex::WorldwideCallContext* grant = JobCall("WorldwideGrantAchievementAsync");
    ASSERT_NE(grant, nullptr);
    EXPECT_EQ(grant->GetGuardLevel(), Corvex::WorldwideCallContext::kGuardProfile);
    EXPECT_EQ(std::string(grant->GetRequest().GetPath().c_str()), "/game/achievement/grantAchievement");
    ASSERT_EQ(grant->GetRequest().GetParams().Count(), 2u);
    EXPECT_EQ(std::string(grant->GetRequest().GetParams()[0].name.c_str()), "achievementID");
    EXPECT_EQ(Param(*grant, "achievementID"), "5");
    EXPECT_EQ(Param(*grant, "profileID"), "7");
    Answer(*grant, "[0,2000]");
    ASSERT_EQ(events.heard_.size(), 1u);
    EXPECT_EQ(events.heard_[0].code, Corvex::EventCodes::AchievementGrantedEvent);
    EXPECT_EQ(events.heard_[0].jobId, grantId);
    EXPECT_EQ(events.heard_[0].result, 0);
    EXPECT_EQ(events.heard_[0].profileId, 7);
    EXPECT_EQ(events.heard_[0].name, u"Five");
    EXPECT_EQ(events.heard_[0].grantTime, 2000);

    // The fetch's reply was made before the grant: it lacks it.
    Answer(*fetch, "[0,[],[" + UserJson(7, {{6, 1000}}) + "]]");
    ASSERT_TRUE(Achievements().GetGrantedAchievements(7, list));
    EXPECT_EQ(IDs(list), (std::vector<int32_t>{5, 6}));
    EXPECT_TRUE(list[0].granted);
    EXPECT_FALSE(list[0].grantPending);
    EXPECT_EQ(list[0].grantTime, 2000);

    // Granted again: one record per achievement, the newer time.
    grant = JobCall("WorldwideGrantAchievementAsync");
    ASSERT_NE(grant, nullptr);
    EXPECT_EQ(Param(*grant, "achievementID"), "77");
    Answer(*grant, "[1,0]");
    Achievements().GrantAchievement(5);
    Pump();
    grant = JobCall("WorldwideGrantAchievementAsync");
    ASSERT_NE(grant, nullptr);
    Answer(*grant, "[0,3000]");
    ASSERT_TRUE(Achievements().GetGrantedAchievements(7, list));
    ASSERT_EQ(IDs(list), (std::vector<int32_t>{5, 6}));
    EXPECT_EQ(list[0].grantTime, 3000);
}

TEST_F(AchievementServiceTest, AGrantWithoutALocalProfileIsPostedWithResultThree)
{
    FetchList();
    AchievementEvents events;
    const int32_t id = Achievements().GrantAchievement(6);
    EXPECT_NE(id, -1);
    const int32_t unknown = Achievements().GrantAchievement(8);
    EXPECT_TRUE(events.heard_.empty());
    EXPECT_EQ(JobCall("WorldwideGrantAchievementAsync"), nullptr);

    Pump();
    ASSERT_EQ(events.heard_.size(), 2u);
    EXPECT_EQ(events.heard_[0].code, Corvex::EventCodes::AchievementGrantedEvent);
    EXPECT_EQ(events.heard_[0].jobId, id);
    EXPECT_EQ(events.heard_[0].result, 3);
    EXPECT_EQ(events.heard_[0].profileId, -1);
    EXPECT_EQ(events.heard_[0].name, u"Six");
    EXPECT_EQ(events.heard_[1].jobId, unknown);
    EXPECT_EQ(events.heard_[1].ids, (std::vector<int32_t>{8}));
    EXPECT_TRUE(events.heard_[1].name.empty());
}

TEST_F(AchievementServiceTest, FailedCallsLeaveTheCacheAsItWas)
{
    SignIn();
    FetchList();
    AchievementEvents events;
    db::CaptureSink sink;

    // A refused grant and one that fails in transport change nothing.
    Achievements().GrantAchievement(5);
    Pump();
    Answer(*JobCall("WorldwideGrantAchievementAsync"), "[2,5000]");
    Achievements().GrantAchievement(6);
    Pump();
    Answer(*JobCall("WorldwideGrantAchievementAsync"), "");
    ASSERT_EQ(events.heard_.size(), 2u);
    EXPECT_EQ(events.heard_[0].result, 2);
    EXPECT_EQ(events.heard_[1].result, -1);
    const auto* entry = static_cast<const Corvex::AchievementCache::Entry*>(Cache().FindEntry(7));
    EXPECT_TRUE(entry == nullptr || entry->granted.IsEmpty());

    // A fetch that fails finishes its keys and dispatches nothing.
    struct Case {
        const char* name;
        std::string reply;
    };
    const Case cases[] = {{"refused", "[1,[],[]]"}, {"unreadable", "[0,[],"}, {"http failure", ""}};
    int64_t profile = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.heard_.clear();
        NetworkArray<Achievement> list;
        EXPECT_FALSE(Achievements().GetGrantedAchievements(profile, list));
        Corvex::WorldwideCallContext* call = FetchCall();
        ASSERT_NE(call, nullptr);
        Answer(*call, c.reply);
        EXPECT_TRUE(events.heard_.empty());
        EXPECT_EQ(Cache().FindEntry(profile)->state, CacheEntry::kFailed);
        EXPECT_EQ(Cache().GetAchievements().Count(), 2u);
        ++profile;
    }
    EXPECT_TRUE(AchievementLogged(sink, "WorldwideCallContext::LogFailure - WorldwideGetAchievementsAsync : "
                                        "WorldwideGetAchievementsAsync"));
    // The profile the first reply left out was logged and failed.
    EXPECT_EQ(Cache().FindEntry(99)->state, CacheEntry::kFailed);
}

TEST_F(AchievementServiceTest, TheListMergesChangesAndDropsWithdrawnAchievements)
{
    db::CaptureSink sink;
    FetchList();
    EXPECT_TRUE(AchievementLogged(sink, "WorldwideGetAchievementsAsync: No achievements found for pid 99"));
    NetworkArray<Achievement> list;
    Achievements().GetGrantedAchievements(98, list);
    Corvex::WorldwideCallContext* call = FetchCall();
    ASSERT_NE(call, nullptr);
    // 5 withdrawn (any non-zero marker), 6 renamed, 9 new; the version of
    // a withdrawn one counts too.
    Answer(*call, "[0,[" + AchievementJson(5, "Five", 12, 2) + "," + AchievementJson(6, "Sixth", 7) + "," +
                      AchievementJson(9, "Nine", 8) + "],[]]");
    ASSERT_TRUE(Achievements().GetAvailableAchievements(list));
    ASSERT_EQ(IDs(list), (std::vector<int32_t>{6, 9}));
    EXPECT_EQ(AccountTest::Text(list[0].name), u"Sixth");
    EXPECT_EQ(Cache().GetNewestVersion(), 12);
}

TEST_F(AchievementServiceTest, SyncSendsItsCallAndDispatchesItsResult)
{
    SignIn();
    AchievementEvents events;
    struct Case {
        const char* reply;
        int32_t result;
    };
    const Case cases[] = {{"[0]", 0}, {"[7]", 1}, {"[-1]", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        events.heard_.clear();
        const int32_t id = Achievements().SyncPlatformStatsAndAchievements();
        Pump();
        Corvex::WorldwideCallContext* call = JobCall("AchievementSyncPlatformStatsAndAchievementAsync");
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(call->GetGuardLevel(), Corvex::WorldwideCallContext::kGuardProfile);
        EXPECT_EQ(std::string(call->GetRequest().GetPath().c_str()), "/game/achievement/syncStats");
        EXPECT_TRUE(call->GetRequest().GetParams().IsEmpty());
        Answer(*call, c.reply);
        ASSERT_EQ(events.heard_.size(), 1u);
        EXPECT_EQ(events.heard_[0].code, Corvex::EventCodes::AchievementSyncPlatformStatsAndAchievementsEvent);
        EXPECT_EQ(events.heard_[0].jobId, id);
        EXPECT_EQ(events.heard_[0].result, c.result);
    }
}

} // namespace
