#pragma once
// The party's session links over real peer sessions: each link owns one
// Session of the session manager, asks the party's join check through the
// session's connection callback, and turns the session's events into the
// party's records.
#include "corvex/internal/core/PartySessionLink.h"
#include "corvex/internal/session/Session.h"

namespace Corvex {

class SessionManager;

class PartySessionLinkImpl final : public PartySessionLink {
public:
    PartySessionLinkImpl(SessionManager* manager, int64_t sessionId);
    ~PartySessionLinkImpl() override;

    int64_t GetSessionID() const override { return m_sessionId; }
    int32_t GetState() override { return m_session.GetState(); }
    void Process() override { m_session.Process(); }
    void Reset(const char* reason) override { m_session.Reset(reason); }
    void Disconnect(int32_t code, const char* text) override;
    bool KickOut(int32_t code, const char* text, uint8_t peerId) override;
    uint8_t GetHostPeerID() override { return m_session.GetHostPeerID(); }
    uint8_t GetLocalPeerID() override { return m_session.GetLocalPeerID(); }
    bool IsLocalPeerHost() override { return m_session.IsHost(); }
    bool IsLANVisible() override { return m_session.IsVisible(); }
    void SetLANVisible(bool visible) override { m_session.SetVisible(visible); }
    void SendStopObserving() override { m_session.StopObserving(); }
    void SendActivateObserver() override { m_session.ActivateObserver(); }
    bool Host(const NetworkArray<uint8_t>& customData) override;
    bool Connect(const NarrowString& hostUrl, const NetworkArray<uint8_t>& customData) override;
    void SetConnectionCallback(PartySessionLink::ConnectionCallback* callback) override { m_callback = callback; }
    OwningPtr<PartySessionEvent> GetEvent() override;
    void SetSessionData(const NetworkArray<uint8_t>& bytes) override;
    bool StartObserving(OwningPtr<MatchRelayLink> relay, int64_t matchId) override;
    bool SendToStation(uint8_t channel, const NetworkArray<uint8_t>& body, int64_t stationId) override;
    bool Broadcast(uint8_t channel, const NetworkArray<uint8_t>& body) override;
    bool SendToHost(uint8_t channel, const NetworkArray<uint8_t>& body) override;
    // Only this layer's relays can carry a session.
    bool UseRelay(OwningPtr<MatchRelayLink>& relay) override;

    Session& GetSession() { return m_session; }

private:
    // The session's question on a join, answered by the party's check.
    class Acceptor final : public Session::ConnectionCallback {
    public:
        explicit Acceptor(PartySessionLinkImpl& link) : m_link(link) {}
        bool AcceptPeer(int64_t sessionId, const NetworkArray<uint8_t>& customData,
                        SessionOperationInfo& reason) override
        {
            return m_link.AcceptPeer(sessionId, customData, reason);
        }

    private:
        PartySessionLinkImpl& m_link;
    };

    bool AcceptPeer(int64_t sessionId, const NetworkArray<uint8_t>& customData, SessionOperationInfo& reason);
    bool Send(uint8_t target, uint8_t channel, const NetworkArray<uint8_t>& body);

    SessionManager* m_manager;
    int64_t m_sessionId;
    Acceptor m_acceptor{*this};
    Session m_session;
    PartySessionLink::ConnectionCallback* m_callback = nullptr;
    OwningPtr<ILobbyRelay> m_nextRelay; // for the next Host or Connect
};

// The maker the party service takes: each link a new session of `manager`.
PartySessionLinkMaker MakePartySessionLinkMaker(SessionManager* manager);

} // namespace Corvex
