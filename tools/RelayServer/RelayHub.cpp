#include "tools/RelayServer/RelayHub.h"

#include <chrono>
#include <cstring>
#include <random>

namespace BattleServer {

namespace RF = Corvex::RelayFrame;

namespace {

constexpr uint8_t kGameData = 9;             // "data": u8 channel | u16 n | n bytes
constexpr uint8_t kMultiGameData = 10;       // "mdat"
constexpr uint8_t kLobbyRelay = 19;          // "rely": u8 dst | u8 src | packet
constexpr uint8_t kGameDataAndChecksum = 23; // "cdat": u8 count | 8 per entry | "data"
constexpr uint8_t kStartObserveRequest = 24; // "sorq": i64 session
constexpr uint8_t kStartObserveResponse = 25;
constexpr uint8_t kActivateObserver = 26;
constexpr uint8_t kStopObserve = 27;
// "mdat" around one payload: type, channel, u16 count, sender, u16 length,
// payload, u16 empty-sender count.
constexpr uint32_t kMdatOverhead = 9;

// A "data" message whose payload runs exactly to the end; its channel and
// payload out.
bool ReadGameData(const uint8_t* frame, uint32_t length, uint8_t& channel, const uint8_t*& payload, uint32_t& size)
{
    if (length < 4 || frame[0] != kGameData) return false;
    size = uint32_t(frame[2]) | (uint32_t(frame[3]) << 8);
    if (size != length - 4) return false;
    channel = frame[1];
    payload = frame + 4;
    return true;
}

uint64_t SplitMix(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

} // namespace

RelayHub::RelayHub(Output& output, Limits limits)
    : m_output(output), m_limits(limits),
      m_tokenState(std::random_device()() ^
                   static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()))
{}

uint64_t RelayHub::NewToken()
{
    uint64_t token = 0;
    while (token == 0) token = SplitMix(m_tokenState);
    return token;
}

void RelayHub::Open(ConnectionId connection, uint32_t nowMS)
{
    m_connections[connection].openedAt = nowMS;
}

ConnectionId RelayHub::OldestWithoutPlace(uint32_t nowMS) const
{
    ConnectionId oldest = 0;
    uint32_t age = 0;
    for (const auto& [id, connection] : m_connections) {
        if (connection.slot != nullptr) continue;
        if (oldest == 0 || nowMS - connection.openedAt > age) {
            oldest = id;
            age = nowMS - connection.openedAt;
        }
    }
    return oldest;
}

void RelayHub::Output::DeliverParts(ConnectionId connection, const uint8_t* head, size_t headLength,
                                    const uint8_t* body, size_t bodyLength)
{
    std::vector<uint8_t> framed(head, head + headLength);
    if (bodyLength > 0) framed.insert(framed.end(), body, body + bodyLength);
    Deliver(connection, framed.data(), framed.size());
}

void RelayHub::Output::DeliverReplay(ConnectionId connection, const uint8_t* bytes, size_t length)
{
    Deliver(connection, bytes, length);
}

void RelayHub::SendFrame(ConnectionId id, const uint8_t* bytes, size_t length)
{
    if (length == 0 || length > RF::kMaxFrame) return;
    const uint8_t prefix[RF::kLengthSize] = {static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8)};
    m_output.DeliverParts(id, prefix, sizeof prefix, bytes, length);
}

void RelayHub::Welcome(ConnectionId id, uint8_t result, uint64_t token, uint32_t received)
{
    uint8_t welcome[RF::kWelcomeSize] = {RF::kHelloType, RF::kVersion, result};
    RF::PutU64(welcome + 3, token);
    RF::PutU32(welcome + 11, received);
    SendFrame(id, welcome, sizeof welcome);
}

bool RelayHub::Receive(ConnectionId id, const uint8_t* bytes, size_t length, uint32_t nowMS)
{
    auto found = m_connections.find(id);
    if (found == m_connections.end()) return false;
    Connection& connection = found->second;
    connection.reader.Feed(bytes, length);
    const uint8_t* frame = nullptr;
    uint32_t size = 0;
    RF::Reader::Result result;
    while ((result = connection.reader.Next(frame, size)) == RF::Reader::Result::kFrame) {
        ++m_counters.frames;
        if (!HandleFrame(id, connection, frame, size, nowMS)) {
            result = RF::Reader::Result::kBroken;
            break;
        }
    }
    if (result != RF::Reader::Result::kBroken) return true;
    ++m_counters.protocolErrors;
    Detach(connection, nowMS);
    m_connections.erase(id);
    return false;
}

void RelayHub::Closed(ConnectionId id, uint32_t nowMS, Ending ending)
{
    auto found = m_connections.find(id);
    if (found == m_connections.end()) return;
    Slot* slot = found->second.slot;
    Detach(found->second, nowMS);
    m_connections.erase(found);
    // The peers of a program that ended learn it at once instead of after
    // their silence allowance; one that only reconnects is resumed soon
    // after, and they hear of that too.
    if (ending == Ending::kByClient && slot != nullptr && slot->peerId != 0) {
        slot->announcedClosed = true;
        Announce(*slot, RF::kPlaceClosed);
    }
}

void RelayHub::Announce(const Slot& slot, uint8_t state)
{
    auto session = m_sessions.find(slot.session);
    if (session == m_sessions.end()) return;
    const uint8_t frame[RF::kPlaceSize] = {RF::kPlaceType, slot.peerId, state};
    for (const std::unique_ptr<Slot>& other : session->second) {
        if (other.get() != &slot && other->connection != 0) SendFrame(other->connection, frame, sizeof frame);
    }
    ++m_counters.placeNotices;
}

void RelayHub::Detach(Connection& connection, uint32_t now)
{
    Slot* slot = connection.slot;
    if (slot == nullptr) return;
    connection.slot = nullptr;
    slot->connection = 0;
    slot->detachedAt = now;
}

bool RelayHub::Proven(const Slot& slot)
{
    return slot.peerId != 0 || slot.joinUid != 0 || slot.received > 0;
}

void RelayHub::Reclaim(Slot* slot)
{
    ++m_counters.reclaimedPlaces;
    if (!Proven(*slot)) ++m_counters.forgottenPlaces;
    Forget(slot);
}

void RelayHub::Forget(Slot* slot)
{
    auto session = m_sessions.find(slot->session);
    if (session == m_sessions.end()) return;
    m_slotCount -=
        std::erase_if(session->second, [&](const std::unique_ptr<Slot>& kept) { return kept.get() == slot; });
    if (session->second.empty()) m_sessions.erase(session);
}

RelayHub::Slot* RelayHub::LongestWaiting(const SlotList* within, uint32_t now)
{
    // A place that proved nothing gives way before any that did; among
    // equals, the one that waited longest.
    Slot* longest = nullptr;
    auto before = [&](const Slot& a, const Slot& b) {
        const bool aProven = Proven(a), bProven = Proven(b);
        if (aProven != bProven) return !aProven;
        return now - a.detachedAt > now - b.detachedAt;
    };
    auto consider = [&](const SlotList& slots) {
        for (const std::unique_ptr<Slot>& slot : slots) {
            if (slot->connection != 0) continue;
            if (longest == nullptr || before(*slot, *longest)) longest = slot.get();
        }
    };
    if (within != nullptr) {
        consider(*within);
    } else {
        for (const auto& [session, slots] : m_sessions) consider(slots);
    }
    return longest;
}

bool RelayHub::MakePlace(int64_t session, uint32_t now)
{
    auto found = m_sessions.find(session);
    if (found != m_sessions.end() && found->second.size() >= m_limits.slotsPerSession) {
        Slot* waiting = LongestWaiting(&found->second, now);
        if (waiting == nullptr) return false;
        Reclaim(waiting);
    }
    if (m_slotCount >= m_limits.slots) {
        Slot* waiting = LongestWaiting(nullptr, now);
        if (waiting == nullptr) return false;
        Reclaim(waiting);
    }
    return m_limits.slotsPerSession > 0 && m_limits.slots > 0;
}

void RelayHub::Tick(uint32_t nowMS)
{
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        if (it->second.slot != nullptr || nowMS - it->second.openedAt < m_limits.helloDeadlineMS) {
            ++it;
            continue;
        }
        ++m_counters.lateHellos;
        m_output.Close(it->first);
        it = m_connections.erase(it);
    }
    for (auto session = m_sessions.begin(); session != m_sessions.end();) {
        SlotList& slots = session->second;
        m_slotCount -= std::erase_if(slots, [&](const std::unique_ptr<Slot>& slot) {
            return slot->connection == 0 && nowMS - slot->detachedAt >= m_limits.resumeWindowMS;
        });
        session = slots.empty() ? m_sessions.erase(session) : std::next(session);
    }
}

RelayHub::Slot* RelayHub::FindPeer(SlotList& slots, uint8_t peerId)
{
    for (const std::unique_ptr<Slot>& slot : slots) {
        if (slot->peerId == peerId) return slot.get();
    }
    return nullptr;
}

bool RelayHub::HandleFrame(ConnectionId id, Connection& connection, const uint8_t* frame, uint32_t length, uint32_t now)
{
    if (connection.refused) return false;
    if (frame[0] == RF::kHelloType) return HandleHello(id, connection, frame, length, now);
    // Nothing but a hello before the welcome.
    if (connection.slot == nullptr) return false;
    Slot& slot = *connection.slot;
    switch (frame[0]) {
    case RF::kPingType:
        if (length != RF::kPingSize || frame[1] > RF::kPingAnswer) return false;
        if (frame[1] == RF::kPingAsk) {
            uint8_t answer[RF::kPingSize];
            std::memcpy(answer, frame, sizeof answer);
            answer[1] = RF::kPingAnswer;
            SendFrame(id, answer, sizeof answer);
        }
        return true;
    case kGameData:
    case kGameDataAndChecksum: return HandleGameData(slot, frame, length);
    case kLobbyRelay: return HandleRelay(slot, frame, length);
    case RF::kBindType: return HandleBind(slot, frame, length);
    case kStartObserveRequest: {
        if (length != 9) return false;
        // Observing is not offered: say so rather than leave the client
        // waiting.
        uint8_t refusal[5] = {kStartObserveResponse};
        RF::PutU32(refusal + 1, 1);
        SendFrame(id, refusal, sizeof refusal);
        return true;
    }
    case kActivateObserver:
    case kStopObserve: return length == 1;
    default: return false;
    }
}

bool RelayHub::HandleHello(ConnectionId id, Connection& connection, const uint8_t* frame, uint32_t length, uint32_t now)
{
    if (connection.slot != nullptr || length != RF::kHelloSize || frame[1] != RF::kVersion) return false;
    const int64_t session = static_cast<int64_t>(RF::GetU64(frame + 2));
    const uint64_t token = RF::GetU64(frame + 10);
    const uint32_t clientReceived = RF::GetU32(frame + 18);

    if (token == 0) {
        // Before the session's list is taken: making room may forget a
        // place of this session, or the whole of another one.
        if (!MakePlace(session, now)) {
            connection.refused = true;
            Welcome(id, RF::kWelcomeRefused, 0, 0);
            return true;
        }
        SlotList& slots = m_sessions[session];
        auto slot = std::make_unique<Slot>();
        slot->session = session;
        slot->token = NewToken();
        slot->connection = id;
        connection.slot = slot.get();
        Welcome(id, RF::kWelcomeAccepted, slot->token, 0);
        slots.push_back(std::move(slot));
        ++m_slotCount;
        return true;
    }

    SlotList& slots = m_sessions[session];
    Slot* slot = nullptr;
    for (const std::unique_ptr<Slot>& candidate : slots) {
        if (candidate->token == token) slot = candidate.get();
    }
    const bool inHistory = slot != nullptr && clientReceived >= slot->historyBase &&
                           clientReceived - slot->historyBase <= slot->history.size();
    if (!inHistory) {
        if (slots.empty()) m_sessions.erase(session);
        ++m_counters.refusedResumes;
        connection.refused = true;
        Welcome(id, RF::kWelcomeRefused, 0, 0);
        return true;
    }
    ++m_counters.resumes;
    // The old connection may not have noticed its end yet.
    if (slot->connection != 0) {
        const ConnectionId old = slot->connection;
        auto previous = m_connections.find(old);
        if (previous != m_connections.end()) m_connections.erase(previous);
        m_output.Close(old);
    }
    slot->connection = id;
    connection.slot = slot;
    // What the client has is confirmed: forget it, send the rest again.
    while (slot->historyBase < clientReceived) {
        slot->historyBytes -= slot->history.front().size;
        slot->history.pop_front();
        ++slot->historyBase;
    }
    Welcome(id, RF::kWelcomeAccepted, slot->token, slot->received);
    for (const Framed& framed : slot->history) m_output.DeliverReplay(id, framed.bytes.get(), framed.size);
    if (slot->announcedClosed) {
        slot->announcedClosed = false;
        Announce(*slot, RF::kPlaceResumed);
    }
    return true;
}

bool RelayHub::HandleGameData(Slot& slot, const uint8_t* frame, uint32_t length)
{
    uint8_t channel = 0;
    const uint8_t* payload = nullptr;
    uint32_t size = 0;
    if (frame[0] == kGameDataAndChecksum) {
        // The checksums ride along; this relay does not compare them.
        if (length < 2) return false;
        const uint32_t skip = 2 + 8 * uint32_t(frame[1]);
        if (skip > length || !ReadGameData(frame + skip, length - skip, channel, payload, size)) return false;
    } else if (!ReadGameData(frame, length, channel, payload, size)) {
        return false;
    }
    ++slot.received;
    ++m_counters.gameMessages;
    if (size + kMdatOverhead > RF::kMaxFrame) return true; // counted, cannot be carried

    // One buffer for the frame, shared by every place's history.
    const uint32_t total = kMdatOverhead + size;
    const size_t framedSize = RF::kLengthSize + total;
    std::shared_ptr<uint8_t[]> bytes = std::make_shared<uint8_t[]>(framedSize);
    const uint8_t head[] = {static_cast<uint8_t>(total & 0xFF),
                            static_cast<uint8_t>(total >> 8),
                            kMultiGameData,
                            channel,
                            1,
                            0,
                            slot.peerId,
                            static_cast<uint8_t>(size & 0xFF),
                            static_cast<uint8_t>(size >> 8)};
    std::memcpy(bytes.get(), head, sizeof head);
    if (size > 0) std::memcpy(bytes.get() + sizeof head, payload, size);
    // The empty-sender count (0) is already there: the buffer starts zeroed.
    const Framed framed{std::move(bytes), framedSize};

    // Every machine of the session, the sender too (its echo), connected or
    // waiting for a resume.
    for (const std::unique_ptr<Slot>& target : m_sessions[slot.session]) {
        target->history.push_back(framed);
        target->historyBytes += framed.size;
        while (target->history.size() > m_limits.historyMessages || target->historyBytes > m_limits.historyBytes) {
            target->historyBytes -= target->history.front().size;
            target->history.pop_front();
            ++target->historyBase;
        }
        if (target->connection != 0) m_output.Deliver(target->connection, framed.bytes.get(), framed.size);
    }
    return true;
}

bool RelayHub::HandleRelay(Slot& slot, const uint8_t* frame, uint32_t length)
{
    if (length < 3) return false;
    SlotList& slots = m_sessions[slot.session];
    const uint8_t claimed = frame[2];
    if (slot.peerId == 0 && claimed != 0 && FindPeer(slots, claimed) == nullptr) slot.peerId = claimed;

    const uint8_t destination = frame[1];
    // Peer 0 is the host while the sender does not know its id: the slot
    // that opened the session. A packet to the sender's own id comes back
    // to it, as the host's own join request does.
    Slot* target = destination == 0 ? slots.front().get() : FindPeer(slots, destination);
    if (target == nullptr || (target == &slot && destination == 0) || target->connection == 0) {
        ++m_counters.unroutable;
        return true;
    }
    // The frame goes on as it came, but for the source byte: the stamp.
    const uint8_t head[] = {static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8), frame[0], frame[1],
                            slot.peerId};
    ++m_counters.forwarded;
    m_output.DeliverParts(target->connection, head, sizeof head, frame + 3, length - 3);
    return true;
}

bool RelayHub::HandleBind(Slot& slot, const uint8_t* frame, uint32_t length)
{
    if (length != RF::kBindSize) return false;
    const uint8_t peerId = frame[1];
    const uint64_t uid = RF::GetU64(frame + 2);
    SlotList& slots = m_sessions[slot.session];
    if (peerId == 0) {
        // A joiner names the uid of its join request; once bound, the name
        // means nothing more.
        if (slot.peerId == 0) slot.joinUid = uid;
        return true;
    }
    // Only the place that opened the session, where join requests go, gives
    // ids: a joiner cannot bind itself or anybody else.
    Slot* joiner = nullptr;
    if (&slot == slots.front().get() && uid != 0 && FindPeer(slots, peerId) == nullptr) {
        for (const std::unique_ptr<Slot>& candidate : slots) {
            if (candidate->peerId != 0 || candidate->joinUid != uid) continue;
            // A connected place before one that waits for a resume.
            if (joiner == nullptr || joiner->connection == 0) joiner = candidate.get();
        }
    }
    if (joiner == nullptr) {
        ++m_counters.refusedBinds;
        return true;
    }
    joiner->peerId = peerId;
    ++m_counters.binds;
    return true;
}

} // namespace BattleServer
