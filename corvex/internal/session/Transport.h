#pragma once
// Corvex::Transport: the one UDP transport that every peer session of the
// machine shares. It owns the connections (one per remote address, ids 1 to
// 255), proves who is at the far end of each, queues what they send, merges
// small messages into datagrams, receives and checks datagrams, pings every
// connection, keeps traffic counters, and hands each received message to the
// listener of its connection (a route of a peer) or, for a connection no
// listener holds, offers it to every listener that takes introductions (the
// local peers).
//
// The datagram layout is this transport's own (version 2, little-endian):
//   handshake:  u8 type 15 | u8 version 2 | u8 kind (0 hello, 1 challenge) |
//               u64 sender's token | u64 echoed token (0 in a hello)
//   message:    u8 type 14 ("Thdr") | u8 version 2 | u64 receiver's token |
//               u64 sender's token | records: { u16 length (>= 1) | bytes }...
//   ping:       u8 type 17 ("ping") | u8 version 2 | u64 receiver's token |
//               u64 sender's token | u8 kind (0 ping, 1 answer) |
//               u32 sender's ms stamp
// A datagram is at most kLargestDatagram bytes, so one message is at most
// kLargestDatagram - kHeaderSize bytes (the largest payload, 1440).
//
// Who is at the far end: a source address alone proves nothing (anyone can
// write it on a datagram), so every message and ping carries a token pair
// that only a machine receiving at that address can know.
// - The side that opens a connection (the initiator) picks a random
//   non-zero token and sends hello, every 250 ms for the first second and
//   then once a second, until a challenge echoing its token answers. Its
//   pair is then (its token, the challenge's token).
// - The responder keeps nothing for a hello: its challenge carries a
//   cookie, the first 8 bytes of HMAC-SHA-256(secret, host | port | the
//   initiator's token). The secret is random and changes every 30 s; cookies
//   of the current and the previous secret are accepted. The responder makes
//   a connection only when a message or ping arrives whose receiver's token
//   is a valid cookie for its source address and sender's token: proof that
//   the sender receives at that address, which a blind sender cannot give.
//   A hello flood therefore holds nothing.
// - A message or ping is accepted when it carries a pair the connection
//   knows (the one it initiated or the one the far side proved) or a fresh
//   valid cookie (the far side opened or re-opened a connection: its pair
//   replaces the one it proved before). Anything else is dropped and counted
//   (Counters::droppedBadTokens), so a spoofed datagram never reaches a
//   listener. A connection can know both pairs (both sides opened at once,
//   or the far side restarted): it sends with the pair whose initiator has
//   the lower address (host, then port), so both sides settle on one; when
//   it keeps its own pair while the far side sends with its other one, it
//   says hello again (at most once a second) so a far side that lost the
//   pair learns it again.
// - An initiated pair that hears nothing valid for 5 s says hello again at
//   the pace of the pings (a far side that forgot the connection).
// Messages sent on a connection still shaking hands wait for it (at most
// kMaxHandshakeQueue; Send returns false beyond). SendToAddress uses the
// connection of the address, or opens one without listener that shakes
// hands first. Pings go only over connections that are established.
//
// Slots: a connection without listener (an introduction, an address probe)
// is closed when nothing came on it for 10 s, and when all 255 are in use
// the oldest of them makes room for a new one, so neither a flood of hellos
// nor one of proven connections can keep a route from opening.
//
// Datagrams that are longer, shorter than their own layout, of another type
// or version, or that come from an address without a taker are dropped and
// counted.
//
// A closed port: when the system says that a datagram we sent to an address
// was refused there (nothing receives at that port any more: the program
// that did is gone), the subclass reports it with HandleUnreachable, and the
// listener of that address's connection hears of it (ProcessUnreachable)
// once the connection is established. Only a report about the exact address
// and port of a connection counts; the subclass takes it only as the
// system gives it (for UDP: the socket's own error queue, about a datagram
// it sent there), never from a datagram, so no other machine can write one
// by sending us something.
//
// The datagrams themselves go through SendDatagram (or SendDatagrams, a
// batch) and ReceiveDatagram of the subclass: Corvex::WinTransport over UDP
// sockets (TransportWin.h), and Corvex::MemoryTransport between transports of
// one process (TransportMemory.h).
//
// Threads: every operation runs under the session manager's mutex (the
// network thread's passes and the sessions' calls take it), so the
// transport has no lock of its own. Listeners are not owned; a listener
// that dies detaches itself.
#include <cstdint>
#include <deque>
#include <vector>

#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/String.h"
#include "corvex/internal/session/NetworkAddress.h"
#include "corvex/internal/session/Packet.h"
#include "corvex/internal/session/SharedPtr.h"

namespace Corvex {

class Transport : public SessionMemoryPool {
public:
    static constexpr uint8_t kMessageType = 14;   // "Thdr"
    static constexpr uint8_t kHandshakeType = 15; // hello and challenge
    static constexpr uint8_t kPingType = 17;      // "ping"
    static constexpr uint8_t kVersion = 2;
    static constexpr uint8_t kHello = 0;
    static constexpr uint8_t kChallenge = 1;
    // The receiver's and the sender's token.
    static constexpr uint16_t kTokenBytes = 16;
    // Below the usual 1472-byte UDP payload of an Ethernet path, with room
    // to spare for tunnels.
    static constexpr uint16_t kLargestDatagram = 1460;
    // Type, version, the tokens and one record length.
    static constexpr uint16_t kHeaderSize = 2 + kTokenBytes + 2;
    static constexpr uint16_t kLargestPayload = kLargestDatagram - kHeaderSize;
    static_assert(kLargestPayload == 1440, "the peer layer's fragments are sized from 1440");
    static constexpr uint32_t kHandshakeSize = 3 + 8 + 8;
    static constexpr uint32_t kPingSize = 2 + kTokenBytes + 1 + 4;
    // Hellos: every kHelloIntervalMS for the first kQuickHellos, then every
    // kSlowHelloIntervalMS.
    static constexpr uint64_t kHelloIntervalMS = 250;
    static constexpr uint32_t kQuickHellos = 4;
    static constexpr uint64_t kSlowHelloIntervalMS = 1000;
    // The cookie secret's life; cookies of the previous one still pass.
    static constexpr uint64_t kSecretLifeMS = 30000;
    // An initiated pair silent this long says hello again.
    static constexpr uint64_t kRehelloAfterSilenceMS = 5000;
    // Messages a connection holds while it shakes hands.
    static constexpr uint32_t kMaxHandshakeQueue = 256;
    static constexpr uint32_t kMaxReceivesPerPass = 500;
    static constexpr int64_t kPingIntervalSeconds = 4; // once answered; every second before
    static constexpr uint16_t kLongestRoundTripMS = 65534;
    static constexpr uint8_t kNoConnection = 0;
    // A connection kept for an introduction is closed when no route has
    // opened it and nothing came on it for this long, so addresses that only
    // knock once cannot use up the 255 connections.
    static constexpr uint64_t kUnclaimedConnectionMS = 10000;
    // The most header bytes Send takes in front of a body.
    static constexpr uint32_t kMaxPrefix = 16;

    class Connection;
    class ConnectionListener;

    // What the transport knows of one connection; copies share the address.
    struct ConnectionDetails {
        shared_ptr<Address> address; // null: the record describes no connection
        uint16_t medianPingMS = 0;   // 0 until the first ping answer
        uint16_t largestPayload = 0;
        int64_t pingTime = 0;     // wall seconds of the last ping sent
        bool established = false; // the handshake is done: messages flow
    };

    // A received message as the listeners see it.
    struct IncomingPacket {
        uint8_t connectionId = kNoConnection;
        ConnectionDetails details;
        shared_ptr<Packet> packet;
    };

    // The owner's notifications; each takes one pointer to a record of the
    // transport and may do nothing.
    class EventHandler : public SessionMemoryPool {
    public:
        virtual ~EventHandler() = default;
        // A connection was opened.
        virtual void OnConnectionOpened(Connection* connection) = 0;
        // Once per pass for every connection, from the connection upkeep.
        virtual void OnConnectionUpkeep(Connection* connection) = 0;
        // A message from an address no listener took; the message is dropped
        // after the call.
        virtual void OnUnclaimedPacket(IncomingPacket* packet) = 0;
    };

    // Receives the messages of the connection it opened, and may take
    // messages of connections that nobody holds (introductions).
    class ConnectionListener {
    public:
        ConnectionListener() = default;
        ConnectionListener(const ConnectionListener&) = delete;
        ConnectionListener& operator=(const ConnectionListener&) = delete;
        // Closes its connection and stops taking introductions.
        virtual ~ConnectionListener();

        // A message on this listener's connection.
        virtual void ProcessIncoming(const IncomingPacket& packet);
        // The same message as the bytes of its record in the datagram (valid
        // during the call only), received at `receivedMS` (the pass's clock),
        // for a listener that asked for them (TakeRecordBytes): it copies
        // what it keeps itself, and no packet is made for it.
        virtual void ProcessIncomingRecord(const uint8_t* data, uint32_t length, uint64_t receivedMS);
        // A message of a connection that nobody holds; true when taken, and
        // the transport then keeps the connection open for a later
        // OpenConnection of the same address.
        virtual bool ProcessNewIncoming(const IncomingPacket& packet);
        // The port of this listener's established connection refused a
        // datagram (see the class comment). Default: nothing.
        virtual void ProcessUnreachable();

        // Of this listener's connection; 0 when it has none.
        uint16_t GetMedianPingMS() const;
        uint16_t GetLargestPayload() const;
        uint8_t GetConnectionId() const { return m_connectionId; }
        Transport* GetListenTransport() const { return m_transport; }

    protected:
        // Messages of this listener's connection go to ProcessIncomingRecord
        // instead of ProcessIncoming.
        void TakeRecordBytes(bool takes) { m_takesRecordBytes = takes; }

    private:
        friend class Transport;
        Transport* m_transport = nullptr; // set while registered anywhere
        uint8_t m_connectionId = kNoConnection;
        bool m_takesIntroductions = false;
        bool m_takesRecordBytes = false;
    };

    class Connection : public SessionMemoryPool {
    public:
        uint8_t GetId() const { return m_id; }
        const ConnectionDetails& GetDetails() const { return m_details; }
        ConnectionListener* GetListener() const { return m_listener; }

    private:
        friend class Transport;
        uint8_t m_id = kNoConnection;
        ConnectionDetails m_details;
        ConnectionListener* m_listener = nullptr;
        uint64_t m_lastReceived = 0; // the last datagram accepted (or the opening)
        uint64_t m_opened = 0;
        // The pair this side initiated: its token (0: none) and the far
        // side's cookie for it (0 until the challenge came).
        uint64_t m_initiatorToken = 0;
        uint64_t m_initiatorCookie = 0;
        uint64_t m_initiatorHeardMS = 0; // the last datagram with that pair
        // The pair the far side initiated and proved: our cookie and its
        // token (0: none).
        uint64_t m_responderCookie = 0;
        uint64_t m_responderToken = 0;
        // This side's address is the lower one: of two known pairs, the one
        // it initiated is used.
        bool m_ownAddressLower = false;
        uint32_t m_hellosSent = 0;
        uint64_t m_lastHelloMS = 0;
        // A message: a few header bytes of the sender's and a body that is
        // not copied until it goes into a datagram.
        struct Outgoing {
            Outgoing(const uint8_t* prefixBytes, uint32_t length, shared_ptr<Packet> message);
            uint8_t prefix[kMaxPrefix];
            uint8_t prefixLength = 0;
            shared_ptr<Packet> body;
            uint32_t Size() const { return prefixLength + (body ? body->GetSize() : 0u); }
        };
        // Taken whole by each flush, so a vector: its room stays from flush
        // to flush (a deque takes and frees a node every few messages).
        std::vector<Outgoing> m_outgoing;
    };

    // Running totals since construction; the rates are folded once a second.
    struct Counters {
        uint64_t datagramsSent = 0;
        uint64_t bytesSent = 0;
        uint64_t datagramsReceived = 0;
        uint64_t bytesReceived = 0;
        uint64_t messagesReceived = 0;
        uint64_t pingsAnswered = 0;
        uint64_t droppedOversize = 0;
        uint64_t droppedUnknownType = 0;
        uint64_t droppedMalformed = 0;
        uint64_t droppedUnknownAddress = 0;
        uint64_t droppedSendFailed = 0;
        // Messages and pings without a pair their connection knows or a
        // valid cookie, and challenges that answer no hello of ours.
        uint64_t droppedBadTokens = 0;
        // Proven datagrams of a new address while every connection is held.
        uint64_t droppedNoConnection = 0;
        uint64_t hellosAnswered = 0;
        uint64_t handshakesCompleted = 0; // challenges taken by an initiator
        uint64_t connectionsProven = 0;   // made by a responder on a valid cookie
        uint64_t connectionsReclaimed = 0;
        // Refusals of a sent datagram reported for an address (closed port),
        // and those handed to the listener of an established connection.
        uint64_t unreachableReports = 0;
        uint64_t unreachableDelivered = 0;
        uint32_t versionErrors = 0;
        uint32_t merges = 0;
        uint32_t maxUnsent = 0;
        uint32_t largestReceived = 0;
    };

    // `handler` is not owned and outlives the transport (may be null).
    // `logOption` is the text of "-transportlog": when not empty, every
    // dropped datagram is logged with its reason.
    Transport(EventHandler* handler, const char* logOption);
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;
    // Logs the shutdown and what was left unsent; listeners are detached.
    virtual ~Transport();

    // One pass: folds the counters once a second (and logs them every 60
    // seconds), receives, pings and services every connection, moves their
    // messages into the send queue, sends it, and idles.
    void Process();
    // Reads up to kMaxReceivesPerPass datagrams, from the sockets whose bit
    // (their place in GetReceiveHandles) is set in `readySockets`: a wait
    // that found only some readable spares the others an empty read.
    // Drain reads each of them until it is empty. OnePerSocket reads at
    // most one datagram from each, for a caller that waits on the sockets
    // again right after (a level-triggered wait reports a socket that still
    // holds datagrams at once): a wake for one datagram then costs no read
    // that finds the socket empty. A transport without sockets to wait on
    // drains either way. Every kSingleDatagramPassesBeforeDrain-th such pass
    // that read something drains (and the next too while a drain finds more
    // than one datagram), so a burst is not read a datagram a wake.
    static constexpr uint32_t kEverySocket = ~0u;
    static constexpr uint32_t kSingleDatagramPassesBeforeDrain = 8;
    enum class ReceiveMode : uint8_t { Drain, OnePerSocket };
    void ReceivePackets(uint32_t readySockets = kEverySocket, ReceiveMode mode = ReceiveMode::Drain);
    // GetTimeMS as of the message being handed to a listener: read once per
    // receive pass, at its first message, so a listener need not read the
    // clock for every message. Outside a delivery, GetTimeMS itself.
    uint64_t GetReceiveTimeMS() const;
    // Called after every pass and extra receive pass; nothing here.
    virtual void Idle();
    // Sends everything the connections still hold.
    void Shutdown();
    // Sends what the connections hold now, without waiting for the pass
    // (a caller that wants the lowest latency for what it just sent).
    void Flush();

    // Opens (or takes over) the connection to `address` for `listener`;
    // the connection id, or kNoConnection when all 255 are held by
    // listeners, the address is null, or another listener holds that
    // connection. A new connection shakes hands before its messages go.
    uint8_t OpenConnection(const shared_ptr<Address>& address, ConnectionListener* listener);
    // Closes the listener's connection; what it still had queued is sent.
    void CloseConnection(ConnectionListener* listener);
    // Adds or removes a listener that is offered introductions.
    void SetTakesIntroductions(ConnectionListener* listener, bool takes);

    // Queues one message (at most the largest payload) on a connection.
    // False, with nothing queued, for an unknown connection, an empty or
    // too long message, or a connection shaking hands that holds
    // kMaxHandshakeQueue messages.
    bool Send(uint8_t connectionId, const uint8_t* data, uint32_t length);
    // The same for a message the caller will not change any more: the
    // transport keeps the handle instead of a copy.
    bool Send(uint8_t connectionId, const shared_ptr<Packet>& message);
    // The message `prefix` (at most kMaxPrefix bytes) followed by `body`
    // (may be null): a sender's own header goes in front of a body it keeps
    // (for resending, say) without building a packet of both.
    bool Send(uint8_t connectionId, const uint8_t* prefix, uint32_t prefixLength, const shared_ptr<Packet>& body);
    // Sends one message to a bare address (address probes): over the
    // address's connection, or one without listener opened for it (which
    // shakes hands first and closes unclaimed after 10 s).
    bool SendToAddress(const Address& address, const uint8_t* data, uint32_t length);

    // A copy of the connection's details; a default record when unknown.
    ConnectionDetails GetConnectionDetails(uint8_t connectionId) const;
    Connection* FindConnection(const Address& address) const;
    uint16_t GetLargestPayload() const { return kLargestPayload; }

    // The address other machines reach this transport at.
    virtual shared_ptr<Address> GetOwnAddress() const = 0;
    // The address `remote` reaches this transport at: a loopback address for
    // a loopback remote, so traffic between programs of one machine stays
    // on loopback. Default: GetOwnAddress.
    virtual shared_ptr<Address> GetOwnAddressFor(const Address& remote) const;
    shared_ptr<Address> GetAddressFromText(const char* text) const { return AddressFromText(text); }
    bool CompareAddresses(const Address& a, const Address& b) const { return a == b; }

    const Counters& GetCounters() const { return m_counters; }
    // Datagrams waiting in the send queue and their bytes.
    uint32_t GetUnsentCount() const { return static_cast<uint32_t>(m_sendQueue.size()); }

    // The native handles of the sockets datagrams arrive on, so a thread can
    // wait for them (at most `capacity`; their count). Default: none (a
    // transport without sockets is only read by the periodic passes).
    virtual uint32_t GetReceiveHandles(int* handles, uint32_t capacity) const;
    // Called (under the same lock as every call here) when something waits
    // to be sent where none waited before: the first message queued since
    // the last Flush, or a datagram queued on an empty send queue. The
    // owner's network thread then flushes without waiting for its period.
    // Null: nobody is told.
    using OutgoingNotifier = void (*)(void* context);
    void SetOutgoingNotifier(OutgoingNotifier notifier, void* context)
    {
        m_outgoingNotifier = notifier;
        m_outgoingContext = context;
    }

protected:
    // Sends one datagram; false when the socket would block or failed (the
    // transport keeps a blocked datagram for the next pass).
    enum class SendResult { Sent, Blocked, Failed };
    virtual SendResult SendDatagram(const Address& to, const uint8_t* data, uint32_t length) = 0;
    struct OutgoingDatagram {
        const Address* to;
        const uint8_t* data;
        uint32_t length;
    };
    // Sends several datagrams, filling one result each; after the first
    // Blocked nothing more is sent (all Blocked). Sockets that can send a
    // batch in one call override this; the default sends one by one.
    virtual void SendDatagrams(const OutgoingDatagram* datagrams, uint32_t count, SendResult* results);
    // Reads one datagram into `buffer`; its length, or -1 when none waits.
    // A datagram longer than `capacity` is reported with a length above
    // `capacity` (and cut).
    virtual int32_t ReceiveDatagram(uint8_t* buffer, uint32_t capacity, uint32_t& host, uint16_t& port) = 0;
    // Within a receive pass: whether the socket at `index` of
    // GetReceiveHandles is to be read (a subclass skips the others).
    bool IsReceiveHandleReady(uint32_t index) const { return index >= 32 || ((m_readySockets >> index) & 1) != 0; }
    // Within a receive pass: whether a socket that gave a datagram is left
    // for the next pass (ReceiveMode::OnePerSocket).
    bool ReadsOnePerSocket() const { return m_receiveMode == ReceiveMode::OnePerSocket; }

    // Handles one received datagram (exposed to the subclasses and the fuzz
    // harness through HandleDatagram).
    void HandleDatagram(const uint8_t* data, uint32_t length, uint32_t host, uint16_t port);
    // The system reported that a datagram sent to `host`:`port` was refused
    // there (a closed port). Handed to the listener of that address's
    // connection when it is established; otherwise only counted.
    void HandleUnreachable(uint32_t host, uint16_t port);
    // Fills `out` with random bytes for tokens and secrets; false when no
    // randomness was to be had. Default: the kernel's cryptographic
    // generator.
    virtual bool FillRandom(uint8_t* out, uint32_t length);

private:
    struct QueuedDatagram {
        Address to;
        std::vector<uint8_t> bytes;
    };

    Connection* NewConnection(const shared_ptr<Address>& address);
    // Empties the connection's queue of messages (all were taken).
    static void ClearOutgoing(Connection& connection);
    void DeleteConnection(uint8_t id);
    // --- connection identity
    bool IsEstablished(const Connection& connection) const;
    // The pair `connection` sends with; false while it has none.
    bool SendingPair(const Connection& connection, uint64_t& receiverToken, uint64_t& senderToken) const;
    // A new initiator token and a hello to the far side.
    void StartHandshake(Connection& connection);
    void SendHello(Connection& connection);
    void SendHandshake(const Address& to, uint8_t kind, uint64_t senderToken, uint64_t echoedToken);
    uint64_t Cookie(const uint8_t* secret, const Address& from, uint64_t initiatorToken) const;
    bool IsValidCookie(const Address& from, uint64_t initiatorToken, uint64_t cookie);
    void RotateSecret(uint64_t now);
    uint64_t NewToken();
    // The connection a message or ping from `from` with these tokens belongs
    // to, made on a valid cookie when there is none (`isNew` then); null when
    // the datagram is to be dropped (counted).
    Connection* AcceptTokens(const Address& from, uint32_t length, uint64_t receiverToken, uint64_t senderToken,
                             bool& isNew);
    // The receive pass's clock, read at its first use in the pass.
    uint64_t PassTimeMS();
    void EstablishedNow(Connection& connection, bool wasEstablished);
    // Says hello again (at most once a second) while the far side sends
    // with its pair and this side keeps its own.
    void RehelloIfKept(Connection& connection);
    void MarkQueued(uint8_t connectionId);
    void HandleHandshake(const uint8_t* data, uint32_t length, const Address& from);
    void HandlePing(const uint8_t* data, uint32_t length, const Address& from);
    void HandleMessage(const uint8_t* data, uint32_t length, uint32_t host, uint16_t port);
    // Hands one record to the connection's listener or, without one, to the
    // introduction takers; true when someone took it.
    bool Deliver(const uint8_t* data, uint32_t length, uint8_t connectionId, const Address& from);
    // Queues one message (a full handshake queue refuses it).
    bool Enqueue(Connection& connection, const uint8_t* prefix, uint32_t prefixLength, shared_ptr<Packet> body);
    void WriteHeader(uint8_t* datagram, const Connection& connection) const;
    // A packet holding `data`: the spare one when nobody kept it, else new.
    shared_ptr<Packet> IncomingPacketFor(const uint8_t* data, uint32_t length);
    void SendPing(Connection& connection, uint8_t kind, uint32_t stamp);
    void ServiceHandshake(Connection& connection, uint64_t now, int64_t seconds);
    void QueueDatagram(const Address& to, const uint8_t* data, uint32_t length);
    void FlushConnection(Connection& connection);
    // The messages of `connection`, when they fit one datagram and nothing
    // else waits to be sent, go out at once without the send queue; false
    // when they do not (nothing is done then).
    bool SendAlone(Connection& connection);
    void CountSent(SendResult result, uint32_t length);
    void SendQueue();
    void FoldCounters(uint64_t now);
    void Dropped(const char* reason, uint32_t length, uint32_t host, uint16_t port);

    EventHandler* m_handler;
    bool m_logDrops;
    OutgoingNotifier m_outgoingNotifier = nullptr;
    void* m_outgoingContext = nullptr;
    Connection* m_connections[256] = {};
    // One past the highest open connection id: the loops over connections
    // stop there (a match uses a handful of the 255).
    uint32_t m_connectionEnd = 1;
    std::deque<ConnectionListener*> m_introductionListeners;
    std::deque<QueuedDatagram> m_sendQueue;
    // Some connection has messages queued (Flush has work); the one
    // connection that has, or kNoConnection when several have.
    bool m_outgoingQueued = false;
    uint8_t m_onlyQueued = kNoConnection;
    // The receive pass in progress and its clock (GetReceiveTimeMS).
    bool m_inReceivePass = false;
    uint32_t m_readySockets = kEverySocket;
    ReceiveMode m_receiveMode = ReceiveMode::Drain;
    // Passes asked for one datagram a socket that read some, since the last
    // drain.
    uint32_t m_singleDatagramPasses = 0;
    bool m_passTimeRead = false;
    bool m_delivering = false;
    uint64_t m_passTimeMS = 0;
    // The packet of the last message delivered, for the next one when its
    // listener kept no handle to it (a message decoded into its own fields).
    shared_ptr<Packet> m_spareIncoming;
    // Buffers of sent datagrams, kept for the next ones: as many as a peer's
    // full send window fills, so a stream allocates none once it runs
    // (blocks of datagram size are slow for the C runtime's heap).
    static constexpr size_t kMaxSpareBuffers = 256;
    std::vector<std::vector<uint8_t>> m_spareBuffers;
    Counters m_counters;

    // The cookie secrets: the current one and the one before it.
    static constexpr uint32_t kSecretBytes = 32;
    uint8_t m_secret[kSecretBytes] = {};
    uint8_t m_previousSecret[kSecretBytes] = {};
    bool m_hasSecret = false;
    bool m_hasPreviousSecret = false;
    uint64_t m_secretMadeMS = 0;

    // Rates: the last second's traffic and the running averages.
    uint64_t m_lastFoldMS = 0;
    uint64_t m_lastSummaryMS = 0;
    uint64_t m_secondBytesSent = 0;
    uint64_t m_secondBytesReceived = 0;
    uint64_t m_secondDatagramsSent = 0;
    uint64_t m_secondDatagramsReceived = 0;
    double m_averageKBSent = 0.0;
    double m_averageKBReceived = 0.0;
    double m_highKBSent = 0.0;
    double m_highKBReceived = 0.0;
    double m_averageDatagramsSent = 0.0;
    double m_averageDatagramsReceived = 0.0;
};

} // namespace Corvex
