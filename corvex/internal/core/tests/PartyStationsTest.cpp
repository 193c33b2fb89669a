// The party's joining stations over scripted session links: what a
// joiner's data may write into a station's caches, and the admission of an
// accepted station at the host and elsewhere.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "corvex/internal/core/JoinCustomData.h"
#include "corvex/internal/core/MatchEvents.h"
#include "corvex/internal/core/WorldwidePartyService.h"
#include "corvex/internal/core/tests/AccountServiceFixture.h"
#include "corvex/internal/core/tests/FakePartySessionLink.h"

namespace {

using Corvex::JoinCustomData;
using Corvex::WideString;
using Corvex::WorldwidePartyService;

// The match id under which Open scripts a link and makes its session, so one script entry serves
// each case in turn. The id 77 used further down has no session.
constexpr int64_t kPstSession = 4242;

// The profiles of every PartyAddPlayerEvent dispatched while it lives.
class PstAddedPlayers final : public Corvex::Listener {
public:
    // The handler is a static function, so the listener it works for comes back as the void
    // pointer passed here. The binding is by category, hence the type check in Heard.
    PstAddedPlayers() { BindCategory(Corvex::EC_Party, &PstAddedPlayers::Heard); }
    ~PstAddedPlayers() override = default;
    std::vector<int64_t> profiles;

private:
    static void Heard(void* self, const Corvex::Event& event)
    {
        // Other party events fail this cast and are dropped, so an empty list means that no player
        // was added, not that the party was silent.
        if (const auto* added = dynamic_cast<const Corvex::PartyAddPlayerEvent*>(&event))
            static_cast<PstAddedPlayers*>(self)->profiles.push_back(added->profileId);
    }
};

class PartyStationsTest : public AccountTest::AccountServiceTest {
protected:
    void SetUp() override
    {
        AccountServiceTest::SetUp();
        // Party() goes through the inherited manager, so the base set-up comes first. The fake
        // links share the scripts map: Open writes peer ids into it and the kick test reads the
        // kicks back out.
        PartyTest::InstallFakePartySessionLinks(Party(), scripts);
    }
    WorldwidePartyService& Party() { return manager->GetPartyService(); }

    // A match of four slots on two teams with password "pw", this station
    // being peer `local` and the host peer `host`; null when the party
    // makes no session.
    Corvex::MatchInfo* Open(uint8_t local, uint8_t host)
    {
        // The peer ids go into the script before CreateMatchInfo, so that they are in place when
        // the session gets its link.
        scripts[kPstSession].localPeerId = local;
        scripts[kPstSession].hostPeerId = host;
        Corvex::MatchInfo match;
        match.advertisement.matchId = kPstSession;
        match.advertisement.kind = Corvex::MatchService_Online;
        match.advertisement.sessionType = Corvex::SRT_NoStats;
        match.password = WideString(u"pw");
        for (int32_t i = 0; i < 4; ++i) {
            Corvex::SlotInfo slot;
            // The slots fall on teams 0, 1, 0, 1.
            slot.team = i % 2;
            match.advertisement.slots.PushBack(slot);
        }
        // The second argument tells the party whether this station hosts: Open(1, 1) passes true,
        // Open(3, 1) false.
        Party().CreateMatchInfo(match, local == host);
        // The result points into the session's own record and not at the local match, so a test
        // sees through it what the party changes later. It must not be used after
        // DestroyMatchInfo.
        return Party().FindSession(kPstSession) != nullptr ? &Party().FindSession(kPstSession)->matchInfo : nullptr;
    }

    // Ann's join data from peer 2, with her statistics and a ping to the
    // host's profile 100.
    static JoinCustomData Joiner(const char16_t* password)
    {
        Corvex::JoinBuildInput input;
        // Peer 2 is neither of the local stations the cases use (1 and 3), so the joiner is a
        // remote station in each of them.
        input.localPeerId = 2;
        input.password = WideString(password);
        input.profile.profileId = 101;
        input.profile.alias = WideString(u"ann");
        input.profile.version = 3;
        Corvex::UserStats stats;
        stats.profile = input.profile;
        // The input keeps only pointers to stats and, below, to pings. Both must stay alive until
        // FillJoinCustomData has run.
        input.statistics = &stats;
        NetworkArray<Corvex::JoinProfileValues> pings;
        Corvex::JoinProfileValues ping;
        ping.profileId = 100;
        ping.values[3] = 30;
        pings.PushBack(ping);
        input.pings = &pings;
        JoinCustomData data;
        Corvex::FillJoinCustomData(input, data);
        return data;
    }
    bool AnnCached()
    {
        // Only a valid entry for Ann's profile 101 counts; a missing or failed one gives false.
        Corvex::ProfileInfo seen;
        return Corvex::PeekProfileByID(manager->GetAccountService().GetProfileInfoByIDCache(), 101, seen) ==
               Corvex::CacheEntry::kValid;
    }

    std::map<int64_t, PartyTest::FakePartySessionScript> scripts;
};

// Two conditions must hold before the joiner's profile is cached: this station is the host and the
// password matches. Another station admits even a wrong password, but then writes nothing into the
// cache.
TEST_F(PartyStationsTest, OnlyAnAdmittingHostCachesTheJoinersProfile)
{
    struct Case {
        const char* name;
        uint8_t local;
        const char16_t* password;
        bool admitted;
        // The reason's code after the call: -1 when the joiner is admitted, 100 when the host
        // turns the password down.
        int32_t code;
        bool cached;
    };
    const Case cases[] = {
        {"host, right password", 1, u"pw", true, -1, true},
        {"host, wrong password", 1, u"guess", false, 100, false},
        {"another station", 3, u"guess", true, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The skip leaves the whole test, not just this case.
        if (Open(c.local, 1) == nullptr) GTEST_SKIP() << "the party makes no sessions yet";
        Corvex::PartySessionReason reason;
        EXPECT_EQ(Party().ValidateJoinCustomData(Joiner(c.password), kPstSession, reason), c.admitted);
        EXPECT_EQ(reason.code, c.code);
        EXPECT_EQ(AnnCached(), c.cached);
        Party().DestroyMatchInfo(kPstSession);
        // The profile cache outlives the session. Left in place, the entry from the first case
        // would make AnnCached true in the two cases that expect false.
        manager->GetAccountService().GetProfileInfoByIDCache().RemoveEntry(101);
    }
    Corvex::PartySessionReason reason;
    // The right password does not help here: with no session under id 77 the join is refused.
    EXPECT_FALSE(Party().ValidateJoinCustomData(Joiner(u"pw"), 77, reason)); // no such session
}

// Both stations keep a record of the peer that joined. Only the host also gives it a slot and a
// station record, announces the player and caches the profile.
TEST_F(PartyStationsTest, TheHostSeatsAndAnnouncesAnAdmittedStation)
{
    struct Case {
        const char* name;
        uint8_t local;
        bool seated;
    };
    const Case cases[] = {{"at the host", 1, true}, {"at another station", 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Corvex::MatchInfo* match = Open(c.local, 1);
        if (match == nullptr) GTEST_SKIP() << "the party makes no sessions yet";
        // Made anew for each case and after Open, so it holds just what the join announces.
        PstAddedPlayers heard;
        WorldwidePartyService::PeerRecord peer;
        peer.peerId = 2;
        // The peer record carries the join data as bytes, which OnStationJoined has to read back.
        // If writing them failed, the checks below would mean nothing.
        ASSERT_TRUE(Joiner(u"pw").ToBytes(peer.customData));
        Party().OnStationJoined(kPstSession, peer);

        const WorldwidePartyService::PartyInternalInfo* session = Party().FindSession(kPstSession);
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(session->peers.Count(), 1u);
        // Any slot will do; the test does not fix which of the four the host picks.
        bool inSlot = false;
        for (const Corvex::SlotInfo& slot : match->advertisement.slots)
            inSlot = inSlot || slot.occupant.profileId == 101;
        EXPECT_EQ(inSlot, c.seated);
        EXPECT_EQ(match->stations.Count(), c.seated ? 1u : 0u);
        // Comparing whole lists also catches a player announced twice.
        EXPECT_EQ(heard.profiles, c.seated ? std::vector<int64_t>{101} : std::vector<int64_t>{});
        EXPECT_EQ(AnnCached(), c.seated);
        // Leaving empties the peer list but keeps the session, so the session pointer is still
        // good for the next check.
        Party().OnStationLeft(kPstSession, 2, 3);
        EXPECT_TRUE(session->peers.IsEmpty());
        Party().DestroyMatchInfo(kPstSession);
        manager->GetAccountService().GetProfileInfoByIDCache().RemoveEntry(101);
    }
}

// A station whose player the service does not know as a member of the
// match declared a profile that is not its own: the host kicks it.
TEST_F(PartyStationsTest, AStationTheServiceDoesNotConfirmIsKicked)
{
    struct Case {
        const char* name;
        uint8_t local;
        int32_t result;
        bool kicked;
    };
    // A kick needs both the not-a-member answer and the host's role. Result 1, a failure of
    // another kind, leaves the player in the match.
    const Case cases[] = {
        {"not a member", 1, WorldwidePartyService::kPeerAddNotAMember, true},
        {"confirmed", 1, 0, false},
        {"the call failed otherwise", 1, 1, false},
        {"not the host", 3, WorldwidePartyService::kPeerAddNotAMember, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (Open(c.local, 1) == nullptr) GTEST_SKIP() << "the party makes no sessions yet";
        // The script entry outlives DestroyMatchInfo, so the first case's kick would otherwise be
        // counted in the second.
        scripts[kPstSession].kicks.clear();
        JoinCustomData join = Joiner(u"pw");
        join.station.stationId = 2;
        // The station was admitted before its peer-add call went out.
        Corvex::StationInfo admitted;
        admitted.stationId = 2;
        // Added by hand because this test does not go through OnStationJoined. The id 2 matches
        // the join data and the peer in the expected kick.
        Party().FindSession(kPstSession)->matchInfo.stations.PushBack(admitted);
        Party().OnPartyPeerAddAnswered(kPstSession, join, c.result);
        using Kicks = std::vector<std::pair<int32_t, uint8_t>>;
        const Kicks expected =
            c.kicked ? Kicks{{WorldwidePartyService::kProfileNotConfirmedKick, uint8_t(2)}} : Kicks{};
        EXPECT_EQ(scripts[kPstSession].kicks, expected);
        Party().DestroyMatchInfo(kPstSession);
    }
}

} // namespace
