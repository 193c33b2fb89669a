#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/session/Session.h"

namespace Corvex {

Peer* Session::FindPeer(uint8_t id) const
{
    for (Peer* peer : m_peers) {
        if (peer->GetId() == id) return peer;
    }
    return nullptr;
}

Peer* Session::GetHostPeer() const
{
    for (Peer* peer : m_peers) {
        if (peer->IsHost()) return peer;
    }
    return nullptr;
}

SessionPeerInfo Session::MakePeerInfo(const Peer* peer)
{
    SessionPeerInfo info;
    if (peer != nullptr) {
        info.id = peer->GetId();
        info.local = peer->IsLocal();
        info.host = peer->IsHost();
        info.uid = peer->GetUid();
    }
    return info;
}

} // namespace Corvex
