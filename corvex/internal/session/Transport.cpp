/*
 * Carries messages between this machine and far addresses over datagrams, keeping one record per
 * far address in a table of up to 255 slots. A connection starts with a hello answered by a
 * challenge carrying a keyed cookie, and messages and pings are accepted when their two tokens
 * match a stored pair or prove such a cookie. Sends put messages on the connection, Flush packs
 * them into datagrams, and what the socket refuses waits in the send queue for a later pass.
 * Incoming datagrams go from ReceivePackets through the checks in HandleDatagram to Deliver, which
 * hands each record to the connection's listener or offers it to the listeners that take
 * introductions. Process must run regularly, because hello retries, pings and the clearing of
 * unclaimed connections happen there.
 */
#include "corvex/internal/session/Transport.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "Engine/Plat/System.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkLog.h"

namespace Corvex {

namespace {

constexpr uint8_t kPingAsk = 0;
constexpr uint8_t kPingAnswer = 1;
// Type, version and the two tokens of a message or ping.
constexpr uint32_t kTokenHeader = 2 + Transport::kTokenBytes;

uint16_t ReadU16(const uint8_t* data)
{
    // Low byte first, whatever the machine's own order: the bytes 34 12 (hex) read as 0x1234.
    return static_cast<uint16_t>(data[0] | (data[1] << 8));
}

uint32_t ReadU32(const uint8_t* data)
{
    // Widened before shifting: a top byte of 0x80 or more shifted by 24 would not fit the signed
    // int it is otherwise promoted to.
    return uint32_t(data[0]) | (uint32_t(data[1]) << 8) | (uint32_t(data[2]) << 16) | (uint32_t(data[3]) << 24);
}

uint64_t ReadU64(const uint8_t* data)
{
    return uint64_t(ReadU32(data)) | (uint64_t(ReadU32(data + 4)) << 32);
}

void WriteU64(uint8_t* out, uint64_t value)
{
    // The exact inverse of ReadU64; tokens must come back bit for bit, since they are compared as
    // whole numbers.
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

// A strict order by host, then by port for two programs on one host. Each end of a connection
// compares its own address with the far one, so that when both ends have shaken hands at once they
// settle on the same token pair (see SendingPair).
bool Lower(const Address& a, const Address& b)
{
    return a.GetHost() < b.GetHost() || (a.GetHost() == b.GetHost() && a.GetPort() < b.GetPort());
}

// Copies the bytes into a packet of its own. The result is empty when no packet could be allocated
// or the bytes could not be written, so callers must check it.
shared_ptr<Packet> NewPacket(const uint8_t* data, uint32_t length)
{
    DefaultPacketAllocator allocator;
    shared_ptr<Packet> packet = allocator.AllocatePacket();
    if (packet && !packet->Write(0, data, length)) {
        packet.reset();
    }
    return packet;
}

} // namespace

// --- listeners ---------------------------------------------------------------

Transport::ConnectionListener::~ConnectionListener()
{
    if (m_transport != nullptr) {
        // Kept in a local because SetTakesIntroductions clears m_transport when the listener holds
        // no connection, and the transport is still needed for the second call.
        Transport* transport = m_transport;
        transport->SetTakesIntroductions(this, false);
        transport->CloseConnection(this);
    }
}

// The default handlers ignore what they are given; a listener replaces those it needs.
void Transport::ConnectionListener::ProcessIncoming(const IncomingPacket&) {}

void Transport::ConnectionListener::ProcessIncomingRecord(const uint8_t*, uint32_t, uint64_t) {}

bool Transport::ConnectionListener::ProcessNewIncoming(const IncomingPacket&)
{
    // False declines the introduction, so Deliver goes on to the next listener.
    return false;
}

void Transport::ConnectionListener::ProcessUnreachable() {}

uint16_t Transport::ConnectionListener::GetMedianPingMS() const
{
    // The record itself, not a copy: this runs for every message sent.
    const Connection* connection = m_transport != nullptr ? m_transport->m_connections[m_connectionId] : nullptr;
    // A listener without a transport, or whose slot is empty, reports 0, the same value as before
    // the first ping answer.
    return connection != nullptr ? connection->m_details.medianPingMS : 0;
}

uint16_t Transport::ConnectionListener::GetLargestPayload() const
{
    const Connection* connection = m_transport != nullptr ? m_transport->m_connections[m_connectionId] : nullptr;
    return connection != nullptr ? connection->m_details.largestPayload : 0;
}

// --- life ----------------------------------------------------------------------

Transport::Transport(EventHandler* handler, const char* logOption)
    : m_handler(handler), m_logDrops(logOption != nullptr && logOption[0] != '\0')
{
    m_lastFoldMS = GetTimeMS();
    // Starting both clocks at the present keeps the first fold a full second away and the first
    // summary a full minute.
    m_lastSummaryMS = m_lastFoldMS;
    PacketRecycler::AddUser();
}

// Unsent datagrams are counted and logged here, not sent; Shutdown or Flush has to run earlier if
// they matter. Listeners outlive the transport, so their pointers back to it are cleared, which
// turns their own destructors into no-ops.
Transport::~Transport()
{
    NetworkLog("Transport::~Transport - shutting down transport");
    if (!m_sendQueue.empty()) {
        uint32_t bytes = 0;
        for (const QueuedDatagram& datagram : m_sendQueue) bytes += static_cast<uint32_t>(datagram.bytes.size());
        NetworkLog("Transport::~Transport was shutdown with %u unsent packets (%u bytes)",
                   static_cast<uint32_t>(m_sendQueue.size()), bytes);
    }
    for (ConnectionListener* listener : m_introductionListeners) {
        listener->m_transport = nullptr;
        listener->m_takesIntroductions = false;
    }
    for (uint32_t id = 1; id < 256; ++id) {
        if (m_connections[id] != nullptr) {
            if (ConnectionListener* listener = m_connections[id]->m_listener) {
                listener->m_transport = nullptr;
                // Without this a surviving listener would still name a slot in a table that is
                // gone.
                listener->m_connectionId = kNoConnection;
            }
            delete m_connections[id];
            m_connections[id] = nullptr;
        }
    }
    m_connectionEnd = 1;
    {
        // The spare packet is let go in this inner scope, while the transport still counts as a
        // user of the recycler; RemoveUser must come after it.
        shared_ptr<Packet> spare(std::move(m_spareIncoming));
    }
    PacketRecycler::RemoveUser();
}

void Transport::Idle() {}

// Zero means there is no handle to wait on; the out array is left untouched.
uint32_t Transport::GetReceiveHandles(int*, uint32_t) const
{
    return 0;
}

// One pass: receive first, then service the connections, then flush, so answers queued while
// receiving or servicing leave in the same pass.
void Transport::Process()
{
    const uint64_t now = GetTimeMS();
    FoldCounters(now);
    // The cookie secret is made when a hello is first answered or a cookie
    // checked, not here: a local game never needs one, and the random source
    // it comes from sets up the whole cryptography library (about 3 MiB
    // resident) on first use.
    ReceivePackets();

    const int64_t seconds = GetWallSeconds();
    // The end is read again on each turn because DeleteConnection may lower it during the walk.
    for (uint32_t id = 1; id < m_connectionEnd; ++id) {
        Connection* connection = m_connections[id];
        if (connection == nullptr) continue;
        // The first comparison guards the unsigned subtraction: `now` was read before receiving,
        // so a message may carry a later time. With now 1000 and last received 1003 the difference
        // would wrap to a huge number and delete a live connection. Pings do not move
        // m_lastReceived, so they do not keep an unclaimed connection alive.
        if (connection->m_listener == nullptr && now > connection->m_lastReceived &&
            now - connection->m_lastReceived > kUnclaimedConnectionMS) {
            DeleteConnection(static_cast<uint8_t>(id));
            continue;
        }
        ServiceHandshake(*connection, now, seconds);
        if (m_handler != nullptr) m_handler->OnConnectionUpkeep(connection);
    }
    Flush();
    Idle();
}

void Transport::Shutdown()
{
    // Sends what can go now; connections and listeners stay as they are.
    Flush();
}

void Transport::Flush()
{
    if (m_outgoingQueued) {
        // Cleared although connections still shaking hands may hold messages: FlushConnection
        // leaves those in place, and EstablishedNow marks the connection again once its handshake
        // is done.
        m_outgoingQueued = false;
        // One connection with a datagram's worth (a round trip's message):
        // straight to the socket.
        Connection* only = m_onlyQueued != kNoConnection ? m_connections[m_onlyQueued] : nullptr;
        m_onlyQueued = kNoConnection;
        // A false from SendAlone means it took nothing, so the ordinary packing can still walk all
        // connections without sending a message twice. The slot may also be empty by now, if its
        // connection was deleted after queuing.
        if (only == nullptr || !SendAlone(*only)) {
            for (uint32_t id = 1; id < m_connectionEnd; ++id) {
                if (m_connections[id] != nullptr) FlushConnection(*m_connections[id]);
            }
        }
    }
    // Runs even when no message was queued, for pings, handshakes and datagrams left over from a
    // full socket.
    SendQueue();
}

// --- counters ----------------------------------------------------------------

void Transport::FoldCounters(uint64_t now)
{
    if (now - m_lastFoldMS < 1000) return;
    // A pass late by several seconds folds the traffic in as one second's.
    m_lastFoldMS = now;
    const double sentKB = double(m_secondBytesSent) / 1024.0;
    const double receivedKB = double(m_secondBytesReceived) / 1024.0;
    m_highKBSent = std::max(m_highKBSent, sentKB);
    m_highKBReceived = std::max(m_highKBReceived, receivedKB);
    // A running average in which the newest second weighs half: 8 KB so far and 4 KB in this
    // second give 6. Seconds without traffic pull it towards 0, while the high marks never fall.
    m_averageKBSent = (m_averageKBSent + sentKB) / 2.0;
    m_averageKBReceived = (m_averageKBReceived + receivedKB) / 2.0;
    m_averageDatagramsSent = (m_averageDatagramsSent + double(m_secondDatagramsSent)) / 2.0;
    m_averageDatagramsReceived = (m_averageDatagramsReceived + double(m_secondDatagramsReceived)) / 2.0;
    m_secondBytesSent = m_secondBytesReceived = m_secondDatagramsSent = m_secondDatagramsReceived = 0;
    if (now - m_lastSummaryMS >= 60000) {
        m_lastSummaryMS = now;
        NetworkLog("Transport - median kBPS [hi/cur] sent = %.1f/%.1f, recvd = %.1f/%.1f, #p/sec[s/r] = %.1f/%.1f, "
                   "max unsent %d, version err %d, merge %d",
                   m_highKBSent, m_averageKBSent, m_highKBReceived, m_averageKBReceived, m_averageDatagramsSent,
                   m_averageDatagramsReceived, int(m_counters.maxUnsent), int(m_counters.versionErrors),
                   int(m_counters.merges));
    }
}

// Writes the log line alone; callers count the drop themselves, so the counters are right with
// logging off. The address is turned into text after the test, sparing that work for each drop.
void Transport::Dropped(const char* reason, uint32_t length, uint32_t host, uint16_t port)
{
    if (!m_logDrops) return;
    const Address from(host, port);
    NetworkLog("Transport - dropped a datagram of %u bytes from %s (%s)", length, AddressText(&from).c_str(), reason);
}

// --- connections ---------------------------------------------------------------

Transport::Connection* Transport::FindConnection(const Address& address) const
{
    // A linear scan up to the highest slot in use. Addresses are compared by value, not by handle,
    // so any Address equal to the stored one finds the connection.
    for (uint32_t id = 1; id < m_connectionEnd; ++id) {
        Connection* connection = m_connections[id];
        if (connection != nullptr && *connection->m_details.address == address) return connection;
    }
    return nullptr;
}

// Takes the lowest free slot from 1 to 255, or reclaims one. It returns null without an address,
// without a slot to reclaim or without memory. It does not look for an existing connection to the
// address, so callers must try FindConnection first to keep one record per address.
Transport::Connection* Transport::NewConnection(const shared_ptr<Address>& address)
{
    if (!address) return nullptr;
    uint32_t id = 1;
    while (id < 256 && m_connections[id] != nullptr) ++id;
    if (id == 256) {
        // Every slot is in use: the oldest connection without listener (an
        // introduction nobody opened yet, an address probe) makes room.
        Connection* oldest = nullptr;
        for (uint32_t i = 1; i < m_connectionEnd; ++i) {
            Connection* candidate = m_connections[i];
            if (candidate != nullptr && candidate->m_listener == nullptr &&
                (oldest == nullptr || candidate->m_opened < oldest->m_opened)) {
                oldest = candidate;
            }
        }
        if (oldest == nullptr) return nullptr;
        id = oldest->m_id;
        ++m_counters.connectionsReclaimed;
        // The record must be gone before its slot is filled; DeleteConnection also moves its
        // sendable messages to the send queue.
        DeleteConnection(oldest->m_id);
    }
    void* block = SessionMalloc(sizeof(Connection));
    if (block == nullptr) return nullptr;
    Connection* connection = ::new (block) Connection();
    connection->m_id = static_cast<uint8_t>(id);
    connection->m_details.address = address;
    connection->m_details.largestPayload = kLargestPayload;
    // The opening counts as having heard something, so a fresh connection without listener gets
    // the full kUnclaimedConnectionMS before Process removes it.
    connection->m_opened = connection->m_lastReceived = GetTimeMS();
    const shared_ptr<Address> own = GetOwnAddressFor(*address);
    // With no own address known the flag is false, and the pair the far side initiated is
    // preferred once both exist.
    connection->m_ownAddressLower = own && Lower(*own, *address);
    m_connections[id] = connection;
    // One past the highest slot in use, so the walks over the table can stop early. With slot 255
    // taken it is 256, more than a byte holds.
    m_connectionEnd = std::max(m_connectionEnd, id + 1);
    // Told last, when the record is complete and already in the table.
    if (m_handler != nullptr) m_handler->OnConnectionOpened(connection);
    return connection;
}

// Does not touch the listener; a caller whose listener still names this slot has to clear that
// itself, as CloseConnection does.
void Transport::DeleteConnection(uint8_t id)
{
    Connection* connection = m_connections[id];
    if (connection == nullptr) return;
    // Messages of an established connection are copied into the send queue here and outlive the
    // record. Those of a connection still shaking hands are lost with it.
    FlushConnection(*connection);
    m_connections[id] = nullptr;
    while (m_connectionEnd > 1 && m_connections[m_connectionEnd - 1] == nullptr) --m_connectionEnd;
    delete connection;
}

// Returns the slot, or kNoConnection when the address or listener is missing, another listener
// holds the address, or no record could be made. A connection without listener, such as an
// introduction, is adopted as it stands, with its tokens and queued messages and without a new
// handshake.
uint8_t Transport::OpenConnection(const shared_ptr<Address>& address, ConnectionListener* listener)
{
    if (!address || listener == nullptr) return kNoConnection;
    // A listener holds one connection at a time. This comes before FindConnection because closing
    // may delete the very record that would be found.
    if (listener->m_connectionId != kNoConnection) CloseConnection(listener);
    Connection* connection = FindConnection(*address);
    if (connection != nullptr && connection->m_listener != nullptr && connection->m_listener != listener) {
        return kNoConnection;
    }
    if (connection == nullptr) {
        connection = NewConnection(address);
        if (connection == nullptr) return kNoConnection;
        StartHandshake(*connection);
    }
    connection->m_listener = listener;
    listener->m_transport = this;
    listener->m_connectionId = connection->m_id;
    return connection->m_id;
}

void Transport::CloseConnection(ConnectionListener* listener)
{
    if (listener == nullptr || listener->m_connectionId == kNoConnection) return;
    const uint8_t id = listener->m_connectionId;
    listener->m_connectionId = kNoConnection;
    // The pointer stays while the listener takes introductions, since its destructor needs it to
    // unregister.
    if (!listener->m_takesIntroductions) listener->m_transport = nullptr;
    // The slot is deleted only if it still belongs to this listener.
    if (m_connections[id] != nullptr && m_connections[id]->m_listener == listener) DeleteConnection(id);
}

// Calling it twice with the same value is harmless: a listener is never entered twice, and
// removing an absent one changes no list.
void Transport::SetTakesIntroductions(ConnectionListener* listener, bool takes)
{
    if (listener == nullptr) return;
    auto found = std::find(m_introductionListeners.begin(), m_introductionListeners.end(), listener);
    if (takes && found == m_introductionListeners.end()) {
        m_introductionListeners.push_back(listener);
        listener->m_transport = this;
    } else if (!takes && found != m_introductionListeners.end()) {
        m_introductionListeners.erase(found);
        // The mirror of the rule in CloseConnection: m_transport is cleared when neither a
        // connection nor the registration is left.
        if (listener->m_connectionId == kNoConnection) listener->m_transport = nullptr;
    }
    listener->m_takesIntroductions = takes;
}

Transport::ConnectionDetails Transport::GetConnectionDetails(uint8_t connectionId) const
{
    const Connection* connection = m_connections[connectionId];
    // A copy, so it stays readable after the connection is gone; an empty slot gives default
    // details.
    return connection != nullptr ? connection->m_details : ConnectionDetails();
}

// The same own address is given for any far address; NewConnection uses it to decide which end is
// the lower one.
shared_ptr<Address> Transport::GetOwnAddressFor(const Address&) const
{
    return GetOwnAddress();
}

// --- connection identity -------------------------------------------------------

bool Transport::FillRandom(uint8_t* out, uint32_t length)
{
    return Plat::System::GetCryptoRandom(out, length);
}

// 0 stands for "no token" throughout, so a random 0 is drawn again, up to four draws in all. A
// failing random source ends the attempts at once, and the caller gets 0.
uint64_t Transport::NewToken()
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        uint8_t bytes[8];
        if (!FillRandom(bytes, sizeof(bytes))) break;
        const uint64_t token = ReadU64(bytes);
        if (token != 0) return token;
    }
    NetworkLog("Transport - no random token to be had");
    return 0;
}

// Runs on demand, before a cookie is made or checked, not on a timer. While random bytes are to be
// had, a cookie stays valid for at least one kSecretLifeMS after it was made: its secret is
// current or previous for that long.
void Transport::RotateSecret(uint64_t now)
{
    if (m_hasSecret && now < m_secretMadeMS + kSecretLifeMS) return;
    // The previous secret stays good for one more life, and only when it
    // was current until now.
    m_hasPreviousSecret = m_hasSecret && now < m_secretMadeMS + 2 * kSecretLifeMS;
    if (m_hasPreviousSecret) std::memcpy(m_previousSecret, m_secret, kSecretBytes);
    // On failure m_hasSecret is false, and the early return above then lets the next call try
    // again at once.
    m_hasSecret = FillRandom(m_secret, kSecretBytes);
    if (!m_hasSecret) NetworkLog("Transport - no random secret to be had");
    m_secretMadeMS = now;
}

// The first 8 bytes of an HMAC-SHA256 over the far host, port and initiator token, 14 bytes in a
// fixed order. Since it can be computed again from the datagram itself, nothing has to be stored
// for a hello. Changing the input layout makes cookies already handed out fail the check.
uint64_t Transport::Cookie(const uint8_t* secret, const Address& from, uint64_t initiatorToken) const
{
    uint8_t input[4 + 2 + 8];
    const uint32_t host = from.GetHost();
    for (int i = 0; i < 4; ++i) input[i] = static_cast<uint8_t>(host >> (8 * i));
    // Low byte first: port 8080 (0x1F90) gives 0x90, then 0x1F.
    input[4] = static_cast<uint8_t>(from.GetPort());
    input[5] = static_cast<uint8_t>(from.GetPort() >> 8);
    WriteU64(input + 6, initiatorToken);
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), secret, static_cast<int>(kSecretBytes), input, sizeof(input), digest, &length) == nullptr ||
        length < 8) {
        return 0;
    }
    const uint64_t cookie = ReadU64(digest);
    return cookie != 0 ? cookie : 1; // 0 means "no token" on the wire
}

bool Transport::IsValidCookie(const Address& from, uint64_t initiatorToken, uint64_t cookie)
{
    // The test for a zero cookie also keeps a failed HMAC, for which Cookie returns 0, from
    // matching below.
    if (initiatorToken == 0 || cookie == 0) return false;
    // Rotates before comparing, so a secret past its time is not used because nobody asked for a
    // while.
    RotateSecret(GetTimeMS());
    if (m_hasSecret && Cookie(m_secret, from, initiatorToken) == cookie) return true;
    return m_hasPreviousSecret && Cookie(m_previousSecret, from, initiatorToken) == cookie;
}

bool Transport::IsEstablished(const Connection& connection) const
{
    // One pair is enough: the one this side initiated or the one the far side did.
    return connection.m_initiatorCookie != 0 || connection.m_responderCookie != 0;
}

// Chooses the pair to send with, and returns false when there is none. When both ends said hello
// there are two pairs; the lower address uses the one it initiated, the other end the one it
// answered, which is the same pair seen from both sides. AcceptTokens takes either, so messages
// under way during the switch still arrive.
bool Transport::SendingPair(const Connection& connection, uint64_t& receiverToken, uint64_t& senderToken) const
{
    const bool initiated = connection.m_initiatorCookie != 0;
    const bool responded = connection.m_responderCookie != 0;
    if (initiated && (!responded || connection.m_ownAddressLower)) {
        receiverToken = connection.m_initiatorCookie;
        senderToken = connection.m_initiatorToken;
        return true;
    }
    if (responded) {
        receiverToken = connection.m_responderToken;
        senderToken = connection.m_responderCookie;
        return true;
    }
    return false;
}

// Type, version, the receiver's token in bytes 2 to 9 and the sender's in bytes 10 to 17. The
// result of SendingPair is not looked at, so the caller must have checked IsEstablished; otherwise
// both tokens would be 0.
void Transport::WriteHeader(uint8_t* datagram, const Connection& connection) const
{
    uint64_t receiverToken = 0;
    uint64_t senderToken = 0;
    SendingPair(connection, receiverToken, senderToken);
    datagram[0] = kMessageType;
    datagram[1] = kVersion;
    WriteU64(datagram + 2, receiverToken);
    WriteU64(datagram + 10, senderToken);
}

// Both kinds share one layout: kind at byte 2, sender token at 3, echoed token at 11. A hello
// carries the initiator token and an echo of 0; a challenge carries the cookie and echoes the
// initiator token.
void Transport::SendHandshake(const Address& to, uint8_t kind, uint64_t senderToken, uint64_t echoedToken)
{
    uint8_t datagram[kHandshakeSize] = {kHandshakeType, kVersion, kind};
    WriteU64(datagram + 3, senderToken);
    WriteU64(datagram + 11, echoedToken);
    QueueDatagram(to, datagram, kHandshakeSize);
}

void Transport::StartHandshake(Connection& connection)
{
    connection.m_initiatorToken = NewToken();
    connection.m_initiatorCookie = 0;
    // Back to 0 so that the retries start at the quick interval.
    connection.m_hellosSent = 0;
    if (connection.m_initiatorToken != 0) SendHello(connection);
}

void Transport::SendHello(Connection& connection)
{
    // The token is kept over retries, so a challenge to an earlier hello still matches when it
    // arrives late. A new one is drawn only if the random source failed before.
    if (connection.m_initiatorToken == 0) connection.m_initiatorToken = NewToken();
    if (connection.m_initiatorToken == 0) return;
    connection.m_lastHelloMS = GetTimeMS();
    ++connection.m_hellosSent;
    SendHandshake(*connection.m_details.address, kHello, connection.m_initiatorToken, 0);
}

// Called when the far side used the pair it initiated. If this side sends with its own pair, the
// far side may not hold that one, so a hello renews it. The slow interval keeps a stream of
// messages from causing a stream of hellos.
void Transport::RehelloIfKept(Connection& connection)
{
    uint64_t receiverToken = 0;
    uint64_t senderToken = 0;
    const bool keepsOwn = SendingPair(connection, receiverToken, senderToken) && connection.m_initiatorCookie != 0 &&
                          senderToken == connection.m_initiatorToken;
    if (keepsOwn && GetTimeMS() >= connection.m_lastHelloMS + kSlowHelloIntervalMS) SendHello(connection);
}

void Transport::MarkQueued(uint8_t connectionId)
{
    // The notifier is called on the first message since the last flush, not on each one.
    if (!m_outgoingQueued && m_outgoingNotifier != nullptr) m_outgoingNotifier(m_outgoingContext);
    if (!m_outgoingQueued) m_onlyQueued = connectionId;
    // Holds the slot while a single connection has queued, and kNoConnection once a second one
    // does. Messages for 3, 3 give 3; then one for 5 gives kNoConnection, and another for 3 leaves
    // it so.
    if (m_onlyQueued != connectionId) m_onlyQueued = kNoConnection;
    m_outgoingQueued = true;
}

// Callers must take wasEstablished before they store the new tokens, or it is always true and the
// messages held for the handshake are not marked.
void Transport::EstablishedNow(Connection& connection, bool wasEstablished)
{
    connection.m_details.established = true;
    // What waited for the handshake goes with the next flush.
    if (!wasEstablished && !connection.m_outgoing.empty()) MarkQueued(connection.m_id);
}

void Transport::ServiceHandshake(Connection& connection, uint64_t now, int64_t seconds)
{
    if (!IsEstablished(connection)) {
        // The first kQuickHellos follow each other at the short interval, and after that the hello
        // is repeated slowly for as long as the record exists.
        const uint64_t interval = connection.m_hellosSent < kQuickHellos ? kHelloIntervalMS : kSlowHelloIntervalMS;
        if (now >= connection.m_lastHelloMS + interval) SendHello(connection);
        return;
    }
    // Until the first answer, once a second: the far side may not have
    // opened its end of the connection when the first ping came.
    const int64_t interval = connection.m_details.medianPingMS == 0 ? 1 : kPingIntervalSeconds;
    // Connections without listener are not pinged. The comparison is in whole wall-clock seconds,
    // unlike the millisecond times around it.
    if (connection.m_listener == nullptr || seconds - connection.m_details.pingTime < interval) return;
    connection.m_details.pingTime = seconds;
    SendPing(connection, kPingAsk, static_cast<uint32_t>(GetTimeMS()));
    // The pair this side initiated, and nothing came with it for a while:
    // the far side may have forgotten it (restarted, or closed its end).
    uint64_t receiverToken = 0;
    uint64_t senderToken = 0;
    if (SendingPair(connection, receiverToken, senderToken) && connection.m_initiatorCookie != 0 &&
        senderToken == connection.m_initiatorToken && now > connection.m_initiatorHeardMS + kRehelloAfterSilenceMS) {
        // Reached only right after a ping was sent, so a silent far side gets at most one such
        // hello for each ping.
        SendHello(connection);
    }
}

// Within a receive pass the clock is read at the first call and that value serves the rest of the
// pass; outside a pass each call reads it anew.
uint64_t Transport::PassTimeMS()
{
    if (!m_passTimeRead || !m_inReceivePass) {
        m_passTimeMS = GetTimeMS();
        m_passTimeRead = m_inReceivePass;
    }
    return m_passTimeMS;
}

// Finds the connection whose tokens the datagram carries, or returns null after counting the drop.
// The two stored pairs are compared first, which spares known traffic the HMAC and lets a pair
// live on after its secret has expired. The receiver token on the wire is the one this side made:
// its initiator token in the first case, its cookie in the second.
Transport::Connection* Transport::AcceptTokens(const Address& from, uint32_t length, uint64_t receiverToken,
                                               uint64_t senderToken, bool& isNew)
{
    isNew = false;
    Connection* connection = FindConnection(from);
    if (connection != nullptr) {
        if (connection->m_initiatorCookie != 0 && receiverToken == connection->m_initiatorToken &&
            senderToken == connection->m_initiatorCookie) {
            connection->m_initiatorHeardMS = PassTimeMS();
            return connection;
        }
        if (connection->m_responderCookie != 0 && receiverToken == connection->m_responderCookie &&
            senderToken == connection->m_responderToken) {
            RehelloIfKept(*connection);
            return connection;
        }
    }
    // The arguments change roles here: the sender's token is the initiator token of its hello, and
    // the receiver token is the cookie this side answered with.
    if (!IsValidCookie(from, senderToken, receiverToken)) {
        ++m_counters.droppedBadTokens;
        Dropped("no pair of the connection", length, from.GetHost(), from.GetPort());
        return nullptr;
    }
    // The sender proved that it receives at `from`: the pair it initiated.
    if (connection == nullptr) {
        // The record needs an address it can hold on to; `from` belongs to the caller.
        connection = NewConnection(MakeAddress(from.GetHost(), from.GetPort()));
        if (connection == nullptr) {
            ++m_counters.droppedNoConnection;
            Dropped("every connection held", length, from.GetHost(), from.GetPort());
            return nullptr;
        }
        // Tells HandleMessage that it may delete the connection again if nobody takes the message.
        isNew = true;
        ++m_counters.connectionsProven;
    }
    const bool wasEstablished = IsEstablished(*connection);
    // Replaces an earlier responder pair, as when the far program has restarted and shaken hands
    // with a new token.
    connection->m_responderCookie = receiverToken;
    connection->m_responderToken = senderToken;
    EstablishedNow(*connection, wasEstablished);
    RehelloIfKept(*connection);
    return connection;
}

void Transport::HandleHandshake(const uint8_t* data, uint32_t length, const Address& from)
{
    // The length is tested first, so byte 2 and both tokens can be read.
    if (length != kHandshakeSize || data[2] > kChallenge) {
        ++m_counters.droppedMalformed;
        Dropped("malformed handshake", length, from.GetHost(), from.GetPort());
        return;
    }
    const uint64_t senderToken = ReadU64(data + 3);
    const uint64_t echoedToken = ReadU64(data + 11);
    if (data[2] == kHello) {
        if (senderToken == 0 || echoedToken != 0) {
            ++m_counters.droppedMalformed;
            Dropped("malformed hello", length, from.GetHost(), from.GetPort());
            return;
        }
        // Nothing is kept: the cookie is all the state, and only a machine
        // that receives at `from` learns it.
        RotateSecret(GetTimeMS());
        if (!m_hasSecret) return;
        ++m_counters.hellosAnswered;
        // The answer is exactly as long as the hello, and no connection is made for it.
        SendHandshake(from, kChallenge, Cookie(m_secret, from, senderToken), senderToken);
        return;
    }
    Connection* connection = FindConnection(from);
    // A challenge counts only from an address this side has a record for, and only if it echoes
    // the token of that record's hello.
    if (connection == nullptr || connection->m_initiatorToken == 0 || echoedToken != connection->m_initiatorToken ||
        senderToken == 0) {
        ++m_counters.droppedBadTokens;
        Dropped("challenge to no hello of ours", length, from.GetHost(), from.GetPort());
        return;
    }
    const bool wasEstablished = IsEstablished(*connection);
    // A repeated hello may bring back the cookie already held; counting changes alone keeps such
    // repeats out of the figure.
    if (connection->m_initiatorCookie != senderToken) ++m_counters.handshakesCompleted;
    connection->m_initiatorCookie = senderToken;
    connection->m_initiatorHeardMS = GetTimeMS();
    EstablishedNow(*connection, wasEstablished);
}

// --- sending -------------------------------------------------------------------

Transport::Connection::Outgoing::Outgoing(const uint8_t* prefixBytes, uint32_t length, shared_ptr<Packet> message)
    : prefixLength(static_cast<uint8_t>(length)), body(std::move(message))
{
    // A whole prefix is copied at a fixed size (two moves, where a
    // variable size costs a string instruction's start-up).
    if (length == kMaxPrefix) {
        std::memcpy(prefix, prefixBytes, kMaxPrefix);
    } else if (length > 0) {
        std::memcpy(prefix, prefixBytes, length);
    }
}

// The last step of each send. False means the message was not queued; for an established
// connection there is no limit here. Size and null checks are the callers' part.
bool Transport::Enqueue(Connection& connection, const uint8_t* prefix, uint32_t prefixLength, shared_ptr<Packet> body)
{
    // A connection still shaking hands holds its messages, at most so many:
    // a far side that never answers cannot make it grow without end.
    if (connection.m_outgoing.size() >= kMaxHandshakeQueue && !IsEstablished(connection)) return false;
    connection.m_outgoing.emplace_back(prefix, prefixLength, std::move(body));
    MarkQueued(connection.m_id);
    return true;
}

bool Transport::Send(uint8_t connectionId, const uint8_t* data, uint32_t length)
{
    Connection* connection = m_connections[connectionId];
    if (connection == nullptr || data == nullptr || length == 0 || length > kLargestPayload) return false;
    // The test that Enqueue makes, done early so that no packet is allocated and filled for a
    // message about to be refused.
    if (connection->m_outgoing.size() >= kMaxHandshakeQueue && !IsEstablished(*connection)) return false;
    shared_ptr<Packet> packet = NewPacket(data, length);
    if (!packet) return false;
    return Enqueue(*connection, nullptr, 0, std::move(packet));
}

bool Transport::Send(uint8_t connectionId, const shared_ptr<Packet>& message)
{
    return Send(connectionId, nullptr, 0, message);
}

// The body is held by handle and its bytes are read at the flush, so it must not be changed after
// this call. Either part may be missing, but not both. True means queued, not sent.
bool Transport::Send(uint8_t connectionId, const uint8_t* prefix, uint32_t prefixLength, const shared_ptr<Packet>& body)
{
    Connection* connection = m_connections[connectionId];
    if (connection == nullptr || prefixLength > kMaxPrefix || (prefixLength > 0 && prefix == nullptr)) return false;
    const uint32_t size = prefixLength + (body ? body->GetSize() : 0u);
    if (size == 0 || size > kLargestPayload) return false;
    return Enqueue(*connection, prefix, prefixLength, body);
}

// Needs no listener. An unknown address gets a connection and a handshake, and the message waits
// in it. Unless a listener claims the connection or messages come in, Process removes it after
// kUnclaimedConnectionMS.
bool Transport::SendToAddress(const Address& address, const uint8_t* data, uint32_t length)
{
    if (data == nullptr || length == 0 || length > kLargestPayload) return false;
    Connection* connection = FindConnection(address);
    if (connection == nullptr) {
        connection = NewConnection(MakeAddress(address.GetHost(), address.GetPort()));
        if (connection == nullptr) return false;
        StartHandshake(*connection);
    }
    if (connection->m_outgoing.size() >= kMaxHandshakeQueue && !IsEstablished(*connection)) return false;
    shared_ptr<Packet> packet = NewPacket(data, length);
    if (!packet) return false;
    return Enqueue(*connection, nullptr, 0, std::move(packet));
}

void Transport::SendPing(Connection& connection, uint8_t kind, uint32_t stamp)
{
    uint64_t receiverToken = 0;
    uint64_t senderToken = 0;
    if (!SendingPair(connection, receiverToken, senderToken)) return; // only established connections ping
    uint8_t ping[kPingSize] = {kPingType, kVersion};
    WriteU64(ping + 2, receiverToken);
    WriteU64(ping + 10, senderToken);
    ping[kTokenHeader] = kind;
    // An answer carries the asker's stamp back unchanged, so the round trip is measured on one
    // clock and the two machines need not agree on the time.
    for (int i = 0; i < 4; ++i) ping[kTokenHeader + 1 + i] = static_cast<uint8_t>(stamp >> (8 * i));
    QueueDatagram(*connection.m_details.address, ping, kPingSize);
}

void Transport::QueueDatagram(const Address& to, const uint8_t* data, uint32_t length)
{
    // Wakes the owner when the queue goes from empty to filled; later datagrams join a flush
    // already asked for.
    if (m_sendQueue.empty() && m_outgoingNotifier != nullptr) m_outgoingNotifier(m_outgoingContext);
    // The bytes are copied, as callers pass buffers on their stack.
    m_sendQueue.push_back(QueuedDatagram{to, std::vector<uint8_t>(data, data + length)});
    m_counters.maxUnsent = std::max(m_counters.maxUnsent, static_cast<uint32_t>(m_sendQueue.size()));
}

// Packs the connection's messages into as few datagrams as fit: small
// messages sent in one pass (a game-data message and an acknowledgement,
// say) share one datagram and its UDP/IP overhead.
void Transport::FlushConnection(Connection& connection)
{
    if (!IsEstablished(connection)) return; // its messages wait for the handshake
    std::vector<uint8_t>* datagram = nullptr;
    uint32_t records = 0;
    auto finish = [&] {
        // Counts the datagrams saved: three records in one datagram are two merges.
        if (records > 1) m_counters.merges += records - 1;
        datagram = nullptr;
        records = 0;
    };
    for (const Connection::Outgoing& message : connection.m_outgoing) {
        const uint32_t size = message.Size();
        // The 2 is the record's length field. A message that does not fit ends this datagram and
        // begins the next; messages are never split or reordered.
        if (datagram != nullptr && datagram->size() + 2 + size > kLargestDatagram) finish();
        if (datagram == nullptr) {
            m_sendQueue.push_back(QueuedDatagram{*connection.m_details.address, std::vector<uint8_t>()});
            m_counters.maxUnsent = std::max(m_counters.maxUnsent, static_cast<uint32_t>(m_sendQueue.size()));
            // Points into the send queue's last element. The next push happens only after finish()
            // has reset it, so the pointer never outlives a move of the queue's storage.
            datagram = &m_sendQueue.back().bytes;
            if (!m_spareBuffers.empty()) {
                datagram->swap(m_spareBuffers.back());
                m_spareBuffers.pop_back();
            }
            // A reused buffer still holds an old datagram: this cuts it to the header, which
            // WriteHeader then overwrites. The reserve spares the appends below a reallocation.
            datagram->resize(kTokenHeader);
            datagram->reserve(kLargestDatagram);
            WriteHeader(datagram->data(), connection);
        }
        // Each record starts with its size, low byte first: 300 is written as 0x2C, 0x01.
        datagram->push_back(static_cast<uint8_t>(size));
        datagram->push_back(static_cast<uint8_t>(size >> 8));
        datagram->insert(datagram->end(), message.prefix, message.prefix + message.prefixLength);
        if (message.body && !message.body->IsEmpty()) {
            const uint8_t* body = message.body->GetData(0);
            datagram->insert(datagram->end(), body, body + message.body->GetSize());
        }
        ++records;
    }
    ClearOutgoing(connection);
    finish();
}

void Transport::ClearOutgoing(Connection& connection)
{
    // Lets go of the message bodies but keeps the room for the next messages.
    connection.m_outgoing.clear();
    // A burst's room is not kept for ever.
    if (connection.m_outgoing.capacity() > kMaxHandshakeQueue) connection.m_outgoing.shrink_to_fit();
}

// Builds one datagram on the stack and sends it past the queue. True means the messages were
// taken, even if the send then failed; false means nothing was changed.
bool Transport::SendAlone(Connection& connection)
{
    // With datagrams already waiting, sending directly would overtake them.
    if (!m_sendQueue.empty() || connection.m_outgoing.empty() || !IsEstablished(connection)) return false;
    // Room for a whole prefix past the last record: prefixes are copied at
    // their fixed size, bodies by the library's copy (variable sizes copied
    // inline start a string instruction, slow for a few dozen bytes).
    uint8_t datagram[kLargestDatagram + kMaxPrefix];
    WriteHeader(datagram, connection);
    uint32_t length = kTokenHeader;
    const uint32_t records = static_cast<uint32_t>(connection.m_outgoing.size());
    for (const Connection::Outgoing& message : connection.m_outgoing) {
        const uint32_t bodySize = message.body ? message.body->GetSize() : 0u;
        const uint32_t size = message.prefixLength + bodySize;
        if (length + 2 + size > kLargestDatagram) return false; // nothing taken yet: the send queue packs them
        datagram[length] = static_cast<uint8_t>(size);
        datagram[length + 1] = static_cast<uint8_t>(size >> 8);
        // Copies kMaxPrefix bytes however long the prefix is, so it must come before the body:
        // with a prefix of 3 the bytes from the fourth on are overwritten by the body or the next
        // record, or lie past the sent length.
        std::memcpy(datagram + length + 2, message.prefix, kMaxPrefix);
        if (bodySize > 0)
            std::memmove(datagram + length + 2 + message.prefixLength, message.body->GetData(0), bodySize);
        length += 2 + size;
    }
    ClearOutgoing(connection);
    if (records > 1) m_counters.merges += records - 1;
    const SendResult result = SendDatagram(*connection.m_details.address, datagram, length);
    if (result == SendResult::Blocked) {
        // Blocked is not a loss: the datagram goes to the queue, and the SendQueue call that ends
        // Flush tries it again.
        QueueDatagram(*connection.m_details.address, datagram, length);
    } else {
        CountSent(result, length);
    }
    return true;
}

// For final results only. Anything but Sent counts as a drop, so callers must sort out Blocked
// first, or a datagram still waiting would be counted as lost.
void Transport::CountSent(SendResult result, uint32_t length)
{
    if (result == SendResult::Sent) {
        ++m_counters.datagramsSent;
        m_counters.bytesSent += length;
        ++m_secondDatagramsSent;
        m_secondBytesSent += length;
    } else {
        ++m_counters.droppedSendFailed;
    }
}

// Sends one at a time and fills one result per datagram. After the first Blocked the rest are
// marked Blocked without being tried, so a later datagram cannot overtake an earlier one.
void Transport::SendDatagrams(const OutgoingDatagram* datagrams, uint32_t count, SendResult* results)
{
    bool blocked = false;
    for (uint32_t i = 0; i < count; ++i) {
        results[i] =
            blocked ? SendResult::Blocked : SendDatagram(*datagrams[i].to, datagrams[i].data, datagrams[i].length);
        blocked = results[i] == SendResult::Blocked;
    }
}

void Transport::SendQueue()
{
    constexpr uint32_t kBatch = 64;
    OutgoingDatagram batch[kBatch];
    SendResult results[kBatch];
    while (!m_sendQueue.empty()) {
        const uint32_t count = static_cast<uint32_t>(std::min<size_t>(m_sendQueue.size(), kBatch));
        for (uint32_t i = 0; i < count; ++i) {
            const QueuedDatagram& datagram = m_sendQueue[i];
            // The batch points into the queue, which must not change until SendDatagrams has
            // returned.
            batch[i] =
                OutgoingDatagram{&datagram.to, datagram.bytes.data(), static_cast<uint32_t>(datagram.bytes.size())};
        }
        SendDatagrams(batch, count, results);
        uint32_t taken = 0;
        // Failed datagrams count as taken and are not tried again; only Blocked stops the count.
        // With 100 queued, batches of 64 and 36 go out; if the tenth of the second is blocked, 9
        // leave and 27 stay.
        for (; taken < count && results[taken] != SendResult::Blocked; ++taken) {
            CountSent(results[taken], batch[taken].length);
        }
        // Buffers are saved before the erase destroys their owners, so FlushConnection can fill
        // them again without allocating.
        for (uint32_t i = 0; i < taken && m_spareBuffers.size() < kMaxSpareBuffers; ++i) {
            m_spareBuffers.push_back(std::move(m_sendQueue[i].bytes));
        }
        m_sendQueue.erase(m_sendQueue.begin(), m_sendQueue.begin() + taken);
        if (taken < count) return; // the socket is full: the rest waits for the next pass
    }
}

// --- receiving -----------------------------------------------------------------

void Transport::ReceivePackets(uint32_t readySockets, ReceiveMode mode)
{
    // One byte more than the largest datagram, so a longer one shows.
    uint8_t buffer[kLargestDatagram + 1];
    // Every so many passes of one datagram a socket drain all the same: a
    // burst is then taken by the batch reads after a few wakes instead of
    // a wake (and a tick of the sessions) a datagram, for one read that
    // finds the socket empty in so many passes. A drain that still finds
    // more than one datagram is followed by another.
    const bool onePerSocketAsked = mode == ReceiveMode::OnePerSocket;
    if (onePerSocketAsked && m_singleDatagramPasses >= kSingleDatagramPassesBeforeDrain) mode = ReceiveMode::Drain;
    m_inReceivePass = true;
    m_readySockets = readySockets;
    m_receiveMode = mode;
    m_passTimeRead = false;
    uint32_t read = 0;
    // The limit keeps steady traffic from holding the caller here; what is left is read in a later
    // pass.
    for (; read < kMaxReceivesPerPass; ++read) {
        uint32_t host = 0;
        uint16_t port = 0;
        const int32_t length = ReceiveDatagram(buffer, sizeof(buffer), host, port);
        if (length < 0) break;
        HandleDatagram(buffer, static_cast<uint32_t>(length), host, port);
    }
    if (onePerSocketAsked) {
        if (mode == ReceiveMode::Drain) {
            // A drain that read several leaves the count at the limit, so the next such pass
            // drains too; one that read at most one starts the count again. Passes that read
            // nothing are not counted.
            m_singleDatagramPasses = read > 1 ? kSingleDatagramPassesBeforeDrain : 0;
        } else if (read > 0) {
            ++m_singleDatagramPasses;
        }
    }
    // Back to the defaults, so a read outside a pass is not narrowed by the last one's choice.
    m_readySockets = kEverySocket;
    m_receiveMode = ReceiveMode::Drain;
    m_inReceivePass = false;
}

uint64_t Transport::GetReceiveTimeMS() const
{
    // Inside a listener's callback this is the time its message was stamped with, so both agree;
    // elsewhere it is the present.
    return m_delivering ? m_passTimeMS : GetTimeMS();
}

void Transport::HandleUnreachable(uint32_t host, uint16_t port)
{
    ++m_counters.unreachableReports;
    const Address refused(host, port);
    Connection* connection = FindConnection(refused);
    // A connection still shaking hands never heard the far side: a refusal
    // there says nothing of a program that was reached.
    if (connection == nullptr || connection->m_listener == nullptr || !IsEstablished(*connection)) return;
    ++m_counters.unreachableDelivered;
    if (m_logDrops) NetworkLog("Transport - %s refused a datagram (port closed)", AddressText(&refused).c_str());
    connection->m_listener->ProcessUnreachable();
}

void Transport::HandleDatagram(const uint8_t* data, uint32_t length, uint32_t host, uint16_t port)
{
    // Counted before any check, so the traffic figures include datagrams dropped below.
    ++m_counters.datagramsReceived;
    m_counters.bytesReceived += length;
    ++m_secondDatagramsReceived;
    m_secondBytesReceived += length;
    if (length > m_counters.largestReceived) {
        m_counters.largestReceived = length;
        NetworkLog("Transport - Largest received is now %d", int(length));
    }
    // The receive buffer is one byte longer than the limit, so a datagram cut to the buffer's size
    // still fails here and is not taken for a whole one.
    if (length > kLargestDatagram) {
        ++m_counters.droppedOversize;
        Dropped("too long", length, host, port);
        return;
    }
    // The length comes first: the type and version bytes exist only from 2 bytes on.
    if (length < 2 || (data[0] != kMessageType && data[0] != kPingType && data[0] != kHandshakeType)) {
        ++m_counters.droppedUnknownType;
        Dropped("unknown type", length, host, port);
        return;
    }
    if (data[1] != kVersion) {
        ++m_counters.versionErrors;
        Dropped("version", length, host, port);
        return;
    }
    if (data[0] == kPingType) {
        HandlePing(data, length, Address(host, port));
    } else if (data[0] == kHandshakeType) {
        HandleHandshake(data, length, Address(host, port));
    } else {
        HandleMessage(data, length, host, port);
    }
}

void Transport::HandlePing(const uint8_t* data, uint32_t length, const Address& from)
{
    if (length != kPingSize || data[kTokenHeader] > kPingAnswer) {
        ++m_counters.droppedMalformed;
        Dropped("malformed ping", length, from.GetHost(), from.GetPort());
        return;
    }
    bool isNew = false;
    // isNew is not used here: a connection first proven by a ping stays, and can be claimed until
    // Process or NewConnection removes it.
    Connection* connection = AcceptTokens(from, length, ReadU64(data + 2), ReadU64(data + 10), isNew);
    if (connection == nullptr) return;
    const uint32_t stamp = ReadU32(data + kTokenHeader + 1);
    if (data[kTokenHeader] == kPingAsk) {
        ++m_counters.pingsAnswered;
        SendPing(*connection, kPingAnswer, stamp);
        return;
    }
    // Unsigned 32-bit subtraction stays right when the clock wraps: sent at 0xFFFFFFF0 and
    // answered at 0x10 gives 32 ms.
    const uint32_t roundTrip = static_cast<uint32_t>(GetTimeMS()) - stamp;
    const uint16_t sample = static_cast<uint16_t>(std::min<uint32_t>(roundTrip, kLongestRoundTripMS));
    uint16_t& median = connection->m_details.medianPingMS;
    // A running average, not a true median: 40 with a new sample of 60 gives 50. The first sample
    // is stored as at least 1, because 0 means that no answer has come yet.
    median = median == 0 ? std::max<uint16_t>(sample, 1) : static_cast<uint16_t>((sample + median) / 2);
}

void Transport::HandleMessage(const uint8_t* data, uint32_t length, uint32_t host, uint16_t port)
{
    if (length < kTokenHeader) {
        ++m_counters.droppedMalformed;
        Dropped("cut tokens", length, host, port);
        return;
    }
    if (length == kTokenHeader) {
        ++m_counters.droppedMalformed;
        Dropped("no message", length, host, port);
        return;
    }
    // The whole layout first: a datagram that breaks anywhere delivers
    // nothing and costs no cookie check.
    for (uint32_t offset = kTokenHeader; offset < length;) {
        if (length - offset < 2) {
            ++m_counters.droppedMalformed;
            Dropped("cut record length", length, host, port);
            return;
        }
        const uint16_t size = ReadU16(data + offset);
        offset += 2;
        if (size == 0 || size > length - offset) {
            ++m_counters.droppedMalformed;
            Dropped("record past the end", length, host, port);
            return;
        }
        offset += size;
    }
    const Address from(host, port);
    bool isNew = false;
    Connection* connection = AcceptTokens(from, length, ReadU64(data + 2), ReadU64(data + 10), isNew);
    if (connection == nullptr) return;
    // From here on the slot number is used instead of the pointer, which dangles if a listener
    // closes the connection.
    const uint8_t id = connection->m_id;
    // A listener offered a message may close the connection, and its slot
    // may go to another address meanwhile.
    auto stillThere = [&] { return m_connections[id] != nullptr && *m_connections[id]->m_details.address == from; };
    bool taken = false;
    for (uint32_t offset = kTokenHeader; offset < length && stillThere();) {
        const uint16_t size = ReadU16(data + offset);
        offset += 2;
        // Deliver stands on the left of the || so that it runs for each record, also after an
        // earlier one was taken.
        taken = Deliver(data + offset, size, id, from) || taken;
        offset += size;
    }
    // A connection made for this datagram that nobody took holds no slot.
    if (isNew && !taken && stillThere() && m_connections[id]->m_listener == nullptr) DeleteConnection(id);
}

// Reuses the spare packet to save an allocation for each message. If the listener kept a handle to
// the last one, or the write fails, a new packet is made; the result may be empty.
shared_ptr<Packet> Transport::IncomingPacketFor(const uint8_t* data, uint32_t length)
{
    // Only this transport holds the spare (a count of 1): nobody else can
    // be reading it, or take a handle to it meanwhile.
    if (m_spareIncoming && m_spareIncoming.use_count() == 1) {
        shared_ptr<Packet> packet(std::move(m_spareIncoming));
        packet->Clear();
        if (packet->Write(0, data, length)) return packet;
    }
    return NewPacket(data, length);
}

// True means a listener got the record. The connection may be gone afterwards, so it is not
// touched once a listener has been called.
bool Transport::Deliver(const uint8_t* data, uint32_t length, uint8_t connectionId, const Address& from)
{
    Connection* connection = m_connections[connectionId];
    if (connection == nullptr || *connection->m_details.address != from) return false;
    // The cheapest path: no packet is made, and the bytes are valid only during the call, as they
    // lie in the receive buffer.
    if (connection->m_listener != nullptr && connection->m_listener->m_takesRecordBytes) {
        // The listener copies what it keeps straight from the datagram.
        const uint64_t now = PassTimeMS();
        ++m_counters.messagesReceived;
        connection->m_lastReceived = now;
        m_delivering = true;
        connection->m_listener->ProcessIncomingRecord(data, length, now);
        m_delivering = false;
        return true;
    }
    shared_ptr<Packet> packet = IncomingPacketFor(data, length);
    if (!packet) return false;
    const uint64_t now = PassTimeMS();
    packet->SetReceiveTime(static_cast<uint32_t>(now));
    ++m_counters.messagesReceived;
    // Written before the callback, which may delete the connection.
    connection->m_lastReceived = now;
    if (connection->m_listener != nullptr) {
        // The packet moves into the record: the listener is its first holder.
        IncomingPacket incoming{connectionId, connection->m_details, std::move(packet)};
        m_delivering = true;
        connection->m_listener->ProcessIncoming(incoming);
        m_delivering = false;
        // A count of 1 says the listener kept no handle, so the packet can serve the next message.
        if (incoming.packet.use_count() == 1) m_spareIncoming = std::move(incoming.packet);
        return true;
    }
    // A proven connection nobody holds: an introduction, if a local peer
    // wants it.
    IncomingPacket incoming{connectionId, connection->m_details, std::move(packet)};
    // A copy: a listener may register or unregister while it is offered.
    const std::deque<ConnectionListener*> listeners = m_introductionListeners;
    for (ConnectionListener* listener : listeners) {
        // Looked up again before each call: a listener offered the packet earlier may have
        // unregistered or destroyed this one, and the copied list would still point to it.
        if (std::find(m_introductionListeners.begin(), m_introductionListeners.end(), listener) ==
            m_introductionListeners.end()) {
            continue;
        }
        // The first taker ends the round, so an introduction goes to one listener at most.
        if (listener->ProcessNewIncoming(incoming)) return true;
    }
    ++m_counters.droppedUnknownAddress;
    Dropped("no taker for the address", length, from.GetHost(), from.GetPort());
    if (m_handler != nullptr) m_handler->OnUnclaimedPacket(&incoming);
    // False lets HandleMessage delete a connection that was made just for this datagram.
    return false;
}

} // namespace Corvex
