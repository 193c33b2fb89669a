// The game description's record: seats, copies, simple queries; the game
// end state; the online match's slots.
#include "Src/GameSetup/GameEndState.h"
#include "Src/GameSetup/GameInfoOnline.h"
#include "Src/GameSetup/tests/GameInfoTestSupport.h"

#include "Engine/Debug/Debug.h"

#include <cmath>
#include <limits>

// Exercises a GameInfo in memory, without storing it: which values its setters keep, cut or
// ignore, how seats are queried, copied and removed, and how online match slots are turned into
// seats. Seats mostly come from SetSeats(), after which a test changes single fields and asks
// again. Queries can also depend on the registered services, such as the application's GameInfo
// for the local player. The network session state is registered globally and has to be taken out
// again by the test that sets it.
TEST_F(GameInfoTest, NewSeatsNamesAndTeamModes)
{
    GameInfo game;
    EXPECT_EQ(game.GetLocalUserId(), GameInfo::kNoUserId);
    EXPECT_EQ(game.GetTeamType(), TeamType::ChosenTeams);
    EXPECT_EQ(game.GetNumTeams(), 2u);

    const std::u16string thirty(30, u'n');
    game.SetGameName(thirty.c_str());
    // A game name holds 25 characters; the last five of the thirty are cut, not refused.
    EXPECT_EQ(std::u16string(game.GetGameName()), std::u16string(25, u'n'));

    game.SetPlayerCount(3);
    for (uint32_t i = 0; i < 3; ++i) {
        const GameInfoPlayer& p = game.GetPlayerConst(i);
        EXPECT_EQ(p.type, PlayerType::Missing);
        EXPECT_EQ(p.aiDifficulty, -1);
        EXPECT_EQ(p.metaMapScale, 1.0f);
        EXPECT_FALSE(p.ready);
    }
    for (int32_t t = 0; t <= 7; ++t) {
        game.GetPlayer(0).name = u"someone";
        game.ResetPlayer(0, static_cast<PlayerType>(t));
        EXPECT_EQ(game.GetPlayer(0).ready, t == 4 || t == 5) << t;
        EXPECT_TRUE(game.GetPlayer(0).name.empty());
    }

    // A team count of 0 leaves the default of 2 in place, while the 4 below is taken over.
    game.SetTeamType(TeamType::FreeForAll, 0);
    EXPECT_EQ(game.GetTeamType(), TeamType::FreeForAll);
    EXPECT_EQ(game.GetNumTeams(), 2u);
    game.SetTeamType(TeamType::AutoTeams, 4);
    EXPECT_EQ(game.GetNumTeams(), 4u);

    game.SetLocalUserId(42);
    game.Clear();
    EXPECT_EQ(game.GetLocalUserId(), 42u);
    EXPECT_EQ(game.GetPlayerCount(), 0u);
}

TEST_F(GameInfoTest, CheckedAndIgnoredIndices)
{
    GameInfo game;
    game.SetPlayerCount(2);
    try {
        game.GetPlayer(2);
        FAIL() << "index 2 of 2 seats was accepted";
    } catch (const db::FatalError& e) {
        EXPECT_STREQ(e.what(), "GAME -- Player index out of Range");
    }
    EXPECT_THROW(game.RemovePlayer(5), db::FatalError);

    // Only the lower end is limited: -2 becomes 0, while 3.5 is kept although it is above 1.
    game.SetPlayerMetaMapRatios(1, -2.0f, 3.5f);
    EXPECT_EQ(game.GetPlayer(1).metaMapRatios[0], 0.0f);
    EXPECT_EQ(game.GetPlayer(1).metaMapRatios[1], 3.5f);
    // NaN compares false with everything, so a plain test for values below 0 would let it through;
    // it has to end as 0 too.
    game.SetPlayerMetaMapRatios(1, std::numeric_limits<float>::quiet_NaN(), 1.0f);
    EXPECT_EQ(game.GetPlayer(1).metaMapRatios[0], 0.0f);
    game.SetPlayerMetaMapRatios(9, 1.0f, 1.0f); // ignored, not fatal
    game.SetPlayerMetaMapValues(9, 1, 2, 3, 4);
    game.SetPlayerMetaMapText(9, "army");
}

TEST_F(GameInfoTest, QueriesOverSeats)
{
    GameInfo game;
    EXPECT_EQ(game.FindFreeTeam(), 0);
    SetSeats(game, {PlayerType::Human, PlayerType::AI, PlayerType::Human, PlayerType::Observer, PlayerType::Closed});
    game.GetPlayer(0).team = 0;
    game.GetPlayer(1).team = 1;
    game.GetPlayer(2).team = 3;
    game.GetPlayer(3).team = 1;
    game.GetPlayer(4).team = 1;
    // Teams 0, 1 and 3 are taken by players, which makes 2 the lowest free number. Team 1 is used
    // more than once, so the answer cannot come from counting seats.
    EXPECT_EQ(game.FindFreeTeam(), 2);
    EXPECT_EQ(game.CountSeats(), 3u); // two humans and the observer
    EXPECT_EQ(game.CountPlayersOfType(PlayerType::Human), 2u);
    EXPECT_FALSE(game.AreSlotsEmptyFrom(2));
    // Seats 3 and 4 are an observer and a closed seat, and neither counts as filled here. From 5
    // on there is no seat at all, which gives true as well.
    EXPECT_TRUE(game.AreSlotsEmptyFrom(3));
    EXPECT_TRUE(game.AreSlotsEmptyFrom(5));

    // Outside multiplayer the last human is the local one.
    EXPECT_EQ(game.GetLocalPlayerIndex(), 2);
    // In multiplayer the application's local user id decides, whichever
    // description is asked.
    GameInfo application;
    application.SetGameType(GameType::Multi);
    application.SetLocalUserId(77);
    services.application = &application;
    // No seat has user id 77 yet. `game` itself was not set to multiplayer, so the -1 shows that
    // the application's description decided.
    EXPECT_EQ(game.GetLocalPlayerIndex(), -1);
    game.GetPlayer(1).userId = 77;
    EXPECT_EQ(game.GetLocalPlayerIndex(), 1);

    game.GetPlayer(0).peerKey = 5;
    game.GetPlayer(1).peerKey = 6;
    EXPECT_EQ(game.FindPlayerByPeerId(5), 0);
    EXPECT_EQ(game.FindPlayerByPeerId(6), -1); // computers are not found by peer
    game.GetPlayer(4).simPlayerId = 1003;
    EXPECT_EQ(game.FindPlayerBySimId(1003), 4);

    db::CaptureSink capture;
    game.TeamDebug();
    EXPECT_EQ(capture.Texts(),
              (std::vector<std::string>{"GameInfo::TeamDebug", "Player: P0, Team: 0", "Player: P1, Team: 1",
                                        "Player: P2, Team: 3", "Player: P3, Team: 1", "Player: , Team: 1"}));
}

TEST_F(GameInfoTest, CopiesShareColoursAndOwnTheirTexts)
{
    GameInfo source;
    SetSeats(source, {PlayerType::Human, PlayerType::AI, PlayerType::AI, PlayerType::AI, PlayerType::AI, PlayerType::AI,
                      PlayerType::AI, PlayerType::AI, PlayerType::AI, PlayerType::AI});
    const std::u16string force = u"force";
    // The ten choices have the same force but are separate objects, so comparing pointers below
    // proves sharing where comparing texts could not.
    for (uint32_t i = 0; i < 10; ++i) source.GetPlayer(i).teamColour = MakeChoice(force);
    source.SetLocalUserId(9);
    source.SetPasswordProtected(true);

    GameInfo target;
    SetSeats(target, {PlayerType::Human, PlayerType::Human, PlayerType::Human});
    target = source;
    ASSERT_EQ(target.GetPlayerCount(), 10u);
    EXPECT_EQ(target.GetLocalUserId(), 9u);
    EXPECT_TRUE(target.IsPasswordProtected());
    for (uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(target.GetPlayer(i).teamColour.get(), source.GetPlayer(i).teamColour.get());
    }
    target.GetPlayer(0).name = u"changed";
    target.GetPlayer(0).race = "court";
    EXPECT_EQ(source.GetPlayer(0).name, u"P0");
    EXPECT_EQ(source.GetPlayer(0).race, "herd");

    // A weak pointer watches the choice without keeping it alive, so it expires when the last
    // description lets go.
    std::weak_ptr<TeamColour::UserChoice> shared = source.GetPlayer(3).teamColour;
    source.Clear();
    EXPECT_FALSE(shared.expired()); // the copy still holds it
    target.Clear();
    EXPECT_TRUE(shared.expired());

    GameInfo& self = target;
    SetSeats(target, {PlayerType::Human});
    // Assigning an object to itself must not drop its seats, as clearing the target before copying
    // would.
    target = self;
    EXPECT_EQ(target.GetPlayerCount(), 1u);
}

TEST_F(GameInfoTest, RemovePlayerMovesLaterSeatsDown)
{
    GameInfo game;
    SetSeats(game, {PlayerType::Human, PlayerType::AI, PlayerType::Remote});
    // The seat count stays 3: the later seats move down one place and the freed last one becomes
    // Missing.
    game.RemovePlayer(0);
    EXPECT_EQ(game.GetPlayer(0).type, PlayerType::AI);
    EXPECT_EQ(game.GetPlayer(1).type, PlayerType::Remote);
    EXPECT_EQ(game.GetPlayer(2).type, PlayerType::Missing);
    EXPECT_EQ(game.GetPlayerCount(), 3u);
}

TEST(GameEndStateTest, DefaultsAndNextMission)
{
    GameEndState state;
    EXPECT_EQ(state.reason, 0);
    EXPECT_FALSE(state.IsWon());
    EXPECT_FALSE(state.HasLeftEarly());
    EXPECT_FALSE(state.IsRecordingAvailable());
    EXPECT_FALSE(state.HasNextMission());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(state.GetCampaignId(i), -1);
    state.ClearNextMission();
    EXPECT_FALSE(state.HasNextMission());
    state.SetNextMission("mission_02");
    EXPECT_TRUE(state.HasNextMission());
    EXPECT_EQ(state.GetNextMission(), "mission_02");
    state.SetCampaignId2(12);
    EXPECT_EQ(state.GetCampaignId2(), 12);
    state.SetCampaignId(7, 1); // ignored
}

TEST_F(GameInfoTest, OnlineMatchSlotsRewriteThePlayerSeats)
{
    GameInfo game;
    SetSeats(game, {PlayerType::AI, PlayerType::AI, PlayerType::AI, PlayerType::Human});
    game.GetPlayer(0).teamColour = MakeChoice(u"old");

    std::vector<OnlineMatchSlot> slots(3);
    slots[0].profileId = 500;
    slots[0].name = u"Me";
    slots[0].peerIds[0] = 0x11;
    // The two ids form one key with the second one on top: 0x22 shifted up by 32 bits plus 0x11 is
    // 0x2200000011.
    slots[0].peerIds[1] = 0x22;
    // Team -1 does not fit the unsigned team of a seat and is expected there as 0.
    slots[0].team = -1;
    slots[0].raceIndex = 2;
    slots[0].ready = true;
    slots[1].profileId = 600;
    slots[1].name = u"Them";
    slots[1].team = 1;
    slots[1].raceIndex = 99; // a hostile index
    slots[2].profileId = OnlineMatchSlot::kNoProfile;

    db::CaptureSink capture;
    // 500 is the local profile: the slot that has it becomes Human and the other occupied one
    // Remote.
    FillGameInfoFromMatchSlots(game, slots, 500);
    const GameInfoPlayer& me = game.GetPlayer(0);
    EXPECT_EQ(me.type, PlayerType::Human);
    EXPECT_EQ(me.userId, 500u);
    EXPECT_EQ(me.peerKey, 0x2200000011ull);
    EXPECT_EQ(me.team, 0u);
    EXPECT_EQ(me.race, "court");
    EXPECT_TRUE(me.ready);
    EXPECT_EQ(me.teamColour, nullptr);

    const GameInfoPlayer& them = game.GetPlayer(1);
    EXPECT_EQ(them.type, PlayerType::Remote); // a former computer seat
    EXPECT_EQ(them.team, 1u);
    // An index outside the three races leaves the race empty and is logged; the table is not read
    // with it.
    EXPECT_EQ(them.race, "");
    EXPECT_TRUE(capture.Contains("GAMEINFO -- match slot 1 has race index 99 of 3 races"));

    EXPECT_EQ(game.GetPlayer(2).type, PlayerType::Missing);
    EXPECT_TRUE(game.GetPlayer(2).ready);
    EXPECT_EQ(game.GetPlayer(3).type, PlayerType::Human); // beyond the slots: unchanged
    EXPECT_EQ(game.GetPlayer(3).name, u"P3");

    // Without the online client (no session state registered) there is no
    // session.
    EXPECT_FALSE(IsNetworkSessionActive());
}

TEST_F(GameInfoTest, TheRegisteredSessionStateSaysWhetherASessionIsActive)
{
    // Both objects live on the test's stack while the registry keeps a pointer, so the last one
    // registered must be unregistered before the test ends.
    struct Fixed final : NetworkSessionState {
        bool active = false;
        bool IsSessionActive() override { return active; }
    } first, second;
    first.active = true;
    NetworkSessionState::Register(&first);
    EXPECT_TRUE(IsNetworkSessionActive());
    // There is room for one state: registering the second replaces the first, whose active flag no
    // longer counts.
    NetworkSessionState::Register(&second);
    EXPECT_FALSE(IsNetworkSessionActive());
    NetworkSessionState::Unregister(&first); // no longer the registered one
    // Set only now: had the call above emptied the registry, the result would stay false.
    second.active = true;
    EXPECT_TRUE(IsNetworkSessionActive());
    NetworkSessionState::Unregister(&second);
    EXPECT_FALSE(IsNetworkSessionActive());
}
