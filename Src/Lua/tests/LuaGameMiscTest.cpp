// The game-misc library against a running game object, a game description
// and a player profile of the test's own.
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "Engine/File/FilePath.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaConfigSave.h"
#include "Engine/Sim/EntityBlueprintFactory.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Src/GameObj/GameObj.h"
#include "Src/GameObj/tests/RecordingApplication.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/PlayerProfile.h"
#include "Src/Lua/ScriptLibraries.h"

namespace {

// Hands the library whatever description the test has set. The default null stands for an
// application without one.
class MiscApplication final : public RecordingApplication {
public:
    GameInfo* GetAppGameInfo() override { return gameInfo; }
    GameInfo* gameInfo = nullptr;
};

// Builds a two-player game in memory and registers the library in the world's own script state.
// Players, world and game description are tied by id: 1000 is world index 0 and slot 0, 1001 is
// index 1 and slot 1.
class GameMiscTest : public ::testing::Test {
protected:
    GameMiscTest()
    {
        world.AddPlayer(std::make_unique<Player>(1000));
        world.AddPlayer(std::make_unique<Player>(1001));
        // The game only borrows the fixture's world, through a reference to its internal pointer.
        game.GetWorldUnchecked() = &world;
        app.runningGame = &game;
        info.SetPlayerCount(2);
        info.GetPlayer(0).simPlayerId = 1000;
        info.GetPlayer(1).simPlayerId = 1001;
        app.gameInfo = &info;
        // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(state().RegisterLibrary("game_misc"));
    }
    ~GameMiscTest() override
    {
        state().DeRegisterLibrary("game_misc");
        // The world is declared last and so destroyed first. The game's pointer is cleared here so
        // that it does not outlive the world it refers to.
        game.GetWorldUnchecked() = nullptr;
    }

    LuaConfig& state() { return world.GetZarv().GetState(); }
    // Runs the line; "" when it ran, else its error.
    std::string Run(const std::string& line)
    {
        // An empty result means success, so a test can compare one string for both outcomes.
        return state().RunString(line.c_str(), false) ? std::string() : state().GetLastError();
    }

    TempWorkingFolder folder{"gamemisc"};
    ScriptLibraries libraries;
    MiscApplication app;
    GameObj game{GameObj::NoStartUpSteps{}};
    GameInfo info;
    World world;
};

// The id query answers -1 when there is no running game or no local player, while the index query
// raises an error in the same cases.
TEST_F(GameMiscTest, TheLocalPlayerIsFoundByIdAndIndex)
{
    Player stranger(7);
    struct Case {
        const char* name;
        Player* local;
        bool running;
        double id;
        const char* index; // the index, or the error
    };
    // A local player outside the world gets the index one past the last: with players at 0 and 1,
    // the stranger gets 2 and no error.
    const Case cases[] = {
        {"no running game", nullptr, false, -1, "Could not find local player"},
        {"no local player", nullptr, true, -1, "Could not find local player"},
        {"the second player", world.GetPlayerFromID(1001), true, 1001, "1"},
        {"the first player", world.GetPlayerFromID(1000), true, 1000, "0"},
        {"a player of no world slot", &stranger, true, 7, "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.runningGame = c.running ? &game : nullptr;
        game.SetLocalPlayer(c.local);
        ASSERT_EQ(Run("id = Misc_GetLocalPlayerID()"), "");
        EXPECT_EQ(state().GetNumber("id"), c.id);
        const std::string error = Run("index = Tut_GetLocalPlayerIndex()");
        if (error.empty()) {
            EXPECT_EQ(state().GetNumber("index"), std::stod(c.index));
        } else {
            EXPECT_EQ(error, c.index);
        }
    }
    // The stranger lives on this function's stack and the game outlives it, so the pointer is
    // dropped before returning.
    game.SetLocalPlayer(nullptr);
}

TEST_F(GameMiscTest, ProfileVariablesNeedAProfileAndStayTextInItsFile)
{
    // No profile manager exists yet, and both functions must report that as a script error.
    EXPECT_EQ(Run("PlayerProfile_SetVar('a', 'b')"), "There is no current profile selected");
    EXPECT_EQ(Run("PlayerProfile_GetVar('a')"), "There is no current profile selected");

    CreatePlayerProfileMan();
    PlayerProfileMan& profiles = *GetPlayerProfileMan();
    ASSERT_TRUE(profiles.CreateProfile(u"Tester"));
    ASSERT_TRUE(profiles.SetCurrentProfile(&profiles.GetProfileEntry(0)));

    // Keys and values that would be code if the file took them as written.
    const char* const hostile[][2] = {
        {"plain", "value"},
        {"x\"] = os.exit(1) --", "\"; os.exit(1); x = \""},
        {"end", "]] os.exit(1) --[["},
        {"line\nbreak", "tab\tand\\backslash\r\n"},
        {"1", "numeric name"},
        {"", "empty name"},
        {"\xff\xfe", "\x01\x7f\x80 bytes"},
    };
    for (const auto& pair : hostile) {
        SCOPED_TRACE(pair[0]);
        // Key and value enter as globals, not pasted into the script line, so quotes, line breaks
        // and raw bytes reach the function unchanged.
        state().SetString("k", pair[0]);
        state().SetString("v", pair[1]);
        ASSERT_EQ(Run("PlayerProfile_SetVar(k, v)  back = PlayerProfile_GetVar(k)"), "");
        std::string back;
        ASSERT_TRUE(state().GetString("back", back));
        EXPECT_EQ(back, pair[1]);
    }

    // The saved file reads back, as data, to the same texts and nothing else.
    LuaConfig reread("reread");
    // Nothing here asks for a save, so the file must already have been written by the SetVar
    // calls. A separate state loads it, so the values cannot come from the live profile.
    ASSERT_TRUE(LuaConfigSave::LoadLua(reread, "globalplayer:playercfg.lua"));
    ASSERT_TRUE(reread.PushTable("CustomZarvVars"));
    size_t count = 0;
    // Counting catches what the lookups below would miss, such as an extra entry made from a badly
    // quoted key. Seven pairs went in, so seven must come out.
    for (auto it = reread.IterateBegin(); it != reread.IterateEnd(); ++it) ++count;
    EXPECT_EQ(count, std::size(hostile));
    for (const auto& pair : hostile) {
        std::string text;
        EXPECT_TRUE(reread.GetString(pair[0], text)) << pair[0];
        EXPECT_EQ(text, pair[1]);
    }
    reread.PopTable();

    // A name never set reads empty and is stored so.
    ASSERT_EQ(Run("missing = PlayerProfile_GetVar('never')"), "");
    EXPECT_EQ(state().GetType("missing"), LuaConfig::TypeString);
    // An empty string converts to no number, so it reads as 0.
    EXPECT_EQ(state().GetNumber("missing"), 0);
    LuaConfig& config = profiles.GetCurrentProfile()->GetConfig();
    ASSERT_TRUE(config.PushTable("CustomZarvVars"));
    // Reading an unset name also writes it: the entry now exists as a string in the profile's
    // table, where it would otherwise be absent.
    EXPECT_EQ(config.GetType("never"), LuaConfig::TypeString);
    config.PopTable();
    // Each PushTable must be matched by a PopTable, in the library as well as here. A depth above
    // 0 would mean later reads look inside the wrong table.
    EXPECT_EQ(config.GetTableDepth(), 0u);
    // The manager is global and not part of the fixture, so it would otherwise carry over into the
    // next test.
    DestroyPlayerProfileMan();
}

TEST_F(GameMiscTest, TeamColoursAreForcedOnThePlayersSlot)
{
    Player* second = world.GetPlayerFromID(1001);
    struct Case {
        const char* line;
        const char* error; // "" when it runs
    };
    const Case cases[] = {
        {"Misc_PlayerTeamColor(1001, 'crimson')", ""},
        {"Misc_PlayerTeamColor(1002, 'crimson')",
         "Invalid parameter 1 in call to 'Misc_PlayerTeamColor': unknown expected"},
        {"Misc_PlayerTeamColor(1001, {})",
         "Invalid parameter 2 in call to 'Misc_PlayerTeamColor': const char* expected"},
        {"Misc_ForceAutoSwitchTeamColor(1001, 1)", ""},
        {"Misc_ForceAutoSwitchTeamColor(1001, 'yes')",
         "Invalid parameter 2 in call to 'Misc_ForceAutoSwitchTeamColor': bool expected"},
    };
    // The refused lines must leave no trace: the checks after the loop still find the colour and
    // the switch set by the two lines that ran. For the switch, the number 1 is accepted as a bool
    // but a string is not.
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.line), c.error) << c.line;
    }
    EXPECT_EQ(info.GetPlayer(1).armyName, "crimson");
    EXPECT_EQ(info.GetPlayer(0).armyName, "");
    EXPECT_TRUE(second->GetAutoSwitchTeamColour());
    ASSERT_EQ(Run("Misc_ForceAutoSwitchTeamColor(1001, false)"), "");
    EXPECT_FALSE(second->GetAutoSwitchTeamColour());

    // A player without a slot, or no description at all: the script's error.
    info.GetPlayer(1).simPlayerId = 55;
    EXPECT_EQ(Run("Misc_PlayerTeamColor(1001, 'azure')"), "Player's team colour couldn't be forced 'azure'");
    app.gameInfo = nullptr;
    EXPECT_EQ(Run("Misc_PlayerTeamColor(1000, 'azure')"), "Player's team colour couldn't be forced 'azure'");
    EXPECT_EQ(info.GetPlayer(0).armyName, "");
}

// Entries are applied one at a time as the table is read, with no rollback: an error stops the
// call but keeps what came before it.
TEST_F(GameMiscTest, PrecacheExclusionsApplyUpToTheFirstBadEntry)
{
    ASSERT_TRUE(FilePath::AddAlias("data", "test", 1, FilePathHD::Create(folder.Path().string().c_str(), 1)));
    // Scripts name a blueprint by its file name without the extension, while the player's
    // exclusions hold its id: scout is 5 and warrior is 6.
    folder.Write("scout.mgd", "blueprint = { id = 5 }");
    folder.Write("warrior.mgd", "blueprint = { id = 6 }");
    EntityBlueprintFactory& factory = *EntityBlueprintFactory::Instance();
    ASSERT_NE(factory.LoadBlueprint("Data:scout.mgd"), nullptr);
    ASSERT_NE(factory.LoadBlueprint("Data:warrior.mgd"), nullptr);
    Player& first = *world.GetPlayerFromID(1000);
    Player& second = *world.GetPlayerFromID(1001);

    // The middle entry is the number 5. Although that is scout's id, entries must be names, so the
    // call stops there and warrior is not reached.
    EXPECT_EQ(Run("Player_DoNotPrecache(1000, {'scout', 5, 'warrior'})"), "Player_DoNotPrecache: Invalid EBPs table!");
    EXPECT_TRUE(first.IsPrecacheExcluded(5)) << "the entry before the bad one was applied";
    EXPECT_FALSE(first.IsPrecacheExcluded(6));
    EXPECT_EQ(Run("Player_DoNotPrecache(1001, {'nothing'})"), "Player_DoNotPrecache: EBP 'nothing' does not exist!");
    // Entries under a named key count like listed ones, so both 5 and 6 end up excluded.
    EXPECT_EQ(Run("Player_DoNotPrecache(1001, {'warrior', named = 'scout'})"), "");
    EXPECT_EQ(second.GetPrecacheExclusions(), (std::set<uint32_t>{5, 6}));
    EXPECT_EQ(Run("Player_DoNotPrecache(1001, 'scout')"),
              "Invalid parameter 2 in call to 'Player_DoNotPrecache': LuaConfig::RefTable expected");
    EXPECT_EQ(state().GetTableDepth(), 0u) << "the table is left on every path";
    // The blueprint factory and the aliases are shared by the whole program, so they are emptied
    // here to keep these files out of later tests.
    factory.Clear();
    FilePath::RemoveAllAliases();
}

} // namespace
