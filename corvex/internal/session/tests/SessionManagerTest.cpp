#include "corvex/internal/session/SessionManager.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/session/NetworkAddress.h"
#include "corvex/internal/session/TransportWin.h"
#include "corvex/internal/session/tests/SessionHarness.h"
#include "corvex/internal/session/tests/SessionTestSupport.h"

using Corvex::Session;
using Corvex::SessionManager;
using Corvex::Transport;

namespace {

// A transport without sockets that counts its receive passes (each ends with
// one empty read), idle calls and datagrams sent; what `inbox` holds is read
// by the next receive pass, as from 127.0.0.1:9.
class FakeTransport final : public Transport {
public:
    FakeTransport(EventHandler* handler, const char* logOption) : Transport(handler, logOption) {}
    Corvex::shared_ptr<Corvex::Address> GetOwnAddress() const override { return Corvex::MakeAddress(0x7F000001, 1); }
    void Idle() override { ++idles; }

    int receivePasses = 0;
    int idles = 0;
    int sent = 0;
    std::vector<std::vector<uint8_t>> inbox;

protected:
    SendResult SendDatagram(const Corvex::Address&, const uint8_t*, uint32_t) override
    {
        ++sent;
        return SendResult::Sent;
    }
    int32_t ReceiveDatagram(uint8_t* buffer, uint32_t capacity, uint32_t& host, uint16_t& port) override
    {
        if (!inbox.empty()) {
            const std::vector<uint8_t> datagram = inbox.front();
            inbox.erase(inbox.begin());
            std::memcpy(buffer, datagram.data(), std::min<size_t>(datagram.size(), capacity));
            host = 0x7F000001;
            port = 9;
            return static_cast<int32_t>(datagram.size());
        }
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
    explicit CountingSession(SessionManager* manager = nullptr) : Session(manager) {}
    // An event for the owner, as a session queues one.
    void QueueTestEvent()
    {
        NetworkMutex::ScopedLock lock(*GetMutex());
        QueueConnectionEvent(0, "queued by the test");
    }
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

// Long enough that a wait that misses what should end it fails the test
// rather than passing late; what should end it comes at once.
constexpr uint32_t kNeverMs = 10000;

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

TEST_F(SessionManagerTest, TheMainThreadWaitsForEventsQueuedSinceItsLastDispatch)
{
    SessionManager manager(mutex, Options({}), &MakeFakeTransport);
    CountingSession session(&manager);
    // Nothing queued: the wait runs out.
    EXPECT_FALSE(manager.WaitForSessionEvents(1));

    // Queued between a dispatch and the wait: the wait does not miss it, and
    // keeps saying so until the next dispatch has seen it.
    manager.OnDispatchEvents();
    session.QueueTestEvent();
    EXPECT_TRUE(manager.WaitForSessionEvents(kNeverMs));
    EXPECT_TRUE(manager.WaitForSessionEvents(kNeverMs));
    manager.OnDispatchEvents();
    EXPECT_FALSE(manager.WaitForSessionEvents(1));

    // Queued by another thread while the main thread waits.
    manager.OnDispatchEvents();
    const uint64_t seen = manager.GetEventCount();
    std::thread network([&] { session.QueueTestEvent(); });
    EXPECT_TRUE(manager.WaitForSessionEvents(kNeverMs));
    network.join();
    EXPECT_EQ(manager.GetEventCount(), seen + 1);
    // Each counted event is one the session hands out.
    int handedOut = 0;
    while (session.GetEvent()) ++handedOut;
    EXPECT_EQ(handedOut, 2);
}

TEST_F(SessionManagerTest, APassForInputTicksTheSessionsOnlyForADeliveredMessageAndFlushes)
{
    SessionManager manager(mutex, Options({}), &MakeFakeTransport);
    FakeTransport& transport = *g_factoryCall.transport;
    CountingSession session;
    manager.RegisterSession(&session);
    // Datagrams no connection takes (junk, a message without a known pair)
    // are dropped inside the transport: no tick for them, so a flood of
    // them costs no session work.
    std::vector<uint8_t> unknownPair(2 + 16 + 2 + 1, 0);
    unknownPair[0] = Transport::kMessageType;
    unknownPair[1] = Transport::kVersion;
    unknownPair[18] = 1; // one record of one byte
    unknownPair[20] = 0x55;
    transport.inbox = {{0x01, 0x02, 0x03}, unknownPair};
    manager.ProcessInput(Win::SocketWait::kReadable);
    EXPECT_TRUE(transport.inbox.empty());
    EXPECT_EQ(transport.receivePasses, 1);
    EXPECT_EQ(transport.GetCounters().droppedUnknownType, 1u);
    EXPECT_EQ(transport.GetCounters().droppedBadTokens, 1u);
    EXPECT_EQ(session.ticks, 0);

    // A wake-up for a send: what waits goes out, nothing is read.
    const uint8_t probe[3] = {0x0C, 1, 2};
    manager.GetTransport()->SendToAddress(Corvex::Address(0x7F000001, 9), probe, sizeof(probe));
    EXPECT_EQ(transport.sent, 0);
    manager.ProcessInput(Win::SocketWait::kWoken);
    EXPECT_EQ(transport.sent, 1); // the hello that opens the probe's connection
    EXPECT_EQ(transport.receivePasses, 1);
    EXPECT_EQ(session.ticks, 0);
    manager.UnregisterSession(&session);
}

TEST_F(SessionManagerTest, SendsOutsideTheNetworkThreadsPassesWakeIt)
{
    SessionManager manager(mutex, Options({{"-nosessionthread", nullptr}}), &MakeFakeTransport);
    Transport& transport = *manager.GetTransport();
    const uint8_t probe[3] = {0x0C, 1, 2};
    auto wokenNow = [&] { return manager.WaitForInput(nullptr, 0, 0) == Win::SocketWait::kWoken; };

    // The main thread sends (the network manager does not exist, so the
    // idle network thread leaves the wake-up alone).
    transport.SendToAddress(Corvex::Address(0x7F000001, 9), probe, sizeof(probe));
    EXPECT_TRUE(wokenNow());
    EXPECT_FALSE(wokenNow()); // one wake-up, used up

    // What a pass sends leaves at its end: no wake-up.
    CountingSession session;
    manager.RegisterSession(&session);
    uint16_t port = 10;
    session.onTick = [&] { transport.SendToAddress(Corvex::Address(0x7F000001, port++), probe, sizeof(probe)); };
    manager.Process();
    manager.Process();
    EXPECT_EQ(session.ticks, 1);
    EXPECT_FALSE(wokenNow());

    // A tick on the main thread ("-nosessionthread") is no pass: its send
    // wakes the network thread.
    manager.ProcessSessionsOnMainThread();
    EXPECT_EQ(session.ticks, 2);
    EXPECT_TRUE(wokenNow());
    manager.UnregisterSession(&session);
}

TEST_F(SessionManagerTest, DeferredSendsLeaveInOneFlushOnTheSendingThreadWithoutAWakeUp)
{
    SessionManager manager(mutex, Options({}), &MakeFakeTransport);
    auto& transport = static_cast<FakeTransport&>(*manager.GetTransport());
    const uint8_t probe[3] = {0x0C, 1, 2};
    auto wokenNow = [&] { return manager.WaitForInput(nullptr, 0, 0) == Win::SocketWait::kWoken; };
    auto send = [&](uint16_t port) { transport.SendToAddress(Corvex::Address(0x7F000001, port), probe, 3); };

    {
        const SessionManager::DeferredSends outer(&manager);
        send(10);
        {
            const SessionManager::DeferredSends inner(&manager);
            send(11);
        }
        // The inner scope's end is no flush: the outer one holds the sends.
        EXPECT_EQ(transport.sent, 0);
        EXPECT_EQ(manager.GetDeferredFlushCount(), 0u);
        // Another thread's scope defers nothing of its own meanwhile; what
        // it queues behind these sends leaves with them.
        std::thread([&] {
            const SessionManager::DeferredSends other(&manager);
            NetworkMutex::ScopedLock lock(mutex);
            send(12);
        }).join();
        EXPECT_FALSE(wokenNow());
        EXPECT_EQ(transport.sent, 0);
    }
    EXPECT_EQ(transport.sent, 3) << "the outermost scope flushes all that is queued";
    EXPECT_EQ(manager.GetDeferredFlushCount(), 1u);
    EXPECT_FALSE(wokenNow());

    // A scope without sends flushes nothing; after the scopes a send wakes.
    {
        const SessionManager::DeferredSends idle(&manager);
    }
    EXPECT_EQ(manager.GetDeferredFlushCount(), 1u);
    send(13);
    EXPECT_TRUE(wokenNow());
    // A null manager's scope is nothing.
    {
        const SessionManager::DeferredSends none(nullptr);
    }
}

// While a game takes the input on the main thread, a deferring scope that
// closes within the pacing interval of the last flush leaves its sends for
// the next flush: the next scope after the interval, a wait for events, a
// pass of the network thread or a pass for input, whichever comes first.
// Without main-thread input, or without pacing, every scope flushes.
TEST_F(SessionManagerTest, PacedDeferredSendsLeaveWithTheNextFlushAWaitOrAPass)
{
    SessionManager manager(mutex, Options({}), &MakeFakeTransport);
    auto& transport = static_cast<FakeTransport&>(*manager.GetTransport());
    const uint8_t probe[3] = {0x0C, 1, 2};
    auto wokenNow = [&] { return manager.WaitForInput(nullptr, 0, 0) == Win::SocketWait::kWoken; };
    uint16_t port = 10; // a datagram a send: each to its own port
    auto deferredSend = [&] {
        const SessionManager::DeferredSends scope(&manager);
        transport.SendToAddress(Corvex::Address(0x7F000001, port++), probe, sizeof(probe));
    };
    EXPECT_EQ(manager.GetMainThreadPacingUs(), SessionManager::kMainThreadPacingUs);
    // An interval no test outlasts: only the paths that flush end a hold.
    constexpr uint32_t kHourUs = 3600u * 1000u * 1000u;
    manager.SetMainThreadPacingUs(kHourUs);

    // Without main-thread input nothing is paced.
    deferredSend();
    deferredSend();
    EXPECT_EQ(transport.sent, 2);
    EXPECT_FALSE(manager.HasHeldSends());

    manager.SetMainThreadInput(true);
    wokenNow(); // the switch's own wake-up
    deferredSend();
    EXPECT_EQ(transport.sent, 3) << "the first flush of the game leaves at once";

    using Release = std::function<void()>;
    const std::vector<std::pair<const char*, Release>> releases = {
        {"a wait for events", [&] { manager.WaitForSessionEvents(0); }},
        {"a periodic pass", [&] { manager.Process(); }},
        {"a pass for input", [&] { manager.ProcessInput(Win::SocketWait::kReadable); }},
    };
    int sent = transport.sent;
    for (const auto& [name, release] : releases) {
        SCOPED_TRACE(name);
        deferredSend();
        deferredSend();
        EXPECT_EQ(transport.sent, sent) << "held within the interval";
        EXPECT_TRUE(manager.HasHeldSends());
        EXPECT_FALSE(wokenNow()) << "a held flush wakes nobody";
        release();
        sent += 2;
        EXPECT_EQ(transport.sent, sent);
        EXPECT_FALSE(manager.HasHeldSends());
    }
    EXPECT_EQ(manager.GetHeldFlushCount(), 3u);

    // Once the interval is over, the next scope takes the held sends along,
    // even one that queued nothing itself.
    deferredSend();
    EXPECT_EQ(transport.sent, sent);
    manager.SetMainThreadPacingUs(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
        const SessionManager::DeferredSends idle(&manager);
    }
    EXPECT_EQ(transport.sent, sent + 1);

    // Without pacing every scope flushes again.
    manager.SetMainThreadPacingUs(0);
    deferredSend();
    deferredSend();
    EXPECT_EQ(transport.sent, sent + 3);
    manager.SetMainThreadInput(false);
}

TEST_F(SessionManagerTest, APeriodicPassThatDeliversGameDataTicksTheSessionsWhateverItsTurn)
{
    using SessionHarness::SessionCluster;
    SessionCluster cluster(SessionCluster::Wire::Memory);
    SessionHarness::SessionMachine& host = cluster.Add();
    SessionHarness::SessionMachine& guest = cluster.Add();
    ASSERT_TRUE(host.Host(0x5E55));
    ASSERT_TRUE(guest.Join(0x5E55, host));
    ASSERT_TRUE(cluster.PumpUntil([&] {
        return guest.State() == Session::STATE_CONNECTED && host.session->GetPeerCount() == 2 &&
               guest.session->GetPeerCount() == 2;
    }));
    cluster.Pump(2);
    host.TakenEvents();
    guest.TakenEvents();
    // Each of the two turns of the guest's periodic passes: the extra
    // receive pass and the tick.
    for (int turn = 0; turn < 2; ++turn) {
        SCOPED_TRACE(turn);
        const uint8_t tick[18] = {1, 2, 3};
        ASSERT_TRUE(host.session->SendData(0, 2, 11, tick, sizeof(tick)));
        host.manager->ProcessInput(Win::SocketWait::kWoken); // the send's wake-up: it leaves
        if (static_cast<int>(SessionManager::GetPassCount() & 1) != turn) host.manager->Process();
        guest.manager->Process();
        EXPECT_EQ(guest.TakenEvents(), std::vector<std::string>{"GameDataReceivedEvent 1"});
    }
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
    // A session heap before the network manager gives its own, so a manager
    // can be made (and its thread left idle) before the network manager.
    void SetUp() override
    {
        SetSessionMemoryAccessor(OwningPtr<Corvex::MemoryAccessor>(new Corvex::StandardMemoryAccessor));
    }
    void TearDown() override
    {
        Corvex::NetworkManager::Destroy();
        SetSessionMemoryAccessor(OwningPtr<Corvex::MemoryAccessor>());
    }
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

TEST_F(SessionManagerThreadTest, ANetworkThreadWaitingForItsPeriodEndsAtOnceWithItsManager)
{
    NetworkMutex mutex;
    db::CaptureSink capture;
    auto manager = std::make_unique<SessionManager>(mutex, Options({}), &MakeFakeTransport);
    // A period far past the test: only the stop's wake-up ends the wait.
    manager->SetPeriodMs(600000);
    const uint32_t passes = SessionManager::GetPassCount();
    Corvex::NetworkSettings settings;
    ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
    // The first periodic pass comes at once; the thread then waits.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (SessionManager::GetPassCount() == passes && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(SessionManager::GetPassCount(), passes + 1);
    manager.reset();
    EXPECT_TRUE(Logged(capture, "Corvex::ThreadFunction - Returning from the network thread function..."));
    for (const std::string& text : capture.Texts()) {
        EXPECT_EQ(text.find("has not ended after"), std::string::npos) << text;
    }
}

namespace {

Transport* MakeLoopbackTransport(Transport::EventHandler* handler, uint16_t, const char* logOption)
{
    Corvex::WinTransport::Options options;
    options.broadcastPort = 0;
    options.bindHost = 0x7F000001;
    return new Corvex::WinTransport(handler, options, logOption);
}

// Waits (at most kNeverMs for each event) until `machine`'s session hands
// out game data, and returns the events it handed out, as texts.
std::vector<std::string> AwaitGameData(SessionHarness::SessionMachine& machine)
{
    std::vector<std::string> events;
    for (;;) {
        machine.manager->OnDispatchEvents();
        while (OwningPtr<Corvex::SessionEvent> event = machine.session->GetEvent()) {
            events.push_back(SessionHarness::Describe(*event));
            if (event->type == Corvex::SessionEvent::kGameDataReceived) return events;
        }
        if (!machine.manager->WaitForSessionEvents(kNeverMs)) return events;
    }
}

// Runs both machines' passes on this thread until the guest's join of the
// host's session is done on both sides (at most 10 s).
void ConnectOnThisThread(SessionHarness::SessionMachine& host, SessionHarness::SessionMachine& guest)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(guest.State() == Session::STATE_CONNECTED && host.session->GetPeerCount() == 2 &&
             guest.session->GetPeerCount() == 2) &&
           std::chrono::steady_clock::now() < deadline) {
        host.Pass();
        host.TakeEvents();
        guest.Pass();
        guest.TakeEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Two machines on loopback, the guest joined to the host's session on the
// test's thread, without a network manager: their network threads idle, so
// only the test's passes, waits and dispatches move anything.
struct JoinedOnThisThread {
    explicit JoinedOnThisThread(int64_t sessionId)
    {
        if (!host.initialized || !guest.initialized || !host.Host(sessionId) || !guest.Join(sessionId, host)) return;
        ConnectOnThisThread(host, guest);
        host.TakeEvents();
        guest.TakeEvents();
        joined = guest.State() == Session::STATE_CONNECTED;
    }
    SessionHarness::SessionMachine host{0, &MakeLoopbackTransport};
    SessionHarness::SessionMachine guest{0, &MakeLoopbackTransport};
    bool joined = false;
};

} // namespace

TEST_F(SessionManagerThreadTest, GameDataBecomesAnEventOnArrivalWithoutAPeriodicPass)
{
    using SessionHarness::SessionMachine;
    db::CaptureSink capture;
    SessionMachine host(0, &MakeLoopbackTransport);
    SessionMachine guest(0, &MakeLoopbackTransport);
    ASSERT_TRUE(host.initialized && guest.initialized);
    // The join runs on this thread's passes (no network manager yet: the
    // network threads idle).
    ASSERT_TRUE(host.Host(0x5E55));
    ASSERT_TRUE(guest.Join(0x5E55, host));
    ConnectOnThisThread(host, guest);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    ASSERT_EQ(guest.State(), Session::STATE_CONNECTED);
    ASSERT_EQ(host.session->GetPeerCount(), 2u);

    // From here the network threads run, with periods far past the test:
    // after their first periodic pass only input makes them work.
    host.manager->SetPeriodMs(600000);
    guest.manager->SetPeriodMs(600000);
    const uint32_t before = SessionManager::GetPassCount();
    Corvex::NetworkSettings settings;
    ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
    while (SessionManager::GetPassCount() - before < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(SessionManager::GetPassCount() - before, 2u);
    host.TakeEvents();
    guest.TakeEvents();

    // The send wakes the host's thread, which flushes it; the datagram
    // wakes the guest's, whose pass makes it an event; the answer goes the
    // same way back.
    const uint8_t tick[18] = {1, 2, 3};
    ASSERT_TRUE(host.session->SendData(0, 2, 11, tick, sizeof(tick)));
    EXPECT_EQ(AwaitGameData(guest), std::vector<std::string>{"GameDataReceivedEvent 1"});
    ASSERT_TRUE(guest.session->SendData(0, 1, 11, tick, sizeof(tick)));
    EXPECT_EQ(AwaitGameData(host), std::vector<std::string>{"GameDataReceivedEvent 2"});
    EXPECT_EQ(SessionManager::GetPassCount() - before, 2u) << "a periodic pass carried the data";
}

TEST_F(SessionManagerThreadTest, AThreadWaitingForEventsTakesTheDatagramItselfWithoutTheNetworkThread)
{
    JoinedOnThisThread machines(0x5E56);
    ASSERT_TRUE(machines.joined);
    auto& [host, guest, joined] = machines;

    // The host's send leaves in its own pass; the guest's wait reads the
    // datagram and ticks its session, and the event ends the wait.
    const uint8_t tick[18] = {4, 5, 6};
    ASSERT_TRUE(host.session->SendData(0, 2, 11, tick, sizeof(tick)));
    host.manager->ProcessInput(0);
    EXPECT_EQ(AwaitGameData(guest), std::vector<std::string>{"GameDataReceivedEvent 1"});
    // With nothing more on the way the wait runs out.
    guest.manager->OnDispatchEvents();
    EXPECT_FALSE(guest.manager->WaitForSessionEvents(5));
}

// A burst of datagrams, more than the passes of one datagram a wake before
// a drain: the waits that read them (the waiting thread's with and without
// main-thread input, then the network thread's beside it) deliver every
// message, none left on the socket while the waits block.
TEST_F(SessionManagerThreadTest, ABurstIsDeliveredWholeByThePassesOfTheWaits)
{
    JoinedOnThisThread machines(0x5E58);
    ASSERT_TRUE(machines.joined);
    SessionHarness::SessionMachine& host = machines.host;
    SessionHarness::SessionMachine& guest = machines.guest;
    constexpr uint32_t kBurst = Transport::kSingleDatagramPassesBeforeDrain + 4;
    const uint8_t tick[18] = {3, 1, 4};
    auto sendBurst = [&] {
        for (uint32_t i = 0; i < kBurst; ++i) {
            EXPECT_TRUE(host.session->SendData(0, 2, 11, tick, sizeof(tick)));
            host.manager->ProcessInput(0); // a datagram each
        }
    };
    auto awaitBurst = [&] {
        uint32_t delivered = 0;
        for (uint32_t wait = 0; wait < 4 * kBurst && delivered < kBurst; ++wait) {
            for (const std::string& event : AwaitGameData(guest)) {
                if (event == "GameDataReceivedEvent 1") ++delivered;
            }
        }
        return delivered;
    };
    for (const bool mainThreadInput : {false, true}) {
        SCOPED_TRACE(mainThreadInput ? "main-thread input" : "the network thread's input");
        guest.manager->SetMainThreadInput(mainThreadInput);
        sendBurst();
        EXPECT_EQ(awaitBurst(), kBurst) << "the waiting thread's passes and the dispatches";
    }
    guest.manager->SetMainThreadInput(false);

    // Now the network threads run too (periods far past the test).
    host.manager->SetPeriodMs(600000);
    guest.manager->SetPeriodMs(600000);
    Corvex::NetworkSettings settings;
    ASSERT_NE(Corvex::NetworkManager::Create(settings, 0, nullptr), nullptr);
    sendBurst();
    EXPECT_EQ(awaitBurst(), kBurst) << "the network thread's passes beside the waiting thread's";
    guest.manager->OnDispatchEvents();
    EXPECT_FALSE(guest.manager->WaitForSessionEvents(5));
}

namespace {

// Two distinct loopback UDP ports free right now (the system's picks,
// released again); 0 where none could be had.
void FreeUdpPorts(uint16_t& first, uint16_t& second)
{
    int fds[2];
    uint16_t ports[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        fds[i] = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(0x7F000001);
        socklen_t size = sizeof(address);
        if (::bind(fds[i], reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            ::getsockname(fds[i], reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            ports[i] = ntohs(address.sin_port);
        }
    }
    for (const int fd : fds) ::close(fd);
    first = ports[0];
    second = ports[1];
}

uint16_t g_gamePort = 0;
uint16_t g_broadcastPort = 0;

// A game socket on 127.0.0.1:g_gamePort beside a broadcast socket on
// g_broadcastPort.
Transport* MakeTransportWithBroadcastSocket(Transport::EventHandler* handler, uint16_t, const char* logOption)
{
    Corvex::WinTransport::Options options;
    options.gamePort = g_gamePort;
    options.broadcastPort = g_broadcastPort;
    options.bindHost = 0x7F000001;
    return new Corvex::WinTransport(handler, options, logOption);
}

} // namespace

// With main-thread input a frame's dispatch reads only the game socket; a
// datagram on the broadcast socket (LAN discovery) is taken by the next
// periodic pass, or by a wait for events that finds it ready.
TEST_F(SessionManagerThreadTest, WithMainThreadInputTheBroadcastSocketIsReadByThePeriodicPassOrAWait)
{
    FreeUdpPorts(g_gamePort, g_broadcastPort);
    ASSERT_NE(g_gamePort, 0);
    ASSERT_NE(g_broadcastPort, 0);
    NetworkMutex mutex;
    SessionManager manager(mutex, Options({}), &MakeTransportWithBroadcastSocket);
    auto* transport = static_cast<Corvex::WinTransport*>(manager.GetTransport());
    ASSERT_NE(transport, nullptr);
    ASSERT_TRUE(transport->HasBroadcastSocket());
    ASSERT_EQ(transport->GetGamePort(), g_gamePort);
    manager.SetMainThreadInput(true);
    // Every dispatch reads here, however soon after the last one.
    manager.SetMainThreadPacingUs(0);

    const int outside = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(outside, 0);
    auto sendTo = [&](uint16_t port) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(0x7F000001);
        to.sin_port = htons(port);
        const uint8_t junk[3] = {0xEE, 1, 2}; // of no known type: counted and dropped
        EXPECT_EQ(::sendto(outside, junk, sizeof(junk), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)), 3);
    };
    auto received = [&] { return transport->GetCounters().datagramsReceived; };

    for (const bool byWait : {false, true}) {
        SCOPED_TRACE(byWait ? "a wait" : "the periodic pass");
        const uint64_t before = received();
        sendTo(g_broadcastPort);
        sendTo(transport->GetGamePort());
        sendTo(transport->GetGamePort());
        // Loopback delivers inside the send, so both sockets hold theirs now.
        manager.OnDispatchEvents();
        EXPECT_EQ(received(), before + 2) << "the dispatch drains the game socket only";
        if (byWait) {
            // A dropped datagram queues no event: the wait reads it, then
            // runs to its end with nothing more on the sockets.
            EXPECT_FALSE(manager.WaitForSessionEvents(50));
        } else {
            manager.Process();
        }
        EXPECT_EQ(received(), before + 3) << "the broadcast socket's datagram";
    }
    ::close(outside);
}

TEST_F(SessionManagerThreadTest, WithMainThreadInputADispatchTakesWhatArrivedSinceTheLastFrame)
{
    // Only the dispatch can take the datagram.
    JoinedOnThisThread machines(0x5E57);
    ASSERT_TRUE(machines.joined);
    auto& [host, guest, joined] = machines;

    const uint8_t tick[18] = {7, 8, 9};
    for (const bool mainThreadInput : {false, true}) {
        SCOPED_TRACE(mainThreadInput ? "main-thread input" : "the network thread's input");
        guest.manager->SetMainThreadInput(mainThreadInput);
        EXPECT_EQ(guest.manager->UsesMainThreadInput(), mainThreadInput);
        ASSERT_TRUE(host.session->SendData(0, 2, 11, tick, sizeof(tick)));
        host.manager->ProcessInput(0);
        guest.manager->OnDispatchEvents();
        std::vector<std::string> events;
        while (OwningPtr<Corvex::SessionEvent> event = guest.session->GetEvent())
            events.push_back(SessionHarness::Describe(*event));
        if (mainThreadInput) {
            // This one and the one the other round left on the socket.
            EXPECT_EQ(events, (std::vector<std::string>{"GameDataReceivedEvent 1", "GameDataReceivedEvent 1"}));
        } else {
            EXPECT_TRUE(events.empty());
        }
    }
    // Two ons need two offs; an off too many changes nothing.
    guest.manager->SetMainThreadInput(true);
    guest.manager->SetMainThreadInput(false);
    EXPECT_TRUE(guest.manager->UsesMainThreadInput());
    guest.manager->SetMainThreadInput(false);
    guest.manager->SetMainThreadInput(false);
    EXPECT_FALSE(guest.manager->UsesMainThreadInput());
    guest.manager->SetMainThreadInput(true);
    EXPECT_TRUE(guest.manager->UsesMainThreadInput());
    guest.manager->SetMainThreadInput(false);
}

// Paced main-thread input: a dispatch within the interval of the last read
// leaves the socket alone, yet the data that a frame waits for ends the wait
// at once (the wait reads it), and the next dispatch after the interval
// takes the rest.
TEST_F(SessionManagerThreadTest, APacedDispatchLeavesTheSocketToTheWaitOrTheNextDispatch)
{
    JoinedOnThisThread machines(0x5E59);
    ASSERT_TRUE(machines.joined);
    SessionHarness::SessionMachine& host = machines.host;
    SessionHarness::SessionMachine& guest = machines.guest;
    constexpr uint32_t kHourUs = 3600u * 1000u * 1000u;
    guest.manager->SetMainThreadPacingUs(kHourUs);
    guest.manager->SetMainThreadInput(true);
    auto events = [&] {
        std::vector<std::string> texts;
        while (OwningPtr<Corvex::SessionEvent> event = guest.session->GetEvent())
            texts.push_back(SessionHarness::Describe(*event));
        return texts;
    };
    const uint8_t tick[18] = {1, 2, 3};
    auto hostSends = [&] {
        ASSERT_TRUE(host.session->SendData(0, 2, 11, tick, sizeof(tick)));
        host.manager->ProcessInput(0);
    };

    guest.manager->OnDispatchEvents(); // the game's first read
    events();
    hostSends();
    const uint64_t skipped = guest.manager->GetSkippedReadCount();
    guest.manager->OnDispatchEvents();
    EXPECT_EQ(guest.manager->GetSkippedReadCount(), skipped + 1);
    EXPECT_TRUE(events().empty()) << "within the interval the dispatch does not read";
    EXPECT_TRUE(guest.manager->WaitForSessionEvents(kNeverMs)) << "the wait reads what is there";
    EXPECT_EQ(events(), std::vector<std::string>{"GameDataReceivedEvent 1"});

    hostSends();
    guest.manager->SetMainThreadPacingUs(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    guest.manager->OnDispatchEvents();
    EXPECT_EQ(events(), std::vector<std::string>{"GameDataReceivedEvent 1"}) << "after the interval it reads";
    guest.manager->SetMainThreadInput(false);
}

TEST_F(SessionManagerThreadTest, TheNetworkManagersWaitForSessionEventsIsTheSessionManagers)
{
    SessionManager::InstallInNetworkManager(&MakeFakeTransport);
    Corvex::NetworkSettings settings;
    Corvex::NetworkManager* network = Corvex::NetworkManager::Create(settings, 0, nullptr);
    SessionManager::UninstallFromNetworkManager();
    ASSERT_NE(network, nullptr);
    ASSERT_NE(SessionManager::GetInstance(), nullptr);
    CountingSession session(SessionManager::GetInstance());
    session.QueueTestEvent();
    // Queued before the first dispatch: not missed.
    EXPECT_TRUE(network->WaitForSessionEvents(kNeverMs));
    network->DispatchEvents();
    EXPECT_FALSE(network->WaitForSessionEvents(1));
    std::thread other([&] { session.QueueTestEvent(); });
    EXPECT_TRUE(network->WaitForSessionEvents(kNeverMs));
    other.join();
    network->DispatchEvents();
    EXPECT_FALSE(network->WaitForSessionEvents(1));
}
