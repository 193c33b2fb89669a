#include "corvex/internal/session/SessionManager.h"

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
        thread->RequestStop();
        thread->WaitForExit();
    }
    NetworkMutex::ScopedLock lock(m_mutex);
    m_threadHolder.Reset();
    if (m_transport) {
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

    if (m_transport) {
        m_transport->Process();
    }
    const uint32_t pass = g_passCounter.fetch_add(1, std::memory_order_relaxed);
    if ((pass & 1) != 0) {
        ProcessRegisteredSessions();
    } else if (m_transport) {
        m_transport->ReceivePackets();
        m_transport->Idle();
    }
}

void SessionManager::ProcessSessionsOnMainThread()
{
    if (!m_mainThreadTicks) {
        return;
    }
    NetworkMutex::ScopedLock lock(m_mutex);
    ProcessRegisteredSessions();
}

namespace {

std::atomic<SessionManager::TransportFactory> g_installedFactory{nullptr};

NetworkManagerPart* MakeSessionManager(NetworkManager& manager, NetworkMutex& mutex)
{
    NetworkManager* owner = &manager;
    return new SessionManager(
        mutex, [owner](const char* option, const char** value) { return owner->FindOption(option, value); },
        g_installedFactory.load());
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

uint32_t SessionManager::GetPassCount()
{
    return g_passCounter.load(std::memory_order_relaxed);
}

void ThreadFunction(SessionManager* manager)
{
    NetworkLog("Corvex::ThreadFunction - Entering network thread function...");
    while (!manager->IsStopping()) {
        if (NetworkManager::Instance() != nullptr) {
            manager->Process();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(SessionManager::kSleepMs));
    }
    NetworkLog("Corvex::ThreadFunction - Returning from the network thread function...");
}

} // namespace Corvex
