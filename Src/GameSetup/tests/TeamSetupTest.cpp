// Teams, computer players and random picks: the same description gives the
// same setup on every machine, and no pick loops when races run out.
#include "Src/GameSetup/tests/GameInfoTestSupport.h"

#include "Engine/Debug/Debug.h"

namespace {

// Collects the team of each seat in seat order, so that a whole setup is compared at once and a
// failure prints all seats.
std::vector<uint32_t> Teams(const GameInfo& game)
{
    std::vector<uint32_t> teams;
    for (uint32_t i = 0; i < game.GetPlayerCount(); ++i) teams.push_back(game.GetPlayerConst(i).team);
    return teams;
}

std::vector<PlayerType> Types(const GameInfo& game)
{
    std::vector<PlayerType> types;
    for (uint32_t i = 0; i < game.GetPlayerCount(); ++i) types.push_back(game.GetPlayerConst(i).type);
    return types;
}

constexpr PlayerType H = PlayerType::Human;
constexpr PlayerType A = PlayerType::AI;
constexpr PlayerType R = PlayerType::Remote;
constexpr PlayerType M = PlayerType::Missing;
constexpr PlayerType O = PlayerType::Observer;

} // namespace

// Runs AssignTeams on one small game per case and compares types and teams of all seats before and
// after. Computers may replace missing seats only in the automatic cases here; free for all and
// chosen teams leave the seat types alone.
TEST_F(GameInfoTest, TeamDealingAndComputerFillPerMode)
{
    struct Case {
        const char* what;
        TeamType mode;
        int32_t numTeams;
        // How many seats the map offers, set apart from the number of seats in the game. It limits
        // the fill: with 3 there is no room for a fourth player to even out two teams.
        uint32_t scenarioSeats;
        std::vector<PlayerType> seats;
        std::vector<uint32_t> teamsBefore;
        std::vector<PlayerType> typesAfter;
        std::vector<uint32_t> teamsAfter;
    };
    // Automatic mode adds computers until the teams can be even, not until the map is full: one
    // human and 2 teams need one computer, and three players need one more to make 2 against 2.
    // When the numbers stay uneven the first team gets the extra player, so four players in 3
    // teams are dealt 0, 0, 1, 2. Free for all uses the seat number as team, missing seats
    // included. Chosen teams are renumbered without gaps: 2, 2, 5 becomes 0, 0, 1.
    const Case cases[] = {
        {"auto, one human, 2 teams", TeamType::AutoTeams, 2, 4, {H, M, M, M}, {0, 0, 0, 0}, {H, A, M, M}, {0, 1, 0, 0}},
        {"auto, three players", TeamType::AutoTeams, 2, 4, {H, A, A, M}, {0, 0, 0, 0}, {H, A, A, A}, {0, 0, 1, 1}},
        {"auto, 3 teams of 4 players",
         TeamType::AutoTeams,
         3,
         4,
         {H, A, A, A},
         {0, 0, 0, 0},
         {H, A, A, A},
         {0, 0, 1, 2}},
        {"auto, no room to even out", TeamType::AutoTeams, 2, 3, {H, A, A}, {5, 5, 5}, {H, A, A}, {0, 0, 1}},
        // Dealing walks only the first (players + computers) seats, so a
        // computer behind an observer keeps the team it had.
        {"auto, observer in front", TeamType::AutoTeams, 2, 3, {H, O, M}, {0, 7, 4}, {H, O, A}, {0, 7, 4}},
        {"auto, scenario without seats", TeamType::AutoTeams, 2, 0, {H, M}, {3, 3}, {H, M}, {3, 3}},
        {"free for all", TeamType::FreeForAll, 2, 4, {H, M, A, A}, {1, 1, 1, 1}, {H, M, A, A}, {0, 1, 2, 3}},
        {"chosen teams compacted", TeamType::ChosenTeams, 2, 3, {H, A, A}, {2, 2, 5}, {H, A, A}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameInfo game;
        game.CopyScenarioInfo(MakeScenario("map", c.scenarioSeats));
        game.SetGameType(GameType::Skirmish);
        game.SetTeamType(c.mode, c.numTeams);
        game.SetRandomSeed(31337);
        // The seats have to exist before the loop can reset them, and each team is written after
        // its seat's reset so that AssignTeams starts from the values in the case.
        game.SetPlayerCount(static_cast<uint32_t>(c.seats.size()));
        for (uint32_t i = 0; i < c.seats.size(); ++i) {
            game.ResetPlayer(i, c.seats[i]);
            game.GetPlayer(i).team = c.teamsBefore[i];
        }
        game.AssignTeams();
        EXPECT_EQ(Types(game), c.typesAfter);
        EXPECT_EQ(Teams(game), c.teamsAfter);
        for (uint32_t i = 0; i < game.GetPlayerCount(); ++i) {
            const GameInfoPlayer& p = game.GetPlayer(i);
            // Looks at seats that turned from missing to computer during the call. They must be
            // playable at once, with a race already drawn and the ready flag set, as no person
            // will set it for them.
            if (c.seats[i] == M && p.type == A) {
                EXPECT_TRUE(p.randomRace);
                EXPECT_TRUE(p.ready);
                EXPECT_FALSE(p.race.empty());
            }
        }
    }
}

TEST_F(GameInfoTest, RandomTeamsAreBalancedAndRepeatable)
{
    // Builds the whole game from nothing but the seed, so two calls with equal seeds stand for two
    // machines that received the same description.
    auto make = [&](uint32_t seed) {
        GameInfo game;
        game.CopyScenarioInfo(MakeScenario("six", 6));
        game.SetGameType(GameType::Skirmish);
        game.SetTeamType(TeamType::RandomTeams, 3);
        game.SetRandomSeed(seed);
        // Four players cannot be split evenly into 3 teams, so both missing seats have to be
        // filled, which gives six players and two per team.
        SetSeats(game, {H, A, A, A, M, M});
        game.AssignTeams();
        return game;
    };
    for (uint32_t seed : {1u, 2u, 77u, 0xFFFFFFFFu}) {
        const GameInfo a = make(seed);
        const GameInfo b = make(seed);
        EXPECT_EQ(Teams(a), Teams(b));
        std::vector<uint32_t> perTeam(3, 0);
        for (uint32_t i = 0; i < a.GetPlayerCount(); ++i) {
            EXPECT_TRUE(a.GetPlayerConst(i).IsPlayer());
            // Guards the index into perTeam, which has three entries.
            ASSERT_LT(a.GetPlayerConst(i).team, 3u);
            ++perTeam[a.GetPlayerConst(i).team];
        }
        EXPECT_EQ(perTeam, (std::vector<uint32_t>{2, 2, 2}));
        // Seat 4 began as missing, so its race was drawn during AssignTeams and has to repeat
        // along with the teams.
        EXPECT_EQ(a.GetPlayerConst(4).race, b.GetPlayerConst(4).race);
    }
}

TEST_F(GameInfoTest, ComputerRacesAvoidExcludedOnesUnlessAllAre)
{
    GameInfo game;
    game.CopyScenarioInfo(MakeScenario("eight", 8));
    // Eight teams on eight seats with a single human force all seven other seats to be filled,
    // which gives seven race draws per seed.
    game.SetTeamType(TeamType::AutoTeams, 8);
    for (uint32_t seed = 0; seed < 5; ++seed) {
        SetSeats(game, {H, M, M, M, M, M, M, M});
        game.SetRandomSeed(seed);
        // The numbers are indices into the list of races. Of the three races, leaving out 0 and 2
        // allows just "march", whatever the seed.
        game.FillAndDealTeams({0, 2});
        for (uint32_t i = 1; i < 8; ++i) EXPECT_EQ(game.GetPlayer(i).race, "march");
    }
    SetSeats(game, {H, M, M, M});
    db::CaptureSink capture;
    game.FillAndDealTeams({0, 1, 2}); // every race excluded: must still end
    EXPECT_TRUE(capture.Contains("GAMEINFO -- every race is excluded; computers take any race"));
    EXPECT_EQ(game.CountPlayersOfType(A), 3u);

    services.rules.races.clear(); // no races at all
    SetSeats(game, {H, M, M, M});
    // Seats are still filled when there is no race to give; the number of computers does not
    // depend on the race list.
    game.FillAndDealTeams({});
    EXPECT_EQ(game.CountPlayersOfType(A), 3u);
    EXPECT_EQ(game.GetPlayer(1).race, "");
}

TEST_F(GameInfoTest, RandomRacePicksFromFixedSeeds)
{
    GameInfo game;
    game.SetRandomSeed(2024);
    SetSeats(game, {H, A});
    // Carries the seat's random order from one game to the next. A fresh state takes its seed from
    // the game at the first pick and keeps it, which is why changing the game's seed further down
    // does not start a new order.
    SlotRandomState state;
    game.PickRandomRace(state, 1);
    const std::string first = game.GetPlayer(1).race;
    EXPECT_TRUE(game.GetPlayer(1).randomRace);
    EXPECT_EQ(state.index, 255u); // seat 1 starts 255 draws in
    EXPECT_EQ(state.seed, 2024u);

    // Another machine with the same description and state.
    GameInfo other;
    other.SetRandomSeed(2024);
    SetSeats(other, {H, A});
    // A state of its own, so that nothing but the seed links the two games.
    SlotRandomState otherState;
    other.PickRandomRace(otherState, 1);
    EXPECT_EQ(other.GetPlayer(1).race, first);

    // The next game of the seat plays the next race of the same order, even
    // when the description's seed changed.
    game.AdvanceRandomRaceState(state, 1);
    EXPECT_EQ(state.count, 1);
    game.SetRandomSeed(1);
    game.PickRandomRace(state, 1);
    EXPECT_NE(game.GetPlayer(1).race, first);

    // Three races: the count wraps to 0 after the last.
    state.count = 2;
    game.AdvanceRandomRaceState(state, 1);
    EXPECT_EQ(state.count, 0);
    // A seat whose race was chosen by hand does not use up a turn, so the count stays where it is.
    game.GetPlayer(1).randomRace = false;
    game.AdvanceRandomRaceState(state, 1);
    EXPECT_EQ(state.count, 0);

    // A state from a mod with more races, and a mod without races, end.
    db::CaptureSink capture;
    // Valid counts for three races are 0 to 2. The pick warns and returns instead of searching on.
    state.count = 7;
    game.PickRandomRace(state, 1);
    EXPECT_TRUE(capture.Contains("GAMEINFO -- random race count 7 out of range for 3 races"));
    services.rules.races.clear();
    // With no races to choose from, both kinds of pick leave the seat's race as it was.
    game.GetPlayer(1).race = "kept";
    game.PickRandomRace(state, 1);
    game.PickRandomRaceUnseeded(1);
    EXPECT_EQ(game.GetPlayer(1).race, "kept");
    // The game has two seats, so 2 is the first index out of range.
    EXPECT_THROW(game.PickRandomRace(state, 2), db::FatalError);
}

TEST_F(GameInfoTest, TeamColoursAreHandedOutOncePerRace)
{
    // Two presets for three seats of this race, so that the third pick finds both taken.
    services.presets["herd"] = {u"Red", u"Blue"};
    GameInfo game;
    SetSeats(game, {H, A, A, R});
    game.GetPlayer(3).race = "march";
    // Each pick looks at what the other seats already hold, so the results depend on the order of
    // these calls.
    game.PickTeamColour(0, false);
    EXPECT_EQ(ForceOf(game.GetPlayer(0).teamColour), u"Red");
    game.PickTeamColour(1, false);
    EXPECT_EQ(ForceOf(game.GetPlayer(1).teamColour), u"Blue");
    game.PickTeamColour(2, false); // all held: the first again
    EXPECT_EQ(ForceOf(game.GetPlayer(2).teamColour), u"Red");
    game.PickTeamColour(3, false); // a race without presets
    // No presets for the race means no colour object at all, so callers have to expect null.
    EXPECT_EQ(game.GetPlayer(3).teamColour, nullptr);

    // Shuffled picks are repeatable from the seed.
    game.SetRandomSeed(5);
    game.PickTeamColour(0, true);
    const std::u16string shuffled = ForceOf(game.GetPlayer(0).teamColour);
    // The seat already holds a colour from the first shuffled pick, and that must not change the
    // result of the second.
    game.PickTeamColour(0, true);
    EXPECT_EQ(ForceOf(game.GetPlayer(0).teamColour), shuffled);
}

TEST_F(GameInfoTest, ComputerNamesOnlyOutsideMissions)
{
    GameInfo game;
    SetSeats(game, {H, A, PlayerType::RemoteAI, A});
    game.SetGameType(GameType::SinglePlayer);
    // In a single-player game the call changes nothing, so the computer keeps the name it was set
    // up with.
    game.NameComputerPlayers();
    EXPECT_EQ(game.GetPlayer(1).name, u"P1");
    game.SetGameType(GameType::Multi);
    game.NameComputerPlayers();
    EXPECT_EQ(game.GetPlayer(1).name, u"Computer 1");
    // Local and remote computers share one run of numbers, and the human in seat 0 is not renamed.
    EXPECT_EQ(game.GetPlayer(2).name, u"Computer 2");
    EXPECT_EQ(game.GetPlayer(3).name, u"Computer 3");
    EXPECT_EQ(game.GetPlayer(0).name, u"P0");
}
