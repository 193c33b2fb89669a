#pragma once
// A scripted PartySessionLink for the party's tests: the test sets its
// state and peers, queues its events and reads back what the party asked
// of it (sends, kicks, disconnects, resets).
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "corvex/internal/core/PartySessionLink.h"
#include "corvex/internal/core/WorldwidePartyService.h"

namespace PartyTest {

struct FakePartySessionScript {
    int32_t state = ::Corvex::PartySessionLink::STATE_CONNECTED;
    uint8_t hostPeerId = 1;
    uint8_t localPeerId = 1;
    bool lanVisible = false;
    bool hostFails = false;
    bool connectFails = false;
    bool sendFails = false;

    struct Sent {
        int32_t to = 0; // 0 one station, 1 every station, 2 the host
        uint8_t channel = 0;
        int64_t stationId = -1;
        std::vector<uint8_t> body;
    };
    // What the party asked.
    int32_t processCalls = 0;
    std::vector<Sent> sent;
    std::vector<std::pair<int32_t, uint8_t>> kicks; // code, peer
    std::vector<int32_t> disconnects;               // codes
    std::vector<std::string> resets;
    int32_t hostCalls = 0;
    std::vector<std::string> connects; // host urls
    std::vector<uint8_t> lastCustomData;
    std::vector<uint8_t> sessionData;
    int32_t stopObservingSent = 0;
    int32_t activateObserverSent = 0;
    int64_t observedMatchId = -1;
    ::Corvex::PartySessionLink::ConnectionCallback* callback = nullptr;
    std::deque<OwningPtr<::Corvex::PartySessionEvent>> events;
};

class FakePartySessionLink final : public ::Corvex::PartySessionLink {
public:
    FakePartySessionLink(int64_t sessionId, FakePartySessionScript& script) : m_sessionId(sessionId), m_script(script)
    {}

    int64_t GetSessionID() const override { return m_sessionId; }
    int32_t GetState() override { return m_script.state; }
    void Process() override { ++m_script.processCalls; }
    void Reset(const char* reason) override { m_script.resets.emplace_back(reason != nullptr ? reason : ""); }
    void Disconnect(int32_t code, const char*) override
    {
        m_script.disconnects.push_back(code);
        m_script.state = STATE_DISCONNECTED;
    }
    bool KickOut(int32_t code, const char*, uint8_t peerId) override
    {
        m_script.kicks.emplace_back(code, peerId);
        return true;
    }
    uint8_t GetHostPeerID() override { return m_script.hostPeerId; }
    uint8_t GetLocalPeerID() override { return m_script.localPeerId; }
    bool IsLocalPeerHost() override { return m_script.hostPeerId == m_script.localPeerId; }
    bool IsLANVisible() override { return m_script.lanVisible; }
    void SetLANVisible(bool visible) override { m_script.lanVisible = visible; }
    void SendStopObserving() override { ++m_script.stopObservingSent; }
    void SendActivateObserver() override { ++m_script.activateObserverSent; }
    bool Host(const NetworkArray<uint8_t>& customData) override
    {
        ++m_script.hostCalls;
        m_script.lastCustomData.assign(customData.begin(), customData.end());
        return !m_script.hostFails;
    }
    bool Connect(const ::Corvex::NarrowString& hostUrl, const NetworkArray<uint8_t>& customData) override
    {
        m_script.connects.emplace_back(hostUrl.c_str());
        m_script.lastCustomData.assign(customData.begin(), customData.end());
        return !m_script.connectFails;
    }
    void SetConnectionCallback(ConnectionCallback* callback) override { m_script.callback = callback; }
    OwningPtr<::Corvex::PartySessionEvent> GetEvent() override
    {
        if (m_script.events.empty()) return OwningPtr<::Corvex::PartySessionEvent>();
        OwningPtr<::Corvex::PartySessionEvent> event = std::move(m_script.events.front());
        m_script.events.pop_front();
        return event;
    }
    void SetSessionData(const NetworkArray<uint8_t>& bytes) override
    {
        m_script.sessionData.assign(bytes.begin(), bytes.end());
    }
    bool StartObserving(OwningPtr<::Corvex::MatchRelayLink>, int64_t matchId) override
    {
        m_script.observedMatchId = matchId;
        return true;
    }
    bool SendToStation(uint8_t channel, const NetworkArray<uint8_t>& body, int64_t stationId) override
    {
        return Record(0, channel, body, stationId);
    }
    bool Broadcast(uint8_t channel, const NetworkArray<uint8_t>& body) override { return Record(1, channel, body, -1); }
    bool SendToHost(uint8_t channel, const NetworkArray<uint8_t>& body) override
    {
        return Record(2, channel, body, m_script.hostPeerId);
    }

private:
    bool Record(int32_t to, uint8_t channel, const NetworkArray<uint8_t>& body, int64_t stationId)
    {
        if (m_script.sendFails) return false;
        m_script.sent.push_back({to, channel, stationId, std::vector<uint8_t>(body.begin(), body.end())});
        return true;
    }

    int64_t m_sessionId;
    FakePartySessionScript& m_script;
};

// Installs a maker on `party` whose links are scripted by `scripts[sessionId]`
// (made on first use).
inline void InstallFakePartySessionLinks(::Corvex::WorldwidePartyService& party,
                                         std::map<int64_t, FakePartySessionScript>& scripts)
{
    party.SetSessionLinkMaker([&scripts](int64_t sessionId) {
        return OwningPtr<::Corvex::PartySessionLink>(new FakePartySessionLink(sessionId, scripts[sessionId]));
    });
}

} // namespace PartyTest
