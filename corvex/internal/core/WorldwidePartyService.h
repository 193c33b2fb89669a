#pragma once
// The party service: the sessions of the parties and matches this client
// is in. Runs as a job on the service driver.
// A skeleton: the manager constructs it in its place; the operations come
// with the service.
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/AccountUtilities.h"
#include "corvex/internal/core/SlotReservationInfo.h"

namespace Corvex {

class EventDispatcher;

class WorldwidePartyService final : public AsyncJob, public PartyInterface {
public:
    WorldwidePartyService(MessageInterface& messages, EventDispatcher& dispatcher)
        : AsyncJob("PartyInternal"), m_messages(messages), m_dispatcher(dispatcher)
    {}
    // Long-lived: stays on the service driver until the manager goes.
    bool Run() override { return true; }

    // The match record of a session entry, or null.
    const MatchInfo* GetMatchInfo(int64_t sessionId) const
    {
        const auto found = m_hostedSessions.find(sessionId);
        return found != m_hostedSessions.end() ? &found->second->match : nullptr;
    }
    // The identifiers of all party sessions (none yet).
    void GetPartySessionIDs(NetworkArray<int64_t>& ids) const { ids.Clear(); }
    // Disconnects one party session; an unknown identifier changes nothing.
    // The sessions come with the service; until then each request is only
    // kept (session ID and reason, in the order asked).
    void Disconnect(int64_t sessionId, int32_t reason, const char* text)
    {
        (void)text;
        m_disconnects.emplace_back(sessionId, reason);
    }
    const std::vector<std::pair<int64_t, int32_t>>& GetDisconnectRequests() const { return m_disconnects; }

    // Records `changeNumber` as the change of the match with this match ID
    // that the server now holds (the session processing sends the
    // advertisement again while it is below the session's current one).
    // The sessions come with the service; until then each record is only
    // kept (match ID and change number, in the order given).
    void SetPublishedChangeNumber(int64_t matchId, int32_t changeNumber)
    {
        m_publishedChanges.emplace_back(matchId, changeNumber);
    }
    const std::vector<std::pair<int64_t, int32_t>>& GetPublishedChanges() const { return m_publishedChanges; }

    // (least forms used by hosting)
    // The match sessions come with the party service; until then an entry
    // is the match record with a stand-in session whose state the caller
    // (a test, later the session layer) moves on, and what hosting asked of
    // it is recorded.
    struct HostedSession {
        MatchInfo match;
        OwningPtr<SlotBehavior> slotBehavior;
        bool asHost = false;
        bool hostCalled = false;    // Session::Host
        bool hostFails = false;     // Session::Host answers false
        bool connected = false;     // STATE_CONNECTED
        bool disconnecting = false; // a disconnect job runs for it
        int32_t resets = 0;         // Session::Reset
        bool joinedAdvertisement = false;
        bool platformLobby = false;
        bool broadcasting = false;
        NetworkArray<uint8_t> broadcastData;
        int32_t publishedChangeNumber = 0;
    };
    MatchInfo* CreateMatchInfo(const MatchInfo& match, bool asHost, OwningPtr<SlotBehavior> slotBehavior)
    {
        if (m_failCreateMatchInfo) return nullptr;
        auto entry = std::make_unique<HostedSession>();
        entry->match = match;
        entry->asHost = asHost;
        entry->slotBehavior = std::move(slotBehavior);
        HostedSession& made = *entry;
        m_hostedSessions[match.advertisement.matchId] = std::move(entry);
        return &made.match;
    }
    bool DestroyMatchInfo(int64_t sessionId)
    {
        m_destroyed.push_back(sessionId);
        return m_hostedSessions.erase(sessionId) != 0;
    }
    HostedSession* GetSession(int64_t sessionId) const
    {
        const auto found = m_hostedSessions.find(sessionId);
        return found != m_hostedSessions.end() ? found->second.get() : nullptr;
    }
    bool HasSession(int64_t sessionId) const { return GetSession(sessionId) != nullptr; }
    // The add information itself belongs to the session layer; the stand-in
    // only says whether it could be built.
    bool CreatePeerAddInfo(int64_t sessionId, int64_t localProfileId, bool gameMatch)
    {
        (void)localProfileId, (void)gameMatch;
        return !m_failPeerAddInfo && HasSession(sessionId);
    }
    void OnJoinAdvertisementSuccess(int64_t sessionId)
    {
        if (HostedSession* entry = GetSession(sessionId)) entry->joinedAdvertisement = true;
    }
    void AssociatePlatformLobby(int64_t matchId)
    {
        if (HostedSession* entry = GetSession(matchId)) entry->platformLobby = true;
    }
    // The party sessions: none until the service has them, so a party is
    // never connected and has no players.
    bool IsPartyConnected(int64_t partyId) const { return m_connectedParties.count(partyId) != 0; }
    bool IsPartyHost(int64_t partyId) const { return m_connectedParties.count(partyId) != 0; }
    // The party's players (`out` replaced); false for an unknown party.
    bool GetPartyPlayers(int64_t partyId, NetworkArray<PlayerInfo>& out) const
    {
        out.Clear();
        const auto found = m_connectedParties.find(partyId);
        if (found == m_connectedParties.end()) return false;
        for (const PlayerInfo& player : found->second) out.PushBack(player);
        return true;
    }
    // A join command to one member (type 0 join, 1 failed, 2 succeeded);
    // only recorded. False when the party does not list the member.
    struct JoinCommandSent {
        int64_t partyId = -1;
        int64_t profileId = -1;
        uint8_t type = 0;
        int64_t matchId = -1;
    };
    bool SendJoinCommand(int64_t partyId, int64_t profileId, uint8_t type, int64_t matchId)
    {
        if (!IsPartyConnected(partyId) || m_unreachable.count(profileId) != 0) return false;
        m_joinCommands.push_back(JoinCommandSent{partyId, profileId, type, matchId});
        return true;
    }
    void KickStation(int64_t partyId, int64_t profileId, int32_t reason)
    {
        m_kicks.push_back(std::make_pair(profileId, reason));
        (void)partyId;
    }
    // What a test sets up and reads.
    void SetCreateMatchInfoFails(bool fails) { m_failCreateMatchInfo = fails; }
    void SetPeerAddInfoFails(bool fails) { m_failPeerAddInfo = fails; }
    void SetPartyPlayers(int64_t partyId, const std::vector<PlayerInfo>& players)
    {
        m_connectedParties[partyId] = players;
    }
    void SetUnreachable(int64_t profileId) { m_unreachable[profileId] = true; }
    const std::vector<JoinCommandSent>& GetJoinCommands() const { return m_joinCommands; }
    const std::vector<std::pair<int64_t, int32_t>>& GetKicks() const { return m_kicks; }
    const std::vector<int64_t>& GetDestroyedMatchInfos() const { return m_destroyed; }

    MessageInterface& GetMessageInterface() const { return m_messages; }
    EventDispatcher& GetEventDispatcher() const { return m_dispatcher; }

private:
    MessageInterface& m_messages;
    EventDispatcher& m_dispatcher;
    std::vector<std::pair<int64_t, int32_t>> m_disconnects;
    std::vector<std::pair<int64_t, int32_t>> m_publishedChanges;
    // (kept by the least forms used by hosting)
    std::map<int64_t, std::unique_ptr<HostedSession>> m_hostedSessions;
    std::map<int64_t, std::vector<PlayerInfo>> m_connectedParties;
    std::map<int64_t, bool> m_unreachable;
    std::vector<JoinCommandSent> m_joinCommands;
    std::vector<std::pair<int64_t, int32_t>> m_kicks;
    std::vector<int64_t> m_destroyed;
    bool m_failCreateMatchInfo = false;
    bool m_failPeerAddInfo = false;
};

} // namespace Corvex
