#pragma once
// The least the peer-to-peer network needs of the online client's match
// session: who the local peer is and three ways to reach every peer of the
// current session. The online client sits above the game object, so the
// layer that owns it implements this over its message interface (channel
// 254 for command data, 251 for checksums, 11 for game data); tests wire
// fakes to each other.
//
// What arrives from the session comes back as PeerMessageEvent (kinds 251
// and 254) through P2PNetwork::OnNetworkMessage, and as game data through
// the game object.
//
// Main thread only.
#include <cstdint>
#include <vector>

// Message kinds of the session's channels the game uses.
inline constexpr uint8_t kGameDataMessageKind = 11;
inline constexpr uint8_t kChecksumMessageKind = 251;
inline constexpr uint8_t kCommandDataMessageKind = 254;

// One message event of the session: for command data one entry per peer of
// the session (no bytes when that peer sent nothing in the tick).
struct PeerMessageEvent {
    struct Entry {
        uint64_t peer = 0;
        std::vector<uint8_t> bytes;
    };
    uint8_t kind = 0;
    std::vector<Entry> entries;
};

class PeerSessionPort {
public:
    virtual ~PeerSessionPort() = default;
    // The local peer's id in the current match session.
    virtual uint64_t GetLocalPeerId() const = 0;
    // To every peer of the current session (the local one included), on
    // the channel of that kind; nothing without a session.
    virtual void Broadcast(uint8_t kind, const std::vector<uint8_t>& bytes) = 0;
    // Game data (kind 11) to one peer of the current session.
    virtual void SendGameData(uint64_t peer, const std::vector<uint8_t>& bytes) = 0;
    // Between the two (nested pairs allowed), what is sent may wait and
    // leave together when the outermost EndSends returns: a frame's tick
    // and checksum share a datagram and a single hand-off. Default: each
    // send leaves at once.
    virtual void BeginSends() {}
    virtual void EndSends() {}
};
