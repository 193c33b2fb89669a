/*
 * Both helpers serialise a game message into a temporary buffer and pass it to the services object
 * only if writing succeeded, so a failed write sends nothing.
 */
#include "Src/GameObj/PeerNetworkServices.h"

#include "Src/GameObj/GameNetMessage.h"

bool BroadcastGameNetMessage(PeerNetworkServices& services, const GameNetMessage& message, size_t scratch)
{
    std::vector<uint8_t> buffer(scratch, 0);
    if (!GameNetMessage::StreamMessageOut(message, buffer)) return false;
    services.BroadcastGameMessage(buffer);
    return true;
}

bool SendGameNetMessage(PeerNetworkServices& services, uint64_t peer, const GameNetMessage& message, size_t scratch)
{
    // `scratch` caps the message size; the buffer lives only for this call.
    std::vector<uint8_t> buffer(scratch, 0);
    if (!GameNetMessage::StreamMessageOut(message, buffer)) return false;
    services.SendGameMessage(peer, buffer);
    return true;
}
