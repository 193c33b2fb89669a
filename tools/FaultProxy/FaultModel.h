#pragma once
// FaultBench: what the fault proxy (gravetide_faultproxy, main.cpp) does to
// the datagrams it carries and what its hostile sender makes, without
// sockets.
//
// Every decision comes from a seed through SeededRandom (splitmix64, the
// same numbers on every compiler and library, unlike the standard
// distributions), and every datagram of a stream takes the same number of
// draws whatever becomes of it, so the fate of a stream's nth datagram
// depends only on the seed and n: a run that went wrong can be played
// again with the same faults as long as the games send the same datagrams.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <utility>
#include <vector>

namespace FaultBench {

using Bytes = std::vector<uint8_t>;

class SeededRandom {
public:
    explicit SeededRandom(uint64_t seed) : m_state(seed) {}
    uint64_t Next();
    // 0 to bound - 1; 0 for a bound of 0.
    uint32_t Below(uint32_t bound);
    // True with the chance percent / 100 (always for 100 and more).
    bool Chance(uint32_t percent);

private:
    uint64_t m_state;
};

struct FaultSettings {
    uint32_t lossPercent = 0;
    // Of the datagrams that are not lost: sent twice.
    uint32_t duplicatePercent = 0;
    // Of the datagrams that are not lost: held back `holdMS` more, so that
    // the ones sent after it overtake it.
    uint32_t reorderPercent = 0;
    uint32_t delayMS = 0;
    // Each copy waits delayMS plus 0 to jitterMS.
    uint32_t jitterMS = 0;
    uint32_t holdMS = 40;
};

// What becomes of one datagram: no copy (lost), one or two, each leaving
// after its own wait.
struct Fate {
    uint32_t copies = 0;
    uint32_t waitMS[2] = {0, 0};
    bool reordered = false;
};

// The faults of one direction of one flow.
class FaultSchedule {
public:
    FaultSchedule(const FaultSettings& settings, uint64_t seed) : m_settings(settings), m_random(seed) {}
    Fate Next();

private:
    FaultSettings m_settings;
    SeededRandom m_random;
};

// Datagrams waiting for their time. Each carries a route (the caller's tag:
// which socket and destination); equal due times leave in the order they
// came. Holds at most `capacity` datagrams: Push refuses past it.
class DelayLine {
public:
    explicit DelayLine(size_t capacity = 8192) : m_capacity(capacity) {}
    bool Push(uint64_t dueMS, uint32_t route, Bytes bytes);
    // The earliest due time; UINT64_MAX when empty.
    uint64_t NextDue() const;
    // Takes the earliest datagram when it is due at `nowMS`.
    bool PopDue(uint64_t nowMS, uint32_t& route, Bytes& bytes);
    size_t Size() const { return m_queue.size(); }

private:
    size_t m_capacity;
    std::multimap<uint64_t, std::pair<uint32_t, Bytes>> m_queue;
};

// The hostile sender's datagrams: a third machine that sees the game's
// traffic (captures) and sends to the host from addresses of its own.
enum class HostileKind : uint8_t {
    Replay,     // a captured datagram as it was
    Mutated,    // a captured datagram with bytes changed, cut or added
    RouteCheck, // a message datagram holding a peer route check, with
                // another peer id and strange (or replayed) tokens
    Hello,      // a handshake opening with a token of its own
    Random,     // random bytes, sometimes behind a real type and version
    Count,
};
const char* HostileKindName(HostileKind kind);

class HostileMaker {
public:
    static constexpr size_t kKeptCaptures = 64;

    explicit HostileMaker(uint64_t seed) : m_random(seed) {}
    // Keeps a datagram seen between the games (the last kKeptCaptures);
    // a route check found in one becomes the template of RouteCheck.
    void Capture(const uint8_t* bytes, size_t size);
    // The next datagram of that kind from a sender whose own token is
    // `ownToken`. Kinds that need a capture make random bytes until one
    // is kept.
    Bytes Make(HostileKind kind, uint64_t ownToken);
    // What to answer to a datagram from the host: a challenge to our hello
    // is answered with a route check on the token pair it proves; anything
    // else with nothing (empty).
    Bytes Answer(const uint8_t* bytes, size_t size);
    size_t CaptureCount() const { return m_captures.size(); }
    bool HasRouteCheck() const { return !m_routeCheckRecord.empty(); }

    // A route check inside a message datagram: u16 record length | u8 peer
    // message type | 15-byte peer header | u8 route check type | i64
    // session | u8 peer id | u16 relay count.
    static constexpr uint8_t kMessageType = 14;
    static constexpr uint8_t kHandshakeType = 15;
    static constexpr uint8_t kPeerType = 15;
    static constexpr uint8_t kRouteCheckType = 12;
    static constexpr size_t kRouteCheckRecordSize = 1 + 15 + 1 + 8 + 1 + 2;

private:
    Bytes RandomBytes(size_t size);
    Bytes RouteCheckRecord(uint8_t peerId, uint16_t relayCount);
    uint8_t Version() const { return m_version; }

    SeededRandom m_random;
    std::deque<Bytes> m_captures;
    Bytes m_routeCheckPrefix; // the datagram head before the record
    Bytes m_routeCheckRecord; // u16 length and the record
    uint8_t m_version = 2;    // of the last message datagram seen
};

} // namespace FaultBench
