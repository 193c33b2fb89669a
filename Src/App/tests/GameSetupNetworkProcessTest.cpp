// Two processes set up one network game through the network set-up
// strategy, each with the online stack as the application makes it (its
// "Corvex Network" step: the network manager with the session manager, the
// match service and the event router), a direct-connection lobby and a
// small stand-in of the set-up form that calls the strategy as the form
// would. This process hosts on a free port; a second run of this test
// program, told the host's address through the environment, joins it. The
// host changes the map, a seat and an option, the joiner sees each of them
// in its game description and gets ready, the host starts, and both reach
// the application's start of the network game with the same game
// description and play its first frames in lockstep.
//
// Every wait is bounded; a hang fails the test, and the joiner is killed
// when the host gives up. The joiner reports through its exit code and a
// file that holds its game description as the game started.
#include "Src/App/tests/HeadlessAppTest.h"

#include "Engine/TestSupport/LogCapture.h"
#include "Engine/TestSupport/LoopbackPort.h"
#include "Src/App/AppInit.h"
#include "Src/App/AppOnline.h"
#include "Src/App/tests/TellanAppTestSupport.h"
#include "Src/FrontEnd/UIFrontEnd/MultiplayerSetup/GameSetupNetwork.h"
#include "Src/GameObj/GameObj.h"
#include "Src/GameObj/SimulationController.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/GameSetup/PlayerProfile.h"
#include "Simulation/WorldManager.h"
#include "Src/Lobby/Lobby.h"
#include "Src/Lobby/LobbyEvents.h"
#include "Src/Lobby/LobbyGameDescription.h"
#include "Src/Lobby/OnlineMatchContext.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace stdfs = std::filesystem;

// Set in the joining run: the host's "host:port", and where it writes its
// game description.
constexpr const char* kJoinAddressVariable = "GRAVETIDE_NETSETUP_JOIN";
constexpr const char* kReportVariable = "GRAVETIDE_NETSETUP_REPORT";
// Written by the host once its game ran its first frames: the joiner may
// leave.
constexpr const char* kHostDoneFile = "host_played.txt";

constexpr const char* kFirstMap = "zubr_crossing";
constexpr const char* kSecondMap = "zubr_four_rivers";
constexpr uint32_t kSeed = 20261220;
// Starting resources (option 1) set to "High" (choice 2).
constexpr GameOption kChangedOption{1, 2};
constexpr int32_t kComputerSeat = 2;
constexpr uint32_t kComputerTeam = 1;
// Frames both games run after loading: the lockstep carried them.
constexpr int32_t kFramesToPlay = 12;
// The bound of each wait; far beyond what a set-up takes under the sanitizers.
constexpr auto kWaitBound = std::chrono::seconds(20);

std::string NarrowName(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

const char* SeatSide(PlayerType type)
{
    switch (type) {
    case PlayerType::Human:
    case PlayerType::Remote: return "human";
    case PlayerType::AI:
    case PlayerType::RemoteAI: return "computer";
    case PlayerType::Closed: return "closed";
    default: return "open";
    }
}

// The game description as both machines must agree on it: seat types as
// sides (each machine calls its own seats local and the other's remote).
std::string DescribeSetUp(const GameInfo& info)
{
    std::ostringstream out;
    out << "map " << info.GetScenarioInfo().GetFileName() << "\nseed " << info.GetRandomSeed() << "\noptions";
    for (const GameOption& option : info.GetOptions()) out << " " << option.id << ":" << option.choice;
    out << "\nwins";
    for (int32_t id : info.GetWinConditions()) out << " " << id;
    out << "\nteams " << static_cast<int32_t>(info.GetTeamType()) << "\n";
    for (uint32_t i = 0; i < info.GetPlayerCount(); ++i) {
        const GameInfoPlayer& seat = info.GetPlayerConst(i);
        out << "seat " << i << " " << SeatSide(seat.type) << " team " << seat.team << " race " << seat.race << " peer "
            << seat.peerKey << " name " << NarrowName(seat.name) << "\n";
    }
    return out.str();
}

std::string ReadFileText(const stdfs::path& path)
{
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

// The joining run of this test program: its own process, started with an
// argument vector and an environment of our own (no shell), its output in a
// file. Killed when it still runs as the guard goes.
class JoinerProcess {
public:
    JoinerProcess(const std::string& testName, const std::string& address, const stdfs::path& report,
                  const stdfs::path& output)
    {
        const std::string program = stdfs::read_symlink("/proc/self/exe").string();
        std::vector<std::string> arguments = {program, "--gtest_filter=" + testName};
        // The host's shard settings would leave the joiner's run without
        // its test.
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            if (text.rfind("GTEST_", 0) == 0 || text.rfind(kJoinAddressVariable, 0) == 0 ||
                text.rfind(kReportVariable, 0) == 0)
                continue;
            environment.push_back(text);
        }
        environment.push_back(std::string(kJoinAddressVariable) + "=" + address);
        environment.push_back(std::string(kReportVariable) + "=" + report.string());
        std::vector<char*> argv;
        for (std::string& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~JoinerProcess()
    {
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    JoinerProcess(const JoinerProcess&) = delete;
    JoinerProcess& operator=(const JoinerProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    // Whether it ended (without waiting); its exit code then, -1 for a signal.
    bool Ended()
    {
        if (m_ended || m_pid <= 0) return m_ended;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
        m_ended = true;
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    }
    int ExitCode() const { return m_exitCode; }

private:
    pid_t m_pid = -1;
    bool m_ended = false;
    int m_exitCode = -1;
};

// The stand-in of the future set-up form: it owns the strategy, calls it
// as the form does and notes, at each of the strategy's refresh callbacks,
// what the form would then show of the game description: the whole form
// (map and options) or one row (the seat's side and team).
struct SetupFormStandIn {
    explicit SetupFormStandIn(const GameInfo& shown)
        : info(shown), setup("GameSetupStandIn", {[this](bool) { heard.push_back(ShownForm()); },
                                                  [this](int32_t slot) { heard.push_back(ShownRow(slot)); },
                                                  [this] { ++leftToPreviousMenu; }, [this] { ++leftAsPeer; }})
    {}

    // "all <map> <option id>:<choice>..."
    static std::string FormText(const char* map, const std::vector<GameOption>& options)
    {
        std::ostringstream text;
        text << "all " << map;
        for (const GameOption& option : options) text << " " << option.id << ":" << option.choice;
        return text.str();
    }
    // "row <slot> <side> team <team>"
    static std::string RowText(int32_t slot, const char* side, uint32_t team)
    {
        std::ostringstream text;
        text << "row " << slot << " " << side << " team " << team;
        return text.str();
    }
    std::string ShownForm() const { return FormText(info.GetScenarioInfo().GetFileName(), info.GetOptions()); }
    std::string ShownRow(int32_t slot) const
    {
        if (slot < 0 || static_cast<uint32_t>(slot) >= info.GetPlayerCount()) return RowText(slot, "none", 0);
        const GameInfoPlayer& seat = info.GetPlayerConst(static_cast<uint32_t>(slot));
        return RowText(slot, SeatSide(seat.type), seat.team);
    }
    bool Heard(const std::string& line) const { return std::find(heard.begin(), heard.end(), line) != heard.end(); }
    bool HeardLeave() const { return leftToPreviousMenu + leftAsPeer != 0; }

    const GameInfo& info; // the application's, outlives the form
    std::vector<std::string> heard;
    int leftToPreviousMenu = 0;
    int leftAsPeer = 0;
    GameSetupNetwork setup;
};

class GameSetupNetworkProcessTest : public HeadlessAppTest {
protected:
    void SetUp() override
    {
        ModTest::SetUp();
        StartApp({"-nowait"});
        app->SetFrontEndMaker([this]() -> std::unique_ptr<FrontEnd> {
            auto frontEnd = std::make_unique<RecordingFrontEnd>(frontEndLog);
            frontEnd->onUpdate = [this] {
                if (form) form->setup.OnUpdate();
            };
            return frontEnd;
        });
        ASSERT_EQ(app->InitDevices(), 0);
        CreatePlayerProfileMan();
        // The application's own online step, its game traffic on a port
        // the system found free (without one it would take the LAN port).
        const int port = FreeLoopbackUdpPort();
        ASSERT_NE(port, 0);
        const std::string portText = std::to_string(port);
        const char* argv[] = {"gravetide", "-port", portText.c_str()};
        AppInit::SetProcessArguments(3, argv);
        online = AppInit::InitNetwork();
        ASSERT_TRUE(online->Load());
        app->CreateLobby(Lobby::kDirectConnection);
        ASSERT_NE(app->GetLobby(), nullptr);
        form = std::make_unique<SetupFormStandIn>(app->GetGameInfo());
        form->setup.Bind();
    }

    void TearDown() override
    {
        if (app && app->GetData().appMode == AppMode_Game) {
            app->RequestGameStop();
            Frame();
        }
        if (form) form->setup.OnActivate(false);
        form.reset();
        if (app) app->ShutdownDevices();
        app.reset();
        if (online) online->Unload();
        online.reset();
        AppInit::SetProcessArguments(0, nullptr);
        DestroyPlayerProfileMan();
        HeadlessAppTest::TearDown();
    }

    // Runs frames (waiting briefly for the network between them) until
    // `done`; false when the bound passed first.
    bool FramesUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + kWaitBound;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Frame();
            AppOnline::WaitForSessionEvents(2);
        }
        return true;
    }

    GameInfo& Info() { return app->GetGameInfo(); }

    ScenarioInfo Map(const char* name) const
    {
        std::vector<ScenarioInfo> maps;
        GetWorldManager().ListMultiplayerScenarios(maps);
        for (const ScenarioInfo& map : maps) {
            if (std::strcmp(map.GetFileName(), name) == 0) return map;
        }
        ADD_FAILURE() << "no map " << name;
        return ScenarioInfo();
    }

    // The running game has loaded and played its first frames.
    bool Played() const
    {
        GameObj* game = app->GetGameObj();
        if (app->GetData().appMode != AppMode_Game || game == nullptr || game->IsLoading()) return false;
        const SimulationController* controller = game->GetSimulationController();
        return controller != nullptr && controller->GetFrame() >= kFramesToPlay;
    }

    stdfs::path JoinerReport() const { return m_dir / "joiner_description.txt"; }
    stdfs::path JoinerOutput() const { return m_dir / "joiner_output.txt"; }
    std::string JoinerSays() const { return "---- the joiner:\n" + ReadFileText(JoinerOutput()); }

    // The host's side: the game created on the first map, its address for
    // the joiner (empty on a failure); the joining run of this test; the
    // seat the joiner was given (-1 when it was not seated in time).
    std::string HostOnFirstMap();
    std::unique_ptr<JoinerProcess> StartJoiner(const std::string& address);
    int32_t WaitForJoinerSeat(JoinerProcess& joiner);
    // The joiner's side: joined at the address, the host's description in.
    bool JoinAt(const std::string& address);

    void Host();
    void Join(const std::string& address, const stdfs::path& report);
    void HostAndStartAtTheMapChange();
    void JoinWithoutTheSecondMap();

    FrontEndLog frontEndLog;
    std::unique_ptr<InitList::Entry> online;
    std::unique_ptr<SetupFormStandIn> form;
};

std::string GameSetupNetworkProcessTest::HostOnFirstMap()
{
    GameSetup& setup = form->setup;
    // The create-game box: this machine owns the set-up; the first map
    // chosen creates the game.
    setup.SetHost(true);
    setup.OnActivate(true);
    GameInfo& info = Info();
    info.Clear();
    info.SetDefaultOptions();
    info.SetDefaultWinConditions();
    info.SetRandomSeed(kSeed);
    const ScenarioInfo first = Map(kFirstMap);
    info.CopyScenarioInfo(first);
    info.SetPlayerCount(first.GetMaxPlayers());
    info.ResetPlayer(0, PlayerType::Human);
    info.GetPlayer(0).name = u"Host";
    info.GetPlayer(0).race = "zubr_herd";
    info.GetPlayer(0).team = 0;
    setup.CreateGame(info, u"Set up by strategy", u"");
    EXPECT_TRUE(setup.IsGameCreated());
    if (!FramesUntil([&] { return setup.CanChangeMap() && OnlineMatchContext::Get().IsInMatch(); })) {
        ADD_FAILURE() << "the lobby did not host the game";
        return {};
    }
    EXPECT_EQ(info.GetPlayerCount(), first.GetMaxPlayers()) << "a direct-connection game has no observer rows";
    // The joiner reaches the host on loopback at the port it was given.
    const std::string hosted = OnlineMatchContext::Get().Match().GetHostedMatchAddress();
    const size_t colon = hosted.rfind(':');
    EXPECT_NE(colon, std::string::npos) << hosted;
    return colon == std::string::npos ? std::string() : "127.0.0.1" + hosted.substr(colon);
}

std::unique_ptr<JoinerProcess> GameSetupNetworkProcessTest::StartJoiner(const std::string& address)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::make_unique<JoinerProcess>(std::string(test->test_suite_name()) + "." + test->name(), address,
                                           JoinerReport(), JoinerOutput());
}

int32_t GameSetupNetworkProcessTest::WaitForJoinerSeat(JoinerProcess& joiner)
{
    const GameInfo& info = Info();
    int32_t seat = -1;
    const bool seated = FramesUntil([&] {
        for (uint32_t i = 0; i < info.GetPlayerCount() && seat < 0; ++i) {
            if (info.GetPlayerConst(i).type == PlayerType::Remote) seat = static_cast<int32_t>(i);
        }
        return joiner.Ended() || seat >= 0;
    });
    EXPECT_TRUE(seated && seat >= 0) << JoinerSays();
    return seat;
}

bool GameSetupNetworkProcessTest::JoinAt(const std::string& address)
{
    GameSetup& setup = form->setup;
    // The direct-connection box: join the game at the address typed in.
    setup.SetHost(false);
    setup.OnActivate(true);
    auto body = std::make_shared<LobbyLANGameDescription>();
    body->SetHostAddress(address);
    PostGameSetupLobbyEvent(LobbyInputEvent_JoinGame(LobbyGameDescription(body), u"", 0));
    // The host's description arrives with the welcome; the map is known.
    return FramesUntil([&] { return form->setup.IsMapReady() && Info().GetLocalPlayerIndex() >= 0; });
}

void GameSetupNetworkProcessTest::Host()
{
    GameSetup& setup = form->setup;
    GameInfo& info = Info();
    const std::string address = HostOnFirstMap();
    ASSERT_FALSE(address.empty());
    const stdfs::path report = JoinerReport();
    std::unique_ptr<JoinerProcess> started = StartJoiner(address);
    JoinerProcess& joiner = *started;
    ASSERT_TRUE(joiner.Started());
    const int32_t joinerSeat = WaitForJoinerSeat(joiner);
    ASSERT_GE(joinerSeat, 0);
    EXPECT_EQ(joinerSeat, 1);

    // The form's edits: another map, a computer in the third seat on
    // another team, and an option.
    info.CopyScenarioInfo(Map(kSecondMap));
    setup.ScenarioChanged(info);
    ASSERT_EQ(info.GetPlayerCount(), Map(kSecondMap).GetMaxPlayers());
    setup.ChangeSlotType(info, kComputerSeat, PlayerType::AI);
    ASSERT_TRUE(FramesUntil([&] { return info.GetPlayer(kComputerSeat).type == PlayerType::AI; }))
        << "the lobby made the seat a computer";
    info.GetPlayer(kComputerSeat).SetTeam(kComputerTeam);
    setup.PlayerChanged(info, kComputerSeat, false);
    std::vector<GameOption> options = info.GetOptions();
    for (GameOption& option : options) {
        if (option.id == kChangedOption.id) option.choice = kChangedOption.choice;
    }
    info.SetOptions(options);
    setup.SettingsChanged(info);
    // This machine's player is ready; the joiner gets ready once it saw
    // every change.
    info.GetPlayer(0).ready = true;
    setup.PlayerChanged(info, 0, true);
    ASSERT_TRUE(FramesUntil([&] { return joiner.Ended() || info.GetPlayer(static_cast<uint32_t>(joinerSeat)).ready; }))
        << JoinerSays();
    ASSERT_FALSE(joiner.Ended()) << JoinerSays();

    // The start button (its countdown is the form's).
    ASSERT_TRUE(setup.CanStart(info));
    setup.StartGame();
    ASSERT_TRUE(FramesUntil([&] { return joiner.Ended() || Played(); })) << JoinerSays();
    ASSERT_TRUE(Played()) << JoinerSays();
    EXPECT_EQ(app->GetGamesStarted(), 1);
    const std::string described = DescribeSetUp(*app->GetGameObj()->GetGameInfo());
    std::ofstream(m_dir / kHostDoneFile) << "played\n";
    ASSERT_TRUE(FramesUntil([&] { return joiner.Ended(); })) << JoinerSays();
    ASSERT_EQ(joiner.ExitCode(), 0) << JoinerSays();
    EXPECT_EQ(ReadFileText(report), described) << JoinerSays();
    EXPECT_NE(described.find(std::string("map ") + kSecondMap), std::string::npos) << described;
    EXPECT_NE(described.find("seat 2 computer team 1"), std::string::npos) << described;
    EXPECT_FALSE(form->HeardLeave());
}

void GameSetupNetworkProcessTest::Join(const std::string& address, const stdfs::path& report)
{
    GameSetup& setup = form->setup;
    GameInfo& info = Info();
    ASSERT_TRUE(JoinAt(address));

    // The host's edits show here, each reported to the form.
    auto changed = [&] {
        bool option = false;
        for (const GameOption& o : info.GetOptions()) option = option || o == kChangedOption;
        return std::strcmp(info.GetScenarioInfo().GetFileName(), kSecondMap) == 0 &&
               info.GetPlayerCount() > static_cast<uint32_t>(kComputerSeat) &&
               info.GetPlayer(kComputerSeat).type == PlayerType::RemoteAI &&
               info.GetPlayer(kComputerSeat).team == kComputerTeam && option;
    };
    ASSERT_TRUE(FramesUntil(changed)) << DescribeSetUp(info);
    // Each edit reached the form through its callbacks, the description
    // already changed when it was called.
    EXPECT_TRUE(form->Heard(SetupFormStandIn::FormText(kSecondMap, info.GetOptions())))
        << ::testing::PrintToString(form->heard);
    EXPECT_TRUE(form->Heard(SetupFormStandIn::RowText(kComputerSeat, "computer", kComputerTeam)))
        << ::testing::PrintToString(form->heard);
    EXPECT_TRUE(form->setup.IsMapReady());

    // Ready, as the player's ready box reports it.
    const int32_t local = info.GetLocalPlayerIndex();
    ASSERT_GE(local, 0);
    info.GetPlayer(static_cast<uint32_t>(local)).ready = true;
    setup.PlayerChanged(info, local, true);

    // The host starts; the lobby's start launches the game here.
    ASSERT_TRUE(FramesUntil([&] { return Played(); }));
    EXPECT_EQ(app->GetGamesStarted(), 1);
    std::ofstream(report) << DescribeSetUp(*app->GetGameObj()->GetGameInfo());
    // The host may still need this machine's frames: leave once it played.
    const stdfs::path hostDone = report.parent_path() / kHostDoneFile;
    ASSERT_TRUE(FramesUntil([&] { return stdfs::exists(hostDone); }));
    EXPECT_FALSE(form->HeardLeave());
}

// The joiner got ready on the first map; the host moves to a map the
// joiner lacks and starts at once (a start countdown that ends just after a
// map change). The lobby's start reaches the joiner, which cannot start the
// game: it tells the lobby, leaves the match and its form leaves as a peer;
// the host's game goes on without it.
void GameSetupNetworkProcessTest::HostAndStartAtTheMapChange()
{
    GameSetup& setup = form->setup;
    GameInfo& info = Info();
    const std::string address = HostOnFirstMap();
    ASSERT_FALSE(address.empty());
    std::unique_ptr<JoinerProcess> started = StartJoiner(address);
    JoinerProcess& joiner = *started;
    ASSERT_TRUE(joiner.Started());
    const int32_t joinerSeat = WaitForJoinerSeat(joiner);
    ASSERT_GE(joinerSeat, 0);
    info.GetPlayer(0).ready = true;
    setup.PlayerChanged(info, 0, true);
    ASSERT_TRUE(FramesUntil([&] { return joiner.Ended() || info.GetPlayer(static_cast<uint32_t>(joinerSeat)).ready; }))
        << JoinerSays();
    ASSERT_FALSE(joiner.Ended()) << JoinerSays();

    info.CopyScenarioInfo(Map(kSecondMap));
    setup.ScenarioChanged(info);
    ASSERT_TRUE(setup.CanStart(info));
    setup.StartGame();
    ASSERT_TRUE(FramesUntil([&] { return Played(); })) << JoinerSays();
    ASSERT_TRUE(FramesUntil([&] { return joiner.Ended(); })) << JoinerSays();
    EXPECT_EQ(joiner.ExitCode(), 0) << JoinerSays();
    EXPECT_FALSE(form->HeardLeave());
}

void GameSetupNetworkProcessTest::JoinWithoutTheSecondMap()
{
    GameSetup& setup = form->setup;
    GameInfo& info = Info();
    stdfs::remove(m_dir / "Zubr" / "Data" / "Scenarios" / "MP" / (std::string(kSecondMap) + ".sgb"));
    const char* address = std::getenv(kJoinAddressVariable);
    ASSERT_TRUE(JoinAt(address));
    const int32_t local = info.GetLocalPlayerIndex();
    ASSERT_GE(local, 0);
    info.GetPlayer(static_cast<uint32_t>(local)).ready = true;
    setup.PlayerChanged(info, local, true);

    db::CaptureSink log;
    ASSERT_TRUE(FramesUntil([&] { return form->leftAsPeer == 1; })) << ::testing::PrintToString(form->heard);
    EXPECT_EQ(form->leftToPreviousMenu, 0);
    EXPECT_FALSE(form->setup.IsMapReady());
    EXPECT_TRUE(log.Contains("Could not start game, validation failed"));
    // Out of the match, and no game of its own started.
    EXPECT_TRUE(FramesUntil([&] { return !OnlineMatchContext::Get().IsInMatch(); }));
    EXPECT_EQ(app->GetGamesStarted(), 0);
    EXPECT_NE(app->GetData().appMode, AppMode_Game);
}

TEST_F(GameSetupNetworkProcessTest, AHostAndAJoinerSetUpAGameThroughTheStrategyAndBothStartIt)
{
    const char* address = std::getenv(kJoinAddressVariable);
    const char* report = std::getenv(kReportVariable);
    if (address != nullptr && report != nullptr) {
        Join(address, report);
    } else {
        Host();
    }
}

TEST_F(GameSetupNetworkProcessTest, AJoinerThatCannotStartTheHostsGameLeavesItAndTheHostPlaysOn)
{
    if (std::getenv(kJoinAddressVariable) != nullptr) {
        JoinWithoutTheSecondMap();
    } else {
        HostAndStartAtTheMapChange();
    }
}

} // namespace
