#pragma once
// Corvex::Session: one peer session, the machines (peers) that play one
// match together. One machine hosts it (Host), the others join it (Connect)
// with the session id the matchmaking service gave them; each keeps its own
// Session with its peer list, one peer of which is the local peer and one
// the host.
//
// The owner (a matchmaking service, on the main thread) calls Initialize,
// then Host or Connect, takes the session's reports with GetEvent, and
// Disconnects when the match ends. The session manager ticks Process from
// its network thread (and, with "-nosessionthread", the party service from
// the main thread as well).
//
// Files: Session.cpp (states, hosting, joining, events), Session_Peers.cpp
// (the peer list, the join handshake, leaving, the per-tick poll),
// Session_Admission.cpp (the session's own join rules and the password
// proof), Session_Migration.cpp (host migration), Session_Integrity.cpp
// (integrity checks), Session_Routes.cpp (address and route checks,
// proxying), Session_Relay.cpp (sending and the relay queue).
//
// Locks: every public operation takes the manager mutex (recursive, shared
// with the network manager and the session manager) for its whole length;
// the private operations expect it held.
#include <cstdarg>
#include <cstdint>
#include <utility>

#include "corvex/internal/core/ChecksumRecords.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/NetworkMutex.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/String.h"
#include "corvex/internal/session/NetworkAddress.h"
#include "corvex/internal/session/NetworkMessage.h"
#include "corvex/internal/session/Peer.h"
#include "corvex/internal/session/PlatformAssistant.h"
#include "corvex/internal/session/ProxyManager.h"
#include "corvex/internal/session/Relay.h"
#include "corvex/internal/session/SessionEvents.h"
#include "corvex/internal/session/SessionMessages.h"
#include "corvex/internal/session/SharedPtr.h"

namespace Corvex {

class SessionManager;
class Transport;

// Sends the relay server a bind frame: a joiner names its join request's
// uid (peer id 0), the host binds an accepted joiner to the id it gave
// (README.md, "Relay"). Nothing without a relay.
void SendRelayBind(ILobbyRelay* relay, uint8_t peerId, uint64_t uid);

// A sync message without payload: carries pending checksums to the relay.
class EmptyGameMessage final : public NetworkMessage {
public:
    static constexpr uint8_t kChannel = 254;
    uint8_t GetChannel() const override { return kChannel; }
};

// A session-heap block holding the manager's transport without owning it;
// the transport outlives every session (the manager deletes it last).
struct TransportHolder : public SessionMemoryPool {
    Transport* transport = nullptr;
};

class Session : public ILobbyRelay::Listener, public SessionMemoryPool, public PeerSessionLink {
public:
    enum State : int32_t {
        STATE_INVALID = 0,
        STATE_DISCONNECTED = 1,
        STATE_CONNECTING = 2,
        STATE_CONNECTED = 3,
    };
    enum MigrateState : int32_t {
        MIGRATE_IDLE = 0,
        MIGRATE_MIGRATING = 1,
        MIGRATE_HOST_WAITING = 2,
    };

    // A client still not connected this long after Connect times out (s).
    static constexpr int64_t kConnectTimeoutSeconds = 10;
    // The status of every peer is logged this often while connected (s).
    static constexpr int64_t kStatusDumpSeconds = 60;
    // An address check that nothing answered is given up after this (s).
    static constexpr int64_t kAddressCheckSeconds = 10;
    static constexpr uint32_t kChecksumKeepAliveMS = 1000;
    // A joiner repeats its (unreliable) join request this often until the
    // host has given it an id.
    static constexpr uint32_t kJoinRepeatMS = 500;
    static constexpr uint32_t kVoteBroadcastMS = 1000;
    static constexpr uint32_t kMigrationTimeoutMS = 48000;
    static constexpr uint32_t kHostWaitingTimeoutMS = 53000;
    static constexpr uint32_t kRelayMessagesPerProcess = 4;

    // Join refusals of the session's own rules (the connection callback's
    // come after them, with codes of its own).
    static constexpr int32_t kDenySessionFull = 3;
    static constexpr int32_t kDenyBanned = 4;
    static constexpr int32_t kDenyWrongVersion = 5;
    static constexpr int32_t kDenyWrongPassword = 6;
    static constexpr int32_t kDenyNoPeerId = 7;
    // Not a refusal: the host's challenge (see "joins" below).
    static constexpr int32_t kDenyChallenge = 8;
    // Refusal of Host by the platform assistant (a ConnectionEvent).
    static constexpr int32_t kHostRefused = 1;

    // Asked whether a joining peer may join.
    class ConnectionCallback : public SessionMemoryPool {
    public:
        virtual ~ConnectionCallback() = default;
        // True lets the peer join; on false `reason` goes back to the joiner.
        virtual bool AcceptPeer(int64_t sessionId, const NetworkArray<uint8_t>& customData,
                                SessionOperationInfo& reason) = 0;
    };

    // The session's own join rules, checked on the host before the
    // connection callback (and without one): room, bans, version, password.
    struct JoinRules {
        // Peers the session holds at most, the host included; 0: no limit
        // beyond the 255 peer ids.
        uint32_t maxPeers = 0;
        // The game version a joiner must show; 0 accepts any.
        uint32_t version = 0;
        // The match password; empty: none. It never travels: a joiner sends
        // a proof (JoinProof) that the host checks.
        basic_string<char> password;
        NetworkArray<uint64_t> bannedUids;
    };

    // What a joiner adds to its request so that the host can check its
    // version and its knowledge of the password. On the wire it follows
    // the game's custom data; the host takes it off before anything else
    // sees the custom data.
    // Layout: u32 version | u8 has proof | 16-byte nonce | 32-byte proof |
    // "GTJ2".
    struct JoinTicket {
        static constexpr uint32_t kProofSize = 32; // HMAC-SHA-256
        static constexpr uint32_t kNonceSize = 16;
        static constexpr uint32_t kSize = 4 + 1 + kNonceSize + kProofSize + 4;
        uint32_t version = 0;
        bool hasProof = false;
        uint8_t nonce[kNonceSize] = {}; // the host's challenge; zero through the relay
        uint8_t proof[kProofSize] = {};
    };

    // One sender's view during a host migration.
    struct MigrationVote {
        uint8_t sender = 0;
        uint8_t proposedHost = 0;
        NetworkArray<uint8_t> peerIds;
        int32_t migrateState = MIGRATE_IDLE;
    };

    // A candidate address being probed.
    struct AddressCheck {
        shared_ptr<Address> address;
        int64_t start = 0;   // wall seconds
        bool probed = false; // its first probe was logged
    };

    // A sync message kept for the relay, with the checksums it carries.
    struct RelayQueueEntry {
        shared_ptr<SessionMessage::GameDataMessage> message;
        NetworkArray<ChecksumInfo> checksums;
    };

    // `manager` is the session manager that Initialize registers with;
    // null: the network manager's (SessionManager::GetInstance).
    explicit Session(SessionManager* manager = nullptr);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    // Under the mutex: deletes the peers, the events, an owned platform
    // assistant and relay, and unregisters from the session manager.
    ~Session() override;

    // --- States, hosting and joining ---
    bool Initialize(ConnectionCallback* callback);
    bool Host(int64_t sessionId, const char* hostAddress, const NetworkArray<uint8_t>& customData,
              OwningPtr<ILobbyRelay> relay);
    bool Connect(int64_t sessionId, const char* hostUrl, const NetworkArray<basic_string<char>>& serviceAddresses,
                 const NetworkArray<uint8_t>& customData, OwningPtr<ILobbyRelay> relay);
    void Disconnect(const SessionOperationInfo& reason);
    void Reset(const char* reason);
    bool KickOut(const SessionOperationInfo& reason, uint8_t peerId);
    int32_t GetState();
    // One tick of the session's work; about every 20 ms.
    virtual void Process();
    // The next event for the owner, or an empty holder.
    OwningPtr<SessionEvent> GetEvent();

    // --- Sending and the relay ---
    bool SendData(int32_t sendMode, uint8_t targetPeerId, uint8_t channel, const void* data, uint16_t length);
    bool QueueSyncMessageToRelay(const NetworkMessage& message);
    bool QueueChecksumMessageToRelay(const NetworkMessage& message);
    bool SendQueuedMessagesToRelay();
    bool StartObserving(OwningPtr<ILobbyRelay> relay, int64_t sessionId);
    void StopObserving();
    void ActivateObserver();
    void OnRelayPacket(const shared_ptr<Packet>& packet) override;
    // The relay packet handler; true when the packet was taken.
    bool HandleRelayPacket(const shared_ptr<Packet>& packet);
    void OnRelayReconnectBegin();
    void OnRelayReconnectComplete(uint32_t received);
    uint32_t GetRelayMessagesReceived();

    // --- Accessors ---
    int64_t GetSessionID();
    uint8_t GetLocalPeerID();
    uint8_t GetHostPeerID();
    bool IsHost();
    bool UsesRelay() override;
    const OwningPtr<ILobbyRelay>& GetRelay() const { return m_relay; }
    // Null without a holder, or when the manager has no transport.
    Transport* GetTransport() const { return m_transportHolder ? m_transportHolder->transport : nullptr; }
    void SetVisible(bool visible);
    bool IsVisible();
    void SetSessionData(const void* data, uint16_t length);
    const NetworkArray<char>& GetSessionData() const { return m_sessionData; }
    uint16_t GetPeerConnectionValue(uint8_t peerId);
    // Deletes any holder owned before and keeps the new one.
    void SetTransportHolder(OwningPtr<TransportHolder> holder) { m_transportHolder = std::move(holder); }
    // Replaces the default platform assistant (before or after Initialize).
    void SetPlatformAssistant(OwningPtr<PlatformAssistant> assistant);
    PlatformAssistant* GetPlatformAssistant() const { return m_platformAssistant.Get(); }
    ProxyManager* GetProxyManager() const { return m_proxyManager.Get(); }
    SessionManager* GetSessionManager() const { return m_manager; }
    // The number of peers in the list (the local peer included).
    uint32_t GetPeerCount();
    // Reliable messages to the other peers not yet acknowledged (in flight
    // or waiting for the send window); peers marked for removal are not
    // counted.
    uint32_t GetUnacknowledgedCount();
    uint32_t GetQueuedEventCount();
    int32_t GetMigrateState();

    // --- Join rules (host) and join ticket (joiner) ---
    void SetJoinRules(const JoinRules& rules);
    // The version and password that Connect shows the host.
    void SetJoinCredentials(uint32_t version, const char* password);
    // HMAC-SHA-256 with `password` (or the empty key) over the session
    // id, the joiner's uid (both little-endian) and the host's nonce. False
    // when OpenSSL fails.
    static bool ComputeJoinProof(const char* password, int64_t sessionId, uint64_t uid,
                                 const uint8_t (&nonce)[JoinTicket::kNonceSize],
                                 uint8_t (&proof)[JoinTicket::kProofSize]);
    // Appends the ticket to `customData`.
    static bool AppendJoinTicket(NetworkArray<uint8_t>& customData, const JoinTicket& ticket);
    // Takes a ticket off the end of `customData`; false (data untouched)
    // when there is none.
    static bool TakeJoinTicket(NetworkArray<uint8_t>& customData, JoinTicket& ticket);

    // --- PeerSessionLink ---
    Transport* GetPeerTransport() override { return GetTransport(); }
    ILobbyRelay* GetPeerRelay() override { return m_relay.Get(); }
    void OnPeerRelaySend() override;
    Peer* GetLocalPeer() override { return m_localPeer; }
    int64_t GetSessionId() override { return m_sessionId; }
    void CheckAddressSuccess(const Address& address) override;
    // Peer layer: the host as a way to peers without a route of their own.

    // --- Peers (Session_Peers.cpp); the mutex held ---
    uint8_t GetNextPeerID();
    void CreateLocalPeer(bool host, const NetworkArray<uint8_t>& customData);
    Peer* FindPeer(uint8_t id) const;
    Peer* GetHostPeer() const;
    Peer* FindPeerByAddress(const Address* address, uint64_t uid) const;
    // Whether any peer holds a route at `address`.
    bool IsRouteOfAPeer(const Address& address) const;
    Peer* AcceptPendingPeer(uint8_t id);
    void SendAddPeer(Peer* described, Peer* target);
    void SendRemovePeer(uint8_t peerId, int32_t code, const char* text);
    void SendDropout(int32_t code, const char* text);
    void BroadcastControlMessage(SessionMessage::Message& message);
    // The leaving machine's notice (RemovePeer about itself on the host,
    // Dropout elsewhere) once more to each of `peerIds`, outside their
    // reliable series, so that no window or gap holds it back.
    void SendDepartureOutsideWindow(const NetworkArray<uint8_t>& peerIds, int32_t code, const char* text);
    void SchedulePeerRemove(uint8_t peerId, int32_t code, const char* text);
    void DestroyPeer(Peer* peer);
    void PollTransportEvents();
    // False when a handler said stop.
    bool ProcessPeerMessages(Peer* sender);
    void ProcessPeerIntroductionMessages(Peer* localPeer);
    const NetworkArray<Peer*>& GetPeers() const { return m_peers; }
    static SessionPeerInfo MakePeerInfo(const Peer* peer);

    // --- Host migration (Session_Migration.cpp); the mutex held ---
    void BeginMigration();
    void ProcessMigration();
    void EndMigrationStage();
    void ResetMigration();
    uint8_t GetPreferredHostID();
    bool AllVotesAgree();
    bool IsHostCandidate(uint8_t id);
    shared_ptr<SessionMessage::DropoutPeerMessage> FindDropout(uint8_t id);
    void SelectNewSessionHost(uint8_t peerId);
    const NetworkArray<MigrationVote>& GetVotes() const { return m_votes; }

    // --- Integrity checks (Session_Integrity.cpp); the mutex held ---
    void SendIntegrityCheck(uint8_t proposedHost, Peer* target, bool final, int32_t migrateState);
    void OnIntegrityCheck(Peer* sender, const SessionMessage::IntegrityCheckMessage& check);
    bool FindMigrationVote(uint8_t peerId, MigrationVote& out);
    // The new host brings every voter's peer list in line with its own.
    void ReconcilePeerLists();

    // --- Address checks, route checks, proxying (Session_Routes.cpp) ---
    void CheckAddress(const shared_ptr<Address>& address);
    void ProcessCheckAddressList();
    void ProcessOutgoingProxyMessages();
    // A route check among the local peer's introductions.
    void ProcessRouteCheckIntroduction(const Peer::NewConnectionMessage& introduction, const char* addressText);
    // A client sends its first route check to a peer it accepted.
    void SendRouteCheck(Peer* peer, uint16_t relayCount);
    void ProcessProxyMessage(Peer* sender, const SessionMessage::ProxyMessage& message);
    const NetworkArray<AddressCheck>& GetAddressChecks() const { return m_addressChecks; }

    // --- Routes and relay: whom a relayed packet is from (Session_Relay.cpp); the mutex held ---
    // Host gives itself the first peer id, and joins through the relay go to
    // the place that opened the session, the first host. A joiner that has
    // not yet heard its host's id takes this one for it.
    static constexpr uint8_t kOpeningHostPeerId = 1;
    // What a `rely` frame carried, stamped by the server with the id of the
    // place that sent it (0: a place without an id yet). Everything is
    // taken as from the stamped peer, never from an id inside the packet.
    // True when the packet was taken.
    bool HandleRelayedPacket(uint8_t stampedSource, uint8_t destination, const shared_ptr<Packet>& packet);
    // The peer a relay stamp names: the peer with that id, or the host while
    // its id is unknown and the stamp is kOpeningHostPeerId. Null for 0.
    Peer* FindStampedPeer(uint8_t stamp) const;

    // Splits a ";"-separated address text into addresses (empty pieces and
    // texts that are no address are left out).
    void ParseAddressList(const char* text, NetworkArray<shared_ptr<Address>>& out) const;
    static const char* GetStateName(int32_t state);
    static const char* GetMigrateStateName(int32_t state);

protected:
    void ResetState();
    // Appends an event; deletes it when the queue cannot grow.
    void QueueEvent(SessionEvent* event);
    void QueueConnectionEvent(int32_t code, const char* text);
    void DeleteAllPeers();
    void DeleteAllEvents();
    NetworkMutex* GetMutex() const;
    void WireRelay();
    void SendJoinRequest(Peer* hostPeer);
    // The accept or refuse step of GetEvent for a NewPeerAcceptedEventEx;
    // false when the event is not handed out.
    bool AcceptOrRefuse(NewPeerAcceptedEventEx& event);
    void DestroyFromEvent(const PeerDisconnectionEvent& event);
    // The session's own join rules for `peer`; false with the reason.
    bool CheckJoinRules(const Peer& peer, const NewPeerAcceptedEventEx& event, SessionOperationInfo& reason);
    // The peer an event names, by id and uid.
    Peer* FindEventPeer(const SessionPeerInfo& info) const;
    // Checks a joiner's ticket against the join rules when its request
    // arrives; the verdict waits for the owner's GetEvent.
    void RecordJoinVerdict(uint64_t uid, bool hasTicket, const JoinTicket& ticket);
    void HandleMultiGameData(Peer* sender, const SessionMessage::MultiGameDataMessage& message);
    // Removes the sent relay-queue message that `echoed` confirms; false
    // (queue untouched) when no unechoed message matches.
    bool TakeRelayEcho(const NetworkArray<uint8_t>& echoed);
    void HandleAddPeer(Peer* sender, const SessionMessage::AddPeerMessage& add);
    void HandleRemovePeer(Peer* sender, const SessionMessage::RemovePeerMessage& remove);
    void HandleDropout(Peer* sender, const SessionMessage::DropoutPeerMessage& dropout);
    bool Contains(const Peer* peer) const;

private:
    // Members in the order of the session's data model.
    NetworkArray<char> m_sessionData;
    uint8_t m_lastPeerId = 0;
    NetworkArray<Peer*> m_peers; // owned
    Peer* m_localPeer = nullptr;
    bool m_tearDown = false;
    int64_t m_connectStart = 0;
    int64_t m_lastStatusDump = 0;
    basic_string<char> m_addressText;
    int64_t m_sessionId = -1;
    NetworkArray<basic_string<char>> m_serviceAddresses;
    OwningPtr<ILobbyRelay> m_relay;
    ConnectionCallback* m_connectionCallback = nullptr; // not owned
    int32_t m_lastReportedState = STATE_INVALID;
    int32_t m_state = STATE_INVALID;
    bool m_visible = false;
    NetworkArray<SessionEvent*> m_events; // owned
    OwningPtr<TransportHolder> m_transportHolder;
    OwningPtr<PlatformAssistant> m_platformAssistant;
    OwningPtr<ProxyManager> m_proxyManager;
    NetworkArray<AddressCheck> m_addressChecks;
    int64_t m_lastAddressCheckRun = 0;
    int32_t m_migrateState = MIGRATE_IDLE;
    uint32_t m_migrationStart = 0;
    uint32_t m_lastVoteBroadcast = 0;
    NetworkArray<MigrationVote> m_votes;
    NetworkArray<shared_ptr<SessionMessage::DropoutPeerMessage>> m_dropouts;
    NetworkArray<ChecksumInfo> m_pendingChecksums;
    int64_t m_lastChecksumSend = 0;
    NetworkArray<RelayQueueEntry> m_relayQueue;
    // SendData's message and its peers, kept for their storage only.
    SessionMessage::GameDataMessage m_sendMessage;
    NetworkArray<Peer*> m_sendTargets;
    // The per-tick lists of PollTransportEvents and ProcessPeerMessages,
    // kept for their storage only (KeptArray).
    NetworkArray<Peer*> m_pendingScratch;
    NetworkArray<Peer*> m_liveScratch;
    NetworkArray<shared_ptr<SessionMessage::Message>> m_receivedScratch;
    NetworkArray<uint8_t> m_echoScratch; // TakeRelayEcho's unpacked bytes
    int32_t m_unechoedCount = 0;
    int32_t m_sentCount = 0;
    int32_t m_receivedCount = 0;
    bool m_reconnecting = false;
    bool m_observer = false;

    // Beyond the data model: the manager registered with, the join rules
    // and credentials.
    SessionManager* m_manager = nullptr;
    bool m_registered = false;
    uint32_t m_lastJoinSend = 0;
    JoinRules m_joinRules;
    uint32_t m_joinVersion = 0;
    basic_string<char> m_joinPassword;
    struct JoinVerdict {
        uint64_t uid = 0;
        int32_t code = 0; // 0 or a kDeny code
    };
    NetworkArray<JoinVerdict> m_joinVerdicts;

    // --- joins: the host's challenge, the join rate, address lists ---
    // (Session_Admission.cpp; the joiner's side in Session.cpp.)
public:
    // A joiner that does not know the host's session id (a match by
    // address) connects with this one and takes the real id from the
    // host's challenge; a host answers it with a challenge naming its id.
    static constexpr int64_t kAnySessionId = 0x4754;
    // The challenge, the custom data of a refusal with code kDenyChallenge:
    // u8 version 1 | i64 session id | 16-byte nonce. Its peer uid names the
    // joiner it is for.
    static constexpr uint8_t kChallengeVersion = 1;
    static constexpr uint32_t kChallengeSize = 1 + 8 + JoinTicket::kNonceSize;
    // The host's join rate: proofs it checks a second (in all, and from one
    // source address or the relay), and joiners waiting for the owner's
    // verdict at once. Requests beyond it are dropped; the joiner repeats.
    static constexpr uint32_t kJoinProofsPerSecond = 10;
    static constexpr uint32_t kJoinProofsPerSourcePerSecond = 2;
    static constexpr uint32_t kMaxPendingJoiners = 4;
    // Sources counted per second; a request from one more waits a second.
    static constexpr uint32_t kMaxJoinSourcesPerSecond = 32;
    // The secret the nonces are made with is replaced this often; nonces of
    // the current and the previous one are taken.
    static constexpr uint64_t kJoinSecretRotateMS = 30000;
    // Lines about join requests that are ignored, dropped or refused, a
    // second; the rest are counted into one summary line a second.
    static constexpr uint32_t kJoinLogLinesPerSecond = 2;
    // Addresses an address list may name.
    static constexpr uint32_t kMaxListedAddresses = 4;

    // Reads an address list of a join request or an AddPeerMessage: ";"
    // between addresses, each in its plain "a.b.c.d:port" form, at most
    // kMaxListedAddresses. A list that breaks these is refused whole (false,
    // `out` empty). Of a list read, addresses nobody can be reached at
    // (0.x.x.x, 240.0.0.0 and above, multicast, port 0) are left out, and
    // loopback ones when `proven` (the address the peer was heard from) is
    // not loopback itself (with none, through the relay, they stay);
    // duplicates once.
    static bool ValidateAddressList(const char* text, const Address* proven, NetworkArray<shared_ptr<Address>>& out);
    // The addresses as a list text.
    static basic_string<char> MakeAddressListText(const NetworkArray<shared_ptr<Address>>& addresses);

private:
    struct UsedJoinNonce {
        uint8_t nonce[JoinTicket::kNonceSize];
        uint64_t at = 0; // ms
    };
    struct JoinSource {
        uint32_t host = 0;
        uint16_t port = 0; // host and port 0: the relay
        uint32_t proofs = 0;
    };
    // The host's side of a join request among the local peer's
    // introductions.
    void HandleJoinRequest(const Peer::NewConnectionMessage& introduction,
                           const SessionMessage::RequestJoinMessage& join, const char* addressText);
    // The nonce for `uid` asking from `from` (null: the relay) under secret
    // 0 (current) or 1 (previous).
    void MakeJoinNonce(uint32_t secret, uint64_t uid, const Address* from,
                       uint8_t (&nonce)[JoinTicket::kNonceSize]) const;
    void RotateJoinSecrets(uint64_t now);
    bool IsCurrentJoinNonce(uint64_t uid, const Address* from, const uint8_t (&nonce)[JoinTicket::kNonceSize]) const;
    // Remembers a nonce that a proof was checked with; false when it was
    // used before.
    bool UseJoinNonce(const uint8_t (&nonce)[JoinTicket::kNonceSize], uint64_t now);
    // Counts a proof from `from` against the join rate; false when over it.
    bool TakeJoinProofSlot(const Address* from, uint64_t now);
    // Sends `message` on a connection that no peer holds, unreliable and
    // unordered, as a peer envelope: answers to joiners not admitted.
    bool SendWithoutPeer(uint8_t connectionId, SessionMessage::Message& message);
    // Answers a request from `introduction` (a connection, never the relay)
    // with a challenge for `uid`.
    void SendJoinChallenge(const Peer::NewConnectionMessage& introduction, uint64_t uid);
    // Lines that strangers can make the host repeat at will: at most
    // kJoinLogLinesPerSecond of one kind a second are written, the rest
    // counted into one summary line (`summary`, "%u" the count) once the
    // second is over.
    struct LogBudget {
        const char* summary;
        uint64_t windowStart = 0;
        uint32_t lines = 0;
        uint32_t suppressed = 0;
    };
    void BudgetLog(LogBudget& budget, const char* format, ...);
    void VBudgetLog(LogBudget& budget, const char* format, va_list arguments);
    static void FlushLogBudget(LogBudget& budget, uint64_t now);
    // A line about a join request that goes no further, within the budget.
    void JoinLog(const char* format, ...);
    // The summaries of the second's suppressed lines, once the second is over.
    void FlushJoinLog(uint64_t now);
    // The joiner: a challenge from the host it joins; false when it is not
    // one (or not taken).
    bool TakeJoinChallenge(Peer* sender, const SessionMessage::RequestJoinDeniedMessage& deny);
    // The host peer's known addresses on a client: those given to Connect
    // and the host's own list.
    void SetHostKnownAddresses(Peer* host, const NetworkArray<shared_ptr<Address>>& listed);

    uint8_t m_joinSecrets[2][32] = {};
    bool m_joinSecretsReady = false;
    uint64_t m_joinSecretStart = 0;
    NetworkArray<UsedJoinNonce> m_usedJoinNonces;
    uint64_t m_joinWindowStart = 0;
    uint32_t m_joinWindowProofs = 0;
    NetworkArray<JoinSource> m_joinSources;
    LogBudget m_joinLog{"Session - %u more join requests ignored, challenged, dropped or refused in the last second"};
    // Route checks ignored: from other sessions, for unknown peers, from
    // addresses their peer is not known at.
    LogBudget m_routeCheckLog{"Session - %u more route checks ignored in the last second"};
    // The joiner: the host's last nonce, and whether Connect named the
    // wildcard and still waits to learn the id.
    uint8_t m_joinNonce[JoinTicket::kNonceSize] = {};
    bool m_joinHasNonce = false;
    bool m_joinWildcard = false;
    NetworkArray<shared_ptr<Address>> m_connectAddresses;

    friend class SessionTestAccess;
};

} // namespace Corvex
