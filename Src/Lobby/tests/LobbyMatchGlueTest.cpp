// The set-up handler's glue to the match service: joins by address or by
// name, the match service's results and arrivals as they reach
// OnOnlineEvent, and the router that turns the match's session events into
// the Net::Events the lobby and the game read.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "corvex/internal/core/MatchEvents.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/session/NetworkMessage.h"
#include "Src/GameSetup/AppConfig.h"
#include "Src/Lobby/OnlineMatchContext.h"
#include "Src/Lobby/CorvexListeners.h"
#include "Src/Lobby/LobbyMessages.h"
#include "Src/Lobby/LobbyNERDBasedGameSetupHandler.h"
#include "Src/Lobby/tests/LobbyHandlerTestSupport.h"

namespace {

// Puts a set-up handler into a lobby that records what it sends, with a fake match service behind
// it, so tests can feed in service events and look at the handler's state, the player seats and
// the outgoing messages.
class MatchGlueTest : public ::testing::Test {
protected:
    MatchGlueTest()
    {
        auto owned = std::make_unique<LobbyNERDBasedGameSetupHandler>(lobby);
        // The lobby takes ownership in the next step; this plain pointer stays usable for as long
        // as the lobby lives.
        setup = owned.get();
        lobby.AddHandler(std::move(owned));
        lobby.AddListener(&listener);
        ApplicationServices::Register(&app);
        app.lobby = &lobby; // results come back through the application's router
        // The same profile id appears in the results the tests feed in, marking them as this
        // machine's own.
        services.localProfile = 77;
        services.accountSignedIn = true;
        // A description left without a name is looked up under this one. The second entry makes
        // sure the lookup goes by name and does not just take whatever is advertised.
        services.advertised[u"LobbyLANGameName"] = "10.9.9.9:6112";
        services.advertised[u"Another game"] = "10.9.9.8:6112";
    }
    ~MatchGlueTest() override
    {
        // The listener is declared after the lobby and is destroyed before it, so it must be
        // unregistered here. The application registration is global and would otherwise point at a
        // dead object in the next test.
        lobby.RemoveListener(&listener);
        ApplicationServices::Register(nullptr);
    }
    // The results posted to the listener, as "result/detail".
    std::vector<std::string> Results() const { return results; }

    GameInfoApplication app;
    FakeOnlineMatch services;
    SendingLobby lobby;
    KeepingListener listener;
    LobbyNERDBasedGameSetupHandler* setup = nullptr;
    std::vector<std::string> results;
};

TEST_F(MatchGlueTest, AJoinGoesToTheDescriptionsAddressWhenItHasOneElseByName)
{
    struct Case {
        const char* name;
        std::string address;
        const char16_t* password;
        int32_t observe;
        FakeOnlineMatch::Join expected;
    };
    const std::vector<Case> cases = {
        {"address", "127.0.0.1:6112", u"pw", 0, {"address", "127.0.0.1:6112", u"pw", false}},
        {"address, observer, no password", "10.0.0.2:7000", nullptr, 1, {"address", "10.0.0.2:7000", u"", true}},
        {"no address: where the game of that name is advertised", "", u"", 0, {"address", "10.9.9.9:6112", u"", false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // From the second round on, the handler is still connecting from the round before; a new
        // join must go out all the same, exactly once.
        services.joins.clear();
        auto body = std::make_shared<LobbyLANGameDescription>();
        body->SetHostAddress(c.address);
        lobby.HandleInputEvent(LobbyInputEvent_JoinGame(LobbyGameDescription(body), c.password, c.observe));
        ASSERT_EQ(services.joins.size(), 1u);
        EXPECT_EQ(services.joins[0], c.expected);
        EXPECT_EQ(setup->GetSetupState(), LobbyNERDBasedGameSetupHandler::kConnecting);
    }
}

// A successful join leaves the handler connecting, since the seat is still to be given by the
// host, while each of the four failures returns it to idle. Timeouts are told apart by the result,
// the other failures by the detail.
TEST_F(MatchGlueTest, JoinResultsOfTheMatchServiceReachTheListenersMapped)
{
    listener.onEvent = [this](const LobbyOutputEvent& event) {
        if (event.GetCode() != LOE_JoinHostResult) return;
        const auto& result = static_cast<const LobbyOutputEvent_JoinHostResult&>(event);
        results.push_back(std::to_string(result.result) + "/" + std::to_string(result.detail));
    };
    struct Case {
        int32_t r;
        std::string expected;
        int32_t state;
    };
    const std::vector<Case> cases = {
        {Corvex::AdvertisementJoinEvent::R_Success, "0/0", LobbyNERDBasedGameSetupHandler::kConnecting},
        {Corvex::AdvertisementJoinEvent::R_Timeout, "2/3", LobbyNERDBasedGameSetupHandler::kIdle},
        {Corvex::AdvertisementJoinEvent::R_ConnectFailed, "3/3", LobbyNERDBasedGameSetupHandler::kIdle},
        {Corvex::AdvertisementJoinEvent::R_PasswordMismatch, "3/2", LobbyNERDBasedGameSetupHandler::kIdle},
        {Corvex::AdvertisementJoinEvent::R_NotJoinable, "3/1", LobbyNERDBasedGameSetupHandler::kIdle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r);
        results.clear();
        // The failures leave the handler idle, so each round begins with a fresh join for the
        // result to answer.
        lobby.HandleInputEvent(LobbyInputEvent_JoinGame(LobbyGameDescription(), nullptr, 0));
        Corvex::AdvertisementJoinEvent join;
        join.info.result = c.r;
        join.info.profileId = 77;
        lobby.OnOnlineEvent(join);
        EXPECT_EQ(results, (std::vector<std::string>{c.expected}));
        EXPECT_EQ(setup->GetSetupState(), c.state);
    }
    // Only the first case succeeded, so this also shows that the failures after it did not clear
    // the id.
    EXPECT_EQ(app.gameInfo.GetLocalUserId(), 77u); // set by the successful join
}

// Walks the host's side in order: the host result seats this machine, a first arrival is seated
// and sent a message, and a second with another version is set down for a kick.
TEST_F(MatchGlueTest, AHostResultAndAnArrivalRunTheHostsAdmission)
{
    GameInfo& info = app.gameInfo;
    ScenarioInfo scenario;
    scenario.SetScenarioType(ScenarioInfo::Type_Multiplayer);
    scenario.SetFileKind(ScenarioInfo::Kind_Scenario);
    // The file need not exist: seating and version check run from the description filled in here.
    scenario.SetPath("Data:Scenarios/MP/nowhere_to_be_found.sgb");
    scenario.SetChecksum(ScenarioChecksum::FromCrc(0x5E7C0DE));
    scenario.SetMaxPlayers(2);
    info.SetGameType(GameType::Multi);
    info.CopyScenarioInfo(scenario);
    info.SetTeamType(TeamType::FreeForAll, 0);
    info.SetPlayerCount(2);
    // Both seats start open, so the host takes seat 0 and the first arrival seat 1.
    for (uint32_t i = 0; i < 2; ++i) info.ResetPlayer(i, PlayerType::Missing);
    // The service must report this machine as host and in the match before the result is
    // delivered; peer 1 is the key then found in seat 0.
    services.host = true;
    services.inMatch = true;
    services.localPeer = 1;
    Corvex::AdvertisementHostEvent hosted;
    hosted.info.result = 0;
    hosted.info.profileId = 77;
    hosted.info.gameName = u"Game";
    lobby.OnOnlineEvent(hosted);
    EXPECT_EQ(setup->GetSetupState(), LobbyNERDBasedGameSetupHandler::kInSetup);
    EXPECT_EQ(info.GetPlayer(0).peerKey, 1u);

    Corvex::PartyAddPlayerEvent arrived(1);
    arrived.profileId = 88;
    arrived.alias = u"Bob";
    arrived.peerId = 2;
    arrived.hasReservation = true;
    // Taken from the running configuration, so the arrival matches the host whatever the version
    // is.
    arrived.gameVersion = AppConfig::GetVersionString();
    lobby.OnOnlineEvent(arrived);
    EXPECT_EQ(info.GetPlayer(1).peerKey, 2u);
    EXPECT_EQ(info.GetPlayer(1).name, u"Bob");
    // Stops here if nothing was sent, because the next check reads the first entry.
    ASSERT_FALSE(lobby.SentTags().empty());
    EXPECT_EQ(lobby.SentTags()[0], (std::pair<uint64_t, std::string>{2, "LBWE"}));

    // The version the member shows is the one the host checks.
    Corvex::PartyAddPlayerEvent stranger(1);
    stranger.profileId = 89;
    stranger.alias = u"Cy";
    stranger.peerId = 3;
    stranger.hasReservation = true;
    stranger.gameVersion = "0.9.1";
    lobby.OnOnlineEvent(stranger);
    // Exactly one entry for peer 3 also shows that the first arrival, with the matching version,
    // was not set down for a kick.
    ASSERT_EQ(setup->GetPendingKicks().size(), 1u);
    EXPECT_EQ(setup->GetPendingKicks()[0].peerId, 3u);
    EXPECT_EQ(setup->GetPendingKicks()[0].reason, 3u);
}

TEST(CorvexNetEventRouterTest, SessionEventsBecomeTheNetEventsOfTheLobbyAndTheGame)
{
    std::vector<std::unique_ptr<Net::Event>> routed;
    std::vector<std::unique_ptr<Net::Event>> lobbyOnly;
    // The router owns no queue: it hands each translated event to one of two callbacks, and the
    // vectors show which one was chosen.
    CorvexNetEventRouter router(
        [&routed](std::unique_ptr<Net::Event> event) { routed.push_back(std::move(event)); },
        [&lobbyOnly](std::unique_ptr<Net::Event> event) { lobbyOnly.push_back(std::move(event)); });

    // Game data goes to the router that also feeds the running game; lobby
    // data (a late "LBRS" or "LBGS" would be misread there as a game
    // message) to the lobby alone. Both keep the session's sender; other
    // channels are not the router's.
    for (const auto& [channel, text] : {std::pair<uint8_t, std::string>{20, "LBRS"}, {11, "game"}, {251, "sum!"}}) {
        // Channel 20 carries lobby data and channel 11 game data. The message on 251 must leave no
        // event in either vector, which the size checks below confirm.
        Corvex::MessageEvent message(channel);
        Corvex::MessageInfo info;
        info.sender = 3;
        info.data.Assign(text.begin(), text.end());
        message.messages.PushBack(info);
        router.OnMessages(message);
    }
    // The same checks run on both vectors: one event each, with sender 3 and the bytes unchanged.
    for (const auto& [events, text] : {std::pair{&routed, "game"}, std::pair{&lobbyOnly, "LBRS"}}) {
        SCOPED_TRACE(text);
        ASSERT_EQ(events->size(), 1u);
        ASSERT_EQ((*events)[0]->GetType(), Net::kGameDataEvent);
        const auto& data = static_cast<const Net::GameDataEvent&>(*(*events)[0]);
        EXPECT_EQ(data.senderPeerId, 3u);
        EXPECT_EQ(std::string(data.bytes.begin(), data.bytes.end()), text);
    }
    // Emptied so that the counts below cover the match events alone.
    routed.clear();
    lobbyOnly.clear();

    Corvex::PartyRemovePlayerEvent kicked(1);
    kicked.peerId = 4;
    kicked.alias = u"Carol";
    // Departure values are translated and not merely copied across: kKicked is expected as
    // departureKind 2 and the local flag as 1, while the kick reason 5 passes through unchanged.
    kicked.departure = Corvex::PartyRemovePlayerEvent::kKicked;
    kicked.kickReason = 5;
    kicked.isLocal = true;
    router.OnMatchEvent(kicked);
    Corvex::PartyHostMigrationEvent migrated(1);
    migrated.newHostPeerId = 2;
    router.OnMatchEvent(migrated);
    router.OnMatchEvent(Corvex::PartyMatchInfoAckEvent(1)); // nothing for the lobby's net events
    EXPECT_TRUE(lobbyOnly.empty());
    // Three match events went in and two came out, in the order they were given; the
    // acknowledgement has no counterpart.
    ASSERT_EQ(routed.size(), 2u);
    ASSERT_EQ(routed[0]->GetType(), Net::kDestroyPeerEvent);
    const auto& gone = static_cast<const Net::DestroyPeerEvent&>(*routed[0]);
    EXPECT_EQ(gone.peerId, 4);
    EXPECT_EQ(gone.departureKind, 2);
    EXPECT_EQ(gone.kickReason, 5);
    EXPECT_EQ(gone.isLocal, 1);
    EXPECT_EQ(gone.name, u"Carol");
    ASSERT_EQ(routed[1]->GetType(), Net::kHostMigrationEvent);
    EXPECT_EQ(static_cast<const Net::HostMigrationEvent&>(*routed[1]).newHostPeerId, 2u);
}

// A session layer whose message channels record what is sent.
class RecordingMessages final : public Corvex::MessageInterface {
public:
    bool CreateChannel(uint8_t, bool, bool) override { return true; }
    bool DestroyChannel(uint8_t) override { return true; }
    bool SendMessage(const Corvex::NetworkMessage& message, uint64_t peerId, int64_t matchId) override
    {
        // Puts channel, peer, match id and payload in one line, such as "20 to 2 in -1: LBWE", so
        // a single comparison covers the whole route.
        sent.push_back(std::to_string(message.GetChannel()) + " to " + std::to_string(peerId) + " in " +
                       std::to_string(matchId) + ": " + std::string(message.data.begin(), message.data.end()));
        return true;
    }
    // The other ways of sending leave no record, so only messages addressed to a peer show up in
    // the test.
    void SendMessageToAll(const Corvex::NetworkMessage&, int64_t) override {}
    bool SendMessageToHost(const Corvex::NetworkMessage&, int64_t) override { return false; }
    uint32_t GetFirstStatistic() const override { return 0; }
    uint32_t GetReceivedBytes() const override { return 0; }
    uint32_t GetThirdStatistic() const override { return 0; }
    uint32_t GetDeliveredEventCount() const override { return 0; }
    std::vector<std::string> sent;
};

// The layer maker is a plain function that takes no test data, so the recorder reaches the layer
// through this pointer. It must be set before the manager is created.
RecordingMessages* g_recordingMessages = nullptr;

class RecordingLayer final : public Corvex::NetworkManagerPart {
public:
    // Lends out the recorder without owning it, so the recorded lines can still be read after the
    // layer is gone.
    Corvex::MessageInterface* GetMessageInterface() override { return g_recordingMessages; }
};

Corvex::NetworkManagerPart* MakeRecordingLayer(Corvex::NetworkManager&, NetworkMutex&)
{
    return new RecordingLayer;
}

TEST(LobbySendTest, LobbyAndGameDataGoToTheirChannelsOfTheCurrentMatch)
{
    RecordingMessages messages;
    g_recordingMessages = &messages;
    // The maker has to be in place before Create(), which is when the recording layer comes into
    // use.
    Corvex::NetworkManager::SetSessionLayerMaker(&MakeRecordingLayer);
    Corvex::NetworkSettings settings;
    ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
    LobbyDirectConnection lobby;
    const std::vector<uint8_t> welcome = {'L', 'B', 'W', 'E'};
    lobby.SendLobbyData(2, welcome);
    // Peer 0 is a real destination, unlike the ids in the next two calls. Cut down to a byte, 256
    // would turn into this 0 and reach the wrong machine, so it has to be refused and not
    // shortened.
    lobby.SendLobbyData(0, welcome);
    lobby.SendLobbyData(FakeOnlineMatch::kNoPeer, welcome); // nobody: nothing
    lobby.SendLobbyData(256, welcome);                      // no peer of a session: nothing
    lobby.SendLobbyData(2, {});                             // nothing to say: nothing
    NetworkSessionStateImp session;
    const uint8_t chat[] = {'h', 'i'};
    session.SendGameData(3, chat, sizeof chat);
    // Empty game data is left out too, so five lobby sends and two game sends produce three
    // messages.
    session.SendGameData(3, nullptr, 0);
    // No match was started in this test, so the match id handed to the channel is -1.
    EXPECT_EQ(messages.sent,
              (std::vector<std::string>{"20 to 2 in -1: LBWE", "20 to 0 in -1: LBWE", "11 to 3 in -1: hi"}));
    // The manager goes first, while the recorder and the maker it was built with are still valid.
    Corvex::NetworkManager::Destroy();
    Corvex::NetworkManager::SetSessionLayerMaker(nullptr);
    g_recordingMessages = nullptr;

    // Without an online client nothing is sent and nothing breaks.
    lobby.SendLobbyData(2, welcome);
    // Still three, all from before: with the manager destroyed, both ways of sending return
    // without effect.
    session.SendGameData(3, chat, sizeof chat);
    EXPECT_EQ(messages.sent.size(), 3u);
}

// A local lobby has no account to name this machine: the player's name,
// given when the lobby starts or the game is hosted, is the one the match
// shows the others (their seat's and chat lines' sender).
TEST(LocalLobbyIdentity, ThePlayersNameIsTheMatchsNameForThisMachine)
{
    // The LAN lobby shares the direct one's first step.
    FakeOnlineMatch match;
    LobbyDirectConnection lobby;
    // The name is written to the match service as soon as the lobby starts, before there is any
    // match to join.
    lobby.HandleInputEvent(LobbyInputEvent_Initialise(u"Joiner", u"", u"", 0));
    EXPECT_EQ(match.localAlias, u"Joiner");
    lobby.HandleInputEvent(LobbyInputEvent_Initialise(u"", u"", u"", 0)); // no name: kept
    EXPECT_EQ(match.localAlias, u"Joiner");
    // A name given when hosting replaces the earlier one; the session name next to it does not
    // become the player's name.
    lobby.HandleInputEvent(LobbyInputEvent_HostGame(u"Hoster", u"Hoster's game", u"", 4));
    EXPECT_EQ(match.localAlias, u"Hoster");
}

} // namespace
