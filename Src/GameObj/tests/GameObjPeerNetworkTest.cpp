// The game object and the peer network: which network a game gets, and the
// road of the session's messages and peer events to it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/TestSupport/TempFolder.h"
#include "Src/GameObj/CorvexPeerSessionPort.h"
#include "Src/GameObj/GameNetMessage.h"
#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/session/MessageInternal.h"
#include "corvex/internal/session/SessionManager.h"
#include "Src/GameObj/GameMsgSyncCommand.h"
#include "Src/GameObj/NetEvent.h"
#include "Src/GameObj/P2PNetwork.h"
#include "Src/GameObj/SimulationController.h"
#include "Src/GameObj/tests/RunningGameRig.h"

namespace {

constexpr uint64_t kHerePeer = 0x11;
constexpr uint64_t kTherePeer = 0x22;

class NotingPort final : public PeerSessionPort {
public:
    uint64_t GetLocalPeerId() const override { return kHerePeer; }
    void Broadcast(uint8_t kind, const std::vector<uint8_t>& bytes) override { sent.emplace_back(kind, bytes); }
    void SendGameData(uint64_t, const std::vector<uint8_t>& bytes) override
    {
        sent.emplace_back(kGameDataMessageKind, bytes);
    }
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> sent;
};

void TwoMachineMatch(runninggame::Rig& rig)
{
    rig.info.SetGameType(GameType::Multi);
    rig.info.SetLocalUserId(500);
    rig.AddPlayer(1, 0);
    rig.AddPlayer(2, 1);
    rig.AddSlot(PlayerType::Human, 1, kHerePeer, 500);
    rig.AddSlot(PlayerType::Remote, 2, kTherePeer, 600);
}

// The game object of a two-machine match over a session port that notes
// what it sends, started in a working folder of its own.
struct StartedTwoMachineGame {
    StartedTwoMachineGame()
    {
        TwoMachineMatch(rig);
        rig.game.SetPeerSessionPort(&port);
        rig.Start();
    }
    TempWorkingFolder folder{"p2pnet"};
    runninggame::MatchSession session;
    NotingPort port;
    runninggame::Rig rig;
};

std::vector<uint8_t> SyncBytes(int32_t sequence)
{
    GameMsgSyncCommand command(sequence, 1, 0);
    command.AddEntry(0, {1, 2, 3});
    std::vector<uint8_t> bytes(1024);
    EXPECT_TRUE(GameNetMessage::StreamMessageOut(command, bytes));
    return bytes;
}

TEST(GameObjPeerNetwork, MatchSessionWithAPortPlaysOverThePeerNetwork)
{
    struct Case {
        const char* what;
        bool session;
        bool port;
        bool peerNetwork;
    };
    const Case cases[] = {
        {"match session and port", true, true, true},
        {"match session, no port", true, false, false},
        {"no session", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkingFolder folder("p2pnet");
        std::unique_ptr<runninggame::MatchSession> session =
            c.session ? std::make_unique<runninggame::MatchSession>() : nullptr;
        NotingPort port;
        runninggame::Rig rig;
        TwoMachineMatch(rig);
        // A computer each machine runs, and an observer's seat.
        rig.AddPlayer(3, 0);
        rig.AddPlayer(4, 1);
        rig.AddSlot(PlayerType::AI, 3, kHerePeer);
        rig.AddSlot(PlayerType::RemoteAI, 4, kTherePeer);
        rig.AddSlot(PlayerType::Observer, 5, 0x33, 700);
        if (c.port) rig.game.SetPeerSessionPort(&port);
        rig.Start();
        P2PNetwork* network = rig.game.GetPeerNetwork();
        EXPECT_EQ(network != nullptr, c.peerNetwork);
        // The lag dialog's complaints are the peer network's; a local game has none.
        EXPECT_EQ(rig.game.GetLagTracker(), network ? &network->GetLagTracker() : nullptr);
        // Over the peer network a machine's commands act only for the
        // players its seats hold, from the mission's start.
        SimulationController& controller = *rig.game.GetSimulationController();
        EXPECT_EQ(controller.JudgesSenders(), c.peerNetwork);
        if (network != nullptr) {
            EXPECT_EQ(network->GetPeerCount(), 3);
            const CommandHolders& holders = controller.GetCommandHolders();
            const std::pair<int32_t, uint32_t> expected[] = {
                {1, kHerePeer}, {2, kTherePeer}, {3, kHerePeer}, {4, kTherePeer}, {5, CommandHolders::kNobody}};
            for (const auto& [player, peer] : expected) EXPECT_EQ(holders.GetHolder(player), peer) << player;
        }
        rig.game.EndGame(true);
    }
}

TEST(GameObjPeerNetwork, SessionMessagesAndPeerEventsReachThePeerNetwork)
{
    StartedTwoMachineGame game;
    runninggame::Rig& rig = game.rig;
    P2PNetwork* network = rig.game.GetPeerNetwork();
    ASSERT_NE(network, nullptr);

    // Command data (254) becomes a bundle; other kinds on this road change
    // nothing.
    PeerMessageEvent bundle;
    bundle.kind = kCommandDataMessageKind;
    bundle.entries = {{kHerePeer, SyncBytes(1)}, {kTherePeer, SyncBytes(1)}};
    rig.game.OnNetworkMessage(bundle);
    bundle.kind = kGameDataMessageKind;
    rig.game.OnNetworkMessage(bundle);
    EXPECT_EQ(network->GetBundleCount(), 1u);

    // A sync command as game data reaches the sender's receive queue.
    Net::GameDataEvent data;
    data.senderPeerId = kTherePeer;
    data.bytes = SyncBytes(2);
    rig.game.OnSessionEvent(data);
    const ReceiveQueue& there = network->GetPeers().at(0x22);
    EXPECT_EQ(there.GetPackets().size() + there.GetHistory().size(), 2u);

    // A checksum failure report that puts the other machine out of step.
    P2PNetwork::ChecksumReport report;
    report.frame = 20;
    report.checksums = {{0x11, 5}, {0x22, 6}};
    PeerMessageEvent checksums;
    checksums.kind = kChecksumMessageKind;
    checksums.entries = {{0, P2PNetwork::WriteChecksumFailMessage(report)}};
    rig.game.OnNetworkMessage(checksums);
    EXPECT_TRUE(rig.game.HasSyncError());

    // The other machine leaves the session: its queue closes.
    Net::DestroyPeerEvent gone;
    gone.departureKind = 3;
    gone.peerId = static_cast<int32_t>(kTherePeer);
    rig.game.OnSessionEvent(gone);
    EXPECT_EQ(network->GetPeers().at(0x22).GetState(), ReceiveQueue::State_Closed);

    // Stopping the controller stops the peer network.
    rig.game.GetSimulationController()->Stop();
    EXPECT_EQ(network->GetPeerCount(), 0);
}

// A frame that stalls on the other machine's commands counts as lag time in
// that same frame: the lag records advance after the controller has looked.
TEST(GameObjPeerNetwork, AStalledFrameCountsAsLagInTheSameFrame)
{
    StartedTwoMachineGame game;
    runninggame::Rig& rig = game.rig;
    P2PNetwork* network = rig.game.GetPeerNetwork();
    ASSERT_NE(network, nullptr);
    // Past the frames that need no commands (the first update starts the
    // controller at frame 1).
    rig.game.Update(true, 0.0f);
    rig.game.GetSimulationController()->SetFrame(P2PNetwork::kFirstCommandFrame);

    for (int frame = 1; frame <= 2; ++frame) {
        rig.game.Update(true, 0.5f);
        const LagRecord* there = network->GetLagTracker().FindRecord(kTherePeer);
        ASSERT_NE(there, nullptr);
        EXPECT_EQ(there->lagging, 1) << frame;
        EXPECT_FLOAT_EQ(there->currentLag, 0.5f * static_cast<float>(frame)) << frame;
    }
}

// The online client's manager for one test, made before the game objects.
class OnlineClient {
public:
    explicit OnlineClient(bool sessionLayer)
    {
        if (sessionLayer) Corvex::SessionManager::InstallInNetworkManager(&NoTransport);
        Corvex::NetworkSettings settings;
        manager = Corvex::NetworkManager::Create(settings, 0, nullptr);
    }
    ~OnlineClient()
    {
        Corvex::NetworkManager::Destroy();
        Corvex::SessionManager::UninstallFromNetworkManager();
    }
    OnlineClient(const OnlineClient&) = delete;
    OnlineClient& operator=(const OnlineClient&) = delete;

    Corvex::NetworkManager* manager = nullptr;

private:
    static Corvex::Transport* NoTransport(Corvex::Transport::EventHandler*, uint16_t, const char*) { return nullptr; }
};

TEST(GameObjPeerNetwork, TheGameOwnsTheGameDataChannelWhileItLives)
{
    OnlineClient online(true);
    ASSERT_NE(online.manager, nullptr);
    Corvex::MessageInternal* channels = Corvex::SessionManager::GetInstance()->GetMessages();
    ASSERT_NE(channels, nullptr);
    Corvex::MessageInternal::Channel record;
    {
        auto game = std::make_unique<GameObj>(GameObj::NoStartUpSteps{});
        ASSERT_TRUE(channels->PrepareMessage(record, kGameDataMessageKind));
        EXPECT_TRUE(record.reliable);
        EXPECT_TRUE(record.ordered);
        // A second game object finds the channel taken and leaves it be.
        auto second = std::make_unique<GameObj>(GameObj::NoStartUpSteps{});
        second.reset();
        EXPECT_TRUE(channels->PrepareMessage(record, kGameDataMessageKind));
    }
    EXPECT_FALSE(channels->PrepareMessage(record, kGameDataMessageKind));
}

// The lobby's road for the game's channel events, as the application wires
// it: its own listener hands them to the running game.
class LobbyRoad final : public ApplicationServices::LobbyListening {
public:
    LobbyRoad(GameObj& game, bool forwards) : m_forwards(forwards)
    {
        if (forwards) m_listener = std::make_unique<Forward>(game);
    }
    bool ForwardsGameChannels() const override { return m_forwards; }

private:
    class Forward final : public Corvex::MessageListener {
    public:
        explicit Forward(GameObj& game)
            : Corvex::MessageListener({kChecksumMessageKind, kCommandDataMessageKind}), m_game(game)
        {}
        void OnEvent(const Corvex::Event& event) override
        {
            m_game.OnNetworkMessage(ToPeerMessageEvent(static_cast<const Corvex::MessageEvent&>(event)));
        }

    private:
        GameObj& m_game;
    };

    bool m_forwards;
    std::unique_ptr<Forward> m_listener;
};

TEST(GameObjPeerNetwork, EachCommandDataEventReachesThePeerNetworkOnce)
{
    for (const bool lobbyForwards : {false, true}) {
        SCOPED_TRACE(lobbyForwards ? "the lobby forwards too" : "the game's port alone");
        TempWorkingFolder folder("p2pnet");
        OnlineClient online(false);
        runninggame::MatchSession session;
        runninggame::Rig rig;
        TwoMachineMatch(rig);
        rig.app.lobbyListening = [&rig, lobbyForwards] { return std::make_unique<LobbyRoad>(rig.game, lobbyForwards); };
        rig.Start();
        P2PNetwork* network = rig.game.GetPeerNetwork();
        ASSERT_NE(network, nullptr);

        Corvex::MessageEvent event(kCommandDataMessageKind);
        for (const uint64_t peer : {kHerePeer, kTherePeer}) {
            Corvex::MessageInfo info;
            info.sender = static_cast<int64_t>(peer);
            const std::vector<uint8_t> bytes = SyncBytes(1);
            info.data.Append(bytes.data(), static_cast<uint32_t>(bytes.size()));
            event.messages.PushBack(info);
        }
        Corvex::PostEvent(event);
        EXPECT_EQ(network->GetBundleCount(), 1u);
        EXPECT_EQ(network->GetNextBundleNumber(), 2u);
        rig.game.EndGame(true);
    }
}

TEST(CorvexPeerSessionPort, WithoutTheOnlineClientSendsNothingAndHearsNothing)
{
    int heard = 0;
    CorvexPeerSessionPort port([&heard](const PeerMessageEvent&) { ++heard; });
    port.Broadcast(kCommandDataMessageKind, {1, 2});
    port.SendGameData(kTherePeer, {3});
    EXPECT_EQ(port.GetLocalPeerId(), 0u);
    EXPECT_EQ(heard, 0);
}

// Records each send; the first one sends again from inside (as a
// listener of the session layer might).
class NestingMessages final : public Corvex::MessageInterface {
public:
    bool CreateChannel(uint8_t, bool, bool) override { return true; }
    bool DestroyChannel(uint8_t) override { return true; }
    bool SendMessage(const Corvex::NetworkMessage& message, uint64_t peerId, int64_t) override
    {
        Record(message, peerId);
        return true;
    }
    void SendMessageToAll(const Corvex::NetworkMessage& message, int64_t) override { Record(message, 0); }
    bool SendMessageToHost(const Corvex::NetworkMessage&, int64_t) override { return false; }
    uint32_t GetFirstStatistic() const override { return 0; }
    uint32_t GetReceivedBytes() const override { return 0; }
    uint32_t GetThirdStatistic() const override { return 0; }
    uint32_t GetDeliveredEventCount() const override { return 0; }

    struct Sent {
        uint8_t channel;
        uint64_t peer;
        std::vector<uint8_t> bytes;
        const void* message;
        bool operator==(const Sent& other) const
        {
            return channel == other.channel && peer == other.peer && bytes == other.bytes;
        }
    };
    std::vector<Sent> sent;
    CorvexPeerSessionPort* port = nullptr;

private:
    void Record(const Corvex::NetworkMessage& message, uint64_t peer)
    {
        sent.push_back({message.GetChannel(), peer, {message.data.begin(), message.data.end()}, &message});
        if (port == nullptr || sent.size() != 1) return;
        port->SendGameData(kTherePeer, {9});
        // The message being sent is untouched by the nested send.
        EXPECT_EQ(std::vector<uint8_t>(message.data.begin(), message.data.end()), sent[0].bytes);
    }
};

TEST(CorvexPeerSessionPort, SendsRefillOneKeptMessageAndANestedSendGetsItsOwn)
{
    NestingMessages messages;
    CorvexPeerSessionPort port(messages, [] { return uint64_t{1}; });
    messages.port = &port;
    port.Broadcast(kCommandDataMessageKind, {1, 2, 3});
    messages.port = nullptr;
    port.SendGameData(kTherePeer, {4, 5});
    port.Broadcast(kChecksumMessageKind, {});
    const std::vector<NestingMessages::Sent> expected = {
        {kCommandDataMessageKind, 0, {1, 2, 3}, nullptr},
        {kGameDataMessageKind, kTherePeer, {9}, nullptr},
        {kGameDataMessageKind, kTherePeer, {4, 5}, nullptr},
        {kChecksumMessageKind, 0, {}, nullptr},
    };
    ASSERT_EQ(messages.sent, expected);
    // The outer sends all went out in one kept message, the nested one in
    // a message of its own.
    EXPECT_EQ(messages.sent[2].message, messages.sent[0].message);
    EXPECT_EQ(messages.sent[3].message, messages.sent[0].message);
    EXPECT_NE(messages.sent[1].message, messages.sent[0].message);
}

TEST(CorvexPeerSessionPort, MessageEventsKeepKindSendersAndBytes)
{
    Corvex::MessageEvent event(kCommandDataMessageKind);
    Corvex::MessageInfo first;
    first.sender = 0x22;
    const uint8_t bytes[] = {7, 8};
    first.data.Append(bytes, 2);
    Corvex::MessageInfo empty;
    empty.sender = 0x11;
    event.messages.PushBack(first);
    event.messages.PushBack(empty);
    const PeerMessageEvent converted = ToPeerMessageEvent(event);
    EXPECT_EQ(converted.kind, kCommandDataMessageKind);
    ASSERT_EQ(converted.entries.size(), 2u);
    EXPECT_EQ(converted.entries[0].peer, 0x22u);
    EXPECT_EQ(converted.entries[0].bytes, (std::vector<uint8_t>{7, 8}));
    EXPECT_EQ(converted.entries[1].peer, 0x11u);
    EXPECT_TRUE(converted.entries[1].bytes.empty());

    // Into storage that held a larger event: nothing of it is left.
    PeerMessageEvent reused = converted;
    reused.entries.push_back({0x33, {1, 2, 3}});
    Corvex::MessageEvent smaller(kChecksumMessageKind);
    Corvex::MessageInfo only;
    only.sender = 0x11;
    only.data.Append(bytes, 1);
    smaller.messages.PushBack(only);
    ToPeerMessageEvent(smaller, reused);
    EXPECT_EQ(reused.kind, kChecksumMessageKind);
    ASSERT_EQ(reused.entries.size(), 1u);
    EXPECT_EQ(reused.entries[0].peer, 0x11u);
    EXPECT_EQ(reused.entries[0].bytes, (std::vector<uint8_t>{7}));
}

} // namespace
