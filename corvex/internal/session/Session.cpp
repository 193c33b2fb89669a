#include "corvex/internal/session/Session.h"

#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkMutex.h"
#include "corvex/internal/session/SessionManager.h"

namespace Corvex {

Session::Session(SessionManager* manager) : m_manager(manager) {}

Session::~Session() {}

void Session::Process() {}

void Session::OnRelayPacket(const shared_ptr<Packet>& packet)
{
    HandleRelayPacket(packet);
}

bool Session::HandleRelayPacket(const shared_ptr<Packet>&)
{
    return false;
}

bool Session::UsesRelay()
{
    return m_relay && m_relay->CarriesGameData();
}

} // namespace Corvex

namespace Corvex {

uint8_t Session::GetLocalPeerID()
{
    NetworkMutex::ScopedLock lock(*GetMutex());
    return m_localPeer != nullptr ? m_localPeer->GetId() : 0;
}

void Session::QueueEvent(SessionEvent* event)
{
    if (event != nullptr && !m_events.PushBack(event)) delete event;
}

} // namespace Corvex

namespace Corvex {

NetworkMutex* Session::GetMutex() const
{
    static NetworkMutex s_unregistered;
    return m_manager != nullptr ? &m_manager->GetMutex() : &s_unregistered;
}

} // namespace Corvex
