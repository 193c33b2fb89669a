/*
 * Checks the peer simulation, whose team, party and automatch options are static and shared by the
 * whole process. Each test therefore builds a PeerSimState first, which registers fake services
 * and rules and puts the statics back when it goes. The tests set options or a team, call the
 * static functions, and read the result from the statics, from the captured trace or from a fake
 * advertisement service that keeps what was hosted.
 */
#include "Src/Lobby/GSPeerSim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Engine/GameSpy/GSPeer.h"
#include "Src/GameSetup/tests/GameInfoTestSupport.h"
#include "Src/Lobby/tests/LobbyHandlerTestSupport.h"

namespace {

// The peer simulation's values back at their start after each test.
struct PeerSimState {
    // Profile 10 is the local one and carries the name "Me", so a team created for 10 has the
    // local player as its leader.
    PeerSimState()
    {
        services.localProfile = 10;
        services.names = {{10, u"Me"}};
        GameInfoServices::Set(&races);
    }
    // A destructor's body runs before its members are destroyed, so the global rules pointer is
    // withdrawn while races is still alive.
    ~PeerSimState()
    {
        GSPeerSim::TeamClear();
        GSPeerSim::SetPartyId(GSPeerSim::kNoParty);
        GSPeerSim::AutoMatchStop();
        GSPeerSim::GetAutoMatchOptions().Reset();
        GameInfoServices::Set(nullptr);
    }
    FakeOnlineMatch services;
    FakeServices races;
};

TEST(GSPeerSim, MatchTypesComeFromPlayersPerSideAndNeverReadPastTheTable)
{
    PeerSimState state;
    // players counts both sides and is halved, rounding down: 3 gives 1, 20 would give 10 but is
    // held to 4, and -6 is raised to 0.
    const struct {
        int32_t players;
        int32_t perSide;
        const char* type;
    } cases[] = {
        {8, 4, "4v4"},     {3, 1, "1v1"},  {4, 2, "2v2"},
        {2, 1, "1v1"},     {20, 4, "4v4"}, // a stored count past the table is capped
        {-6, 0, "CUSTOM"},
    };
    for (const auto& c : cases) {
        GSPeerSim::GetAutoMatchOptions().players = c.players;
        EXPECT_EQ(GSPeerSim::GetPlayersPerSide(), c.perSide) << c.players;
        EXPECT_STREQ(GSPeerSim::MatchTypeName(GSPeerSim::GetPlayersPerSide()), c.type) << c.players;
    }
    // In team mode the team's size counts, capped the same way.
    GSPeerSim::TeamCreate(u"Reds", 10, 7);
    // The options still hold -6 players from the last case, which would give 0. The 4 can only
    // come from the team's size of 7, capped.
    EXPECT_EQ(GSPeerSim::GetPlayersPerSide(), 4);
    // Indices below, just past and far past the largest count of 4: the text may be whatever the
    // table falls back on, but not null, since callers print it as a C string.
    for (int32_t index : {-1, 5, 1000}) {
        EXPECT_NE(GSPeerSim::MatchTypeName(index), nullptr);
    }
}

TEST(GSPeerSim, TeamCreateSizesTheTeamAndResetKeepsOnlyTheLeader)
{
    PeerSimState state;
    GSPeerSim::TeamCreate(u"Reds", 10, 3);
    // The reference is to the vector itself and stays good across later TeamCreate calls. Its
    // elements may move when it grows, so they are indexed afresh each time.
    std::vector<GSPeerSim::TeamMember>& team = GSPeerSim::GetTeamMembers();
    ASSERT_EQ(team.size(), 3u);
    EXPECT_TRUE(GSPeerSim::IsTeamMode());
    EXPECT_EQ(team[0].name, u"Me");
    EXPECT_EQ(team[0].rating, 0);
    EXPECT_EQ(team[0].thirdFlag, 1);
    // An empty place is known by the all-ones profile id and starts with a rating of 1000, whereas
    // the leader's starts at 0.
    EXPECT_EQ(team[2].profileId, ~uint64_t{0});
    EXPECT_EQ(team[2].rating, 1000);
    EXPECT_TRUE(GSPeerSim::GetLocalMemberFlag());

    // The initialiser goes by position: name, force name, race, rating, slot byte, three flags,
    // profile id. A field inserted in the struct would shift these values.
    team[1] = {u"Bob", u"Blue", 2, 1200, 4, 1, 1, 0, 20};
    team[0].firstFlag = 1;
    EXPECT_EQ(GSPeerSim::FindMemberByName(u"bOB"), 1);
    EXPECT_EQ(GSPeerSim::FindMemberById(20), 1);
    EXPECT_EQ(GSPeerSim::FindMemberByName(u"Nobody"), -1);
    // Growing keeps who is there; shrinking drops the places past the count.
    GSPeerSim::TeamCreate(u"Reds", 10, 4);
    EXPECT_EQ(team.size(), 4u);
    EXPECT_EQ(team[1].name, u"Bob");
    GSPeerSim::TeamCreate(u"Reds", 10, 1);
    // The shrink dropped Bob's place for good, so growing to two again brings an empty place that
    // has to be filled anew below.
    EXPECT_EQ(GSPeerSim::FindMemberById(20), -1);
    GSPeerSim::TeamCreate(u"Reds", 10, 2);

    team[1] = {u"Bob", u"Blue", 2, 1200, 4, 1, 1, 1, 20};
    GSPeerSim::TeamResetMembers();
    // The flag was set by hand further up; the leader keeps the name but not this mark.
    EXPECT_EQ(team[0].firstFlag, 0);
    EXPECT_EQ(team[0].name, u"Me");
    EXPECT_TRUE(team[1].name.empty());
    EXPECT_EQ(team[1].profileId, ~uint64_t{0});
    EXPECT_EQ(team[1].rating, 1000);
    EXPECT_EQ(team[1].firstFlag + team[1].secondFlag + team[1].thirdFlag, 0);
    // The choices of the place stay.
    EXPECT_EQ(team[1].forceName, u"Blue");
    EXPECT_EQ(team[1].race, 2);
    EXPECT_EQ(team[1].slotByte, 4);
}

TEST(GSPeerSim, ARandomRaceIsDrawnWithAForceOfThatRace)
{
    PeerSimState state;
    // march has two schemes so that the draw has a choice inside a race too, and the names differ
    // by race so that a force of the wrong race is noticed.
    state.races.presets = {{"herd", {u"H1"}}, {"march", {u"M1", u"M2"}}, {"court", {u"C1"}}};
    // The player's own schemes are not drawn from.
    for (const char* race : {"herd", "march", "court"}) state.races.ownSchemes[race] = {u"Own1", u"Own2", u"Own3"};
    const int32_t count = state.races.rules.GetRaceCount();
    // One draw could match by luck, so the pairing is checked over twenty.
    for (int round = 0; round < 20; ++round) {
        // An index equal to the race count means random: with races 0 to 2 that is 3.
        int32_t race = count; // random
        std::u16string force = u"kept";
        GSPeerSim::ChooseRace(race, force);
        ASSERT_GE(race, 0);
        ASSERT_LT(race, count);
        const std::vector<std::u16string>& schemes = state.races.presets[state.races.rules.races[race]];
        EXPECT_NE(std::find(schemes.begin(), schemes.end(), force), schemes.end());
    }
    // A definite race is a choice already made, so neither it nor the force name may be touched.
    int32_t chosen = 1;
    std::u16string force = u"mine";
    GSPeerSim::ChooseRace(chosen, force);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(force, u"mine");
    // A race without preset schemes keeps the force name.
    state.races.presets.clear();
    int32_t race = count;
    GSPeerSim::ChooseRace(race, force);
    EXPECT_EQ(force, u"mine");
}

TEST(GSPeerSim, LeavingThePartyTwiceLeavesOnceAndKickNeedsAPartyHost)
{
    PeerSimState state;
    db::CaptureSink sink;
    GSPeerSim::SetPartyId(77);
    GSPeerSim::LeaveParty();
    GSPeerSim::LeaveParty();
    // The second call finds no party and stops before the trace, hence one line. The text is
    // compared as written, stars and line end included, so changing the trace breaks this check.
    EXPECT_EQ(sink.Count("*******************************GSPeerSim::LeaveParty\n"), 1u);
    EXPECT_EQ(GSPeerSim::GetPartyId(), GSPeerSim::kNoParty);
    EXPECT_FALSE(GSPeerSim::IsPartyHost());
    EXPECT_FALSE(GSPeerSim::IsPartyConnected());

    GSPeerSim::SetAutoMatchActive(true);
    GSPeerSim::SetTeamMode(true);
    GSPeerSim::AutoMatchStop();
    EXPECT_FALSE(GSPeerSim::IsAutoMatchActive());
    EXPECT_FALSE(GSPeerSim::IsTeamMode());
    // Without a party, polling does not start.
    GSPeerSim::AutoMatchStart();
    // The refusal is seen in the trace alone, because AutoMatchStart returns nothing that is
    // looked at here.
    EXPECT_TRUE(sink.Contains("Cannot start automatch polling without a party."));
}

// The advertisement service as the peer simulation hosts through it.
class PeerSimHostingAds final : public Corvex::AdvertisementInterface {
public:
    void SetOwnVersion(const Corvex::AppVersionInfo& version) override { m_version = version; }
    const Corvex::AppVersionInfo& GetOwnVersion() const override { return m_version; }
    bool LookUpAdvertisements(int32_t, int32_t, const std::vector<Corvex::ProfileIdentifier>&,
                              std::vector<Corvex::MatchAdvertisementInfo>&, std::vector<Corvex::ProfileIdentifier>&,
                              uint32_t&) const override
    {
        return false;
    }
    int32_t Host(const Corvex::MatchInfo& match, int64_t) override
    {
        // A copy is kept, because the caller's record is only lent for the call.
        hosted.push_back(match);
        return 1;
    }
    std::vector<Corvex::MatchInfo> hosted;

private:
    Corvex::AppVersionInfo m_version;
};

TEST(GSPeerSim, APartyMatchIsHostedWithTheMatchTypeAndTheLocalReservation)
{
    PeerSimState state;
    PeerSimHostingAds ads;
    // The context keeps a bare pointer to the local ads object, so the fake services are activated
    // again at the end, before ads is destroyed.
    OnlineMatchContext::Get().Register(&state.services, nullptr, &ads);
    state.races.presets = {{"herd", {u"H"}}, {"march", {u"M"}}, {"court", {u"C"}}};
    const struct {
        int32_t players;
        int32_t race;
        const char* type;
    } cases[] = {{8, 1, "4v4"}, {3, 0, "1v1"}, {40, 2, "4v4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.players);
        ads.hosted.clear();
        GSAutoMatchOptions& options = GSPeerSim::GetAutoMatchOptions();
        options.players = c.players;
        options.race = c.race;
        GSPeerSim::HostPartyMatch(2);
        ASSERT_EQ(ads.hosted.size(), 1u);
        const Corvex::MatchInfo& match = ads.hosted.front();
        EXPECT_EQ(std::string(match.advertisement.options.c_str()), c.type);
        // The two places come from the argument of HostPartyMatch and not from the options: 40
        // players still give two slots.
        ASSERT_EQ(match.advertisement.slots.Count(), 2u);
        EXPECT_EQ(match.advertisement.slots[0].occupant.profileId, 10);
        // The reservation carries the chosen race in rankCondition; the open second place is
        // marked by profile -1.
        EXPECT_EQ(match.advertisement.slots[0].rankCondition, c.race);
        EXPECT_EQ(match.advertisement.slots[1].occupant.profileId, -1);
        EXPECT_TRUE(GSPeerSim::IsAutoMatchActive());
    }
    // A random race is drawn and written back into the options.
    GSPeerSim::GetAutoMatchOptions().race = 3;
    GSPeerSim::GetAutoMatchOptions().forceName = u"old";
    GSPeerSim::RestartPartyAutoMatch();
    EXPECT_LT(GSPeerSim::GetAutoMatchOptions().race, 3);
    EXPECT_NE(GSPeerSim::GetAutoMatchOptions().forceName, u"old");
    // The drawn race must be the same in the options and in the newly hosted match, so the draw
    // has to come before the reservation is filled.
    EXPECT_EQ(ads.hosted.back().advertisement.slots[0].rankCondition, GSPeerSim::GetAutoMatchOptions().race);
    state.services.Activate();
}

} // namespace
