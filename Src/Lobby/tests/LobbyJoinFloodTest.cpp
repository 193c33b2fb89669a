// A host's open game under a flood of strangers that answer the join
// challenge, over the real match service on 127.0.0.1: the set-up handler
// seats, counts and starts with what the match says is there. The strangers
// speak the join by hand over a UDP socket of their own (loopback only), a
// few addresses with many user ids each, and prove every challenge; each
// address then closes its socket, as a flood tool that moves on does.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Engine/Debug/Debug.h"
#include "Src/GameSetup/AppConfig.h"
#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/EventDispatcher.h"
#include "corvex/internal/core/MatchEvents.h"
#include "corvex/internal/core/NetworkMutex.h"
#include "corvex/internal/match/MatchRecords.h"
#include "corvex/internal/match/MatchService.h"
#include "corvex/internal/session/MessageInternal.h"
#include "corvex/internal/session/NetworkAddress.h"
#include "corvex/internal/session/Packet.h"
#include "corvex/internal/session/Peer.h"
#include "corvex/internal/session/Session.h"
#include "corvex/internal/session/SessionManager.h"
#include "corvex/internal/session/SessionMessages.h"
#include "corvex/internal/session/TransportWin.h"
#include "corvex/internal/session/tests/SessionTestSupport.h"
#include "Src/Lobby/CorvexListeners.h"
#include "Src/Lobby/LobbyMessages.h"
#include "Src/Lobby/LobbyNERDBasedGameSetupHandler.h"
#include "Src/Lobby/OnlineMatchContext.h"
#include "Src/Lobby/tests/LobbyHandlerTestSupport.h"

namespace {

using Corvex::MatchService;

// Both machines create this channel and MatchMachine::Send addresses it, so the two sides have to
// agree on the number.
constexpr uint8_t kLobbyChannel = 20;

std::string LoopbackAddressOf(const MatchService& host)
{
    const std::string hosted = host.GetHostedMatchAddress();
    const size_t colon = hosted.rfind(':');
    return colon == std::string::npos ? std::string() : "127.0.0.1" + hosted.substr(colon);
}

// What the network manager holds for one machine.
struct MatchMachine {
    // The session id callback tests service because messages is built before the service exists;
    // until then it answers -1. The service comes last, in the body, since it takes the manager,
    // the dispatcher and the messages.
    explicit MatchMachine(const std::u16string& alias, int64_t profile)
        : manager(
              mutex, [](const char*, const char**) { return false; }, &Corvex::CreateTransport),
          messages(
              dispatcher, [this] { return service ? service->GetSessionID() : int64_t(-1); },
              [this](int64_t id) { return manager.FindSession(id); })
    {
        MatchService::Options options;
        options.joinTimeoutMs = 3000;
        options.leaveFlushMs = 0;
        service = std::make_unique<MatchService>(manager, dispatcher, &messages, options);
        service->SetLocalIdentity(profile, alias);
        // The strangers put the same version string in their records, so the version does not set
        // them apart from the real joiner.
        service->SetLocalGameVersion(AppConfig::GetVersionString());
        messages.CreateChannel(kLobbyChannel, true, true);
    }
    ~MatchMachine() { service.reset(); }
    // The session manager runs before the match service that is built on it. The test calls this
    // in a loop for both machines.
    void Pump()
    {
        manager.Process();
        manager.Process();
        service->Pump();
    }
    bool Send(uint64_t peer, const std::vector<uint8_t>& bytes)
    {
        // Built from an iterator range, so zero bytes inside the message are kept; a C string
        // would end at the first one.
        ChannelMessage message(kLobbyChannel, std::string(bytes.begin(), bytes.end()));
        return messages.SendMessage(message, peer, -1);
    }

    // Declaration order matters: the manager is built with the mutex, the messages with the
    // dispatcher, and the service with all but the mutex. Destruction runs the other way.
    NetworkMutex mutex;
    Corvex::SessionManager manager;
    Corvex::EventDispatcher dispatcher;
    Corvex::MessageInternal messages;
    std::unique_ptr<MatchService> service;
};

// The host's match service as the online client's match interface, for
// the set-up handler (no account and no advertisements: the local profile
// is the match identity).
class RegisteredMatch final {
public:
    // The context is global and holds a plain pointer, so the destructor clears it. The match must
    // outlive this object, which is why the test declares it after the host.
    explicit RegisteredMatch(MatchService& match) : m_match(match) { OnlineMatchContext::Get().Register(&match); }
    ~RegisteredMatch() { OnlineMatchContext::Get().Register(nullptr); }
    std::vector<Corvex::PlayerInfo> Members() const
    {
        std::vector<Corvex::PlayerInfo> members;
        m_match.GetMatchPlayers(members);
        return members;
    }

private:
    MatchService& m_match;
};

// The host's lobby: what its handlers send goes out on the lobby channel.
class ChannelLobby final : public Lobby {
public:
    explicit ChannelLobby(MatchMachine& machine) : m_machine(machine) {}
    int32_t GetType() const override { return kDirectConnection; }
    void SendLobbyData(uint64_t peerId, const std::vector<uint8_t>& bytes) override { m_machine.Send(peerId, bytes); }

private:
    MatchMachine& m_machine;
};

// Sends join requests by hand from one UDP socket on 127.0.0.1 for as
// many uids as it is told, each with a member record of its own, and proves
// every challenge it gets.
class FloodSource {
public:
    // Profile ids are counted up from firstProfile, so callers must space the sources far enough
    // apart that their ranges do not meet.
    FloodSource(const std::string& hostAddress, int64_t firstProfile) : m_nextProfile(firstProfile)
    {
        Corvex::WinTransport::Options options;
        options.broadcastPort = 0;
        options.bindHost = 0x7F000001;
        m_transport = std::make_unique<Corvex::WinTransport>(nullptr, options, "");
        // Created before the connection is opened, because OpenConnection is given the plain
        // pointer.
        m_listener = std::make_unique<Listener>(*this);
        m_connection = m_transport->OpenConnection(Corvex::AddressFromText(hostAddress.c_str()), m_listener.get());
    }
    ~FloodSource() { Close(); }

    // Sends the first, unproven request for a uid. The profile is stored before Send, which looks
    // it up and would otherwise write -1 into the record. The source does not know the session id
    // yet, so it asks with kAnySessionId; the challenge names the real one.
    void Ask(uint64_t uid)
    {
        if (!m_transport) return;
        m_profiles.emplace_back(uid, m_nextProfile++);
        Send(uid, Corvex::Session::kAnySessionId, nullptr);
    }
    void Process()
    {
        if (m_transport) m_transport->Process();
    }
    // The socket goes: the host's datagrams to it are refused from now on.
    void Close()
    {
        // Runs twice for a source that the test closes itself, the second time from the
        // destructor. Once the transport is null, Ask and Process do nothing.
        m_connection = 0;
        m_listener.reset();
        m_transport.reset();
    }
    uint32_t challenges = 0;

private:
    class Listener final : public Corvex::Transport::ConnectionListener {
    public:
        explicit Listener(FloodSource& owner) : m_owner(owner) {}
        void ProcessIncoming(const Corvex::Transport::IncomingPacket& packet) override { m_owner.Receive(packet); }

    private:
        FloodSource& m_owner;
    };

    int64_t ProfileOf(uint64_t uid) const
    {
        for (const auto& [known, profile] : m_profiles) {
            if (known == uid) return profile;
        }
        return -1;
    }
    // Builds one join request: the member record goes into customData, the ticket is appended
    // behind it, and the whole is sent inside a peer envelope. Without a nonce the ticket carries
    // no proof; with one, the proof covers the session id, the uid and that nonce, so all three
    // must be those of the challenge.
    void Send(uint64_t uid, int64_t sessionId, const uint8_t* nonce)
    {
        Corvex::MatchMemberRecord record;
        record.profileId = ProfileOf(uid);
        record.alias = u"Stranger";
        record.gameVersion = AppConfig::GetVersionString();
        Corvex::SessionMessage::RequestJoinMessage join;
        join.sessionId = sessionId;
        join.peerUid = uid;
        if (!record.Write(join.customData)) return;
        Corvex::Session::JoinTicket ticket;
        if (nonce != nullptr) {
            std::memcpy(ticket.nonce, nonce, sizeof(ticket.nonce));
            ticket.hasProof = Corvex::Session::ComputeJoinProof("", sessionId, uid, ticket.nonce, ticket.proof);
        }
        Corvex::Session::AppendJoinTicket(join.customData, ticket);
        Corvex::DefaultPacketAllocator allocator;
        Corvex::shared_ptr<Corvex::Packet> body = allocator.AllocatePacket();
        if (!body || !join.Write(body)) return;
        // The envelope header goes in front of the body: the first byte names the message type and
        // the rest stay zero.
        uint8_t prefix[Corvex::Peer::kEnvelopeOverhead] = {};
        prefix[0] = uint8_t(Corvex::SessionMessage::kPeer);
        m_transport->Send(m_connection, prefix, sizeof(prefix), body);
    }
    // Unwraps the envelope, decodes the message inside and answers it if it is a challenge.
    // Everything else, a plain denial included, is dropped, so a stranger that is turned away does
    // not ask again by itself.
    void Receive(const Corvex::Transport::IncomingPacket& packet)
    {
        Corvex::DefaultPacketAllocator allocator;
        Corvex::SessionMessage::PeerMessage envelope;
        if (!envelope.Read(packet.packet, allocator) || !envelope.UncompressSubpacket(allocator.AllocatePacket()) ||
            !envelope.m_subPacket) {
            return;
        }
        auto message = Corvex::SessionMessage::CreateFromPacket(envelope.m_subPacket, allocator);
        if (!message || message->type != Corvex::SessionMessage::kRequestJoinDenied) return;
        const auto& deny = static_cast<const Corvex::SessionMessage::RequestJoinDeniedMessage&>(*message);
        // A challenge arrives as a denial with its own reason code. The exact size is checked
        // first because the code below reads at fixed offsets.
        if (deny.reason != Corvex::Session::kDenyChallenge ||
            deny.customData.Count() != Corvex::Session::kChallengeSize)
            return;
        ++challenges;
        int64_t sessionId = 0;
        // Byte 0 is skipped, bytes 1 to 8 hold the session id with the lowest byte first, and the
        // nonce starts at byte 9. For example, 0x34, 0x12 and six zeros give 0x1234.
        for (int i = 0; i < 8; ++i) sessionId |= int64_t(deny.customData.begin()[1 + i]) << (8 * i);
        Send(deny.peerUid, sessionId, deny.customData.begin() + 9);
    }

    std::unique_ptr<Corvex::WinTransport> m_transport; // outlives the listener
    std::unique_ptr<Listener> m_listener;
    uint8_t m_connection = 0;
    int64_t m_nextProfile;
    // One entry for each Ask, kept for the life of the source, so a challenge that comes late
    // still finds the profile its uid first asked with.
    std::vector<std::pair<uint64_t, int64_t>> m_profiles;
};

class LobbyJoinFloodTest : public SessionHeapTest {};

TEST_F(LobbyJoinFloodTest, AnOpenGameUnderAJoinFloodStillStartsWithItsRealJoiner)
{
    // Declared before the machines, so it also catches what they log while being built; the limits
    // at the end count all of it.
    db::CaptureSink capture;
    // Both profile ids lie below 5000, where the flood's begin, so no stranger shares one with a
    // real player.
    MatchMachine host(u"Hosty", 1001);
    MatchMachine joiner(u"Alpha", 1002);

    // The host's lobby over its match, as the application wires it.
    RegisteredMatch services(*host.service);
    GameInfoApplication app;
    ChannelLobby lobby(host);
    app.lobby = &lobby;
    ApplicationServices::Register(&app);
    auto owned = std::make_unique<LobbyNERDBasedGameSetupHandler>(lobby);
    // Taken before ownership moves to the lobby. The object stays where it is, so the reference
    // holds as long as the lobby keeps the handler.
    LobbyNERDBasedGameSetupHandler& setup = *owned;
    lobby.AddHandler(std::move(owned));
    // The router has two ways out: the first passes through the application, which records
    // connection results before handing the event to the lobby, and the second goes to the lobby
    // directly.
    CorvexNetEventRouter router([&app](std::unique_ptr<Net::Event> event) { app.DispatchNetEvent(std::move(event)); },
                                [&lobby](std::unique_ptr<Net::Event> event) { lobby.OnNetEvent(*event); });
    struct Wiring {
        ChannelLobby* lobby;
        CorvexNetEventRouter* router;
    } wiring{&lobby, &router};
    // Captures nothing; what it needs arrives through target, the &wiring given to AddListener.
    // Messages go to the router alone. Other events reach the lobby first, and those of the party
    // category then go to the router as match events.
    auto forward = [](void* target, const Corvex::Event& event) {
        auto& w = *static_cast<Wiring*>(target);
        if (event.GetCategory() == Corvex::EC_Message) {
            w.router->OnMessages(event);
            return;
        }
        w.lobby->OnOnlineEvent(event);
        if (event.GetCategory() == Corvex::EC_Party) w.router->OnMatchEvent(event);
    };
    // Only the host gets listeners. The joiner has no lobby behind it, so the test later sends its
    // ready message by hand.
    for (int32_t category : {Corvex::EC_Advertisement, Corvex::EC_Party, Corvex::EC_Message}) {
        host.dispatcher.AddListener(category, nullptr, forward, &wiring);
    }

    GameInfo& info = app.gameInfo;
    ScenarioInfo scenario;
    scenario.SetScenarioType(ScenarioInfo::Type_Multiplayer);
    scenario.SetFileKind(ScenarioInfo::Kind_Scenario);
    scenario.SetPath("Data:Scenarios/MP/nowhere_to_be_found.sgb");
    scenario.SetChecksum(ScenarioChecksum::FromCrc(0x5E7C0DE));
    scenario.SetMaxPlayers(4);
    info.SetGameType(GameType::Multi);
    info.CopyScenarioInfo(scenario);
    info.SetTeamType(TeamType::FreeForAll, 0);
    info.SetPlayerCount(4);
    // Four seats with the host in slot 0 leave three that the joiner and the strangers compete
    // for.
    for (uint32_t i = 0; i < 4; ++i) info.ResetPlayer(i, PlayerType::Missing);
    info.GetPlayer(0).name = u"Hosty";
    info.GetPlayer(0).race = "zubr";
    info.GetPlayer(0).ready = true;
    lobby.HandleInputEvent(LobbyInputEvent_HostGame(u"Hosty", u"Game", u"", 4));

    // One round for both machines, then the extra work, if any; passing {} makes an empty
    // function, hence the test. The pause limits the pace to at most 500 rounds a second.
    auto pumpAll = [&](const std::function<void()>& extra) {
        host.Pump();
        joiner.Pump();
        if (extra) extra();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    // Hosting finishes over several rounds. The loop can also end by running out of its 200
    // rounds, so the state is asserted again afterwards.
    for (int i = 0; i < 200 && setup.GetSetupState() != LobbyNERDBasedGameSetupHandler::kInSetup; ++i) pumpAll({});
    ASSERT_EQ(setup.GetSetupState(), LobbyNERDBasedGameSetupHandler::kInSetup);
    const std::string address = LoopbackAddressOf(*host.service);
    ASSERT_FALSE(address.empty());

    // The flood: 4 addresses, each asking for 10 new uids every 10 ms for
    // 3 seconds and proving every challenge; the real joiner joins meanwhile.
    std::vector<std::unique_ptr<FloodSource>> flood;
    // The ranges start at 5000, 105000, 205000 and 305000. Three seconds hold at most 1500 rounds
    // of 10 asks, so a source uses up to 15000 ids and stays within its own range.
    for (int64_t i = 0; i < 4; ++i) flood.push_back(std::make_unique<FloodSource>(address, 5000 + i * 100000));
    ASSERT_TRUE(joiner.service->JoinMatchAt(address.c_str(), u"", false));
    // One counter for all sources, raised before each use, so no two requests of the flood start
    // with the same uid.
    uint64_t uid = 0x7000000;
    const auto floodUntil = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < floodUntil) {
        pumpAll([&] {
            for (auto& source : flood) {
                for (int i = 0; i < 10; ++i) source->Ask(++uid);
                // The challenges are received and answered in here, so without this call the
                // strangers would ask but never prove anything.
                source->Process();
            }
        });
    }
    for (auto& source : flood) source->Close();

    // Text for failed checks: the type number and peer key of each seat, then the station id of
    // each match member.
    auto describe = [&] {
        std::string text = "seats";
        for (uint32_t i = 0; i < 4; ++i)
            text += " " + std::to_string(int(info.GetPlayer(i).type)) + "/" + std::to_string(info.GetPlayer(i).peerKey);
        text += ", members";
        for (const Corvex::PlayerInfo& member : services.Members()) text += " " + std::to_string(member.stationId);
        return text;
    };
    // The strangers' sockets are gone: their ports refuse, and the host
    // loses them at once.
    const auto settleUntil = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < settleUntil) pumpAll({});

    const uint64_t joinerPeer = joiner.service->GetLocalPeerId();
    const int32_t joinerSlot = info.FindPlayerByPeerId(joinerPeer);
    // Has to stop the test on failure, because the slot is cast to unsigned and used as an index
    // below.
    ASSERT_GE(joinerSlot, 0) << describe();
    std::vector<uint64_t> seated;
    for (uint32_t i = 0; i < 4; ++i) {
        if (info.GetPlayer(i).type == PlayerType::Remote) seated.push_back(info.GetPlayer(i).peerKey);
    }
    // Seats and match members are checked apart: the seat list must hold just the joiner, and the
    // match must be down to two, the host and the joiner.
    EXPECT_EQ(seated, std::vector<uint64_t>{joinerPeer}) << "only the real joiner holds a seat: " << describe();
    EXPECT_EQ(services.Members().size(), 2u) << describe();

    // The host's player readies the joiner's seat and starts; the joiner
    // reports ready, the host's badges are done.
    info.GetPlayer(uint32_t(joinerSlot)).race = "zubr";
    info.GetPlayer(uint32_t(joinerSlot)).ready = true;
    lobby.HandleInputEvent(LobbyInputEvent_StartGame());
    ASSERT_EQ(setup.GetSetupState(), LobbyNERDBasedGameSetupHandler::kStarting) << describe();
    EXPECT_EQ(setup.GetReadyList(), (std::vector<uint64_t>{host.service->GetLocalPeerId(), joinerPeer}));
    // Two things are reported before the last state is awaited: the joiner's readiness, which
    // travels over the lobby channel and needs pumping, and the host's finished badge transfer,
    // given straight to the lobby.
    ASSERT_TRUE(joiner.Send(host.service->GetLocalPeerId(), WriteLobbyMsgReadyToStart(int32_t(joinerPeer))));
    lobby.HandleInputEvent(LobbyInternalInputEvent_BadgeTransferFinished());
    const auto startUntil = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < startUntil &&
           setup.GetSetupState() != LobbyNERDBasedGameSetupHandler::kAllReady) {
        pumpAll({});
    }
    EXPECT_EQ(setup.GetSetupState(), LobbyNERDBasedGameSetupHandler::kAllReady) << describe();

    // The log grows with what was admitted, not with the flood: an address
    // check is named once, its repeats counted a pass.
    size_t started = 0;
    size_t probes = 0;
    const std::vector<std::string> lines = capture.Texts();
    for (const std::string& line : lines) {
        if (line.find("Session::CheckAddress - initiating address check") != std::string::npos) ++started;
        if (line.find("Session::ProcessCheckAddressList - sending address check") != std::string::npos) ++probes;
    }
    // The allowance of 10 covers the running time: 3 seconds of flood, 2 of settling and up to 3
    // of starting make 8, plus the short hosting phase.
    EXPECT_LE(probes, started + 10) << "at most one line a second beyond one per address";
    // A fixed cap, although the flood may send up to 1500 rounds of 40 requests, or 60000; a line
    // for each request could exceed it many times over.
    EXPECT_LT(lines.size(), 2000u);
    // The application is a local object, so the global registration is cleared before it goes out
    // of scope.
    ApplicationServices::Register(nullptr);
}

} // namespace
