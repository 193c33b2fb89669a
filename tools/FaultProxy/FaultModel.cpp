#include "tools/FaultProxy/FaultModel.h"

#include <algorithm>
#include <limits>

namespace FaultBench {

uint64_t SeededRandom::Next()
{
    m_state += 0x9E3779B97F4A7C15ull;
    uint64_t z = m_state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint32_t SeededRandom::Below(uint32_t bound)
{
    return bound == 0 ? 0 : static_cast<uint32_t>(Next() % bound);
}

bool SeededRandom::Chance(uint32_t percent)
{
    return Below(100) < percent;
}

Fate FaultSchedule::Next()
{
    // Five draws for every datagram, used or not.
    const bool lost = m_random.Chance(m_settings.lossPercent);
    const bool duplicated = m_random.Chance(m_settings.duplicatePercent);
    const bool reordered = m_random.Chance(m_settings.reorderPercent);
    const uint32_t jitter[2] = {m_random.Below(m_settings.jitterMS + 1), m_random.Below(m_settings.jitterMS + 1)};
    Fate fate;
    if (lost) return fate;
    fate.copies = duplicated ? 2 : 1;
    fate.reordered = reordered;
    for (uint32_t copy = 0; copy < fate.copies; ++copy) {
        fate.waitMS[copy] = m_settings.delayMS + jitter[copy] + (reordered ? m_settings.holdMS : 0);
    }
    return fate;
}

bool DelayLine::Push(uint64_t dueMS, uint32_t route, Bytes bytes)
{
    if (m_queue.size() >= m_capacity) return false;
    // A multimap puts an equal key after the ones already there.
    m_queue.emplace(dueMS, std::make_pair(route, std::move(bytes)));
    return true;
}

uint64_t DelayLine::NextDue() const
{
    return m_queue.empty() ? std::numeric_limits<uint64_t>::max() : m_queue.begin()->first;
}

bool DelayLine::PopDue(uint64_t nowMS, uint32_t& route, Bytes& bytes)
{
    if (m_queue.empty() || m_queue.begin()->first > nowMS) return false;
    auto first = m_queue.begin();
    route = first->second.first;
    bytes = std::move(first->second.second);
    m_queue.erase(first);
    return true;
}

const char* HostileKindName(HostileKind kind)
{
    switch (kind) {
    case HostileKind::Replay: return "replay";
    case HostileKind::Mutated: return "mutated";
    case HostileKind::RouteCheck: return "routecheck";
    case HostileKind::Hello: return "hello";
    case HostileKind::Random: return "random";
    case HostileKind::Count: break;
    }
    return "?";
}

namespace {

uint16_t U16At(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

void PutU64(Bytes& out, uint64_t value)
{
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

} // namespace

void HostileMaker::Capture(const uint8_t* bytes, size_t size)
{
    if (size == 0) return;
    m_captures.emplace_back(bytes, bytes + size);
    if (m_captures.size() > kKeptCaptures) m_captures.pop_front();
    if (size < 2 || bytes[0] != kMessageType) return;
    m_version = bytes[1];
    // Looks for a route check record anywhere after the type and version:
    // the head in front of it (tokens or not) is taken as it is.
    for (size_t at = 2; at + 2 + kRouteCheckRecordSize <= size; ++at) {
        if (U16At(bytes + at) == kRouteCheckRecordSize && bytes[at + 2] == kPeerType &&
            bytes[at + 2 + 16] == kRouteCheckType) {
            m_routeCheckPrefix.assign(bytes, bytes + at);
            m_routeCheckRecord.assign(bytes + at, bytes + at + 2 + kRouteCheckRecordSize);
            return;
        }
    }
}

Bytes HostileMaker::RandomBytes(size_t size)
{
    Bytes bytes(size);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(m_random.Next());
    return bytes;
}

Bytes HostileMaker::RouteCheckRecord(uint8_t peerId, uint16_t relayCount)
{
    Bytes record = m_routeCheckRecord;
    if (record.empty()) {
        // None seen yet: a plain peer header and a random session.
        record = {static_cast<uint8_t>(kRouteCheckRecordSize), 0, kPeerType};
        record.resize(2 + 16, 0);
        record.push_back(kRouteCheckType);
        PutU64(record, m_random.Next());
        record.push_back(0);
        record.push_back(0);
        record.push_back(0);
    }
    const size_t peerAt = 2 + 1 + 15 + 1 + 8;
    record[peerAt] = peerId;
    record[peerAt + 1] = static_cast<uint8_t>(relayCount);
    record[peerAt + 2] = static_cast<uint8_t>(relayCount >> 8);
    return record;
}

Bytes HostileMaker::Make(HostileKind kind, uint64_t ownToken)
{
    if ((kind == HostileKind::Replay || kind == HostileKind::Mutated) && m_captures.empty()) kind = HostileKind::Random;
    switch (kind) {
    case HostileKind::Replay: return m_captures[m_random.Below(static_cast<uint32_t>(m_captures.size()))];
    case HostileKind::Mutated: {
        Bytes bytes = m_captures[m_random.Below(static_cast<uint32_t>(m_captures.size()))];
        switch (m_random.Below(4)) {
        case 0: // a few bytes changed
            for (uint32_t n = 1 + m_random.Below(4); n > 0; --n) {
                bytes[m_random.Below(static_cast<uint32_t>(bytes.size()))] = static_cast<uint8_t>(m_random.Next());
            }
            break;
        case 1: // cut short
            bytes.resize(m_random.Below(static_cast<uint32_t>(bytes.size())));
            break;
        case 2: { // grown
            const Bytes tail = RandomBytes(1 + m_random.Below(32));
            bytes.insert(bytes.end(), tail.begin(), tail.end());
            break;
        }
        default: // a length field that lies (wherever a record length could stand)
            if (bytes.size() >= 4) {
                const size_t at = 2 + m_random.Below(static_cast<uint32_t>(std::min<size_t>(bytes.size() - 3, 24)));
                bytes[at] = static_cast<uint8_t>(m_random.Next());
                bytes[at + 1] = static_cast<uint8_t>(m_random.Below(7));
            }
            break;
        }
        return bytes;
    }
    case HostileKind::RouteCheck: {
        // Half keep the captured head (another connection's tokens replayed
        // from a stranger's address), half put strange tokens there.
        Bytes bytes = m_routeCheckPrefix.empty() ? Bytes{kMessageType, Version()} : m_routeCheckPrefix;
        if (m_routeCheckPrefix.empty() || m_random.Chance(50)) {
            if (bytes.size() < 18 && Version() >= 2) bytes.resize(18);
            for (size_t at = 2; at < bytes.size(); ++at) bytes[at] = static_cast<uint8_t>(m_random.Next());
            if (bytes.size() >= 18) {
                for (int i = 0; i < 8; ++i) bytes[10 + i] = static_cast<uint8_t>(ownToken >> (8 * i));
            }
        }
        const Bytes record =
            RouteCheckRecord(static_cast<uint8_t>(m_random.Below(8)), static_cast<uint16_t>(m_random.Below(6)));
        bytes.insert(bytes.end(), record.begin(), record.end());
        return bytes;
    }
    case HostileKind::Hello: {
        Bytes bytes{kHandshakeType, Version(), 0};
        PutU64(bytes, ownToken);
        PutU64(bytes, 0);
        return bytes;
    }
    case HostileKind::Random:
    case HostileKind::Count: break;
    }
    Bytes bytes = RandomBytes(1 + m_random.Below(1460));
    if (bytes.size() >= 2 && m_random.Chance(50)) {
        static constexpr uint8_t kTypes[] = {14, 15, 17};
        bytes[0] = kTypes[m_random.Below(3)];
        bytes[1] = Version();
    }
    return bytes;
}

Bytes HostileMaker::Answer(const uint8_t* bytes, size_t size)
{
    // A challenge: type | version | kind 1 | u64 cookie | u64 our token.
    if (size != 19 || bytes[0] != kHandshakeType || bytes[2] != 1) return {};
    Bytes answer{kMessageType, bytes[1]};
    answer.insert(answer.end(), bytes + 3, bytes + 19);
    const Bytes record = RouteCheckRecord(static_cast<uint8_t>(m_random.Below(8)), 0);
    answer.insert(answer.end(), record.begin(), record.end());
    return answer;
}

} // namespace FaultBench
