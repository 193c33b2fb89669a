// The delayed host notification on the manager's main driver: the event
// waits for the profiles of the players its advertisement names, carries
// what it was built with, and goes out at the latest when its wait is up
// (stepped clock).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/TestSupport/LogCapture.h"
#include "corvex/internal/core/tests/AccountServiceFixture.h"
#include "corvex/internal/core/AdvertisementSlots.h"
#include "corvex/internal/core/DelayHostNotificationAsync.h"
#include "corvex/internal/core/ServiceCaches.h"

namespace {

struct HostHeard {
    int64_t matchId = -1;
    int64_t hostProfileId = -1;
    std::u16string hostName;
    std::u16string firstSlotAlias; // as the event carries it
};

class HostNotifications final : public Corvex::AdvertisementListener {
public:
    void OnEvent(const Corvex::Event& e) override
    {
        auto* note = dynamic_cast<const Corvex::AdvertisementHostNotificationEvent*>(&e);
        ASSERT_NE(note, nullptr);
        HostHeard heard;
        heard.matchId = note->info.advertisement.matchId;
        heard.hostProfileId = note->info.hostProfileID;
        heard.hostName = AccountTest::Text(note->info.hostName);
        if (!note->info.advertisement.slots.IsEmpty())
            heard.firstSlotAlias = AccountTest::Text(note->info.advertisement.slots[0].occupant.alias);
        heard_.push_back(heard);
    }
    std::vector<HostHeard> heard_;
};

class DelayHostNotificationTest : public AccountTest::AccountServiceTest {
protected:
    void SetUp() override
    {
        AccountServiceTest::SetUp();
        SignIn();
        events = std::make_unique<HostNotifications>();
    }
    // A job still waiting would hold the shutdown's pumps on the stopped
    // clock; past its wait it goes.
    void TearDown() override
    {
        events.reset();
        clock.Advance(Corvex::DelayHostNotificationForProfileInfoAsync::kDefaultMaxWaitMs);
        AccountServiceTest::TearDown();
    }
    // An advertisement whose slots hold these profile IDs (-1: open).
    static Corvex::MatchAdvertisementInfo Advertisement(int64_t matchId, const std::vector<int64_t>& players)
    {
        Corvex::MatchAdvertisementInfo advertisement;
        advertisement.matchId = matchId;
        for (int64_t player : players) {
            Corvex::SlotInfo slot;
            slot.occupant.profileId = player;
            advertisement.slots.PushBack(slot);
        }
        return advertisement;
    }
    void Queue(const Corvex::MatchAdvertisementInfo& advertisement, const char16_t* hostName = u"Host")
    {
        manager->GetCallDriver().AddOwnedJob(Corvex::CreateHostNotificationAsync(advertisement, 300, hostName));
    }
    void Arrive(int64_t id, const char16_t* alias)
    {
        Corvex::UpdateProfileCaches(Account().GetProfileInfoByIDCache(), Profile(id, alias));
    }
    std::vector<HostHeard>& Heard() { return events->heard_; }
    std::unique_ptr<HostNotifications> events;
};

TEST_F(DelayHostNotificationTest, WaitsForNamedPlayersThenCarriesWhatItWasBuiltWith)
{
    Queue(Advertisement(1, {-1, -1}));
    Queue(Advertisement(2, {-1, 61}), u"Early name");
    Pump();
    ASSERT_EQ(Heard().size(), 1u); // nobody to wait for
    EXPECT_EQ(Heard()[0].matchId, 1);

    Pump();
    EXPECT_EQ(Heard().size(), 1u); // 61 is still unknown
    Arrive(61, u"Sol");
    Pump();
    ASSERT_EQ(Heard().size(), 2u);
    EXPECT_EQ(Heard()[1].matchId, 2);
    EXPECT_EQ(Heard()[1].hostProfileId, 300);
    EXPECT_EQ(Heard()[1].hostName, u"Early name");
    EXPECT_EQ(Heard()[1].firstSlotAlias, u""); // the held event is not filled in
    Pump();
    EXPECT_EQ(Heard().size(), 2u);
}

TEST_F(DelayHostNotificationTest, TwoNotificationsOfOneMatchWaitEachOnItsOwn)
{
    Queue(Advertisement(5, {71}));
    Arrive(72, u"Ivo");
    Queue(Advertisement(5, {72}));
    Pump();
    ASSERT_EQ(Heard().size(), 1u);
    Arrive(71, u"Kai");
    Pump();
    EXPECT_EQ(Heard().size(), 2u);
}

// A player whose profile never arrives no longer keeps the event waiting
// for as long as the client runs.
TEST_F(DelayHostNotificationTest, GoesOutWhenTheWaitIsUp)
{
    using Job = Corvex::DelayHostNotificationForProfileInfoAsync;
    Queue(Advertisement(9, {81}));
    Pump();
    clock.Advance(Job::kDefaultMaxWaitMs - 1);
    Pump();
    EXPECT_TRUE(Heard().empty());
    db::CaptureSink capture;
    clock.Advance(1);
    Pump();
    ASSERT_EQ(Heard().size(), 1u);
    EXPECT_EQ(Heard()[0].matchId, 9);
    NetworkArray<Corvex::AsyncJob*> jobs;
    manager->GetCallDriver().GetJobs(jobs, "DelayHostNotificationForProfileInfo", false);
    EXPECT_TRUE(jobs.IsEmpty());
    bool logged = false;
    for (const std::string& line : capture.Texts())
        logged =
            logged || line.find("DelayHostNotificationForProfileInfo - not ready after 60000 ms") != std::string::npos;
    EXPECT_TRUE(logged);
}

// The server record of match `id` hosted by `host`, its slots naming
// `players`, as a "MatchHostedMessage" carries it.
std::string HostedRecord(int64_t id, int64_t host, const std::vector<int64_t>& players)
{
    NetworkArray<Corvex::SlotInfo> slots;
    for (int64_t player : players) {
        Corvex::SlotInfo slot;
        slot.occupant.profileId = player;
        slots.PushBack(slot);
    }
    Corvex::NarrowString slotText;
    EXPECT_TRUE(Corvex::SlotManager::GetStringFromSlots(slots, slotText));
    return "[" + std::to_string(id) + ",0,-1," + std::to_string(host) + ",\"\",0,\"Hosted\",1,\"Map\",\"\",0,8,0,\"" +
           slotText.c_str() + "\",0,0,0,[]]";
}

TEST_F(DelayHostNotificationTest, HostedMessagesAreRoutedToTheServiceAndJoinOnlyAnExistingByIdEntry)
{
    auto& ads = manager->GetAdvertisementService();
    auto route = [&](const std::string& body) {
        return manager->RouteNotification("MatchHostedMessage", 7, Corvex::NarrowString(body.c_str()));
    };
    Arrive(300, u"Rhea");
    // No by-ID entry: none is made, the event still goes out, named.
    ASSERT_TRUE(route(HostedRecord(31, 300, {300, 301})));
    EXPECT_EQ(ads.GetAdvertisementCache().FindEntry(-1), nullptr);
    Pump();
    EXPECT_TRUE(Heard().empty()); // 301 is not known yet
    Arrive(301, u"Tam");
    Pump();
    ASSERT_EQ(Heard().size(), 1u);
    EXPECT_EQ(Heard()[0].matchId, 31);
    EXPECT_EQ(Heard()[0].hostProfileId, 300);
    EXPECT_EQ(Heard()[0].hostName, u"Rhea");

    // With a by-ID entry the match joins it, replacing its older record;
    // an unknown host leaves the name empty.
    ads.GetAdvertisementCache().GetEntry(-1);
    Pump();
    auto* byId = static_cast<Corvex::AdvertisementCache::Entry*>(ads.GetAdvertisementCache().FindEntry(-1));
    ASSERT_NE(byId, nullptr);
    ASSERT_TRUE(route(HostedRecord(32, 999, {})));
    ASSERT_TRUE(route(HostedRecord(32, 999, {300})));
    ASSERT_EQ(byId->advertisements.Count(), 1u);
    EXPECT_EQ(byId->advertisements[0].matchId, 32);
    EXPECT_EQ(byId->advertisements[0].slots.Count(), 1u);
    Pump();
    ASSERT_EQ(Heard().size(), 3u);
    EXPECT_EQ(Heard()[2].hostName, u"");

    // A body that does not read is not taken.
    EXPECT_FALSE(route("[32,0"));
    EXPECT_FALSE(
        manager->RouteNotification("MatchHostedMessages", 7, Corvex::NarrowString(HostedRecord(33, 1, {}).c_str())));
    Pump();
    EXPECT_EQ(Heard().size(), 3u);
}

} // namespace
