// The start check, the rules check, options and win conditions, scenario
// changes, single-player missions, the rules-library record and the
// preferences kept in the profile.
#include "Src/GameSetup/tests/GameInfoTestSupport.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigHelpers.h"
#include "Mods/ModApi/RulesGameSetup.h"

#include <functional>

// Drives GameInfo directly: each test fills one in memory, changes its seats, scenario, options or
// win conditions, and compares what it then answers with literal values. SetSeats and MakeScenario
// build the input, while the shared services object supplies the rules, colour schemes and profile
// that GameInfo consults, so a test can alter the rules between two calls. Seats, scenario and
// game type depend on each other, so most set-ups start from a valid game and then change one
// thing. The last two tests go through a LuaConfig, saving from one state and loading into
// another.
TEST_F(GameInfoTest, StartCheckReasons)
{
    const ScenarioInfo four = MakeScenario("four", 4);
    // A skirmish free-for-all of a human and a computer: can start.
    auto base = [&](GameInfo& g) {
        // The scenario has four seats and only two are filled. Under FreeForAll that is accepted,
        // while the last case shows RandomTeams refusing the same two seats.
        g.CopyScenarioInfo(four);
        g.SetGameType(GameType::Skirmish);
        g.SetTeamType(TeamType::FreeForAll, 2);
        SetSeats(g, {PlayerType::Human, PlayerType::AI});
    };
    auto multi = [&](GameInfo& g) {
        // The skirmish set-up has to run first, because it also writes the game type, teams and
        // seats that the next lines replace.
        base(g);
        g.SetGameType(GameType::Multi);
        g.SetTeamType(TeamType::ChosenTeams, 2);
        SetSeats(g, {PlayerType::Human, PlayerType::Remote});
    };
    struct Case {
        const char* what;
        std::function<void(GameInfo&)> make;
        // Passed on as the first argument of CheckCanStart. The two closed seat cases differ in
        // this flag alone: true gives reason 19, false lets the game start.
        bool teamsCount;
        // 0 stands for a game that can start, and the loop derives the expected return value from
        // it. Numbers may be shared: 21 covers a missing game type as well as an observer with a
        // race or colour.
        uint32_t reason;
    };
    const Case cases[] = {
        {"ready skirmish", base, false, 0},
        {"no scenario",
         [&](GameInfo& g) {
             // The valid set-up comes first and one thing is broken after it, so the reason can
             // only come from that change. The other cases follow the same order.
             base(g);
             g.CopyScenarioInfo(ScenarioInfo::Empty());
         },
         false, 2},
        {"no seats",
         [&](GameInfo& g) {
             base(g);
             g.SetPlayerCount(0);
         },
         false, 3},
        {"no game type",
         [&](GameInfo& g) {
             base(g);
             g.SetGameType(GameType::None);
         },
         false, 21},
        {"playback without players",
         [&](GameInfo& g) {
             base(g);
             SetSeats(g, {PlayerType::Closed});
             // With a playback file named, a single closed seat is enough. The demands for
             // players, names and races that the other cases meet do not apply.
             g.SetPlaybackFile("last.rec");
         },
         true, 0},
        {"seat type 9",
         [&](GameInfo& g) {
             base(g);
             // The cast writes a value straight into the field, so the check itself has to reject
             // a type it does not accept.
             g.GetPlayer(1).type = static_cast<PlayerType>(9);
         },
         false, 6},
        {"remote in a skirmish",
         [&](GameInfo& g) {
             base(g);
             g.GetPlayer(1).type = PlayerType::Remote;
         },
         false, 7},
        {"observer in a skirmish",
         [&](GameInfo& g) {
             base(g);
             SetSeats(g, {PlayerType::Human, PlayerType::Observer, PlayerType::AI});
         },
         false, 20},
        {"no race",
         [&](GameInfo& g) {
             base(g);
             g.GetPlayer(1).race.clear();
         },
         false, 8},
        {"no race in a mission",
         [&](GameInfo& g) {
             base(g);
             // An empty race gives reason 8 in a skirmish, but a single-player game starts without
             // one.
             g.SetGameType(GameType::SinglePlayer);
             g.GetPlayer(0).race.clear();
         },
         false, 0},
        {"no name",
         [&](GameInfo& g) {
             base(g);
             g.GetPlayer(0).name.clear();
         },
         false, 9},
        {"team 9",
         [&](GameInfo& g) {
             multi(g);
             // The multiplayer set-up has two teams, so team 9 lies outside them and gives reason
             // 10.
             g.GetPlayer(1).team = 9;
         },
         false, 10},
        {"not ready",
         [&](GameInfo& g) {
             base(g);
             g.GetPlayer(0).ready = false;
         },
         false, 11},
        {"observer with a race",
         [&](GameInfo& g) {
             multi(g);
             // An observer is refused with 20 in a skirmish. In a multiplayer game it may sit, so
             // the refusal here comes from its race, which an observer must not have.
             SetSeats(g, {PlayerType::Human, PlayerType::Remote, PlayerType::Observer});
             g.GetPlayer(2).race = "herd";
         },
         false, 21},
        {"observer with a colour",
         [&](GameInfo& g) {
             multi(g);
             SetSeats(g, {PlayerType::Human, PlayerType::Remote, PlayerType::Observer});
             g.GetPlayer(2).teamColour = MakeChoice(u"x");
         },
         false, 21},
        {"two humans",
         [&](GameInfo& g) {
             base(g);
             // Two local humans give reason 12; the other person in a multiplayer game has to be a
             // Remote seat.
             SetSeats(g, {PlayerType::Human, PlayerType::Human});
         },
         false, 12},
        {"one player",
         [&](GameInfo& g) {
             base(g);
             // A Missing seat does not count as a player, which leaves one and gives reason 14.
             SetSeats(g, {PlayerType::Human, PlayerType::Missing});
         },
         false, 14},
        {"remote computer is no player",
         [&](GameInfo& g) {
             multi(g);
             // A RemoteAI seat is not counted either, so one remote player with its computer still
             // gives 14.
             SetSeats(g, {PlayerType::Remote, PlayerType::RemoteAI});
         },
         false, 14},
        {"multiplayer ready", multi, false, 0},
        {"multiplayer on one team",
         [&](GameInfo& g) {
             multi(g);
             // Moving seat 1 to team 0 is the only change to a game that could start, so reason 15
             // means the players no longer form two sides.
             g.GetPlayer(1).team = 0;
         },
         false, 15},
        {"multiplayer without remote",
         [&](GameInfo& g) {
             multi(g);
             // A computer opponent satisfies a skirmish but not a multiplayer game, which gives 18
             // without a remote player.
             SetSeats(g, {PlayerType::Human, PlayerType::AI});
         },
         false, 18},
        {"closed seat, auto teams",
         [&](GameInfo& g) {
             base(g);
             g.SetTeamType(TeamType::AutoTeams, 2);
             // Four seats match the four of the scenario, so the seat count is not at fault here.
             // The Closed seat is what fails once teams count, while the Missing one may stay.
             SetSeats(g, {PlayerType::Human, PlayerType::AI, PlayerType::Missing, PlayerType::Closed});
         },
         true, 19},
        {"closed seat ignored before teams count",
         [&](GameInfo& g) {
             base(g);
             g.SetTeamType(TeamType::AutoTeams, 2);
             SetSeats(g, {PlayerType::Human, PlayerType::AI, PlayerType::Missing, PlayerType::Closed});
         },
         false, 0},
        {"fewer seats than the scenario",
         [&](GameInfo& g) {
             base(g);
             // Reason 19 comes from two seats against four in the scenario, and it is reported
             // even though the teams flag is false.
             g.SetTeamType(TeamType::RandomTeams, 2);
         },
         false, 19},
    };
    for (const Case& c : cases) {
        GameInfo game;
        c.make(game);
        // 99 is no expected reason, so a check that left the output untouched would fail here,
        // also for the games that can start, where 0 must be written.
        uint32_t reason = 99;
        EXPECT_EQ(game.CheckCanStart(c.teamsCount, reason), c.reason == 0) << c.what;
        EXPECT_EQ(reason, c.reason) << c.what;
    }
}

TEST_F(GameInfoTest, RulesCheckOptionsAndRaces)
{
    GameInfo game;
    game.SetGameType(GameType::Skirmish);
    SetSeats(game, {PlayerType::Human, PlayerType::AI, PlayerType::Missing});
    game.GetPlayer(2).race = "nope"; // not a player seat: not checked
    uint32_t reason = 0;
    EXPECT_TRUE(game.ValidateAgainstMod(reason));
    EXPECT_EQ(reason, 0u);

    // Seat 1 is a computer, so its race is checked, unlike the same unknown name in the Missing
    // seat.
    game.GetPlayer(1).race = "nope";
    EXPECT_FALSE(game.ValidateAgainstMod(reason));
    EXPECT_EQ(reason, 17u);
    // Seat 1 keeps its unknown race. Single-player games skip the race check, so the same
    // description now passes.
    game.SetGameType(GameType::SinglePlayer);
    EXPECT_TRUE(game.IsValidForMod());

    // Only a stored description holds an invalid option.
    game.SetOptions({{1, 1}});
    // The count drops after the option was stored: with one choice left only 0 is in range, and
    // the stored 1 lies outside. The bad race of seat 1 does not hide this, because the game type
    // is still single-player.
    services.rules.choiceCounts[1] = 1;
    db::CaptureSink capture;
    EXPECT_FALSE(game.ValidateAgainstMod(reason));
    EXPECT_EQ(reason, 16u);
    EXPECT_TRUE(capture.Contains("GAMEINFO -- option out of range"));
}

TEST_F(GameInfoTest, OptionsAndWinConditionsAreNormalised)
{
    GameInfo game;
    // Id 0 is dropped, and of the two entries for id 5 the later one wins, leaving choice 3.
    game.SetOptions({{5, 1}, {0, 2}, {5, 3}});
    EXPECT_EQ(game.GetOptions(), (std::vector<GameOption>{{5, 3}}));
    // The result lists id 1 before id 5, so the leading {5, 9} keeps no place for the later entry
    // of the same id.
    game.SetOptions({{5, 9}, {1, 0}, {5, 1}});
    EXPECT_EQ(game.GetOptions(), (std::vector<GameOption>{{1, 0}, {5, 1}}));

    // The repeated 7 collapses, 0 and 9 are dropped, and 4 is added without being asked for. The
    // rules name condition 4 "Forced", as the record test shows.
    game.SetWinConditions({7, 7, 0, 9});
    EXPECT_EQ(game.GetWinConditions(), (std::vector<int32_t>{7, 4}));

    // Names turn into ids in the order given, Control to 8 and Annihilate to 7. The unknown name
    // is skipped without failing the call, and 4 is added again.
    game.SetWinConditionsByName({"Control", "nope", "Annihilate"});
    EXPECT_EQ(game.GetWinConditions(), (std::vector<int32_t>{8, 7, 4}));
    int32_t exclusive = -1;
    EXPECT_TRUE(game.FindExclusiveWinCondition(exclusive));
    EXPECT_EQ(exclusive, 8);
    // Three conditions are held, 8, 7 and 4, but only two count as primary.
    EXPECT_EQ(game.CountPrimaryWinConditions(), 2u);
    game.SetWinConditions({7});
    EXPECT_FALSE(game.FindExclusiveWinCondition(exclusive));
    // A failed search overwrites the output with 0, so the 8 found before does not survive.
    EXPECT_EQ(exclusive, 0);

    // Values unlike the defaults are set first, so that the reset of the team type and count by
    // SetDefaultOptions can be seen.
    game.SetTeamType(TeamType::FreeForAll, 5);
    game.SetDefaultOptions();
    EXPECT_EQ(game.GetOptions(), (std::vector<GameOption>{{1, 1}, {2, 0}, {5, 2}}));
    EXPECT_EQ(game.GetTeamType(), TeamType::AutoTeams);
    EXPECT_EQ(game.GetNumTeams(), 2u);
    game.SetDefaultWinConditions();
    EXPECT_EQ(game.GetWinConditions(), (std::vector<int32_t>{7, 4}));

    services.hasRules = false; // no library: nothing is known
    game.SetWinConditions({7});
    // Without the rules even the forced condition 4 is not added.
    EXPECT_TRUE(game.GetWinConditions().empty());
}

TEST_F(GameInfoTest, ChangingScenarioGathersThePlayers)
{
    const ScenarioInfo eight = MakeScenario("eight", 8);
    const ScenarioInfo four = MakeScenario("four", 4);
    const ScenarioInfo one = MakeScenario("one", 1);
    GameInfo game;
    game.CopyScenarioInfo(eight);
    // Seven players, five of them computers, must fit into four seats. The human and the remote
    // player stay, which leaves room for two computers, so three are dropped.
    SetSeats(game, {PlayerType::Human, PlayerType::AI, PlayerType::AI, PlayerType::AI, PlayerType::AI, PlayerType::AI,
                    PlayerType::Remote, PlayerType::Missing});
    EXPECT_TRUE(game.ChangeScenario(four));
    ASSERT_EQ(game.GetPlayerCount(), 4u);
    EXPECT_EQ(game.GetPlayer(0).type, PlayerType::Human);
    EXPECT_EQ(game.CountPlayersOfType(PlayerType::Remote), 1u);
    EXPECT_EQ(game.CountPlayersOfType(PlayerType::AI), 2u); // computers dropped last seat first
    EXPECT_STREQ(game.GetScenarioInfo().GetFileName(), "four");

    // Two people cannot share one seat, so the change is refused before anything is altered:
    // scenario and seats stay as they were.
    EXPECT_FALSE(game.ChangeScenario(one));
    EXPECT_STREQ(game.GetScenarioInfo().GetFileName(), "four");
    EXPECT_EQ(game.GetPlayerCount(), 4u);

    // An observer in front gives its seat to a human behind the cut.
    SetSeats(game, {PlayerType::Observer, PlayerType::Human, PlayerType::Remote});
    // Seats 0 and 1 lie before the cut. The remote player in seat 2 changes places with the
    // observer in seat 0, and the human in seat 1 does not move.
    EXPECT_TRUE(game.CompactSlots(2));
    EXPECT_EQ(game.GetPlayer(0).type, PlayerType::Remote);
    EXPECT_EQ(game.GetPlayer(1).type, PlayerType::Human);
    EXPECT_EQ(game.GetPlayer(2).type, PlayerType::Observer);
}

TEST_F(GameInfoTest, SinglePlayerMission)
{
    const ScenarioInfo three = MakeScenario("three", 3);
    GameInfo game;
    // A single remote seat is set up first, so the test shows the mission replacing the old seats
    // and growing the list to three.
    SetSeats(game, {PlayerType::Remote});
    ASSERT_TRUE(game.SetupSinglePlayerMission(three, true, 12));
    EXPECT_EQ(game.GetGameType(), GameType::SinglePlayer);
    EXPECT_EQ(std::u16string(game.GetGameName()), u"Test Map");
    EXPECT_TRUE(game.IsCampaignBattle());
    EXPECT_EQ(game.GetCampaignValue(), 12u);
    ASSERT_EQ(game.GetPlayerCount(), 3u);
    const PlayerType types[] = {PlayerType::Human, PlayerType::AI, PlayerType::AI};
    const char16_t* names[] = {u"Tester", u"Computer 1", u"Computer 2"};
    for (uint32_t i = 0; i < 3; ++i) {
        const GameInfoPlayer& p = game.GetPlayer(i);
        EXPECT_EQ(p.type, types[i]);
        EXPECT_EQ(p.team, i);
        EXPECT_TRUE(p.ready);
        EXPECT_EQ(p.name, names[i]);
        EXPECT_EQ(p.aiDifficulty, -1);
    }

    const ScenarioInfo empty = MakeScenario("empty", 0);
    // A scenario without seats is refused, and the three seats of the mission before it remain.
    EXPECT_FALSE(game.SetupSinglePlayerMission(empty, false, 0));
    EXPECT_EQ(game.GetPlayerCount(), 3u);
}

TEST_F(GameInfoTest, RulesLibraryRecord)
{
    GameInfo game;
    game.CopyScenarioInfo(MakeScenario("ford", 3));
    game.SetGameType(GameType::Skirmish);
    game.SetRandomSeed(99);
    // Set on purpose although the game is a skirmish: the record must report 0 and not 17.
    game.SetCampaignValue(17);
    SetSeats(game, {PlayerType::Human, PlayerType::Observer, PlayerType::AI});
    game.GetPlayer(2).team = 5;
    game.GetPlayer(2).race = "court";
    game.SetWinConditions({8});
    game.SetOptions({{2, 1}});

    RulesGameSetup setup;
    // The observer in seat 1 is left out, so the list closes up while each entry keeps its
    // original seat number: entries 0 and 1 hold seats 0 and 2. The seat count still includes the
    // observer and stays 3.
    GameInfo::BuildRulesGameSetup(game, setup);
    EXPECT_EQ(setup.kind, 1);
    EXPECT_FALSE(setup.multiplayer);
    EXPECT_EQ(setup.campaignValue, 0u);
    EXPECT_EQ(setup.seed, 99u);
    EXPECT_EQ(setup.scenarioName, u"Test Map");
    EXPECT_EQ(setup.scenarioFile, "ford");
    EXPECT_EQ(setup.seatCount, 3u);
    ASSERT_EQ(setup.players.size(), 2u);
    EXPECT_TRUE(setup.players[0].human);
    EXPECT_EQ(setup.players[0].seat, 0u);
    EXPECT_FALSE(setup.players[1].human);
    EXPECT_EQ(setup.players[1].seat, 2u);
    EXPECT_EQ(setup.players[1].team, 5);
    EXPECT_EQ(setup.players[1].race, "court");
    // Conditions travel by name, not id. "Forced" is the 4 that SetWinConditions added to the
    // requested 8.
    EXPECT_EQ(setup.winConditions, (std::vector<std::string>{"Control", "Forced"}));
    ASSERT_EQ(setup.options.size(), 1u);
    EXPECT_EQ(setup.options[0].id, 2);

    game.SetGameType(GameType::SinglePlayer);
    RulesGameSetup mission;
    GameInfo::BuildRulesGameSetup(game, mission);
    EXPECT_EQ(mission.kind, 0);
    EXPECT_EQ(mission.players[1].team, 1); // its position, not the seat's team
    // The seat still holds "court" from the skirmish, but a mission's record leaves the race
    // blank.
    EXPECT_EQ(mission.players[1].race, "");
}

TEST_F(GameInfoTest, PlayerPreferencesInTheProfile)
{
    LuaConfig config;
    services.profileConfig = &config;
    services.ownSchemes["herd"] = {u"Mine"};
    services.presets["herd"] = {u"Preset"};
    GameInfo game;
    SetSeats(game, {PlayerType::Human, PlayerType::AI, PlayerType::Remote});
    game.GetPlayer(0).randomRace = true;
    game.GetPlayer(1).race = "court";
    game.GetPlayer(1).teamColour = MakeChoice(u"Ash Guard");
    // The table depends on the seat type: the human goes to player_preferences, the computer in
    // seat 1 to ai_preferences1, and the remote player in seat 2 is not stored.
    for (uint32_t i = 0; i < 4; ++i) game.SavePlayerPreferences(i); // 3 is ignored

    std::string text;
    config.PushTable("player_preferences");
    // A random race is saved as an empty string. The true return matters, since it tells a stored
    // blank from a missing field.
    EXPECT_TRUE(LCGetString(config, "race", text));
    EXPECT_EQ(text, "");
    EXPECT_EQ(config.GetType("force_name"), LuaConfig::TypeNil);
    config.PopTable();
    config.PushTable("ai_preferences1");
    std::u16string force;
    EXPECT_TRUE(LCGetWString(config, "force_name", force));
    EXPECT_EQ(force, u"Ash Guard");
    config.PopTable();
    EXPECT_EQ(config.GetType("ai_preferences2"), LuaConfig::TypeNil);

    // Loading the random race back leaves the seat as it was.
    game.GetPlayer(0).race = "march";
    game.LoadPlayerPreferences(0, true, true);
    EXPECT_EQ(game.GetPlayer(0).race, "march");
    EXPECT_TRUE(game.GetPlayer(0).randomRace);

    // A stored race with an unknown force gets the manager's default colour.
    ASSERT_TRUE(config.RunString("player_preferences = { race = 'herd', force_name = 'Nobody' }"));
    game.LoadPlayerPreferences(0, true, true);
    EXPECT_EQ(game.GetPlayer(0).race, "herd");
    // Loading a named race also ends the random choice that was still set on this seat.
    EXPECT_FALSE(game.GetPlayer(0).randomRace);
    EXPECT_EQ(ForceOf(game.GetPlayer(0).teamColour), u"Nobody");
    // Not using the stored table: the player's own scheme comes first.
    game.LoadPlayerPreferences(0, true, false);
    // Both an own scheme and a preset exist for this race, and the own one wins.
    EXPECT_EQ(ForceOf(game.GetPlayer(0).teamColour), u"Mine");
}

TEST_F(GameInfoTest, GamePreferencesInTheProfile)
{
    LuaConfig config;
    services.profileConfig = &config;
    GameInfo game;
    // Eight seats allow up to four teams, so the three set below are stored and loaded without
    // being cut.
    SetSeats(game, {PlayerType::Human, PlayerType::AI, PlayerType::Missing, PlayerType::Missing, PlayerType::Missing,
                    PlayerType::Missing, PlayerType::Missing, PlayerType::Missing});
    game.SetOptions({{5, 1}, {1, 2}});
    // Two conditions are given, but three are saved, because the forced 4 joins them.
    game.SetWinConditions({7, 8});
    game.SetTeamType(TeamType::RandomTeams, 3);
    game.SaveGamePreferences("zubr");

    config.PushTable("zubr_game_preferences");
    config.PushTable("options");
    std::vector<std::string> names;
    for (auto it = config.IterateBegin(); it != config.IterateEnd(); ++it) names.emplace_back(it.GetName());
    // Option keys count from 0, while the win condition keys below count from 1.
    EXPECT_EQ(names, (std::vector<std::string>{"option0", "option1"}));
    config.PopTable();
    config.PushTable("win_conditions");
    names.clear();
    for (auto it = config.IterateBegin(); it != config.IterateEnd(); ++it) names.emplace_back(it.GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"win_condition1", "win_condition2", "win_condition3"}));
    config.PopTable();
    // This closes the outer table, so the config is back at its top level before the load pushes
    // its own path.
    config.PopTable();

    GameInfo loaded;
    SetSeats(loaded, {PlayerType::Human, PlayerType::AI, PlayerType::Missing, PlayerType::Missing, PlayerType::Missing,
                      PlayerType::Missing, PlayerType::Missing, PlayerType::Missing});
    loaded.LoadGamePreferences("zubr");
    EXPECT_EQ(loaded.GetOptions(), game.GetOptions());
    EXPECT_EQ(loaded.GetWinConditions(), game.GetWinConditions());
    EXPECT_EQ(loaded.GetTeamType(), TeamType::RandomTeams);
    EXPECT_EQ(loaded.GetNumTeams(), 3u);

    // One entry of any name replaces the choice of its id.
    ASSERT_TRUE(config.RunString("mod2_game_preferences = { options = { anything = { id = 5, choice = 2 } }, "
                                 "team_type = 0, num_teams = 6 }"));
    loaded.SetOptions({{5, 0}, {1, 1}});
    loaded.LoadGamePreferences("mod2");
    // The stored entry changes id 5 in place from 0 to 2. Id 1 is not mentioned and keeps its
    // choice, and the order stays the same.
    EXPECT_EQ(loaded.GetOptions(), (std::vector<GameOption>{{5, 2}, {1, 1}}));
    EXPECT_EQ(loaded.GetTeamType(), TeamType::AutoTeams);
    EXPECT_EQ(loaded.GetNumTeams(), 4u); // half of the 8 seats
    ASSERT_TRUE(config.RunString("mod3_game_preferences = { team_type = 1, num_teams = 1 }"));
    loaded.LoadGamePreferences("mod3");
    // One team is raised to two, the lower limit.
    EXPECT_EQ(loaded.GetNumTeams(), 2u);
    ASSERT_TRUE(config.RunString("mod4_game_preferences = { num_teams = 5 }"));
    loaded.LoadGamePreferences("mod4");
    // This table has no team type, so its count of 5 is not taken over: type and count stay as
    // mod3 left them.
    EXPECT_EQ(loaded.GetTeamType(), TeamType::FreeForAll);
    EXPECT_EQ(loaded.GetNumTeams(), 2u);
}
