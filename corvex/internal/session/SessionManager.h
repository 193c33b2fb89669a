#pragma once
// Corvex::SessionManager: the root of the peer-session layer. It owns the
// one UDP transport that every session of the machine shares, the event
// handler given to that transport, and the network thread; it keeps the
// list of the sessions that exist (not owned: a session registers itself
// when it is initialised and unregisters itself before it dies).
//
// The network thread is the only thread of the peer sessions. Every 10 ms
// it runs one pass of Process under the manager mutex: the transport's
// periodic work on every pass, then on alternate passes either the tick of
// every registered session or an extra receive pass of the transport. The
// thread does nothing until the network manager exists
// (NetworkManager::Instance), so it may start while that is still being
// built.
//
// Options (read at construction): "-port <n>" puts the game traffic on UDP
// port n (atoi, low 16 bits; absent or not a number: 0, the transport
// chooses); "-transportlog <text>" is handed to the transport as its log
// option; "-nosessionthread" makes ProcessSessionsOnMainThread tick the
// sessions from the main thread too (the network thread still runs; both
// take the manager mutex, so the ticks never overlap).
//
// Locks: the manager mutex (recursive, shared with the network manager and
// every session) is the single lock of the session layer. Register and
// Unregister take it; the destructor must run on a thread that does not
// hold it, because the network thread may need it to finish its pass.
#include <atomic>
#include <cstdint>
#include <functional>

#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/NetworkMutex.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/Thread.h"
#include "corvex/internal/session/Session.h"
#include "corvex/internal/session/Transport.h"

namespace Corvex {

// The transport's notifications, ignored: the sessions learn about traffic
// through their peers' routes (the transport's connection listeners).
class TransportEventHandler final : public Transport::EventHandler {
public:
    void OnConnectionOpened(Transport::Connection*) override {}
    void OnConnectionUpkeep(Transport::Connection*) override {}
    void OnUnclaimedPacket(Transport::IncomingPacket*) override {}
};

class SessionManager : public NetworkManagerPart {
public:
    // The option lookup of the network manager (NetworkManager::FindOption):
    // true and the value text (may be null) when the option is present.
    using FindOptionFunction = std::function<bool(const char* option, const char** value)>;
    // Makes the transport: CreateTransport, or a stand-in in tests.
    using TransportFactory = Transport* (*)(Transport::EventHandler* handler, uint16_t port, const char* logOption);

    // How long the thread sleeps after each pass, and the gap between passes
    // above which a pass logs a warning.
    static constexpr uint32_t kSleepMs = 10;
    static constexpr uint32_t kPassGapWarningMs = 500;

    // The network thread's object: runs ThreadFunction with the manager.
    class ThreadProxy final : public Thread {
    protected:
        void Run(void* argument) override;
    };

    // `mutex` is the manager mutex and outlives the manager. Makes the event
    // handler, the transport with CreateTransport (an empty holder when that
    // gives null) and the thread, and starts the thread.
    SessionManager(NetworkMutex& mutex, const FindOptionFunction& findOption);
    // The same with another maker of the transport.
    SessionManager(NetworkMutex& mutex, const FindOptionFunction& findOption, TransportFactory factory);
    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;
    // Stops the thread (without the mutex), then shuts the transport down
    // and deletes it and the handler. Registered sessions are not touched.
    ~SessionManager() override;

    // Has every network manager made from now on build its session manager
    // (over its mutex and options, with `factory` for the transport;
    // CreateTransport without one) as its session layer. Call before
    // NetworkManager::Create.
    static void InstallInNetworkManager();
    static void InstallInNetworkManager(TransportFactory factory);
    // Network managers are made without a session manager again.
    static void UninstallFromNetworkManager();
    // The network manager's session manager; null without a network manager
    // or when it was made without one.
    static SessionManager* GetInstance();

    // False ("Session is already registered") when `session` is registered
    // already; otherwise appends it and gives it a transport holder.
    bool RegisterSession(Session* session);
    // Removes `session` keeping the order of the others ("Session was not
    // registered" when it is unknown); always true.
    bool UnregisterSession(Session* session);

    // One pass of network work; the network thread's.
    void Process();
    // With "-nosessionthread": ticks every registered session from the
    // caller's (the main) thread under the manager mutex. Without it:
    // nothing (the network thread ticks them).
    void ProcessSessionsOnMainThread();

    // Set by the destructor; the thread's loop ends when it is set.
    bool IsStopping() const { return m_stop.load(std::memory_order_acquire); }
    Transport* GetTransport() const { return m_transport.Get(); }
    NetworkMutex& GetMutex() const { return m_mutex; }
    // The registered sessions, in registration order (read under the mutex).
    const NetworkArray<Session*>& GetSessions() const { return m_sessions; }
    bool UsesMainThreadTicks() const { return m_mainThreadTicks; }
    // Passes run by every manager of the program so far: a pass ticks the
    // sessions when this count is odd as it begins.
    static uint32_t GetPassCount();

private:
    struct ThreadHolder : public SessionMemoryPool {
        OwningPtr<ThreadProxy> thread;
    };

    void ProcessRegisteredSessions();

    NetworkMutex& m_mutex;
    NetworkArray<Session*> m_sessions;
    uint32_t m_lastPassTime = 0;
    OwningPtr<ThreadHolder> m_threadHolder;
    std::atomic<bool> m_stop{false};
    OwningPtr<Transport::EventHandler> m_eventHandler;
    OwningPtr<Transport> m_transport;
    bool m_mainThreadTicks = false;
};

// The body of the network thread: a pass of `manager`'s Process whenever the
// network manager exists, then a 10 ms sleep, until the manager stops.
void ThreadFunction(SessionManager* manager);

} // namespace Corvex
