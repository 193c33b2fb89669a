// The scripted front end in network games, over a scripted lobby and a
// match of the test's own: the join by address (the address it hands the
// lobby, its result and its bounded wait), the host's wait for its result,
// the lobby events that arrive while SCRIPT_Before still runs, and the
// script's reading of command-line options.
#include "Src/FrontEnd/ScriptedFrontEnd2.h"

#include "Engine/Plat/Options.h"
#include "Engine/Plat/Window.h"
#include "Engine/TestSupport/LogCapture.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/PlayerProfile.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/NetworkMutex.h"
#include "Src/Lobby/OnlineMatchContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Src/GameObj/tests/RecordingApplication.h"
#include "Src/GameObj/tests/SkirmishRig.h"
#include "Src/FrontEnd/tests/SampleModFrontEndTest.h"
#include "Src/GameSetup/tests/ModTestFixture.h"

namespace {

// The match as the front end asks the online client about it, with the
// local profile (1) as the match identity.
class NetTestMatch final : public Corvex::MatchInterface {
public:
    static constexpr uint64_t kNoPeer = NetworkSessionState::kNoPeer;
    // The front end reaches the match through the shared OnlineMatchContext, so the object puts
    // itself there for its lifetime. The null on destruction keeps the context from pointing at a
    // fixture member that is gone.
    NetTestMatch() { OnlineMatchContext::Get().Register(this); }
    ~NetTestMatch() override { OnlineMatchContext::Get().Register(nullptr); }
    bool GetMatchInfo(Corvex::MatchInfo& out) const override
    {
        out.Reset();
        return false;
    }
    int64_t GetSessionID() const override { return -1; }
    uint64_t GetLocalPeerId() const override { return localPeer; }
    void Disconnect(uint8_t, const char*) override {}
    bool IsHostingOrJoining() const override { return false; }
    bool IsConnected() const override { return inMatch; }
    bool IsSessionActive() const override { return inMatch; }
    bool CanReportMatchResults() const override { return false; }
    bool IsHost() const override { return host; }
    bool GetLocalIdentity(int64_t& profileId, std::u16string& alias) const override
    {
        profileId = 1;
        alias.clear();
        return true;
    }
    std::string GetHostedMatchAddress() const override { return hostedAt; }

    bool host = false;
    bool inMatch = false;
    uint64_t localPeer = kNoPeer;
    std::string hostedAt;
};

// A lobby that answers as the test tells it: its system connects on the
// first tick; a join or host request is kept, and what `answer` posts
// follows on the tick after it.
class ScriptedNetLobby final : public Lobby {
public:
    int32_t GetType() const override { return kLAN; }
    // A request is noted and marked as due, and the answer normally follows from a think. One step
    // is taken per think, in a fixed order: the connection, the listed games, a due answer. With
    // games listed and a request already waiting, the first think connects, the second lists the
    // games and the third answers.
    void HandleInputEvent(const LobbyInputEvent& event) override
    {
        switch (event.GetCode()) {
        case LIE_JoinGame: {
            const auto& join = static_cast<const LobbyInputEvent_JoinGame&>(event);
            joinAddresses.push_back(join.game.GetHostAddress());
            joinObserve.push_back(join.observe);
            passwords.push_back(join.password != nullptr ? join.password : u"");
            answerDue = true;
            break;
        }
        case LIE_PlayerUpdate:
            playerUpdates.push_back(static_cast<const LobbyInputEvent_PlayerUpdate&>(event).slot);
            break;
        case LIE_HostGame:
            ++hostRequests;
            if (const char16_t* password = static_cast<const LobbyInputEvent_HostGame&>(event).password) {
                passwords.push_back(password);
            } else {
                passwords.push_back(u"");
            }
            answerDue = true;
            // The result is posted here before the host request returns, so the front end must not
            // miss one that comes before its wait begins. The mark is dropped first, or the next
            // think would answer the same request again.
            if (answerAtOnce && answer) {
                answerDue = false;
                answer(*this);
            }
            break;
        case LIE_Think:
            ++thinks;
            if (!connected) {
                connected = true;
                PostOutputEvent(LobbyOutputEvent_LobbySystemConnectionResult(0));
            } else if (!listedGames.empty()) {
                // Heard on the network once the session lists games.
                for (const LobbyGameDescription& game : listedGames) {
                    PostOutputEvent(LobbyOutputEvent_RoomGame(LOE_RoomGameAdded, &game));
                }
                // Emptied so that the games go out once; left filled, this branch would win at
                // each later think and a due answer would never be reached.
                listedGames.clear();
            } else if (answerDue && answer) {
                answerDue = false;
                answer(*this);
            }
            break;
        default: break;
        }
    }

    std::function<void(ScriptedNetLobby&)> answer; // null: nobody answers
    bool answerAtOnce = false;                     // a host request is answered within its call
    std::vector<std::string> joinAddresses;
    std::vector<int32_t> joinObserve;
    std::vector<std::u16string> passwords; // of join and host requests, in order
    std::vector<int32_t> playerUpdates;
    std::vector<LobbyGameDescription> listedGames; // posted as found on the next tick
    int hostRequests = 0;
    int thinks = 0;
    bool connected = false;
    bool answerDue = false;
};

// Hands the front end the scripted lobby and a GameInfo the tests can fill. The lobby is made when
// the front end asks for it, with copies of the settings as they stand then, so a test must set
// answer, answerAtOnce and listedGames before it runs the script.
class NetScriptApp final : public RecordingApplication {
public:
    GameInfo* GetAppGameInfo() override { return &info; }
    void CreateLobby(int32_t kind) override
    {
        (void)kind;
        auto made = std::make_unique<ScriptedNetLobby>();
        made->answer = answer;
        made->answerAtOnce = answerAtOnce;
        made->listedGames = listedGames;
        // ownLobby keeps the lobby alive; netLobby and the inherited lobby are plain pointers to
        // it, the first with the scripted type so that tests can read what was recorded. A new
        // lobby destroys the one before, so these pointers are good until the next CreateLobby.
        netLobby = made.get();
        ownLobby = std::move(made);
        lobby = ownLobby.get();
    }
    GameInfo info;
    std::function<void(ScriptedNetLobby&)> answer;
    bool answerAtOnce = false;
    std::vector<LobbyGameDescription> listedGames;
    std::unique_ptr<Lobby> ownLobby;
    ScriptedNetLobby* netLobby = nullptr;
};

// The setup sits in the constructor and destructor, whose bodies run while the members exist: the
// profile manager comes after app and match and goes before them. The empty sleep hook lets
// bounded waits run through their passes without taking real time.
class ScriptedFrontEndNetwork : public ::testing::Test {
protected:
    ScriptedFrontEndNetwork()
    {
        Plat::Window::SetSleepHook([](uint32_t) {});
        CreatePlayerProfileMan();
    }
    ~ScriptedFrontEndNetwork() override
    {
        DestroyPlayerProfileMan();
        Plat::Window::SetSleepHook(nullptr);
        // The options are shared by the whole process, so the command line is emptied and parsed
        // again; otherwise a -port from one test would reach the next.
        Plat::Options::SetCommandLine(0, nullptr);
        Plat::Options::Setup();
    }

    // The program's name takes place 0, as in the arguments of main, so the options start at 1.
    // Setup follows within this call because the array ends with it. An empty list clears the
    // options of the case before.
    static void SetOptions(std::vector<const char*> arguments)
    {
        arguments.insert(arguments.begin(), "gravetide");
        Plat::Options::SetCommandLine(static_cast<int>(arguments.size()), arguments.data());
        Plat::Options::Setup();
    }

    std::string WriteScript(const std::string& text)
    {
        m_folder.Write("network.lua", text);
        return m_folder.File("network.lua");
    }

    std::vector<std::string> Printed() const
    {
        // A script's print is logged under the same prefix as its errors. The result therefore
        // holds both in the order they came, and comparing the whole list also shows that no
        // script error slipped in.
        const std::string prefix = "SFE -- (script error) ";
        std::vector<std::string> lines;
        for (const std::string& line : LinesStarting(log, prefix)) lines.push_back(line.substr(prefix.size()));
        return lines;
    }

    TempWorkingFolder m_folder{"sfenet"};
    NetScriptApp app;
    NetTestMatch match;
    db::CaptureSink log;
};

TEST(ScriptedFrontEndJoinAddress, TakesHostAndPortOrTheOwnPortAndRefusesTheRest)
{
    struct Case {
        const char* address;
        const char* ownPort; // the option "-port", null when absent
        const char* joined;  // null: refused
    };
    // A port in the address wins over -port, so 6200 stays although the option says 7000. The port
    // is read as a number and written back, which turns 06200 into 6200, and must lie from 1 to
    // 65535. A colon with nothing after it counts as a bad port, not a missing one, so -port does
    // not fill it in. A second colon, a space in the host or an empty host is refused as well.
    const Case cases[] = {
        {"127.0.0.1:6200", nullptr, "127.0.0.1:6200"},
        {"127.0.0.1:6200", "7000", "127.0.0.1:6200"},
        {"localhost", "6300", "localhost:6300"},
        {"127.0.0.1:06200", nullptr, "127.0.0.1:6200"},
        {"127.0.0.1:65535", nullptr, "127.0.0.1:65535"},
        {"127.0.0.1", nullptr, nullptr},
        {"127.0.0.1", "", nullptr},
        {"127.0.0.1", "0", nullptr},
        {"127.0.0.1:0", nullptr, nullptr},
        {"127.0.0.1:65536", nullptr, nullptr},
        {"127.0.0.1:99999999999", nullptr, nullptr},
        {"127.0.0.1:-5", nullptr, nullptr},
        {"127.0.0.1:62x", nullptr, nullptr},
        {"127.0.0.1:", "6200", nullptr},
        {":6200", nullptr, nullptr},
        {"::1:6200", nullptr, nullptr},
        {"my host:6200", nullptr, nullptr},
        {"", "6200", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " / " + (c.ownPort ? c.ownPort : "(no -port)"));
        std::string out = "untouched";
        const bool made = ScriptedFrontEnd2::MakeJoinAddress(c.address, c.ownPort, out);
        EXPECT_EQ(made, c.joined != nullptr);
        if (c.joined != nullptr) {
            EXPECT_EQ(out, c.joined);
        }
    }
}

TEST_F(ScriptedFrontEndNetwork, AJoinByAddressHandsTheAddressToTheLobbyAndEndsWithItsResult)
{
    struct Case {
        const char* name;
        const char* address;
        std::vector<const char*> options;
        int32_t result;   // posted by the lobby; 99: no answer at all
        int32_t quitCode; // 1: none
        std::vector<std::string> joined;
        std::vector<std::string> lines;
    };
    // Quit code -1 stands for a join that found no game, whether the lobby reported a failure (2)
    // or nothing; -4 stands for a refused address, and then no join request reaches the lobby. The
    // last case shows that 70000 is an error in itself: the valid -port 6300 does not stand in for
    // it.
    const Case cases[] = {
        {"joined", "127.0.0.1:6200", {}, 0, 1, {"127.0.0.1:6200"}, {"SFE -- Connected to session 'g'"}},
        {"joined on the own port", "127.0.0.1", {"-port", "6300"}, 0, 1, {"127.0.0.1:6300"}, {}},
        {"nobody answers the join",
         "127.0.0.1:6200",
         {},
         2,
         -1,
         {"127.0.0.1:6200"},
         {"SFE -- quitting failed to connect", "SFE -- no game could be joined at '127.0.0.1:6200'"}},
        {"the lobby never reports",
         "127.0.0.1:6200",
         {},
         99,
         -1,
         {"127.0.0.1:6200"},
         {"SFE -- quitting failed to connect", "SFE -- no game could be joined at '127.0.0.1:6200'"}},
        {"no port anywhere",
         "127.0.0.1",
         {},
         0,
         -4,
         {},
         {"SFE -- (script error) scripted front-end - invalid ip parameter"}},
        {"a port out of range",
         "127.0.0.1:70000",
         {"-port", "6300"},
         0,
         -4,
         {},
         {"SFE -- (script error) scripted front-end - invalid ip parameter"}},
    };
    // A wait looks before it sleeps: what the lobby answers at its next
    // think costs no pass.
    int sleeps = 0;
    Plat::Window::SetSleepHook([&sleeps](uint32_t) { ++sleeps; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        app.quitCodes.clear();
        sleeps = 0;
        SetOptions(c.options);
        const int32_t result = c.result;
        // For 99 the function stays empty and the join is never answered. Its type is written out
        // because the two sides of the conditional need a common one. The text g comes back in the
        // trace of the connected session.
        app.answer = result == 99 ? std::function<void(ScriptedNetLobby&)>() : [result](ScriptedNetLobby& lobby) {
            lobby.PostOutputEvent(LobbyOutputEvent_JoinHostResult(result, 0, u"g"));
        };
        // SetGameJoinIP blocks inside SCRIPT_Before until the join is decided, so the outcome is
        // settled and can be read as soon as Begin returns.
        ScriptedFrontEnd2 fe(WriteScript(std::string("function SCRIPT_Before() SetGameJoinIP('") + c.address +
                                         "') print('after the join') return true end"));
        const bool begun = fe.Begin(1, nullptr);
        EXPECT_TRUE(log.Contains(std::string("SFE -- Looking for game with ip '") + c.address + "'"));
        ASSERT_NE(app.netLobby, nullptr);
        EXPECT_EQ(app.netLobby->joinAddresses, c.joined);
        for (const std::string& line : c.lines) EXPECT_TRUE(log.Contains(line)) << line;
        // The quit codes in the table are negative, so a 1 that survives means no quit is pending
        // and GetPendingQuit left the variable alone.
        int32_t code = 1;
        fe.GetPendingQuit(code);
        EXPECT_EQ(code, c.quitCode);
        // A joined client waits for the host's description in SCRIPT_Before.
        EXPECT_EQ(begun, c.quitCode == 1);
        if (c.quitCode == 1) {
            EXPECT_EQ(fe.GetPhase(), ScriptedFrontEnd2::kBefore);
        }
        // Without an answer the wait uses up its full number of passes. The other cases must not
        // sleep even once: the first think connects, the next brings the answer, and a refused
        // address leaves nothing to wait for.
        if (c.result == 99 && !c.joined.empty()) {
            EXPECT_GE(app.netLobby->thinks, ScriptedFrontEnd2::kJoinWaitPasses) << "the wait is bounded";
        } else {
            EXPECT_EQ(sleeps, 0) << "an answer at the next think is taken without a pass";
        }
        fe.End(0);
    }
}

// A join by session name takes the first listed game of that name that has
// player places, and asks to join it as a player or as an observer.
TEST_F(ScriptedFrontEndNetwork, AJoinBySessionNameJoinsTheFoundGameAsPlayerOrObserver)
{
    struct ListedGame final : LobbyGameDescription::Body {
        ListedGame(std::u16string n, int32_t p, std::string a) : name(std::move(n)), places(p), address(std::move(a)) {}
        std::u16string GetGameName() const override { return name; }
        int32_t GetMaxPlaces() const override { return places; }
        std::string GetHostAddress() const override { return address; }
        std::u16string name;
        int32_t places;
        std::string address;
    };
    struct Case {
        const char* call;
        std::vector<int32_t> observe;
    };
    const Case cases[] = {
        {"SetGameJoin('Big game', 3)", {0}},
        {"SetGameJoinAsObserver('Big game', 3)", {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        log.Clear();
        app.answer = nullptr;
        // A game of another name and one without places are passed over.
        app.listedGames = {LobbyGameDescription(std::make_shared<ListedGame>(u"Small game", 2, "10.0.0.1:1")),
                           LobbyGameDescription(std::make_shared<ListedGame>(u"Big game", 0, "10.0.0.2:2")),
                           LobbyGameDescription(std::make_shared<ListedGame>(u"Big game", 4, "10.0.0.3:3"))};
        ScriptedFrontEnd2 fe(WriteScript(std::string("function SCRIPT_Before() ") + c.call + " return true end"));
        fe.Begin(1, nullptr);
        EXPECT_TRUE(log.Contains("SFE -- Found session 'Big game'"));
        ASSERT_NE(app.netLobby, nullptr);
        EXPECT_EQ(app.netLobby->joinObserve, c.observe);
        EXPECT_EQ(app.netLobby->joinAddresses, std::vector<std::string>{"10.0.0.3:3"});
        fe.End(0);
    }
}

// The host's welcome can arrive with the join result, inside SCRIPT_Before:
// SCRIPT_Connect and SCRIPT_NetUpdate then run after it, in their order.
TEST_F(ScriptedFrontEndNetwork, LobbyEventsDuringSCRIPT_BeforeWaitUntilItReturned)
{
    // Runs after a line that sets the global answer, which becomes the return value of
    // SCRIPT_Before. The prints put the order of the calls into the log.
    const char* script = R"(
        function SCRIPT_Before()
            SetGameJoinIP('127.0.0.1:6200')
            print('joined')
            return answer
        end
        function SCRIPT_Connect() print('connect') end
        function SCRIPT_NetUpdate(slot, zero) print('update ' .. slot) return true end
    )";
    // Posted in one go while SetGameJoinIP still waits: the join result, the game update that
    // leads to SCRIPT_Connect, and player updates for slots 0 and 1. The match flag is up before
    // the first of them.
    app.answer = [this](ScriptedNetLobby& lobby) {
        match.inMatch = true;
        lobby.PostOutputEvent(LobbyOutputEvent_JoinHostResult(0, 0, u"g"));
        lobby.PostOutputEvent(LobbyOutputEvent_GameUpdate(0));
        lobby.PostOutputEvent(LobbyOutputEvent_GamePlayerUpdate(0));
        lobby.PostOutputEvent(LobbyOutputEvent_GamePlayerUpdate(1));
    };

    for (const bool answer : {true, false}) {
        SCOPED_TRACE(answer ? "SCRIPT_Before says yes" : "SCRIPT_Before says no");
        log.Clear();
        match.inMatch = false;
        ScriptedFrontEnd2 fe(WriteScript(std::string("answer = ") + (answer ? "true" : "false") + script));
        EXPECT_EQ(fe.Begin(1, nullptr), answer);
        if (answer) {
            EXPECT_EQ(Printed(), (std::vector<std::string>{"joined", "connect", "update 0", "update 1"}));
            EXPECT_EQ(fe.GetPhase(), ScriptedFrontEnd2::kConnect);
            EXPECT_FALSE(fe.IsQuitPending());
        } else {
            EXPECT_EQ(Printed(), std::vector<std::string>{"joined"}) << "a game that was not set up hears nothing";
            // -5 is the exit code of a script whose SCRIPT_Before returned false; the join itself
            // had succeeded.
            EXPECT_EQ(fe.GetExitCode(), -5);
        }
        fe.End(0);
    }
}

// In a joined game the script readies only this machine's slot, and the
// lobby hears of it; another machine's slot, an observer's included, and a
// second ready are refused.
TEST_F(ScriptedFrontEndNetwork, AJoinedScriptReadiesOnlyItsOwnSlotThroughTheLobby)
{
    // select(2, pcall(...)) picks out the error message. A call that went through would give no
    // text to append, and that raises an error of its own, so a missing refusal cannot pass
    // unseen. The loop tries slot 1 last, after its first ready has been accepted.
    const char* script = R"(
        function SCRIPT_Before() SetGameJoinIP('127.0.0.1:6200') return true end
        function SCRIPT_Connect()
            SetPlayerReady(1)
            for _, slot in ipairs({0, 2, 1}) do
                print(slot .. ': ' .. select(2, pcall(function() SetPlayerReady(slot) end)))
            end
        end
    )";
    // The game is filled in before the events go out, since SCRIPT_Connect works on it. localPeer
    // 20 equals the peer key of slot 1, which makes that slot this machine's own; slots 0 and 2
    // belong to peers 10 and 30.
    app.answer = [this](ScriptedNetLobby& lobby) {
        match.inMatch = true;
        match.localPeer = 20;
        const struct {
            PlayerType type;
            uint64_t peer;
            bool ready;
        } slots[] = {{PlayerType::Remote, 10, false}, {PlayerType::Human, 20, false}, {PlayerType::Observer, 30, true}};
        app.info.SetPlayerCount(3);
        for (uint32_t i = 0; i < 3; ++i) {
            app.info.ResetPlayer(i, slots[i].type);
            app.info.GetPlayer(i).peerKey = slots[i].peer;
            app.info.GetPlayer(i).ready = slots[i].ready;
        }
        lobby.PostOutputEvent(LobbyOutputEvent_JoinHostResult(0, 0, u"g"));
        lobby.PostOutputEvent(LobbyOutputEvent_GameUpdate(0));
    };
    ScriptedFrontEnd2 fe(WriteScript(script));
    EXPECT_TRUE(fe.Begin(1, nullptr));
    EXPECT_EQ(Printed(), (std::vector<std::string>{
                             "0: scripted front-end - can only change local player",
                             "2: scripted front-end - can only change local player",
                             "1: scripted front-end - can't change player after it has been set to ready",
                         }));
    ASSERT_NE(app.netLobby, nullptr);
    // One entry for four calls: the three refused ones sent the lobby nothing.
    EXPECT_EQ(app.netLobby->playerUpdates, std::vector<int32_t>{1});
    EXPECT_TRUE(app.info.GetPlayer(1).ready);
    fe.End(0);
}

// On the sample mod, whose scenarios a host can pick.
class ScriptedFrontEndNetworkOnMod : public SampleModFrontEndTest {
protected:
    // The base fixture brings the sleep hook and the profile manager, so these members are what a
    // network game needs on top. They exist before its SetUp starts the mod. The command line is
    // not reset by this fixture; a test that sets it must clear it.
    NetScriptApp app;
    NetTestMatch match;
    db::CaptureSink log;
};

TEST_F(ScriptedFrontEndNetworkOnMod, TheHostWaitsForItsResultAndTracesWhereItIsReached)
{
    struct Case {
        const char* name;
        int32_t result; // 99: never reported
        bool atOnce;    // the lobby answers within the host request
        int32_t quitCode;
        const char* line;
    };
    // The script returns false, so a hosted game ends with -5, which tells it from the -1 of a
    // failed one. Holding the host role is not enough: with no result the run ends like a failure.
    const Case cases[] = {
        {"hosted", 0, false, -5, "SFE -- Hosting 'Big game' at '127.0.0.1:6200'"},
        {"hosted at once", 0, true, -5, "SFE -- Hosting 'Big game' at '127.0.0.1:6200'"},
        {"the host role without a result", 99, false, -1, "SFE -- quitting failed to connect"},
        {"hosting failed", 1, false, -1, "SFE -- quitting failed to connect"},
        {"hosting refused at once", 1, true, -1, "SFE -- quitting failed to connect"},
    };
    Write("host.lua", "function SCRIPT_Before() SetGameHost('zubr_crossing', 'Big game') return false end");
    int sleeps = 0;
    Plat::Window::SetSleepHook([&sleeps](uint32_t) { ++sleeps; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        sleeps = 0;
        match.host = false;
        match.hostedAt = "127.0.0.1:6200";
        const int32_t result = c.result;
        app.answerAtOnce = c.atOnce;
        app.answer = [this, result](ScriptedNetLobby& lobby) {
            match.host = true; // the role comes with the request
            if (result != 99) lobby.PostOutputEvent(LobbyOutputEvent_JoinHostResult(result, 0, u""));
        };
        ScriptedFrontEnd2 fe((m_dir / "host.lua").string());
        EXPECT_FALSE(fe.Begin(1, nullptr));
        ASSERT_NE(app.netLobby, nullptr);
        EXPECT_EQ(app.netLobby->hostRequests, 1);
        EXPECT_EQ(fe.GetExitCode(), c.quitCode);
        EXPECT_TRUE(log.Contains(c.line)) << c.line;
        EXPECT_EQ(HasLineStarting(log, "SFE -- Hosting"), c.result == 0);
        if (c.result == 99) {
            EXPECT_GE(app.netLobby->thinks, ScriptedFrontEnd2::kHostWaitPasses) << "bounded";
        } else {
            // The first think connects the lobby and the second can already bring the answer; the
            // limit of 5 leaves room for a few more.
            EXPECT_LT(app.netLobby->thinks, 5) << "a result ends the wait";
            EXPECT_EQ(sleeps, 0) << "the lobby's system and its answer at the next think cost no pass";
            EXPECT_EQ(log.Count("SFE -- quitting failed to connect"), c.result == 0 ? 0u : 1u);
        }
        fe.End(0);
    }
}

// The host and the joiner hand the lobby the password of the option
// "-matchpassword"; without it the game is open. A password too long for
// the front end is refused before anything reaches the lobby, and no
// password is ever traced.
TEST_F(ScriptedFrontEndNetworkOnMod, HostAndJoinHandTheLobbyThePasswordOfTheCommandLine)
{
    const std::string tooLong(129, 'p');
    struct Case {
        const char* name;
        const char* call;
        std::vector<const char*> options;
        std::vector<std::u16string> passwords; // handed to the lobby
        int32_t quitCode;                      // the exit code of the run
    };
    // The scripts return false, so -5 means that the request went through. -4 is the refusal of
    // the long password, and the list of passwords is then empty because no request was sent.
    const Case cases[] = {
        {"an open host", "SetGameHost('zubr_crossing', 'Big game')", {}, {u""}, -5},
        {"a host with a password",
         "SetGameHost('zubr_crossing', 'Big game')",
         {"-matchpassword", "s3cret"},
         {u"s3cret"},
         -5},
        {"an open join", "SetGameJoinIP('127.0.0.1:6200')", {}, {u""}, -5},
        {"a join with a password", "SetGameJoinIP('127.0.0.1:6200')", {"-matchpassword", "s3cret"}, {u"s3cret"}, -5},
        {"a password too long", "SetGameJoinIP('127.0.0.1:6200')", {"-matchpassword", tooLong.c_str()}, {}, -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        std::vector<const char*> arguments = c.options;
        arguments.insert(arguments.begin(), "gravetide");
        Plat::Options::SetCommandLine(static_cast<int>(arguments.size()), arguments.data());
        Plat::Options::Setup();
        match.host = false;
        match.hostedAt = "127.0.0.1:6200";
        app.answer = [this](ScriptedNetLobby& lobby) {
            // One answer serves both calls: a host request makes this machine the host, a join
            // leaves the role off.
            match.host = lobby.hostRequests > 0;
            lobby.PostOutputEvent(LobbyOutputEvent_JoinHostResult(0, 0, u"g"));
        };
        Write("password.lua", std::string("function SCRIPT_Before() ") + c.call + " return false end");
        ScriptedFrontEnd2 fe((m_dir / "password.lua").string());
        EXPECT_FALSE(fe.Begin(1, nullptr));
        ASSERT_NE(app.netLobby, nullptr);
        EXPECT_EQ(app.netLobby->passwords, c.passwords);
        EXPECT_EQ(fe.GetExitCode(), c.quitCode);
        // Expected where a password was given and accepted; an open game and the refused password
        // leave no such line. The line names the option, not its value.
        EXPECT_EQ(log.Contains("SFE -- the game is protected by the password of the option -matchpassword"),
                  c.quitCode == -5 && !c.options.empty());
        for (const std::string& line : log.Texts()) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
        fe.End(0);
    }
    // The fixture leaves the options alone, so the password has to be taken out here or later
    // tests would start with it.
    Plat::Options::SetCommandLine(0, nullptr);
    Plat::Options::Setup();
}

// The online client's session layer, noting the waits for events asked of
// it; nothing ever comes.
std::vector<uint32_t>* g_sessionWaits = nullptr;

// Returns at once with no event, so a wait takes no time and leaves just its requested length in
// the list.
class WaitNotingSessions final : public Corvex::NetworkManagerPart {
public:
    bool WaitForSessionEvents(uint32_t maxMilliseconds) override
    {
        if (g_sessionWaits != nullptr) g_sessionWaits->push_back(maxMilliseconds);
        return false;
    }
};

class ScriptedFrontEndOnSessions : public ScriptedFrontEndNetworkOnMod {
protected:
    ScriptedFrontEndOnSessions()
    {
        // The maker captures nothing, so the layer it makes finds this fixture's list through the
        // global pointer. Both the pointer and the maker are set before Create, ready for when the
        // manager builds its session layer.
        g_sessionWaits = &waits;
        Corvex::NetworkManager::SetSessionLayerMaker(
            [](Corvex::NetworkManager&, NetworkMutex&) -> Corvex::NetworkManagerPart* {
                return new WaitNotingSessions();
            });
        Corvex::NetworkSettings settings;
        Corvex::NetworkManager::Create(settings, 0, nullptr);
        Plat::Window::SetSleepHook([this](uint32_t) { ++sleeps; });
    }
    ~ScriptedFrontEndOnSessions() override
    {
        // The manager goes first, while the list is still reachable; the maker and the pointer are
        // cleared after it so that later tests find neither.
        Corvex::NetworkManager::Destroy();
        Corvex::NetworkManager::SetSessionLayerMaker(nullptr);
        g_sessionWaits = nullptr;
    }
    std::vector<uint32_t> waits;
    int sleeps = 0;
};

// With the online client's sessions there, the network lobby waits for
// their next event instead of the clock: a blocking wait's passes wait for
// one (at most a pass each, as many passes as before), and every frame of
// the lobby after SCRIPT_Before waits a short while for one rather than
// run empty. A local game's frames wait for nothing.
TEST_F(ScriptedFrontEndOnSessions, TheNetworkLobbyWaitsForSessionEvents)
{
    ASSERT_NE(Corvex::NetworkManager::Instance(), nullptr);
    match.hostedAt = "127.0.0.1:6200";
    app.answer = [this](ScriptedNetLobby&) { match.host = true; }; // no result ever
    Write("unanswered.lua", "function SCRIPT_Before() SetGameHost('zubr_crossing', 'Big game') return false end");
    {
        ScriptedFrontEnd2 fe((m_dir / "unanswered.lua").string());
        EXPECT_FALSE(fe.Begin(1, nullptr));
        EXPECT_EQ(sleeps, 0);
        // There is one wait per pass, each for up to 100 ms as the first shows, and none for the
        // lobby's connection, which is there at the first think. The size is asserted so that
        // front is not called on an empty list.
        ASSERT_EQ(waits.size(), static_cast<size_t>(ScriptedFrontEnd2::kHostWaitPasses));
        EXPECT_EQ(waits.front(), 100u);
        EXPECT_TRUE(log.Contains("SFE -- quitting failed to connect"));
        fe.End(0);
    }

    waits.clear();
    match.host = false;
    app.answer = [this](ScriptedNetLobby& lobby) {
        match.host = true;
        lobby.PostOutputEvent(LobbyOutputEvent_JoinHostResult(0, 0, u""));
    };
    Write("hosted.lua", "function SCRIPT_Before() SetGameHost('zubr_crossing', 'Big game') return true end\n"
                        "function SCRIPT_Connect() end\n");
    ScriptedFrontEnd2 fe((m_dir / "hosted.lua").string());
    ASSERT_TRUE(fe.Begin(1, nullptr));
    ASSERT_EQ(fe.GetPhase(), ScriptedFrontEnd2::kConnect);
    EXPECT_TRUE(waits.empty()) << "answered at the next think";
    fe.Update(true, 0.0f);
    fe.Update(true, 0.0f);
    // One Update asks for a single wait of 10 ms, a tenth of the blocking wait's 100, so a frame
    // is held up only briefly.
    EXPECT_EQ(waits, (std::vector<uint32_t>{10u, 10u}));
    EXPECT_EQ(sleeps, 0);
    fe.End(0);

    // Out of the match, the same front end's frames wait for nothing.
    waits.clear();
    match.host = false;
    fe.Update(true, 0.0f);
    EXPECT_TRUE(waits.empty());
}

TEST_F(ScriptedFrontEndNetwork, TheScriptReadsCommandLineOptions)
{
    SetOptions({"-joinaddress", "127.0.0.1:6200", "-dev"});
    // print puts a tab between its values, and the brackets make empty ones visible. The option's
    // name is found in upper or lower case. An option without a value (dev), one that was not
    // given (port) and an empty name read alike as an empty string, so a script cannot tell them
    // apart.
    ScriptedFrontEnd2 fe(WriteScript("function SCRIPT_Before() print(GetCommandLineOption('joinaddress'), "
                                     "GetCommandLineOption('JOINADDRESS'), '[' .. GetCommandLineOption('dev') .. ']', "
                                     "'[' .. GetCommandLineOption('port') .. ']', '[' .. GetCommandLineOption('') .. "
                                     "']') return false end"));
    EXPECT_FALSE(fe.Begin(1, nullptr));
    EXPECT_EQ(Printed(), std::vector<std::string>{"127.0.0.1:6200\t127.0.0.1:6200\t[]\t[]\t[]"});
}

} // namespace
