#pragma once
// The reliability rules of the peer layer: numbering, acknowledgement,
// retransmission, duplicate detection, in-order delivery and fragment
// reassembly between two peers, over the 15-byte PeerMessage header
// (README.md, "Reliability", says why each rule is as it is):
//
//   offset 0  u8  flags   bit 0 R reliable: numbered, acknowledged, resent
//                         bit 1 S sequenced: delivered in order
//                         bit 2 C the body is compressed (zlib)
//                         bit 4 E Sack and NSack carry an acknowledgement
//                         bit 5 f a fragment, bit 6 F the last fragment
//   offset 1  u32 M#      reliable number (from 1, one series per peer)
//   offset 5  u32 NSack   bit i set: reliable number Sack + 1 + i arrived
//   offset 9  u16         fragment index (R|f) or sequence of an
//                         unreliable sequenced message (S without R)
//   offset 11 u32 Sack    every reliable number below it arrived
//
// One PeerReliability per remote peer, whatever route its envelopes take
// (direct, through the host or the relay). It does no I/O: envelopes leave
// through the Transmitter, received ones come in through Receive, and the
// clock is the caller's (milliseconds). Not thread-safe; the session
// manager's mutex covers it.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "corvex/internal/session/Packet.h"
#include "corvex/internal/session/SharedPtr.h"

namespace Corvex {

enum PeerFlag : uint8_t {
    kPeerReliable = 0x01,
    kPeerSequenced = 0x02,
    kPeerCompressed = 0x04,
    kPeerAcknowledges = 0x10, // "E"
    kPeerFragment = 0x20,
    kPeerLastFragment = 0x40,
};

struct PeerHeader {
    static constexpr uint32_t kSize = 15;
    uint8_t flags = 0;
    uint32_t messageNumber = 0; // M#
    uint32_t nsack = 0;         // NSack
    uint16_t sequence = 0;
    uint32_t sack = 0; // Sack

    void Encode(uint8_t* out) const;
    static PeerHeader Decode(const uint8_t* in);
};

class PeerReliability {
public:
    // Reliable envelopes in flight, unacknowledged; more wait their turn.
    static constexpr uint32_t kSendWindow = 64;
    // The in-flight envelopes live in a ring indexed by their number, so the
    // numbers in flight may span at most this many (holes that selective
    // acknowledgements or AcknowledgeMessages left included). A power of 2.
    static constexpr uint32_t kInFlightSpan = 128;
    // Reliable numbers accepted ahead of the first missing one; beyond it an
    // envelope is dropped unacknowledged (its sender resends it later).
    static constexpr uint32_t kReceiveWindow = 1024;
    // An acknowledgement that no envelope carried is sent alone once it is
    // this old, or once this many reliable envelopes wait for it.
    static constexpr uint32_t kAcknowledgementDelayMS = 10;
    static constexpr uint32_t kAcknowledgementBatch = 16;
    static constexpr uint32_t kInitialResendMS = 200;
    static constexpr uint32_t kMinResendMS = 40;
    static constexpr uint32_t kMaxResendMS = 3000;
    // A reassembled message is at most a packet.
    static constexpr uint32_t kMaxAssembled = Packet::kMaxSize;
    // What may wait behind the window, in envelopes and in body bytes: a
    // message that does not fit is refused whole (nothing of it is queued,
    // no number is taken). More than a minute of a match's reliable traffic
    // (tens of messages a second), so a relay reconnection, which holds
    // back acknowledgements up to that long, refuses nothing; without a
    // bound a peer that never acknowledges would make the queue grow
    // without end until it is given up.
    static constexpr uint32_t kMaxWaiting = 4096;
    static constexpr uint32_t kMaxWaitingBytes = 4u << 20;
    // The oldest unacknowledged envelope has stalled once it has waited this
    // long (time the caller's clock ran: see Upkeep) and been sent at least
    // kStallSends times. Past the 15 s a silent relay takes to start
    // reconnecting, with room for a resend at the 3 s ceiling after it; the
    // send count keeps a local stall (a suspended process: no upkeep, no
    // resends) from ending a peer that never had the chance to answer.
    static constexpr uint32_t kStallMS = 25000;
    static constexpr uint32_t kStallSends = 8;

    class Transmitter {
    public:
        virtual ~Transmitter() = default;
        // Sends one envelope; `body` may be null (an acknowledgement).
        virtual void Transmit(const PeerHeader& header, const shared_ptr<Packet>& body, bool resend) = 0;
    };

    // A received message ready for the peer, in delivery order.
    struct Delivery {
        uint8_t flags = 0; // of the envelope (for a reassembled message: of its last fragment)
        shared_ptr<Packet> body;
    };

    struct Statistics {
        uint32_t sentReliable = 0;
        uint32_t resent = 0;
        uint32_t acknowledgementsSent = 0;
        uint32_t duplicates = 0;
        uint32_t staleSequenced = 0;
        uint32_t outOfWindow = 0;
        uint32_t brokenFragments = 0;
        uint32_t highwaterOutOfSequence = 0;
        // Messages refused because the queue behind the window was full.
        uint32_t refusedSends = 0;
        // The longest wait of an oldest unacknowledged envelope seen at an
        // upkeep (counted time, as for kStallMS).
        uint32_t longestUnacknowledgedMS = 0;
    };

    explicit PeerReliability(Transmitter& transmitter) : m_transmitter(transmitter) {}

    // Sends `body` reliably: numbered, kept until acknowledged. `flags` adds
    // S, C, f and F. Sent at once when the window has room, else queued;
    // false (and nothing numbered) when the queue is full. `body` is kept as
    // it is (a caller done with it moves it in).
    bool SendReliable(shared_ptr<Packet> body, uint8_t flags, uint64_t now);
    // True when `envelopes` reliable envelopes of `bytes` in all fit the
    // queue behind the window (whether or not they will wait); false counts
    // a refused message. For a series of fragments, before its first.
    bool Admit(uint32_t envelopes, uint32_t bytes);
    // Sends `body` once; with `ordered`, an older one arriving after a newer
    // one is dropped by the receiver.
    void SendUnreliable(const shared_ptr<Packet>& body, bool ordered, bool compressed, uint64_t now);
    // Takes one received envelope; appends what is now deliverable to `out`.
    void Receive(const PeerHeader& header, const shared_ptr<Packet>& body, uint64_t now, std::vector<Delivery>& out);
    // Resends what is overdue, and sends the acknowledgement owed when no
    // other envelope carried it within kAcknowledgementDelayMS (or when
    // kAcknowledgementBatch envelopes wait for it). With `stallClockRuns`
    // false the wait of unacknowledged envelopes does not count from this
    // upkeep to the next (the way to the peer is known to be down for a
    // while, and its silence says nothing of the peer).
    void Upkeep(uint64_t now, bool stallClockRuns = true);
    // Marks the sent reliable numbers in `numbers` delivered.
    void Acknowledge(const uint32_t* numbers, uint32_t count, uint64_t now);

    uint32_t GetUnacknowledgedCount() const { return m_inFlightCount + static_cast<uint32_t>(m_waiting.size()); }
    // What waits behind the window.
    uint32_t GetWaitingCount() const { return static_cast<uint32_t>(m_waiting.size()); }
    uint32_t GetWaitingBytes() const { return m_waitingBytes; }
    // True once, at an upkeep, the oldest unacknowledged envelope had waited
    // kStallMS and been sent kStallSends times; false again when it is
    // acknowledged.
    bool IsStalled() const { return m_stalled; }
    // Of the oldest unacknowledged envelope (0 when none): its number, the
    // times it was sent, and how long it has waited (counted time).
    uint32_t GetOldestUnacknowledged() const { return m_inFlightCount > 0 ? m_oldestInFlight : 0; }
    uint32_t GetOldestSends() const;
    uint64_t GetOldestWaitMS(uint64_t now) const;
    uint32_t GetNextExpected() const { return m_nextExpected; }
    uint32_t GetResendMS() const { return m_resendMS; }
    uint32_t GetSmoothedRoundTripMS() const { return m_smoothedRoundTrip; }
    const Statistics& GetStatistics() const { return m_statistics; }
    // The last time any envelope was transmitted; 0 before the first.
    uint64_t GetLastSendTime() const { return m_lastSend; }
    // The body of an acknowledged envelope that nobody else held, emptied,
    // for the next message's encoding; an empty handle when there is none.
    shared_ptr<Packet> TakeSpareBody();

private:
    struct InFlight {
        bool used = false;
        uint8_t flags = 0;
        uint16_t sequence = 0;
        shared_ptr<Packet> body;
        uint64_t firstSent = 0;
        uint64_t firstSentCounted = 0; // on the stall clock
        uint64_t due = 0;
        uint32_t tries = 0;
        bool fastResent = false;
    };
    struct Waiting {
        uint32_t number = 0;
        uint8_t flags = 0;
        uint16_t sequence = 0;
        shared_ptr<Packet> body;
    };
    struct Held {
        uint8_t flags = 0;
        uint16_t sequence = 0;
        shared_ptr<Packet> body;
        bool delivered = false;
    };

    void Transmit(PeerHeader header, const shared_ptr<Packet>& body, bool resend, uint64_t now);
    void Launch(uint32_t number, uint8_t flags, uint16_t sequence, shared_ptr<Packet>&& body, uint64_t now);
    void FillWindow(uint64_t now);
    void TakeAcknowledgement(uint32_t sack, uint32_t nsack, uint64_t now);
    InFlight& Slot(uint32_t number) const { return m_inFlight[number & (kInFlightSpan - 1)]; }
    // The in-flight entry of `number`, or null.
    InFlight* FindInFlight(uint32_t number) const;
    bool CanLaunch(uint32_t number) const;
    void Acknowledged(uint32_t number, InFlight& entry, uint64_t now);
    void ResendDue(uint32_t number, InFlight& entry, uint64_t now);
    void DeliverInOrder(uint8_t flags, uint16_t sequence, const shared_ptr<Packet>& body, std::vector<Delivery>& out);
    // The stall clock at `now`: time that ran while the last upkeep let it.
    uint64_t CountedTime(uint64_t now) const;

    Transmitter& m_transmitter;

    // Sending.
    uint32_t m_nextNumber = 1;
    uint16_t m_nextSequence = 1;
    bool m_assemblingOut = false;
    uint16_t m_nextFragmentOut = 0;
    // kInFlightSpan slots, made on the first reliable send; numbers
    // [m_oldestInFlight, m_nextLaunch) may be in flight, in launch order.
    std::unique_ptr<InFlight[]> m_inFlight;
    uint32_t m_inFlightCount = 0;
    uint32_t m_oldestInFlight = 1;
    uint32_t m_nextLaunch = 1;
    shared_ptr<Packet> m_spareBody;
    std::deque<Waiting> m_waiting;
    uint32_t m_waitingBytes = 0;
    uint32_t m_resendMS = kInitialResendMS;
    uint32_t m_smoothedRoundTrip = 0;
    uint32_t m_roundTripVariance = 0;
    uint64_t m_lastSend = 0;
    // The stall clock: counted milliseconds up to m_countedAt, and whether
    // it runs from there (as the last upkeep said).
    uint64_t m_counted = 0;
    uint64_t m_countedAt = 0;
    bool m_countedRuns = true;
    bool m_stalled = false;

    // Receiving.
    uint32_t m_nextExpected = 1;
    std::map<uint32_t, Held> m_held; // arrived above m_nextExpected
    bool m_acknowledgementOwed = false;
    uint64_t m_acknowledgementOwedSince = 0;
    uint32_t m_arrivalsUnacknowledged = 0;
    bool m_receivedReliable = false;
    bool m_haveSequence = false;
    uint16_t m_lastSequence = 0;
    bool m_assembling = false;
    uint16_t m_nextFragment = 0;
    shared_ptr<Packet> m_assembly;

    Statistics m_statistics;
};

} // namespace Corvex
