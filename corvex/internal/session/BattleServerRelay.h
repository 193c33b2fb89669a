#pragma once
// Corvex::BattleServerRelay: the relay over TCP (the "battle server"). It
// carries a session's game data and its peer envelopes between machines
// that cannot reach each other directly. The stream is a series of frames
// (README.md, "Relay"): u16 length (little-endian, 1 to 65535) | length
// bytes, each frame one packet whose first byte is its message type. The
// relay's own frames are the hello ("lb_c", answered by the server's
// welcome) and the ping ("lb_p"); every other frame goes to the listener.
//
// States: 0 disconnected, 1 connected (IsConnected), 2 reconnecting while
// the socket is down and 3 reconnecting while the resume hello waits for
// its welcome (IsReconnecting), 4 the first connection in progress.
// Process pings the server once a second; after "CX_ClientReconnectMS" of
// silence from the server, or when the stream breaks, it reconnects when
// reconnections are enabled ("CX_EnableReconnections") and disconnects
// otherwise. A reconnection resumes the same place on the server: the
// hello carries the server's token and the number of game-data messages
// ("mdat") received, the server answers with the number of game messages it
// received from us and sends again what we missed.
//
// Threads: every operation runs under the session manager's mutex.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "corvex/internal/core/MatchRelayLink.h"
#include "corvex/internal/session/Relay.h"

namespace Corvex {

// The relay stream's framing, shared by the client and the server.
namespace RelayFrame {

constexpr uint32_t kLengthSize = 2;
constexpr uint32_t kMaxFrame = 0xFFFF;
constexpr uint8_t kVersion = 1;
constexpr uint8_t kHelloType = 21; // "lb_c"
constexpr uint8_t kPingType = 20;  // "lb_p"
// u8 21 | u8 version | i64 session id | u64 resume token (0: new) |
// u32 game-data messages received
constexpr uint32_t kHelloSize = 22;
// u8 21 | u8 version | u8 result | u64 token | u32 game messages received
constexpr uint32_t kWelcomeSize = 15;
// u8 20 | u8 kind | u32 stamp
constexpr uint32_t kPingSize = 6;
// u8 28 | u8 peer id | u64 uid, client to server: a joiner without an id
// names the uid of its join request (peer id 0); the host binds the joiner
// that named that uid to the id it gave it.
constexpr uint8_t kBindType = 28; // "lb_b"
constexpr uint32_t kBindSize = 10;
// u8 29 | u8 peer id | u8 state, server to client: the place bound to that
// peer id lost its connection, its client closing it (kPlaceClosed: the
// program that held it may be gone), or it was resumed after that
// (kPlaceResumed).
constexpr uint8_t kPlaceType = 29; // "lb_s"
constexpr uint32_t kPlaceSize = 3;
constexpr uint8_t kPlaceClosed = 0;
constexpr uint8_t kPlaceResumed = 1;
constexpr uint8_t kPingAsk = 0;
constexpr uint8_t kPingAnswer = 1;
constexpr uint8_t kWelcomeAccepted = 0;
constexpr uint8_t kWelcomeRefused = 1;

// The bind frame's bytes.
void MakeBind(uint8_t (&out)[kBindSize], uint8_t peerId, uint64_t uid);

// Appends one frame (length prefix and bytes); false for an empty or too
// long frame, with `out` untouched.
bool Append(std::vector<uint8_t>& out, const uint8_t* bytes, size_t length);

// Cuts a byte stream into frames. A caller that takes every frame after
// each Feed keeps it at one partial frame (at most 65536 bytes) plus that
// Feed, whatever the stream says.
class Reader {
public:
    enum class Result { kNeedMore, kFrame, kBroken };

    // Keeps the bytes for Next.
    void Feed(const uint8_t* bytes, size_t length);
    // The next whole frame, pointing into the reader (valid until the next
    // Feed or Next). A zero length breaks the stream for good.
    Result Next(const uint8_t*& frame, uint32_t& length);
    size_t Buffered() const { return m_bytes.size() - m_start; }
    void Clear();

private:
    std::vector<uint8_t> m_bytes;
    size_t m_start = 0;
    bool m_broken = false;
};

void PutU32(uint8_t* at, uint32_t value);
void PutU64(uint8_t* at, uint64_t value);
uint32_t GetU32(const uint8_t* at);
uint64_t GetU64(const uint8_t* at);

} // namespace RelayFrame

// Also the match jobs' relay link (MatchRelayLink), through which the
// advertisement service opens it before a session takes it over.
class BattleServerRelay : public ILobbyRelay, public MatchRelayLink {
public:
    enum State : int32_t {
        kDisconnected = 0,
        kConnected = 1,
        kReconnectWaiting = 2,
        kReconnectHandshake = 3,
        kConnecting = 4,
    };
    static constexpr uint32_t kPingIntervalMS = 1000;
    static constexpr uint32_t kRetryIntervalMS = 500;
    static constexpr uint32_t kGiveUpMS = 60000;
    // Frames queued and not yet taken by the socket; a Send beyond fails.
    static constexpr size_t kMaxUnsentBytes = 1u << 20;
    // Send writes at once when this many bytes wait: a burst streams out
    // instead of waiting for the pass.
    static constexpr size_t kWriteAtBytes = 64u * 1024;

    // Starts connecting to the server (an IPv4 address as text) for the
    // session; Process completes it.
    BattleServerRelay(const char* host, uint16_t port, int64_t sessionId);
    ~BattleServerRelay() override;
    BattleServerRelay(const BattleServerRelay&) = delete;
    BattleServerRelay& operator=(const BattleServerRelay&) = delete;

    bool IsConnected() const override { return m_state == kConnected; }
    NarrowString GetServerAddress() const override;
    bool IsReconnecting() const override { return m_state == kReconnectWaiting || m_state == kReconnectHandshake; }
    // Queues one frame while connected; it is written with the others that
    // wait at the next Process or Flush (one write for a pass's frames, as
    // the UDP transport sends a pass's datagrams), or at once when
    // kWriteAtBytes wait. False when not connected, for an empty or too
    // long packet, when the unsent bytes would pass kMaxUnsentBytes, or
    // when a write at once broke the stream. True means handed to the
    // stream, not delivered: a break loses it, and the reconnection
    // exchange says how much arrived.
    bool Send(const uint8_t* bytes, uint32_t length) override;
    void Process() override;
    void Flush() override;
    bool CarriesGameData() const override { return true; }
    // Once the connect completed: before that the socket has nothing to
    // read, and a failed connect is Process's to find (it polls for it).
    int GetReceiveHandle() const override { return m_state != kDisconnected && m_socketOpen ? m_socket : -1; }

    State GetState() const { return m_state; }
    // The last ping's round trip in milliseconds (0 before the first).
    uint32_t GetPingMS() const { return m_pingMS; }
    uint32_t GetPingAnswers() const { return m_pingAnswers; }
    // Game-data messages ("mdat") handed to the listener.
    uint32_t GetGameMessagesDelivered() const { return m_mdatDelivered; }
    // Closes the socket as a broken stream would (tests).
    void BreakConnection();

private:
    bool OpenSocket();
    void CloseSocket();
    void SendHello();
    void LoseConnection(const char* why);
    void ReadSocket();
    void WriteSocket();
    void HandleFrame(const uint8_t* frame, uint32_t length);
    void HandleWelcome(const uint8_t* frame, uint32_t length);
    bool QueueFrame(const uint8_t* bytes, uint32_t length);
    uint32_t ReceivedCountForServer();
    uint32_t SilenceMS() const;

    uint32_t m_address = 0; // network byte order
    uint16_t m_port = 0;
    int64_t m_sessionId = 0;
    int m_socket = -1;
    bool m_socketOpen = false; // connect completed
    State m_state = kDisconnected;
    uint64_t m_token = 0;
    uint32_t m_lastHeard = 0;
    uint32_t m_lastPing = 0;
    uint32_t m_reconnectStart = 0;
    uint32_t m_lastAttempt = 0;
    uint32_t m_pingMS = 0;
    uint32_t m_pingAnswers = 0;
    uint32_t m_mdatDelivered = 0;
    RelayFrame::Reader m_reader;
    std::vector<uint8_t> m_receiveBuffer; // one read's bytes, kept between reads
    std::vector<uint8_t> m_unsent;
    size_t m_unsentStart = 0;
};

} // namespace Corvex
