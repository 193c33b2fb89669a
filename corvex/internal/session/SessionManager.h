#pragma once
// Corvex::SessionManager: the root of the peer-session layer. It owns the
// one UDP transport that every session of the machine shares, the event
// handler given to that transport, and the network thread; it keeps the
// list of the sessions that exist (not owned: a session registers itself
// when it is initialised and unregisters itself before it dies).
//
// The network thread is the only thread of the peer sessions. It waits
// (Win::SocketWait) for a datagram on the transport's sockets, a wake-up,
// or the periodic deadline, whichever comes first, and works under the
// manager mutex:
// - at the deadline (kSleepMs after the end of the last one, however many
//   other passes ran in between), one pass of Process: the transport's
//   periodic work, then on alternate passes either the tick of every
//   registered session or an extra receive pass of the transport (followed
//   by the tick too when the pass delivered a message); a tick is followed
//   by a flush;
// - on a datagram, at once, a pass of ProcessInput: a receive pass of one
//   datagram from each readable socket (the next wait returns at once
//   while more are there, so a burst is read a datagram a wake), the
//   tick of every session when the transport delivered a message (so
//   received game data is an event for the main thread within the pass),
//   and a flush of what the tick sent;
// - on a wake-up (something was queued on the transport outside the
//   network thread's passes: the main thread sent), at once, a flush.
// A thread that sends inside a DeferredSends scope wakes nobody: what it
// queued leaves with one flush on that thread when its outermost scope
// closes (the message channels' sends and the match service's pump use
// one), so a frame's sends cost their datagrams and no thread hand-off.
// The thread does nothing until the network manager exists
// (NetworkManager::Instance), so it may start while that is still being
// built.
//
// Events for the main thread: every event a session queues counts one
// (NotifyEventQueued). WaitForSessionEvents lets the main thread sleep until
// one was queued after its last DispatchEvents (OnDispatchEvents notes the
// count), instead of spinning frames while a lockstep frame waits. The
// waiting thread watches the transport's sockets itself and runs the pass
// for input when a datagram comes, so the data that ends a lockstep wait
// wakes the waiter at once rather than the network thread first and the
// waiter after it; an event wakes the waiter only while it waits.
//
// Main-thread input (SetMainThreadInput, while a lockstep game runs): the
// main thread takes the sockets' input itself, in a pass for input at the
// start of every DispatchEvents (which drains them) and while it waits for
// events (a datagram a socket a wake), and the network thread leaves the
// sockets out of its wait (its periodic passes still receive). A game consumes what arrives once a frame anyway; so no
// thread is woken for a datagram while the main thread runs its frames,
// and the manager mutex is not fought over by a pass per datagram.
// Paced meanwhile (SetMainThreadPacingUs): the main thread's sockets are
// read at DispatchEvents, and its deferred sends flushed, at most once a
// pacing interval each. A game whose frames run far faster than its ticks
// (no vertical sync, a fixed step) would otherwise make a send and a read
// every frame, each a system call that costs more than the frame's network
// work; the interval is well below a frame at any screen rate, so a game at
// a screen's pace reads and sends every frame as before. Held sends leave
// with the next flush after the interval, before the main thread waits for
// events (a machine that waits never withholds what its peers wait for),
// and at the network thread's next pass whatever the main thread does.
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
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "Engine/Win/SocketWait.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/NetworkMutex.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/Thread.h"
#include "corvex/internal/session/MessageInternal.h"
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

    // The period of the periodic passes, and the gap between passes above
    // which a pass logs a warning.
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

    // One periodic pass of network work; the network thread's.
    void Process();
    // What ended a wait of the network thread or of a waiter for events
    // (Win::SocketWait bits): a pass for input, run at once. kReadable: a
    // receive pass (of the sockets set in `readySockets`, as the wait found
    // them, in the order of GetReceiveHandles), then the sessions' tick when
    // a message was delivered; always: a flush of the transport. A caller
    // that waits on the sockets again right after passes
    // Transport::ReceiveMode::OnePerSocket: what it leaves there ends that
    // wait at once.
    void ProcessInput(uint32_t reasons, uint32_t readySockets = Transport::kEverySocket,
                      Transport::ReceiveMode mode = Transport::ReceiveMode::Drain);
    // Ends the network thread's wait now (any thread; never blocks).
    void WakeNetworkThread() { m_wait.Wake(); }

    // While an object lives, what its thread queues on the transport wakes
    // no thread; the outermost scope of the thread flushes it (under the
    // manager mutex) as it closes. Only one thread defers at a time: a
    // scope opened on another thread meanwhile changes nothing.
    class DeferredSends {
    public:
        explicit DeferredSends(SessionManager* manager);
        ~DeferredSends();
        DeferredSends(const DeferredSends&) = delete;
        DeferredSends& operator=(const DeferredSends&) = delete;

    private:
        SessionManager* m_manager = nullptr; // null: this scope defers nothing
    };
    // Flushes made as deferring scopes closed (each one for what they queued).
    uint64_t GetDeferredFlushCount() const { return m_deferredFlushes.load(std::memory_order_relaxed); }
    // The period of the network thread's periodic passes (kSleepMs unless
    // changed; tests lengthen it to show that nothing waits for it). At
    // least 1.
    void SetPeriodMs(uint32_t periodMs) { m_periodMs.store(periodMs > 0 ? periodMs : 1, std::memory_order_relaxed); }
    uint32_t GetPeriodMs() const { return m_periodMs.load(std::memory_order_relaxed); }
    // The main-thread pacing interval (above) in microseconds: at most one
    // read at DispatchEvents and one flush of deferred sends an interval,
    // while main-thread input is on. 0 turns it off (every dispatch reads,
    // every deferring scope flushes).
    static constexpr uint32_t kMainThreadPacingUs = 500;
    void SetMainThreadPacingUs(uint32_t us) { m_pacingUs.store(us, std::memory_order_relaxed); }
    uint32_t GetMainThreadPacingUs() const { return m_pacingUs.load(std::memory_order_relaxed); }
    // Deferred flushes held back by the pacing so far, and dispatch reads
    // it left out.
    uint64_t GetHeldFlushCount() const { return m_heldFlushes.load(std::memory_order_relaxed); }
    uint64_t GetSkippedReadCount() const { return m_skippedReads.load(std::memory_order_relaxed); }
    // Whether sends are held back now, waiting for the next flush (takes
    // the mutex).
    bool HasHeldSends() const;
    // The sockets the network thread waits on (GetReceiveHandles of the
    // transport); takes the mutex.
    uint32_t GetReceiveHandles(int* handles, uint32_t capacity) const;
    // What a wait for the sessions' input watches: the transport's sockets
    // (the first `transportCount`), then the sockets of the registered
    // sessions' relays, kMaxSockets at most; takes the mutex. A relay's
    // frames would otherwise be read only by the network thread's periodic
    // ticks (every other pass), and a lockstep game through the relay would
    // wait up to two periods for each of its ticks.
    uint32_t GetWaitHandles(int (&handles)[Win::SocketWait::kMaxSockets], uint32_t& transportCount) const;
    // A relay's socket has something to read: a tick of every session
    // (each reads its relay) and a flush of what the ticks sent.
    void ProcessRelayInput();
    // A session queued a message for its relay outside a pass (under the
    // mutex): a lockstep message for the relay's queue, or a peer's message
    // the relay holds until it writes. Both leave only in the session's
    // tick; rather than wait for the network thread's next periodic one (up
    // to two periods away, and every machine's lockstep tick waits for the
    // message), the sessions are ticked at the closing of the sending
    // thread's DeferredSends scope, else by the network thread woken now,
    // and in any case before a wait for events.
    void OnRelayMessageQueued();
    // Whether a session queued one since the last tick for it (and forgets it).
    bool TakeRelayMessageQueued() { return m_relayQueued.exchange(false, std::memory_order_acq_rel); }
    // The ready bits of a wait over GetWaitHandles: the transport's part,
    // and whether a relay's socket was among them.
    static uint32_t TransportReady(uint32_t ready, uint32_t transportCount)
    {
        return transportCount >= 32 ? ready : ready & ((1u << transportCount) - 1u);
    }
    static bool RelayReady(uint32_t ready, uint32_t transportCount)
    {
        return transportCount < 32 && (ready >> transportCount) != 0;
    }
    // The network thread's wait (ThreadFunction).
    uint32_t WaitForInput(const int* handles, uint32_t count, uint32_t timeoutMs, uint32_t* ready = nullptr)
    {
        return m_wait.Wait(handles, count, timeoutMs, ready);
    }

    // --- events for the main thread (any thread; no manager mutex needed)
    // A session queued an event: counts it and wakes WaitForEventsAfter.
    void NotifyEventQueued();
    // Events queued so far.
    uint64_t GetEventCount() const;
    // Waits until more than `seen` events were queued (true, at once when
    // that is so already) or `maxMilliseconds` pass (false); meanwhile a
    // datagram on the transport's sockets gets its pass for input on the
    // waiting thread.
    bool WaitForEventsAfter(uint64_t seen, uint32_t maxMilliseconds);
    // Notes the event count as the main thread starts taking events; with
    // main-thread input, after a pass for input.
    void OnDispatchEvents() override;
    // Main-thread input on or off (any thread; the network thread's wait
    // ends at once so that it watches, or stops watching, the sockets).
    // Counted: it stays on until every on has had its off.
    void SetMainThreadInput(bool on);
    bool UsesMainThreadInput() const { return m_mainThreadInput.load(std::memory_order_relaxed) > 0; }
    // True as soon as an event was queued since the last OnDispatchEvents
    // (or ever, before the first), false when none came within the time.
    bool WaitForSessionEvents(uint32_t maxMilliseconds) override;
    // A wait of the main thread for what comes as no event (the
    // acknowledgements a leave waits for), `maxMilliseconds` at most. With
    // main-thread input the network thread does not watch the sockets, so
    // the waiter does: it flushes what is queued, waits for a datagram and
    // runs its pass for input at once (what the sessions answer leaves with
    // it), instead of leaving it for the network thread's next periodic
    // pass. Without main-thread input: a plain sleep, the network thread
    // takes the input. Not with the manager mutex held (it would lock the
    // network thread out meanwhile).
    void WaitForInputOnMainThread(uint32_t maxMilliseconds);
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
    // The message channels; the network manager's session layer is made
    // with them (the network manager's message accessor reaches them).
    // Null for a manager made without.
    void SetMessages(OwningPtr<MessageInternal> messages) { m_messages = std::move(messages); }
    MessageInternal* GetMessages() const { return m_messages.Get(); }
    MessageInterface* GetMessageInterface() override { return m_messages.Get(); }
    // The registered session with this id, or null (takes the mutex).
    Session* FindSession(int64_t sessionId) const;
    // Passes run by every manager of the program so far: a pass ticks the
    // sessions when this count is odd as it begins.
    static uint32_t GetPassCount();

private:
    struct ThreadHolder : public SessionMemoryPool {
        OwningPtr<ThreadProxy> thread;
    };

    void ProcessRegisteredSessions();
    using PacingClock = std::chrono::steady_clock;
    // Whether the pacing holds back something due now that last ran at
    // `last` (and notes `now` in it when not).
    bool PacingHolds(PacingClock::time_point& last, PacingClock::time_point now) const;
    // Flushes sends the pacing held back; under the manager mutex.
    void FlushHeldSends();
    // The transport's notifier: wakes the network thread unless it is in a
    // pass (which flushes at its end anyway).
    static void OnOutgoingQueued(void* manager);

    NetworkMutex& m_mutex;
    // --- the event-driven network thread
    Win::SocketWait m_wait;
    std::atomic<uint32_t> m_periodMs{kSleepMs};
    bool m_inPass = false; // under the manager mutex
    std::atomic<bool> m_relayQueued{false};
    // The thread whose sends are deferred (none: no-one's), the depth of its
    // scopes (its own), and whether it queued something (under the mutex).
    std::atomic<std::thread::id> m_deferringThread{};
    uint32_t m_deferDepth = 0;
    bool m_flushPending = false;
    std::atomic<uint64_t> m_deferredFlushes{0};
    // The pacing of the main thread's reads and flushes (above).
    std::atomic<uint32_t> m_pacingUs{kMainThreadPacingUs};
    bool m_flushHeld = false;              // under the mutex
    PacingClock::time_point m_lastFlush{}; // under the mutex
    PacingClock::time_point m_lastRead{};  // the main thread's
    std::atomic<uint64_t> m_heldFlushes{0};
    std::atomic<uint64_t> m_skippedReads{0};
    mutable std::mutex m_eventLock;
    Win::SocketWait m_eventWait; // a waiter for events watches it and the sockets
    uint64_t m_eventCount = 0;   // under m_eventLock
    uint32_t m_eventWaiters = 0; // under m_eventLock
    // The transport's sockets, noted as it is made (they live as long).
    int m_receiveHandles[Win::SocketWait::kMaxSockets] = {};
    uint32_t m_receiveHandleCount = 0;
    uint64_t m_dispatchedCount = 0; // the main thread's
    NetworkArray<Session*> m_sessions;
    uint32_t m_lastPassTime = 0;
    OwningPtr<ThreadHolder> m_threadHolder;
    std::atomic<bool> m_stop{false};
    std::atomic<int32_t> m_mainThreadInput{0}; // the ons not yet turned off
    OwningPtr<Transport::EventHandler> m_eventHandler;
    OwningPtr<Transport> m_transport;
    bool m_mainThreadTicks = false;
    OwningPtr<MessageInternal> m_messages;
};

// The body of the network thread: until the manager stops, waits for input
// or the periodic deadline and runs the pass it calls for (above), once the
// network manager exists.
void ThreadFunction(SessionManager* manager);

} // namespace Corvex
