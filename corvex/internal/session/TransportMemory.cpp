/*
 * Carries datagrams between transports in one process: SendDatagram hands bytes to
 * MemoryNetwork::Carry, which applies blocks and faults and queues the result in the receiver's
 * inbox. ReceiveDatagram then pulls from that inbox through NextDatagram once the entry's due time
 * has come. Refusals travel through the same queue as marked entries and end in HandleUnreachable
 * rather than in the caller's buffer. A transport must be attached before it can receive, which
 * its constructor and destructor take care of.
 */
#include "corvex/internal/session/TransportMemory.h"

#include <algorithm>
#include <cstring>

#include "corvex/internal/core/NetworkClock.h"

namespace Corvex {

void MemoryNetwork::SetFaults(const Faults& faults)
{
    m_faults = faults;
    // Xorshift never leaves a zero state, so seed 0 becomes 1. Setting faults again restarts the
    // series, even with the same seed.
    m_random = faults.seed != 0 ? faults.seed : 1;
}

// xorshift32: the same faults for the same seed on every machine.
uint32_t MemoryNetwork::Roll()
{
    m_random ^= m_random << 13;
    m_random ^= m_random >> 17;
    m_random ^= m_random << 5;
    return m_random % 100;
}

// The pointer goes stale when Attach or Detach changes the vector, so don't keep it across those
// calls.
MemoryNetwork::Inbox* MemoryNetwork::FindInbox(const Address& address)
{
    for (Inbox& inbox : m_inboxes) {
        if (inbox.address == address) return &inbox;
    }
    return nullptr;
}

void MemoryNetwork::Attach(MemoryTransport* transport, const Address& address)
{
    Inbox inbox;
    inbox.address = address;
    inbox.transport = transport;
    m_inboxes.push_back(std::move(inbox));
}

void MemoryNetwork::Detach(MemoryTransport* transport)
{
    // Datagrams still queued or held for this transport go with its inbox.
    m_inboxes.erase(std::remove_if(m_inboxes.begin(), m_inboxes.end(),
                                   [transport](const Inbox& inbox) { return inbox.transport == transport; }),
                    m_inboxes.end());
}

void MemoryNetwork::Inject(const Address& from, const Address& to, const uint8_t* data, uint32_t length)
{
    Inbox* inbox = FindInbox(to);
    if (inbox == nullptr) return;
    Datagram datagram;
    datagram.from = from;
    datagram.bytes.assign(data, data + length);
    datagram.dueMS = GetTimeMS();
    inbox->datagrams.push_back(std::move(datagram));
}

void MemoryNetwork::Block(const Address& a, const Address& b)
{
    // One stored pair covers both directions, since IsBlocked compares it both ways round.
    if (!IsBlocked(a, b)) m_blocked.emplace_back(a, b);
}

void MemoryNetwork::Unblock(const Address& a, const Address& b)
{
    std::erase_if(m_blocked, [&](const std::pair<Address, Address>& pair) {
        return (pair.first == a && pair.second == b) || (pair.first == b && pair.second == a);
    });
}

void MemoryNetwork::ClosePort(const Address& address)
{
    if (std::find(m_closedPorts.begin(), m_closedPorts.end(), address) == m_closedPorts.end()) {
        m_closedPorts.push_back(address);
    }
}

void MemoryNetwork::ReportUnreachable(const Address& to, const Address& about)
{
    Inbox* inbox = FindInbox(to);
    if (inbox == nullptr) return;
    Datagram report;
    report.from = about;
    report.dueMS = GetTimeMS();
    report.unreachable = true;
    inbox->datagrams.push_back(std::move(report));
}

bool MemoryNetwork::IsBlocked(const Address& from, const Address& to) const
{
    for (const auto& pair : m_blocked) {
        if ((pair.first == from && pair.second == to) || (pair.first == to && pair.second == from)) return true;
    }
    return false;
}

void MemoryNetwork::Carry(const Address& from, const Address& to, const uint8_t* data, uint32_t length)
{
    ++m_sent;
    if (m_recording) m_recorded.push_back(SentDatagram{from, to, std::vector<uint8_t>(data, data + length)});
    Inbox* inbox = FindInbox(to);
    if (IsBlocked(from, to)) {
        ++m_lost;
        return;
    }
    // Blocked datagrams have already returned, so they don't use up this count.
    if (m_dropNext > 0) {
        --m_dropNext;
        ++m_lost;
        return;
    }
    // Roll gives 0 to 99, so 25 percent loses on 0 to 24. A fault at 0 percent draws no number and
    // leaves the series where it was.
    if (m_faults.lossPercent > 0 && Roll() < m_faults.lossPercent) {
        ++m_lost;
        return;
    }
    if (inbox == nullptr) {
        // Checked only without an inbox: a transport attached at a closed port still receives.
        // Neither outcome here adds to the lost count.
        if (std::find(m_closedPorts.begin(), m_closedPorts.end(), to) != m_closedPorts.end()) {
            ReportUnreachable(from, to);
        }
        return;
    }
    Datagram datagram;
    datagram.from = from;
    datagram.bytes.assign(data, data + length);
    datagram.dueMS = GetTimeMS() + m_faults.delayMS;
    const bool duplicate = m_faults.duplicatePercent > 0 && Roll() < m_faults.duplicatePercent;
    const bool reorder = m_faults.reorderPercent > 0 && Roll() < m_faults.reorderPercent;
    // An inbox holds one datagram at a time. With A held, sending B queues B and then A, even if B
    // was itself picked for reordering. If nothing follows A, it stays held.
    if (reorder && !inbox->holding) {
        ++m_reordered;
        inbox->holding = true;
        inbox->held = datagram;
        if (duplicate) {
            ++m_duplicated;
            inbox->datagrams.push_back(datagram);
        }
        return;
    }
    inbox->datagrams.push_back(datagram);
    if (duplicate) {
        ++m_duplicated;
        inbox->datagrams.push_back(datagram);
    }
    if (inbox->holding) {
        inbox->holding = false;
        // Takes over the later due time, so the released datagram isn't dated before the one it
        // now follows.
        inbox->held.dueMS = datagram.dueMS;
        inbox->datagrams.push_back(std::move(inbox->held));
    }
}

bool MemoryNetwork::NextDatagram(MemoryTransport* transport, Datagram& out)
{
    for (Inbox& inbox : m_inboxes) {
        if (inbox.transport != transport) continue;
        // Only the front is checked, so an entry already due waits behind a delayed one.
        if (inbox.datagrams.empty() || inbox.datagrams.front().dueMS > GetTimeMS()) return false;
        out = std::move(inbox.datagrams.front());
        inbox.datagrams.pop_front();
        return true;
    }
    return false;
}

MemoryTransport::MemoryTransport(MemoryNetwork& network, const Address& address, EventHandler* handler,
                                 const char* logOption)
    : Transport(handler, logOption), m_network(network), m_address(address)
{
    m_network.Attach(this, address);
}

MemoryTransport::~MemoryTransport()
{
    m_network.Detach(this);
}

shared_ptr<Address> MemoryTransport::GetOwnAddress() const
{
    return MakeAddress(m_address.GetHost(), m_address.GetPort());
}

Transport::SendResult MemoryTransport::SendDatagram(const Address& to, const uint8_t* data, uint32_t length)
{
    m_network.Carry(m_address, to, data, length);
    // Reported as sent even when the network dropped it, so a sender can't tell loss from delivery
    // here.
    return SendResult::Sent;
}

bool MemoryTransport::FillRandom(uint8_t* out, uint32_t length)
{
    // Counts calls, not bytes.
    ++m_randomDraws;
    if (!m_seeded) return Transport::FillRandom(out, length);
    // splitmix64
    for (uint32_t i = 0; i < length; i += 8) {
        uint64_t z = (m_seed += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        for (uint32_t j = 0; j < 8 && i + j < length; ++j) out[i + j] = static_cast<uint8_t>(z >> (8 * j));
    }
    return true;
}

int32_t MemoryTransport::ReceiveDatagram(uint8_t* buffer, uint32_t capacity, uint32_t& host, uint16_t& port)
{
    MemoryNetwork::Datagram datagram;
    for (;;) {
        if (!m_network.NextDatagram(this, datagram)) return -1;
        if (!datagram.unreachable) break;
        // The report has already left the queue, so the loop moves on to the next entry.
        HandleUnreachable(datagram.from.GetHost(), datagram.from.GetPort());
    }
    host = datagram.from.GetHost();
    port = datagram.from.GetPort();
    const uint32_t length = static_cast<uint32_t>(datagram.bytes.size());
    // Copies at most the capacity but returns the full length: 1500 bytes into a 1200-byte buffer
    // copies 1200 and returns 1500. An empty datagram returns 0, distinct from -1 for nothing due.
    if (length > 0) std::memcpy(buffer, datagram.bytes.data(), std::min(length, capacity));
    return static_cast<int32_t>(length);
}

} // namespace Corvex
