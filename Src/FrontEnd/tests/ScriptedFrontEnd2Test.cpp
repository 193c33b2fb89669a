/*
 * Runs ScriptedFrontEnd2 on small Lua scripts and checks the quit codes, trace lines and game
 * settings that come out. A test writes a script, calls Begin with a start mode (1 plays a new
 * game, 2 follows a game that ended, 3 and 5 take up a saved game or a recording, 6 just loads),
 * and then Update, which hands a pending code to the application. ScriptApp notes what it was
 * asked to do in counters and lists, and the capture sink holds the trace, from which Printed
 * picks the script's own output. One fixture works without game data; the other has the sample
 * mod, so that games can really be set up and started.
 */
#include "Src/FrontEnd/ScriptedFrontEnd2.h"

#include "Engine/Plat/Window.h"
#include "Engine/Script/GlobalLua.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Src/GameObj/GameMsgSyncCommand.h"
#include "Src/GameObj/GameRecorder.h"
#include "Src/GameSetup/GameEndState.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/PlayerProfile.h"
#include "Src/Lua/DevConsole.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "Src/GameObj/tests/RecordingApplication.h"
#include "Src/GameObj/tests/SkirmishRig.h"
#include "Src/FrontEnd/tests/SampleModFrontEndTest.h"
#include "Src/GameSetup/tests/ModTestFixture.h"

namespace {

// The application as the scripted front end sees it: its game description,
// recorder, end state and slot random states, a lobby it creates on demand
// and the recordings it is asked to keep.
class ScriptApp : public RecordingApplication {
public:
    // The getters hand out the addresses of public members, so a test changes what the front end
    // sees by writing to app.info, app.recorder or app.end between two calls.
    GameInfo* GetAppGameInfo() override { return &info; }
    GameRecorder* GetAppGameRecorder() override { return &recorder; }
    GameEndState* GetAppGameEndState() override { return &end; }
    // Slots 0 to 7 have a state; -1 or 8 gives null instead of reading past the array. The bound 8
    // here and the size of slotStates must change together.
    SlotRandomState* GetAppSlotRandomState(int32_t slot) override
    {
        return slot >= 0 && slot < 8 ? &slotStates[static_cast<size_t>(slot)] : nullptr;
    }
    void UnloadMod() override { ++unloadModCalls; }
    // The old lobby is held in a local until the end of the call, so it is destroyed after both
    // ownLobby and the plain pointer lobby have moved on to the new one. Assigning straight to
    // ownLobby would destroy it while lobby still pointed at it.
    void CreateLobby(int32_t kind) override
    {
        std::unique_ptr<Lobby> previous = std::move(ownLobby);
        ownLobby = makeLobby ? makeLobby(kind) : Lobby::Create(kind);
        lobby = ownLobby.get();
        lobbyKinds.push_back(kind);
    }
    // Gives back an empty path whatever happens. A refusal leaves keptRecordings untouched, so
    // that list holds the titles of successful calls alone.
    bool SaveLastRecording(const char16_t* title, const char* source, char* outPath) override
    {
        (void)source;
        outPath[0] = '\0';
        if (!canKeepRecordings) return false;
        keptRecordings.emplace_back(title);
        return true;
    }

    GameInfo info;
    GameRecorder recorder;
    GameEndState end;
    std::array<SlotRandomState, 8> slotStates{};
    int unloadModCalls = 0;
    // Left empty, CreateLobby makes a real lobby of the kind asked for; a test sets it to put a
    // failing lobby in that place.
    std::function<std::unique_ptr<Lobby>(int32_t)> makeLobby;
    std::unique_ptr<Lobby> ownLobby;
    // One entry per CreateLobby call, in order. An empty list therefore proves that a script call
    // was refused before it opened a lobby.
    std::vector<int32_t> lobbyKinds;
    std::vector<std::u16string> keptRecordings;
    bool canKeepRecordings = true;
};

// A lobby whose system reports itself unavailable (result 2) on every tick.
class UnavailableLobby final : public Lobby {
public:
    int32_t GetType() const override { return kLAN; }
    void HandleInputEvent(const LobbyInputEvent& event) override
    {
        // The result is posted before the base class handles the same event, and the event is
        // still passed on, so apart from the bad news the lobby thinks as usual.
        if (event.GetCode() == LIE_Think) PostOutputEvent(LobbyOutputEvent_LobbySystemConnectionResult(2));
        Lobby::HandleInputEvent(event);
    }
};

// The profile manager is made in the constructor's body, after the members below exist, and
// destroyed in the destructor's body, before they go. The folder, the application and the log thus
// outlive it on both ends.
class ScriptedFrontEnd : public ::testing::Test {
protected:
    ScriptedFrontEnd()
    {
        // The wait loops of the lobby calls sleep through this hook. With one that does nothing,
        // tests that wait for a host or a session do not spend their time sleeping.
        Plat::Window::SetSleepHook([](uint32_t) {});
        CreatePlayerProfileMan();
    }
    ~ScriptedFrontEnd() override
    {
        DestroyPlayerProfileMan();
        // The hook is global to the process: left in place, it would carry over into whatever test
        // runs next.
        Plat::Window::SetSleepHook(nullptr);
    }

    // Each call uses the same file name, so the latest script replaces the one before. A test that
    // loops over scripts must be done with one front end's Begin before it writes the next script.
    // The returned path is also what the trace lines print.
    std::string WriteScript(const std::string& text)
    {
        m_folder.Write("frontend.lua", text);
        return m_folder.File("frontend.lua");
    }

    // Lines the script printed (without the trace prefix).
    std::vector<std::string> Printed() const
    {
        // The script's print and an error that ends one of its functions are traced with the same
        // prefix, so both turn up here. A test that lets a phase function raise must count one
        // more line than the script printed.
        std::vector<std::string> lines;
        for (const std::string& line : LinesStarting(log, "SFE -- (script error) "))
            lines.push_back(line.substr(std::string("SFE -- (script error) ").size()));
        return lines;
    }

    // Declared first, so it is made before the application and the log and destroyed after them.
    TempWorkingFolder m_folder{"sfe"};
    ScriptApp app;
    db::CaptureSink log;
};

TEST_F(ScriptedFrontEnd, QuitCodesOfTheStartPhases)
{
    struct Case {
        const char* name;
        const char* script; // null: no script file
        bool modLoads;
        int32_t quitCode;
    };
    // The rows follow the order of the checks: the mod is loaded first (a good script still gives
    // 4), then the script is read and compiled (-2), SCRIPT_Before is found and run (-4), its
    // answer is read (-5), and last a game must have been set up (-7). Returning nothing counts as
    // a failure of the function, -4, not as a no. A returned 0 counts as a no, although plain Lua
    // takes 0 for true.
    const Case cases[] = {
        {"mod does not load", "function SCRIPT_Before() return true end", false, 4},
        {"script missing", nullptr, true, -2},
        {"script does not compile", "function SCRIPT_Before( return", true, -2},
        {"SCRIPT_Before missing", "x = 1", true, -4},
        {"SCRIPT_Before raises", "function SCRIPT_Before() error('no') end", true, -4},
        {"SCRIPT_Before returns nothing", "function SCRIPT_Before() end", true, -4},
        {"SCRIPT_Before says no", "function SCRIPT_Before() return false end", true, -5},
        {"SCRIPT_Before returns 0", "function SCRIPT_Before() return 0 end", true, -5},
        {"no game set up", "function SCRIPT_Before() return true end", true, -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One application serves all the rows, so codes of the row before must go or the
        // one-element comparison below fails.
        app.quitCodes.clear();
        app.loadModResult = c.modLoads;
        const std::string path = c.script ? WriteScript(c.script) : "/nonexistent/gravetide/sfe.lua";
        ScriptedFrontEnd2Factory factory(path.c_str());
        std::unique_ptr<FrontEnd> fe = factory.Create();
        EXPECT_FALSE(fe->Begin(1, nullptr));
        EXPECT_TRUE(app.quitCodes.empty()); // the quit happens at the next update
        fe->Update(true, 0.016f);
        EXPECT_EQ(app.quitCodes, (std::vector<int32_t>{c.quitCode}));
    }
}

// A script that plays no game (the online walk) ends the run with 0 through
// Quit, but only when SCRIPT_Before goes on to succeed.
TEST_F(ScriptedFrontEnd, QuitInSCRIPT_BeforeEndsTheRunWithZeroAndNoGame)
{
    struct Case {
        const char* name;
        const char* script;
        bool begun;
        int32_t quitCode;
    };
    // Quit takes the place of a game: true without a game set up would give -7, but after Quit it
    // gives 0 and Begin succeeds. It does not cover up a bad ending, as the refusal's -5 and the
    // error's -4 both win over its 0.
    const Case cases[] = {
        {"quit and true", "function SCRIPT_Before() Quit() return true end", true, 0},
        {"quit and false", "function SCRIPT_Before() Quit() return false end", false, -5},
        {"quit then an error", "function SCRIPT_Before() Quit() error('no') end", false, -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.quitCodes.clear();
        ScriptedFrontEnd2 fe(WriteScript(c.script));
        EXPECT_EQ(fe.Begin(1, nullptr), c.begun);
        EXPECT_TRUE(app.quitCodes.empty());
        fe.Update(true, 0.016f);
        EXPECT_EQ(app.quitCodes, (std::vector<int32_t>{c.quitCode}));
        EXPECT_EQ(fe.GetExitCode(), c.quitCode);
    }
}

// The online service lists and finds matches by the game's version
// record: the scripted front end sets it once its mod is loaded, before
// the script can host or look for a match, as the menus do.
TEST_F(ScriptedFrontEnd, TheVersionRecordIsSetOnceTheModIsLoadedBeforeTheScriptRuns)
{
    app.loadModResult = false;
    {
        // The inner scope destroys this front end before the second one is built, so the two do
        // not exist side by side on one application.
        ScriptedFrontEnd2 fe(WriteScript("function SCRIPT_Before() return false end"));
        EXPECT_FALSE(fe.Begin(1, nullptr));
    }
    EXPECT_EQ(app.versionChecksumCalls, 0) << "no mod: no record";
    app.loadModResult = true;
    ScriptedFrontEnd2 fe(WriteScript("function SCRIPT_Before() return false end"));
    EXPECT_FALSE(fe.Begin(1, nullptr));
    // The count runs over both front ends: 0 from the failed load plus 1 from this one. Its script
    // refuses the game, and the record is set all the same.
    EXPECT_EQ(app.versionChecksumCalls, 1);
}

TEST_F(ScriptedFrontEnd, AfterAGameTheScriptDecidesWhetherToQuit)
{
    const std::string path = WriteScript("function SCRIPT_After() return false end");
    ScriptedFrontEnd2 fe(path);
    // Begin returns true although the run is about to end: the result says that the phase went
    // well, not that another game follows. The false from SCRIPT_After becomes a pending quit with
    // 0, which the next Update delivers.
    ASSERT_TRUE(fe.Begin(2, nullptr));
    EXPECT_EQ(fe.GetPhase(), ScriptedFrontEnd2::kAfter);
    fe.Update(true, 0.016f);
    EXPECT_EQ(app.quitCodes, (std::vector<int32_t>{0}));
}

TEST_F(ScriptedFrontEnd, EachFailureTracesItsReasonAndHandsItsCodeOn)
{
    struct Case {
        const char* name;
        const char* script; // null: no script file
        int32_t startMode;
        int32_t quitCode;
        std::string line; // "%s": the script path
    };
    // The code alone does not tell some failures apart, which is why the lines are checked too: a
    // file that cannot be opened and a script that raises while it loads both give -2. For
    // SCRIPT_After a string is no answer, so 'yes' is a failure with -16 rather than a yes.
    const Case cases[] = {
        {"script missing", nullptr, 1, -2, "SFE -- failed to open script '%s'"},
        {"script does not run", "error('broken')", 1, -2, "SFE -- failed to initialize"},
        {"SCRIPT_Before missing", "x = 1", 1, -4, "SFE -- 'SCRIPT_Before' failure (%s)"},
        {"no game set up", "function SCRIPT_Before() return true end", 1, -7,
         "SFE -- 'SCRIPT_Before' failed to properly setup game (%s)"},
        {"SCRIPT_After missing", "x = 1", 2, -16, "SFE -- 'SCRIPT_After' failure (%s)"},
        {"SCRIPT_After returns a string", "function SCRIPT_After() return 'yes' end", 2, -16,
         "SFE -- 'SCRIPT_After' failure (%s)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        app.quitCodes.clear();
        // No test writes missing.lua in the folder, so the path is well formed but opening it
        // fails.
        const std::string path = c.script ? WriteScript(c.script) : m_folder.File("missing.lua");
        ScriptedFrontEnd2 fe(path);
        EXPECT_FALSE(fe.Begin(c.startMode, nullptr));
        int32_t pending = 0;
        // The code can be read as pending straight after Begin, before the application hears of
        // it; Update then passes on the same number.
        EXPECT_TRUE(fe.GetPendingQuit(pending));
        EXPECT_EQ(pending, c.quitCode);
        fe.Update(true, 0.016f);
        EXPECT_EQ(app.quitCodes, (std::vector<int32_t>{c.quitCode}));
        std::string expected = c.line;
        if (const size_t at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, path);
        EXPECT_TRUE(log.Contains(expected)) << expected;
    }
}

TEST_F(ScriptedFrontEnd, TheScriptSeesTheListedLibrariesAndNothingMore)
{
    // SCRIPT_After is used because start mode 2 runs it at once, without a game having to be set
    // up first.
    const std::string path = WriteScript(R"(
        function SCRIPT_After()
            print(type(os), type(loadlib), type(package), type(require), type(dofile), type(loadstring))
            print(type(io), type(string.rep), type(math.floor), type(table.insert), type(Debugger_Traceback))
            print(GAMETYPE_Skirmish, GAMETYPE_Multi, PLAYERTYPE_Human, PLAYERTYPE_AI, PLAYERTYPE_Remote,
                  PLAYERTYPE_Observer, PLAYERTYPE_MissingObserver, PLAYERTYPE_Missing)
            print(type(SetGameSkirmishMP), type(SetScriptIndex), type(StartMultiplayer))
            return false
        end)");
    ScriptedFrontEnd2 fe(path);
    ASSERT_TRUE(fe.Begin(2, nullptr));
    // One print makes one line with its arguments joined by tabs, so four calls give four entries.
    // The third pins the numbers scripts see: game types 2 and 3, then player types 0, 1, 2, 4, 5
    // and 6 in the order printed. Later tests read the same numbers back, such as type 0 for the
    // human and 6 for a slot nobody has taken.
    EXPECT_EQ(Printed(),
              (std::vector<std::string>{"nil\tnil\tnil\tnil\tnil\tnil", "table\tfunction\tfunction\tfunction\tfunction",
                                        "2\t3\t0\t1\t2\t4\t5\t6", "function\tfunction\tfunction"}));
}

TEST_F(ScriptedFrontEnd, AnotherGameFollowsWhileSCRIPT_AfterSaysSo)
{
    // The counter is a global of the script. SCRIPT_After raises it to 1 and SCRIPT_Before then
    // prints "before 1", which shows that both phases run in one Lua state that is kept from game
    // to game.
    const std::string path = WriteScript(R"(
        games = 0
        function SCRIPT_Before() print("before " .. games) return false end
        function SCRIPT_After() games = games + 1 print("after " .. games) return true end)");
    ScriptedFrontEnd2 fe(path);
    ASSERT_TRUE(fe.Begin(2, nullptr)); // a game ended
    EXPECT_FALSE(fe.IsQuitPending());
    fe.Update(true, 0.016f); // SCRIPT_Before of the next game
    EXPECT_EQ(fe.GetPhase(), ScriptedFrontEnd2::kBefore);
    // The first Update runs SCRIPT_Before, whose refusal sets -5, but the application is told at
    // the Update after that. A failure found during an Update is thus delivered one pass later,
    // just as one found in Begin is.
    EXPECT_EQ(fe.GetExitCode(), -5);
    fe.Update(true, 0.016f);
    EXPECT_EQ(app.quitCodes, (std::vector<int32_t>{-5}));
    EXPECT_EQ(Printed(), (std::vector<std::string>{"after 1", "before 1"}));
}

TEST_F(ScriptedFrontEnd, StartModeSixOnlyLoadsTheModAndTheScript)
{
    // The body raises, so if this mode ran SCRIPT_Before, a quit with -4 would be pending at the
    // end of the test.
    const std::string path = WriteScript("function SCRIPT_Before() error('must not run') end");
    ScriptedFrontEnd2 fe(path);
    EXPECT_TRUE(fe.Begin(6, nullptr));
    EXPECT_EQ(app.loadModCalls, 1);
    EXPECT_EQ(fe.GetPhase(), ScriptedFrontEnd2::kReady);
    EXPECT_FALSE(fe.IsQuitPending());
}

TEST_F(ScriptedFrontEnd, AFailingStartOfThePhaseUnloadsTheModItLoaded)
{
    const std::string path = WriteScript("function SCRIPT_Before() return false end");
    ScriptedFrontEnd2 fe(path);
    EXPECT_FALSE(fe.Begin(1, nullptr));
    // Counted while the front end is still alive and before any Update, so the unloading is the
    // work of the failed Begin itself and not of the destructor.
    EXPECT_EQ(app.unloadModCalls, 1);
}

TEST_F(ScriptedFrontEnd, WithoutAnyProfileOneNamedScriptedFEIsMadeCurrent)
{
    // The script names no profile and the fixture's manager starts without one, so the name
    // printed is the one the front end made for itself.
    const std::string path = WriteScript("function SCRIPT_After() print(GetPlayerProfile()) return false end");
    ScriptedFrontEnd2 fe(path);
    ASSERT_TRUE(fe.Begin(2, nullptr));
    EXPECT_EQ(Printed(), (std::vector<std::string>{"ScriptedFE"}));
}

TEST_F(ScriptedFrontEnd, AProfileIsFoundWithoutRegardToCaseAndTakesOptions)
{
    // The profile made at the start is "ScriptedFE". Asking for "scriptedfe" finds it, and the
    // name printed back is the stored spelling, not the one the script used.
    const std::string path = WriteScript(R"(
        function SCRIPT_Before()
            SetPlayerProfile("scriptedfe")
            SetProfileOption("automatch_info", "players", 4)
            print(GetPlayerProfile())
            return false
        end)");
    ScriptedFrontEnd2 fe(path);
    EXPECT_FALSE(fe.Begin(1, nullptr));
    EXPECT_EQ(Printed(), (std::vector<std::string>{"ScriptedFE"}));
    LuaConfig& config = GetPlayerProfileMan()->GetCurrentProfile()->GetConfig();
    // The option lies in a table of the profile's configuration named by the first argument, so
    // the table has to be pushed before the key can be read and popped again afterwards.
    config.PushTable("automatch_info");
    EXPECT_EQ(config.GetNumber("players"), 4.0);
    config.PopTable();
}

TEST_F(ScriptedFrontEnd, TheScriptErrorTextIsCutToItsBuffer)
{
    // The message starts with 55 fixed characters, so its first 60 show five of the x's. Uncut it
    // would be 55 + 5000 + 1 = 5056 characters long; what arrives is 1023, which leaves 968 x's
    // and no closing quote.
    const std::string path = WriteScript(R"(
        function SCRIPT_Before()
            local ok, e = pcall(SetPlayerProfile, string.rep("x", 5000))
            print(#e, string.sub(e, 1, 60))
            return false
        end)");
    ScriptedFrontEnd2 fe(path);
    EXPECT_FALSE(fe.Begin(1, nullptr));
    EXPECT_EQ(Printed(),
              (std::vector<std::string>{"1023\tscripted front-end - requested profile doesn't exists 'xxxxx"}));
}

TEST_F(ScriptedFrontEnd, ArgumentsAndPhasesAreCheckedBeforeAFunctionRuns)
{
    // Each line runs in SCRIPT_Before through pcall; its error text is
    // printed.
    struct Case {
        const char* call;
        const char* error;
    };
    // The kind of an argument is checked before the phase: SetPlayerTeam(0, 1.5) complains of
    // parameter 2, while SetPlayerTeam(0, 1) gets as far as the phase error. Numbers written as
    // strings pass for integers, so '2' reaches the range check and 'x' does not. Option names
    // need exactly four characters: 'abc' and 'abcde' are invalid, 'abcd' is merely not found. The
    // row order matters to the comparison by index below.
    const Case cases[] = {
        {"SetPlayerTeam(0, 1.5)", "Invalid parameter 2 in call to 'SetPlayerTeam': int expected"},
        {"SetScriptIndex(-1)", "Invalid parameter 1 in call to 'SetScriptIndex': unsigned int expected"},
        {"SetGameMission(-1)", "Invalid parameter 1 in call to 'SetGameMission': unsigned long expected"},
        {"GetMPScenarioName('x')", "Invalid parameter 1 in call to 'GetMPScenarioName': int expected"},
        {"GetMPScenarioName('2')", "scripted front-end - invalid scenario index (2)"},
        {"SetFreeForAll()", "Invalid number of arguments in call to 'SetFreeForAll': 1 expected, 0 given"},
        {"SetFreeForAll({})", "Invalid parameter 1 in call to 'SetFreeForAll': bool expected"},
        {"SetAutoTeams('1', 1)", "scripted front-end - can't set auto-teams with a team count less than 2"},
        {"SetGameSkirmishMP(5)", "scripted front-end - invalid MP scenario (5)"},
        {"SetPlayerTeam(0, 1)", "scripted front-end - function can't be called in 'SCRIPT_Before'"},
        {"GetPlayerCount()", "scripted front-end - function can't be called in 'SCRIPT_Before'"},
        {"GetClientCount()", "scripted front-end - function can't be called in 'SCRIPT_Before'"},
        {"StartMultiplayer()", "scripted front-end - function can only be called in 'SCRIPT_Connect'"},
        {"GetGameOption('abc')", "scripted front-end - Invalid game option (abc)"},
        {"GetGameOption('abcde')", "scripted front-end - Invalid game option (abcde)"},
        {"GetGameOption('abcd')", "scripted front-end - game option not found or invalid (abcd)"},
        {"Record('')", "scripted front-end - invalid recorded game name ''"},
        {"SetPlayerProfile('nobody')", "scripted front-end - requested profile doesn't exists 'nobody'"},
        {"GetCampaignScenarioCount('none')", "scripted front-end - unknown campaign (none)"},
        {"SetGameJoin('', 5)", "scripted front-end - invalid session parameter"},
        {"SetGameJoin('game', 2)", "scripted front-end - invalid wait parameter (2)"},
        {"SetGameJoinIP('')", "scripted front-end - invalid ip parameter"},
        {"SetGameHost('x', '')", "scripted front-end - invalid session name ()"},
        {"SetGameHost('nowhere', 'game')", "scripted front-end - invalid scenario (nowhere)"},
        {"SetGamePlayback('nothing')", "scripted front-end - unable to find playback file (nothing)"},
        {"SetGameLoadMP('nothing')", "scripted front-end - invalid savegame (nothing)"},
        {"SetGameSinglePlayer('nothing')", "scripted front-end - invalid SP scenario (nothing)"},
        {"OnlineLogin('')", "scripted front-end - invalid account name ()"},
        {"OnlineLogin('walker')", "scripted front-end - no password file (-onlinePasswordFile)"},
        {"OnlineWaitForNotification(-1)", "scripted front-end - invalid wait (-1)"},
        {"OnlineSelectProfile('')", "scripted front-end - invalid profile name ()"},
        {"OnlineFindProfile('')", "scripted front-end - invalid profile name ()"},
        {"OnlineFindProfileName('12x')", "scripted front-end - invalid profile ID (12x)"},
        {"OnlineProfileMetadata('')", "scripted front-end - invalid profile ID ()"},
        {"OnlineAdvertise('', 'Ford', 2)", "scripted front-end - invalid match name ()"},
        {"OnlineAdvertise('Walk', 'Ford', 17)", "scripted front-end - invalid slots (17, 0 closed)"},
        {"OnlineUpdateAdvertisement('0', 'Walk', 'Ford', 2, 0)", "scripted front-end - invalid match ID (0)"},
        {"OnlineUpdateAdvertisement('5', 'Walk', 'Ford', 2, 2)", "scripted front-end - invalid slots (2, 2 closed)"},
        {"OnlineSetAdvertisementState('5', 2)", "scripted front-end - invalid match state (2)"},
        {"OnlineLeaveAdvertisement('5x')", "scripted front-end - invalid match ID (5x)"},
        {"OnlineListAdvertisements(0)", "scripted front-end - invalid wait (0)"},
        {"LanListGames(0)", "scripted front-end - invalid wait (0)"},
        {"OnlineObserveGame(0)", "scripted front-end - invalid wait (0)"},
        {"OnlineAcceptFriend(0)", "scripted front-end - invalid wait (0)"},
        {"OnlineAwaitFriendPresence(3, -2)", "scripted front-end - invalid wait (-2)"},
        {"OnlineJoinClan(0)", "scripted front-end - invalid wait (0)"},
        {"LobbyEnterRoom(1, 0)", "scripted front-end - invalid wait (0)"},
        {"LobbyFindGame('', 5)", "scripted front-end - invalid game name ()"},
        {"LobbyFindGame('Walk', 0)", "scripted front-end - invalid wait (0)"},
        {"LobbyPlayerStatistics('1', -1)", "scripted front-end - invalid wait (-1)"},
        {"OnlineStartAutomatch(5, 0, 60)", "scripted front-end - invalid match type (5)"},
        {"OnlineStartAutomatch(2, -1, 60)", "scripted front-end - invalid race (-1)"},
        {"OnlineAutomatchState(0)", "scripted front-end - invalid wait (0)"},
        {"OnlineStopAutomatch(-1)", "scripted front-end - invalid wait (-1)"},
    };
    // Each row becomes a line of its own. pcall keeps the error from ending SCRIPT_Before, and
    // select(2, ...) drops pcall's false so that just the error text is printed. A call that
    // raised nothing would leave no text to match its row.
    std::string script = "function SCRIPT_Before()\n";
    for (const Case& c : cases) {
        script += std::string("  print(select(2, pcall(function() ") + c.call + " end)))\n";
    }
    script += "  return false\nend\n";
    ScriptedFrontEnd2 fe(WriteScript(script));
    EXPECT_FALSE(fe.Begin(1, nullptr));
    const std::vector<std::string> printed = Printed();
    // Printed lines and rows are paired by index, so the counts must agree before the loop may
    // read them; a missing line would shift all the rows after it.
    ASSERT_EQ(printed.size(), std::size(cases));
    for (size_t i = 0; i < printed.size(); ++i) {
        SCOPED_TRACE(cases[i].call);
        EXPECT_EQ(printed[i], cases[i].error);
    }
    EXPECT_EQ(app.lobbyKinds, std::vector<int32_t>{}) << "no check may reach the lobby";
}

TEST_F(ScriptedFrontEnd, TheSettersOfTheGameTakeEffect)
{
    const std::string path = WriteScript(R"(
        function SCRIPT_Before()
            SetRandomSeed(1234)
            SetRandomVisualSeed(77)
            SetAutoTeams(true, 3)
            Record("Evening game")
            print(GetRandomSeed(), GetRandomVisualSeed())
            return false
        end)");
    ScriptedFrontEnd2 fe(path);
    // The script refuses the game, so no later phase runs, yet what its setters wrote stays in the
    // application's game info and in the front end, where it can be read.
    EXPECT_FALSE(fe.Begin(1, nullptr));
    EXPECT_EQ(Printed(), (std::vector<std::string>{"1234\t77"}));
    EXPECT_EQ(app.info.GetRandomSeed(), 1234u);
    EXPECT_EQ(app.info.GetTeamType(), TeamType::AutoTeams);
    EXPECT_EQ(app.info.GetNumTeams(), 3u);
    EXPECT_EQ(fe.GetRecordName(), "Evening game");
}

TEST_F(ScriptedFrontEnd, ARecordedGameIsKeptUnderItsTitleAfterTheGame)
{
    const std::string path = WriteScript(R"(
        function SCRIPT_Before() Record("Evening game") return false end
        function SCRIPT_After() return false end)");
    ScriptedFrontEnd2 fe(path);
    // Begin fails here with the script's refusal, but the title given to Record stays with the
    // front end. That is why the same object must be used for the start mode 2 below.
    EXPECT_FALSE(fe.Begin(1, nullptr));
    app.end.SetRecordingAvailable(true);
    ASSERT_TRUE(fe.Begin(2, nullptr));
    EXPECT_EQ(app.keptRecordings, std::vector<std::u16string>{u"Evening game"});
    // The title is cleared once the recording has been kept. With nothing left to keep, the second
    // Begin adds no entry, although the end state still says that a recording is available.
    EXPECT_EQ(fe.GetRecordName(), "");
    ASSERT_TRUE(fe.Begin(2, nullptr)); // nothing more to keep
    EXPECT_EQ(app.keptRecordings.size(), 1u);
}

// The run's exit code says how the game ended: 0 only for a game played to
// its end and recorded when the script asked for it.
TEST_F(ScriptedFrontEnd, EachEndingOfAGameHasItsLineAndExitCode)
{
    struct Case {
        const char* what;
        int32_t endCode;
        const char* playbackFile;
        bool record;                    // the script asked to Record("Evening game")
        bool recordingAvailable;        // the game left a recording
        bool canKeep;                   // the application keeps it
        std::vector<std::string> lines; // "%s": the script path
        int32_t exitCode;
    };
    const std::string sync = "SFE -- the game did not end as asked: a sync error stopped the game (%s)";
    // End codes map to exit codes in groups: 4 and 8 both give -26, 5 and 9 both give -27. End
    // code 1 depends on the playback file: 0 for a replay, -29 for a game that was being played. A
    // recording that was asked for but not written or not kept turns a good ending into -21. When
    // the game itself went wrong its own code wins, so the unrecorded sync error gives -24 but
    // traces both lines.
    const Case cases[] = {
        {"game over", 2, "", false, false, true, {}, 0},
        {"a replay to the end of its recording", 1, "playback:x.rec", false, false, true, {}, 0},
        {"game over, recorded and kept", 2, "", true, true, true, {}, 0},
        {"sync error", 7, "", false, false, true, {sync}, -24},
        {"aborted",
         3,
         "",
         false,
         false,
         true,
         {"SFE -- the game did not end as asked: the game was aborted (%s)"},
         -25},
        {"connection lost",
         4,
         "",
         false,
         false,
         true,
         {"SFE -- the game did not end as asked: the connection to the other players was lost (%s)"},
         -26},
        {"connection lost while loading",
         8,
         "",
         false,
         false,
         true,
         {"SFE -- the game did not end as asked: the connection to the other players was lost (%s)"},
         -26},
        {"lobby lost",
         5,
         "",
         false,
         false,
         true,
         {"SFE -- the game did not end as asked: the connection to the lobby was lost (%s)"},
         -27},
        {"lobby lost while loading",
         9,
         "",
         false,
         false,
         true,
         {"SFE -- the game did not end as asked: the connection to the lobby was lost (%s)"},
         -27},
        {"kicked",
         6,
         "",
         false,
         false,
         true,
         {"SFE -- the game did not end as asked: the local player was kicked from the game (%s)"},
         -28},
        {"stopped before its end",
         1,
         "",
         false,
         false,
         true,
         {"SFE -- the game did not end as asked: the game ended before its end (%s)"},
         -29},
        {"recording not written",
         2,
         "",
         true,
         false,
         true,
         {"SFE -- the recording 'Evening game' could not be written (%s)"},
         -21},
        {"recording not kept",
         2,
         "",
         true,
         true,
         false,
         {"SFE -- could not keep the recording of 'Evening game'"},
         -21},
        {"sync error, unrecorded",
         7,
         "",
         true,
         false,
         true,
         {sync, "SFE -- the game was not recorded as 'Evening game' (%s)"},
         -24},
    };
    const std::string path = WriteScript(R"(
        function SCRIPT_Before() Record("Evening game") return false end
        function SCRIPT_After() return false end)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new front end for each row, because the first bad code of a run sticks to it and would
        // hide the code of the next row.
        ScriptedFrontEnd2 fe(path);
        // This Begin is there to run Record, which leaves the title with the front end. Its
        // refusal would end the run with -5, but the code delivered after the start mode 2 is the
        // one that judges the ended game.
        if (c.record) {
            EXPECT_FALSE(fe.Begin(1, nullptr));
        }
        // Cleared after the first Begin, so that neither the lines nor the codes of that refusal
        // are counted with those of the ending.
        log.Clear();
        app.quitCodes.clear();
        app.end.reason = c.endCode;
        app.end.SetRecordingAvailable(c.recordingAvailable);
        app.canKeepRecordings = c.canKeep;
        app.info.SetPlaybackFile(c.playbackFile);
        ASSERT_TRUE(fe.Begin(2, nullptr));
        fe.Update(true, 0.016f);
        EXPECT_EQ(app.quitCodes, std::vector<int32_t>{c.exitCode});
        std::vector<std::string> expected;
        for (std::string line : c.lines) {
            if (const size_t at = line.find("%s"); at != std::string::npos) line.replace(at, 2, path);
            expected.push_back(line);
        }
        // Two passes with two prefixes: lines about the game or the recording come first, the one
        // about keeping it is appended. A row's expected lines must be listed in that order,
        // whatever their order in the log.
        std::vector<std::string> traced = LinesStarting(log, "SFE -- the ");
        for (const std::string& line : LinesStarting(log, "SFE -- could not keep")) traced.push_back(line);
        EXPECT_EQ(traced, expected);
    }
}

TEST_F(ScriptedFrontEnd, AGameThatFailedToStartEndsTheRunWithANonZeroCode)
{
    // The script asks for another game, yet end code 11 ends the run with -14: after a game that
    // failed to start, the script's answer does not keep the run going.
    const std::string path = WriteScript("function SCRIPT_After() return true end");
    ScriptedFrontEnd2 fe(path);
    app.end.reason = 11;
    EXPECT_FALSE(fe.Begin(2, nullptr));
    fe.Update(true, 0.016f);
    EXPECT_EQ(app.quitCodes, std::vector<int32_t>{-14});
    EXPECT_TRUE(log.Contains("SFE -- the game failed to start (" + path + ")"));

    // So does a recording or a saved game that cannot be started.
    ScriptedFrontEnd2 replay(path);
    // For start modes 5 and 3 Begin returns true even though nothing can be started, and the
    // failure shows in the code that Update delivers. The list is not cleared in between, so the
    // three failures of this test add up to three entries.
    EXPECT_TRUE(replay.Begin(5, "/nonexistent/gravetide/none.rec"));
    replay.Update(true, 0.016f);
    ScriptedFrontEnd2 saved(path);
    EXPECT_TRUE(saved.Begin(3, nullptr));
    saved.Update(true, 0.016f);
    EXPECT_EQ(app.quitCodes, (std::vector<int32_t>{-14, -14, -14}));
}

TEST_F(ScriptedFrontEnd, LobbyEventsQuitOrKeepTheFoundGames)
{
    struct Case {
        const char* name;
        std::function<void(ScriptedFrontEnd2&)> post;
        int32_t quitCode; // 1: no quit
        const char* line;
    };
    // Connection results 1 and 2 end the run, 3 does not. For a player who is gone the two flags
    // decide: the host's or the local player's loss quits, with both false the run goes on. A
    // changed slot calls SCRIPT_NetUpdate, which this script does not define, hence -12.
    const Case cases[] = {
        {"system unavailable (1)",
         [](ScriptedFrontEnd2& fe) { fe.OnLobbyEvent(LobbyOutputEvent_LobbySystemConnectionResult(1)); }, -1,
         "SFE -- quitting because the lobby system is not available"},
        {"system unavailable (2)",
         [](ScriptedFrontEnd2& fe) { fe.OnLobbyEvent(LobbyOutputEvent_LobbySystemConnectionResult(2)); }, -1,
         "SFE -- quitting because the lobby system is not available"},
        {"result 3 ignored",
         [](ScriptedFrontEnd2& fe) { fe.OnLobbyEvent(LobbyOutputEvent_LobbySystemConnectionResult(3)); }, 1, ""},
        {"join failed", [](ScriptedFrontEnd2& fe) { fe.OnLobbyEvent(LobbyOutputEvent_JoinHostResult(2, 0, u"g")); }, -1,
         "SFE -- quitting failed to connect"},
        {"joined", [](ScriptedFrontEnd2& fe) { fe.OnLobbyEvent(LobbyOutputEvent_JoinHostResult(0, 0, u"Big game")); },
         1, "SFE -- Connected to session 'Big game'"},
        {"host gone",
         [](ScriptedFrontEnd2& fe) { fe.OnLobbyEvent(LobbyOutputEvent_GamePlayerDestroyed(1, true, false, 0)); }, -1,
         "SFE -- quitting because the host was destroyed"},
        {"local player gone",
         [](ScriptedFrontEnd2& fe) { fe.OnLobbyEvent(LobbyOutputEvent_GamePlayerDestroyed(1, false, true, 0)); }, -1,
         "SFE -- quitting because the local player was destroyed"},
        {"another peer gone",
         [](ScriptedFrontEnd2& fe) { fe.OnLobbyEvent(LobbyOutputEvent_GamePlayerDestroyed(1, false, false, 0)); }, 1,
         ""},
        {"settings applied", [](ScriptedFrontEnd2& fe) { fe.OnLobbyEvent(LobbyOutputEvent_GameUpdate(1)); }, 1, ""},
        {"slot changed, SCRIPT_NetUpdate missing",
         [](ScriptedFrontEnd2& fe) { fe.OnLobbyEvent(LobbyOutputEvent_GamePlayerUpdate(2)); }, -12,
         "SFE -- 'SCRIPT_NetUpdate' failure (%s)"},
    };
    const std::string path = WriteScript("x = 1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        ScriptedFrontEnd2 fe(path);
        // Start mode 6 loads the script and stops there with no quit pending, so a code found
        // after the event was caused by the event.
        ASSERT_TRUE(fe.Begin(6, nullptr));
        c.post(fe);
        // 1 marks "no quit": no row expects it as a real code, and it stays in place when
        // GetPendingQuit has nothing to report.
        int32_t code = 1;
        fe.GetPendingQuit(code);
        EXPECT_EQ(code, c.quitCode);
        std::string expected = c.line;
        if (const size_t at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, path);
        if (!expected.empty()) {
            EXPECT_TRUE(log.Contains(expected)) << expected;
        }
    }

    // Games with one identity describe the latest of them; removing the
    // identity removes them all.
    struct Game final : LobbyGameDescription::Body {
        Game(uint64_t i, std::u16string n) : id(i), name(std::move(n)) {}
        std::u16string GetGameName() const override { return name; }
        uint64_t GetId() const override { return id; }
        uint64_t id;
        std::u16string name;
    };
    ScriptedFrontEnd2 fe(path);
    const LobbyGameDescription first(std::make_shared<Game>(7, u"first"));
    const LobbyGameDescription second(std::make_shared<Game>(7, u"second"));
    const LobbyGameDescription other(std::make_shared<Game>(8, u"other"));
    fe.OnLobbyEvent(LobbyOutputEvent_RoomGame(LOE_RoomGameAdded, &first));
    fe.OnLobbyEvent(LobbyOutputEvent_RoomGame(LOE_RoomGameAdded, &other));
    // The third event carries identity 7 again. It is added as an entry of its own, giving three,
    // and entry 0 now shows "second" as well, because both entries describe the same game.
    // Removing 7 then takes out entries 0 and 2 and leaves "other".
    fe.OnLobbyEvent(LobbyOutputEvent_RoomGame(LOE_RoomGameAdded, &second));
    ASSERT_EQ(fe.GetFoundGames().size(), 3u);
    EXPECT_EQ(fe.GetFoundGames()[0]->GetGameName(), u"second");
    EXPECT_EQ(fe.GetFoundGames()[2]->GetGameName(), u"second");
    fe.OnLobbyEvent(LobbyOutputEvent_RoomGameRemoved(7));
    ASSERT_EQ(fe.GetFoundGames().size(), 1u);
    EXPECT_EQ(fe.GetFoundGames()[0]->GetGameName(), u"other");
}

TEST_F(ScriptedFrontEnd, OfflineNetworkCallsEndWithinTheirBoundsAndKeepTheirQuitCode)
{
    struct Case {
        const char* name;
        const char* call;
        bool unavailableLobby;
        int32_t quitCode;
        const char* line;
    };
    // A session that is not found raises an error in the script, so SCRIPT_Before fails with -4.
    // An unavailable lobby quits with -1, and that first code is kept: neither the script's
    // failure nor its return true without a running game replaces it.
    const Case cases[] = {
        // No LAN game answers: 3 seconds of passes, then the error.
        {"join finds nothing", "SetGameJoin('Big game', 3)", false, -4,
         "SFE -- (script error) scripted front-end - failed to find requested session (Big game)"},
        {"join as observer finds nothing", "SetGameJoinAsObserver('Big game', 3)", false, -4,
         "SFE -- (script error) scripted front-end - failed to find requested session (Big game)"},
        {"lobby unavailable while joining", "SetGameJoin('Big game', 3)", true, -1,
         "SFE -- quitting because the lobby system is not available"},
        {"lobby unavailable for an address", "SetGameJoinIP('10.0.0.1')", true, -1,
         "SFE -- quitting because the lobby system is not available"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        app.quitCodes.clear();
        // Set or reset in each row, since the application is shared and a factory left over from
        // one row would decide the lobby of the next.
        if (c.unavailableLobby) {
            app.makeLobby = [](int32_t) { return std::make_unique<UnavailableLobby>(); };
        } else {
            app.makeLobby = nullptr;
        }
        ScriptedFrontEnd2 fe(WriteScript(std::string("function SCRIPT_Before() ") + c.call + " return true end"));
        EXPECT_FALSE(fe.Begin(1, nullptr));
        fe.Update(true, 0.016f);
        EXPECT_EQ(app.quitCodes, std::vector<int32_t>{c.quitCode});
        EXPECT_TRUE(log.Contains(c.line)) << c.line;
        // The application owns the lobby and keeps it longer than this front end lives. A listener
        // left behind in it would be called after the front end is gone.
        EXPECT_FALSE(fe.IsRegistered());
        ASSERT_NE(app.lobby, nullptr);
        EXPECT_EQ(app.lobby->GetListenerCount(), 0u);
    }
}

TEST_F(ScriptedFrontEnd, AnAddressOpensTheLobbyAndIsTraced)
{
    const std::string path = WriteScript("function SCRIPT_Before() SetGameJoinIP('10.0.0.1') return false end");
    ScriptedFrontEnd2 fe(path);
    EXPECT_FALSE(fe.Begin(1, nullptr));
    // Giving an address is enough to open the lobby; the script makes no other network call.
    EXPECT_EQ(app.lobbyKinds, std::vector<int32_t>{0});
    // The script's refusal alone does not drop the lobby: the front end is still connected after
    // the failed Begin. It is End that unregisters it here and traces that it did.
    EXPECT_TRUE(fe.IsLobbyConnected());
    EXPECT_TRUE(log.Contains("SFE -- Looking for game with ip '10.0.0.1'"));
    fe.End(0);
    EXPECT_FALSE(fe.IsRegistered());
    EXPECT_TRUE(log.Contains("SFE -- unregistering from lobby"));
}

// ---- on the sample mod: real scenarios, races and start checks

class ScriptedFrontEndOnMod : public SampleModFrontEndTest {
protected:
    // Writes into the mod fixture's folder rather than a temporary one of its own, again under one
    // name that each call reuses.
    std::string WriteScript(const std::string& text)
    {
        Write("frontend.lua", text);
        return (m_dir / "frontend.lua").string();
    }

    std::vector<std::string> Printed() const
    {
        // Collects prints and script errors alike, as its namesake in the other fixture does.
        std::vector<std::string> lines;
        for (const std::string& line : LinesStarting(log, "SFE -- (script error) "))
            lines.push_back(line.substr(std::string("SFE -- (script error) ").size()));
        return lines;
    }

    // Both members exist before SetUp starts the sample mod and are destroyed after TearDown has
    // stopped it, so they are there for the whole life of the mod and the profile manager.
    ScriptApp app;
    db::CaptureSink log;
};

// A skirmish on the sample scenario: the local player and computers.
constexpr const char* kSkirmishScript = R"(
    games = 0
    function SCRIPT_Before()
        games = games + 1
        print("before " .. games, #tostring(GetRandomSeed()) > 0)
        SetGameSkirmishMP("ZUBR_crossing")
        print(select(2, pcall(SetGameSkirmishMP, "zubr_crossing")))
        AddWinCondition("Annihilate")
        return true
    end
    function SCRIPT_Connect()
        print("connect", GetGameType(), GetGameScenario(), GetPlayerCount(), GetPlayerLocalIndex(),
              GetPlayerName(0), GetPlayerType(0), GetPlayerType(1))
        for i = 1, GetPlayerCount() - 1 do SetPlayerToAI(i) end
        SetPlayerRace(0, GetPlayerRace(1))
        SetPlayerTeam(0, 5)
        SetPlayerName(0, "Mira")
        SetPlayerReady(0)
    end
    function SCRIPT_GameStart() print("start", GetPlayerName(0), GetPlayerType(1), GetPlayerRace(0) ~= "") end
    function SCRIPT_After() print("after " .. games) return games < 2 end
)";

TEST_F(ScriptedFrontEndOnMod, PhasesRunInOrderGameAfterGame)
{
    ScriptedFrontEnd2 fe(WriteScript(kSkirmishScript));
    // One Begin runs SCRIPT_Before, SCRIPT_Connect and SCRIPT_GameStart and then asks the
    // application for the start, so no Update is needed for the first game.
    ASSERT_TRUE(fe.Begin(1, nullptr));
    EXPECT_EQ(fe.GetPhase(), ScriptedFrontEnd2::kStarted);
    EXPECT_EQ(app.gameStartRequests, 1);
    EXPECT_EQ(app.info.GetGameType(), GameType::Skirmish);
    EXPECT_EQ(std::u16string(app.info.GetPlayer(0).name), u"Mira");
    EXPECT_EQ(app.info.GetPlayer(1).type, PlayerType::AI);
    EXPECT_EQ(app.info.GetWinConditions(), std::vector<int32_t>{100}) << "only the condition the script added";

    ASSERT_TRUE(fe.Begin(2, nullptr)); // the game ended; another follows
    EXPECT_FALSE(fe.IsQuitPending());
    // The second game is set up and started by this Update, not by the Begin above, which ran
    // SCRIPT_After and noted that another game is wanted.
    fe.Update(true, 0.016f);
    EXPECT_EQ(app.gameStartRequests, 2);
    EXPECT_EQ(app.info.GetWinConditions(), std::vector<int32_t>{100}) << "win conditions start empty for every game";

    ASSERT_TRUE(fe.Begin(2, nullptr)); // no more games
    fe.Update(true, 0.016f);
    EXPECT_EQ(app.quitCodes, std::vector<int32_t>{0});

    // The number of players is taken from the game info, so that the expected text follows the
    // scenario instead of fixing its size here.
    const std::string count = std::to_string(app.info.GetPlayerCount());
    // The lines one game prints, expected twice. The script asks for "ZUBR_crossing" and reads
    // back "zubr_crossing": scenarios are found without regard to case and reported in their own
    // spelling. At the connect stage game type 2 is a skirmish, slot 0 is a human (0) and slot 1
    // is still empty (6); at the start SetPlayerToAI has made slot 1 a computer (1).
    const std::vector<std::string> game = {
        "scripted front-end - game has already been setup",
        "connect\t2\tzubr_crossing\t" + count + "\t0\tLocal Human\t0\t6",
        "start\tMira\t1\ttrue",
    };
    std::vector<std::string> expected = {"before 1\ttrue"};
    expected.insert(expected.end(), game.begin(), game.end());
    expected.insert(expected.end(), {"after 1", "before 2\ttrue"});
    expected.insert(expected.end(), game.begin(), game.end());
    expected.push_back("after 2");
    EXPECT_EQ(Printed(), expected);
}

TEST_F(ScriptedFrontEndOnMod, TheFirstGameThatWentWrongGivesTheRunItsCode)
{
    ScriptedFrontEnd2 fe(WriteScript(kSkirmishScript));
    ASSERT_TRUE(fe.Begin(1, nullptr));
    app.end.reason = 3; // aborted; the script plays another game
    ASSERT_TRUE(fe.Begin(2, nullptr));
    fe.Update(true, 0.016f);
    EXPECT_EQ(app.gameStartRequests, 2);
    app.end.reason = 2; // played to its end
    ASSERT_TRUE(fe.Begin(2, nullptr));
    fe.Update(true, 0.016f);
    // The aborted first game noted -25. The script played on, and the second game ended well, but
    // a later success does not wipe out an earlier failure, so the run does not end with 0.
    EXPECT_EQ(app.quitCodes, std::vector<int32_t>{-25});
}

TEST_F(ScriptedFrontEndOnMod, AQuitWhileTheGameRunsIsNoSuccess)
{
    const std::string path = WriteScript(kSkirmishScript);
    ScriptedFrontEnd2 fe(path);
    ASSERT_TRUE(fe.Begin(1, nullptr));
    ASSERT_EQ(fe.GetPhase(), ScriptedFrontEnd2::kStarted);
    log.Clear();
    app.end.reason = 1; // still in progress when the process quits
    // The end state is read at the time of the quit: with reason 1 the game has not reached its
    // end, so a quit with 0 becomes -29, the code a game stopped early has elsewhere.
    EXPECT_EQ(fe.OnQuitDuringGame(0), -29);
    EXPECT_TRUE(log.Contains("SFE -- the game was quit before its end (" + path + ")"));
    EXPECT_EQ(fe.OnQuitDuringGame(-24), -24) << "a quit with a code of its own keeps it";
    app.end.reason = 2; // the game had reached its end
    // The check for a finished game gets a front end and a game of its own, so that the verdict on
    // the first one cannot carry over.
    ScriptedFrontEnd2 ended(path);
    ASSERT_TRUE(ended.Begin(1, nullptr));
    EXPECT_EQ(ended.OnQuitDuringGame(0), 0);
}

// A recording that cannot be replayed ends the run with its own code and a
// line that names the file.
TEST_F(ScriptedFrontEndOnMod, ADamagedRecordingToReplayIsNamedAndHasItsOwnCode)
{
    struct Case {
        const char* what;
        size_t cut; // bytes taken off the end of the recording; SIZE_MAX: all but its first 30
        const char* title;
        std::string line;
        int32_t exitCode;
    };
    const std::string file = "playback:evening.rec";
    // The script returns false after choosing the recording, so -5 means that the recording was
    // accepted and the refusal came afterwards. With a title that no recording has,
    // SetGamePlayback raises and the code is -4. If a damaged file may be the reason that nothing
    // was found, the code is -23 instead.
    const Case cases[] = {
        {"whole", 0, "Evening game", "", -5},
        {"damaged head", SIZE_MAX, "Evening game",
         "SFE -- no recording titled 'Evening game' could be read: " + file + " is damaged or cannot be read", -23},
        {"another title", 0, "Morning game", "", -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameInfo recorded = skirmish::MakeSkirmish(99);
        recorded.SetGameName(u"Evening game");
        GameRecorder writer;
        ASSERT_TRUE(writer.OpenForWrite(file.c_str(), recorded));
        for (int32_t f = 1; f <= 4; ++f) writer.RecordSyncCommand(GameMsgSyncCommand(f, 0, f));
        ASSERT_TRUE(writer.Close());
        // The same file as "playback:evening.rec": the fixture started the mod with this folder as
        // the place for its recordings. The plain path is needed to cut the file.
        const std::filesystem::path bytes = m_dir / "playback" / "evening.rec";
        const uintmax_t size = std::filesystem::file_size(bytes);
        // SIZE_MAX is a marker and not a length, so it must be tested before the subtraction. A
        // cut of 0 leaves the file at its full size.
        std::filesystem::resize_file(bytes, c.cut == SIZE_MAX ? 30 : size - c.cut);

        log.Clear();
        app.quitCodes.clear();
        // The application's recorder is shared by the rows. Without this, the replay loaded for
        // the whole recording could still be there when the damaged one is checked.
        app.recorder.ClearRecords();
        const std::string script =
            "function SCRIPT_Before() SetGamePlayback('" + std::string(c.title) + "') return false end";
        ScriptedFrontEnd2 fe(WriteScript(script));
        EXPECT_FALSE(fe.Begin(1, nullptr));
        fe.Update(true, 0.016f);
        EXPECT_EQ(app.quitCodes, std::vector<int32_t>{c.exitCode});
        if (!c.line.empty()) {
            EXPECT_TRUE(log.Contains(c.line)) << c.line;
        }
        EXPECT_FALSE(c.exitCode == -23 && app.recorder.IsPlayingBack()) << "nothing of it is left to replay";
    }
}

// A recording that lost its tail (a game cut off by a crash or a full disk)
// is replayed as far as it goes, with a line that says so; the run then
// ends with the damaged recording's code.
TEST_F(ScriptedFrontEndOnMod, ARecordingThatLostItsTailIsReplayedToWhereItStops)
{
    const std::string file = "playback:evening.rec";
    GameInfo recorded = skirmish::MakeSkirmish(99);
    recorded.SetGameName(u"Evening game");
    // Races of the sample mod, so that the replay's game can start.
    for (uint32_t slot = 0; slot < recorded.GetPlayerCount(); ++slot) recorded.GetPlayer(slot).race = "zubr_herd";
    GameRecorder writer;
    ASSERT_TRUE(writer.OpenForWrite(file.c_str(), recorded));
    for (int32_t f = 1; f <= 4; ++f) writer.RecordSyncCommand(GameMsgSyncCommand(f, 0, f));
    ASSERT_TRUE(writer.Close());
    const std::filesystem::path bytes = m_dir / "playback" / "evening.rec";
    // Four frames of one command each were written. Taking five bytes off the end spoils the last
    // one and leaves three complete, the 3 of 4 that the trace line reports.
    std::filesystem::resize_file(bytes, std::filesystem::file_size(bytes) - 5);

    ScriptedFrontEnd2 fe(WriteScript("function SCRIPT_Before() SetGamePlayback('Evening game') return true end\n"
                                     "function SCRIPT_After() return false end\n"));
    ASSERT_TRUE(fe.Begin(1, nullptr)) << ::testing::PrintToString(log.Texts());
    EXPECT_TRUE(log.Contains("SFE -- the recording 'Evening game' is damaged: it holds 3 of its 4 frames and is "
                             "replayed to where it stops (" +
                             file + ")"));
    EXPECT_TRUE(log.Contains("SFE -- replaying 'Evening game' from " + file));
    EXPECT_EQ(app.info.GetPlaybackFile(), file);
    EXPECT_TRUE(app.recorder.IsPlayingBack());
    EXPECT_EQ(app.recorder.GetLoadedFrameCount(), 3);
    EXPECT_TRUE(app.quitCodes.empty()) << "the replay is not refused";

    app.end.reason = 1; // a replay ends where its records do, without a result
    ASSERT_TRUE(fe.Begin(2, nullptr));
    fe.Update(true, 0.016f);
    // A replay that ends with reason 1 gives 0 when its recording was whole. Here the damage noted
    // when the replay was chosen decides the code, even though the replay went as far as it could.
    EXPECT_EQ(app.quitCodes, std::vector<int32_t>{-23});
}

// Every run of a recording script keeps a recording of the same title: the
// latest one is replayed, whichever comes first in the folder, and the log
// names it.
TEST_F(ScriptedFrontEndOnMod, PlaybackTakesTheLatestRecordingOfItsTitle)
{
    const std::string files[] = {"playback:first.rec", "playback:second.rec"};
    for (const std::string& file : files) {
        GameInfo recorded = skirmish::MakeSkirmish(99);
        recorded.SetGameName(u"Evening game");
        GameRecorder writer;
        ASSERT_TRUE(writer.OpenForWrite(file.c_str(), recorded));
        writer.RecordSyncCommand(GameMsgSyncCommand(1, 0, 1));
        ASSERT_TRUE(writer.Close());
    }
    const std::filesystem::path paths[] = {m_dir / "playback" / "first.rec", m_dir / "playback" / "second.rec"};
    const auto now = std::filesystem::file_time_type::clock::now();
    // Both files take a turn as the latest. Whichever the folder lists first, a choice by folder
    // order would fail one of the two passes.
    for (size_t latest = 0; latest < 2; ++latest) {
        SCOPED_TRACE(files[latest]);
        // The times are set by hand, an hour apart: the two files were written moments after each
        // other, which need not give them different times. In the first pass first.rec is the
        // newer, in the second second.rec.
        std::filesystem::last_write_time(paths[latest], now);
        std::filesystem::last_write_time(paths[1 - latest], now - std::chrono::hours(1));
        log.Clear();
        // Closes the replay that the pass before opened in the shared recorder, before the next
        // one is chosen.
        app.recorder.Close();
        ScriptedFrontEnd2 fe(WriteScript("function SCRIPT_Before() SetGamePlayback('Evening game') return true end"));
        fe.Begin(1, nullptr); // the rig has no game to start: only the choice counts here
        EXPECT_TRUE(log.Contains("SFE -- replaying 'Evening game' from " + files[latest]));
        EXPECT_FALSE(log.Contains("SFE -- replaying 'Evening game' from " + files[1 - latest]));
        EXPECT_EQ(app.info.GetPlaybackFile(), files[latest]);
    }
}

TEST_F(ScriptedFrontEndOnMod, PlayerFunctionsCheckTheirSlotsInSCRIPT_Connect)
{
    struct Case {
        const char* call;
        const char* error;
    };
    // The rows run one after another in a single SCRIPT_Connect, so their order counts.
    // SetPlayerReady(0) succeeds the first time and slot 0 stays ready; a row that changes slot 0
    // placed after it would get the "set to ready" error instead of its own. Slot 1 exists but is
    // empty, so its getters report a missing player, whereas -1, 7 and 9 are no slots at all.
    const Case cases[] = {
        {"SetPlayerTeam(9, 1)", "scripted front-end - invalid player index (9)"},
        {"SetPlayerTeam(-1, 1)", "scripted front-end - invalid player index (-1)"},
        {"SetPlayerTeam(1, 1)", "scripted front-end - can only change local player"},
        {"SetPlayerRace(1, 'x')", "scripted front-end - can only change local player"},
        {"SetPlayerName(0, '')", "scripted front-end - invalid player name"},
        {"SetPlayerReady(0) SetPlayerReady(0)",
         "scripted front-end - can't change player after it has been set to ready"},
        {"GetPlayerName(1)", "scripted front-end - requesting name of missing player (1)"},
        {"GetPlayerRace(1)", "scripted front-end - requesting race of missing player (1)"},
        {"GetPlayerReady(1)", "scripted front-end - requesting ready of missing player (1)"},
        {"GetPlayerType(7)", "scripted front-end - invalid player index (7)"},
        {"SetPlayerToAIWithDifficulty(9, 2)", "scripted front-end - invalid player index (9)"},
        {"SetPlayerToIdleAI(9)", "scripted front-end - invalid player index (9)"},
        {"StartMultiplayer()", "scripted front-end - can only be called in a network game"},
        {"GetClientCount()", "scripted front-end - not a network game"},
        {"SetGameSkirmishMP('zubr_crossing')", "scripted front-end - function can only be called in 'SCRIPT_Before'"},
        {"SetRandomSeed(1)", "scripted front-end - function can only be called in 'SCRIPT_Before'"},
    };
    std::string script = "function SCRIPT_Before() SetGameSkirmishMP('zubr_crossing') return true end\n"
                         "function SCRIPT_Connect()\n";
    for (const Case& c : cases) script += std::string("  print(select(2, pcall(function() ") + c.call + " end)))\n";
    // The error at the end makes SCRIPT_Connect fail with -8, so the test stops there and no game
    // is started from the half-changed slots.
    script += "  error('stop here')\nend\n";
    ScriptedFrontEnd2 fe(WriteScript(script));
    EXPECT_FALSE(fe.Begin(1, nullptr));
    EXPECT_EQ(fe.GetExitCode(), -8);
    std::vector<std::string> printed = Printed();
    ASSERT_EQ(printed.size(), std::size(cases) + 1); // and the error that ends SCRIPT_Connect
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].call);
        EXPECT_EQ(printed[i], cases[i].error);
    }

    // In SCRIPT_After the player setters refuse too.
    ASSERT_TRUE(app.info.GetPlayerCount() > 0);
    // A second front end on the same application: the players set up above are still in its game
    // info, so GetPlayerCount has something to count while the setter is refused for its phase.
    ScriptedFrontEnd2 after(
        WriteScript("function SCRIPT_After() print(select(2, pcall(SetPlayerTeam, 0, 1))) print(GetPlayerCount() > 0) "
                    "return false end"));
    // Printed reads the whole log, so the lines of the first front end have to go before the
    // second one prints.
    log.Clear();
    ASSERT_TRUE(after.Begin(2, nullptr));
    EXPECT_EQ(Printed(),
              (std::vector<std::string>{"scripted front-end - function can't be called in 'SCRIPT_After'", "true"}));
}

TEST_F(ScriptedFrontEndOnMod, EveryStartCheckHasItsQuitCode)
{
    struct Case {
        const char* name;
        const char* connect;   // body of SCRIPT_Connect
        const char* gameStart; // body of SCRIPT_GameStart
        int32_t quitCode;
        const char* line;
    };
    // The setup is judged twice. After SCRIPT_Connect the local player needs a race and must be
    // ready, or the code is -9. The row whose SCRIPT_GameStart empties the race passes that first
    // check and is caught by the second with -14. The last row passes both, and its 1 stands for
    // no quit pending.
    const Case cases[] = {
        {"SCRIPT_Connect raises", "error('no')", "", -8, "SFE -- 'SCRIPT_Connect' failure (%s)"},
        {"no race for the local player", "SetPlayerToAI(1)", "", -9,
         "SFE -- game not setup correctly after call to 'SCRIPT_Connect'"},
        {"SCRIPT_GameStart spoils the game", "SetPlayerToAI(1) SetPlayerRace(0, GetPlayerRace(1)) SetPlayerReady(0)",
         "SetPlayerRace(0, '')", -14, "SFE -- Invalid gameinfo"},
        {"the local player is not ready", "SetPlayerToAI(1) SetPlayerRace(0, GetPlayerRace(1))", "", -9,
         "SFE -- game not setup correctly after call to 'SCRIPT_Connect'"},
        {"a good game starts", "SetPlayerToAI(1) SetPlayerRace(0, GetPlayerRace(1)) SetPlayerReady(0)", "", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        app.gameStartRequests = 0;
        const std::string path = WriteScript(
            std::string("function SCRIPT_Before() SetGameSkirmishMP('zubr_crossing') return true end\n") +
            "function SCRIPT_Connect() " + c.connect + " end\nfunction SCRIPT_GameStart() " + c.gameStart + " end\n");
        ScriptedFrontEnd2 fe(path);
        // The result is not looked at, because the rows differ in it; the pending code and the
        // number of start requests tell them apart.
        fe.Begin(1, nullptr);
        int32_t code = 1;
        fe.GetPendingQuit(code);
        EXPECT_EQ(code, c.quitCode);
        EXPECT_EQ(app.gameStartRequests, c.quitCode == 1 ? 1 : 0);
        if (c.quitCode != 1) {
            std::string expected = c.line;
            if (const size_t at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, path);
            EXPECT_TRUE(log.Contains(expected)) << expected;
        }
    }
}

TEST_F(ScriptedFrontEndOnMod, AHostThatIsNeverMadeHostGivesUpAndKeepsItsCode)
{
    // The lobby here is a real one that does not make this player the host, so the wait for it
    // runs out. The script itself succeeds, and the run still ends with -1.
    ScriptedFrontEnd2 fe(WriteScript(
        "function SCRIPT_Before() SetGameHost('zubr_crossing', 'Big game') print('hosted') return true end"));
    EXPECT_FALSE(fe.Begin(1, nullptr));
    fe.Update(true, 0.016f);
    EXPECT_EQ(app.quitCodes, std::vector<int32_t>{-1});
    EXPECT_TRUE(log.Contains("SFE -- quitting failed to connect"));
    // The game info was filled in before the lobby answered, so type, session name and the local
    // player's name are there although hosting failed.
    EXPECT_EQ(app.info.GetGameType(), GameType::Multi);
    EXPECT_EQ(std::u16string(app.info.GetGameName()), u"Big game");
    EXPECT_EQ(std::u16string(app.info.GetPlayer(0).name), u"host");
    EXPECT_EQ(app.lobbyKinds, std::vector<int32_t>{0});
}

TEST_F(ScriptedFrontEndOnMod, StartModeFivePlaysTheRecordingBack)
{
    GameInfo recorded = skirmish::MakeSkirmish(99);
    GameRecorder writer;
    // No commands are recorded: the game description alone makes a valid recording, which is all
    // that starting a replay needs.
    writer.OpenForWrite("playback:evening.rec", recorded);
    writer.Close();
    ASSERT_TRUE(IsValidRecordedGame("playback:evening.rec"));

    // The script defines no phase functions. Start mode 5 succeeds regardless, so it does not
    // depend on SCRIPT_Before or SCRIPT_Connect.
    ScriptedFrontEnd2 fe(WriteScript("x = 1"));
    EXPECT_TRUE(fe.Begin(5, "playback:evening.rec"));
    EXPECT_EQ(fe.GetPhase(), ScriptedFrontEnd2::kStarted);
    EXPECT_FALSE(fe.IsQuitPending());
    EXPECT_EQ(app.gameStartRequests, 1);
    EXPECT_TRUE(app.recorder.IsPlayingBack());
    EXPECT_EQ(app.info.GetPlaybackFile(), "playback:evening.rec");
    // The game info was empty before Begin, so the type and the two players have come out of the
    // recording.
    EXPECT_EQ(app.info.GetGameType(), GameType::Skirmish);
    EXPECT_EQ(app.info.GetPlayerCount(), 2u);
}

// ---- values the front end hands to the console's state ----------------------------------------

// The game's global Lua state and its console, which SendConsole,
// SetScriptIndex reach.
class ScriptedFrontEndConsole : public ScriptedFrontEnd {
protected:
    ScriptedFrontEndConsole()
    {
        // The Lua state comes first and the console after it, and the destructor takes them down
        // in the opposite order, so the state is there for as long as the console is.
        GlobalLua::Initialize();
        DevConsole::Create(nullptr, "grave", "Console");
    }
    ~ScriptedFrontEndConsole() override
    {
        DevConsole::Destroy();
        GlobalLua::Shutdown();
    }
};

TEST_F(ScriptedFrontEndConsole, TheBalanceScriptIndexIsSetAsANumber)
{
    const std::string path = WriteScript(R"(
        function SCRIPT_Before()
            SetScriptIndex(4294967295)
            return false
        end)");
    ScriptedFrontEnd2 fe(path);
    EXPECT_FALSE(fe.Begin(1, nullptr));
    EXPECT_TRUE(Printed().empty());
    // 4294967295 is the largest 32-bit unsigned value; passed on through a signed integer it would
    // arrive as -1. A Lua number holds it exactly, so it can be compared directly. It is read from
    // the game's global state, not from the one the script runs in.
    EXPECT_EQ(GlobalLua::GetState().GetNumber("balance_script_index"), 4294967295.0);
}

} // namespace
