// The session's own join rules on the host, checked before the connection
// callback and without one: room, bans, version and the match password.
//
// The password never travels. A joiner appends a ticket to the custom data
// of its join request: its version and an HMAC-SHA-256, keyed with the
// password, of the host's challenge (the session id and the joiner's uid,
// which the host alone admits once). The host recomputes it with its own
// password and compares in constant time; the ticket is taken off before
// the custom data reaches the callback, the events or other peers.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>

#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/session/Session.h"

namespace Corvex {

namespace {

constexpr uint8_t kTicketMagic[4] = {'G', 'T', 'J', '1'};

void PutWord(uint8_t* at, uint64_t value, uint32_t bytes)
{
    for (uint32_t i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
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
                               uint8_t (&proof)[JoinTicket::kProofSize])
{
    uint8_t challenge[16];
    PutWord(challenge, static_cast<uint64_t>(sessionId), 8);
    PutWord(challenge + 8, uid, 8);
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
    std::memcpy(bytes + 5, ticket.proof, JoinTicket::kProofSize);
    std::memcpy(bytes + 5 + JoinTicket::kProofSize, kTicketMagic, sizeof(kTicketMagic));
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
    if (std::memcmp(bytes + 5 + JoinTicket::kProofSize, kTicketMagic, sizeof(kTicketMagic)) != 0 || bytes[4] > 1) {
        return false;
    }
    ticket.version = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    ticket.hasProof = bytes[4] == 1;
    std::memcpy(ticket.proof, bytes + 5, JoinTicket::kProofSize);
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
        const bool computed = ComputeJoinProof(m_joinRules.password.c_str(), m_sessionId, uid, expected);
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

} // namespace Corvex
