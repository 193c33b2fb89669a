/*
 * Runs the set-up handler in up to three simulated machines within one process and checks what
 * they send, show and refuse. A machine pairs a lobby and its handlers with its own game
 * description and its own fake match; a small network carries bytes between them. The application
 * and the match are process-wide registrations, so a machine has to be activated before its
 * handlers are called directly. Messages wait in the sending lobby until the network delivers
 * them, which lets a test look at the state between a decision and its arrival. Checks then
 * compare the delivery log, the slots, the recorded kicks and the events heard.
 */
#include "Src/Lobby/LobbyNERDBasedGameSetupHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Src/GameSetup/AppConfig.h"
#include "corvex/internal/core/Event.h"
#include "Src/GameSetup/tests/GameInfoTestSupport.h"
#include "Src/Lobby/GSPeerSim.h"
#include "Src/Lobby/LobbyBadgeHandler.h"
#include "Src/Lobby/LobbyMessages.h"
#include "Src/Lobby/tests/LobbyHandlerTestSupport.h"

namespace {

// Peer ids in decimal; the traces print them in hex, so 10, 20 and 30 appear there as a, 14 and
// 1e, while the delivery log keeps the decimal form.
constexpr uint64_t kHostPeer = 10;
constexpr uint64_t kPeerA = 20;
constexpr uint64_t kPeerB = 30;

// The path names a scenario that no test machine has, so a client that takes this set-up reports a
// map status above 0 instead of finding the map. The four players match the default game of the
// network.
ScenarioInfo SetupScenario()
{
    ScenarioInfo scenario;
    scenario.SetScenarioType(ScenarioInfo::Type_Multiplayer);
    scenario.SetFileKind(ScenarioInfo::Kind_Scenario);
    scenario.SetPath("Data:Scenarios/MP/nowhere_to_be_found.sgb");
    scenario.SetChecksum(ScenarioChecksum::FromCrc(0x5E7C0DE));
    scenario.SetMaxPlayers(4);
    return scenario;
}

// One machine of the game: its own application (game description), its
// own view of the match and a lobby with the set-up and badge handlers.
struct Machine {
    // The match fake registers itself when constructed, so the machine built last is the active
    // one until another is activated. The set-up handler goes in ahead of the badge handler, and
    // the lobby owns both; `setup` and `badge` are plain pointers valid as long as the lobby.
    Machine(uint64_t peer, const char16_t* alias, bool isHost) : name(alias)
    {
        services.localPeer = peer;
        // Keeps profile ids apart from peer ids: peer 20 has profile 1020, so a check that mixed
        // the two up would fail.
        services.localProfile = peer + 1000;
        services.host = isHost;
        // Set for clients and host alike; the host is the machine whose own peer id equals it.
        services.hostPeer = kHostPeer;
        services.inMatch = true;
        services.names[services.localProfile] = alias;
        app.lobby = &lobby; // the application's router offers events to this lobby
        auto owned = std::make_unique<LobbyNERDBasedGameSetupHandler>(lobby);
        setup = owned.get();
        lobby.AddHandler(std::move(owned));
        auto ownedBadge = std::make_unique<LobbyBadgeHandler>(lobby);
        badge = ownedBadge.get();
        lobby.AddHandler(std::move(ownedBadge));
        lobby.AddListener(&listener);
        // Captures this machine's address, so a Machine must stay where it was built. A test that
        // assigns its own `onEvent` replaces this one, and `mapStatus` is then no longer updated;
        // `listener.codes` still is.
        listener.onEvent = [this](const LobbyOutputEvent& event) {
            if (event.GetCode() == LOE_MapStatus)
                mapStatus = static_cast<const LobbyOutputEvent_MapStatus&>(event).value;
        };
    }
    // The listener is declared after the lobby and so destroyed before it; taking it out here
    // keeps the lobby from holding a pointer to a dead listener while it goes down.
    ~Machine() { lobby.RemoveListener(&listener); }

    void Activate()
    {
        // Both registrations have to change together, or a handler would read one machine's game
        // description and another machine's match.
        ApplicationServices::Register(&app);
        services.Activate();
    }
    void Input(const LobbyInputEvent& event)
    {
        // Other machines may have been active since the last call, so input switches the
        // registrations itself. This machine stays active afterwards.
        Activate();
        lobby.HandleInputEvent(event);
    }
    void Receive(uint64_t sender, std::vector<uint8_t> bytes)
    {
        // Delivery hops from machine to machine, so the receiver is made active before its
        // handlers see the bytes.
        Activate();
        lobby.OnNetEvent(GameData(sender, std::move(bytes)));
    }
    uint64_t Peer() const { return services.localPeer; }
    uint64_t Profile() const { return services.localProfile; }
    GameInfo& Info() { return app.gameInfo; }
    GameInfoPlayer& Slot(uint32_t i) { return app.gameInfo.GetPlayer(i); }
    bool Heard(int32_t code) const
    {
        // Looks through the codes heard since the list was last cleared, the constructor's hosting
        // included. A test that cares about one step clears `listener.codes` before it.
        return std::find(listener.codes.begin(), listener.codes.end(), code) != listener.codes.end();
    }

    std::u16string name;
    GameInfoApplication app;
    FakeOnlineMatch services;
    // Declared after `app` and `services` and so destroyed before them: both are still there while
    // the handlers go down with the lobby.
    SendingLobby lobby;
    KeepingListener listener;
    LobbyNERDBasedGameSetupHandler* setup = nullptr;
    LobbyBadgeHandler* badge = nullptr;
    // Stays -1 until a map status event is heard, so a value above 0 shows that one came and what
    // it said.
    int32_t mapStatus = -1;
};

// Two or three machines in one process: what a lobby sends goes to the
// machine of that peer id, or to every other one for peer 0.
class SetupNetwork {
public:
    // Takes 0, 1 or 2 clients, since there are two peer ids and two names to give out. The host is
    // built first, but HostGame runs last and leaves the host active.
    explicit SetupNetwork(size_t clients)
    {
        machines.push_back(std::make_unique<Machine>(kHostPeer, u"Hosty", true));
        const uint64_t peers[] = {kPeerA, kPeerB};
        const char16_t* names[] = {u"Alpha", u"Bravo"};
        for (size_t i = 0; i < clients; ++i) machines.push_back(std::make_unique<Machine>(peers[i], names[i], false));
        HostGame(4);
    }

    Machine& Host() { return *machines[0]; }
    // Clients count from 0 behind the host: Client(0) is peer 20 and Client(1) is peer 30.
    Machine& Client(size_t i) { return *machines[i + 1]; }

    // The host's game: its own slot 0 and open player places after it.
    void HostGame(uint32_t slots)
    {
        // Can be called again to replace the four-place game of the constructor: HostGame(1)
        // leaves the host's own slot and no place for a newcomer, HostGame(2) leaves one.
        Machine& host = Host();
        host.Activate();
        GameInfo& info = host.Info();
        info.SetGameType(GameType::Multi);
        info.CopyScenarioInfo(SetupScenario());
        info.SetTeamType(TeamType::FreeForAll, 0);
        info.SetPlayerCount(slots);
        // Missing is the open player place that an admission fills, so a game of 4 starts with
        // slots 1 to 3 open.
        for (uint32_t i = 0; i < slots; ++i) info.ResetPlayer(i, PlayerType::Missing);
        GameInfoPlayer& own = info.GetPlayer(0);
        own.name = host.name;
        own.race = "zubr";
        // The host counts as ready from the start, so a start test has to make the clients ready
        // and nobody else.
        own.ready = true;
        // The request comes first and puts the handler into its connecting state; the result 0
        // that follows stands for the match service's answer and takes it on to the set-up.
        host.Input(LobbyInputEvent_HostGame(u"Hosty", u"Game", u"", static_cast<int32_t>(slots)));
        host.setup->OnHostResult(0, host.Profile(), u"Game");
    }

    // The newcomer shows `version`, by default the host's own.
    void Arrive(Machine& who, bool observer = false, const std::string& version = AppConfig::GetVersionString())
    {
        // The newcomer asks to join before the host hears of it, so it is already connecting when
        // the welcome comes. Nothing is carried yet: the host's answer stays in its `lobby.sent`
        // until Deliver.
        if (&who != &Host()) who.Input(LobbyInputEvent_JoinGame(LobbyGameDescription(), nullptr, observer ? 1 : 0));
        Host().Activate();
        // The host acts on this call alone, so who gets a place depends on the order of the Arrive
        // calls and not on when messages are delivered.
        Host().setup->OnMatchAddPlayer({who.Profile(), who.name, who.Peer(), true, observer, version});
    }

    // Delivers until nobody sends; records "from>to:TAG".
    void Deliver()
    {
        // A bound on the exchange: two handlers that kept answering each other would otherwise
        // hang the test run.
        for (int round = 0; round < 100; ++round) {
            bool any = false;
            for (auto& from : machines) {
                // Takes the messages out first, so what is sent from now on is new. An answer
                // joins the list of the machine that gives it: a client's answer to the host goes
                // out later in the same round, the host's answer to a client in the next.
                auto sent = std::move(from->lobby.sent);
                from->lobby.sent.clear();
                for (auto& [peer, bytes] : sent) {
                    any = true;
                    for (auto& to : machines) {
                        // The sender does not hear its own broadcast. A message to a peer with no
                        // machine here is dropped without a log entry, as happens once a test has
                        // removed a client.
                        if (to == from || (peer != 0 && peer != to->Peer())) continue;
                        // The first four bytes are the message's tag, so a welcome from the host
                        // to Alpha reads "10>20:LBWE". The entry records the delivery, whether or
                        // not the receiver then accepts the message.
                        log.push_back(std::to_string(from->Peer()) + ">" + std::to_string(to->Peer()) + ":" +
                                      std::string(bytes.begin(), bytes.begin() + 4));
                        to->Receive(from->Peer(), bytes);
                    }
                }
            }
            // Ends after a whole round in which no machine had anything to send.
            if (!any) return;
        }
        // Reached when the hundredth round still had messages.
        FAIL() << "the machines never stop talking";
    }

    // A client names its race and declares itself ready.
    void MakeReady(Machine& client)
    {
        // Edits the client's own copy of the game first and then posts the update, as a form
        // would; the host learns of it through the request that the update sends.
        client.Activate();
        const int32_t slot = client.Info().FindPlayerByPeerId(client.Peer());
        // A failed assertion leaves this helper but not the calling test, so the test's own checks
        // still run after it.
        ASSERT_GE(slot, 0);
        client.Slot(static_cast<uint32_t>(slot)).race = "zubr";
        client.Slot(static_cast<uint32_t>(slot)).ready = true;
        client.Input(LobbyInputEvent_PlayerUpdate(slot));
        // Carries the request and the host's answers before returning, so on return the other
        // machines know the new race and readiness. It also carries whatever else was waiting.
        Deliver();
    }

    // Held by pointer so that growing the vector does not move a machine whose address its
    // listener and application keep.
    std::vector<std::unique_ptr<Machine>> machines;
    // Grows over the whole test; clear it before a step whose messages are to be compared exactly.
    std::vector<std::string> log;
};

std::vector<uint8_t> ReadyMessage(uint64_t peer)
{
    // The message names the peer that is ready, separately from the peer that delivers it. Tests
    // use that to let one client report for itself or for another.
    return WriteLobbyMsgReadyToStart(static_cast<int32_t>(peer));
}

TEST(LobbyNERDBasedGameSetupHandler, HostingCreatesTheGameAndOwnsSlotZero)
{
    // Without clients the constructor alone does the work: it posts the host request and answers
    // it with success.
    SetupNetwork net(0);
    Machine& host = net.Host();
    EXPECT_EQ(host.setup->GetSetupState(), LobbyNERDBasedGameSetupHandler::kInSetup);
    EXPECT_EQ(host.Slot(0).type, PlayerType::Human);
    EXPECT_EQ(host.Slot(0).peerKey, kHostPeer);
    EXPECT_EQ(host.Slot(0).userId, host.Profile());
    EXPECT_TRUE(host.setup->GetAnnouncement().IsOpen());
    EXPECT_TRUE(host.Heard(LOE_JoinHostResult));
}

TEST(LobbyNERDBasedGameSetupHandler, JoinResultsMapToConnectionResults)
{
    struct Case {
        int32_t r;
        int32_t result;
        int32_t detail;
    };
    // Each row gives the service's code, then the expected result and detail. Code 12, for
    // example, becomes result 3 with detail 2, while 25 and -2 end at the general 1 with detail 0.
    const Case cases[] = {{0, 0, 0},  {-1, 1, 0}, {10, 1, 0}, {2, 2, 3},  {3, 3, 3},  {4, 3, 3},
                          {9, 3, 3},  {11, 4, 3}, {12, 3, 2}, {21, 3, 1}, {24, 3, 1}, {1, 3, 0},
                          {20, 3, 0}, {25, 1, 0}, {-2, 1, 0}, {26, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        // Starts both outputs at a value that is in no row, so a code for which one of them was
        // left unwritten would fail.
        int32_t result = -9;
        int32_t detail = -9;
        LobbyNERDBasedGameSetupHandler::JoinResultToConnection(c.r, result, detail);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(detail, c.detail);
    }
}

TEST(LobbyNERDBasedGameSetupHandler, AFailedJoinReportsAndGoesIdle)
{
    SetupNetwork net(1);
    Machine& a = net.Client(0);
    a.Input(LobbyInputEvent_JoinGame(LobbyGameDescription(), nullptr, 0));
    EXPECT_EQ(a.setup->GetSetupState(), LobbyNERDBasedGameSetupHandler::kConnecting);
    int32_t detail = -1;
    // Replaces the machine's own listener function to catch the detail, which the list of codes
    // does not keep.
    a.listener.onEvent = [&detail](const LobbyOutputEvent& event) {
        if (event.GetCode() == LOE_JoinHostResult)
            detail = static_cast<const LobbyOutputEvent_JoinHostResult&>(event).detail;
    };
    // Code 12 is the row 3 with detail 2 of the mapping, hence the 2 expected next.
    a.setup->OnJoinResult(12, a.Profile(), u"Game");
    EXPECT_EQ(detail, 2);
    EXPECT_EQ(a.setup->GetSetupState(), LobbyNERDBasedGameSetupHandler::kIdle);
}

// A host or join result goes round through the application's router, so
// every handler of the lobby hears it: the badge handler drops its round on
// a failure. A host result without player slots is dropped before that.
TEST(LobbyNERDBasedGameSetupHandler, HostAndJoinResultsReachEveryHandlerThroughTheApplication)
{
    using Setup = LobbyNERDBasedGameSetupHandler;
    // Expected outcome of one host or join result, with the state of both handlers. `visibility`
    // lists the SetVisible calls in order.
    struct Case {
        const char* what;
        bool hosting;
        int32_t r;
        uint32_t slots;
        std::vector<std::string> routed; // "result/detail/peer/name"
        int32_t badge;
        int32_t state;
        std::vector<bool> visibility;
    };
    // Hosting makes the match visible once on the request and once more when a result with slots
    // succeeds, so a failure and a dropped result show a single true. A successful join stays at
    // connecting, because only the host's welcome brings the set-up. With the result dropped, the
    // badge handler keeps the round it armed on the request.
    const std::vector<Case> cases = {
        {"host failed", true, 5, 2, {"1/0/40/Game"}, LobbyBadgeHandler::kIdle, Setup::kIdle, {true}},
        {"join failed", false, 3, 2, {"3/3/40/Game"}, LobbyBadgeHandler::kIdle, Setup::kIdle, {}},
        {"hosted", true, 0, 2, {"0/0/40/Game"}, LobbyBadgeHandler::kArmed, Setup::kInSetup, {true, true}},
        {"joined", false, 0, 2, {"0/0/40/Game"}, LobbyBadgeHandler::kArmed, Setup::kConnecting, {}},
        {"hosted without slots", true, 0, 0, {}, LobbyBadgeHandler::kArmed, Setup::kConnecting, {true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A machine on its own, with no network around it: peer 40 and the name given to the
        // result are what the routed entry has to show.
        Machine m(40, u"Solo", false);
        m.Activate();
        m.Info().SetPlayerCount(c.slots);
        if (c.hosting) {
            m.Input(LobbyInputEvent_HostGame(u"Solo", u"Game", u"", static_cast<int32_t>(c.slots)));
            // Set between the request and its result.
            m.services.host = true; // the match service made the match
            m.setup->OnHostResult(c.r, m.Profile(), u"Game");
        } else {
            m.Input(LobbyInputEvent_JoinGame(LobbyGameDescription(), nullptr, 0));
            m.setup->OnJoinResult(c.r, m.Profile(), u"Game");
        }
        std::vector<std::string> routed;
        // Written as text so that one comparison covers number, order and content: join code 3
        // gives "3/3/40/Game".
        for (const Net::ConnectionEvent& e : m.app.routedConnections) {
            routed.push_back(std::to_string(e.result) + "/" + std::to_string(e.detail) + "/" +
                             std::to_string(e.localPeerId) + "/" + std::string(e.gameName.begin(), e.gameName.end()));
        }
        EXPECT_EQ(routed, c.routed);
        EXPECT_EQ(m.badge->GetState(), c.badge);
        EXPECT_EQ(m.setup->GetSetupState(), c.state);
        EXPECT_EQ(m.services.visibility, c.visibility);
        // The forms hear a result exactly when one was routed, so the dropped one leaves them
        // without an answer.
        EXPECT_EQ(m.Heard(LOE_JoinHostResult), !c.routed.empty());
    }
}

TEST(LobbyNERDBasedGameSetupHandler, HostingWithoutAProfileFailsAtOnce)
{
    GameInfoApplication app;
    FakeOnlineMatch services;
    // The online client then has no match identity to give, and the handler has nobody to host as.
    services.hasLocalProfile = false;
    SendingLobby lobby;
    KeepingListener listener;
    lobby.AddListener(&listener);
    auto owned = std::make_unique<LobbyNERDBasedGameSetupHandler>(lobby);
    LobbyNERDBasedGameSetupHandler* setup = owned.get();
    lobby.AddHandler(std::move(owned));
    lobby.HandleInputEvent(LobbyInputEvent_HostGame(u"h", u"g", u"", 2));
    // The refusal comes from within HandleInputEvent; no host result is handed in here. The exact
    // list also shows that no other event went out.
    EXPECT_EQ(listener.codes, (std::vector<int32_t>{LOE_JoinHostResult}));
    EXPECT_EQ(setup->GetSetupState(), LobbyNERDBasedGameSetupHandler::kIdle);
    // The listener is destroyed before the lobby at the end of the test, so it has to be taken out
    // by hand here.
    lobby.RemoveListener(&listener);
}

TEST(LobbyNERDBasedGameSetupHandler, AdmissionGivesTheFirstOpenPlaceAndWelcomesTheNewcomer)
{
    SetupNetwork net(1);
    Machine& a = net.Client(0);
    // Created before the arrival, because the welcome is traced while Arrive runs.
    db::CaptureSink sink;
    net.Arrive(a);
    net.Deliver();
    // The welcome is the one message of a first arrival: there is no other remote player to tell.
    EXPECT_EQ(net.log, (std::vector<std::string>{"10>20:LBWE"}));
    // 14 is peer 20 in hex and 1 is the slot it was given.
    EXPECT_TRUE(sink.Contains("Lobby -- Welcoming remote player (Alpha) (14) (1)"));

    Machine& host = net.Host();
    EXPECT_EQ(host.Slot(1).type, PlayerType::Remote);
    EXPECT_EQ(host.Slot(1).peerKey, kPeerA);
    EXPECT_EQ(host.Slot(1).userId, a.Profile());
    EXPECT_EQ(host.Slot(1).team, 1u); // the lowest team nobody uses
    // A new player has to declare itself ready, unlike an observer or an automatch member.
    EXPECT_FALSE(host.Slot(1).ready);

    // The newcomer's copy: its own slot local, the host's remote.
    EXPECT_EQ(a.setup->GetSetupState(), LobbyNERDBasedGameSetupHandler::kInSetup);
    // The client set up no slots itself; the four come from the welcome.
    ASSERT_EQ(a.Info().GetPlayerCount(), 4u);
    EXPECT_EQ(a.Slot(0).type, PlayerType::Remote);
    EXPECT_EQ(a.Slot(0).name, u"Hosty");
    EXPECT_EQ(a.Slot(1).type, PlayerType::Human);
    EXPECT_EQ(a.Info().GetGameType(), GameType::Multi);
    EXPECT_EQ(a.Info().GetLocalUserId(), a.Profile());
    // The scenario is not on this machine: the set-up goes on and says so.
    EXPECT_TRUE(a.Heard(LOE_MapStatus));
    EXPECT_GT(a.mapStatus, 0);
}

TEST(LobbyNERDBasedGameSetupHandler, AdmissionRefusalsAreQueuedAsKicksUntilTheMatchInfoAck)
{
    // One reason to refuse a newcomer, with the number and text of the kick it must lead to.
    struct Case {
        const char* what;
        uint32_t slots; // the host's game; slot 1 on are open player places
        bool observer;
        bool closedToJoins;
        std::vector<std::u16string> banned;
        const char* version; // the newcomer's; null: the host's own
        uint8_t reason;
        const char* text;
    };
    // The "other minor version" row is wrong in every other way too, with no place, a closed match
    // and a banned name, yet expects reason 3; that pins the order of the checks. The absurd minor
    // number does not fit in 32 bits, so reading it must end in a refusal too.
    const Case cases[] = {
        {"no player place", 1, false, false, {}, nullptr, 4, "KICKOUTREASON_NoSlotForPlayer"},
        {"no observer place", 4, true, false, {}, nullptr, 5, "KICKOUTREASON_NoSlotForObserver"},
        {"after curfew", 4, false, true, {}, nullptr, 1, "KICKOUTREASON_NoJoin"},
        {"banned", 4, false, false, {u"Alpha"}, nullptr, 2, "KICKOUTREASON_Banned"},
        // The version is looked at before anything else.
        {"other minor version", 1, false, true, {u"Alpha"}, "1.4.3107442", 3, "KICKOUTREASON_WrongVersion"},
        {"other major version", 4, false, false, {}, "2.3.3107442", 3, "KICKOUTREASON_WrongVersion"},
        {"no version", 4, false, false, {}, "", 3, "KICKOUTREASON_WrongVersion"},
        {"absurd minor version", 4, false, false, {}, "1.99999999999.1", 3, "KICKOUTREASON_WrongVersion"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetupNetwork net(1);
        // Hosts again with the row's slot count; 1 leaves the host's own slot alone, which is how
        // "no player place" comes about.
        net.HostGame(c.slots);
        Machine& host = net.Host();
        // Bans go in before the arrival, so they act on admission and have nobody to kick yet.
        for (const auto& name : c.banned) host.Input(LobbyInputEvent_Ban(true, name.c_str()));
        host.services.joinable = !c.closedToJoins;
        db::CaptureSink sink;
        // A null version stands for the host's own, while an empty string is passed on as it is:
        // the newcomer that shows no version.
        net.Arrive(net.Client(0), c.observer, c.version ? c.version : AppConfig::GetVersionString());
        EXPECT_EQ(sink.Contains("LOBBY -- Rejecting connection (version)"), c.reason == 3);
        net.Deliver();
        // A refused newcomer gets no message from the host; the kick is what tells it.
        EXPECT_TRUE(net.log.empty());
        ASSERT_EQ(host.setup->GetPendingKicks().size(), 1u);
        // The refusal waits in the handler's queue and the match is not asked to kick until its
        // info has been acknowledged.
        EXPECT_TRUE(host.services.kicks.empty());
        host.Activate();
        host.setup->OnMatchInfoAck();
        EXPECT_EQ(host.services.kicks, (std::vector<FakeOnlineMatch::Kick>{{kPeerA, c.reason, c.text}}));
        // The queue is emptied with the kicks, so a later acknowledgement does not kick the same
        // peer again.
        EXPECT_TRUE(host.setup->GetPendingKicks().empty());
    }
}

TEST(LobbyNERDBasedGameSetupHandler, AdmissionTakesNewcomersWhoseVersionDiffersOnlyInTheBuild)
{
    // A short build, no build at all, and leading zeros with a fourth part: the first two parts
    // are compared as numbers and the rest does not count.
    for (const char* version : {"1.3.1", "1.3", "01.03.3107442.7"}) {
        SCOPED_TRACE(version);
        SetupNetwork net(1);
        db::CaptureSink sink;
        net.Arrive(net.Client(0), false, version);
        Machine& host = net.Host();
        EXPECT_FALSE(sink.Contains("LOBBY -- Rejecting connection (version)"));
        EXPECT_TRUE(host.setup->GetPendingKicks().empty());
        EXPECT_EQ(host.Slot(1).type, PlayerType::Remote);
        EXPECT_EQ(host.Slot(1).peerKey, kPeerA);
    }
}

TEST(LobbyNERDBasedGameSetupHandler, SecondArrivalForTheLastPlaceIsKickedNotTheFirst)
{
    SetupNetwork net(2);
    // Two slots leave slot 1 as the only place for two newcomers.
    net.HostGame(2);
    net.Arrive(net.Client(0));
    // Both arrive before anything is delivered. Alpha already holds the place at this point, as
    // the slot is filled on arrival and not when its welcome is delivered.
    net.Arrive(net.Client(1));
    net.Deliver();
    Machine& host = net.Host();
    EXPECT_EQ(host.Slot(1).peerKey, kPeerA);
    EXPECT_EQ(net.log, (std::vector<std::string>{"10>20:LBWE"}));
    host.Activate();
    host.setup->OnMatchInfoAck();
    // The kick names the second arrival, peer 30, and is the only one.
    EXPECT_EQ(host.services.kicks, (std::vector<FakeOnlineMatch::Kick>{{kPeerB, 4, "KICKOUTREASON_NoSlotForPlayer"}}));
}

// The automatch's game is hosted on its started, closed match: the host's
// seats were copied from the match, so its members arrive into their own
// seats while anyone else still finds the game closed.
TEST(LobbyNERDBasedGameSetupHandler, AStartedAutomatchAdmitsItsMembersIntoTheirCopiedSeatsOnly)
{
    // Crosses the automatch flag with whether the newcomer's profile has a seat; admission needs
    // both.
    struct Case {
        const char* what;
        bool automatch;
        bool member;      // the arrival has a copied seat
        const char* kick; // null: admitted
    };
    const Case cases[] = {
        {"a member", true, true, nullptr},
        {"a stranger", true, false, "KICKOUTREASON_NoJoin"},
        {"a seat's profile outside an automatch", false, true, "KICKOUTREASON_NoJoin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetupNetwork net(2);
        Machine& host = net.Host();
        Machine& alpha = net.Client(0);
        Machine& bravo = net.Client(1);
        // Seats 1 and 2 as the match gave them: members on teams 1 and 0,
        // ready, with races; the peer they arrive as is not known yet.
        const uint64_t members[] = {alpha.Profile(), c.member ? bravo.Profile() : 7777};
        // Fills seats 1 and 2 the way a match copy would. In the stranger's row seat 2 belongs to
        // profile 7777, which no machine has, although its name is still Bravo: the name alone
        // must not open the seat.
        for (uint32_t i = 1; i <= 2; ++i) {
            GameInfoPlayer& seat = host.Slot(i);
            seat.type = PlayerType::Remote;
            seat.userId = members[i - 1];
            seat.name = i == 1 ? u"Alpha" : u"Bravo";
            // Marks the seat as taken but not yet arrived; admission writes the member's peer id
            // here.
            seat.peerKey = 0;
            seat.race = "zubr";
            seat.ready = true;
            seat.SetTeam(i == 1 ? 1 : 0);
        }
        // The handler's own flag; the peer simulation's stays off.
        GSPeerSim::SetAutoMatchActive(false);
        host.setup->SetAutomatch(c.automatch);
        // Closed to joins, so an ordinary arrival would be refused with reason 1.
        host.services.joinable = false;
        // Bravo comes first though its seat is the second, which shows that the profile picks the
        // seat and not the order of arrival.
        net.Arrive(bravo);
        net.Deliver();
        host.Activate();
        host.setup->OnMatchInfoAck();
        if (c.kick != nullptr) {
            EXPECT_EQ(host.services.kicks, (std::vector<FakeOnlineMatch::Kick>{{kPeerB, 1, c.kick}}));
            // The copied seat is left as it was, still waiting for its member.
            EXPECT_EQ(host.Slot(2).peerKey, 0u);
            EXPECT_TRUE(net.log.empty());
            continue;
        }
        EXPECT_TRUE(host.services.kicks.empty());
        EXPECT_EQ(host.Info().GetPlayerCount(), 4u);
        EXPECT_EQ(host.Slot(2).peerKey, kPeerB);
        EXPECT_EQ(host.Slot(2).type, PlayerType::Remote);
        // Team and readiness are those of the copied seat; an ordinary newcomer would get a team
        // nobody uses and would not be ready.
        EXPECT_EQ(host.Slot(2).team, 0u);
        EXPECT_TRUE(host.Slot(2).ready);
        // The open place was not used, so the member went to its seat although a free slot was
        // there.
        EXPECT_EQ(host.Slot(3).type, PlayerType::Missing);
        // The member's machine sees itself in its seat.
        EXPECT_EQ(net.log, (std::vector<std::string>{"10>30:LBWE"}));
        EXPECT_EQ(bravo.Slot(2).type, PlayerType::Human);
        EXPECT_EQ(bravo.setup->GetSetupState(), LobbyNERDBasedGameSetupHandler::kInSetup);
    }
}

// The host's game on a started automatch: seats 1 and 2 copied from the
// match for the two clients (ready, with races), the match closed.
void SetupCopiedAutomatchSeats(SetupNetwork& net)
{
    // Seat i belongs to Client(i - 1), so the network needs two clients. Call it after hosting,
    // since HostGame would reset the seats.
    Machine& host = net.Host();
    for (uint32_t i = 1; i <= 2; ++i) {
        Machine& member = net.Client(i - 1);
        GameInfoPlayer& seat = host.Slot(i);
        seat.type = PlayerType::Remote;
        seat.userId = member.Profile();
        seat.name = member.name;
        seat.peerKey = 0;
        seat.race = "zubr";
        seat.ready = true;
        // Puts seat 1 on team 1 and seat 2 on team 0.
        seat.SetTeam(i % 2);
    }
    // Leaves no open place, so nothing but the two seats can take an arrival.
    host.Slot(3).type = PlayerType::Closed;
    host.setup->SetAutomatch(true);
    host.services.joinable = false;
}

TEST(LobbyNERDBasedGameSetupHandler, AStartedAutomatchGameStartsOnceTheLastMemberIsIn)
{
    SetupNetwork net(2);
    GSPeerSim::SetAutoMatchActive(false);
    SetupCopiedAutomatchSeats(net);
    Machine& host = net.Host();
    // One of two members is in; seat 1 still has no peer, so the game must wait.
    net.Arrive(net.Client(1));
    net.Deliver();
    EXPECT_EQ(host.setup->GetSetupState(), LobbyNERDBasedGameSetupHandler::kInSetup);
    EXPECT_FALSE(host.Heard(LOE_GameStarting));
    // The same member again takes the same seat and starts nothing.
    net.Arrive(net.Client(1));
    net.Deliver();
    // Counting arrivals instead of filled seats would have started the game here, with Alpha's
    // seat still empty.
    EXPECT_EQ(host.setup->GetSetupState(), LobbyNERDBasedGameSetupHandler::kInSetup);
    EXPECT_EQ(host.Info().GetPlayerCount(), 4u);
    // Fills the last seat. No start request is posted: the arrival itself sets off the start, and
    // Deliver carries the ready reports.
    net.Arrive(net.Client(0));
    net.Deliver();
    // The ready round runs through to the game's start on every machine.
    EXPECT_EQ(host.setup->GetSetupState(), LobbyNERDBasedGameSetupHandler::kAllReady);
    for (Machine* machine : {&host, &net.Client(0), &net.Client(1)}) {
        EXPECT_TRUE(machine->Heard(LOE_GameStarting));
        EXPECT_TRUE(machine->Heard(LOE_GameStart));
    }
}

// A member can hear the automatch host's welcome before its own game takes
// the started match as its match: the welcome is taken from the match's
// host alone, and the member's join on the match keeps the set-up it gave.
TEST(LobbyNERDBasedGameSetupHandler, AnAutomatchMemberTakesTheWelcomeOfItsMatchsHostBeforeItsGameKnowsTheMatch)
{
    // Varies who sends the welcome and whether an automatch is on; it is taken only when the
    // sender is the host of the member's match and the automatch is active.
    struct Case {
        const char* what;
        bool automatch;
        uint64_t sender;
        bool taken;
    };
    const Case cases[] = {
        {"the match's host", true, kHostPeer, true},
        {"another member", true, kPeerB, false},
        {"outside an automatch", false, kHostPeer, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetupNetwork net(1);
        Machine& host = net.Host();
        Machine& a = net.Client(0);
        // Stands for the match the member belongs to while its game has none. Constructing it also
        // registers it as the online client's match, which Receive undoes by activating the
        // client's own.
        FakeOnlineMatch party;
        party.localPeer = a.Peer();
        party.hostPeer = kHostPeer;
        party.inMatch = true;
        OnlineMatchContext::Get().RegisterPartyMatch(&party);
        GSPeerSim::SetAutoMatchActive(c.automatch);
        // Without a host peer in its own match the client can recognise the sender only through
        // the party match.
        a.services.hostPeer = FakeOnlineMatch::kNoPeer; // its game has no match yet
        host.Activate();
        // Built straight from the host's game and handed over below, so that the test can choose
        // the sender freely.
        const std::vector<uint8_t> welcome = BuildLobbyMsgWelcome(host.Info());
        a.Receive(c.sender, welcome);
        EXPECT_EQ(a.setup->GetSetupState() == LobbyNERDBasedGameSetupHandler::kInSetup, c.taken);
        if (c.taken) {
            // A join request normally moves the handler to connecting, which would throw away a
            // set-up already received.
            a.Input(LobbyInputEvent_JoinGame(LobbyGameDescription(), nullptr, 0));
            EXPECT_EQ(a.setup->GetSetupState(), LobbyNERDBasedGameSetupHandler::kInSetup);
        }
        // The flag and the party match are process-wide and `party` ends with this round, so both
        // are taken back before the next row or another test can see them.
        GSPeerSim::SetAutoMatchActive(false);
        OnlineMatchContext::Get().RegisterPartyMatch(nullptr);
        a.services.Activate();
    }
}

TEST(LobbyNERDBasedGameSetupHandler, ArrivalsTheHostDoesNotTake)
{
    // Hosting in the constructor leaves the host active, so its handler can be called directly
    // below.
    SetupNetwork net(1);
    Machine& host = net.Host();
    db::CaptureSink sink;
    // The local profile's own arrival.
    host.setup->OnMatchAddPlayer({host.Profile(), u"Hosty", kHostPeer, false, false, {}});
    EXPECT_TRUE(sink.Contains("Lobby - Ignoring New Peer for local player"));
    // On a client nothing follows the trace.
    Machine& a = net.Client(0);
    // The call goes past Input and Receive, so the client has to be made active by hand.
    a.Activate();
    a.setup->OnMatchAddPlayer({5555, u"Stranger", 99, false, false, {}});
    EXPECT_TRUE(a.setup->GetPendingKicks().empty());
    EXPECT_TRUE(a.lobby.sent.empty());
    EXPECT_TRUE(host.lobby.sent.empty());
    // Neither arrival took the host's first open place.
    EXPECT_EQ(host.Slot(1).type, PlayerType::Missing);
}

TEST(LobbyNERDBasedGameSetupHandler, BanListMatchesExactlyAndARepeatedBanMovesToTheEndAndKicksAgain)
{
    SetupNetwork net(1);
    Machine& host = net.Host();
    // In lower case, while the newcomer is called Alpha.
    host.Input(LobbyInputEvent_Ban(true, u"alpha"));
    net.Arrive(net.Client(0));
    net.Deliver();
    EXPECT_EQ(host.Slot(1).peerKey, kPeerA); // differs in letter case only: admitted
    // Alpha already sits in slot 1, so this ban kicks at once, without waiting for the match info
    // acknowledgement that refused arrivals wait for.
    host.Input(LobbyInputEvent_Ban(true, u"Alpha"));
    host.Input(LobbyInputEvent_Ban(true, u"alpha"));
    // The list was alpha, Alpha; banning alpha again moved it behind Alpha and added no second
    // entry.
    EXPECT_EQ(host.setup->GetBanList(), (std::vector<std::u16string>{u"Alpha", u"alpha"}));
    host.Input(LobbyInputEvent_Ban(true, u"Alpha"));
    EXPECT_EQ(host.setup->GetBanList(), (std::vector<std::u16string>{u"alpha", u"Alpha"}));
    // Two kicks for the two bans of Alpha. The bans of alpha matched nobody, so they add none.
    const FakeOnlineMatch::Kick banned{kPeerA, 2, "KICKOUTREASON_Banned"};
    EXPECT_EQ(host.services.kicks, (std::vector<FakeOnlineMatch::Kick>{banned, banned}));
    // Lifting a ban compares exactly too: alpha stays.
    host.Input(LobbyInputEvent_Ban(false, u"Alpha"));
    EXPECT_EQ(host.setup->GetBanList(), (std::vector<std::u16string>{u"alpha"}));
    host.Input(LobbyInputEvent_ClearBanList());
    EXPECT_TRUE(host.setup->GetBanList().empty());
}

TEST(LobbyNERDBasedGameSetupHandler, ABanByUserIdFollowsThePlayerNotItsName)
{
    SetupNetwork net(1);
    Machine& host = net.Host();
    net.Arrive(net.Client(0));
    net.Deliver();
    // Profile 1020, the id that the ban goes by from here on.
    const uint64_t alpha = net.Client(0).Profile();
    // The list shows the name it was given; the kick finds the id's slot.
    host.Input(LobbyInputEvent_Ban(true, u"Shown", alpha));
    // The name on the list is the one given with the ban and matches no player, so the kick
    // checked next can only have come from the id.
    EXPECT_EQ(host.setup->GetBanList(), (std::vector<std::u16string>{u"Shown"}));
    EXPECT_EQ(host.services.kicks, (std::vector<FakeOnlineMatch::Kick>{{kPeerA, 2, "KICKOUTREASON_Banned"}}));

    struct Case {
        const char* what;
        uint64_t profile;
        const char16_t* alias;
        bool refused;
    };
    // Names decide nothing once the ban has an id. The fake match only records the kick, so Alpha
    // keeps slot 1 and the admitted rows have slots 2 and 3 to go to; mind that when adding rows.
    const Case cases[] = {
        {"the banned player under another name", alpha, u"Renamed", true},
        {"another player under the name shown", 7777, u"Shown", false},
        {"another player under the banned player's old name", 7778, u"Alpha", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.Activate();
        host.setup->OnMatchAddPlayer({c.profile, c.alias, 60, true, false, AppConfig::GetVersionString()});
        EXPECT_EQ(!host.setup->GetPendingKicks().empty(), c.refused);
        // Empties the queue, or the refusal of the first row would still be pending in the next.
        host.setup->OnMatchInfoAck();
    }
    // Lifting the ban goes by the id too.
    host.Input(LobbyInputEvent_Ban(false, u"", alpha));
    EXPECT_TRUE(host.setup->GetBanList().empty());
}

TEST(LobbyNERDBasedGameSetupHandler, AClientsOwnLobbyDropsEditsThatAreTheHosts)
{
    // One host's edit, posted into the client's own lobby.
    struct Case {
        const char* what;
        std::function<void(Machine&)> post;
    };
    // The ban by id uses the host's profile, 1010; a client that could ban would ask its match to
    // kick the host.
    const Case cases[] = {
        {"close a place", [](Machine& m) { m.Input(LobbyInputEvent_ChangePlayerSlotState(2, 2)); }},
        {"computer on a place", [](Machine& m) { m.Input(LobbyInputEvent_ChangePlayerSlotState(3, 3)); }},
        {"options", [](Machine& m) { m.Input(LobbyInputEvent_GameSettingsUpdate(0)); }},
        {"scenario", [](Machine& m) { m.Input(LobbyInputEvent_GameSettingsUpdate(1)); }},
        {"ban by id", [](Machine& m) { m.Input(LobbyInputEvent_Ban(true, u"Hosty", kHostPeer + 1000)); }},
        {"ban by name", [](Machine& m) { m.Input(LobbyInputEvent_Ban(true, u"Hosty")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetupNetwork net(1);
        // Seats the client first, so the edits are dropped for lack of right and not for lack of a
        // game.
        net.Arrive(net.Client(0));
        net.Deliver();
        Machine& a = net.Client(0);
        // A full copy from before the edits, to compare the slots against.
        const GameInfo before = a.Info();
        // Changes the client's copy alone; if the options edit were sent, the host would show
        // ChosenTeams at the end.
        a.Info().SetTeamType(TeamType::ChosenTeams, 3); // a local edit a client may not publish
        c.post(a);
        EXPECT_TRUE(a.lobby.sent.empty());
        EXPECT_TRUE(a.services.kicks.empty());
        EXPECT_TRUE(a.setup->GetBanList().empty());
        for (uint32_t i = 0; i < before.GetPlayerCount(); ++i) {
            EXPECT_EQ(a.Slot(i).type, before.GetPlayerConst(i).type) << i;
        }
        net.Deliver();
        EXPECT_EQ(net.Host().Info().GetTeamType(), TeamType::FreeForAll);
    }
}

TEST(LobbyNERDBasedGameSetupHandler, AnArrivalIsAnnouncedToEveryOtherRemoteOnce)
{
    SetupNetwork net(2);
    net.Arrive(net.Client(0));
    net.Deliver();
    // Drops the first arrival's welcome so that the log holds the second arrival alone.
    net.log.clear();
    net.Arrive(net.Client(1));
    net.Deliver();
    // The newcomer gets the whole game as a welcome, and the player already there a single slot
    // update.
    EXPECT_EQ(net.log, (std::vector<std::string>{"10>30:LBWE", "10>20:LBUP"}));
    Machine& a = net.Client(0);
    EXPECT_EQ(a.Slot(2).type, PlayerType::Remote);
    EXPECT_EQ(a.Slot(2).name, u"Bravo");
    Machine& b = net.Client(1);
    // Bravo was sent no update about Alpha; it knows Alpha from the welcome.
    EXPECT_EQ(b.Slot(1).type, PlayerType::Remote);
    EXPECT_EQ(b.Slot(2).type, PlayerType::Human);
}

TEST(LobbyNERDBasedGameSetupHandler, AClientsSlotRequestGoesThroughTheHostToEveryone)
{
    SetupNetwork net(2);
    net.Arrive(net.Client(0));
    net.Arrive(net.Client(1));
    net.Deliver();
    net.log.clear();
    net.MakeReady(net.Client(0));
    // The client sends to the host alone, and the host publishes the result to both clients, the
    // asking one included.
    EXPECT_EQ(net.log, (std::vector<std::string>{"20>10:LBRP", "10>20:LBUP", "10>30:LBUP"}));
    for (Machine* m : {&net.Host(), &net.Client(1)}) {
        EXPECT_EQ(m->Slot(1).race, "zubr");
        EXPECT_TRUE(m->Slot(1).ready);
        EXPECT_EQ(m->Slot(1).type, PlayerType::Remote);
    }
    // The host's update describes Alpha's slot to everyone, but on Alpha's own machine the slot
    // must stay the local player.
    EXPECT_EQ(net.Client(0).Slot(1).type, PlayerType::Human);
}

// The match's slot table learns the mod's id of the slot's race, from the
// host directly and from a client through its request.
TEST(LobbyNERDBasedGameSetupHandler, PlayerUpdatesGiveTheMatchTheRaceId)
{
    FakeServices rules; // races "herd", "march", "court"
    GameInfoServices::Set(&rules);
    // Takes the services back however the test ends. It is declared after `rules`, so it runs
    // before `rules` is destroyed.
    struct Restore {
        ~Restore() { GameInfoServices::Set(nullptr); }
    } restore;
    struct Case {
        const char* race;
        int32_t id;
    };
    // The id is the race's position in the list: march is 1 and court is 2. No race and an unknown
    // race both give -1.
    for (const Case c : {Case{"march", 1}, Case{"court", 2}, Case{"", -1}, Case{"nowhere", -1}}) {
        SCOPED_TRACE(c.race);
        SetupNetwork net(1);
        Machine& host = net.Host();
        Machine& client = net.Client(0);
        net.Arrive(client);
        net.Deliver();
        host.Slot(0).race = c.race;
        host.Input(LobbyInputEvent_PlayerUpdate(0));
        // The host writes to the match's slot table directly.
        EXPECT_EQ(host.services.slotRaces, (std::vector<FakeOnlineMatch::SlotRace>{{"host", 0, c.id}}));
        client.Slot(1).race = c.race;
        client.Input(LobbyInputEvent_PlayerUpdate(1));
        // The client's match records a request instead, with the same id.
        EXPECT_EQ(client.services.slotRaces, (std::vector<FakeOnlineMatch::SlotRace>{{"client", 1, c.id}}));
    }
}

TEST(LobbyNERDBasedGameSetupHandler, SlotStateChangesFollowTheTableAndAreAlwaysRepublished)
{
    // The state to ask for and the type each side must then show for the slot.
    struct Case {
        const char* what;
        uint32_t slot;
        int32_t state;
        PlayerType hostSees;
        PlayerType clientSees;
    };
    // States as used here: 0 open, 1 observer place, 2 closed, 3 computer. A slot held by a remote
    // player ignores 0 and 3. A computer player runs on the host, so the client sees it as
    // RemoteAI.
    const Case cases[] = {
        {"open a remote human's slot: unchanged", 1, 0, PlayerType::Remote, PlayerType::Human},
        {"close an open place", 2, 2, PlayerType::Closed, PlayerType::Closed},
        {"observer place from an open one", 2, 1, PlayerType::MissingObserver, PlayerType::MissingObserver},
        {"computer on an open place", 2, 3, PlayerType::AI, PlayerType::RemoteAI},
        {"computer on a remote human's slot: unchanged", 1, 3, PlayerType::Remote, PlayerType::Human},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetupNetwork net(1);
        net.Arrive(net.Client(0));
        net.Deliver();
        net.log.clear();
        net.Host().Input(LobbyInputEvent_ChangePlayerSlotState(static_cast<int32_t>(c.slot), c.state));
        net.Deliver();
        // One update goes out even when the slot did not change, so a client is brought back in
        // line with the host.
        EXPECT_EQ(net.log, (std::vector<std::string>{"10>20:LBUP"}));
        EXPECT_EQ(net.Host().Slot(c.slot).type, c.hostSees);
        EXPECT_EQ(net.Client(0).Slot(c.slot).type, c.clientSees);
    }
    SetupNetwork net(1);
    net.Host().Input(LobbyInputEvent_ChangePlayerSlotState(4, 2)); // past the slot count
    net.Host().Input(LobbyInputEvent_ChangePlayerSlotState(1, 9)); // no such state
    EXPECT_TRUE(net.Host().lobby.sent.empty());
}

TEST(LobbyNERDBasedGameSetupHandler, SettingsAndScenarioReachTheClients)
{
    SetupNetwork net(1);
    net.Arrive(net.Client(0));
    net.Deliver();
    Machine& host = net.Host();
    Machine& a = net.Client(0);
    host.Activate();
    // Options and win conditions are checked against the mod's lists, which
    // this test has none of; the team mode carries the settings here.
    host.Info().SetTeamType(TeamType::ChosenTeams, 3);
    // Drops what the welcome raised, so the events below belong to the settings and the scenario.
    a.listener.codes.clear();
    host.Input(LobbyInputEvent_GameSettingsUpdate(0));
    net.Deliver();
    EXPECT_EQ(a.Info().GetTeamType(), TeamType::ChosenTeams);
    EXPECT_EQ(a.Info().GetNumTeams(), 3u);
    // The exact list: one settings message raises one update event and no map status.
    EXPECT_EQ(a.listener.codes, (std::vector<int32_t>{LOE_GameUpdate}));

    net.log.clear();
    // The argument selects what is published: 0 the settings, 1 the scenario, which travels under
    // its own tag.
    host.Input(LobbyInputEvent_GameSettingsUpdate(1));
    net.Deliver();
    EXPECT_EQ(net.log, (std::vector<std::string>{"10>20:LBUS"}));
    // The codes were cleared after the welcome, so this status comes from the scenario message.
    EXPECT_TRUE(a.Heard(LOE_MapStatus));
    // Only the host republishes the scenario.
    net.log.clear();
    a.Input(LobbyInputEvent_GameSettingsUpdate(1));
    net.Deliver();
    EXPECT_TRUE(net.log.empty());
}

TEST(LobbyNERDBasedGameSetupHandler, MessagesAboutOthersFromAPeerThatIsNeitherHostNorThatPeerAreRefused)
{
    SetupNetwork net(2);
    net.Arrive(net.Client(0));
    net.Arrive(net.Client(1));
    net.Deliver();
    Machine& host = net.Host();
    Machine& a = net.Client(0);
    Machine& b = net.Client(1);
    // Both clients get a known race, so a forged one would show, and both are ready for the start
    // further down.
    net.MakeReady(a);
    net.MakeReady(b);

    // A asks the host to change B's slot.
    LobbyPlayerRecord forged = LobbyPlayerRecord::FromPlayer(host.Slot(2));
    // Starts from the host's real record of slot 2, so the name and race are all that is false.
    forged.name = u"Hijacked";
    forged.race = "other";
    host.Receive(kPeerA, WriteLobbyMsgRequestPlayerUpdate(2, forged));
    EXPECT_EQ(host.Slot(2).name, u"Bravo");
    EXPECT_EQ(host.Slot(2).race, "zubr");
    // A refused request is not passed on to the other clients either.
    EXPECT_TRUE(host.lobby.sent.empty());

    // A asks for its own slot but claims other ids and another type: the
    // slot keeps who holds it and as what.
    LobbyPlayerRecord claims = LobbyPlayerRecord::FromPlayer(host.Slot(1));
    // Three claims the host must ignore, next to a race that the client may change for its own
    // slot.
    claims.peerId = kPeerB;
    claims.userId = b.Profile();
    claims.type = static_cast<uint8_t>(PlayerType::Observer);
    claims.race = "other";
    host.Receive(kPeerA, WriteLobbyMsgRequestPlayerUpdate(1, claims));
    EXPECT_EQ(host.Slot(1).peerKey, kPeerA);
    EXPECT_EQ(host.Slot(1).userId, a.Profile());
    EXPECT_EQ(host.Slot(1).type, PlayerType::Remote);
    // The request is not refused as a whole: the permitted change goes through while the ids and
    // the type stay.
    EXPECT_EQ(host.Slot(1).race, "other");
    // Drops the updates about the accepted race, which this test does not deliver.
    host.lobby.sent.clear();

    // A speaks for the host to B.
    LobbyPlayerRecord hostSlot = LobbyPlayerRecord::FromPlayer(host.Slot(0));
    hostSlot.name = u"Usurped";
    db::CaptureSink sink;
    // Three messages that only the host may send, here with another client as sender.
    b.Receive(kPeerA, WriteLobbyMsgPlayerUpdate(0, hostSlot));
    b.Receive(kPeerA, WriteLobbyMsgBadgeTransfer());
    b.Receive(kPeerA, WriteLobbyMsgGameStart({}));
    EXPECT_EQ(b.Slot(0).name, u"Hosty");
    EXPECT_EQ(b.setup->GetSetupState(), LobbyNERDBasedGameSetupHandler::kInSetup);
    EXPECT_FALSE(b.lobby.IsExclusive());
    EXPECT_TRUE(sink.Contains("Lobby -- Refused player update from 14: only the host sends it"));

    // A reports B ready during the start.
    host.Input(LobbyInputEvent_StartGame());
    // Nothing is delivered after the request, so the start is still waiting for reports and the
    // ready list is in use.
    ASSERT_EQ(host.setup->GetSetupState(), LobbyNERDBasedGameSetupHandler::kStarting);
    const auto before = host.setup->GetReadyList();
    host.Receive(kPeerA, ReadyMessage(kPeerB));
    // Peer 30 is still being waited for: a report counts for the peer that sent it.
    EXPECT_EQ(host.setup->GetReadyList(), before);
    EXPECT_TRUE(sink.Contains("Lobby -- Refused ready report for 1e from 14"));
}

TEST(LobbyNERDBasedGameSetupHandler, EveryMachineStartsOnceAllAreReady)
{
    SetupNetwork net(2);
    net.Arrive(net.Client(0));
    net.Arrive(net.Client(1));
    net.Deliver();
    net.MakeReady(net.Client(0));
    net.MakeReady(net.Client(1));
    Machine& host = net.Host();
    host.Activate();
    db::CaptureSink sink;
    // The match is closed and the announcement withdrawn at once, before a message reaches a
    // client, so nobody can join a game that is starting.
    host.Input(LobbyInputEvent_StartGame());
    EXPECT_FALSE(host.services.joinable);
    EXPECT_FALSE(host.setup->GetAnnouncement().IsOpen());
    net.Deliver();
    EXPECT_EQ(host.setup->GetSetupState(), LobbyNERDBasedGameSetupHandler::kAllReady);
    // Which peer reports last is not fixed, so the three traces are added up: exactly one of them
    // brings the count to 0.
    EXPECT_EQ(sink.Count("Lobby - 14 Ready to start game, 0 now left") +
                  sink.Count("Lobby - 1e Ready to start game, 0 now left") +
                  sink.Count("Lobby - a Ready to start game, 0 now left"),
              1u);
    // The host goes through the same events as the clients and ends with its lobby exclusive too.
    for (auto& m : net.machines) {
        SCOPED_TRACE(m->Peer());
        EXPECT_TRUE(m->Heard(LOE_GameStarting));
        EXPECT_TRUE(m->Heard(LOE_GameStart));
        EXPECT_TRUE(m->lobby.IsExclusive());
    }
    EXPECT_EQ(std::count(net.log.begin(), net.log.end(), "20>10:LBRS"), 1);
    EXPECT_EQ(std::count(net.log.begin(), net.log.end(), "30>10:LBRS"), 1);
    // A late report changes nothing.
    host.lobby.sent.clear();
    host.setup->ReadyToStartGame(kPeerA);
    EXPECT_TRUE(host.lobby.sent.empty());
    // The late report must not start the game a second time.
    EXPECT_EQ(std::count(host.listener.codes.begin(), host.listener.codes.end(), LOE_GameStart), 1);
}

// An observer takes an observer place ready, is seen as an observer by
// every machine, sends no pictures of its own and still holds the start
// until its own ready report arrives.
TEST(LobbyNERDBasedGameSetupHandler, AnObserverIsAdmittedReadyAndStartsWithTheOthers)
{
    SetupNetwork net(2);
    Machine& host = net.Host();
    Machine& player = net.Client(0);
    Machine& observer = net.Client(1);
    // Turns slot 3 into an observer place; slots 1 and 2 stay open to players.
    host.Input(LobbyInputEvent_ChangePlayerSlotState(3, 1));
    net.Arrive(player);
    // Slot 2 is free and comes earlier, yet the observer has to end up in slot 3.
    net.Arrive(observer, true);
    net.Deliver();
    for (Machine* m : {&host, &player, &observer}) {
        SCOPED_TRACE(m->Peer());
        EXPECT_EQ(m->Slot(3).type, PlayerType::Observer);
        EXPECT_EQ(m->Slot(3).peerKey, kPeerB);
        EXPECT_TRUE(m->Slot(3).ready);
    }
    EXPECT_EQ(observer.Slot(1).type, PlayerType::Remote);
    EXPECT_EQ(host.Slot(2).type, PlayerType::Missing); // the observer did not take a player place

    // Only the player declares itself; the observer was ready on admission.
    net.MakeReady(player);
    net.log.clear();
    host.Input(LobbyInputEvent_StartGame());
    // Being ready in the slot is not the ready report of the start: the observer is waited for
    // like the others.
    EXPECT_EQ(host.setup->GetReadyList(), (std::vector<uint64_t>{kHostPeer, kPeerA, kPeerB}));
    net.Deliver();
    EXPECT_EQ(std::count(net.log.begin(), net.log.end(), "30>10:LBRS"), 1);
    // Looks for LBPB messages that come from peer 30, whoever they go to.
    EXPECT_EQ(std::count_if(net.log.begin(), net.log.end(),
                            [](const std::string& line) { return line.starts_with("30>") && line.ends_with("LBPB"); }),
              0);
    for (auto& m : net.machines) {
        SCOPED_TRACE(m->Peer());
        EXPECT_TRUE(m->Heard(LOE_GameStart));
    }
    EXPECT_EQ(observer.Slot(3).type, PlayerType::Observer);
}

TEST(LobbyNERDBasedGameSetupHandler, APeerThatLeavesDuringTheStartCountsAsReady)
{
    SetupNetwork net(2);
    net.Arrive(net.Client(0));
    net.Arrive(net.Client(1));
    net.Deliver();
    net.MakeReady(net.Client(0));
    net.MakeReady(net.Client(1));
    Machine& host = net.Host();
    // The start messages are now queued at the host and not yet delivered.
    host.Input(LobbyInputEvent_StartGame());
    // B goes before anything of the start reaches it.
    net.machines.pop_back();
    // From here Client(1) no longer exists, and queued messages for peer 30 will find no machine.
    Net::DestroyPeerEvent gone;
    gone.peerId = static_cast<int32_t>(kPeerB);
    // Destroying Bravo's machine cleared the registered match, so a remaining machine has to be
    // activated before it handles an event.
    host.Activate();
    host.lobby.OnNetEvent(gone);
    // Each remaining machine hears of the loss by itself; the network carries messages, not peer
    // events.
    net.Client(0).Activate();
    net.Client(0).lobby.OnNetEvent(gone);
    EXPECT_EQ(host.Slot(2).type, PlayerType::Missing);
    EXPECT_TRUE(host.Heard(LOE_GamePlayerDestroyed));
    // Alpha's report is still outstanding, so losing Bravo alone must not start the game.
    EXPECT_FALSE(host.Heard(LOE_GameStart));
    net.Deliver();
    EXPECT_TRUE(host.Heard(LOE_GameStart));
    EXPECT_TRUE(net.Client(0).Heard(LOE_GameStart));
    EXPECT_EQ(net.Client(0).Slot(2).type, PlayerType::Missing);
}

TEST(LobbyNERDBasedGameSetupHandler, GameStartWithoutARemoteHumanIsIgnored)
{
    SetupNetwork net(1);
    Machine& a = net.Client(0);
    a.Activate();
    // A game with the local player alone, so there is no remote human in it. The message does come
    // from the host, so the sender is no reason to refuse it.
    a.Info().SetPlayerCount(1);
    a.Info().ResetPlayer(0, PlayerType::Human);
    a.Receive(kHostPeer, WriteLobbyMsgGameStart({}));
    EXPECT_FALSE(a.Heard(LOE_GameStart));
    EXPECT_FALSE(a.lobby.IsExclusive());
}

TEST(LobbyNERDBasedGameSetupHandler, UnreadableSetupMessagesAreConsumedSilently)
{
    SetupNetwork net(1);
    net.Arrive(net.Client(0));
    net.Deliver();
    Machine& a = net.Client(0);
    const auto before = a.listener.codes;
    // Bare tags with no body behind them, sent by the host, so the failure lies in the reading and
    // not in who sent them.
    for (const char* tag : {"LBWE", "LBUI", "LBUS", "LBUP", "LBGS"}) {
        SCOPED_TRACE(tag);
        a.Receive(kHostPeer, std::vector<uint8_t>(tag, tag + 4));
    }
    // No event reached the forms, and the game received with the welcome is still in place.
    EXPECT_EQ(a.listener.codes, before);
    EXPECT_EQ(a.Info().GetPlayerCount(), 4u);
}

} // namespace

namespace {

// Names and map names come from other machines: the traces show them
// escaped, on the one line they belong to.
TEST(LobbyNERDBasedGameSetupHandler, NamesAndMapNamesFromPeersAreTracedEscaped)
{
    SetupNetwork net(1);
    Machine& host = net.Host();
    Machine& a = net.Client(0);
    // Would pass for a trace of its own if its line break were written out, and it carries a
    // terminal control sequence. It is set before Arrive, which hands the name to the host.
    a.name = u"Al\nLobby - 1 Ready to start game, 0 now left\x1b[2J";
    db::CaptureSink sink;
    net.Arrive(a);
    net.Deliver();
    EXPECT_TRUE(
        sink.Contains("Lobby -- Welcoming remote player (Al\\nLobby - 1 Ready to start game, 0 now left\\x1B[2J) "
                      "(14) (1)"));
    ScenarioInfo scenario = SetupScenario();
    // A line break and a control character in the middle of the path; the dot after 07 ends the
    // hex escape.
    scenario.SetPath("Data:Scenarios/MP/map\n\x07.sgb");
    host.Activate();
    host.Info().CopyScenarioInfo(scenario);
    host.Input(LobbyInputEvent_GameSettingsUpdate(1));
    net.Deliver();
    bool scenarioTraced = false;
    for (const std::string& line : sink.Texts()) {
        // Picks the lines that carry text from a peer, by a piece of the name or of the map's
        // name.
        const bool peerText = line.find("0 now left") != std::string::npos || line.find("map") != std::string::npos;
        if (peerText) {
            // None of the raw control characters may be left in such a line.
            EXPECT_EQ(line.find_first_of("\n\x1b\x07"), std::string::npos) << line;
        }
        scenarioTraced = scenarioTraced || line.find("map\\n\\x07") != std::string::npos;
    }
    // Without this the loop would also pass if the scenario had not been traced at all.
    EXPECT_TRUE(scenarioTraced);
}

TEST(LobbyNERDBasedGameSetupHandler, AReadyReportFromAPeerNoLongerWaitedForLeavesTheCount)
{
    SetupNetwork net(2);
    net.Arrive(net.Client(0));
    net.Arrive(net.Client(1));
    net.Deliver();
    net.MakeReady(net.Client(0));
    net.MakeReady(net.Client(1));
    Machine& host = net.Host();
    // Nothing is delivered, so the reports handed in below are the only ones; three peers are
    // waited for.
    host.Input(LobbyInputEvent_StartGame());
    db::CaptureSink sink;
    host.Receive(kPeerA, ReadyMessage(kPeerA));
    // The second report finds its peer gone from the list and leaves the count at 2, so the same
    // trace appears twice.
    host.Receive(kPeerA, ReadyMessage(kPeerA));
    EXPECT_EQ(sink.Count("Lobby - 14 Ready to start game, 2 now left"), 2u);
    EXPECT_EQ(host.setup->GetReadyList(), (std::vector<uint64_t>{kHostPeer, kPeerB}));
}

TEST(LobbyNERDBasedGameSetupHandler, QuitClosesTheSessionAndDropsPendingKicks)
{
    SetupNetwork net(1);
    // One slot, so the arrival is refused and leaves a kick in the queue for the quit to drop.
    net.HostGame(1);
    net.Arrive(net.Client(0));
    Machine& host = net.Host();
    ASSERT_EQ(host.setup->GetPendingKicks().size(), 1u);
    host.Input(LobbyInputEvent_QuitGame());
    EXPECT_EQ(host.app.closeNetSessionCalls, 1);
    EXPECT_TRUE(host.setup->GetPendingKicks().empty());
    EXPECT_EQ(host.setup->GetSetupState(), LobbyNERDBasedGameSetupHandler::kIdle);
}

TEST(LobbyNERDBasedGameSetupHandler, HostMigrationTellsTheFormsWhoHostsNow)
{
    SetupNetwork net(1);
    net.Arrive(net.Client(0));
    net.Deliver();
    Machine& a = net.Client(0);
    // Neither value is the expected one, so a missing event would fail both checks.
    int32_t slot = -2;
    bool local = false;
    a.listener.onEvent = [&](const LobbyOutputEvent& event) {
        if (event.GetCode() != LOE_GamePlayerDestroyed) return;
        const auto& destroyed = static_cast<const LobbyOutputEvent_GamePlayerDestroyed&>(event);
        slot = destroyed.slot;
        local = destroyed.local;
    };
    a.Activate();
    // The new host is this machine's own peer. The forms learn it through the event for a
    // destroyed player, which names the new host's slot, 1 here, and says that it is local.
    a.setup->OnHostMigrated(kPeerA);
    EXPECT_EQ(slot, 1);
    EXPECT_TRUE(local);
}

} // namespace

namespace {

TEST(LobbyNERDBasedGameSetupHandler, TheMatchInfoAckEventCarriesOutTheKicks)
{
    SetupNetwork net(1);
    net.HostGame(1);
    net.Arrive(net.Client(0));
    Machine& host = net.Host();
    host.Activate();
    // An event of the same class with another number must leave the queued kick alone; number 6 is
    // the acknowledgement.
    host.lobby.OnOnlineEvent(Corvex::Event(Corvex::EC_Party, 5));
    EXPECT_TRUE(host.services.kicks.empty());
    host.lobby.OnOnlineEvent(Corvex::Event(Corvex::EC_Party, 6));
    EXPECT_EQ(host.services.kicks.size(), 1u);
}

TEST(LobbyNERDBasedGameSetupHandler, LocalLobbiesRunTheSetUpBetweenChatAndBadges)
{
    for (int32_t kind : {Lobby::kLAN, Lobby::kDirectConnection}) {
        SCOPED_TRACE(kind);
        GameInfoApplication app;
        // Built by the lobby's own factory, since the handlers it installs are what is counted
        // here; the machines above add theirs by hand.
        auto lobby = Lobby::Create(kind);
        ASSERT_NE(lobby, nullptr);
        // The LAN lobby lists announced games ahead of the three.
        EXPECT_EQ(lobby->GetHandlerCount(), kind == Lobby::kLAN ? 4u : 3u);
    }
}

} // namespace
