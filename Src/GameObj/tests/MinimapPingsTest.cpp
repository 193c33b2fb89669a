/*
 * Runs a minimap ping list against a small fake world and checks its ids, lifetimes, entity
 * following, pictures and removal. The fixture owns the entities and the names of the images that
 * load, and hands the list two callbacks that read them. Tests change that world between calls to
 * Update and then look at the pings, while a shared counter shows which pictures still exist. The
 * callbacks and pictures point back into the fixture, so a list has to be gone before the fixture
 * is; the tests keep theirs as locals.
 */
#include "Src/GameObj/MinimapPings.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "Engine/Debug/Debug.h"
#include "Engine/Sim/Entity.h"

namespace {

// Counts the pictures alive, so tests see them released with their pings.
class CountedPicture final : public MinimapPingPicture {
public:
    explicit CountedPicture(int& alive) : m_alive(alive) { ++m_alive; }
    ~CountedPicture() override { --m_alive; }

private:
    // A reference to the fixture's counter, which must outlive the picture because the destructor
    // writes to it.
    int& m_alive;
};

class MinimapPingsTest : public ::testing::Test {
protected:
    std::map<uint32_t, std::unique_ptr<Entity>> entities;
    std::set<std::string> images{"ping.tga"};
    int picturesAlive = 0;

    // A test passes its own firstId to start close to the end of the id range instead of creating
    // billions of pings.
    MinimapPingList MakeList(int32_t firstId = MinimapPingList::kFirstId)
    {
        return MinimapPingList(
            [this](uint32_t id) -> const Entity* {
                // Looks the id up afresh on each call, so an entity erased from the map comes back
                // as nullptr and not as a dangling pointer.
                const auto found = entities.find(id);
                return found == entities.end() ? nullptr : found->second.get();
            },
            [this](const char* file) -> std::unique_ptr<MinimapPingPicture> {
                if (images.count(file) == 0) return nullptr;
                return std::make_unique<CountedPicture>(picturesAlive);
            },
            firstId);
    }
    Entity& AddEntity(uint32_t id, float x, float z)
    {
        // Adding an id a second time destroys the earlier Entity, and references returned for it
        // then dangle.
        auto& entity = entities[id];
        entity = std::make_unique<Entity>(id, nullptr);
        entity->SetPosition(x, 0.0f, z);
        return *entity;
    }
};

// The curve repeats after 1.5 seconds: it grows from 0.005 to 0.03 over 0.75 s, holds, and is 0
// from 1.0 s on. Halfway up, at 0.375 s, it is (0.005 + 0.03) / 2 = 0.0175; 2.25 s is 0.75 s into
// the second period, so 0.03 again.
TEST(MinimapPingPulse, FollowsTheCurveOfEachPeriod)
{
    const struct {
        float seconds;
        float size;
    } cases[] = {
        {0.0f, 0.005f}, {0.375f, 0.0175f}, {0.75f, 0.03f}, {0.85f, 0.03f},
        {1.0f, 0.0f},   {1.2f, 0.0f},      {1.5f, 0.005f}, {2.25f, 0.03f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_NEAR(MinimapPing::Pulse(c.seconds), c.size, 1e-5f);
    }
}

TEST_F(MinimapPingsTest, IdsStartAt65535AndCountUp)
{
    MinimapPingList list = MakeList();
    EXPECT_EQ(list.CreatePing()->GetID(), 65535);
    MinimapPing* second = list.CreatePing();
    EXPECT_EQ(second->GetID(), 65536);
    EXPECT_EQ(second->GetFlags(), uint32_t{MinimapPing::Flag_Expires});
    EXPECT_EQ(second->GetLifetime(), MinimapPing::kDefaultLifetime);
    list.RemovePing(65536);
    // The freed id 65536 is not handed out again, so an id kept after its ping is gone cannot find
    // a newer ping.
    EXPECT_EQ(list.CreatePing()->GetID(), 65537);
    EXPECT_EQ(list.FindPing(65536), nullptr);
}

TEST_F(MinimapPingsTest, NoIdsAreGivenPastIntMax)
{
    MinimapPingList list = MakeList(INT_MAX - 1);
    EXPECT_EQ(list.AddPing(0, 0, -1, "ping.tga"), INT_MAX - 1);
    EXPECT_EQ(list.AddPing(0, 0, -1, "ping.tga"), INT_MAX);
    db::CaptureSink log;
    EXPECT_EQ(list.CreatePing(), nullptr);
    // With ids used up, AddPing reports failure as 0 where CreatePing returns nullptr, and the two
    // existing pings stay.
    EXPECT_EQ(list.AddPing(0, 0, -1, "ping.tga"), 0);
    EXPECT_EQ(list.GetCount(), 2u);
    EXPECT_TRUE(log.Contains("No minimap ping id left"));
}

TEST_F(MinimapPingsTest, LifetimeDecidesWhenAPingEnds)
{
    MinimapPingList list = MakeList();
    const int32_t lasting = list.AddPing(1, 2, MinimapPing::kNoEnd, "ping.tga");
    const int32_t brief = list.AddPing(3, 4, MinimapPing::kDefaultLifetime, "ping.tga");
    EXPECT_EQ(list.FindPing(lasting)->GetPosition().z, 2.0f);
    // Fourteen frames add up to about 1.4 s and the next step makes 1.6 s, which keeps both checks
    // clear of float rounding around the default lifetime.
    for (int frame = 0; frame < 14; ++frame) list.Update(0.1f);
    EXPECT_NE(list.FindPing(brief), nullptr);
    list.Update(0.2f);
    EXPECT_EQ(list.FindPing(brief), nullptr);
    for (int frame = 0; frame < 1000; ++frame) list.Update(0.1f);
    EXPECT_NE(list.FindPing(lasting), nullptr);
    EXPECT_EQ(picturesAlive, 1);
}

TEST_F(MinimapPingsTest, APingOnAnEntityThatDiesStaysWhereItWasAndExpires)
{
    MinimapPingList list = MakeList();
    Entity& entity = AddEntity(7, 10.0f, 20.0f);
    const int32_t id = list.AddEntityPing(entity, 2.0f, "ping.tga");
    MinimapPing* ping = list.FindPing(id);
    EXPECT_EQ(ping->GetFlags(), uint32_t{MinimapPing::Flag_FollowsEntity | MinimapPing::Flag_Expires});
    entity.SetPosition(11.0f, 0.0f, 21.0f);
    list.Update(0.5f);
    EXPECT_EQ(ping->GetPosition().x, 11.0f);
    entities.erase(7);
    // The lookup now fails, so the ping trades its follow flag for a fixed position, keeping the
    // one copied in the previous Update. The `entity` reference is dead from the erase on.
    list.Update(0.5f);
    ASSERT_EQ(list.FindPing(id), ping);
    EXPECT_EQ(ping->GetFlags(), uint32_t{MinimapPing::Flag_FixedPosition | MinimapPing::Flag_Expires});
    EXPECT_EQ(ping->GetPosition().z, 21.0f);
    // 0.5 + 0.5 + 1.0 is exactly the lifetime of 2.0, so a ping ends on reaching its lifetime, not
    // only after passing it.
    list.Update(1.0f);
    EXPECT_EQ(list.FindPing(id), nullptr);
}

TEST_F(MinimapPingsTest, APingWithoutEndOutlivesItsEntityWhereItWasLastSeen)
{
    MinimapPingList list = MakeList();
    const int32_t id = list.AddEntityPing(AddEntity(3, 4.0f, 5.0f), MinimapPing::kNoEnd, "ping.tga");
    // The entity goes before the first Update, so the position checked below must have been taken
    // when the ping was added.
    entities.clear();
    for (int frame = 0; frame < 100; ++frame) list.Update(0.1f);
    const MinimapPing* ping = list.FindPing(id);
    ASSERT_NE(ping, nullptr);
    EXPECT_EQ(ping->GetEntityID(), 0u);
    EXPECT_EQ(ping->GetPosition().x, 4.0f);
}

TEST_F(MinimapPingsTest, PositionAndEntityReplaceEachOther)
{
    MinimapPingList list = MakeList();
    MinimapPing* ping = list.CreatePing();
    ping->SetPosition(Math::Vector3f(1, 2, 3));
    ping->FollowEntity(&AddEntity(5, 8, 9));
    EXPECT_EQ(ping->GetEntityID(), 5u);
    EXPECT_EQ(ping->GetPosition().x, 8.0f);
    EXPECT_EQ(ping->GetFlags() & MinimapPing::Flag_FixedPosition, 0u);
    // Following nothing does not bring back the earlier fixed position: the position returns to 0
    // and only the expiry flag is left.
    ping->FollowEntity(nullptr);
    EXPECT_EQ(ping->GetEntityID(), 0u);
    EXPECT_EQ(ping->GetFlags(), uint32_t{MinimapPing::Flag_Expires});
    EXPECT_EQ(ping->GetPosition().x, 0.0f);
}

TEST_F(MinimapPingsTest, AMissingPictureLeavesThePingWithout)
{
    MinimapPingList list = MakeList();
    MinimapPing* ping = list.CreatePing();
    EXPECT_FALSE(ping->SetPicture("missing.tga"));
    EXPECT_EQ(ping->GetPicture(), nullptr);
    EXPECT_TRUE(ping->SetPicture("ping.tga"));
    EXPECT_NE(ping->GetPicture(), nullptr);
    // A failed load keeps the picture the ping already had.
    EXPECT_FALSE(ping->SetPicture("missing.tga"));
    EXPECT_NE(ping->GetPicture(), nullptr);
}

TEST_F(MinimapPingsTest, RemovalMovesTheLastPingIntoTheGap)
{
    MinimapPingList list = MakeList();
    for (int i = 0; i < 5; ++i) list.AddPing(0, 0, MinimapPing::kNoEnd, "ping.tga");
    list.RemovePing(65536);
    list.RemovePing(12345); // not in the list
    ASSERT_EQ(list.GetCount(), 4u);
    EXPECT_EQ(list.GetPing(1).GetID(), 65539);
    // Two expired neighbours, the second moved into the first's place.
    list.GetPing(2).SetLifetime(0.0f);
    list.GetPing(3).SetLifetime(0.0f);
    // The order is now 65535, 65539, 65537, 65538, and all but 65539 are expired. Removing slot 0
    // pulls 65538 into it, so a forward walk must check the same slot again before moving on.
    list.GetPing(0).SetLifetime(0.0f);
    list.Update(0.0f);
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.GetPing(0).GetID(), 65539);
    EXPECT_EQ(picturesAlive, 1);
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(picturesAlive, 0);
}

TEST_F(MinimapPingsTest, DeletingTheListReleasesItsPictures)
{
    {
        MinimapPingList list = MakeList();
        list.AddPing(0, 0, MinimapPing::kNoEnd, "ping.tga");
        EXPECT_EQ(picturesAlive, 1);
    }
    EXPECT_EQ(picturesAlive, 0);
}

} // namespace
