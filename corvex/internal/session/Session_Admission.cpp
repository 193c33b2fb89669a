// The session's own join rules on the host, checked before the connection
// callback and without one: room, bans, version and the match password;
// and the host's challenge, which a joiner must answer before the host
// makes anything for it.
//
// The challenge. A join request without a fresh proof is answered with a
// refusal of code kDenyChallenge whose custom data carries the session id
// and a nonce: the first 16 bytes of an HMAC, under a secret of the host's,
// of the joiner's uid and the address the request came from. The host keeps
// nothing for it. The joiner asks again with a ticket that carries the nonce
// and its proof, an HMAC-SHA-256 keyed with the password (or the empty key)
// of the session id, its uid and the nonce. Only a machine that receives at
// that address learns the nonce, the host takes each nonce once, and the
// secret is replaced every 30 s (nonces of the previous one still count),
// so a captured request cannot be played again, from there or elsewhere.
// The password never travels: the host recomputes the proof and compares in
// constant time; the ticket is taken off before the custom data reaches the
// callback, the events or other peers.
//
// The relay cannot carry a challenge (the server routes only to places
// with an id, and a joiner has none before it is admitted), so a request
// through it is proven over the zero nonce: the server's stamp, not a
// nonce, says where it came from there.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Engine/Plat/System.h"
#include "corvex/internal/core/NetworkClock.h"
#include "Engine/Win/Format.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/session/Session.h"
#include "corvex/internal/session/Transport.h"

namespace Corvex {

namespace {

constexpr uint8_t kTicketMagic[4] = {'G', 'T', 'J', '2'};
constexpr uint32_t kNonceOffset = 5;
constexpr uint32_t kProofOffset = kNonceOffset + Session::JoinTicket::kNonceSize;
constexpr uint32_t kMagicOffset = kProofOffset + Session::JoinTicket::kProofSize;

void PutWord(uint8_t* at, uint64_t value, uint32_t bytes)
{
    for (uint32_t i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

bool IsLoopback(uint32_t host)
{
    return (host >> 24) == 127;
}

// Addresses no peer can be reached at: 0.0.0.0/8 ("this network"),
// multicast (224/4), 240/4 and the broadcast address, and port 0.
bool IsUnreachable(uint32_t host, uint16_t port)
{
    const uint32_t first = host >> 24;
    return port == 0 || first == 0 || first >= 224;
}

} // namespace

void Session::SetJoinRules(const JoinRules& rules)
{
    NetworkMutex::ScopedLock lock(*GetMutex());
    m_joinRules = rules;
}

void Session::SetJoinCredentials(uint32_t version, const char* password)
{
    NetworkMutex::ScopedLock lock(*GetMutex());
    m_joinVersion = version;
    m_joinPassword = password != nullptr ? password : "";
}

bool Session::ComputeJoinProof(const char* password, int64_t sessionId, uint64_t uid,
                               const uint8_t (&nonce)[JoinTicket::kNonceSize], uint8_t (&proof)[JoinTicket::kProofSize])
{
    uint8_t challenge[16 + JoinTicket::kNonceSize];
    PutWord(challenge, static_cast<uint64_t>(sessionId), 8);
    PutWord(challenge + 8, uid, 8);
    std::memcpy(challenge + 16, nonce, JoinTicket::kNonceSize);
    const char* key = password != nullptr ? password : "";
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), key, static_cast<int>(std::strlen(key)), challenge, sizeof(challenge), proof, &length) ==
            nullptr ||
        length != JoinTicket::kProofSize) {
        std::memset(proof, 0, sizeof(proof));
        return false;
    }
    return true;
}

bool Session::AppendJoinTicket(NetworkArray<uint8_t>& customData, const JoinTicket& ticket)
{
    uint8_t bytes[JoinTicket::kSize];
    PutWord(bytes, ticket.version, 4);
    bytes[4] = ticket.hasProof ? 1 : 0;
    std::memcpy(bytes + kNonceOffset, ticket.nonce, JoinTicket::kNonceSize);
    std::memcpy(bytes + kProofOffset, ticket.proof, JoinTicket::kProofSize);
    std::memcpy(bytes + kMagicOffset, kTicketMagic, sizeof(kTicketMagic));
    const uint32_t start = customData.Count();
    if (!customData.Resize(start + JoinTicket::kSize, 0)) return false;
    std::memcpy(customData.begin() + start, bytes, JoinTicket::kSize);
    return true;
}

bool Session::TakeJoinTicket(NetworkArray<uint8_t>& customData, JoinTicket& ticket)
{
    const uint32_t count = customData.Count();
    if (count < JoinTicket::kSize) return false;
    const uint8_t* bytes = customData.begin() + (count - JoinTicket::kSize);
    if (std::memcmp(bytes + kMagicOffset, kTicketMagic, sizeof(kTicketMagic)) != 0 || bytes[4] > 1) return false;
    ticket.version = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    ticket.hasProof = bytes[4] == 1;
    std::memcpy(ticket.nonce, bytes + kNonceOffset, JoinTicket::kNonceSize);
    std::memcpy(ticket.proof, bytes + kProofOffset, JoinTicket::kProofSize);
    customData.Erase(customData.begin() + (count - JoinTicket::kSize), customData.end());
    return true;
}

void Session::RecordJoinVerdict(uint64_t uid, bool hasTicket, const JoinTicket& ticket)
{
    JoinVerdict verdict;
    verdict.uid = uid;
    if (m_joinRules.version != 0 && (!hasTicket || ticket.version != m_joinRules.version)) {
        verdict.code = kDenyWrongVersion;
    } else if (!m_joinRules.password.IsEmpty()) {
        uint8_t expected[JoinTicket::kProofSize];
        const bool computed = ComputeJoinProof(m_joinRules.password.c_str(), m_sessionId, uid, ticket.nonce, expected);
        if (!computed || !hasTicket || !ticket.hasProof ||
            CRYPTO_memcmp(expected, ticket.proof, JoinTicket::kProofSize) != 0) {
            verdict.code = kDenyWrongPassword;
        }
    }
    for (JoinVerdict& known : m_joinVerdicts) {
        if (known.uid == uid) {
            known = verdict;
            return;
        }
    }
    m_joinVerdicts.PushBack(verdict);
}

bool Session::CheckJoinRules(const Peer& peer, const NewPeerAcceptedEventEx&, SessionOperationInfo& reason)
{
    int32_t code = 0;
    for (JoinVerdict& verdict : m_joinVerdicts) {
        if (verdict.uid == peer.GetUid()) {
            code = verdict.code;
            m_joinVerdicts.Erase(&verdict, &verdict + 1);
            break;
        }
    }
    if (code == 0 && peer.GetId() == 0) code = kDenyNoPeerId;
    if (code == 0) {
        for (uint64_t banned : m_joinRules.bannedUids) {
            if (banned == peer.GetUid()) code = kDenyBanned;
        }
    }
    if (code == 0 && m_joinRules.maxPeers != 0) {
        uint32_t members = 0;
        for (Peer* member : m_peers) {
            if (!member->IsPending() && !member->IsDying()) ++members;
        }
        if (members >= m_joinRules.maxPeers) code = kDenySessionFull;
    }
    switch (code) {
    case 0: return true;
    case kDenyWrongVersion: reason = SessionOperationInfo(code, "Session - join refused, wrong version"); break;
    case kDenyWrongPassword: reason = SessionOperationInfo(code, "Session - join refused, wrong password"); break;
    case kDenyNoPeerId: reason = SessionOperationInfo(code, "Session - join refused, no peer id left"); break;
    case kDenyBanned: reason = SessionOperationInfo(code, "Session - join refused, banned"); break;
    default: reason = SessionOperationInfo(code, "Session - join refused, session full"); break;
    }
    NetworkLog("Session::CheckJoinRules - refusing peer %u: %s", unsigned(peer.GetId()), reason.text.c_str());
    return false;
}

// --- the host's challenge ----------------------------------------------------------

void Session::RotateJoinSecrets(uint64_t now)
{
    const auto fresh = [](uint8_t(&secret)[32]) {
        if (!Plat::System::GetCryptoRandom(secret, sizeof(secret))) {
            // Without randomness no nonce can be trusted: a secret nobody
            // knows, not even this host, until the kernel's generator works again.
            for (uint8_t& byte : secret) byte = static_cast<uint8_t>(GetTimeMS() * 131u + byte * 7u);
        }
    };
    if (!m_joinSecretsReady || now - m_joinSecretStart >= 2 * kJoinSecretRotateMS) {
        fresh(m_joinSecrets[0]);
        fresh(m_joinSecrets[1]);
        m_joinSecretStart = now;
        m_joinSecretsReady = true;
    } else if (now - m_joinSecretStart >= kJoinSecretRotateMS) {
        std::memcpy(m_joinSecrets[1], m_joinSecrets[0], sizeof(m_joinSecrets[0]));
        fresh(m_joinSecrets[0]);
        m_joinSecretStart = now;
    }
}

void Session::MakeJoinNonce(uint32_t secret, uint64_t uid, const Address* from,
                            uint8_t (&nonce)[JoinTicket::kNonceSize]) const
{
    // The session id too: a nonce of one hosted session says nothing to
    // the next one on the same machine.
    uint8_t input[8 + 8 + 1 + 4 + 2] = {};
    PutWord(input, static_cast<uint64_t>(m_sessionId), 8);
    PutWord(input + 8, uid, 8);
    input[16] = from != nullptr ? 1 : 0;
    if (from != nullptr) {
        PutWord(input + 17, from->GetHost(), 4);
        PutWord(input + 21, from->GetPort(), 2);
    }
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), m_joinSecrets[secret & 1], sizeof(m_joinSecrets[0]), input, sizeof(input), digest,
             &length) == nullptr ||
        length < JoinTicket::kNonceSize) {
        // Not zero: the zero nonce is the relay's, which no challenge names.
        std::memset(nonce, 0xFF, sizeof(nonce));
        return;
    }
    std::memcpy(nonce, digest, JoinTicket::kNonceSize);
}

bool Session::IsCurrentJoinNonce(uint64_t uid, const Address* from,
                                 const uint8_t (&nonce)[JoinTicket::kNonceSize]) const
{
    if (!m_joinSecretsReady) return false;
    for (uint32_t secret = 0; secret < 2; ++secret) {
        uint8_t expected[JoinTicket::kNonceSize];
        MakeJoinNonce(secret, uid, from, expected);
        if (CRYPTO_memcmp(expected, nonce, sizeof(expected)) == 0) return true;
    }
    return false;
}

bool Session::UseJoinNonce(const uint8_t (&nonce)[JoinTicket::kNonceSize], uint64_t now)
{
    // A nonce lives at most two secrets long; so does its memory. At most
    // kJoinProofsPerSecond a second come here, so the list stays short.
    for (uint32_t i = 0; i < m_usedJoinNonces.Count();) {
        if (now - m_usedJoinNonces[i].at >= 2 * kJoinSecretRotateMS) {
            m_usedJoinNonces.Erase(m_usedJoinNonces.begin() + i, m_usedJoinNonces.begin() + i + 1);
        } else {
            ++i;
        }
    }
    for (const UsedJoinNonce& used : m_usedJoinNonces) {
        if (std::memcmp(used.nonce, nonce, sizeof(used.nonce)) == 0) return false;
    }
    UsedJoinNonce used;
    std::memcpy(used.nonce, nonce, sizeof(used.nonce));
    used.at = now;
    m_usedJoinNonces.PushBack(used);
    return true;
}

bool Session::TakeJoinProofSlot(const Address* from, uint64_t now)
{
    if (now - m_joinWindowStart >= 1000) {
        m_joinWindowStart = now;
        m_joinWindowProofs = 0;
        m_joinSources.Clear();
    }
    if (m_joinWindowProofs >= kJoinProofsPerSecond) return false;
    const uint32_t host = from != nullptr ? from->GetHost() : 0;
    const uint16_t port = from != nullptr ? from->GetPort() : 0;
    JoinSource* source = nullptr;
    for (JoinSource& known : m_joinSources) {
        if (known.host == host && known.port == port) source = &known;
    }
    if (source == nullptr) {
        if (m_joinSources.Count() >= kMaxJoinSourcesPerSecond) return false;
        JoinSource fresh;
        fresh.host = host;
        fresh.port = port;
        if (!m_joinSources.PushBack(fresh)) return false;
        source = &m_joinSources[m_joinSources.Count() - 1];
    }
    if (source->proofs >= kJoinProofsPerSourcePerSecond) return false;
    ++source->proofs;
    ++m_joinWindowProofs;
    return true;
}

bool Session::SendWithoutPeer(uint8_t connectionId, SessionMessage::Message& message)
{
    Transport* transport = GetTransport();
    if (transport == nullptr || connectionId == Transport::kNoConnection) return false;
    DefaultPacketAllocator allocator;
    shared_ptr<Packet> body = allocator.AllocatePacket();
    if (!body || !message.Write(body)) return false;
    // An unreliable, unordered envelope: no number, no acknowledgement, as
    // a peer sends its introductions.
    uint8_t prefix[Peer::kEnvelopeOverhead] = {};
    prefix[0] = static_cast<uint8_t>(SessionMessage::kPeer);
    return transport->Send(connectionId, prefix, sizeof(prefix), body);
}

void Session::SendJoinChallenge(const Peer::NewConnectionMessage& introduction, uint64_t uid)
{
    const Address* from = introduction.details.address.get();
    if (from == nullptr) return;
    RotateJoinSecrets(GetTimeMS());
    uint8_t nonce[JoinTicket::kNonceSize];
    MakeJoinNonce(0, uid, from, nonce);
    SessionMessage::RequestJoinDeniedMessage challenge;
    if (!challenge.customData.Resize(kChallengeSize, 0)) return;
    uint8_t* bytes = challenge.customData.begin();
    bytes[0] = kChallengeVersion;
    PutWord(bytes + 1, static_cast<uint64_t>(m_sessionId), 8);
    std::memcpy(bytes + 9, nonce, sizeof(nonce));
    challenge.reason = kDenyChallenge;
    challenge.debugText = "join challenge";
    challenge.peerUid = uid;
    SendWithoutPeer(introduction.connectionId, challenge);
}

void Session::VBudgetLog(LogBudget& budget, const char* format, va_list arguments)
{
    FlushLogBudget(budget, GetTimeMS());
    if (budget.lines >= kJoinLogLinesPerSecond) {
        ++budget.suppressed;
        return;
    }
    ++budget.lines;
    char line[512];
    Win::VSNPrintf(line, sizeof(line), format, arguments); // the formats NetworkLog takes
    NetworkLog("%s", line);
}

void Session::BudgetLog(LogBudget& budget, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    VBudgetLog(budget, format, arguments);
    va_end(arguments);
}

void Session::JoinLog(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    VBudgetLog(m_joinLog, format, arguments);
    va_end(arguments);
}

void Session::FlushLogBudget(LogBudget& budget, uint64_t now)
{
    if (now - budget.windowStart < 1000) return;
    if (budget.suppressed > 0) NetworkLog(budget.summary, unsigned(budget.suppressed));
    budget.windowStart = now;
    budget.lines = 0;
    budget.suppressed = 0;
}

void Session::FlushJoinLog(uint64_t now)
{
    FlushLogBudget(m_joinLog, now);
    FlushLogBudget(m_routeCheckLog, now);
}

// --- join requests on the host -------------------------------------------------------

bool Session::IsRouteOfAPeer(const Address& address) const
{
    for (const Peer* peer : m_peers) {
        for (uint32_t i = 0; i < peer->GetRouteCount(); ++i) {
            const shared_ptr<Address>& route = peer->GetRoute(i)->GetAddress();
            if (route && *route == address) return true;
        }
    }
    return false;
}

void Session::HandleJoinRequest(const Peer::NewConnectionMessage& introduction,
                                const SessionMessage::RequestJoinMessage& join, const char* addressText)
{
    const shared_ptr<Address>& from = introduction.details.address;
    const uint64_t now = GetTimeMS();
    if (!m_localPeer->IsHost()) {
        JoinLog("Session::ProcessPeerIntroductionMessages ignoring Join request from %s, RequestJoinMessage, we're "
                "not the host.",
                addressText);
        return;
    }
    const bool wildcard = join.sessionId == kAnySessionId;
    if (join.sessionId != m_sessionId && !wildcard) {
        JoinLog("Session - rcv'd Join request from %s to sid %I64X, didnt match our sid %I64X", addressText,
                uint64_t(join.sessionId), uint64_t(m_sessionId));
        return;
    }
    if (Peer* known = FindPeerByAddress(from.get(), join.peerUid)) {
        JoinLog(known->IsPending()
                    ? "Session - rcv'd Join request - address %s/PID=%I64X in use by pending peer (ignoring)"
                    : "Session - rcv'd Join request - address %s/PID=%I64X in use by existing peer (ignoring)",
                addressText, join.peerUid);
        // Through the relay, a repeated request from an accepted joiner
        // means our answer (or its bind) was lost to the server: bind it
        // again and answer again, as at its acceptance.
        if (!from && m_relay && !known->IsPending() && known != m_localPeer && known->GetId() != 0) {
            NetworkLog("Session - answering the repeated relay Join request of peer %u again",
                       unsigned(known->GetId()));
            SendRelayBind(m_relay.Get(), known->GetId(), known->GetUid());
            SendAddPeer(known, known);
            for (Peer* other : m_peers) {
                if (other != known && !other->IsPending()) SendAddPeer(other, known);
            }
        }
        return;
    }

    // One address is one connection, and a connection is the route of one
    // peer: a second uid from an address a peer already holds could get no
    // route, so it would be a member nobody can reach (it would hold a seat
    // and the start until it was lost). Nothing is sent for it.
    if (from && IsRouteOfAPeer(*from)) {
        JoinLog("Session - dropping Join request from %s/PID=%I64X: that address is another peer's route", addressText,
                join.peerUid);
        return;
    }

    NetworkArray<uint8_t> customData = join.customData;
    JoinTicket ticket;
    const bool hasTicket = TakeJoinTicket(customData, ticket);
    if (from) {
        // Only a fresh proof over a nonce this host gave to this uid at this
        // address goes further; anything else is (again) challenged.
        const bool fresh =
            !wildcard && hasTicket && ticket.hasProof && IsCurrentJoinNonce(join.peerUid, from.get(), ticket.nonce);
        bool used = false;
        if (fresh) {
            for (const UsedJoinNonce& known : m_usedJoinNonces) {
                if (std::memcmp(known.nonce, ticket.nonce, sizeof(known.nonce)) == 0) used = true;
            }
        }
        if (!fresh || used) {
            JoinLog("Session - challenging Join request from %s/PID=%I64X%s", addressText, join.peerUid,
                    used ? " (its nonce was used before)" : "");
            SendJoinChallenge(introduction, join.peerUid);
            return;
        }
    } else {
        if (wildcard) {
            JoinLog("Session - ignoring a relayed Join request without the session id, PID=%I64X", join.peerUid);
            return;
        }
        // The relay's proof is over the zero nonce, whatever the ticket says.
        std::memset(ticket.nonce, 0, sizeof(ticket.nonce));
    }

    uint32_t pending = 0;
    for (const Peer* peer : m_peers) {
        if (peer->IsPending() && !peer->IsLocal() && !peer->IsDying()) ++pending;
    }
    if (pending >= kMaxPendingJoiners || !TakeJoinProofSlot(from.get(), now)) {
        JoinLog("Session - dropping Join request from %s/PID=%I64X (%u joiners pending; join rate reached?)",
                addressText, join.peerUid, unsigned(pending));
        return;
    }
    if (from) {
        UseJoinNonce(ticket.nonce, now);
        uint8_t expected[JoinTicket::kProofSize];
        const bool computed =
            ComputeJoinProof(TextOrEmpty(m_joinRules.password), m_sessionId, join.peerUid, ticket.nonce, expected);
        if (!computed || CRYPTO_memcmp(expected, ticket.proof, sizeof(expected)) != 0) {
            // Refused at once: nothing was made for it, and its owner learns
            // why (the custom data it sent, without the ticket, names it).
            SessionMessage::RequestJoinDeniedMessage deny;
            deny.customData = customData;
            deny.reason = kDenyWrongPassword;
            deny.debugText = "Session - join refused, wrong password";
            JoinLog("Session - refusing Join request from %s/PID=%I64X: wrong password", addressText, join.peerUid);
            SendWithoutPeer(introduction.connectionId, deny);
            return;
        }
    }

    // Probed only once the owner admits it (GetEvent), and only what passed.
    NetworkArray<shared_ptr<Address>> listed;
    if (!ValidateAddressList(TextOrEmpty(join.addresses), from.get(), listed)) {
        NetworkLog("Session - Join request from %s/PID=%I64X names an address list that is refused", addressText,
                   join.peerUid);
    }
    NetworkArray<shared_ptr<Address>> known;
    if (from) known.PushBack(from);
    for (const shared_ptr<Address>& address : listed) {
        if (!from || *address != *from) known.PushBack(address);
    }
    NetworkArray<shared_ptr<Address>> announced;
    for (const shared_ptr<Address>& address : known) {
        if (announced.Count() < kMaxListedAddresses) announced.PushBack(address);
    }

    NetworkLog("Session - rcv'd Join request - address %s/PID=%I64X not currently in use", addressText, join.peerUid);
    Peer* peer = new Peer(this);
    peer->SetPending(true);
    peer->GetCustomData() = customData;
    peer->SetAddressListText(MakeAddressListText(announced));
    peer->SetKnownAddresses(known);
    // When ids 1-255 are all taken the peer keeps id 0 and is denied when
    // the owner takes its event; it is never admitted with id 0.
    peer->SetId(GetNextPeerID());
    peer->SetUid(join.peerUid);
    if (from) Peer::AcceptRoute(peer, introduction.connectionId, from);

    auto* event = new NewPeerAcceptedEventEx(m_sessionId);
    event->peer = MakePeerInfo(peer);
    event->customData = peer->GetCustomData();
    for (SessionEvent* queued : m_events) {
        if (!queued->Matches(*event)) continue;
        NetworkLog("Session - suppressing duplicate NewPeerAcceptedEventEx for peer %u@%s - WTF?!?",
                   unsigned(peer->GetId()), addressText);
        delete peer;
        delete event;
        return;
    }
    NetworkLog("Session - generating NewPeerAcceptedEventEx for peer %u@%s", unsigned(peer->GetId()), addressText);
    RecordJoinVerdict(peer->GetUid(), hasTicket, ticket);
    m_peers.PushBack(peer);
    QueueEvent(event);
}

// --- address lists -------------------------------------------------------------------

bool Session::ValidateAddressList(const char* text, const Address* proven, NetworkArray<shared_ptr<Address>>& out)
{
    out.Clear();
    if (text == nullptr || *text == '\0') return true;
    // Without a proven address (a join through the relay server, which
    // vouches for who joins) loopback entries stay: the transport's
    // handshake still proves each before a route is made of it.
    const bool loopbackAllowed = proven == nullptr || IsLoopback(proven->GetHost());
    NetworkArray<shared_ptr<Address>> read;
    const char* start = text;
    for (const char* at = text;; ++at) {
        if (*at != ';' && *at != '\0') continue;
        const uint32_t length = static_cast<uint32_t>(at - start);
        uint32_t host = 0;
        uint16_t port = 0;
        // Each piece in its one plain form: "010.0.0.1:80" or "1.2.3.4:080"
        // are no address here.
        bool plain = read.Count() < kMaxListedAddresses && length > 0 && length < 32 &&
                     Address::Parse(start, length, host, port);
        if (plain) {
            basic_string<char> canonical;
            Address(host, port).ToString(canonical);
            plain = canonical.Length() == length && std::memcmp(canonical.c_str(), start, length) == 0;
        }
        if (!plain) {
            out.Clear();
            return false;
        }
        read.PushBack(MakeAddress(host, port));
        if (*at == '\0') break;
        start = at + 1;
    }
    for (const shared_ptr<Address>& address : read) {
        if (!address || IsUnreachable(address->GetHost(), address->GetPort())) continue;
        if (IsLoopback(address->GetHost()) && !loopbackAllowed) continue;
        bool seen = false;
        for (const shared_ptr<Address>& kept : out) seen = seen || *kept == *address;
        if (!seen) out.PushBack(address);
    }
    return true;
}

basic_string<char> Session::MakeAddressListText(const NetworkArray<shared_ptr<Address>>& addresses)
{
    basic_string<char> text;
    for (const shared_ptr<Address>& address : addresses) {
        if (!address) continue;
        if (!text.IsEmpty()) text += ";";
        text += AddressText(address.get());
    }
    return text;
}

} // namespace Corvex
