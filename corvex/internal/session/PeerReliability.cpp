#include "corvex/internal/session/PeerReliability.h"

#include <algorithm>

namespace Corvex {

namespace {

void PutU32(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetU32(const uint8_t* in)
{
    return uint32_t(in[0]) | (uint32_t(in[1]) << 8) | (uint32_t(in[2]) << 16) | (uint32_t(in[3]) << 24);
}

// Serial-number order: `a` comes before `b` in a series that may wrap.
bool Before(uint32_t a, uint32_t b)
{
    return static_cast<int32_t>(a - b) < 0;
}

} // namespace

void PeerHeader::Encode(uint8_t* out) const
{
    out[0] = flags;
    PutU32(out + 1, messageNumber);
    PutU32(out + 5, nsack);
    out[9] = static_cast<uint8_t>(sequence);
    out[10] = static_cast<uint8_t>(sequence >> 8);
    PutU32(out + 11, sack);
}

PeerHeader PeerHeader::Decode(const uint8_t* in)
{
    PeerHeader header;
    header.flags = in[0];
    header.messageNumber = GetU32(in + 1);
    header.nsack = GetU32(in + 5);
    header.sequence = static_cast<uint16_t>(in[9] | (in[10] << 8));
    header.sack = GetU32(in + 11);
    return header;
}

// --- sending -------------------------------------------------------------------

void PeerReliability::Transmit(PeerHeader header, const shared_ptr<Packet>& body, bool resend, uint64_t now)
{
    // Every envelope after the first reliable arrival carries the
    // acknowledgement, so a steady stream needs no envelopes of its own.
    if (m_receivedReliable && ((header.flags & kPeerReliable) != 0 || (header.flags & kPeerSequenced) != 0 || !body)) {
        header.flags |= kPeerAcknowledges;
        header.sack = m_nextExpected;
        header.nsack = 0;
        if (!m_held.empty()) {
            for (uint32_t i = 0; i < 32; ++i) {
                if (m_held.count(m_nextExpected + 1 + i) != 0) header.nsack |= 1u << i;
            }
        }
        m_acknowledgementOwed = false;
        m_arrivalsUnacknowledged = 0;
    }
    m_lastSend = now;
    m_transmitter.Transmit(header, body, resend);
}

PeerReliability::InFlight* PeerReliability::FindInFlight(uint32_t number) const
{
    // Only numbers in [oldest, next launch) can be in flight.
    if (m_inFlightCount == 0 || Before(number, m_oldestInFlight) || !Before(number, m_nextLaunch)) return nullptr;
    InFlight& entry = Slot(number);
    return entry.used ? &entry : nullptr;
}

bool PeerReliability::CanLaunch(uint32_t number) const
{
    return m_inFlightCount < kSendWindow && (m_inFlightCount == 0 || number - m_oldestInFlight < kInFlightSpan);
}

void PeerReliability::Launch(uint32_t number, uint8_t flags, uint16_t sequence, shared_ptr<Packet>&& body, uint64_t now)
{
    if (!m_inFlight) m_inFlight.reset(new InFlight[kInFlightSpan]);
    if (m_inFlightCount == 0) m_oldestInFlight = number;
    m_nextLaunch = number + 1;
    ++m_inFlightCount;
    InFlight& entry = Slot(number);
    entry.used = true;
    entry.flags = flags;
    entry.sequence = sequence;
    entry.body = std::move(body);
    entry.firstSent = now;
    entry.firstSentCounted = CountedTime(now);
    entry.due = now + m_resendMS;
    entry.tries = 1;
    entry.fastResent = false;
    ++m_statistics.sentReliable;
    PeerHeader header;
    header.flags = flags;
    header.messageNumber = number;
    header.sequence = sequence;
    Transmit(header, entry.body, false, now);
}

void PeerReliability::FillWindow(uint64_t now)
{
    while (!m_waiting.empty() && CanLaunch(m_waiting.front().number)) {
        Waiting next = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_waitingBytes -= next.body ? next.body->GetSize() : 0;
        Launch(next.number, next.flags, next.sequence, std::move(next.body), now);
    }
}

bool PeerReliability::Admit(uint32_t envelopes, uint32_t bytes)
{
    if (m_waiting.size() + envelopes <= kMaxWaiting && uint64_t(m_waitingBytes) + bytes <= kMaxWaitingBytes) {
        return true;
    }
    ++m_statistics.refusedSends;
    return false;
}

bool PeerReliability::SendReliable(shared_ptr<Packet> body, uint8_t flags, uint64_t now)
{
    const uint32_t size = body ? body->GetSize() : 0;
    const bool launch = m_waiting.empty() && CanLaunch(m_nextNumber);
    if (!launch && !Admit(1, size)) return false;
    flags = static_cast<uint8_t>((flags & (kPeerSequenced | kPeerCompressed | kPeerFragment | kPeerLastFragment)) |
                                 kPeerReliable);
    const uint32_t number = m_nextNumber++;
    // A fragment's index rides in the 16-bit field: 0 opens a message.
    uint16_t sequence = 0;
    if ((flags & kPeerFragment) != 0) {
        sequence = m_assemblingOut ? m_nextFragmentOut : 0;
        m_assemblingOut = (flags & kPeerLastFragment) == 0;
        m_nextFragmentOut = m_assemblingOut ? static_cast<uint16_t>(sequence + 1) : 0;
    }
    if (launch) {
        Launch(number, flags, sequence, std::move(body), now);
    } else {
        m_waiting.push_back(Waiting{number, flags, sequence, std::move(body)});
        m_waitingBytes += size;
    }
    return true;
}

void PeerReliability::SendUnreliable(const shared_ptr<Packet>& body, bool ordered, bool compressed, uint64_t now)
{
    PeerHeader header;
    header.flags = static_cast<uint8_t>((ordered ? kPeerSequenced : 0) | (compressed ? kPeerCompressed : 0));
    if (ordered) header.sequence = m_nextSequence++;
    Transmit(header, body, false, now);
}

void PeerReliability::Acknowledged(uint32_t number, InFlight& entry, uint64_t now)
{
    // Only a message sent once times the path (a resent one could be
    // answering either copy).
    if (entry.tries == 1 && now >= entry.firstSent) {
        const uint32_t sample = static_cast<uint32_t>(std::min<uint64_t>(now - entry.firstSent, kMaxResendMS));
        if (m_smoothedRoundTrip == 0) {
            m_smoothedRoundTrip = std::max<uint32_t>(sample, 1);
            m_roundTripVariance = sample / 2;
        } else {
            const uint32_t difference =
                sample > m_smoothedRoundTrip ? sample - m_smoothedRoundTrip : m_smoothedRoundTrip - sample;
            m_roundTripVariance = (3 * m_roundTripVariance + difference) / 4;
            m_smoothedRoundTrip = (7 * m_smoothedRoundTrip + sample) / 8;
        }
        m_resendMS = std::clamp<uint32_t>(m_smoothedRoundTrip + 4 * m_roundTripVariance, kMinResendMS, kMaxResendMS);
    }
    if (number == m_oldestInFlight) m_stalled = false;
    entry.used = false;
    { // the body goes now, not when the slot is reused: kept as the spare when nobody else holds it
        shared_ptr<Packet> gone(std::move(entry.body));
        if (!m_spareBody && gone.use_count() == 1) m_spareBody = std::move(gone);
    }
    --m_inFlightCount;
    if (number == m_oldestInFlight) {
        while (m_inFlightCount > 0 && !Slot(m_oldestInFlight).used) ++m_oldestInFlight;
        if (m_inFlightCount == 0) m_oldestInFlight = m_nextLaunch;
    }
}

shared_ptr<Packet> PeerReliability::TakeSpareBody()
{
    // Kept only while nobody else held it, so it is still this side's alone;
    // moved out, the member holds nothing until the next spare.
    shared_ptr<Packet> body(std::move(m_spareBody));
    if (body) body->Clear();
    return body;
}

void PeerReliability::ResendDue(uint32_t number, InFlight& entry, uint64_t now)
{
    PeerHeader header;
    header.flags = entry.flags;
    header.messageNumber = number;
    header.sequence = entry.sequence;
    Transmit(header, entry.body, true, now);
}

void PeerReliability::TakeAcknowledgement(uint32_t sack, uint32_t nsack, uint64_t now)
{
    // Sack names the receiver's first missing number; nothing at or above
    // what was sent can be acknowledged.
    if (Before(m_nextNumber, sack)) return;
    while (m_inFlightCount > 0 && Before(m_oldestInFlight, sack)) {
        Acknowledged(m_oldestInFlight, Slot(m_oldestInFlight), now);
    }
    uint32_t highest = 0;
    for (uint32_t bits = nsack, i = 0; bits != 0; bits >>= 1, ++i) {
        if ((bits & 1u) == 0) continue;
        highest = sack + 1 + i;
        if (InFlight* entry = FindInFlight(highest)) Acknowledged(highest, *entry, now);
    }
    // Three later arrivals past a gap: the gap was lost, resend it now
    // rather than at its time-out (once; the time-out covers the rest).
    if (highest != 0) {
        for (uint32_t number = m_oldestInFlight; m_inFlightCount > 0 && Before(number, m_nextLaunch); ++number) {
            if (!Before(number + 2, highest)) break;
            InFlight& entry = Slot(number);
            if (!entry.used || entry.fastResent) continue;
            entry.fastResent = true;
            ++entry.tries;
            ++m_statistics.resent;
            entry.due = now + m_resendMS;
            ResendDue(number, entry, now);
        }
    }
    FillWindow(now);
}

void PeerReliability::Acknowledge(const uint32_t* numbers, uint32_t count, uint64_t now)
{
    for (uint32_t i = 0; i < count; ++i) {
        if (InFlight* entry = FindInFlight(numbers[i])) Acknowledged(numbers[i], *entry, now);
    }
    FillWindow(now);
}

uint64_t PeerReliability::CountedTime(uint64_t now) const
{
    return m_counted + (m_countedRuns && now > m_countedAt ? now - m_countedAt : 0);
}

uint32_t PeerReliability::GetOldestSends() const
{
    return m_inFlightCount > 0 ? Slot(m_oldestInFlight).tries : 0;
}

uint64_t PeerReliability::GetOldestWaitMS(uint64_t now) const
{
    return m_inFlightCount > 0 ? CountedTime(now) - Slot(m_oldestInFlight).firstSentCounted : 0;
}

void PeerReliability::Upkeep(uint64_t now, bool stallClockRuns)
{
    // The time since the last upkeep counts as that one said.
    m_counted = CountedTime(now);
    m_countedAt = std::max(m_countedAt, now);
    m_countedRuns = stallClockRuns;
    for (uint32_t number = m_oldestInFlight; m_inFlightCount > 0 && Before(number, m_nextLaunch); ++number) {
        InFlight& entry = Slot(number);
        if (!entry.used || now < entry.due) continue;
        ++entry.tries;
        ++m_statistics.resent;
        // Back off: each try waits twice as long, up to the ceiling.
        const uint64_t wait =
            std::min<uint64_t>(uint64_t(m_resendMS) << std::min<uint32_t>(entry.tries - 1, 6), kMaxResendMS);
        entry.due = now + wait;
        ResendDue(number, entry, now);
    }
    // Judged after the resends: a try made now counts, so an upkeep after a
    // long pause of the caller resends first and waits for the answer.
    m_stalled = false;
    if (m_inFlightCount > 0) {
        const InFlight& oldest = Slot(m_oldestInFlight);
        const uint64_t wait = m_counted - oldest.firstSentCounted;
        m_statistics.longestUnacknowledgedMS =
            std::max(m_statistics.longestUnacknowledgedMS, static_cast<uint32_t>(std::min<uint64_t>(wait, UINT32_MAX)));
        m_stalled = wait >= kStallMS && oldest.tries >= kStallSends;
    }
    if (m_acknowledgementOwed && (now - m_acknowledgementOwedSince >= kAcknowledgementDelayMS ||
                                  m_arrivalsUnacknowledged >= kAcknowledgementBatch)) {
        ++m_statistics.acknowledgementsSent;
        Transmit(PeerHeader(), shared_ptr<Packet>(), false, now);
    }
}

// --- receiving -----------------------------------------------------------------

void PeerReliability::Receive(const PeerHeader& header, const shared_ptr<Packet>& body, uint64_t now,
                              std::vector<Delivery>& out)
{
    if ((header.flags & kPeerAcknowledges) != 0) TakeAcknowledgement(header.sack, header.nsack, now);
    if ((header.flags & kPeerReliable) == 0) {
        if (!body || body->IsEmpty()) return; // an acknowledgement alone
        if ((header.flags & kPeerFragment) != 0) {
            ++m_statistics.brokenFragments; // fragments are always reliable
            return;
        }
        if ((header.flags & kPeerSequenced) != 0) {
            if (m_haveSequence && static_cast<int16_t>(header.sequence - m_lastSequence) <= 0) {
                ++m_statistics.staleSequenced;
                return;
            }
            m_haveSequence = true;
            m_lastSequence = header.sequence;
        }
        out.push_back(Delivery{header.flags, body});
        return;
    }

    const uint32_t number = header.messageNumber;
    m_receivedReliable = true;
    // A duplicate too: its sender missed our acknowledgement.
    if (!m_acknowledgementOwed) m_acknowledgementOwedSince = now;
    m_acknowledgementOwed = true;
    ++m_arrivalsUnacknowledged;
    if (Before(number, m_nextExpected) || m_held.count(number) != 0) {
        ++m_statistics.duplicates;
        return;
    }
    if (number - m_nextExpected >= kReceiveWindow) {
        ++m_statistics.outOfWindow;
        return;
    }
    if (number != m_nextExpected && Before(m_statistics.highwaterOutOfSequence, number)) {
        m_statistics.highwaterOutOfSequence = number;
    }
    // Unordered messages need not wait for the gaps before them.
    const bool unordered = (header.flags & (kPeerSequenced | kPeerFragment)) == 0;
    if (unordered && body && !body->IsEmpty()) out.push_back(Delivery{header.flags, body});
    if (number == m_nextExpected && m_held.empty()) {
        // The usual case: the next number, nothing held; it goes through
        // without a stay in the map.
        if (!unordered) DeliverInOrder(header.flags, header.sequence, body, out);
        ++m_nextExpected;
        return;
    }
    Held held{header.flags, header.sequence, body, false};
    if (unordered) {
        held.delivered = true;
        held.body = shared_ptr<Packet>();
    }
    m_held.emplace(number, held);
    while (!m_held.empty() && m_held.begin()->first == m_nextExpected) {
        const Held& next = m_held.begin()->second;
        if (!next.delivered) DeliverInOrder(next.flags, next.sequence, next.body, out);
        m_held.erase(m_held.begin());
        ++m_nextExpected;
    }
}

void PeerReliability::DeliverInOrder(uint8_t flags, uint16_t sequence, const shared_ptr<Packet>& body,
                                     std::vector<Delivery>& out)
{
    if ((flags & kPeerFragment) == 0) {
        if (body && !body->IsEmpty()) out.push_back(Delivery{flags, body});
        return;
    }
    if (sequence == 0) {
        DefaultPacketAllocator allocator;
        m_assembly = allocator.AllocatePacket();
        m_assembling = bool(m_assembly);
        m_nextFragment = 0;
    }
    const uint32_t size = body ? body->GetSize() : 0;
    if (!m_assembling || sequence != m_nextFragment || uint32_t(m_assembly->GetSize()) + size > kMaxAssembled ||
        (size > 0 && !m_assembly->Append(body->GetData(0), size))) {
        // A hole in the fragment series: the sender does not make one, so
        // the message is broken; its remaining fragments are dropped.
        ++m_statistics.brokenFragments;
        m_assembling = false;
        m_assembly = shared_ptr<Packet>();
        return;
    }
    ++m_nextFragment;
    if ((flags & kPeerLastFragment) != 0) {
        out.push_back(Delivery{flags, m_assembly});
        m_assembling = false;
        m_assembly = shared_ptr<Packet>();
    }
}

} // namespace Corvex
