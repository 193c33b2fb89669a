#include "corvex/internal/session/SessionManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/session/NetworkAddress.h"
#include "corvex/internal/session/tests/SessionTestSupport.h"

using Corvex::Session;
using Corvex::SessionManager;
using Corvex::Transport;

namespace {

// A transport without sockets that counts its receive passes (each ends with
// one empty read), idle calls and datagrams sent.
class FakeTransport final : public Transport {
public:
    FakeTransport(EventHandler* handler, const char* logOption) : Transport(handler, logOption) {}
    Corvex::shared_ptr<Corvex::Address> GetOwnAddress() const override { return Corvex::MakeAddress(0x7F000001, 1); }
    void Idle() override { ++idles; }

    int receivePasses = 0;
    int idles = 0;
    int sent = 0;

protected:
    SendResult SendDatagram(const Corvex::Address&, const uint8_t*, uint32_t) override
    {
        ++sent;
        return SendResult::Sent;
    }
    int32_t ReceiveDatagram(uint8_t*, uint32_t, uint32_t&, uint16_t&) override
    {
        ++receivePasses;
        return -1;
    }
};

// What the last factory call received.
struct FactoryCall {
    Transport::EventHandler* handler = nullptr;
    uint16_t port = 0;
    std::string logOption;
    FakeTransport* transport = nullptr;
};
FactoryCall g_factoryCall;

Transport* MakeFakeTransport(Transport::EventHandler* handler, uint16_t port, const char* logOption)
{
    g_factoryCall.handler = handler;
    g_factoryCall.port = port;
    g_factoryCall.logOption = logOption;
    g_factoryCall.transport = new FakeTransport(handler, logOption);
    return g_factoryCall.transport;
}

Transport* MakeNoTransport(Transport::EventHandler*, uint16_t, const char*)
{
    return nullptr;
}

struct CountingSession final : Session {
    void Process() override
    {
        ++ticks;
        if (onTick) onTick();
    }
    int ticks = 0;
    std::function<void()> onTick;
};

// Options as the network manager's list gives them: an option and its value.
SessionManager::FindOptionFunction Options(std::map<std::string, const char*> options)
{
    return [options](const char* option, const char** value) {
        auto found = options.find(option);
        if (found == options.end()) return false;
        if (value != nullptr) *value = found->second;
        return true;
    };
}

class SessionManagerTest : public SessionHeapTest {
protected:
    NetworkMutex mutex;
};

} // namespace

TEST_F(SessionManagerTest, OptionsChooseThePortTheLogOptionAndMainThreadTicks)
{
    const struct {
        const char* name;
        std::map<std::string, const char*> options;
        uint16_t port;
        const char* logOption;
        bool mainThreadTicks;
    } cases[] = {
        {"no options", {}, 0, "", false},
        {"a port", {{"-port", "1234"}}, 1234, "", false},
        {"a port that is no number", {{"-port", "abc"}}, 0, "", false},
        {"a port past 16 bits keeps the low bits", {{"-port", "70000"}}, 4464, "", false},
        {"a port without value", {{"-port", nullptr}}, 0, "", false},
        {"the transport log", {{"-transportlog", "drops"}}, 0, "drops", false},
        {"no session thread", {{"-nosessionthread", nullptr}}, 0, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_factoryCall = FactoryCall();
        db::CaptureSink capture;
        SessionManager manager(mutex, Options(c.options), &MakeFakeTransport);
        EXPECT_EQ(g_factoryCall.port, c.port);
        EXPECT_EQ(g_factoryCall.logOption, c.logOption);
        EXPECT_NE(g_factoryCall.handler, nullptr);
        EXPECT_EQ(manager.GetTransport(), g_factoryCall.transport);
        EXPECT_EQ(manager.UsesMainThreadTicks(), c.mainThreadTicks);
        EXPECT_TRUE(Logged(capture, "SessionManager - Peer Header Size = 15 bytes"));
        EXPECT_TRUE(Logged(capture, "SessionManager - Game Data overhead = 4 bytes"));
        EXPECT_TRUE(Logged(capture, "SessionManager - Proxy overhead = 7 bytes"));
    }
}

TEST_F(SessionManagerTest, SessionsRegisterOnceInOrderAndReceiveTheTransport)
{
    SessionManager manager(mutex, Options({}), &MakeFakeTransport);
    CountingSession a, b, c, d;
    db::CaptureSink capture;
    EXPECT_TRUE(manager.RegisterSession(&a));
    EXPECT_TRUE(manager.RegisterSession(&b));
    EXPECT_TRUE(manager.RegisterSession(&c));
    EXPECT_EQ(a.GetTransport(), manager.GetTransport());
    char line[80];
    std::snprintf(line, sizeof(line), "SessionManager::RegisterSession - Registering CX_NEW session %08x",
                  static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&b)));
    EXPECT_TRUE(Logged(capture, line));

    EXPECT_FALSE(manager.RegisterSession(&a));
    EXPECT_TRUE(Logged(capture, "Session is already registered"));
    EXPECT_TRUE(manager.UnregisterSession(&b));
    EXPECT_TRUE(manager.UnregisterSession(&d));
    EXPECT_TRUE(Logged(capture, "Session was not registered"));
    const auto& sessions = manager.GetSessions();
    ASSERT_EQ(sessions.Count(), 2u);
    EXPECT_EQ(sessions[0], &a);
    EXPECT_EQ(sessions[1], &c);
    manager.UnregisterSession(&a);
    manager.UnregisterSession(&c);
}

TEST_F(SessionManagerTest, WithoutATransportSessionsGetAnEmptyHolderAndPassesSkipTheTransport)
{
    SessionManager manager(mutex, Options({}), &MakeNoTransport);
    EXPECT_EQ(manager.GetTransport(), nullptr);
    CountingSession session;
    ASSERT_TRUE(manager.RegisterSession(&session));
    EXPECT_EQ(session.GetTransport(), nullptr);
    manager.Process();
    manager.Process();
    EXPECT_EQ(session.ticks, 1);
    manager.UnregisterSession(&session);
}

TEST_F(SessionManagerTest, PassesAlternateBetweenSessionTicksAndAnExtraReceivePass)
{
    // No network manager exists, so the network thread stays idle and the
    // passes here are the only ones.
    ASSERT_EQ(Corvex::NetworkManager::Instance(), nullptr);
    SessionManager manager(mutex, Options({}), &MakeFakeTransport);
    FakeTransport& transport = *g_factoryCall.transport;
    CountingSession first, second;
    manager.RegisterSession(&first);
    manager.RegisterSession(&second);
    // The first session leaves during its tick: the second is still ticked.
    first.onTick = [&] {
        if (first.ticks == 2) manager.UnregisterSession(&first);
    };
    for (int pass = 0; pass < 4; ++pass) manager.Process();
    EXPECT_EQ(first.ticks, 2);
    EXPECT_EQ(second.ticks, 2);
    EXPECT_EQ(transport.receivePasses, 6);
    EXPECT_EQ(transport.idles, 6);
    manager.UnregisterSession(&second);
}

TEST_F(SessionManagerTest, APassLongAfterThePreviousOneWarns)
{
    Corvex::TestClock clock(5'000'000);
    SessionManager manager(mutex, Options({}), &MakeFakeTransport);
    const std::string warning = "SessionManager::Process() - Warning - Time between calls was ";
    db::CaptureSink capture;
    manager.Process(); // the first pass never warns
    clock.Advance(500);
    manager.Process();
    EXPECT_EQ(CountLogged(capture, "Time between calls was 500 ms, time waiting for lock was 0 ms"), 0u);
    clock.Advance(501);
    manager.Process();
    EXPECT_TRUE(Logged(capture, warning + "501 ms, time waiting for lock was 0 ms"));
}

TEST_F(SessionManagerTest, MainThreadTicksOnlyWithTheOption)
{
    CountingSession session;
    {
        SessionManager manager(mutex, Options({}), &MakeFakeTransport);
        manager.RegisterSession(&session);
        manager.ProcessSessionsOnMainThread();
        EXPECT_EQ(session.ticks, 0);
        manager.UnregisterSession(&session);
    }
    SessionManager manager(mutex, Options({{"-nosessionthread", nullptr}}), &MakeFakeTransport);
    manager.RegisterSession(&session);
    manager.ProcessSessionsOnMainThread();
    EXPECT_EQ(session.ticks, 1);
    manager.UnregisterSession(&session);
}

TEST_F(SessionManagerTest, DestructionSendsWhatTheTransportStillHolds)
{
    db::CaptureSink capture;
    {
        SessionManager manager(mutex, Options({}), &MakeFakeTransport);
        const uint8_t probe[3] = {0x0C, 1, 2};
        manager.GetTransport()->SendToAddress(Corvex::Address(0x7F000001, 9), probe, sizeof(probe));
        EXPECT_EQ(g_factoryCall.transport->sent, 0);
    }
    // The transport died with the manager after sending the probe: nothing
    // was left unsent.
    EXPECT_TRUE(Logged(capture, "SessionManager::~SessionManager - uninitializing"));
    EXPECT_TRUE(Logged(capture, "Transport::~Transport - shutting down transport"));
    for (const std::string& text : capture.Texts()) {
        EXPECT_EQ(text.find("Transport::~Transport was shutdown with"), std::string::npos) << text;
    }
}

TEST_F(SessionManagerTest, TheNetworkThreadIdlesUntilTheNetworkManagerExists)
{
    ASSERT_EQ(Corvex::NetworkManager::Instance(), nullptr);
    SessionManager manager(mutex, Options({}), &MakeFakeTransport);
    CountingSession session;
    manager.RegisterSession(&session);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    {
        NetworkMutex::ScopedLock lock(mutex);
        EXPECT_EQ(g_factoryCall.transport->receivePasses, 0);
        EXPECT_EQ(session.ticks, 0);
    }
    manager.UnregisterSession(&session);
}

// The network thread beside the main thread (also run under
// ThreadSanitizer): passes tick the sessions while the main thread registers,
// unregisters and ticks sessions of its own, all under the manager mutex.
class SessionManagerThreadTest : public ::testing::Test {
protected:
    void TearDown() override { Corvex::NetworkManager::Destroy(); }
};

TEST_F(SessionManagerThreadTest, TheNetworkThreadTicksSessionsBesideTheMainThread)
{
    Corvex::NetworkSettings settings;
    ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
    NetworkMutex mutex;
    db::CaptureSink capture;
    auto manager =
        std::make_unique<SessionManager>(mutex, Options({{"-nosessionthread", nullptr}}), &MakeFakeTransport);
    CountingSession ticked;
    manager->RegisterSession(&ticked);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int ticks = 0;
    int visitorTicks = 0;
    while (ticks < 5 && std::chrono::steady_clock::now() < deadline) {
        CountingSession visitor;
        manager->RegisterSession(&visitor);
        manager->ProcessSessionsOnMainThread();
        manager->UnregisterSession(&visitor);
        visitorTicks += visitor.ticks;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        NetworkMutex::ScopedLock lock(mutex);
        ticks = ticked.ticks;
    }
    EXPECT_GE(ticks, 5);
    EXPECT_GE(visitorTicks, 1);
    manager->UnregisterSession(&ticked);
    manager.reset();
    EXPECT_TRUE(Logged(capture, "Corvex::ThreadFunction - Entering network thread function..."));
    EXPECT_TRUE(Logged(capture, "Corvex::ThreadFunction - Returning from the network thread function..."));
}
