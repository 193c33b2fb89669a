#pragma once
// Corvex::Peer: one machine of a session as the session sees it, and the
// way to it. A peer has routes (direct connections through the shared
// transport, one per address that answered), may be reached through the
// host as a proxy or through the session's relay, and keeps one reliability
// series with the remote machine whatever way its envelopes take
// (PeerReliability.h; the rules are in README.md, "Reliability").
//
// Sending: Peer::Send encodes a session message, compresses it (zlib level
// 1) unless told not to, and sends it in PeerMessage envelopes: reliable
// messages are numbered and kept until acknowledged, ordered ones are
// delivered in order, and a reliable message too large for one datagram is
// cut into fragments (always ordered) when the session has no relay.
//
// Receiving: a route hands each envelope of its connection to its peer,
// which acknowledges, reorders and reassembles, decompresses and decodes
// the messages into its received-message list; the session takes them from
// there once a tick. Route checks arriving on a route are answered here;
// everything else is the session's. The local peer also takes introductions
// (route checks, and join requests while it is the host) from addresses no
// route holds yet.
//
// Per tick (Upkeep): a route check on each route about once a second,
// resends of what is overdue, the acknowledgement owed, a nudge over the
// relay after 3 s of silence, and the proxied envelopes the session queued.
//
// Ownership: the session owns its peers and deletes them; a peer owns its
// routes, its received messages and introductions. The session link, the
// proxy manager and the relay are the session's and outlive the peer.
// Threads: every operation runs under the session manager's mutex.
#include <cstdint>
#include <vector>

#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/String.h"
#include "corvex/internal/session/NetworkAddress.h"
#include "corvex/internal/session/Packet.h"
#include "corvex/internal/session/PeerReliability.h"
#include "corvex/internal/session/SessionMessages.h"
#include "corvex/internal/session/SharedPtr.h"
#include "corvex/internal/session/Transport.h"

namespace Corvex {

class ILobbyRelay;
class Peer;
class ProxyManager;

// What a peer needs of its session; the session implements it.
class PeerSessionLink {
public:
    virtual ~PeerSessionLink() = default;
    // Null when the session manager has no transport.
    virtual Transport* GetPeerTransport() = 0;
    // Null when the session holds no relay.
    virtual ILobbyRelay* GetPeerRelay() = 0;
    // A peer handed the relay a message (it waits there to be written).
    virtual void OnPeerRelaySend() {}
    // True when the session sends its game data through the relay.
    virtual bool UsesRelay() = 0;
    virtual Peer* GetLocalPeer() = 0;
    virtual int64_t GetSessionId() = 0;
    // A route to `address` was accepted: its address checks end.
    virtual void CheckAddressSuccess(const Address& address) = 0;
};

class Peer : public SessionMemoryPool, public Transport::ConnectionListener, private PeerReliability::Transmitter {
public:
    static constexpr uint32_t kEnvelopeOverhead = 1 + SessionMessage::PeerMessage::kHeaderSize;
    static constexpr uint64_t kRouteCheckIntervalMS = 1000;
    // An established route that hears nothing this long is dead (it takes
    // no traffic; the peer's next route check revives it).
    static constexpr uint64_t kRouteSilenceMS = 10000;
    static constexpr uint64_t kNudgeAfterMS = 3000;
    // A peer without an established route (all of them silent, or none
    // yet) is lost when it was not heard from this long, whatever way is
    // left to it: a machine that stopped for a while (a suspended process,
    // a stalled network) resumes within it, and the game's lag vote is the
    // way to drop one that lags. A peer counts as heard when it is made.
    static constexpr uint64_t kIndirectSilenceMS = 45000;
    // A peer whose relay connection its own side closed (the server says so)
    // and that was not heard from since is lost this long after: a program
    // that only reconnects (every 500 ms) resumes its place well within it.
    static constexpr uint64_t kRelayResumeMS = 1500;
    // Lines about refused sends: at most one per peer this often.
    static constexpr uint64_t kRefusalLogMS = 1000;
    // Route checks are answered until their relay count reaches this.
    static constexpr uint16_t kRouteCheckRelayLimit = 4;

    enum class RouteKind { Connection, Local, Proxy, Relay, Disconnected };

    class Route : public SessionMemoryPool, public Transport::ConnectionListener {
    public:
        // Registers with the transport, which gives the route its id (0 when
        // it could not: no transport, all connections in use).
        Route(Peer& peer, const shared_ptr<Address>& address);
        ~Route() override;

        void ProcessIncoming(const Transport::IncomingPacket& packet) override;
        void ProcessIncomingRecord(const uint8_t* data, uint32_t length, uint64_t receivedMS) override;
        // Its port refused a datagram: once the route was established there,
        // the program that answered at that address is gone.
        void ProcessUnreachable() override;

        uint8_t GetRouteId() const { return GetConnectionId(); }
        const shared_ptr<Address>& GetAddress() const { return m_address; }
        bool IsEstablished() const { return m_established; }
        bool IsDead() const { return m_dead; }
        // Dead because its port refused our datagrams (see ProcessUnreachable).
        bool IsRefused() const { return m_refused; }

    private:
        friend class Peer;
        Peer& m_peer;
        shared_ptr<Address> m_address;
        bool m_established = false;
        bool m_dead = false;
        bool m_refused = false;
        uint64_t m_lastHeard = 0;
        uint64_t m_lastCheck = 0;
        uint32_t m_checksSent = 0;
        uint32_t m_checksReceived = 0;
        // When it became established, as a count of the peer's
        // establishments (a route that died and came back counts anew).
        uint64_t m_establishedOrder = 0;
    };

    // One introduction taken by the local peer.
    class NewConnectionMessage : public SessionMemoryPool {
    public:
        virtual ~NewConnectionMessage() = default;
        uint8_t connectionId = Transport::kNoConnection; // 0 when made from the relay
        Transport::ConnectionDetails details;            // no address when made from the relay
        shared_ptr<SessionMessage::Message> message;
    };

    explicit Peer(PeerSessionLink* session);
    ~Peer() override;

    // Sends `message` to `peer`. With `direct` only the peer's own routes
    // or the relay are used; without it a peer without an established route is
    // reached through the host by way of `proxyManager`. False when nothing
    // was queued, among others when a reliable message does not fit what
    // may wait behind the window (PeerReliability::kMaxWaiting envelopes,
    // kMaxWaitingBytes bytes). `indirectCount` is the number of peers the
    // session is sending the same message to indirectly; the peer does not
    // need it.
    static bool Send(bool direct, Peer* peer, SessionMessage::Message& message, bool unreliable, bool unordered,
                     bool uncompressed, ProxyManager* proxyManager, uint32_t indirectCount);
    // Sends a proxy message to this peer (the host), unreliably: the
    // envelopes inside carry their own reliability end to end.
    bool SendProxy(SessionMessage::ProxyMessage& message);
    // Accepts the route at `address` (made when the peer has none there).
    static void AcceptRoute(Peer* peer, uint8_t connectionId, const shared_ptr<Address>& address);
    // Makes a route to `address` and appends it; null when the transport
    // refused it. The address list text follows the routes.
    Route* CreateRoute(const shared_ptr<Address>& address);
    // Logs one status line per route.
    void LogStatus() const;
    // 0 lost; 1 the local peer while the relay is connected; 2 reached
    // indirectly (relay, host) or not at all for now, and heard from within
    // kIndirectSilenceMS (a new peer counts as heard when made); 3 the relay
    // is connected but the session does not use it; 4 an established direct
    // route. A peer that has failed (HasFailed) is 0, and so is one without
    // an established route whose port refused us (IsGone).
    int32_t GetReachability() const;
    // True once the oldest reliable envelope it has not acknowledged waited
    // PeerReliability::kStallMS and was sent kStallSends times, counting
    // only time while the peer is heard from (within kRouteSilenceMS) and
    // the session's relay is not reconnecting: a peer that talks but never
    // acknowledges fails; a silent one is left to the silence rule above.
    // It stays failed.
    bool HasFailed() const { return m_failed; }
    // True once an established route of it was refused by its port (the
    // program is gone), until a route is accepted again; or once its relay
    // connection was closed from its side kRelayResumeMS ago and it was not
    // heard from since (nor resumed).
    bool IsGone() const;
    // The relay server's notice that this peer's connection to it was
    // closed by the peer's side (true) or resumed (false).
    void SetRelayConnectionClosed(bool closed);
    // True without an established direct route, or when the session uses
    // the relay.
    bool IsIndirect() const;
    // The highest median ping over the established routes.
    uint16_t GetConnectionValue() const;
    uint16_t GetLargestPayload() const;
    // The per-tick work; `proxyManager` may be null.
    void Upkeep(ProxyManager* proxyManager);
    // Marks the matching sent reliable messages delivered.
    void AcknowledgeMessages(const uint32_t* numbers, uint32_t count);
    // Sends a route-check probe to a bare address (the local peer).
    void ProbeAddress(const Address& address);
    // A packet from the relay server that this peer sent (the message a
    // LobbyRelayMessage carried): a peer envelope, or game data, multi-game
    // data, an observe answer or a proxy message as they are.
    void ReceiveFromRelay(const shared_ptr<Packet>& packet);
    // A proxied envelope from this peer, delivered by the host; handed to
    // the relay receive path at the next upkeep.
    void QueueProxiedPacket(const shared_ptr<Packet>& packet);
    // The introductions of the local peer (see the class comment).
    bool ProcessNewIncoming(const Transport::IncomingPacket& packet) override;

    NetworkArray<shared_ptr<SessionMessage::Message>>& GetReceivedMessages() { return m_received; }
    void ReleaseReceivedMessages() { m_received.Clear(); }
    NetworkArray<NewConnectionMessage*>& GetIntroductions() { return m_introductions; }
    void ClearIntroductions();

    uint8_t GetId() const { return m_id; }
    void SetId(uint8_t id) { m_id = id; }
    bool IsLocal() const { return m_local; }
    // The local peer takes introductions from the transport.
    void SetLocal(bool local);
    bool IsHost() const { return m_host; }
    void SetHost(bool host) { m_host = host; }
    bool IsDying() const { return m_dying; }
    void SetDying(bool dying) { m_dying = dying; }
    bool IsPending() const { return m_pending; }
    void SetPending(bool pending) { m_pending = pending; }
    uint64_t GetUid() const { return m_uid; }
    void SetUid(uint64_t uid) { m_uid = uid; }
    NetworkArray<uint8_t>& GetCustomData() { return m_customData; }
    const basic_string<char>& GetAddressListText() const { return m_addressList; }
    void SetAddressListText(const basic_string<char>& text) { m_addressList = text; }
    uint32_t GetRouteCount() const { return m_routes.Count(); }
    Route* GetRoute(uint32_t index) const { return m_routes[index]; }
    const PeerReliability& GetReliability() const { return m_reliability; }
    uint64_t GetLastHeardTime() const { return m_lastHeard; }
    // Set when something other than the peer's own traffic shows it alive:
    // game data the relay echoed from it, or its election as host.
    void SetLastHeardTime(uint64_t milliseconds) { m_lastHeard = milliseconds; }

    // --- known addresses: where this peer may be heard from ---
    // Its validated address list and the address its join came from (on a
    // client, for the host: the addresses given to Connect and the host's
    // list). A route check from any other address opens no route.
    void SetKnownAddresses(const NetworkArray<shared_ptr<Address>>& addresses) { m_knownAddresses = addresses; }
    const NetworkArray<shared_ptr<Address>>& GetKnownAddresses() const { return m_knownAddresses; }
    bool IsKnownAddress(const Address& address) const
    {
        for (const shared_ptr<Address>& known : m_knownAddresses) {
            if (known && *known == address) return true;
        }
        return false;
    }

private:
    NetworkArray<shared_ptr<Address>> m_knownAddresses;

private:
    enum class PathKind { None, Route, Relay, Proxy };
    struct Path {
        PathKind kind = PathKind::None;
        Route* route = nullptr;
    };

    bool SendEncoded(bool direct, shared_ptr<Packet> body, bool compressed, bool unreliable, bool unordered,
                     ProxyManager* proxyManager);
    Path ChoosePath(bool direct, ProxyManager* proxyManager) const;
    // A measured route (median ping above 0) before an unmeasured one; the
    // lower median among measured ones, the earliest established among
    // unmeasured ones: a new route takes no traffic for being new.
    Route* BestRoute() const;
    bool RelayConnected() const;
    void LogRefusedSend(uint64_t now);
    void Transmit(const PeerHeader& header, const shared_ptr<Packet>& body, bool resend) override;
    shared_ptr<Packet> Envelope(const PeerHeader& header, const shared_ptr<Packet>& body) const;
    void SendOnRoute(Route& route, SessionMessage::Message& message);
    void SendRouteCheck(Route& route, uint16_t relayCount);
    void ReceiveEnvelope(const shared_ptr<Packet>& packet, Route* route, uint64_t now);
    // An envelope of a route as the bytes of its transport record.
    void ReceiveRecord(const uint8_t* data, uint32_t length, Route& route, uint64_t now);
    void ReceiveBody(const PeerHeader& header, const shared_ptr<Packet>& body, Route* route, uint64_t now);
    void Deliver(const PeerReliability::Delivery& delivery, Route* route);
    void TakeMessage(const shared_ptr<SessionMessage::Message>& message, Route* route);
    // Decodes a delivered body and takes the message (TakeMessage).
    void DecodeAndTake(const shared_ptr<Packet>& body, PacketAllocator& allocator, Route* route);
    // True when `body` is game data and the last game-data message is free
    // to be read again (the session let go of it).
    bool SpareTakes(const shared_ptr<Packet>& body) const;
    // SessionMessage::CreateFromPacket; a game-data message is kept as the
    // spare for the next ones.
    shared_ptr<SessionMessage::Message> Decode(const shared_ptr<Packet>& body, PacketAllocator& allocator);
    void HandleRouteCheck(const SessionMessage::RouteCheckMessage& check, Route* route);
    void RebuildAddressList();

    PeerSessionLink* m_session; // not owned
    uint8_t m_id = 0;
    bool m_local = false;
    bool m_host = false;
    bool m_dying = false;
    bool m_pending = true;
    uint64_t m_uid = 0;
    NetworkArray<uint8_t> m_customData;
    basic_string<char> m_addressList;
    NetworkArray<Route*> m_routes; // owned
    NetworkArray<shared_ptr<SessionMessage::Message>> m_received;
    NetworkArray<NewConnectionMessage*> m_introductions; // owned
    NetworkArray<shared_ptr<Packet>> m_proxied;
    PeerReliability m_reliability;
    std::vector<PeerReliability::Delivery> m_deliveryScratch;
    // The last game-data message delivered (see Decode).
    shared_ptr<SessionMessage::Message> m_spareMessage;
    // The body of the last envelope received on a route, for the next one
    // once nobody else holds it (see ReceiveRecord).
    shared_ptr<Packet> m_spareBody;
    uint64_t m_lastHeard = 0;
    uint32_t m_droppedEnvelopes = 0;
    uint64_t m_routeEstablishments = 0;
    bool m_failed = false;
    bool m_gone = false;
    bool m_relayClosed = false;
    uint64_t m_relayClosedAt = 0;
    uint64_t m_refusalLoggedAt = 0;
    uint32_t m_refusedSinceLog = 0;
    // The path choice of the Send or Upkeep in progress, for Transmit.
    bool m_sendDirect = false;
    ProxyManager* m_sendProxyManager = nullptr;
    bool m_sendPathKnown = false;
    Path m_sendPath;
};

} // namespace Corvex
