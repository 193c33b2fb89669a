#pragma once
// What the parts of the peer-to-peer network game (the receive queues, the
// consolidations of a lost peer's commands and the lag tracker) need of the
// network that owns them: who the local peer is, and a way to reach the
// other peers of the session and the game object. The peer network
// provides it over the online client's session; tests give a fake.
//
// Peer identifiers are the online client's 64-bit numbers; the game
// compares their low 32 bits.
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

class GameNetMessage;

class PeerNetworkServices {
public:
    virtual ~PeerNetworkServices() = default;

    // The local peer's id as the match gives it (0 when it gives none).
    virtual uint64_t GetLocalPeerId() const = 0;
    // The peer id of the game description's local player; false when the
    // description has no local player.
    virtual bool GetLocalPlayerPeerId(uint64_t& peer) const = 0;
    // A game message (GameNetMessage bytes) to every peer of the current
    // session, inside a game-data message. No result: nothing is retried.
    virtual void BroadcastGameMessage(const std::vector<uint8_t>& bytes) = 0;
    // A game message to one peer of the current session.
    virtual void SendGameMessage(uint64_t peer, const std::vector<uint8_t>& bytes) = 0;
    // Has the game object drop a peer (GameMsgDropRequest::DropType): the
    // local peer drops itself, another is sent a drop request.
    virtual void RequestDrop(uint64_t peer, int32_t dropType, int32_t frame) = 0;
};

// The low 32 bits of a peer id, as the game keeps them.
inline uint32_t PeerKey(uint64_t peer)
{
    return static_cast<uint32_t>(peer);
}

// Writes the message into `scratch` zeroed bytes and broadcasts what was
// written; false (and nothing sent) when it does not fit.
bool BroadcastGameNetMessage(PeerNetworkServices& services, const GameNetMessage& message, size_t scratch);
// The same to one peer.
bool SendGameNetMessage(PeerNetworkServices& services, uint64_t peer, const GameNetMessage& message, size_t scratch);
