#pragma once
// Corvex::PartySessionLink: one party session's peer session as the party
// service sees it. The peer session (Corvex::Session) lives in the session
// layer, which sits above this one, so the party reaches it through this
// interface; the session layer makes the links over real sessions and
// installs its maker (WorldwidePartyService::SetSessionLinkMaker) when it
// is installed in the manager, the way the match relays come
// (MatchRelayLink.h). Tests script a fake link instead.
//
// Main thread only; the implementation takes the manager's lock for every
// read of peer data, which the session layer's network thread also works on.
#include <cstdint>
#include <functional>

#include "corvex/internal/core/MatchRelayLink.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/PartySessionEvent.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

// Why a join was refused or a peer dropped: the code travels to the peer
// with the text.
struct PartySessionReason {
    int32_t code = -1;
    NarrowString text;
};

class PartySessionLink {
public:
    enum State : int32_t {
        STATE_INVALID = 0,
        STATE_DISCONNECTED = 1,
        STATE_CONNECTING = 2,
        STATE_CONNECTED = 3,
    };

    // What the session asks when a peer wants to join; the party sets its
    // own on every link.
    class ConnectionCallback {
    public:
        virtual ~ConnectionCallback() = default;
        // Admit (true) or refuse (false, with `reason` filled for the peer).
        virtual bool ValidateCustomData(int64_t sessionId, const NetworkArray<uint8_t>& customData,
                                        PartySessionReason& reason) = 0;
    };

    virtual ~PartySessionLink() = default;

    // The session ID the party gave it at making (the match's advertisement ID).
    virtual int64_t GetSessionID() const = 0;
    virtual int32_t GetState() = 0;
    // One step of the session's work, for a manager without a session thread.
    virtual void Process() = 0;
    virtual void Reset(const char* reason) = 0;
    // Drops the local peer; the session then leaves connecting or connected.
    virtual void Disconnect(int32_t code, const char* text) = 0;
    // Removes a remote peer and sends it the reason; false without a local
    // peer or without that peer.
    virtual bool KickOut(int32_t code, const char* text, uint8_t peerId) = 0;
    // 0 (false) when the peer record is missing.
    virtual uint8_t GetHostPeerID() = 0;
    virtual uint8_t GetLocalPeerID() = 0;
    virtual bool IsLocalPeerHost() = 0;
    virtual bool IsLANVisible() = 0;
    virtual void SetLANVisible(bool visible) = 0;
    // The session messages "spob" and "acto".
    virtual void SendStopObserving() = 0;
    virtual void SendActivateObserver() = 0;
    // Opens the session as its host, or connects to the host at `hostUrl`,
    // carrying the join data; false when the session refuses to start.
    virtual bool Host(const NetworkArray<uint8_t>& customData) = 0;
    virtual bool Connect(const NarrowString& hostUrl, const NetworkArray<uint8_t>& customData) = 0;
    // The callback asked on every join; null: none.
    virtual void SetConnectionCallback(ConnectionCallback* callback) = 0;
    // The session's next queued event, empty when none is left.
    virtual OwningPtr<PartySessionEvent> GetEvent() = 0;
    // The data a LAN session broadcasts about itself.
    virtual void SetSessionData(const NetworkArray<uint8_t>& bytes) = 0;
    // Takes over an observe job's relay and asks to watch `matchId`.
    virtual bool StartObserving(OwningPtr<MatchRelayLink> relay, int64_t matchId) = 0;

    // Message bodies on a message channel: to one station (its peer ID
    // widened), to every other station, to the host peer. False when the
    // session refuses the send.
    virtual bool SendToStation(uint8_t channel, const NetworkArray<uint8_t>& body, int64_t stationId) = 0;
    virtual bool Broadcast(uint8_t channel, const NetworkArray<uint8_t>& body) = 0;
    virtual bool SendToHost(uint8_t channel, const NetworkArray<uint8_t>& body) = 0;

    // The relay the service named for the match: the next Host or Connect
    // goes through it. Taken (the argument left empty) when the link can
    // use it; false, the relay left with the caller, when it cannot.
    virtual bool UseRelay(OwningPtr<MatchRelayLink>& relay)
    {
        (void)relay;
        return false;
    }
};

// A new link for the party session with this ID; empty when none can be made.
using PartySessionLinkMaker = std::function<OwningPtr<PartySessionLink>(int64_t sessionId)>;

} // namespace Corvex
