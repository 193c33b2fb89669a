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

} // namespace
