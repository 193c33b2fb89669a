/*
 * Reads the reconnection settings once, at construction; the begin and complete setters test that
 * stored flag and ignore their callback when it is off.
 */
#include "corvex/internal/session/Relay.h"

#include "corvex/internal/core/NetworkManager.h"

namespace Corvex {

ILobbyRelay::ILobbyRelay()
    : m_reconnectionsEnabled(AccountHelper::GetClientSettingInt("CX_EnableReconnections", 1) != 0),
      m_reconnectMS(AccountHelper::GetClientSettingInt("CX_ClientReconnectMS", 15000))
{}

void ILobbyRelay::SetReconnectBeginCallback(Callback<> callback)
{
    if (m_reconnectionsEnabled) m_reconnectBegin = callback;
}

void ILobbyRelay::SetReconnectCompleteCallback(Callback<uint32_t> callback)
{
    if (m_reconnectionsEnabled) m_reconnectComplete = callback;
}

// Stored whatever the setting; the CountQuery overload fills a separate member, so neither
// replaces the other.
void ILobbyRelay::SetReceivedCountCallback(Callback<uint32_t> callback)
{
    m_receivedCount = callback;
}

} // namespace Corvex
