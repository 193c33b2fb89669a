#pragma once
// BattleServer::RelayHub: the relay server's logic without sockets. The
// server hands it each connection's bytes; it cuts them into frames
// (Corvex::RelayFrame), keeps one slot per machine of a session and sends
// frames back through its Output. The framing and the rules are in
// corvex/internal/session/README.md, "Relay".
//
// Safe form: the hub stamps every forwarded packet with the peer id of the
// slot it came from; the source byte a client writes is only its claim for
// binding an id nobody in the session holds yet, so a client cannot speak
// for another peer.
//
// Places: a detached place waits for a resume (a session's opener may
// lose its connection before it has sent anything). When a cap is reached
// (places of the session, places in all), a detached place gives way to
// the new one: first those that proved nothing (no peer id, no join uid
// named, no game data sent), so hello-and-close cycles only ever displace
// each other, then the one that waited longest; connected places never do.
//
// Threads: one thread at a time (the server holds its lock around it).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "corvex/internal/session/BattleServerRelay.h"

namespace BattleServer {

using ConnectionId = uint64_t;

class RelayHub {
public:
    // Where the hub's frames go; called from inside the hub's operations.
    class Output {
    public:
        virtual ~Output() = default;
        // One whole frame (length prefix included) for the connection.
        virtual void Deliver(ConnectionId connection, const uint8_t* bytes, size_t length) = 0;
        // One whole frame in two pieces, `head` then `body`: the hub
        // forwards a client's bytes behind a head of its own without
        // copying them into a frame first. This one joins them for Deliver;
        // an output that buffers anyway takes the pieces as they are.
        virtual void DeliverParts(ConnectionId connection, const uint8_t* head, size_t headLength, const uint8_t* body,
                                  size_t bodyLength);
        // One whole frame of a resume's replay: the game data the place kept
        // while its client was away, which the client asked for. This one
        // hands it to Deliver; an output that bounds what a client may
        // leave unread can count it apart (it can be the whole history).
        virtual void DeliverReplay(ConnectionId connection, const uint8_t* bytes, size_t length);
        // Close the connection (later; the hub has already forgotten it):
        // it lost its slot to a resume, or it had no place by the hello
        // deadline.
        virtual void Close(ConnectionId connection) = 0;
    };

    struct Limits {
        size_t slotsPerSession = 64;
        // Game-data messages kept per slot for a resume (count and bytes).
        size_t historyMessages = 8192;
        size_t historyBytes = 4u << 20;
        // A slot nobody resumes within this time is forgotten.
        uint32_t resumeWindowMS = 60000;
        // Places of all sessions together, waiting ones included: a client
        // that reconnects without resuming cannot pile them up.
        size_t slots = 1024;
        // A connection without a place this long after it opened (no hello,
        // or a refused one) is closed, so idle sockets hold nothing.
        uint32_t helloDeadlineMS = 5000;
    };

    struct Counters {
        uint64_t frames = 0;          // frames read
        uint64_t gameMessages = 0;    // data and cdat frames taken
        uint64_t forwarded = 0;       // rely frames delivered
        uint64_t unroutable = 0;      // rely frames whose destination is not here
        uint64_t protocolErrors = 0;  // connections dropped for a bad frame
        uint64_t resumes = 0;         // accepted resume hellos
        uint64_t refusedResumes = 0;  // resume hellos refused
        uint64_t binds = 0;           // joiners bound to the id their host gave
        uint64_t refusedBinds = 0;    // binds not from the opener, or for a held id or unknown uid
        uint64_t lateHellos = 0;      // connections closed without a place at the hello deadline
        uint64_t forgottenPlaces = 0; // reclaimed places that had proved nothing
        uint64_t reclaimedPlaces = 0; // waiting places that gave way to a new one at a cap
        uint64_t placeNotices = 0;    // closed and resumed places announced to their sessions
    };

    RelayHub(Output& output, Limits limits);
    explicit RelayHub(Output& output) : RelayHub(output, Limits()) {}

    void Open(ConnectionId connection, uint32_t nowMS);
    // False when the connection broke the rules: the hub has forgotten it
    // (its slot waits for a resume) and the caller closes it.
    bool Receive(ConnectionId connection, const uint8_t* bytes, size_t length, uint32_t nowMS);
    // How a connection ended: the server let it go (a slow reader, room
    // for a newcomer), or its client closed it or broke it off (an end of
    // stream or a reset: its program may be gone).
    enum class Ending { kByServer, kByClient };
    // The connection is gone; its slot waits for a resume (and gives way
    // first at a cap when it proved nothing, above). Ended by its client,
    // a place bound to a peer id is announced as closed (kPlaceType) to the
    // session's other connected places, and as resumed when it is.
    void Closed(ConnectionId connection, uint32_t nowMS, Ending ending = Ending::kByServer);
    // Forgets slots that waited longer than the resume window and closes
    // (Output::Close) connections without a place past the hello deadline.
    void Tick(uint32_t nowMS);
    // The connection without a place (no hello yet, or refused) that opened
    // first, 0 when every connection has one: the one to close when the
    // server has no room for a newcomer.
    ConnectionId OldestWithoutPlace(uint32_t nowMS) const;

    const Counters& GetCounters() const { return m_counters; }
    size_t ConnectionCount() const { return m_connections.size(); }
    size_t PlaceCount() const { return m_slotCount; }

private:
    // One framed "mdat", shared by the history of every place it went to.
    struct Framed {
        std::shared_ptr<const uint8_t[]> bytes;
        size_t size = 0;
    };
    struct Slot {
        int64_t session = 0;
        uint8_t peerId = 0;   // 0 until bound
        uint64_t joinUid = 0; // the uid an unbound joiner named (bind frame)
        uint64_t token = 0;
        uint32_t received = 0;      // game messages taken from this slot
        std::deque<Framed> history; // framed "mdat"s, oldest first
        uint32_t historyBase = 0;   // number of the oldest kept
        size_t historyBytes = 0;
        ConnectionId connection = 0; // 0 while detached
        uint32_t detachedAt = 0;
        bool announcedClosed = false; // the others were told it closed
    };
    struct Connection {
        Corvex::RelayFrame::Reader reader;
        Slot* slot = nullptr;
        bool refused = false;
        uint32_t openedAt = 0;
    };
    using SlotList = std::vector<std::unique_ptr<Slot>>;

    bool HandleFrame(ConnectionId id, Connection& connection, const uint8_t* frame, uint32_t length, uint32_t now);
    bool HandleHello(ConnectionId id, Connection& connection, const uint8_t* frame, uint32_t length, uint32_t now);
    bool HandleGameData(Slot& slot, const uint8_t* frame, uint32_t length);
    bool HandleRelay(Slot& slot, const uint8_t* frame, uint32_t length);
    bool HandleBind(Slot& slot, const uint8_t* frame, uint32_t length);
    void SendFrame(ConnectionId id, const uint8_t* bytes, size_t length);
    void Welcome(ConnectionId id, uint8_t result, uint64_t token, uint32_t received);
    // Tells the other connected places of the slot's session what became of
    // its connection (a kPlaceType frame).
    void Announce(const Slot& slot, uint8_t state);
    void Detach(Connection& connection, uint32_t now);
    // Places: what makes one worth keeping for a resume, and room for one
    // more in `session` (false: none can be made).
    static bool Proven(const Slot& slot);
    bool MakePlace(int64_t session, uint32_t now);
    Slot* LongestWaiting(const SlotList* within, uint32_t now);
    void Reclaim(Slot* slot);
    void Forget(Slot* slot);
    Slot* FindPeer(SlotList& slots, uint8_t peerId);
    uint64_t NewToken();

    Output& m_output;
    Limits m_limits;
    Counters m_counters;
    std::map<ConnectionId, Connection> m_connections;
    std::map<int64_t, SlotList> m_sessions;
    uint64_t m_tokenState;
    size_t m_slotCount = 0;
};

} // namespace BattleServer
