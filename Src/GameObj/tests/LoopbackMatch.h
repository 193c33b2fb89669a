#pragma once
// A match of several machines in one process over real peer sessions on
// 127.0.0.1 (UDP, ephemeral ports): each machine has its own session
// manager, session and message channels (Corvex::MessageInternal with its
// own dispatcher), a simulation controller with its world, and a peer
// network on a CorvexPeerSessionPort over those channels.
//
// The sessions carry what machines say to each other (game data on channel
// 11: votes, resent commands, lag complaints, drop requests) and report
// departures. Command data (254) and frame checksums (251) go, as in a
// real match, to the match's server through each session's relay; the
// server here (BattleHub) is a test double in the same process: it joins
// the machines as the relay server does (forwarding and binding), gathers
// each tick's command data into one bundle for everyone (an empty entry for
// a machine that sent nothing), compares the frame checksums that ride on
// the command data and reports a frame whose checksums disagree.
//
// Everything runs on the test's thread: the session managers' own threads
// stay idle without a network manager.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Sim/CRCBlockManager.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"
#include "Engine/Sim/WorldCommand.h"
#include "Src/GameObj/CommandHolders.h"
#include "Src/GameObj/CorvexPeerSessionPort.h"
#include "Src/GameObj/GameNetMessage.h"
#include "Src/GameObj/GameObj.h"
#include "Src/GameObj/P2PNetwork.h"
#include "Src/GameObj/SimulationController.h"
#include "Src/GameObj/tests/RecordedGameFixture.h"
#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/EventDispatcher.h"
#include "corvex/internal/session/BattleServerRelay.h"
#include "corvex/internal/session/MessageInternal.h"
#include "corvex/internal/session/Relay.h"
#include "corvex/internal/session/SessionMessages.h"
#include "corvex/internal/session/tests/SessionHarness.h"

namespace loopback {

inline constexpr int64_t kMatchSession = 0x6A3E;

// UDP on 127.0.0.1, an ephemeral port, no LAN broadcast socket.
inline Corvex::Transport* MakeLoopbackTransport(Corvex::Transport::EventHandler* handler, uint16_t,
                                                const char* logOption)
{
    Corvex::WinTransport::Options options;
    options.broadcastPort = 0;
    options.bindHost = 0x7F000001;
    return new Corvex::WinTransport(handler, options, logOption);
}

class BattleHub;

// One machine's connection to the match's server.
class HubRelay final : public Corvex::ILobbyRelay {
public:
    explicit HubRelay(BattleHub& hub);
    ~HubRelay() override;

    bool IsConnected() const override { return m_hub != nullptr; }
    bool IsReconnecting() const override { return false; }
    bool Send(const uint8_t* bytes, uint32_t length) override;
    // Hands what the server sent to the session, as a socket's reader would.
    void Process() override
    {
        std::vector<Corvex::shared_ptr<Corvex::Packet>> inbox;
        inbox.swap(m_inbox);
        for (const auto& packet : inbox) {
            if (m_listener != nullptr) m_listener->OnRelayPacket(packet);
        }
    }
    // Game data between machines takes the sessions' own routes.
    bool CarriesGameData() const override { return false; }

    // The server's side of the connection.
    void Detach() { m_hub = nullptr; }
    void Receive(const Corvex::shared_ptr<Corvex::Packet>& packet) { m_inbox.push_back(packet); }

    Corvex::Session* session = nullptr; // the machine's, for its peer id
    uint8_t peerId = 0;
    uint64_t joinUid = 0;
    std::vector<NetworkArray<uint8_t>> commandData; // packed payloads of this tick
    bool holding = false;                           // the server's game data waits (a slow line)
    std::vector<Corvex::shared_ptr<Corvex::Packet>> heldBack;

private:
    BattleHub* m_hub;
    std::vector<Corvex::shared_ptr<Corvex::Packet>> m_inbox;
};

class BattleHub {
public:
    ~BattleHub()
    {
        for (HubRelay* place : m_places) place->Detach();
    }

    void Join(HubRelay& place) { m_places.push_back(&place); }
    // The connection is gone (the session dropped its relay, or the test
    // cut it): the machine is no longer in the bundles.
    void Leave(HubRelay& place)
    {
        for (auto it = m_places.begin(); it != m_places.end(); ++it) {
            if (*it == &place) {
                m_places.erase(it);
                break;
            }
        }
        place.Detach();
    }

    // The server loses the machine of that session.
    void Cut(const Corvex::Session* session)
    {
        if (HubRelay* place = FindSession(session)) Leave(*place);
    }
    // The server loses the machine the way a match host that bundles
    // without a relay server does: what the machine sent that no bundle
    // holds yet goes to the others at once, in a bundle of its own where
    // every other machine stands as an empty sender; after it the machine
    // is in no bundle. False when the machine had nothing waiting (a plain
    // cut then).
    bool CutAfterLastWords(const Corvex::Session* session)
    {
        HubRelay* place = FindSession(session);
        if (place == nullptr) return false;
        Corvex::SessionMessage::MultiGameDataMessage bundle;
        bundle.channel = Corvex::MessageInternal::kSyncChannel;
        for (NetworkArray<uint8_t>& payload : place->commandData) {
            Corvex::SessionMessage::MultiGameDataMessage::Entry entry;
            entry.senderId = place->peerId;
            entry.payload = payload;
            bundle.entries.PushBack(entry);
        }
        const bool lastWords = !place->commandData.empty() && place->peerId != 0;
        place->commandData.clear();
        Leave(*place);
        for (const HubRelay* other : m_places) {
            if (other->peerId != 0) bundle.emptySenders.PushBack(other->peerId);
        }
        if (lastWords) SendToAll(bundle);
        return lastWords;
    }
    // Whether the machine's command data waits for the next tick.
    bool HasWaiting(const Corvex::Session* session) const
    {
        const HubRelay* place = FindSession(session);
        return place != nullptr && !place->commandData.empty();
    }
    // The bundles and reports for that machine wait until Release, as on a
    // slow line; what the sessions relay for each other still passes.
    void Hold(const Corvex::Session* session)
    {
        if (HubRelay* place = FindSession(session)) place->holding = true;
    }
    void Release(const Corvex::Session* session)
    {
        HubRelay* place = FindSession(session);
        if (place == nullptr) return;
        place->holding = false;
        for (const auto& packet : place->heldBack) place->Receive(packet);
        place->heldBack.clear();
    }

    bool Take(HubRelay& place, const uint8_t* bytes, uint32_t length)
    {
        if (length == 0) return false;
        switch (bytes[0]) {
        case Corvex::SessionMessage::kGameData: TakeGameData(place, Packet(bytes, length)); break;
        case Corvex::SessionMessage::kGameDataAndChecksum: TakeGameDataAndChecksums(place, bytes, length); break;
        case Corvex::SessionMessage::kLobbyRelay: Forward(place, bytes, length); break;
        case Corvex::RelayFrame::kBindType: Bind(place, bytes, length); break;
        default: break;
        }
        return true;
    }

    // One tick: the bundle of what every machine sent, to every machine;
    // then the checksum comparison of every frame all machines reported.
    void Tick()
    {
        for (HubRelay* place : m_places) {
            if (place->peerId == 0 && place->session != nullptr) place->peerId = place->session->GetLocalPeerID();
        }
        Corvex::SessionMessage::MultiGameDataMessage bundle;
        bundle.channel = Corvex::MessageInternal::kSyncChannel;
        for (HubRelay* place : m_places) {
            if (place->peerId == 0) continue;
            if (place->commandData.empty()) bundle.emptySenders.PushBack(place->peerId);
            for (NetworkArray<uint8_t>& payload : place->commandData) {
                Corvex::SessionMessage::MultiGameDataMessage::Entry entry;
                entry.senderId = place->peerId;
                entry.payload = payload;
                bundle.entries.PushBack(entry);
            }
            place->commandData.clear();
        }
        SendToAll(bundle);
        ++ticks;
        CompareChecksums();
    }

    int ticks = 0;
    int comparedFrames = 0;
    std::vector<int32_t> reportedFrames;                     // frames whose checksums disagreed
    std::map<uint8_t, std::map<int32_t, int32_t>> published; // sender, frame: checksum

private:
    static Corvex::shared_ptr<Corvex::Packet> Packet(const uint8_t* bytes, uint32_t length)
    {
        Corvex::DefaultPacketAllocator allocator;
        Corvex::shared_ptr<Corvex::Packet> packet = allocator.AllocatePacket();
        packet->Append(bytes, length);
        return packet;
    }

    void TakeGameData(HubRelay& place, const Corvex::shared_ptr<Corvex::Packet>& packet)
    {
        Corvex::DefaultPacketAllocator allocator;
        Corvex::SessionMessage::GameDataMessage message;
        if (!packet || !message.Read(packet, allocator)) return;
        if (message.channel == Corvex::MessageInternal::kSyncChannel) place.commandData.push_back(message.payload);
    }

    // The checksums (checksum, frame) ride on the next command data.
    void TakeGameDataAndChecksums(HubRelay& place, const uint8_t* bytes, uint32_t length)
    {
        Corvex::DefaultPacketAllocator allocator;
        Corvex::SessionMessage::GameDataAndChecksumMessage message;
        if (!message.Read(Packet(bytes, length), allocator)) return;
        for (const Corvex::ChecksumInfo& info : message.checksums) {
            m_checksums[static_cast<int32_t>(info.second)][&place] = static_cast<int32_t>(info.first);
            if (place.peerId != 0) published[place.peerId][static_cast<int32_t>(info.second)] = int32_t(info.first);
        }
        TakeGameData(place, message.m_subPacket);
    }

    // As the relay server: to the place bound to the destination (0: the
    // place that opened the session), stamped with the sender's id.
    void Forward(HubRelay& place, const uint8_t* bytes, uint32_t length)
    {
        if (length < 3 || m_places.empty()) return;
        if (place.peerId == 0 && bytes[2] != 0 && Find(bytes[2]) == nullptr) place.peerId = bytes[2];
        HubRelay* target = bytes[1] == 0 ? m_places.front() : Find(bytes[1]);
        if (target == nullptr || (target == &place && bytes[1] == 0)) return;
        Corvex::shared_ptr<Corvex::Packet> packet = Packet(bytes, length);
        *packet->GetData(2) = place.peerId;
        target->Receive(packet);
    }

    // A joiner names its join request's uid; the opener binds it to an id.
    void Bind(HubRelay& place, const uint8_t* bytes, uint32_t length)
    {
        if (length != Corvex::RelayFrame::kBindSize) return;
        const uint8_t peerId = bytes[1];
        const uint64_t uid = Corvex::RelayFrame::GetU64(bytes + 2);
        if (peerId == 0) {
            if (place.peerId == 0) place.joinUid = uid;
            return;
        }
        if (&place != m_places.front() || uid == 0 || Find(peerId) != nullptr) return;
        for (HubRelay* candidate : m_places) {
            if (candidate->peerId == 0 && candidate->joinUid == uid) {
                candidate->peerId = peerId;
                return;
            }
        }
    }

    HubRelay* FindSession(const Corvex::Session* session) const
    {
        for (HubRelay* place : m_places) {
            if (place->session == session) return place;
        }
        return nullptr;
    }

    HubRelay* Find(uint8_t peerId) const
    {
        for (HubRelay* place : m_places) {
            if (place->peerId == peerId) return place;
        }
        return nullptr;
    }

    void SendToAll(Corvex::SessionMessage::Message& message)
    {
        Corvex::DefaultPacketAllocator allocator;
        Corvex::shared_ptr<Corvex::Packet> packet = allocator.AllocatePacket();
        if (!message.Write(packet)) return;
        for (HubRelay* place : m_places) {
            if (place->holding) {
                place->heldBack.push_back(packet);
            } else {
                place->Receive(packet);
            }
        }
    }

    void CompareChecksums()
    {
        for (auto frame = m_checksums.begin(); frame != m_checksums.end();) {
            bool complete = true;
            for (HubRelay* place : m_places) complete = complete && frame->second.count(place) != 0;
            if (!complete) {
                ++frame;
                continue;
            }
            ++comparedFrames;
            P2PNetwork::ChecksumReport report;
            report.frame = frame->first;
            bool agree = true;
            for (HubRelay* place : m_places) {
                const int32_t checksum = frame->second.at(place);
                agree = agree && checksum == frame->second.at(m_places.front());
                report.checksums.emplace_back(place->peerId, checksum);
            }
            if (!agree) {
                reportedFrames.push_back(frame->first);
                const std::vector<uint8_t> bytes = P2PNetwork::WriteChecksumFailMessage(report);
                Corvex::SessionMessage::MultiGameDataMessage message;
                message.channel = Corvex::MessageInternal::kChecksumChannel;
                Corvex::SessionMessage::MultiGameDataMessage::Entry entry;
                Corvex::SessionMessage::PackGameData(bytes.data(), static_cast<uint32_t>(bytes.size()), entry.payload);
                message.entries.PushBack(entry);
                SendToAll(message);
            }
            frame = m_checksums.erase(frame);
        }
    }

    std::vector<HubRelay*> m_places; // in joining order: the opener first
    std::map<int32_t, std::map<HubRelay*, int32_t>> m_checksums;
};

inline HubRelay::HubRelay(BattleHub& hub) : m_hub(&hub)
{
    hub.Join(*this);
}

inline HubRelay::~HubRelay()
{
    if (m_hub != nullptr) m_hub->Leave(*this);
}

inline bool HubRelay::Send(const uint8_t* bytes, uint32_t length)
{
    return m_hub != nullptr && m_hub->Take(*this, bytes, length);
}

// Reports sync errors as the game object would and writes the dump files.
class NotedSyncErrors final : public SyncErrorReport {
public:
    void OnSyncError(uint64_t peer, int32_t frame, const char*) override { errors.emplace_back(peer, frame); }
    void DumpSyncErrorBlocks(int32_t frame) override
    {
        ::DumpSyncErrorBlocks(frame);
        dumpedFrames.push_back(frame);
    }
    std::vector<std::pair<uint64_t, int32_t>> errors;
    std::vector<int32_t> dumpedFrames;
};

// One machine of the match.
class LoopMachine {
public:
    LoopMachine()
        : session(0, &MakeLoopbackTransport),
          messages(
              dispatcher, [] { return kMatchSession; }, [this](int64_t id) { return session.manager->FindSession(id); })
    {
        dispatcher.AddListener(Corvex::EC_Message, nullptr, &LoopMachine::OnMessage, this);
        messages.CreateChannel(kGameDataMessageKind, true, true);
    }
    ~LoopMachine() { controller.reset(); }

    uint64_t Id() { return session.session->GetLocalPeerID(); }

    // The peer network and controller once every machine is in the match.
    void StartGame(const std::vector<uint64_t>& peers)
    {
        port = std::make_unique<CorvexPeerSessionPort>(messages, [this] { return uint64_t(Id()); });
        auto owned = std::make_unique<P2PNetwork>(
            peers, *port, errors,
            [this](uint64_t peer, int32_t type, int32_t frame) {
                drops.push_back({peer, type, frame});
            },
            Id());
        network = owned.get();
        controller = std::make_unique<SimulationController>(std::move(owned), SimulationController::Pacing::Peer);
        controller->SetWorld(sim.world.get());
    }

    // Takes the session's events as the online client would: game data to
    // the channels, departures to the network.
    void TakeEvents()
    {
        for (;;) {
            OwningPtr<Corvex::SessionEvent> event = session.session->GetEvent();
            if (!event) break;
            if (event->type == Corvex::SessionEvent::kPeerDisconnection) {
                const auto& gone = static_cast<const Corvex::PeerDisconnectionEvent&>(*event);
                departed.push_back(gone.peer.id);
                if (network != nullptr) network->OnPeerDestroyed(1, gone.peer.id, gone.peer.local);
            } else {
                messages.OnSessionEvent(*event);
            }
        }
    }

    struct Drop {
        uint64_t peer;
        int32_t type;
        int32_t frame;
    };

    SessionHarness::SessionMachine session;
    Corvex::EventDispatcher dispatcher;
    Corvex::MessageInternal messages;
    std::unique_ptr<CorvexPeerSessionPort> port;
    replaytest::StandInWorld sim;
    NotedSyncErrors errors;
    P2PNetwork* network = nullptr; // the controller's
    std::unique_ptr<SimulationController> controller;
    std::vector<Drop> drops;                 // what this machine's network asked of its game
    std::vector<uint64_t> dropRequestsHeard; // peers that asked this machine to leave
    std::vector<uint8_t> departed;           // peers the session reported gone
    bool vanished = false;
    bool paused = false; // its controller is not updated (a machine that hangs)
    bool orders = true;  // Run has it order units now and then

private:
    // The channels' events, as the game object routes them.
    static void OnMessage(void* target, const Corvex::Event& event)
    {
        auto& machine = *static_cast<LoopMachine*>(target);
        const auto& message = static_cast<const Corvex::MessageEvent&>(event);
        if (machine.network == nullptr) return;
        if (message.channel != kGameDataMessageKind) {
            machine.network->OnNetworkMessage(ToPeerMessageEvent(message));
            return;
        }
        for (const Corvex::MessageInfo& info : message.messages) {
            const std::vector<uint8_t> bytes(info.data.begin(), info.data.end());
            const std::unique_ptr<GameNetMessage> decoded = GameNetMessage::StreamMessageIn(bytes);
            if (!decoded) continue;
            if (decoded->GetType() == GameNetMessage::Type_DropRequest) {
                machine.dropRequestsHeard.push_back(static_cast<uint64_t>(info.sender));
            } else {
                machine.network->OnGameMessage(*decoded, static_cast<uint64_t>(info.sender));
            }
        }
    }
};

// The machines of one test and their server.
class LoopbackMatch {
public:
    LoopbackMatch() { CRCBlockManager::Initialize(); }
    ~LoopbackMatch()
    {
        CRCBlockManager::Instance()->SetWorld(nullptr);
        machines.clear();
        CRCBlockManager::Shutdown();
    }
    LoopbackMatch(const LoopbackMatch&) = delete;
    LoopbackMatch& operator=(const LoopbackMatch&) = delete;

    // `count` machines: the first hosts, the others join by its address;
    // then each starts its game with every machine's peer id. False when
    // they do not all get in.
    bool Make(size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            machines.push_back(std::make_unique<LoopMachine>());
            if (!machines.back()->session.initialized) return false;
        }
        for (size_t i = 0; i < count; ++i) {
            LoopMachine& m = *machines[i];
            auto* relay = new HubRelay(hub);
            relay->session = m.session.session.get();
            OwningPtr<Corvex::ILobbyRelay> owned(relay);
            const bool started =
                i == 0 ? m.session.session->Host(kMatchSession, "", SessionHarness::Bytes("host"), std::move(owned))
                       : m.session.session->Connect(kMatchSession, machines[0]->session.Address().c_str(),
                                                    NetworkArray<Corvex::basic_string<char>>(),
                                                    SessionHarness::Bytes("guest"), std::move(owned));
            if (!started) return false;
            // One at a time, as players join a lobby.
            const bool in = PumpUntil([&] {
                for (size_t j = 0; j <= i; ++j) {
                    if (machines[j]->session.State() != Corvex::Session::STATE_CONNECTED) return false;
                    if (machines[j]->session.session->GetPeerCount() != i + 1) return false;
                }
                return true;
            });
            if (!in) return false;
        }
        std::vector<uint64_t> peers;
        for (auto& m : machines) peers.push_back(m->Id());
        for (auto& m : machines) m->StartGame(peers);
        return true;
    }

    // Every live machine passes its session twice and takes its events.
    void Pump()
    {
        for (auto& m : machines) {
            if (m->vanished) continue;
            m->session.Pass();
            m->TakeEvents();
        }
    }
    // Pumps (with a short sleep for the sockets) until `done` holds; the
    // bound is far above what a loaded machine needs.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(30))
    {
        const auto end = std::chrono::steady_clock::now() + bound;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Every machine's controller judges commands by these holders: the
    // player of each id belongs to the machine of that index.
    void HoldPlayers(const std::map<int32_t, size_t>& holders)
    {
        CommandHolders table;
        for (const auto& [player, index] : holders) table.SetHolder(player, PeerKey(machines.at(index)->Id()));
        for (auto& m : machines) m->controller->SetCommandHolders(table);
    }

    // Tenths of a second of game: every live machine orders one of its
    // player's units now and then and updates its controller and network;
    // the sessions send; the server ticks (`beforeTick` called just before,
    // with the machines' command data of the tick waiting); the sessions
    // deliver.
    void Run(int steps, const std::function<void(int)>& each = nullptr,
             const std::function<void(int)>& beforeTick = nullptr)
    {
        for (int step = 0; step < steps; ++step) {
            if (each) each(step);
            for (size_t i = 0; i < machines.size(); ++i) {
                LoopMachine& m = *machines[i];
                if (m.vanished) continue;
                if (!m.paused) {
                    if (m.orders) Order(m, i, m_step);
                    CRCBlockManager::Instance()->SetWorld(m.sim.world.get());
                    m.controller->Update(0.1f);
                }
                m.network->Update(0.1f);
            }
            CRCBlockManager::Instance()->SetWorld(nullptr);
            Pump();
            if (beforeTick) beforeTick(step);
            hub.Tick();
            Pump();
            ++m_step;
        }
    }

    // The machine is gone: it is pumped no more and the server loses it.
    // With `closeSession` its session says goodbye first; without, its
    // traffic just stops (a blocked transport), which the others' sessions
    // learn only after their time-outs.
    void Vanish(size_t index, bool closeSession = true)
    {
        LoopMachine& m = *machines[index];
        if (closeSession) m.session.session->Disconnect(Corvex::SessionOperationInfo(0, "vanished"));
        hub.Cut(m.session.session.get());
        m.vanished = true;
    }

    BattleHub hub;
    std::vector<std::unique_ptr<LoopMachine>> machines;

private:
    // A command from every machine every few steps, from both players.
    static void Order(LoopMachine& m, size_t index, int step)
    {
        if (step % 3 != static_cast<int>(index % 3)) return;
        const int32_t playerId = 1 + static_cast<int32_t>(index % 2);
        Player* player = m.sim.GetPlayer(playerId);
        m.controller->SubmitCommand(std::make_unique<WorldCommand>(
            WorldCommandType::GiveResources, static_cast<uint32_t>(step + 1), 0, player,
            std::vector<WorldCommandReceiver>{
                {0, replaytest::StandInWorld::EntityId(playerId, static_cast<uint32_t>(step % 4))}},
            std::vector<WorldCommandTarget>{}));
    }

    int m_step = 0;
};

} // namespace loopback
