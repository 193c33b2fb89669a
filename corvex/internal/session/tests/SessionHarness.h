#pragma once
// Several machines in one process, each with its own session manager,
// transport and session, over the in-memory network (with a test clock and
// settable faults) or over real UDP on 127.0.0.1. A test adds machines,
// hosts and joins with their sessions, pumps every machine as its network
// thread would, and reads each machine's events, taken as the owner takes
// them (GetEvent), as short texts ("NewPeerAcceptedEventEx 2").
//
// The managers' own network threads stay idle (they run only while a
// network manager exists), so everything runs on the test's thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkMutex.h"
#include "corvex/internal/session/Session.h"
#include "corvex/internal/session/SessionManager.h"
#include "corvex/internal/session/TransportMemory.h"
#include "corvex/internal/session/TransportWin.h"

namespace SessionHarness {

using Corvex::Session;
using Corvex::SessionEvent;
using Corvex::SessionOperationInfo;

// The memory network the factory attaches new transports to.
inline Corvex::MemoryNetwork*& CurrentNetwork()
{
    static Corvex::MemoryNetwork* network = nullptr;
    return network;
}

inline constexpr uint32_t kMemoryHost = 0x0A000001; // 10.0.0.1

inline Corvex::Transport* MakeMemoryTransport(Corvex::Transport::EventHandler* handler, uint16_t port,
                                              const char* logOption)
{
    if (CurrentNetwork() == nullptr || port == 0) return nullptr;
    return new Corvex::MemoryTransport(*CurrentNetwork(), Corvex::Address(kMemoryHost, port), handler, logOption);
}

inline std::string Describe(const SessionEvent& event)
{
    std::string text = SessionEvent::GetTypeName(event.type);
    char detail[64] = {};
    switch (event.type) {
    case SessionEvent::kNewPeerAccepted:
        std::snprintf(detail, sizeof(detail), " %u",
                      unsigned(static_cast<const Corvex::NewPeerAcceptedEventEx&>(event).peer.id));
        break;
    case SessionEvent::kPeerDisconnection:
        std::snprintf(detail, sizeof(detail), " %u",
                      unsigned(static_cast<const Corvex::PeerDisconnectionEvent&>(event).peer.id));
        break;
    case SessionEvent::kGameDataReceived:
        std::snprintf(detail, sizeof(detail), " %u",
                      unsigned(static_cast<const Corvex::GameDataReceivedEvent&>(event).peer.id));
        break;
    case SessionEvent::kPeerHostMigration: {
        const auto& migration = static_cast<const Corvex::PeerHostMigrationEvent&>(event);
        std::snprintf(detail, sizeof(detail), " %u>%u", unsigned(migration.oldHost.id), unsigned(migration.newHost.id));
        break;
    }
    case SessionEvent::kConnection:
        std::snprintf(detail, sizeof(detail), " %d",
                      int(static_cast<const Corvex::ConnectionEvent&>(event).result.code));
        break;
    default: break;
    }
    return text + detail;
}

// Accepts everyone, or refuses with a set reason; counts its questions.
class TestConnectionCallback final : public Session::ConnectionCallback {
public:
    bool AcceptPeer(int64_t, const NetworkArray<uint8_t>& customData, SessionOperationInfo& reason) override
    {
        ++asked;
        lastCustomData.assign(customData.begin(), customData.end());
        const bool refused =
            refuseCode != 0 && (refuseOnly.empty() || refuseOnly == std::string(customData.begin(), customData.end()));
        if (!refused) return true;
        reason = SessionOperationInfo(refuseCode, "refused by the test");
        return false;
    }
    int32_t refuseCode = 0;
    // When set, only joiners with this custom data are refused.
    std::string refuseOnly;
    int asked = 0;
    std::vector<uint8_t> lastCustomData;
};

inline NetworkArray<uint8_t> Bytes(const std::string& text)
{
    NetworkArray<uint8_t> bytes;
    bytes.Assign(text.begin(), text.end());
    return bytes;
}

// One machine: its manager (with its own mutex and transport) and session.
class SessionMachine {
public:
    SessionMachine(uint16_t port, Corvex::SessionManager::TransportFactory factory)
    {
        const std::string portText = std::to_string(port);
        manager = std::make_unique<Corvex::SessionManager>(
            mutex,
            [portText](const char* option, const char** value) {
                if (std::string(option) != "-port") return false;
                if (value != nullptr) *value = portText.c_str();
                return true;
            },
            factory);
        session = std::make_unique<Session>(manager.get());
        initialized = session->Initialize(&callback);
    }
    ~SessionMachine()
    {
        session.reset(); // unregisters before the manager goes
        manager.reset();
    }

    // The address others join: the transport's own as a machine on loopback
    // sees it (tests send to nothing but loopback), as text.
    std::string Address() const
    {
        Corvex::Transport* transport = manager->GetTransport();
        if (transport == nullptr) return std::string();
        Corvex::shared_ptr<Corvex::Address> own = transport->GetOwnAddressFor(Corvex::Address(0x7F000001u, 0));
        return own ? std::string(Corvex::AddressText(own.get()).c_str()) : std::string();
    }

    bool Host(int64_t sessionId, const std::string& customData = "host")
    {
        return session->Host(sessionId, "", Bytes(customData), OwningPtr<Corvex::ILobbyRelay>());
    }
    bool Join(int64_t sessionId, const SessionMachine& host, const std::string& customData = "guest")
    {
        NetworkArray<Corvex::basic_string<char>> serviceAddresses;
        return session->Connect(sessionId, host.Address().c_str(), serviceAddresses, Bytes(customData),
                                OwningPtr<Corvex::ILobbyRelay>());
    }

    // Two passes of the manager, so that one of them ticks the sessions
    // whatever the program-wide pass count.
    void Pass()
    {
        manager->Process();
        manager->Process();
    }
    // Takes every event the session hands out, as the owner would.
    void TakeEvents()
    {
        for (;;) {
            OwningPtr<SessionEvent> event = session->GetEvent();
            if (!event) break;
            events.push_back(Describe(*event));
        }
    }
    // The events taken so far, and forgets them.
    std::vector<std::string> TakenEvents()
    {
        TakeEvents();
        std::vector<std::string> taken;
        taken.swap(events);
        return taken;
    }
    int32_t State() { return session->GetState(); }

    NetworkMutex mutex;
    std::unique_ptr<Corvex::SessionManager> manager;
    TestConnectionCallback callback;
    std::unique_ptr<Session> session;
    std::vector<std::string> events;
    bool initialized = false;
    // While set, Pump leaves the session's events queued: an owner that has
    // not decided yet.
    bool holdEvents = false;
};

// The machines of one test.
class SessionCluster {
public:
    enum class Wire { Memory, Udp };

    explicit SessionCluster(Wire wire) : m_wire(wire)
    {
        if (m_wire == Wire::Memory) {
            m_clock = std::make_unique<Corvex::TestClock>();
            CurrentNetwork() = &m_network;
        }
    }
    ~SessionCluster()
    {
        m_machines.clear();
        if (m_wire == Wire::Memory) CurrentNetwork() = nullptr;
    }
    SessionCluster(const SessionCluster&) = delete;
    SessionCluster& operator=(const SessionCluster&) = delete;

    SessionMachine& Add()
    {
        const uint16_t port = m_wire == Wire::Memory ? static_cast<uint16_t>(40001 + m_machines.size()) : 0;
        m_machines.push_back(std::make_unique<SessionMachine>(port, m_wire == Wire::Memory ? &MakeMemoryTransport
                                                                                           : &Corvex::CreateTransport));
        return *m_machines.back();
    }
    SessionMachine& operator[](size_t index) { return *m_machines[index]; }
    size_t Size() const { return m_machines.size(); }
    Corvex::MemoryNetwork& Network() { return m_network; }
    Corvex::TestClock* Clock() { return m_clock.get(); }
    // Runs once a round after the machines passed (a test's own transports).
    void AddRoundHook(std::function<void()> hook) { m_roundHooks.push_back(std::move(hook)); }

    // One round: every machine passes and takes its events; the test clock
    // moves `stepMs` on (over UDP the round sleeps 1 ms instead).
    void Pump(uint32_t rounds = 1, uint32_t stepMs = 10)
    {
        for (uint32_t round = 0; round < rounds; ++round) {
            for (auto& machine : m_machines) {
                machine->Pass();
                if (!machine->holdEvents) machine->TakeEvents();
            }
            for (const std::function<void()>& hook : m_roundHooks) hook();
            if (m_clock) {
                m_clock->Advance(stepMs);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }
    // Pumps until `done` holds (true) or `maxRounds` have run (false).
    bool PumpUntil(const std::function<bool()>& done, uint32_t maxRounds = 2000, uint32_t stepMs = 10)
    {
        for (uint32_t round = 0; round < maxRounds; ++round) {
            if (done()) return true;
            Pump(1, stepMs);
        }
        return done();
    }

private:
    Wire m_wire;
    Corvex::MemoryNetwork m_network;
    std::unique_ptr<Corvex::TestClock> m_clock;
    std::vector<std::unique_ptr<SessionMachine>> m_machines;
    std::vector<std::function<void()>> m_roundHooks;
};

} // namespace SessionHarness
