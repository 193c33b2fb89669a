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
    // A joiner's view until it hosts (Host makes the local peer the host).
    uint8_t hostPeerId = 1;
    uint8_t localPeerId = 2;
    bool lanVisible = false;
    bool hostFails = false;
    bool connectFails = false;
    bool sendFails = false;
    std::vector<int64_t> unreachableStations; // sends to these fail
    // The relays the party handed over, and how many hosts and connects
    // the link had made when the last one came.
    int32_t relaysTaken = 0;
    int32_t hostsBeforeRelay = -1;
    int32_t connectsBeforeRelay = -1;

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
        if (m_script.hostFails) return false;
        m_script.localPeerId = m_script.hostPeerId;
        return true;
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
    bool UseRelay(OwningPtr<::Corvex::MatchRelayLink>& relay) override
    {
        if (!relay) return false;
        relay.Reset();
        ++m_script.relaysTaken;
        m_script.hostsBeforeRelay = m_script.hostCalls;
        m_script.connectsBeforeRelay = static_cast<int32_t>(m_script.connects.size());
        return true;
    }
    bool SendToStation(uint8_t channel, const NetworkArray<uint8_t>& body, int64_t stationId) override
    {
        for (int64_t unreachable : m_script.unreachableStations) {
            if (unreachable == stationId) return false;
        }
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

// The join commands (kind 10, with the station each went to) and the join
// replies (kind 11) that went out over a scripted link, in order.
struct SentJoinCommand {
    int64_t stationId = -1;
    ::Corvex::JoinCommand command;
};
inline std::vector<SentJoinCommand> JoinCommandsSent(const FakePartySessionScript& script)
{
    std::vector<SentJoinCommand> out;
    for (const FakePartySessionScript::Sent& sent : script.sent) {
        const ::Corvex::MatchMessage message(sent.body.data(), static_cast<uint32_t>(sent.body.size()));
        SentJoinCommand command;
        command.stationId = sent.stationId;
        if (message.GetKind() == ::Corvex::MMT_JoinCommandRequest_To_Player && message.ReadJoinCommand(command.command))
            out.push_back(command);
    }
    return out;
}
inline std::vector<::Corvex::JoinCommandReply> JoinRepliesSent(const FakePartySessionScript& script)
{
    std::vector<::Corvex::JoinCommandReply> out;
    for (const FakePartySessionScript::Sent& sent : script.sent) {
        const ::Corvex::MatchMessage message(sent.body.data(), static_cast<uint32_t>(sent.body.size()));
        ::Corvex::JoinCommandReply reply;
        if (sent.to == 2 && message.GetKind() == ::Corvex::MMT_JoinCommandReply_To_Host && message.ReadJoinReply(reply))
            out.push_back(reply);
    }
    return out;
}

// Installs a maker on `party` whose links are scripted by `scripts[sessionId]`
// (made on first use).
inline void InstallFakePartySessionLinks(::Corvex::WorldwidePartyService& party,
                                         std::map<int64_t, FakePartySessionScript>& scripts)
{
    party.SetSessionLinkMaker([&scripts](int64_t sessionId) {
        return OwningPtr<::Corvex::PartySessionLink>(new FakePartySessionLink(sessionId, scripts[sessionId]));
    });
}

// The party's sessions as a test scripts them: each made session has a fake
// link; by default connected and hosted elsewhere (local peer 2, host 1).
class FakeParty {
public:
    explicit FakeParty(::Corvex::WorldwidePartyService& party) : m_party(party)
    {
        InstallFakePartySessionLinks(party, scripts);
    }
    // The sessions go first: their links read the scripts.
    ~FakeParty()
    {
        NetworkArray<int64_t> ids;
        m_party.CollectSessionIDs(ids);
        for (int64_t id : ids) {
            // No leave call for the server: the test's manager goes next.
            m_party.FindSession(id)->needLeave = false;
            m_party.DestroyMatchInfo(id);
        }
        m_party.SetSessionLinkMaker({});
    }
    FakeParty(const FakeParty&) = delete;
    FakeParty& operator=(const FakeParty&) = delete;

    // A new session (any earlier one of that ID goes first) over a match
    // whose advertisement ID is `id`.
    ::Corvex::MatchInfo& AddSession(int64_t id, bool host = false, bool connected = true)
    {
        m_party.DestroyMatchInfo(id);
        scripts[id] = FakePartySessionScript();
        scripts[id].localPeerId = host ? 1 : 2;
        scripts[id].state =
            connected ? ::Corvex::PartySessionLink::STATE_CONNECTED : ::Corvex::PartySessionLink::STATE_CONNECTING;
        ::Corvex::MatchInfo match;
        match.advertisement.matchId = id;
        ::Corvex::MatchInfo* made = m_party.CreateMatchInfo(match, host);
        return *made;
    }
    FakePartySessionScript& Script(int64_t id) { return scripts[id]; }
    void SetConnected(int64_t id, bool connected)
    {
        scripts[id].state =
            connected ? ::Corvex::PartySessionLink::STATE_CONNECTED : ::Corvex::PartySessionLink::STATE_CONNECTING;
    }
    void SetHost(int64_t id, bool host) { scripts[id].localPeerId = host ? scripts[id].hostPeerId : uint8_t(2); }
    ::Corvex::WorldwidePartyService::PublicationState& Publication(int64_t id) { return *m_party.FindPublication(id); }
    ::Corvex::WorldwidePartyService::PartyInternalInfo& Session(int64_t id) { return *m_party.FindSession(id); }
    // A player on a station of the session, seated in a slot of its own.
    void AddPlayer(int64_t id, const ::Corvex::PlayerInfo& player)
    {
        ::Corvex::MatchInfo& match = Session(id).matchInfo;
        ::Corvex::StationInfo* station = nullptr;
        for (::Corvex::StationInfo& each : match.stations) {
            if (each.stationId == player.stationId) station = &each;
        }
        if (station == nullptr) {
            ::Corvex::StationInfo made;
            made.stationId = player.stationId;
            match.stations.PushBack(made);
            station = &match.stations[match.stations.Count() - 1];
        }
        station->players.PushBack(player);
        bool known = false;
        for (const auto& peer : Session(id).peers) known = known || int64_t(peer.peerId) == player.stationId;
        if (!known && player.stationId >= 0) {
            ::Corvex::WorldwidePartyService::PeerRecord peer;
            peer.peerId = uint8_t(player.stationId);
            Session(id).peers.PushBack(peer);
        }
        ::Corvex::SlotInfo slot;
        slot.occupant = player.profile;
        match.advertisement.slots.PushBack(slot);
    }
    // The player leaves: its station and its slot go.
    void RemovePlayer(int64_t id, int64_t profileId)
    {
        ::Corvex::MatchInfo& match = Session(id).matchInfo;
        for (uint32_t i = 0; i < match.stations.Count(); ++i) {
            const auto& players = match.stations[i].players;
            if (!players.IsEmpty() && players[0].profile.profileId == profileId) {
                match.stations.Erase(match.stations.begin() + i, match.stations.begin() + i + 1);
                break;
            }
        }
        auto& slots = match.advertisement.slots;
        for (uint32_t i = 0; i < slots.Count(); ++i) {
            if (slots[i].occupant.profileId == profileId) {
                slots.Erase(slots.begin() + i, slots.begin() + i + 1);
                break;
            }
        }
    }
    void RemovePlayers(int64_t id)
    {
        if (::Corvex::WorldwidePartyService::PartyInternalInfo* session = m_party.FindSession(id)) {
            session->matchInfo.stations.Clear();
            session->matchInfo.advertisement.slots.Clear();
        }
    }

    // A disconnect of the session that runs until `done` (the session is
    // disconnecting meanwhile); the manager's call driver owns it.
    struct HeldDisconnect final : ::Corvex::PartyDisconnectJob {
        explicit HeldDisconnect(int64_t id) : PartyDisconnectJob(id) {}
        bool Run() override { return !done; }
        bool done = false;
    };
    template <typename Driver>
    HeldDisconnect* StartDisconnecting(Driver& driver, int64_t id)
    {
        auto* job = new HeldDisconnect(id);
        driver.AddOwnedJob(OwningPtr<::Corvex::AsyncJob>(job));
        return job;
    }

    std::map<int64_t, FakePartySessionScript> scripts;

private:
    ::Corvex::WorldwidePartyService& m_party;
};

} // namespace PartyTest
