// The game set-up strategies: the skirmish strategy's changes to the game
// description, and the network strategy's lobby requests, its handling of
// the lobby's reports, its two chat panels and its launch.
#include "Src/FrontEnd/UIFrontEnd/MultiplayerSetup/GameSetupLocal.h"
#include "Src/FrontEnd/UIFrontEnd/MultiplayerSetup/GameSetupNetwork.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Loc/Localizer.h"
#include "Engine/UI/ScreenManager.h"
#include "Src/FrontEnd/UIFrontEnd/ScreenHelpers.h"
#include "Src/FrontEnd/tests/SampleModFrontEndTest.h"
#include "Src/GameSetup/GameInfo.h"
#include "Src/Lobby/LobbyEvents.h"
#include "Src/Lobby/LobbyTexts.h"
#include "Src/GameObj/tests/RecordingApplication.h"
#include "Src/Lobby/Lobby.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "Src/Lobby/OnlineMatchContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// One name ties the pieces together: the rig creates this screen, each network strategy is
// constructed with it, and the chat tests look up their controls on it.
constexpr const char* kSetupScreen = "SetupStrategyScreen";
// The match reports these two values as this machine's identity, and Seats writes the same two
// into slot 0. The strategy can therefore find its own player there. The other slots get ids from
// 2001 and keys from 101, so they do not collide.
constexpr uint64_t kLocalProfile = 1001;
constexpr uint64_t kLocalPeer = 1;

// Keeps the low byte of each unit, which is enough for the plain ASCII names used here. A null
// pointer gives an empty string, so a null and an empty text look the same in a recorded request.
std::string Narrow(const char16_t* text)
{
    std::string out;
    for (const char16_t* c = text; c != nullptr && *c != 0; ++c) out.push_back(static_cast<char>(*c));
    return out;
}

// The match as the strategy asks about this machine: in a match, not its
// host, with the local profile as the match identity.
class StrategyMatch final : public Corvex::MatchInterface {
public:
    // Registration lasts as long as the object. The destructor registers null and does not put
    // back an earlier match, so only one StrategyMatch should be alive at a time.
    StrategyMatch() { OnlineMatchContext::Get().Register(this); }
    ~StrategyMatch() override { OnlineMatchContext::Get().Register(nullptr); }
    bool GetMatchInfo(Corvex::MatchInfo& out) const override
    {
        out.Reset();
        return false;
    }
    int64_t GetSessionID() const override { return -1; }
    uint64_t GetLocalPeerId() const override { return kLocalPeer; }
    void Disconnect(uint8_t, const char*) override {}
    bool IsHostingOrJoining() const override { return false; }
    bool IsConnected() const override { return true; }
    bool IsSessionActive() const override { return true; }
    bool CanReportMatchResults() const override { return false; }
    // The id equals slot 0's userId as Seats fills it. The alias stays empty, so the host name
    // "Hosty" in the expected requests comes from the player row and not from here.
    bool GetLocalIdentity(int64_t& profileId, std::u16string& alias) const override
    {
        profileId = static_cast<int64_t>(kLocalProfile);
        alias.clear();
        return true;
    }
};

// Hands out its own game description, so the test and any code that asks the application work on
// the same object. The pointer is good only while the application lives.
class StrategyApplication final : public RecordingApplication {
public:
    GameInfo* GetAppGameInfo() override { return &gameInfo; }
    GameInfo gameInfo;
};

// A lobby of a chosen kind that writes down each request it is handed:
// the code, then the fields in order.
class RecordingLobby final : public Lobby {
public:
    // The kind is the only thing that differs between these lobbies. The network strategy's
    // answers on statistics, observer rows and the length of the player list are tested against
    // it.
    explicit RecordingLobby(int32_t kind) : m_kind(kind) {}
    int32_t GetType() const override { return m_kind; }
    // The event is turned into text during the call, so nothing recorded depends on how long the
    // event or its string pointers live.
    void HandleInputEvent(const LobbyInputEvent& event) override { posted.push_back(Describe(event)); }

    // Builds one line per request with single spaces between fields. A chat request with code 18,
    // channel 1 and the message "go" becomes "18 1 go", and a request without listed fields is
    // just its number, such as "10".
    static std::string Describe(const LobbyInputEvent& event)
    {
        std::string text = std::to_string(event.GetCode());
        auto add = [&text](const std::string& field) { text += " " + field; };
        switch (event.GetCode()) {
        // The order is host name, game name, password, slots. An empty password still adds its
        // separator, so "9 Hosty Game  8" has two spaces before the slot count.
        case LIE_HostGame: {
            const auto& e = static_cast<const LobbyInputEvent_HostGame&>(event);
            add(Narrow(e.hostName));
            add(Narrow(e.gameName));
            add(Narrow(e.password));
            add(std::to_string(e.slots));
            break;
        }
        case LIE_PlayerUpdate: add(std::to_string(static_cast<const LobbyInputEvent_PlayerUpdate&>(event).slot)); break;
        case LIE_ChangePlayerSlotState: {
            const auto& e = static_cast<const LobbyInputEvent_ChangePlayerSlotState&>(event);
            add(std::to_string(e.slot));
            add(std::to_string(e.state));
            break;
        }
        case LIE_GameSettingsUpdate:
            add(std::to_string(static_cast<const LobbyInputEvent_GameSettingsUpdate&>(event).reason));
            break;
        case LIE_SendChat: {
            const auto& e = static_cast<const LobbyInputEvent_SendChat&>(event);
            add(std::to_string(e.channel));
            add(Narrow(e.message));
            break;
        }
        // The flag comes first, then the name and the user id: removing slot 2 of the standard
        // seats reads "28 1 Bravo 2002".
        case LIE_Ban: {
            const auto& e = static_cast<const LobbyInputEvent_Ban&>(event);
            add(e.ban ? "1" : "0");
            add(Narrow(e.name));
            add(std::to_string(e.userId));
            break;
        }
        case LIE_GetPlayerCompleteStats: {
            const auto& e = static_cast<const LobbyInputEvent_GetPlayerCompleteStats&>(event);
            add(Narrow(e.name));
            add(std::to_string(e.profile));
            break;
        }
        // A code without a case above leaves only its number. To check the fields of a further
        // request, add a case here, and expect the lines that tests compare for that code to
        // change.
        default: break;
        }
        return text;
    }

    // Kept in order of arrival and compared whole, so an extra, missing or swapped request fails a
    // test. Tests that activate the strategy first clear it afterwards, because activation posts
    // requests of its own.
    std::vector<std::string> posted;

private:
    int32_t m_kind;
};

using Posted = std::vector<std::string>;

// Rebuilds the line that the debug log carries when no message box can be shown, so a test can
// look for it in a CaptureSink. The message id is printed unsigned: -1 would read 4294967295.
std::string BoxLine(uint32_t title, int32_t text)
{
    return "FE -- No message box to show (title " + std::to_string(title) + ", message " +
           std::to_string(static_cast<uint32_t>(text)) + ")";
}

// The main-menu returns after a lost connection, by text id.
std::vector<int32_t>& MainMenuTexts()
{
    // One list for the whole process, because the handler the rig installs captures nothing and
    // needs a place to write. It outlives each rig, so the rig's constructor empties it.
    static std::vector<int32_t> texts;
    return texts;
}

// The application with its game description and lobby, the match's view
// of this machine, and what the form's callbacks heard.
class StrategyRig {
public:
    // The lobby is attached and the screen exists before a test can make a strategy, since the
    // strategy is constructed with that screen's name. The default kind is LAN, which tests use
    // when the kind does not matter.
    explicit StrategyRig(int32_t kind = Lobby::kLAN) : lobby(kind)
    {
        app.lobby = &lobby;
        LoadOrCreateScreen(kSetupScreen);
        // Emptied before the handler goes in, so texts from an earlier test cannot show up in this
        // one.
        MainMenuTexts().clear();
        SetLobbyMessageBox([](uint32_t, int32_t text) { MainMenuTexts().push_back(text); });
    }
    ~StrategyRig()
    {
        // The handler goes first, then the screens. Both happen in the destructor's body, while
        // the application, match and lobby members still exist.
        SetLobbyMessageBox(nullptr);
        UI::ScreenManager::i().UnloadAllScreens();
    }

    // Each callback writes one word or phrase to heard, so a test can compare both which callbacks
    // ran and their order. They hold a pointer to this rig, so a strategy must be destroyed before
    // the rig; the tests get that by declaring the strategy after it.
    GameSetupNetwork::Callbacks Callbacks()
    {
        GameSetupNetwork::Callbacks callbacks;
        callbacks.refreshAll = [this](bool reset) { heard.push_back(reset ? "all reset" : "all"); };
        callbacks.refreshRow = [this](int32_t slot) { heard.push_back("row " + std::to_string(slot)); };
        callbacks.leaveToPreviousMenu = [this] { heard.push_back("leave"); };
        callbacks.leaveAsPeer = [this] { heard.push_back("leave peer"); };
        return callbacks;
    }
    std::unique_ptr<GameSetupNetwork> MakeNetwork()
    {
        return std::make_unique<GameSetupNetwork>(kSetupScreen, Callbacks());
    }

    // Slot types in order; slot 0 is this machine's human.
    void Seats(const std::vector<PlayerType>& types)
    {
        // Sets the player count first so that each row exists before it is filled. There are eight
        // names, so at most eight types may be passed.
        GameInfo& info = app.gameInfo;
        info.SetPlayerCount(static_cast<uint32_t>(types.size()));
        const char16_t* names[] = {u"Hosty", u"Alpha", u"Bravo", u"Charlie", u"D", u"E", u"F", u"G"};
        for (uint32_t i = 0; i < types.size(); ++i) {
            info.ResetPlayer(i, types[i]);
            GameInfoPlayer& player = info.GetPlayer(i);
            player.name = names[i];
            // Ids and keys follow from the slot number: slot 2 is "Bravo" with user 2002 and key
            // 102. Expected requests rely on this, for example "35 Alpha 2001" for slot 1.
            player.userId = 2000 + i;
            player.peerKey = 100 + i;
        }
        // Slot 0 then takes this machine's own identity in place of 2000 and 100. The check keeps
        // an empty list from touching a row that does not exist.
        if (!types.empty()) {
            info.GetPlayer(0).userId = kLocalProfile;
            info.GetPlayer(0).peerKey = kLocalPeer;
        }
    }
    void MapSeats(uint32_t seats)
    {
        // Changes only the map in the description and leaves the player rows alone. A test calls
        // ScenarioChanged afterwards to see the strategy fit the rows to the new seat count.
        ScenarioInfo scenario;
        scenario.SetMaxPlayers(seats);
        app.gameInfo.CopyScenarioInfo(scenario);
    }
    std::vector<PlayerType> Types() const
    {
        // Returns a snapshot of the row types, so both the length of the list and the order of the
        // rows are compared in one step.
        std::vector<PlayerType> types;
        for (uint32_t i = 0; i < app.gameInfo.GetPlayerCount(); ++i)
            types.push_back(app.gameInfo.GetPlayerConst(i).type);
        return types;
    }
    GameInfo& Info() { return app.gameInfo; }

    // Members are destroyed from the last to the first, so the lobby goes before the match and the
    // application that points to it.
    StrategyApplication app;
    StrategyMatch match;
    RecordingLobby lobby;
    std::vector<std::string> heard;
};

using T = PlayerType;

// Asks each strategy for its fixed answers first, then follows the two that change: whether a game
// is created and whether the map can be changed. The order matters, because creating a game and
// giving up the host role alter the later answers.
TEST(GameSetupStrategy, TheAnswersOfEachStrategyAndLobbyKind)
{
    struct Case {
        const char* what;
        int32_t kind; // -1: the skirmish strategy
        bool countdown, locksReady, ready, statistics, kick, open, observers;
    };
    const Case cases[] = {
        {"skirmish", -1, false, false, false, false, false, false, false},
        {"LAN", Lobby::kLAN, true, true, true, false, true, true, true},
        {"online", Lobby::kGameSpy, true, true, true, true, true, true, true},
        {"direct connection", Lobby::kDirectConnection, true, true, true, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The skirmish case has no lobby kind, and -1 is not one, so its rig gets a LAN lobby just
        // to be complete.
        StrategyRig rig(c.kind < 0 ? Lobby::kLAN : c.kind);
        std::unique_ptr<GameSetup> setup;
        if (c.kind < 0) {
            setup = std::make_unique<GameSetupLocal>();
        } else {
            setup = rig.MakeNetwork();
        }
        // Every strategy starts as host; a joining machine has to be told otherwise through
        // SetHost(false).
        EXPECT_TRUE(setup->IsHost());
        EXPECT_EQ(setup->UsesStartCountdown(), c.countdown);
        EXPECT_EQ(setup->LocksReadyPlayer(), c.locksReady);
        EXPECT_EQ(setup->ShowsReady(), c.ready);
        EXPECT_EQ(setup->ShowsStatistics(), c.statistics);
        EXPECT_EQ(setup->ShowsKick(), c.kick);
        EXPECT_EQ(setup->AllowsOpenSlots(), c.open);
        EXPECT_EQ(setup->AllowsObserverSlots(), c.observers);
        EXPECT_FALSE(setup->IsGameCreated());
        // A network game's map is this machine's only while it hosts a
        // created game.
        EXPECT_EQ(setup->CanChangeMap(), c.kind < 0);
        rig.Seats({T::Human, T::Missing});
        setup->OnActivate(true);
        setup->CreateGame(rig.Info(), u"Game", u"");
        EXPECT_TRUE(setup->IsGameCreated());
        EXPECT_TRUE(setup->CanChangeMap());
        // The skirmish strategy ignores this and stays host with the right to change the map. The
        // network strategy obeys, and loses the map choice even though its game is still created.
        setup->SetHost(false);
        EXPECT_EQ(setup->IsHost(), c.kind < 0);
        EXPECT_EQ(setup->CanChangeMap(), c.kind < 0);
        setup->OnActivate(false);
    }
}

// Closed and open seats alike become computers, and each ends on the team with its own slot
// number. The password is accepted and has no use in a skirmish.
TEST(GameSetupStrategy, ASkirmishFillsEverySeatButTheFirstWithReadyComputersOnTeamsOfTheirOwn)
{
    StrategyRig rig;
    rig.Seats({T::Human, T::Missing, T::Closed, T::Missing});
    GameSetupLocal local;
    local.CreateGame(rig.Info(), u"Skirmish", u"ignored");
    EXPECT_EQ(Narrow(rig.Info().GetGameName()), "Skirmish");
    EXPECT_EQ(rig.Info().GetGameType(), GameType::Skirmish);
    EXPECT_EQ(rig.Types(), (std::vector<PlayerType>{T::Human, T::AI, T::AI, T::AI}));
    std::vector<uint32_t> teams;
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(rig.Info().GetPlayer(i).ready) << i;
        teams.push_back(rig.Info().GetPlayer(i).team);
    }
    EXPECT_EQ(teams, (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_TRUE(local.IsGameCreated());
    // Leaving the screen keeps the created state, and entering it again clears it. A set-up
    // therefore has to call OnActivate(true) before CreateGame, not after.
    local.OnActivate(false);
    EXPECT_TRUE(local.IsGameCreated());
    local.OnActivate(true);
    EXPECT_FALSE(local.IsGameCreated());
}

// Only a computer or a closed seat is a valid choice here. Other types and slots outside 0 to 2
// must leave the rows exactly as they were, which is why those cases expect the starting list.
TEST(GameSetupStrategy, ASkirmishSlotTypeChangeMakesAComputerOrClosesTheSeat)
{
    struct Case {
        const char* what;
        int32_t slot;
        PlayerType type;
        std::vector<PlayerType> after;
    };
    const Case cases[] = {
        {"computer on a closed seat", 1, T::AI, {T::Human, T::AI, T::AI}},
        {"close a computer", 2, T::Closed, {T::Human, T::Closed, T::Closed}},
        {"an open place is no skirmish choice", 2, T::Missing, {T::Human, T::Closed, T::AI}},
        {"an observer place is no skirmish choice", 2, T::MissingObserver, {T::Human, T::Closed, T::AI}},
        {"past the seats", 3, T::AI, {T::Human, T::Closed, T::AI}},
        {"no slot", -1, T::Closed, {T::Human, T::Closed, T::AI}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StrategyRig rig;
        rig.Seats({T::Human, T::Closed, T::AI});
        // Moves the existing computer to team 5, so team 1 is free for the computer that the first
        // case puts into slot 1.
        rig.Info().GetPlayer(2).team = 5;
        GameSetupLocal local;
        local.ChangeSlotType(rig.Info(), c.slot, c.type);
        EXPECT_EQ(rig.Types(), c.after);
        if (c.slot >= 0 && c.slot < 3 && c.type == T::AI) {
            const GameInfoPlayer& computer = rig.Info().GetPlayer(static_cast<uint32_t>(c.slot));
            EXPECT_TRUE(computer.ready);
            EXPECT_EQ(computer.team, 1u);
        }
    }
}

// Rows are removed by kind before position: with human, closed, computer, computer and three
// seats, the closed row goes and both computers stay. On a larger map a seat that was closed stays
// closed, and only the added rows become computers.
TEST(GameSetupStrategy, ASkirmishMapChangeFitsTheSeatsAndFillsNewOnesWithComputers)
{
    struct Case {
        const char* what;
        std::vector<PlayerType> before;
        uint32_t mapSeats;
        std::vector<PlayerType> after;
    };
    const Case cases[] = {
        {"smaller map: surplus computers go", {T::Human, T::AI, T::AI, T::AI}, 2, {T::Human, T::AI}},
        {"smaller map: closed seats go first", {T::Human, T::Closed, T::AI, T::AI}, 3, {T::Human, T::AI, T::AI}},
        {"larger map: new seats are computers", {T::Human, T::Closed}, 4, {T::Human, T::Closed, T::AI, T::AI}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StrategyRig rig;
        rig.Seats(c.before);
        rig.MapSeats(c.mapSeats);
        GameSetupLocal local;
        local.ScenarioChanged(rig.Info());
        EXPECT_EQ(rig.Types(), c.after);
        // Starts at the old row count, so only added rows are checked. Going from two to four
        // seats looks at rows 2 and 3; on a smaller map the loop does not run.
        for (uint32_t i = static_cast<uint32_t>(c.before.size()); i < rig.Info().GetPlayerCount(); ++i) {
            EXPECT_TRUE(rig.Info().GetPlayer(i).ready) << i; // a new computer
        }
    }
}

TEST(GameSetupStrategy, ASkirmishStartLeavesTheMenusAndAsksTheApplication)
{
    StrategyRig rig;
    rig.Seats({T::Human, T::AI});
    // The screen has to be active first, or finding it inactive after the start would show
    // nothing.
    ActivateScreenByName(kSetupScreen, 0);
    ASSERT_TRUE(UI::ScreenManager::i().IsScreenActive(kSetupScreen));
    GameSetupLocal local;
    // The strategy does not load the battle itself. It leaves a request with the application,
    // which here only counts it.
    local.StartGame();
    EXPECT_EQ(rig.app.gameStartRequests, 1);
    EXPECT_FALSE(UI::ScreenManager::i().IsScreenActive(kSetupScreen));
}

// Several types share a state: human and open are both 0, remote and closed both 2, the two
// computer types both 3. The state alone therefore cannot be turned back into a type.
TEST(GameSetupStrategy, TheSlotTypeMapAndWhoMaySendASlotChange)
{
    struct Case {
        PlayerType type;
        int32_t state;
    };
    const Case map[] = {{T::Human, 0},           {T::AI, 3},      {T::Remote, 2}, {T::RemoteAI, 3}, {T::Observer, 4},
                        {T::MissingObserver, 1}, {T::Missing, 0}, {T::Closed, 2}};
    for (const Case& c : map) {
        EXPECT_EQ(GameSetupNetwork::SlotStateOf(c.type), c.state) << static_cast<int>(c.type);
    }

    StrategyRig rig;
    rig.Seats({T::Human, T::Missing, T::Missing});
    auto network = rig.MakeNetwork();
    // Each valid change is recorded as code 16, the slot, then the state from the table above: a
    // computer in slot 1 reads "16 1 3". With three players, slot 3 is already out of range and
    // sends nothing.
    network->ChangeSlotType(rig.Info(), 1, T::AI);
    network->ChangeSlotType(rig.Info(), 2, T::Closed);
    network->ChangeSlotType(rig.Info(), 2, T::MissingObserver);
    network->ChangeSlotType(rig.Info(), 1, T::Missing);
    network->ChangeSlotType(rig.Info(), 3, T::Closed);  // past the player count
    network->ChangeSlotType(rig.Info(), -1, T::Closed); // no slot
    EXPECT_EQ(rig.lobby.posted, (Posted{"16 1 3", "16 2 2", "16 2 1", "16 1 0"}));
    // The description waits for the lobby's answer.
    EXPECT_EQ(rig.Types(), (std::vector<PlayerType>{T::Human, T::Missing, T::Missing}));
    rig.lobby.posted.clear();
    // Only the host may ask for a slot change, so the same call that sent "16 1 3" before is now
    // dropped.
    network->SetHost(false);
    network->ChangeSlotType(rig.Info(), 1, T::AI);
    EXPECT_TRUE(rig.lobby.posted.empty());
}

// The strategy is not activated before the action, so the record holds only what the action itself
// sent. An empty expected list means that the action must send nothing.
TEST(GameSetupStrategy, NetworkActionsBecomeLobbyRequests)
{
    struct Case {
        const char* what;
        std::function<void(GameSetupNetwork&, GameInfo&)> act;
        Posted posted;
    };
    // With three seats, slot 3 is the first one past the end, so the kick is dropped. The create
    // case announces 8 slots although three seats were set, because a LAN game lists eight rows.
    const Case cases[] = {
        {"leave", [](GameSetupNetwork& n, GameInfo&) { n.QuitGame(); }, {"10"}},
        {"leave as a peer", [](GameSetupNetwork& n, GameInfo&) { n.QuitGamePeer(); }, {"11"}},
        {"start", [](GameSetupNetwork& n, GameInfo&) { n.StartGame(); }, {"12"}},
        {"options", [](GameSetupNetwork& n, GameInfo& i) { n.SettingsChanged(i); }, {"17 0"}},
        {"kick by id", [](GameSetupNetwork& n, GameInfo& i) { n.KickPlayer(i, 2); }, {"28 1 Bravo 2002"}},
        {"kick past the seats", [](GameSetupNetwork& n, GameInfo& i) { n.KickPlayer(i, 3); }, {}},
        {"statistics", [](GameSetupNetwork& n, GameInfo& i) { n.ShowPlayerStats(i, 1); }, {"35 Alpha 2001"}},
        {"chat line", [](GameSetupNetwork& n, GameInfo&) { n.SendChatLine(u"go"); }, {"18 1 go"}},
        {"empty chat line", [](GameSetupNetwork& n, GameInfo&) { n.SendChatLine(u""); }, {}},
        {"team colour use stays here", [](GameSetupNetwork& n, GameInfo& i) { n.TeamColourToggled(i, 0); }, {}},
        {"create",
         [](GameSetupNetwork& n, GameInfo& i) { n.CreateGame(i, u"Game", u"pw"); },
         {"9 Hosty Game pw 8", "30"}},
        {"leave the screen", [](GameSetupNetwork& n, GameInfo&) { n.OnActivate(false); }, {"30"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StrategyRig rig;
        rig.Seats({T::Human, T::Remote, T::Remote});
        auto network = rig.MakeNetwork();
        c.act(*network, rig.Info());
        EXPECT_EQ(rig.lobby.posted, c.posted);
    }
}

// Seats after the host open up whether they were computers or closed. A LAN game then pads the
// list with closed rows, from three to eight, and announces 8 slots; a direct connection keeps
// three rows and announces 3.
TEST(GameSetupStrategy, ANetworkGameIsCreatedWithOpenPlacesAndObserverRowsWhereTheLobbyHasThem)
{
    struct Case {
        int32_t kind;
        std::vector<PlayerType> after;
        const char* hostGame;
    };
    const Case cases[] = {
        {Lobby::kLAN,
         {T::Human, T::Missing, T::Missing, T::Closed, T::Closed, T::Closed, T::Closed, T::Closed},
         "9 Hosty Game  8"},
        {Lobby::kDirectConnection, {T::Human, T::Missing, T::Missing}, "9 Hosty Game  3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        StrategyRig rig(c.kind);
        rig.Seats({T::Human, T::AI, T::Closed});
        auto network = rig.MakeNetwork();
        network->OnActivate(true);
        rig.lobby.posted.clear(); // the chat panels asked for their lists
        // The sink must exist before CreateGame runs, since the message box line is written during
        // that call.
        db::CaptureSink sink;
        network->CreateGame(rig.Info(), u"Game", u"");
        EXPECT_EQ(rig.Info().GetGameType(), GameType::Multi);
        EXPECT_EQ(rig.Types(), c.after);
        EXPECT_EQ(rig.lobby.posted, (Posted{c.hostGame, "30"}));
        EXPECT_TRUE(sink.Contains(BoxLine(22007, 22008)));
        EXPECT_TRUE(network->IsHosted());
        network->OnActivate(false);
    }
}

// On a LAN the list keeps eight rows and the map decides which are closed: with two seats rows 2
// and 3 close, with six seats rows 4 and 5 open. On a direct connection rows are removed instead,
// so the remote player moves from slot 2 to slot 1.
TEST(GameSetupStrategy, ANetworkMapChangeClosesRowsPastTheMapOrShrinksTheList)
{
    struct Case {
        const char* what;
        int32_t kind;
        std::vector<PlayerType> before;
        uint32_t mapSeats;
        std::vector<PlayerType> after;
    };
    const std::vector<PlayerType> eight{T::Human,  T::Remote, T::Missing, T::Missing,
                                        T::Closed, T::Closed, T::Closed,  T::Closed};
    const Case cases[] = {
        {"LAN, smaller map: eight rows, the surplus closed",
         Lobby::kLAN,
         eight,
         2,
         {T::Human, T::Remote, T::Closed, T::Closed, T::Closed, T::Closed, T::Closed, T::Closed}},
        {"LAN, larger map: closed rows inside it reopen",
         Lobby::kLAN,
         eight,
         6,
         {T::Human, T::Remote, T::Missing, T::Missing, T::Missing, T::Missing, T::Closed, T::Closed}},
        {"direct connection: the list is the map's",
         Lobby::kDirectConnection,
         {T::Human, T::Closed, T::Remote, T::Missing},
         2,
         {T::Human, T::Remote}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StrategyRig rig(c.kind);
        rig.Seats(c.before);
        rig.MapSeats(c.mapSeats);
        auto network = rig.MakeNetwork();
        network->ScenarioChanged(rig.Info());
        EXPECT_EQ(rig.Types(), c.after);
        // The reason 1 marks a map change; a change of options sends the same request with reason
        // 0. One request is enough however many rows changed.
        EXPECT_EQ(rig.lobby.posted, (Posted{"17 1"}));
    }
}

// A ready change by the local player is passed on to other slots with the same peer key. Slot 3 is
// announced before slot 0, and the form redraws all rows because more than the edited one changed.
TEST(GameSetupStrategy, ReadyingTheLocalPlayerReadiesEveryOtherSlotOfTheSameMachine)
{
    struct Case {
        const char* what;
        int32_t slot;
        bool readyChanged;
        Posted posted;
        std::vector<std::string> heard;
        bool computerReady;
    };
    const Case cases[] = {
        {"the local player's ready box", 0, true, {"15 3", "15 0"}, {"all"}, true},
        {"the local player's other edits", 0, false, {"15 0"}, {}, false},
        {"another machine's player", 1, true, {"15 1"}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StrategyRig rig;
        rig.Seats({T::Human, T::Remote, T::Missing, T::AI});
        // Seats gave this row key 103, which would make it another machine's computer. Slot 2
        // keeps key 102 and must stay unready in every case.
        rig.Info().GetPlayer(3).peerKey = kLocalPeer; // this machine's computer
        // PlayerChanged is told about an edit already made to the description, so the flag is set
        // before the call.
        rig.Info().GetPlayer(0).ready = true;
        rig.Info().GetPlayer(1).ready = true;
        auto network = rig.MakeNetwork();
        network->PlayerChanged(rig.Info(), c.slot, c.readyChanged);
        EXPECT_EQ(rig.lobby.posted, c.posted);
        EXPECT_EQ(rig.heard, c.heard);
        EXPECT_EQ(rig.Info().GetPlayer(3).ready, c.computerReady);
        EXPECT_FALSE(rig.Info().GetPlayer(2).ready);
    }
}

// A report can surface in three places, each with its own column: the form's callbacks, the
// message box line in the log, and the handler for returns to the main menu. A lost connection and
// a refused join use only the last one.
TEST(GameSetupStrategy, TheLobbysReportsReachTheForm)
{
    struct Case {
        const char* what;
        std::function<void(Lobby&)> post;
        std::vector<std::string> heard;
        std::vector<std::string> boxes;
        std::vector<int32_t> mainMenu;
    };
    const Case cases[] = {
        {"lost connection",
         [](Lobby& l) { l.PostOutputEvent(LobbyOutputEvent_Disconnected(2)); },
         {},
         {},
         {LobbyDisconnectReasonText(2)}},
        {"joined", [](Lobby& l) { l.PostOutputEvent(LobbyOutputEvent_JoinHostResult(0, 0, u"G")); }, {"all"}, {}, {}},
        {"join refused",
         [](Lobby& l) { l.PostOutputEvent(LobbyOutputEvent_JoinHostResult(2, 1, u"G")); },
         {},
         {},
         {JoinHostResultText(2, 1)}},
        {"server list error",
         [](Lobby& l) { l.PostOutputEvent(LobbyOutputEvent_ServerListError(3)); },
         {"leave peer"},
         {BoxLine(22250, ServerListErrorText(3))},
         {}},
        {"a row changed", [](Lobby& l) { l.PostOutputEvent(LobbyOutputEvent_GamePlayerUpdate(3)); }, {"row 3"}, {}, {}},
        {"another player left",
         [](Lobby& l) { l.PostOutputEvent(LobbyOutputEvent_GamePlayerDestroyed(2, false, false, 1)); },
         {"row 2"},
         {},
         {}},
        {"this machine was removed",
         [](Lobby& l) { l.PostOutputEvent(LobbyOutputEvent_GamePlayerDestroyed(1, false, true, 2)); },
         {"leave"},
         {BoxLine(22040, LobbyKickReasonText(2))},
         {}},
        {"game changed", [](Lobby& l) { l.PostOutputEvent(LobbyOutputEvent_GameUpdate(1)); }, {"all"}, {}, {}},
        {"starting",
         [](Lobby& l) { l.PostOutputEvent(LobbyOutputEvent_GameStarting()); },
         {},
         {BoxLine(22060, 22061)},
         {}},
        {"other reports go to the chat panels only",
         [](Lobby& l) { l.PostOutputEvent(LobbyOutputEvent_News(u"n")); },
         {},
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StrategyRig rig;
        rig.Seats({T::Human, T::Remote, T::Remote, T::Remote});
        auto network = rig.MakeNetwork();
        // Set before activation so that the strategy enters the screen as a joined peer.
        network->SetHost(false);
        network->OnActivate(true);
        rig.lobby.posted.clear(); // the chat panels asked for their lists
        db::CaptureSink sink;
        // The strategy handles the report inside this call, so the results can be checked at once
        // without running updates.
        c.post(rig.lobby);
        EXPECT_EQ(rig.heard, c.heard);
        for (const std::string& box : c.boxes) EXPECT_TRUE(sink.Contains(box)) << box;
        EXPECT_EQ(MainMenuTexts(), c.mainMenu);
        network->OnActivate(false);
    }
}

// Any status but 0 takes the local player's ready mark away and announces it with "15 0". The
// unknown status 9 does so too but shows no box, and the map stays not ready, as it was for a peer
// that had no word yet.
TEST(GameSetupStrategy, AMissingMapTakesTheLocalPlayersReadinessAndTheStart)
{
    struct Case {
        const char* what;
        int32_t status;
        bool mapReady;
        Posted posted;
        // Holds the message's text id as a string, which is converted when the expected line is
        // built. The title is 22150 in both cases that show a box.
        const char* box; // null: none
    };
    const Case cases[] = {
        {"map present", 0, true, {}, nullptr},
        {"map missing", 1, false, {"15 0"}, "22151"},
        {"map of another kind missing", 2, false, {"15 0"}, "22152"},
        {"an unknown status leaves the map as it was", 9, false, {"15 0"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StrategyRig rig;
        rig.Seats({T::Human, T::Remote});
        // The player starts ready, so that losing the mark is a visible change that has to be sent
        // to the lobby.
        rig.Info().GetPlayer(0).ready = true;
        auto network = rig.MakeNetwork();
        network->SetHost(false);
        network->OnActivate(true);
        rig.lobby.posted.clear();            // the chat panels asked for their lists
        EXPECT_FALSE(network->IsMapReady()); // a joined peer waits for the lobby's word
        db::CaptureSink sink;
        rig.lobby.PostOutputEvent(LobbyOutputEvent_MapStatus(c.status));
        EXPECT_EQ(network->IsMapReady(), c.mapReady);
        EXPECT_EQ(network->CanStart(rig.Info()), c.mapReady);
        EXPECT_EQ(rig.Info().GetPlayer(0).ready, c.mapReady);
        EXPECT_EQ(rig.lobby.posted, c.posted);
        // Every status makes the form refresh with a reset, even when the map is present and
        // nothing else is sent.
        EXPECT_EQ(rig.heard, (std::vector<std::string>{"all reset"}));
        if (c.box != nullptr) {
            EXPECT_TRUE(sink.Contains(BoxLine(22150, std::stoi(c.box))));
        }
        network->OnActivate(false);
    }
}

// The host counts its own map as ready without a report, so the start goes through. The peer has
// had no map status, so validation fails: it posts request 11 and calls leaveAsPeer, and the
// application gets no start request.
TEST(GameSetupStrategy, TheLobbysStartLaunchesOrLeavesAMachineThatCannotStart)
{
    struct Case {
        const char* what;
        bool host;
        int starts;
        Posted posted;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"the host, with its own map", true, 1, {}, {}},
        // The peers go on into the battle: a machine without the map leaves
        // the match instead of keeping them waiting.
        {"a peer without the map", false, 0, {"11"}, {"leave peer"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StrategyRig rig;
        rig.Seats({T::Human, T::Remote});
        auto network = rig.MakeNetwork();
        network->SetHost(c.host);
        network->OnActivate(true);
        rig.lobby.posted.clear(); // the chat panels asked for their lists
        db::CaptureSink sink;
        rig.lobby.PostOutputEvent(LobbyOutputEvent_GameStart());
        EXPECT_EQ(rig.app.gameStartRequests, c.starts);
        EXPECT_EQ(sink.Contains("Could not start game, validation failed"), c.starts == 0);
        EXPECT_EQ(rig.lobby.posted, c.posted);
        EXPECT_EQ(rig.heard, c.heard);
        network->OnActivate(false);
    }
}

// Follows one joined peer from entering the screen to leaving it. The steps build on each other:
// the record of requests is cleared only once, so later checks list the earlier requests as well.
TEST(GameSetupStrategy, TheChatPanelsShowTheirChannelAndTheToggleSwapsThem)
{
    StrategyRig rig;
    rig.Seats({T::Human, T::Remote});
    auto network = rig.MakeNetwork();
    network->Bind();
    network->SetHost(false);
    // The handle is kept so that the same texts can be unloaded at the end of the test.
    const Localizer::ResourceList texts = Localizer::ResLoadFolder(GRAVETIDE_DATA_DIR "/Engine/Locale/english");
    network->OnActivate(true);
    // One registration with the lobby is enough for the strategy and both of its panels.
    EXPECT_EQ(rig.lobby.GetListenerCount(), 1u);
    // Each panel asks for its channel's chat and the lobby's lists.
    EXPECT_EQ(rig.lobby.posted, (Posted{"20", "23", "26", "29", "20", "23", "26", "29"}));
    rig.lobby.posted.clear();
    UI::ScreenManager& screens = UI::ScreenManager::i();
    UI::Screen* screen = screens.FindScreen(kSetupScreen);
    ASSERT_NE(screen, nullptr);
    UI::TextListBox gameLines(screen, "lstGameChatDisplay");
    UI::TextListBox lobbyLines(screen, "lstLobbyChatDisplay");
    UI::EditText gameEntry(screen, "txtGameChatEntry");

    // The game chat shows at first; the lobby chat is hidden.
    EXPECT_EQ(network->GetChatSource(), GameSetupNetwork::kGameChatSource);
    EXPECT_TRUE(gameLines.GetVisible());
    EXPECT_FALSE(lobbyLines.GetVisible());
    // Two clicks bring the panels back to the game chat, which shows that the button switches
    // between them instead of only opening the lobby chat.
    ASSERT_TRUE(screens.ClickButton(kSetupScreen, "btnChatSourceToggle"));
    EXPECT_EQ(network->GetChatSource(), GameSetupNetwork::kLobbyChatSource);
    EXPECT_FALSE(gameLines.GetVisible());
    EXPECT_TRUE(lobbyLines.GetVisible());
    ASSERT_TRUE(screens.ClickButton(kSetupScreen, "btnChatSourceToggle"));
    EXPECT_TRUE(gameLines.GetVisible());

    // Each panel lists its own channel.
    const LobbyChatLineList game{{u"Alpha", u"hello", 0, 0}, {u"", u"Bravo joined", 2, 0}};
    const LobbyChatLineList room{{u"Zed", u"anyone?", 0, 0}};
    // The event carries a pointer to the list, so the list has to live through the call. The lines
    // are in the list box as soon as it returns.
    rig.lobby.PostOutputEvent(LobbyOutputEvent_Chat(kLobbyChatGame, &game));
    rig.lobby.PostOutputEvent(LobbyOutputEvent_Chat(kLobbyChatRoom, &room));
    // Stops the test if the count is wrong, since the next checks read items by index.
    ASSERT_EQ(gameLines.GetItemCount(), 2);
    EXPECT_EQ(gameLines.GetItemText(0), u"Alpha: hello");
    EXPECT_EQ(gameLines.GetItemText(1), u"Bravo joined"); // an information line without a sender
    ASSERT_EQ(lobbyLines.GetItemCount(), 1);
    EXPECT_EQ(lobbyLines.GetItemText(0), u"Zed: anyone?");

    // A peer's game chat opens once the join succeeded; typing then sends.
    EXPECT_TRUE(UI::Button(screen, "btnGameSend").GetEnabled());
    gameEntry.SetText(u"gl hf");
    ASSERT_TRUE(screens.ClickButton(kSetupScreen, "btnGameSend"));
    EXPECT_EQ(rig.lobby.posted, (Posted{"18 1 gl hf"}));
    EXPECT_TRUE(gameEntry.GetText().empty());
    EXPECT_TRUE(gameEntry.IsCapturing()) << "a send gives the entry the keyboard again";
    // Ends the typing that the send started, so the next check begins with an entry that does not
    // hold the keyboard.
    ASSERT_TRUE(screen->CompleteEdit("txtGameChatEntry", true));

    // The entry takes the keyboard while the screen is top-most.
    network->OnUpdate();
    EXPECT_FALSE(gameEntry.IsCapturing());
    // Updates alone do not take the keyboard. The first one ran without the screen being top-most
    // and left the entry alone; the same call takes it now.
    network->OnTopMost(true);
    network->OnUpdate();
    EXPECT_TRUE(gameEntry.IsCapturing());
    EXPECT_EQ(rig.lobby.posted, (Posted{"18 1 gl hf", "14"})) << "the lobby chat lists the room's players";

    // Leaving the screen disables the entry and also drops the strategy's registration with the
    // lobby, which the last check confirms.
    network->OnActivate(false);
    EXPECT_FALSE(gameEntry.GetEnabled());
    Localizer::ResUnload(texts);
    EXPECT_EQ(rig.lobby.GetListenerCount(), 0u);
}

// A host differs from a peer here: its game chat stays shut after activation until the lobby
// reports that hosting worked. The test then destroys a strategy that is still active.
TEST(GameSetupStrategy, TheHostsGameChatOpensWithTheHostResultAndAListenerNeverOutlivesTheStrategy)
{
    StrategyRig rig;
    rig.Seats({T::Human, T::Missing});
    auto network = rig.MakeNetwork();
    network->OnActivate(true);
    rig.lobby.posted.clear();
    UI::Screen* screen = UI::ScreenManager::i().FindScreen(kSetupScreen);
    EXPECT_FALSE(UI::Button(screen, "btnGameSend").GetEnabled());
    EXPECT_TRUE(network->IsMapReady());
    UI::EditText gameEntry(screen, "txtGameChatEntry");
    // The text stays in the entry through the refused click, and is the very line that goes out as
    // "18 1 early" once the button is enabled.
    gameEntry.SetText(u"early");
    EXPECT_FALSE(UI::ScreenManager::i().ClickButton(kSetupScreen, "btnGameSend")) << "no game to chat in yet";
    EXPECT_TRUE(rig.lobby.posted.empty());
    rig.lobby.PostOutputEvent(LobbyOutputEvent_JoinHostResult(0, 0, u"G"));
    EXPECT_TRUE(UI::Button(screen, "btnGameSend").GetEnabled());
    ASSERT_TRUE(UI::ScreenManager::i().ClickButton(kSetupScreen, "btnGameSend"));
    EXPECT_EQ(rig.lobby.posted, (Posted{"18 1 early"}));
    EXPECT_EQ(rig.lobby.GetListenerCount(), 1u);
    // There is no OnActivate(false) before this, so the destructor itself has to remove the
    // listener. Otherwise the lobby would keep a pointer to a destroyed strategy.
    network.reset();
    EXPECT_EQ(rig.lobby.GetListenerCount(), 0u);
}

// Adds nothing to the base fixture; it gives the test below a suite name of its own.
class GameSetupOnSampleMod : public SampleModFrontEndTest {};

// Takes a set-up made by the local strategy through the start check and into a running game. It
// needs no lobby or screen, so it builds the application directly instead of using the rig.
TEST_F(GameSetupOnSampleMod, ASkirmishSetUpThroughTheLocalStrategyStartsAndPlays)
{
    StrategyApplication app;
    GameInfo& info = app.gameInfo;
    ScenarioInfo scenario = GetWorldManager().FindScenarioByFileName(skirmish::kScenario, true);
    // With a single seat there would be no computer to create, and the loop over the other rows
    // would check nothing.
    ASSERT_GT(scenario.GetMaxPlayers(), 1u);
    // Marked before the scenario is copied into the description, so that the copy carries the
    // mark.
    scenario.SetValidated(true);
    info.SetRandomSeed(0x5EED);
    info.CopyScenarioInfo(scenario);
    info.SetPlayerCount(scenario.GetMaxPlayers());
    // The human's row is filled by hand, with type, name and race, before the strategy creates the
    // game. The strategy supplies the computers in the remaining rows.
    info.ResetPlayer(0, PlayerType::Human);
    info.GetPlayer(0).name = u"Player";
    info.PickRandomRaceUnseeded(0);

    // The first map creates the game; choosing it again fits the seats.
    GameSetupLocal local;
    local.OnActivate(true);
    local.CreateGame(info, u"Skirmish", u"");
    local.ScenarioChanged(info);
    ASSERT_EQ(info.GetPlayerCount(), scenario.GetMaxPlayers());
    for (uint32_t i = 1; i < info.GetPlayerCount(); ++i) {
        const GameInfoPlayer& computer = info.GetPlayerConst(i);
        EXPECT_EQ(computer.type, PlayerType::AI) << i;
        EXPECT_TRUE(computer.ready) << i;
        EXPECT_FALSE(computer.race.empty()) << i;
    }
    // Receives the cause when the start check refuses. It is printed if the check fails, and must
    // be 0 when the check passes.
    uint32_t reason = 0;
    ASSERT_TRUE(info.CheckCanStart(true, reason)) << reason;
    EXPECT_EQ(reason, 0u);

    local.StartGame();
    EXPECT_EQ(app.gameStartRequests, 1);
    // The application only counted the start request, so the game is loaded here from the same
    // description that the strategy filled in.
    skirmish::Run run(info);
    ASSERT_TRUE(run.Load());
    const skirmish::Outcome played = run.Play(40);
    // Asks only that play went on for more than ten frames; it does not check who won.
    EXPECT_GT(played.frames, 10);
}

} // namespace
