#include "corvex/internal/session/SessionManager.h"

#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/session/BattleServerRelayMaker.h"
#include "corvex/internal/session/PartySessionLinkImpl.h"

#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/session/SessionMessages.h"
#include "corvex/internal/session/TransportWin.h"

namespace Corvex {

namespace {

// Passes of every manager of the program: the parity chooses each pass's
// second half.
std::atomic<uint32_t> g_passCounter{0};

// A session-heap object, or null when the heap has nothing.
template <typename T>
T* NewSessionObject()
{
    void* block = SessionMalloc(static_cast<uint32_t>(sizeof(T)));
    if (block == nullptr) {
        DiagnosticHook("session heap refused a manager object", int64_t(sizeof(T)));
        return nullptr;
    }
    return ::new (block) T();
}

uint32_t NowMs()
{
    return static_cast<uint32_t>(GetTimeMS());
}

// The low 32 bits of an object's address, as the log shows sessions.
uint32_t AddressTag(const void* object)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object));
}

} // namespace

void SessionManager::ThreadProxy::Run(void* argument)
{
    ThreadFunction(static_cast<SessionManager*>(argument));
}

SessionManager::SessionManager(NetworkMutex& mutex, const FindOptionFunction& findOption)
    : SessionManager(mutex, findOption, &CreateTransport)
{}

SessionManager::SessionManager(NetworkMutex& mutex, const FindOptionFunction& findOption, TransportFactory factory)
    : m_mutex(mutex)
{
    NetworkMutex::ScopedLock lock(m_mutex);

    const char* logOption = nullptr;
    if (!findOption || !findOption("-transportlog", &logOption) || logOption == nullptr) {
        logOption = "";
    }
    const char* portText = nullptr;
    uint16_t port = 0;
    if (findOption && findOption("-port", &portText) && portText != nullptr) {
        port = static_cast<uint16_t>(std::atoi(portText));
    }
    m_mainThreadTicks = findOption && findOption("-nosessionthread", nullptr);

    m_eventHandler = OwningPtr<Transport::EventHandler>(NewSessionObject<TransportEventHandler>());
    if (factory != nullptr) {
        m_transport = OwningPtr<Transport>(factory(m_eventHandler.Get(), port, logOption));
    }
    if (m_transport) {
        m_transport->SetOutgoingNotifier(&SessionManager::OnOutgoingQueued, this);
        m_receiveHandleCount = m_transport->GetReceiveHandles(m_receiveHandles, Win::SocketWait::kMaxSockets);
    }
    m_threadHolder = OwningPtr<ThreadHolder>(NewSessionObject<ThreadHolder>());

    // The wire overhead of the protocol: the peer envelope's header, an
    // empty game-data message and a proxy message for one destination.
    SessionMessage::GameDataMessage data;
    SessionMessage::ProxyMessage proxy;
    proxy.destinationPeers.PushBack(0);
    NetworkLog("SessionManager - Peer Header Size = %u bytes", SessionMessage::PeerMessage::kHeaderSize);
    NetworkLog("SessionManager - Game Data overhead = %u bytes", data.GetSize());
    NetworkLog("SessionManager - Proxy overhead = %u bytes", proxy.GetSize());

    m_stop.store(false, std::memory_order_release);
    if (m_threadHolder) {
        m_threadHolder->thread = OwningPtr<ThreadProxy>(new ThreadProxy());
        ThreadProxy* thread = m_threadHolder->thread.Get();
        if (thread != nullptr && thread->GetThreadID() == 0 && !thread->Start(this)) {
            NetworkLog("SessionManager::SessionManager - unable to start the network thread");
        }
    }
}

SessionManager::~SessionManager()
{
    NetworkLog("SessionManager::~SessionManager - uninitializing");
    m_stop.store(true, std::memory_order_release);
    ThreadProxy* thread = m_threadHolder ? m_threadHolder->thread.Get() : nullptr;
    if (thread != nullptr) {
        // A thread waiting for input sees the stop at once.
        m_wait.Wake();
        thread->RequestStop();
        thread->WaitForExit();
    }
    NetworkMutex::ScopedLock lock(m_mutex);
    m_threadHolder.Reset();
    if (m_transport) {
        m_transport->SetOutgoingNotifier(nullptr, nullptr);
        m_transport->Shutdown();
    }
    m_transport.Reset();
    m_eventHandler.Reset();
}

bool SessionManager::RegisterSession(Session* session)
{
    NetworkMutex::ScopedLock lock(m_mutex);
    NetworkLog("SessionManager::RegisterSession - Registering CX_NEW session %08x", AddressTag(session));
    for (Session* registered : m_sessions) {
        if (registered == session) {
            NetworkLog("Session is already registered");
            return false;
        }
    }
    if (session == nullptr || !m_sessions.PushBack(session)) {
        return false;
    }
    TransportHolder* holder = NewSessionObject<TransportHolder>();
    if (holder != nullptr) {
        holder->transport = m_transport.Get();
    }
    session->SetTransportHolder(OwningPtr<TransportHolder>(holder));
    return true;
}

bool SessionManager::UnregisterSession(Session* session)
{
    NetworkMutex::ScopedLock lock(m_mutex);
    NetworkLog("SessionManager::UnregisterSession - Unregistering session %08x", AddressTag(session));
    for (Session*& registered : m_sessions) {
        if (registered == session) {
            m_sessions.Erase(&registered, &registered + 1);
            return true;
        }
    }
    NetworkLog("Session was not registered");
    return true;
}

void SessionManager::ProcessRegisteredSessions()
{
    // By index, re-reading the array: a session may unregister itself (or
    // another) inside its tick; a removed session is never touched, and the
    // one that moved into the place of a session that left is still ticked.
    for (uint32_t i = 0; i < m_sessions.Count();) {
        Session* session = m_sessions[i];
        session->Process();
        if (i < m_sessions.Count() && m_sessions[i] == session) ++i;
    }
}

void SessionManager::Process()
{
    const uint32_t beforeLock = NowMs();
    NetworkMutex::ScopedLock lock(m_mutex);
    const uint32_t afterLock = NowMs();
    if (m_lastPassTime == 0) {
        m_lastPassTime = NowMs();
    }
    const uint32_t now = NowMs();
    const uint32_t gap = now - m_lastPassTime;
    if (gap > kPassGapWarningMs) {
        NetworkLog(
            "SessionManager::Process() - Warning - Time between calls was %u ms, time waiting for lock was %u ms", gap,
            afterLock - beforeLock);
    }
    m_lastPassTime = now;

    m_inPass = true;
    const uint64_t delivered = m_transport ? m_transport->GetCounters().messagesReceived : 0;
    if (m_transport) {
        m_transport->Process();
    }
    const uint32_t pass = g_passCounter.fetch_add(1, std::memory_order_relaxed);
    bool tick = (pass & 1) != 0;
    if (!tick && m_transport) {
        m_transport->ReceivePackets();
        m_transport->Idle();
        // A message this pass took from the socket (before the input pass
        // that its datagram woke could) is an event now, not a pass later.
        tick = m_transport->GetCounters().messagesReceived != delivered;
    }
    if (tick) {
        ProcessRegisteredSessions();
        // What the ticks sent (acknowledgements, answers) leaves now, not a
        // period later.
        if (m_transport) m_transport->Flush();
        m_flushHeld = false;
    }
    // Sends the main thread's pacing held leave at the latest now, whether
    // or not its frames go on.
    FlushHeldSends();
    m_inPass = false;
}

bool SessionManager::PacingHolds(PacingClock::time_point& last, PacingClock::time_point now) const
{
    const uint32_t pacing = m_pacingUs.load(std::memory_order_relaxed);
    if (pacing == 0 || !UsesMainThreadInput()) return false;
    // A clock that never ran holds nothing back.
    if (last != PacingClock::time_point{} && now - last < std::chrono::microseconds(pacing)) return true;
    last = now;
    return false;
}

void SessionManager::FlushHeldSends()
{
    if (!m_flushHeld) return;
    m_flushHeld = false;
    if (!m_transport) return;
    const bool inPass = m_inPass;
    m_inPass = true;
    m_transport->Flush();
    m_inPass = inPass;
}

bool SessionManager::HasHeldSends() const
{
    NetworkMutex::ScopedLock lock(m_mutex);
    return m_flushHeld;
}

void SessionManager::ProcessInput(uint32_t reasons, uint32_t readySockets, Transport::ReceiveMode mode)
{
    NetworkMutex::ScopedLock lock(m_mutex);
    if (!m_transport) return;
    m_inPass = true;
    if ((reasons & Win::SocketWait::kReadable) != 0) {
        const uint64_t delivered = m_transport->GetCounters().messagesReceived;
        m_transport->ReceivePackets(readySockets, mode);
        // Only a message that passed the transport's checks is worth a
        // tick: datagrams that are dropped (a flood of junk) or answered
        // inside the transport (pings, handshakes) cost no session work.
        if (m_transport->GetCounters().messagesReceived != delivered) ProcessRegisteredSessions();
    }
    m_transport->Flush();
    m_flushHeld = false;
    m_inPass = false;
}

void SessionManager::OnOutgoingQueued(void* context)
{
    auto* manager = static_cast<SessionManager*>(context);
    if (manager->m_inPass) return;
    if (manager->m_deferringThread.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
        manager->m_flushPending = true;
        return;
    }
    manager->m_wait.Wake();
}

SessionManager::DeferredSends::DeferredSends(SessionManager* manager)
{
    if (manager == nullptr) return;
    const std::thread::id self = std::this_thread::get_id();
    std::thread::id none;
    if (manager->m_deferringThread.load(std::memory_order_relaxed) == self) {
        ++manager->m_deferDepth;
    } else if (manager->m_deferringThread.compare_exchange_strong(none, self, std::memory_order_acq_rel)) {
        manager->m_deferDepth = 1;
    } else {
        return; // another thread defers its own sends
    }
    m_manager = manager;
}

SessionManager::DeferredSends::~DeferredSends()
{
    if (m_manager == nullptr || --m_manager->m_deferDepth > 0) return;
    NetworkMutex::ScopedLock lock(m_manager->m_mutex);
    m_manager->m_deferringThread.store(std::thread::id(), std::memory_order_release);
    // The lockstep messages the scope queued for relays leave with it.
    if (!m_manager->m_inPass && m_manager->TakeRelayMessageQueued()) m_manager->ProcessRelayInput();
    if (!m_manager->m_flushPending && !m_manager->m_flushHeld) return;
    m_manager->m_flushPending = false;
    if (!m_manager->m_transport) return;
    // Within the pacing interval of the last flush the sends wait for the
    // next (every path that flushes takes them along).
    if (m_manager->PacingHolds(m_manager->m_lastFlush, PacingClock::now())) {
        if (!m_manager->m_flushHeld) m_manager->m_heldFlushes.fetch_add(1, std::memory_order_relaxed);
        m_manager->m_flushHeld = true;
        return;
    }
    m_manager->m_flushHeld = false;
    // A pass of this thread's own: the flush wakes nobody.
    const bool inPass = m_manager->m_inPass;
    m_manager->m_inPass = true;
    m_manager->m_transport->Flush();
    m_manager->m_inPass = inPass;
    m_manager->m_deferredFlushes.fetch_add(1, std::memory_order_relaxed);
}

uint32_t SessionManager::GetReceiveHandles(int* handles, uint32_t capacity) const
{
    NetworkMutex::ScopedLock lock(m_mutex);
    return m_transport ? m_transport->GetReceiveHandles(handles, capacity) : 0;
}

uint32_t SessionManager::GetWaitHandles(int (&handles)[Win::SocketWait::kMaxSockets], uint32_t& transportCount) const
{
    NetworkMutex::ScopedLock lock(m_mutex);
    uint32_t count = 0;
    for (; count < m_receiveHandleCount; ++count) handles[count] = m_receiveHandles[count];
    transportCount = count;
    for (const Session* session : m_sessions) {
        if (count == Win::SocketWait::kMaxSockets) break;
        const OwningPtr<ILobbyRelay>& relay = session->GetRelay();
        const int handle = relay ? relay->GetReceiveHandle() : -1;
        if (handle >= 0) handles[count++] = handle;
    }
    return count;
}

void SessionManager::OnRelayMessageQueued()
{
    // A pass's sends leave with its ticks (each flushes its relay).
    if (m_inPass) return;
    m_relayQueued.store(true, std::memory_order_release);
    if (m_deferringThread.load(std::memory_order_relaxed) == std::this_thread::get_id()) return;
    m_wait.Wake();
}

void SessionManager::ProcessRelayInput()
{
    NetworkMutex::ScopedLock lock(m_mutex);
    m_relayQueued.store(false, std::memory_order_release);
    m_inPass = true;
    ProcessRegisteredSessions();
    if (m_transport) m_transport->Flush();
    m_flushHeld = false;
    m_inPass = false;
}

void SessionManager::NotifyEventQueued()
{
    bool waited = false;
    {
        std::lock_guard<std::mutex> lock(m_eventLock);
        ++m_eventCount;
        waited = m_eventWaiters > 0;
    }
    // Nobody waits (the main thread is busy with its frame): no system call.
    if (waited) m_eventWait.Wake();
}

uint64_t SessionManager::GetEventCount() const
{
    std::lock_guard<std::mutex> lock(m_eventLock);
    return m_eventCount;
}

bool SessionManager::WaitForEventsAfter(uint64_t seen, uint32_t maxMilliseconds)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(maxMilliseconds);
    {
        // Nothing this machine holds back may be what its peers wait for
        // while it waits for them: its held sends, and the lockstep
        // messages its sessions queued for their relays.
        NetworkMutex::ScopedLock lock(m_mutex);
        if (TakeRelayMessageQueued()) ProcessRelayInput();
        FlushHeldSends();
    }
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_eventLock);
            if (m_eventCount != seen) return true;
            // Counted before the wait: an event queued from here on wakes it.
            ++m_eventWaiters;
        }
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
        uint32_t reasons = 0;
        uint32_t ready = 0;
        // Taken again each time: a relay that reconnected reads another
        // socket.
        int handles[Win::SocketWait::kMaxSockets];
        uint32_t transportCount = 0;
        const uint32_t handleCount = GetWaitHandles(handles, transportCount);
        if (left > 0) {
            // Rounded up, so the wait does not end just short of the deadline.
            reasons = m_eventWait.Wait(handles, handleCount, static_cast<uint32_t>((left + 999) / 1000), &ready);
        }
        {
            std::lock_guard<std::mutex> lock(m_eventLock);
            --m_eventWaiters;
            if (m_eventCount != seen) return true;
        }
        if ((reasons & Win::SocketWait::kReadable) != 0 && !IsStopping()) {
            // A relay's frames: the sessions' tick reads them (and queues
            // the events they make) here, as a datagram's pass below.
            if (RelayReady(ready, transportCount)) ProcessRelayInput();
            ready = TransportReady(ready, transportCount);
            if (ready == 0) continue;
            // The datagram that the wait is for: its pass here, not after a
            // hand-off from the network thread (whichever takes the mutex
            // first reads it; the other finds the socket empty). With
            // main-thread input one datagram a socket: the wait below, or
            // the dispatch that follows an event ending it (which drains),
            // takes the rest. Without, the pass drains: the events of all
            // that waits are there for the dispatch that follows, not left
            // for the network thread to queue after it.
            ProcessInput(Win::SocketWait::kReadable, ready,
                         UsesMainThreadInput() ? Transport::ReceiveMode::OnePerSocket : Transport::ReceiveMode::Drain);
            continue;
        }
        if (left <= 0 || Clock::now() >= deadline) {
            std::lock_guard<std::mutex> lock(m_eventLock);
            return m_eventCount != seen;
        }
    }
}

void SessionManager::SetMainThreadInput(bool on)
{
    if (on) {
        m_mainThreadInput.fetch_add(1, std::memory_order_relaxed);
    } else {
        int32_t users = m_mainThreadInput.load(std::memory_order_relaxed);
        while (users > 0 && !m_mainThreadInput.compare_exchange_weak(users, users - 1, std::memory_order_relaxed)) {}
    }
    m_wait.Wake();
}

void SessionManager::OnDispatchEvents()
{
    // What came on the game socket since the last frame becomes events for
    // this dispatch, read without a look at it first: the read that finds
    // it drained costs what the look would, and nearly every frame of a
    // game brings a datagram. The other socket (the broadcast socket, where
    // LAN discovery arrives) is left to the network thread's periodic
    // passes, which read every socket (within GetPeriodMs): a look at both
    // sockets every frame to find it empty was a system call a frame for
    // datagrams that need no frame's promptness. A wait for events still
    // watches both and reads whichever it finds ready.
    if (UsesMainThreadInput()) {
        // Within the pacing interval of the last read, what came waits for
        // the next (or for a wait, which reads at once).
        const PacingClock::time_point now = PacingClock::now();
        if (PacingHolds(m_lastRead, now)) {
            m_skippedReads.fetch_add(1, std::memory_order_relaxed);
        } else {
            NetworkMutex::ScopedLock lock(m_mutex);
            // The first of the transport's receive handles is its game socket.
            constexpr uint32_t kGameSocketOnly = 1u;
            ProcessInput(Win::SocketWait::kReadable, kGameSocketOnly);
            // The pass flushed what was queued, held sends too: the next
            // deferred flush waits an interval from here, so a paced frame
            // loop makes one read and one send an interval, together.
            if (GetMainThreadPacingUs() != 0) m_lastFlush = now;
        }
    }
    // Noted before the events are taken: one queued while they are taken
    // makes the next wait return at once (perhaps to find it taken
    // already), never wait past it.
    m_dispatchedCount = GetEventCount();
}

bool SessionManager::WaitForSessionEvents(uint32_t maxMilliseconds)
{
    return WaitForEventsAfter(m_dispatchedCount, maxMilliseconds);
}

void SessionManager::WaitForInputOnMainThread(uint32_t maxMilliseconds)
{
    int handles[Win::SocketWait::kMaxSockets];
    uint32_t transportCount = 0;
    const uint32_t handleCount = GetWaitHandles(handles, transportCount);
    if (!UsesMainThreadInput() || handleCount == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(maxMilliseconds));
        return;
    }
    // What this machine holds back or queued leaves before it waits for
    // the answers to it.
    ProcessInput(0);
    uint32_t ready = 0;
    const uint32_t reasons = m_eventWait.Wait(handles, handleCount, maxMilliseconds, &ready);
    if ((reasons & Win::SocketWait::kReadable) != 0 && !IsStopping()) {
        if (RelayReady(ready, transportCount)) ProcessRelayInput();
        ready = TransportReady(ready, transportCount);
        if (ready != 0) ProcessInput(Win::SocketWait::kReadable, ready, Transport::ReceiveMode::Drain);
    }
}

void SessionManager::ProcessSessionsOnMainThread()
{
    if (!m_mainThreadTicks) {
        return;
    }
    NetworkMutex::ScopedLock lock(m_mutex);
    // Not a pass of the network thread: what the ticks send wakes it.
    ProcessRegisteredSessions();
}

namespace {

std::atomic<SessionManager::TransportFactory> g_installedFactory{nullptr};

NetworkManagerPart* MakeSessionManager(NetworkManager& manager, NetworkMutex& mutex)
{
    NetworkManager* owner = &manager;
    auto* sessions = new SessionManager(
        mutex, [owner](const char* option, const char** value) { return owner->FindOption(option, value); },
        g_installedFactory.load());
    // The channels come right after the session manager, before anything
    // of the game creates its own.
    sessions->SetMessages(OwningPtr<MessageInternal>(new MessageInternal(
        manager.GetEventDispatcher(), [owner]() { return owner->GetMatchInterface().GetSessionID(); },
        [sessions](int64_t matchId) { return sessions->FindSession(matchId); })));
    sessions->GetMessages()->SetSendFlusher(sessions);
    // The advertisement service's match relays are this layer's relays.
    if (auto* internal = dynamic_cast<NetworkManagerInternal*>(&manager)) {
        internal->GetAdvertisementService().SetBattleServerRelayMaker(MakeBattleServerRelayMaker());
        // The party's sessions are this layer's sessions.
        internal->GetPartyService().SetSessionLinkMaker(MakePartySessionLinkMaker(sessions));
        // The party made its channel before there were channels to make.
        sessions->GetMessages()->CreateChannel(WorldwidePartyService::PartyMessageChannel, true, true);
    }
    return sessions;
}

} // namespace

void SessionManager::InstallInNetworkManager()
{
    InstallInNetworkManager(&CreateTransport);
}

void SessionManager::InstallInNetworkManager(TransportFactory factory)
{
    g_installedFactory.store(factory);
    NetworkManager::SetSessionLayerMaker(&MakeSessionManager);
}

void SessionManager::UninstallFromNetworkManager()
{
    NetworkManager::SetSessionLayerMaker(nullptr);
    g_installedFactory.store(nullptr);
}

SessionManager* SessionManager::GetInstance()
{
    NetworkManager* manager = NetworkManager::Instance();
    return manager != nullptr ? dynamic_cast<SessionManager*>(manager->GetSessionLayer()) : nullptr;
}

Session* SessionManager::FindSession(int64_t sessionId) const
{
    NetworkMutex::ScopedLock lock(m_mutex);
    for (Session* session : m_sessions) {
        if (session->GetSessionID() == sessionId) return session;
    }
    return nullptr;
}

uint32_t SessionManager::GetPassCount()
{
    return g_passCounter.load(std::memory_order_relaxed);
}

void ThreadFunction(SessionManager* manager)
{
    NetworkLog("Corvex::ThreadFunction - Entering network thread function...");
    // The transport's sockets live as long as the manager's transport, which
    // outlives this thread.
    int handles[Win::SocketWait::kMaxSockets];
    // The deadline runs on the steady clock, not the online client's clock:
    // a test that stops that clock does not stop the thread.
    using Clock = std::chrono::steady_clock;
    Clock::time_point nextPass = Clock::now();
    while (!manager->IsStopping()) {
        if (NetworkManager::Instance() == nullptr) {
            // Nothing to do yet: datagrams and wake-ups wait (a wake-up is
            // left for the first wait that can act on it).
            std::this_thread::sleep_for(std::chrono::milliseconds(SessionManager::kSleepMs));
            nextPass = Clock::now();
            continue;
        }
        Clock::time_point now = Clock::now();
        if (now >= nextPass) {
            manager->Process();
            now = Clock::now();
            // The period counts from the end of the pass, as a sleep after
            // it did: a slow pass never makes passes run back to back.
            nextPass = now + std::chrono::milliseconds(manager->GetPeriodMs());
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(nextPass - now).count();
        // Rounded up, so the wait does not end just short of the deadline.
        const uint32_t timeout = static_cast<uint32_t>(left) + 1;
        // With main-thread input the sockets are the main thread's to watch.
        // Taken each time: the relays come and go with their sessions.
        uint32_t transportCount = 0;
        const uint32_t watched = manager->UsesMainThreadInput() ? 0 : manager->GetWaitHandles(handles, transportCount);
        uint32_t ready = 0;
        uint32_t reasons = manager->WaitForInput(handles, watched, timeout, &ready);
        if (!manager->IsStopping() && manager->TakeRelayMessageQueued()) manager->ProcessRelayInput();
        if ((reasons & Win::SocketWait::kReadable) != 0 && !manager->IsStopping() &&
            SessionManager::RelayReady(ready, transportCount)) {
            manager->ProcessRelayInput();
            ready = SessionManager::TransportReady(ready, transportCount);
            if (ready == 0) reasons &= ~Win::SocketWait::kReadable;
        }
        // One datagram a socket: the wait is level-triggered, so a socket
        // that holds more ends the next one at once.
        if (reasons != 0 && !manager->IsStopping()) {
            manager->ProcessInput(reasons, ready, Transport::ReceiveMode::OnePerSocket);
        }
    }
    NetworkLog("Corvex::ThreadFunction - Returning from the network thread function...");
}

} // namespace Corvex
