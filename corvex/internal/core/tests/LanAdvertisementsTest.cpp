// The LAN advertisement list on a stepped clock: what enters it, what the
// game is told, how it is listed, its bound and the expiry of quiet hosts;
// and the advertisement service's posting of the list.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/TestSupport/LogCapture.h"
#include "corvex/internal/core/tests/AccountServiceFixture.h"
#include "corvex/internal/core/AdvertisementEvents.h"
#include "corvex/internal/core/LanAdvertisements.h"
#include "corvex/internal/core/WorldwideAdvertisementService.h"

namespace {

using Corvex::LanAdvertisementList;
using Corvex::MatchAdvertisementInfo;

NetworkArray<uint8_t> Announcement(const MatchAdvertisementInfo& advertisement)
{
    Corvex::BinaryStream::WriteStream stream;
    EXPECT_TRUE(advertisement.WriteBinary(true, stream));
    NetworkArray<uint8_t> bytes;
    const auto* data = reinterpret_cast<const uint8_t*>(stream.GetData());
    bytes.Assign(data, data + stream.GetSize());
    return bytes;
}

MatchAdvertisementInfo Match(const char16_t* name, const std::vector<int32_t>& slotStates = {})
{
    MatchAdvertisementInfo advertisement;
    advertisement.name = name;
    advertisement.kind = 0; // the reader sets LAN
    for (int32_t state : slotStates) {
        Corvex::SlotInfo slot;
        slot.state = state;
        advertisement.slots.PushBack(slot);
    }
    return advertisement;
}

struct ListHeard {
    int32_t result = -1;
    int32_t source = -1;
    uint32_t count = 0;
};

class ListEvents final : public Corvex::AdvertisementListener {
public:
    void OnEvent(const Corvex::Event& e) override
    {
        auto* list = dynamic_cast<const Corvex::AdvertisementGetAdvertisementsEvent*>(&e);
        ASSERT_NE(list, nullptr);
        heard.push_back({list->info.result, list->info.source, list->info.advertisements.Count()});
    }
    std::vector<ListHeard> heard;
};

class LanAdvertisementsTest : public AccountTest::AccountServiceTest {
protected:
    bool Add(int64_t session, const MatchAdvertisementInfo& advertisement, int64_t own = -1)
    {
        return list.Add(session, "10.0.0.9:6112", Announcement(advertisement), own);
    }
    LanAdvertisementList list;
};

TEST_F(LanAdvertisementsTest, TakesAnnouncementsAndTellsOnlyOfChanges)
{
    MatchAdvertisementInfo oldVersion = Match(u"Old");
    oldVersion.version = 11;
    NetworkArray<uint8_t> cut = Announcement(Match(u"Cut"));
    cut.Resize(cut.Count() - 1, 0);
    NetworkArray<uint8_t> versionOnly = Announcement(Match(u""));
    versionOnly.Resize(4, 0);

    db::CaptureSink capture;
    struct Case {
        const char* name;
        std::function<bool()> add;
        bool changed;
        uint32_t count; // entries afterwards
    };
    const std::vector<Case> cases = {
        {"new session", [&] { return Add(1, Match(u"Dusk")); }, true, 1},
        {"same bytes again", [&] { return Add(1, Match(u"Dusk")); }, false, 1},
        {"changed announcement", [&] { return Add(1, Match(u"Dusk", {0})); }, true, 1},
        {"version 11", [&] { return Add(2, oldVersion); }, false, 1},
        {"truncated", [&] { return list.Add(3, "a", cut, -1); }, false, 1},
        {"version alone", [&] { return list.Add(3, "a", versionOnly, -1); }, false, 1},
        {"no bytes", [&] { return list.Add(3, "a", NetworkArray<uint8_t>(), -1); }, false, 1},
        {"own match", [&] { return Add(4, Match(u"Mine"), 4); }, false, 1},
        {"second session", [&] { return Add(5, Match(u"Ember")); }, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.add(), c.changed);
        EXPECT_EQ(list.Count(), c.count);
    }
    bool logged = false;
    for (const std::string& line : capture.Texts())
        logged = logged || line.find("AddLANAdvertisement : wrong MatchAdvertisementInfo version: 11, expected "
                                     "version: 12") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(LanAdvertisementsTest, ListsWhatTheHostAnnounced)
{
    MatchAdvertisementInfo announced = Match(u"Dusk", {0, 1, 2, 3});
    announced.matchId = 999; // the session's ID wins
    announced.connectionUrl = "elsewhere";
    // A record no longer than a reset one is read all the same.
    MatchAdvertisementInfo minimal;
    minimal.hostProfileId = 900;
    minimal.state = 1;
    ASSERT_TRUE(Add(7, announced));
    ASSERT_TRUE(Add(8, minimal));

    NetworkArray<MatchAdvertisementInfo> out;
    list.Get(out);
    ASSERT_EQ(out.Count(), 2u);
    EXPECT_EQ(out[0].matchId, 7);
    EXPECT_EQ(std::string(out[0].connectionUrl.c_str()), "10.0.0.9:6112");
    EXPECT_EQ(out[0].kind, 1);
    EXPECT_EQ(out[0].maxPlayers, 2); // slots in states 0 and 3
    for (uint32_t i = 0; i < out[0].slots.Count(); ++i) EXPECT_EQ(out[0].slots[i].slotIndex, int32_t(i));
    EXPECT_EQ(out[1].matchId, 8);
    EXPECT_EQ(out[1].hostProfileId, 900);
    EXPECT_EQ(out[1].state, 1);
}

// Anyone on the network may announce: the list holds a bounded number of
// sessions, and a host not heard for a while leaves it.
TEST_F(LanAdvertisementsTest, IsBoundedAndForgetsQuietHosts)
{
    for (uint32_t i = 0; i < LanAdvertisementList::kMaxEntries; ++i) ASSERT_TRUE(Add(100 + i, Match(u"Flood")));
    EXPECT_FALSE(Add(1, Match(u"One too many")));
    EXPECT_EQ(list.Count(), LanAdvertisementList::kMaxEntries);

    clock.Advance(LanAdvertisementList::kExpiryMs - 1);
    EXPECT_FALSE(Add(100, Match(u"Flood"))); // heard again, unchanged
    EXPECT_FALSE(list.Expire());
    clock.Advance(1);
    EXPECT_TRUE(list.Expire());
    EXPECT_EQ(list.Count(), 1u); // only the host heard again stays
    EXPECT_TRUE(Add(1, Match(u"Room now")));
    clock.Advance(LanAdvertisementList::kExpiryMs);
    EXPECT_TRUE(list.Expire());
    EXPECT_EQ(list.Count(), 0u);
}

TEST_F(LanAdvertisementsTest, TheServicePostsTheListWhenItChanges)
{
    ListEvents events;
    Corvex::WorldwideAdvertisementService& service = manager->GetAdvertisementService();
    const NetworkArray<uint8_t> dusk = Announcement(Match(u"Dusk", {0}));
    service.AddLANAdvertisement(11, "10.0.0.2:6112", dusk);
    service.AddLANAdvertisement(11, "10.0.0.2:6112", dusk);
    EXPECT_TRUE(events.heard.empty()); // posted, not dispatched at the call
    Pump();
    ASSERT_EQ(events.heard.size(), 1u);
    EXPECT_EQ(events.heard[0].result, 0);
    EXPECT_EQ(events.heard[0].source, Corvex::AdvertisementGetAdvertisementsEvent::kSourceLAN);
    EXPECT_EQ(events.heard[0].count, 1u);

    clock.Advance(LanAdvertisementList::kExpiryMs);
    Pump(); // the service's run lets it go
    Pump();
    ASSERT_EQ(events.heard.size(), 2u);
    EXPECT_EQ(events.heard[1].count, 0u);
    NetworkArray<MatchAdvertisementInfo> out;
    service.GetLANAdvertisements(out);
    EXPECT_TRUE(out.IsEmpty());
}

} // namespace

namespace {

TEST_F(LanAdvertisementsTest, AHostsBroadcastDataFollowsItsMatchWhenItCanBeWritten)
{
    const Corvex::WorldwideAdvertisementService& service = manager->GetAdvertisementService();
    NetworkArray<uint8_t> broadcast;
    broadcast.PushBack(0x5A); // what the session broadcast before
    struct Case {
        const char* name;
        int32_t kind;
        size_t nameLength;
        bool written;
        bool replaced;
    };
    const Case cases[] = {
        {"online match", 0, 4, true, false},
        {"70,000-character name", 1, 70'000, false, false},
        {"LAN match", 1, 4, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Corvex::MatchInfo match;
        match.advertisement = Match(std::u16string(c.nameLength, u'n').c_str());
        match.advertisement.kind = c.kind;
        const NetworkArray<uint8_t> before = broadcast;
        db::CaptureSink capture;
        EXPECT_EQ(service.UpdateAdvertisementInfo(broadcast, match), c.written);
        if (c.replaced) {
            MatchAdvertisementInfo read;
            ASSERT_TRUE(Corvex::ReadLanAnnouncement(broadcast, read));
            EXPECT_EQ(read.name.Length(), c.nameLength);
        } else {
            EXPECT_EQ(std::vector<uint8_t>(broadcast.begin(), broadcast.end()),
                      std::vector<uint8_t>(before.begin(), before.end()));
        }
        bool logged = false;
        for (const std::string& line : capture.Texts())
            logged = logged || line.find("UpdateAdvertisementInfo - read stream failure") != std::string::npos;
        EXPECT_EQ(logged, !c.written);
    }
}

} // namespace
