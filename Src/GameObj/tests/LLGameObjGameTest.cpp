/*
 * Runs short Lua texts against the "gameobj_game" function library and checks their results,
 * printed lines, error messages and effects on a game. The fixture makes the library known by name
 * and builds the script state on first use, and the functions bound then depend on the developer
 * mode, so a test sets m_app.devMode before its first Run. The functions find the game through
 * m_app.runningGame, which tests point at a local GameObj, often with a local World that is taken
 * out again at the end. Two tests cover the registration calls that pass a game's objects to the
 * script libraries.
 */
#include "Src/GameObj/LLGameObj_Game.h"

#include "Engine/File/FilePath.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaLibrary.h"
#include "Engine/Sim/LuaRulesProfiler.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/Squad.h"
#include "Engine/Sim/World.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Engine/Sim/Zarv.h"
#include "Src/GameObj/GameLuaLinks.h"
#include "Src/GameObj/GameObj.h"
#include "Src/GameObj/GameObjChat.h"
#include "Src/GameObj/tests/RecordingApplication.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/GameInfoOnline.h"

#include "Engine/Script/GlobalLua.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Bound in both modes. The tests compare the library's binding count with the sizes of these two
// lists, 7 without developer mode and 7 + 13 = 20 with it, so a new function has to be added to
// one of them.
const char* const kAlwaysBound[] = {
    "RulesProfiler_Activate", "RulesProfiler_IsActive", "save", "abortgame", "getlocalplayer", "listplayers",
    "isnetworkgame",
};
// Without developer mode these names must be nil in the script state, not functions that refuse to
// run.
const char* const kDevBound[] = {
    "Zarv_DoFile",
    "Zarv_DoString",
    "Misc_ReloadSimVisScript",
    "switchplayer",
    "setsimrate",
    "getsimrate",
    "setsimpause",
    "net_say",
    "net_kickout",
    "listdespawns",
    "Cpu_ControlLocalPlayer",
    "SimSpeedControllerParameters",
    "NetSetLatency",
};

// A script state with "gameobj_game" registered by name, as the game does,
// and a print that collects the printed lines into the global "printed".
class GameLuaLibraryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LuaLibMan::AddLibrary(LLGameObj_Game::kName, &m_library)); }
    void TearDown() override
    {
        // The order matters: the library leaves the state while both are alive, then the state
        // goes, then the name. A test that never called State() has nothing to deregister.
        if (m_state) m_state->DeRegisterLibrary(LLGameObj_Game::kName);
        m_state.reset();
        LuaLibMan::RemLibrary(LLGameObj_Game::kName, &m_library);
        // The profiler switch is static and outlives the fixture, so it is turned off here or it
        // would stay on for the next test.
        LuaRulesProfiler::Activate(false);
    }
    // Built on the first call and reused after that, so globals set by one Run are there for the
    // next. Changing m_app.devMode later has no effect on the bound functions until m_state is
    // reset.
    LuaConfig& State()
    {
        if (!m_state) {
            m_state = std::make_unique<LuaConfig>("test");
            EXPECT_TRUE(m_state->RegisterLibrary(LLGameObj_Game::kName));
            // Each printed line is followed by a bar, so printing a and then b leaves "a|b|". The
            // text keeps growing until a script sets printed to '' again.
            EXPECT_TRUE(m_state->RunString("printed = '' function print(s) printed = printed .. s .. '|' end"));
        }
        return *m_state;
    }
    // Runs the text; the error message, "" when it ran.
    std::string Run(const char* text)
    {
        LuaConfig& state = State();
        return state.RunString(text, false) ? std::string() : state.GetLastError();
    }
    std::string Global(const char* name)
    {
        std::string value;
        State().GetString(name, value);
        return value;
    }

    RecordingApplication m_app;
    LLGameObj_Game m_library;
    // Declared after the library so that it is destroyed before it, since members go in reverse
    // order.
    std::unique_ptr<LuaConfig> m_state;
};

TEST_F(GameLuaLibraryTest, DeveloperFunctionsOnlyInDevMode)
{
    for (const bool dev : {false, true}) {
        SCOPED_TRACE(dev ? "dev" : "no dev");
        m_app.devMode = dev;
        LuaConfig& state = State();
        for (const char* name : kAlwaysBound) {
            EXPECT_EQ(state.GetType(name), LuaConfig::TypeFunction) << name;
        }
        for (const char* name : kDevBound) {
            EXPECT_EQ(state.GetType(name), dev ? LuaConfig::TypeFunction : LuaConfig::TypeNil) << name;
        }
        // The count catches a function that is bound but missing from both lists, which the checks
        // by name above can't see.
        EXPECT_EQ(m_library.GetStoredBindingCount(state), std::size(kAlwaysBound) + (dev ? std::size(kDevBound) : 0));
        // Deregistering takes every function out again.
        ASSERT_TRUE(state.DeRegisterLibrary(LLGameObj_Game::kName));
        EXPECT_EQ(state.GetType("save"), LuaConfig::TypeNil);
        EXPECT_EQ(m_library.GetStoredBindingCount(state), 0u);
        // Drops the state so that the next pass builds a new one and registers the library under
        // the other mode.
        m_state.reset();
    }
}

// The "Lua Reset" step's halves put the library into the global Lua state
// (the console's) and take it out again.
TEST_F(GameLuaLibraryTest, TheGameLibrariesComeAndGoInTheGlobalState)
{
    GlobalLua::Initialize();
    RegisterGameLuaLibraries(false, nullptr, nullptr);
    EXPECT_EQ(GlobalLua::GetState().GetType("save"), LuaConfig::TypeFunction);
    UnregisterGameLuaLibraries(false);
    EXPECT_EQ(GlobalLua::GetState().GetType("save"), LuaConfig::TypeNil);
    GlobalLua::Shutdown();
    RegisterGameLuaLibraries(true, nullptr, nullptr); // no global state: nothing to do
}

// Records what the game hands the script libraries, in order.
class RecordingLinks final : public GameLuaLinks {
public:
    // Puts itself in as the current links for its own lifetime; the destructor sets them back to
    // null, so two of these must not overlap.
    RecordingLinks() { GameLuaLinks::Set(this); }
    ~RecordingLinks() override { GameLuaLinks::Set(nullptr); }
    void AttachCamera(void* camera, Zarv* events) override { Note("camera", camera, events); }
    void DetachCamera() override { calls.push_back("-camera"); }
    void AttachAnimator(Zarv* events) override { Note("animator", nullptr, events); }
    void DetachAnimator() override { calls.push_back("-animator"); }
    void AttachNISlet(World* world, void* camera) override { Note("nislet", camera, nullptr, world); }
    void DetachNISlet() override { calls.push_back("-nislet"); }
    void AttachSound(World* world) override { Note("sound", nullptr, nullptr, world); }
    void DetachSound() override { calls.push_back("-sound"); }

    // Adds one entry to all four lists, so index i means the same attach call in cameras,
    // eventSystems and worlds. Detach calls add only their name, with a minus sign, to calls.
    void Note(const char* name, void* camera, Zarv* events, World* world = nullptr)
    {
        calls.push_back(name);
        cameras.push_back(camera);
        eventSystems.push_back(events);
        worlds.push_back(world);
    }
    std::vector<std::string> calls;
    std::vector<void*> cameras;
    std::vector<Zarv*> eventSystems;
    std::vector<World*> worlds;
};

// The mission-script state gets its libraries and the game's objects; the
// global state's camera library only in developer mode.
TEST_F(GameLuaLibraryTest, TheScriptLibrariesGetTheGameObjectsWhileAGameRuns)
{
    RecordingLinks links;
    World world;
    // Only the address counts: the camera travels as a void pointer and is compared, never used as
    // a camera.
    int camera = 0;
    LuaConfig missionState("mission");
    RegisterZarvLibraries(missionState, &world, &camera);
    UnregisterZarvLibraries(missionState);
    // Four attaches and four detaches. The detaches don't mirror the attaches: the animator goes
    // before the camera.
    EXPECT_EQ(links.calls, (std::vector<std::string>{"camera", "animator", "nislet", "sound", "-animator", "-camera",
                                                     "-nislet", "-sound"}));
    // Four entries, one for each attach in the order camera, animator, nislet, sound. A null marks
    // an object that the library isn't given, as with the animator's camera.
    EXPECT_EQ(links.cameras, (std::vector<void*>{&camera, nullptr, &camera, nullptr}));
    EXPECT_EQ(links.eventSystems, (std::vector<Zarv*>{&world.GetZarv(), &world.GetZarv(), nullptr, nullptr}));
    EXPECT_EQ(links.worlds, (std::vector<World*>{nullptr, nullptr, &world, &world}));

    GlobalLua::Initialize();
    for (const bool dev : {false, true}) {
        SCOPED_TRACE(dev ? "dev" : "no dev");
        // Only calls is compared in this loop, so the other lists may keep the entries from the
        // mission state.
        links.calls.clear();
        RegisterGameLuaLibraries(dev, &camera, &world.GetZarv());
        UnregisterGameLuaLibraries(dev);
        const std::vector<std::string> expected =
            dev ? std::vector<std::string>{"camera", "-camera"} : std::vector<std::string>{};
        EXPECT_EQ(links.calls, expected);
    }
    GlobalLua::Shutdown();
}

TEST_F(GameLuaLibraryTest, ZarvDoStringRunsInTheMissionScriptState)
{
    m_app.devMode = true;
    World world;
    GameObj game{GameObj::NoStartUpSteps{}};
    game.GetWorldUnchecked() = &world;
    m_app.runningGame = &game;
    // The second text doesn't parse, yet the outer script must still end without an error: a
    // failure inside Zarv_DoString is not raised in the caller.
    EXPECT_EQ(Run("Zarv_DoString('y = 6 * 7') Zarv_DoString('this is not lua')"), "");
    EXPECT_EQ(world.GetZarv().GetState().GetNumber("y"), 42.0);
    // Not in the calling state.
    EXPECT_EQ(State().GetType("y"), LuaConfig::TypeNil);
    // The world is a local of this test, so the game lets go of it before either is destroyed.
    game.GetWorldUnchecked() = nullptr;
}

// A match session whose host role and removals the test controls.
class KickoutSession final : public NetworkSessionState {
public:
    // Registered as the session state from construction to destruction, so net_kickout finds it
    // without being handed it.
    KickoutSession() { NetworkSessionState::Register(this); }
    ~KickoutSession() override { NetworkSessionState::Unregister(this); }
    bool IsSessionActive() override { return active; }
    bool IsHost() override { return host; }
    // Removes nobody; it stores the three arguments at the same index of the three lists.
    void RemovePeer(uint64_t peer, int32_t code, const char* reason) override
    {
        removed.push_back(peer);
        codes.push_back(code);
        reasons.emplace_back(reason);
    }
    bool active = true;
    bool host = true;
    std::vector<uint64_t> removed;
    std::vector<int32_t> codes;
    std::vector<std::string> reasons;
};

TEST_F(GameLuaLibraryTest, KickoutNeedsASessionTheHostRoleAndAHumanPeer)
{
    m_app.devMode = true;
    GameInfo info;
    info.SetPlayerCount(3);
    info.GetPlayer(0).type = PlayerType::Human;
    info.GetPlayer(0).peerKey = 1;
    info.GetPlayer(1).type = PlayerType::Remote;
    info.GetPlayer(1).peerKey = 5;
    info.GetPlayer(2).type = PlayerType::RemoteAI; // a computer's peer is no one to kick
    info.GetPlayer(2).peerKey = 9;
    GameObj game{GameObj::NoStartUpSteps{}};
    game.SetGameInfo(&info);
    m_app.runningGame = &game;
    KickoutSession session;
    struct Case {
        bool active;
        bool host;
        const char* script;
        const char* printed;
        uint64_t removed; // 0: nobody
    };
    // The first two cases name peer 5, which could be kicked, so only the session state can stop
    // them. Peer 9 exists but belongs to a RemoteAI player, so it counts as not found.
    const Case cases[] = {
        {false, true, "net_kickout(5)", "kickout: no network session active|", 0},
        {true, false, "net_kickout(5)", "kickout: only host can kickout|", 0},
        {true, true, "net_kickout(9)", "kickout: can't find peer 9|", 0},
        {true, true, "net_kickout(5)", "", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        session.active = c.active;
        session.host = c.host;
        // Only removed is cleared. The codes and reasons run on over the cases, and their
        // one-entry checks hold because the last case alone removes a peer.
        session.removed.clear();
        // Emptying printed in the same script keeps the lines of earlier cases out of this one's
        // comparison.
        EXPECT_EQ(Run((std::string("printed = '' ") + c.script).c_str()), "");
        EXPECT_EQ(Global("printed"), c.printed);
        if (c.removed == 0) {
            EXPECT_TRUE(session.removed.empty());
        } else {
            EXPECT_EQ(session.removed, std::vector<uint64_t>{c.removed});
            EXPECT_EQ(session.codes, std::vector<int32_t>{10});
            EXPECT_EQ(session.reasons, std::vector<std::string>{"net_kickout"});
        }
    }
    // The info is a local, so the game's pointer to it is cleared before the test ends.
    game.SetGameInfo(nullptr);
}

TEST_F(GameLuaLibraryTest, ErrorTexts)
{
    m_app.devMode = true;
    World world;
    world.AddPlayer(std::make_unique<Player>(1000));
    world.AddPlayer(std::make_unique<Player>(1001));
    GameObj game{GameObj::NoStartUpSteps{}};
    struct Case {
        const char* script;
        bool withWorld;
        const char* error; // a part of the message; null: runs without one
    };
    // With two players the valid indices are 0 and 1, so 2 passes the argument check and fails in
    // the function itself, while -1 is already refused as a parameter. In the same way 1.5 is no
    // unsigned long, and five arguments out of six give the count error. Misc_ReloadSimVisScript
    // takes nil but not a number.
    const Case cases[] = {
        {"isnetworkgame()", false, "GameObj does not exist yet"},
        {"switchplayer(0)", false, "Can't switch local player if simulation is inactive"},
        {"switchplayer(2)", true, "Invalid index for player switching"},
        {"switchplayer(1)", true, nullptr},
        {"save()", false, "Invalid number of arguments in call to 'save': 1 expected, 0 given"},
        {"RulesProfiler_Activate('on')", false,
         "Invalid parameter 1 in call to 'RulesProfiler_Activate': bool expected"},
        {"save({})", false, "Invalid parameter 1 in call to 'save': const char* expected"},
        {"setsimrate('fast')", false, "Invalid parameter 1 in call to 'setsimrate': float expected"},
        {"switchplayer(-1)", true, "Invalid parameter 1 in call to 'switchplayer': unsigned long expected"},
        {"net_kickout(1.5)", false, "Invalid parameter 1 in call to 'net_kickout': unsigned long expected"},
        {"NetSetLatency(true)", false, "Invalid parameter 1 in call to 'NetSetLatency': unsigned int expected"},
        {"SimSpeedControllerParameters(1, 2, 3, 4, 5, {})", false,
         "Invalid parameter 6 in call to 'SimSpeedControllerParameters': float expected"},
        {"SimSpeedControllerParameters(1, 2, 3, 4, 5)", false,
         "Invalid number of arguments in call to 'SimSpeedControllerParameters': 6 expected, 5 given"},
        {"Misc_ReloadSimVisScript(7)", false,
         "Invalid parameter 1 in call to 'Misc_ReloadSimVisScript': unknown expected"},
        {"Misc_ReloadSimVisScript(nil)", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // Without a world there is no running game at all, not a game whose world is null; the
        // "does not exist yet" case relies on that.
        m_app.runningGame = c.withWorld ? &game : nullptr;
        game.GetWorldUnchecked() = c.withWorld ? &world : nullptr;
        const std::string error = Run(c.script);
        if (c.error == nullptr) {
            EXPECT_EQ(error, "");
        } else {
            // Looks for the text anywhere in the message, so anything the script state puts around
            // it does no harm.
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
    game.GetWorldUnchecked() = nullptr;
}

TEST_F(GameLuaLibraryTest, AnswersWithoutAGame)
{
    m_app.devMode = true;
    EXPECT_EQ(Run("a = getlocalplayer() b = getsimrate() c = Cpu_ControlLocalPlayer()"), "");
    // With no game to ask, the answers are fixed values: the invalid player ID, a rate of 0 and
    // false.
    EXPECT_EQ(State().GetNumber("a"), Player::InvalidID);
    EXPECT_EQ(State().GetNumber("b"), 0.0);
    // The type is checked as well as the value, so a nil answer fails here.
    EXPECT_EQ(State().GetType("c"), LuaConfig::TypeBoolean);
    EXPECT_FALSE(State().GetBoolean("c"));
    // Nothing to act on: each runs without an error.
    EXPECT_EQ(Run("abortgame() listplayers() setsimrate(20) setsimpause() Zarv_DoFile('x.zarv') "
                  "Zarv_DoString('y = 1') SimSpeedControllerParameters(1, 2, 3, 4, 5, 6) NetSetLatency(3)"),
              "");
    // With no game running, abortgame must not even ask the application to stop one.
    EXPECT_EQ(m_app.gameStopRequests, 0);
    EXPECT_EQ(State().GetType("y"), LuaConfig::TypeNil);
}

TEST_F(GameLuaLibraryTest, RulesProfilerSwitch)
{
    EXPECT_EQ(Run("RulesProfiler_Activate(true) a = RulesProfiler_IsActive()"), "");
    // Asks the profiler directly, so the script's own answer is not the only proof that the switch
    // worked.
    EXPECT_TRUE(LuaRulesProfiler::IsRunning());
    EXPECT_TRUE(State().GetBoolean("a"));
    EXPECT_EQ(Run("RulesProfiler_Activate(false) a = RulesProfiler_IsActive()"), "");
    EXPECT_FALSE(State().GetBoolean("a"));
}

TEST_F(GameLuaLibraryTest, SaveReturnsTheFileNameAndPrintsOnlyOnSuccess)
{
    // The name the application gives back for a save; an empty one, as further down, stands for a
    // save that failed.
    m_app.savedFileName = "Save 3";
    EXPECT_EQ(Run("name = save('Before the bridge')"), "");
    EXPECT_EQ(Global("name"), "Save 3");
    EXPECT_EQ(Global("printed"), "Savegame 'Save 3' saved.|");
    ASSERT_EQ(m_app.savedTitles.size(), 1u);
    // The script's narrow string reaches the application as UTF-16.
    EXPECT_EQ(m_app.savedTitles[0], u"Before the bridge");

    m_app.savedFileName.clear();
    // The title is 300 characters long, so 44 of them must be dropped. The script empties printed
    // first, or the line of the first save would still be there.
    const std::string longTitle = "printed = '' name = save('" + std::string(300, 'x') + "')";
    EXPECT_EQ(Run(longTitle.c_str()), "");
    EXPECT_EQ(Global("name"), "");
    EXPECT_EQ(Global("printed"), "");
    // The display name is cut to 256 characters.
    ASSERT_EQ(m_app.savedTitles.size(), 2u);
    EXPECT_EQ(m_app.savedTitles[1], std::u16string(256, u'x'));
}

TEST_F(GameLuaLibraryTest, GameQueriesAndPause)
{
    m_app.devMode = true;
    GameObj game{GameObj::NoStartUpSteps{}};
    m_app.runningGame = &game;
    Player player(1007);
    EXPECT_EQ(Run("a = getlocalplayer() net = isnetworkgame()"), "");
    // A running game without a local player gives the same invalid ID as no game at all.
    EXPECT_EQ(State().GetNumber("a"), Player::InvalidID);
    EXPECT_FALSE(State().GetBoolean("net"));
    game.SetLocalPlayer(&player);
    EXPECT_EQ(Run("a = getlocalplayer()"), "");
    EXPECT_EQ(State().GetNumber("a"), 1007);

    // Outside a network session the pause toggles and says how it is now.
    EXPECT_EQ(Run("setsimpause()"), "");
    EXPECT_TRUE(game.IsPaused());
    EXPECT_EQ(Run("setsimpause()"), "");
    EXPECT_FALSE(game.IsPaused());
    EXPECT_EQ(Global("printed"), "Simulation is now paused|Simulation is now running|");
    // The player was declared after the game and is destroyed before it, so the game must not keep
    // the pointer.
    game.SetLocalPlayer(nullptr);

    // The script's abort asks nothing, even where a box could ask.
    m_app.confirmationBox = true;
    EXPECT_EQ(Run("abortgame()"), "");
    EXPECT_TRUE(m_app.confirmations.empty());
    // The abort reports the simulation statistics once and asks for the stop once, although the
    // confirmation box was available.
    EXPECT_EQ(m_app.simStatsReports, 1);
    EXPECT_EQ(m_app.gameStopRequests, 1);
}

TEST_F(GameLuaLibraryTest, NetworkToolsWithoutASessionOnlyPrint)
{
    m_app.devMode = true;
    // Neither a game nor a session exists here. Both tools print their own line, and the script
    // still ends without an error.
    EXPECT_EQ(Run("net_say('hello') net_kickout(5)"), "");
    EXPECT_EQ(Global("printed"), "netsay: no network session active|kickout: no network session active|");
}

// The developer's player switch and chat reach the running game.
TEST_F(GameLuaLibraryTest, SwitchPlayerAndNetSayActOnTheGame)
{
    m_app.devMode = true;
    World world;
    world.AddPlayer(std::make_unique<Player>(1000));
    world.AddPlayer(std::make_unique<Player>(1001));
    GameObj game{GameObj::NoStartUpSteps{}};
    game.GetWorldUnchecked() = &world;
    m_app.runningGame = &game;
    // The argument is an index into the world's players, counted from 0, not an ID: index 1 is the
    // player with ID 1001.
    EXPECT_EQ(Run("switchplayer(1)"), "");
    ASSERT_NE(game.GetLocalPlayer(), nullptr);
    EXPECT_EQ(game.GetLocalPlayer()->GetID(), 1001);

    struct Lines final : GameObjChat::Observer {
        void OnChatMessage(const GameObjChat::Message& message, bool) override { texts.push_back(message.text); }
        std::vector<std::u16string> texts;
    } lines;
    // The chat is created before net_say runs. With it in place the text goes to the observers and
    // nothing is printed, even though no network session is registered.
    game.CreateChat();
    game.GetChat()->AddObserver(&lines);
    // Blanks at both ends are trimmed, and a text of blanks alone is not sent, so two calls leave
    // a single message.
    EXPECT_EQ(Run("net_say('  all clear  ') net_say('   ')"), "");
    EXPECT_EQ(lines.texts, std::vector<std::u16string>{u"all clear"});
    EXPECT_EQ(Global("printed"), "");
    // The observer is a local, so it is taken out of the chat before the chat is deleted and the
    // struct goes out of scope.
    game.GetChat()->RemoveObserver(&lines);
    game.DeleteChat();
    game.GetWorldUnchecked() = nullptr;
}

TEST_F(GameLuaLibraryTest, ListDespawnsWritesANewFileEachCall)
{
    TempFolder folder{"logs"};
    // Makes "log" lead to the temporary folder, where the dumps are then found. The alias is
    // static state, so it is removed again at the end.
    ASSERT_TRUE(FilePath::AddAlias("log", "test-logs", 100, FilePathHD::Create(folder.Path().c_str(), 3)));
    m_app.devMode = true;
    World world;
    auto owner = std::make_unique<Player>(1000);
    owner->SetName(u"Anna");
    // Kept because the move below hands the player to the world and leaves owner empty, while the
    // squad still needs the pointer.
    Player* ownerPtr = owner.get();
    world.AddPlayer(std::move(owner));
    auto empty = std::make_unique<Squad>(7, nullptr);
    empty->SetOwner(ownerPtr);
    world.AddSquad(std::move(empty));
    // Squad 7 is in both groups and has no entities, and the world has no squad 3. The expected
    // dump has one line below its header, for squad 7 under sg_a.
    world.GetZarv().GetSGroupManager().SetGroup("sg_b", {3, 7});
    world.GetZarv().GetSGroupManager().SetGroup("sg_a", {7});
    GameObj game{GameObj::NoStartUpSteps{}};
    game.GetWorldUnchecked() = &world;
    m_app.runningGame = &game;

    EXPECT_EQ(Run("listdespawns() listdespawns()"), "");
    // The run's count goes on across tests: find this test's two files.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        files.push_back(entry.path().filename().string());
    }
    // Shorter names come first, so the file numbered 9 sorts before the one numbered 10, which a
    // plain text comparison would turn round.
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].rfind("despawndump", 0), 0u);
    // The prefix has 11 characters and the ending 4, together 15. A name of 17 characters
    // therefore leaves the two digits that start at position 11.
    const std::string first = files[0].substr(11, files[0].size() - 15);
    const std::string second = files[1].substr(11, files[1].size() - 15);
    EXPECT_EQ(std::stoi(second), std::stoi(first) + 1);
    // The field after the group is empty, and the 0 is the number of entities. Both calls see the
    // same world, so reading the first file is enough.
    EXPECT_EQ(folder.Read(files[0].c_str()), "sgroup, bp, player, entities\nsg_a, , Anna, 0\n");
    game.GetWorldUnchecked() = nullptr;
    FilePath::RemoveAlias("log", "test-logs");
}

} // namespace
