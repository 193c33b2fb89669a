#pragma once
// Several sessions in one process for the migration, integrity and route
// tests: one machine per session, each with its own session manager and
// transport (in memory, over a shared MemoryNetwork, or real UDP on
// 127.0.0.1), all under one manager mutex so their network threads and the
// test take turns. The test drives time with a TestClock and runs passes
// itself; the network threads add passes of their own at the same time,
// which changes nothing a pass at that time would not.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkMutex.h"
#include "corvex/internal/session/Session.h"
#include "corvex/internal/session/SessionManager.h"
#include "corvex/internal/session/TransportMemory.h"
#include "corvex/internal/session/TransportWin.h"
#include "corvex/internal/session/tests/SessionTestSupport.h"

namespace MigrationHarness {

// Where the next machine's transport goes (the factory is a plain function).
struct NextTransport {
    Corvex::MemoryNetwork* network = nullptr; // null: UDP on loopback
    Corvex::Address address;
};
inline NextTransport& Next()
{
    static NextTransport next;
    return next;
}

inline Corvex::Transport* MakeTransport(Corvex::Transport::EventHandler* handler, uint16_t, const char* logOption)
{
    if (Next().network != nullptr) {
        return new Corvex::MemoryTransport(*Next().network, Next().address, handler, logOption);
    }
    Corvex::WinTransport::Options options;
    options.broadcastPort = 0;
    options.bindHost = 0x7F000001;
    return new Corvex::WinTransport(handler, options, logOption);
}

struct MigrationMachine {
    explicit MigrationMachine(NetworkMutex& mutex) : manager(mutex, {}, &MakeTransport), session(&manager) {}

    // As a machine on loopback sees it: tests send to nothing but loopback.
    std::string AddressText() const { return Corvex::AddressText(&*LoopbackAddress()).c_str(); }
    Corvex::Address Address() const { return *LoopbackAddress(); }
    Corvex::shared_ptr<Corvex::Address> LoopbackAddress() const
    {
        return manager.GetTransport()->GetOwnAddressFor(Corvex::Address(0x7F000001u, 0));
    }

    Corvex::SessionManager manager;
    Corvex::Session session;
    // What GetEvent handed out, as "Type peer" ("PeerHostMigrationEvent 1>2").
    std::vector<std::string> events;
    std::vector<std::string> data; // game data received: "from:text"
};

inline std::string Describe(const Corvex::SessionEvent& event)
{
    using namespace Corvex;
    std::string text = SessionEvent::GetTypeName(event.type);
    switch (event.type) {
    case SessionEvent::kNewPeerAccepted:
        return text + " " + std::to_string(static_cast<const NewPeerAcceptedEventEx&>(event).peer.id);
    case SessionEvent::kPeerDisconnection:
        return text + " " + std::to_string(static_cast<const PeerDisconnectionEvent&>(event).peer.id);
    case SessionEvent::kPeerHostMigration: {
        const auto& migration = static_cast<const PeerHostMigrationEvent&>(event);
        return text + " " + std::to_string(migration.oldHost.id) + ">" + std::to_string(migration.newHost.id);
    }
    case SessionEvent::kConnection:
        return text + " " + std::to_string(static_cast<const ConnectionEvent&>(event).result.code);
    default: return text;
    }
}

class Fixture : public SessionHeapTest {
protected:
    static constexpr int64_t kSessionId = 0x5E55104;

    void TearDown() override
    {
        machines.clear();
        SessionHeapTest::TearDown();
    }

    // A machine on the in-memory network at 10.0.0.<index+1>, or on UDP.
    MigrationMachine& AddMachine(bool udp = false)
    {
        Next().network = udp ? nullptr : &network;
        Next().address = Corvex::Address(0x0A000001 + static_cast<uint32_t>(machines.size()), 6112);
        machines.push_back(std::make_unique<MigrationMachine>(mutex));
        MigrationMachine& machine = *machines.back();
        EXPECT_TRUE(machine.session.Initialize(nullptr));
        return machine;
    }

    // MigrationMachine 0 hosts; every other one joins it, one after the other, and
    // each join is seen through.
    void HostAndJoin(bool udp = false)
    {
        for (size_t i = 0; i < machines.size(); ++i) {
            NetworkArray<uint8_t> custom;
            custom.PushBack(static_cast<uint8_t>(i));
            if (i == 0) {
                ASSERT_TRUE(machines[0]->session.Host(kSessionId, "", custom, OwningPtr<Corvex::ILobbyRelay>()));
            } else {
                NetworkArray<Corvex::basic_string<char>> services;
                ASSERT_TRUE(machines[i]->session.Connect(kSessionId, machines[0]->AddressText().c_str(), services,
                                                         custom, OwningPtr<Corvex::ILobbyRelay>()));
            }
            const size_t joined = i + 1;
            ASSERT_TRUE(RunUntil(
                [&] {
                    for (size_t m = 0; m < joined; ++m) {
                        if (PeerCount(*machines[m]) != joined) return false;
                        if (machines[m]->session.GetState() != Corvex::Session::STATE_CONNECTED) return false;
                    }
                    return true;
                },
                5000, udp))
                << "machine " << i << " did not join";
        }
    }

    // Accepted live peers the machine holds.
    size_t PeerCount(MigrationMachine& machine)
    {
        NetworkMutex::ScopedLock lock(mutex);
        size_t count = 0;
        for (Corvex::Peer* peer : machine.session.GetPeers()) {
            if (!peer->IsPending() && !peer->IsDying()) ++count;
        }
        return count;
    }

    // One step: the clock moves on, every machine runs a pass, and every
    // owner takes its events. Over UDP the datagrams get a moment to arrive.
    void Step(uint64_t milliseconds = 20, bool udp = false)
    {
        clock.Advance(milliseconds);
        if (udp) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (beforePasses) {
            NetworkMutex::ScopedLock lock(mutex);
            beforePasses();
        }
        // A manager ticks its sessions on every other pass (by a counter all
        // managers share): two passes each tick every session once.
        for (auto& machine : machines) {
            if (machine) {
                machine->manager.Process();
                machine->manager.Process();
            }
        }
        for (auto& machine : machines) {
            if (machine && takeEvents) TakeEvents(*machine);
        }
    }

    void TakeEvents(MigrationMachine& machine)
    {
        while (OwningPtr<Corvex::SessionEvent> event = machine.session.GetEvent()) {
            machine.events.push_back(Describe(*event));
            if (event->type == Corvex::SessionEvent::kGameDataReceived) {
                const auto& data = static_cast<const Corvex::GameDataReceivedEvent&>(*event);
                machine.data.push_back(std::to_string(data.peer.id) + ":" +
                                       std::string(data.data.begin(), data.data.end()));
            }
        }
    }

    bool RunUntil(const std::function<bool()>& done, uint64_t limitMilliseconds, bool udp = false)
    {
        for (uint64_t spent = 0; spent <= limitMilliseconds; spent += 20) {
            if (done()) return true;
            Step(20, udp);
        }
        return done();
    }

    void RunFor(uint64_t milliseconds)
    {
        for (uint64_t spent = 0; spent < milliseconds; spent += 20) Step();
    }

    // The events of one kind, in order.
    static std::vector<std::string> EventsOf(const MigrationMachine& machine, const std::string& type)
    {
        std::vector<std::string> out;
        for (const std::string& event : machine.events) {
            if (event.rfind(type, 0) == 0) out.push_back(event);
        }
        return out;
    }

    Corvex::TestClock clock{10'000'000, 1'700'000'000};
    Corvex::MemoryNetwork network;
    NetworkMutex mutex;
    std::vector<std::unique_ptr<MigrationMachine>> machines;
    bool takeEvents = true;
    // Run under the mutex at the start of every step.
    std::function<void()> beforePasses;
};

} // namespace MigrationHarness
