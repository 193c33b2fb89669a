#pragma once
// Transports that live in one process and exchange datagrams through a
// Corvex::MemoryNetwork instead of sockets: the peer layer runs over them in
// tests and tools exactly as over UDP, on the online client's clock (so a
// Corvex::TestClock drives time-outs and resends).
//
// The network can be told to lose, duplicate, reorder and delay datagrams,
// from a fixed seed, so a faulty run repeats exactly. Datagrams to an
// address without a transport vanish, as on a real network, unless that
// port was closed (ClosePort): then the sender hears that it was refused,
// as from a machine whose program is gone.
//
// For tests that play a machine without a transport (an attacker, say),
// the network injects raw datagrams from any source address and records
// what the transports send.
//
// Not thread-safe: the transports and their network are used by one thread
// (or under the session manager's mutex).
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "corvex/internal/session/Transport.h"

namespace Corvex {

class MemoryTransport;

class MemoryNetwork {
public:
    // Percentages of datagrams that the network damages; 0 sends each once,
    // in order, at once.
    struct Faults {
        uint32_t lossPercent = 0;
        uint32_t duplicatePercent = 0;
        // Held back and delivered after the next datagram to the same place.
        uint32_t reorderPercent = 0;
        // Every datagram arrives this late (by GetTimeMS).
        uint32_t delayMS = 0;
        uint32_t seed = 1;
    };

    MemoryNetwork() = default;
    MemoryNetwork(const MemoryNetwork&) = delete;
    MemoryNetwork& operator=(const MemoryNetwork&) = delete;

    void SetFaults(const Faults& faults);
    // The next `count` datagrams sent anywhere are lost, whatever the faults.
    void DropNext(uint32_t count) { m_dropNext += count; }
    // Datagrams between `a` and `b` (either way) are lost from now on, as
    // between two machines behind firewalls that will not talk; `Unblock`
    // ends that.
    void Block(const Address& a, const Address& b);
    void Unblock(const Address& a, const Address& b);
    // Datagrams to `address` while no transport is there are refused from
    // now on: the sender's transport is told (HandleUnreachable), as the
    // system tells of a closed port. For a program that ended; without it,
    // a machine that vanished without a trace.
    void ClosePort(const Address& address);
    // Tells the transport at `to` that a datagram to `about` was refused,
    // whatever was sent (no faults applied).
    void ReportUnreachable(const Address& to, const Address& about);

    uint64_t GetDatagramsSent() const { return m_sent; }
    uint64_t GetDatagramsLost() const { return m_lost; }
    uint64_t GetDatagramsDuplicated() const { return m_duplicated; }
    uint64_t GetDatagramsReordered() const { return m_reordered; }

    // Puts raw bytes in front of the transport at `to`, as if `from` had sent
    // them (no faults applied): hostile input for tests.
    void Inject(const Address& from, const Address& to, const uint8_t* data, uint32_t length);
    void Inject(const Address& from, const Address& to, const std::vector<uint8_t>& datagram)
    {
        Inject(from, to, datagram.data(), static_cast<uint32_t>(datagram.size()));
    }

    // A datagram a transport sent, as it left (before any fault).
    struct SentDatagram {
        Address from;
        Address to;
        std::vector<uint8_t> bytes;
    };
    // From now on (until `false`), keeps a copy of every datagram sent.
    void Record(bool on) { m_recording = on; }
    // The datagrams kept since the last call, oldest first.
    std::vector<SentDatagram> TakeRecorded() { return std::exchange(m_recorded, {}); }

private:
    friend class MemoryTransport;
    struct Datagram {
        Address from;
        std::vector<uint8_t> bytes;
        uint64_t dueMS = 0;
        bool unreachable = false; // not a datagram: `from` refused one of ours
    };
    struct Inbox {
        Address address;
        MemoryTransport* transport = nullptr;
        std::deque<Datagram> datagrams;
        bool holding = false;
        Datagram held; // a reordered datagram, waiting for the next one
    };

    void Attach(MemoryTransport* transport, const Address& address);
    void Detach(MemoryTransport* transport);
    void Carry(const Address& from, const Address& to, const uint8_t* data, uint32_t length);
    bool NextDatagram(MemoryTransport* transport, Datagram& out);
    uint32_t Roll();
    Inbox* FindInbox(const Address& address);

    bool IsBlocked(const Address& from, const Address& to) const;

    std::vector<Inbox> m_inboxes;
    std::vector<std::pair<Address, Address>> m_blocked;
    std::vector<Address> m_closedPorts;
    bool m_recording = false;
    std::vector<SentDatagram> m_recorded;
    Faults m_faults;
    uint32_t m_random = 1;
    uint32_t m_dropNext = 0;
    uint64_t m_sent = 0;
    uint64_t m_lost = 0;
    uint64_t m_duplicated = 0;
    uint64_t m_reordered = 0;
};

class MemoryTransport final : public Transport {
public:
    // Attaches itself to `network` (not owned, outlives the transport) at
    // `address`, which must be unused there.
    MemoryTransport(MemoryNetwork& network, const Address& address, EventHandler* handler = nullptr,
                    const char* logOption = "");
    ~MemoryTransport() override;

    shared_ptr<Address> GetOwnAddress() const override;
    // Tokens and cookie secrets from a fixed series of `seed` instead of the
    // system's generator, so a run repeats exactly (fuzzing). 0: the system's.
    void SetRandomSeed(uint64_t seed)
    {
        m_seed = seed;
        m_seeded = seed != 0;
    }
    // How many times the transport asked for random bytes.
    uint32_t GetRandomDraws() const { return m_randomDraws; }

protected:
    SendResult SendDatagram(const Address& to, const uint8_t* data, uint32_t length) override;
    int32_t ReceiveDatagram(uint8_t* buffer, uint32_t capacity, uint32_t& host, uint16_t& port) override;
    bool FillRandom(uint8_t* out, uint32_t length) override;

private:
    MemoryNetwork& m_network;
    Address m_address;
    uint64_t m_seed = 0;
    bool m_seeded = false;
    uint32_t m_randomDraws = 0;
};

} // namespace Corvex
