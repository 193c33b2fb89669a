#pragma once
// The party service: the sessions of the parties and matches this client
// is in. Runs as a job on the service driver.
// A skeleton: the manager constructs it in its place; the operations come
// with the service.
#include <cstdint>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/MatchRelayLink.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/PartyEvents.h"
#include "corvex/internal/core/PartySessionEvent.h"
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

    // The match record of a session entry, or null (no sessions yet).
    const MatchInfo* GetMatchInfo(int64_t sessionId) const
    {
        const auto found = joinStandIn.matchInfos.find(sessionId);
        return found != joinStandIn.matchInfos.end() ? &found->second : nullptr;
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
        if (HasSession(matchId)) RecordOf(matchId).publishedChangeNumber = changeNumber;
    }
    const std::vector<std::pair<int64_t, int32_t>>& GetPublishedChanges() const { return m_publishedChanges; }

    // (least forms used by joining)
    // The sessions and match records come with the party service; until
    // then a join job's questions are answered from `joinStandIn`, which a
    // test scripts, and what the job asks to be done is kept there.
    struct JoinCommandSent {
        int64_t partyId = -1;
        int64_t profileId = -1; // the member it went to
        int32_t type = -1;      // 0 join, 1 failed, 2 succeeded
        int64_t matchId = -1;
        bool carriesPassword = false;
    };
    struct JoinReplySent {
        int64_t partyId = -1;
        int64_t matchId = -1;
        int32_t result = -1;
    };
    struct JoinStandIn {
        std::vector<int64_t> sessions;                      // session entries that exist
        std::vector<int64_t> connected;                     // STATE_CONNECTED, nothing running for them
        std::vector<int64_t> disconnecting;                 // a disconnect job runs
        std::vector<int64_t> hosted;                        // the local machine hosts them
        std::map<int64_t, std::vector<PlayerInfo>> players; // by session
        std::map<int64_t, int64_t> hostStations;            // the host's station, by session
        std::vector<int64_t> unreachable;                   // members a command cannot reach
        bool createMatchInfoFails = false;
        bool peerAddInfoFails = false;
        bool connectFails = false;
        std::map<int64_t, MatchInfo> matchInfos;
        // What was asked.
        std::vector<int64_t> connects;
        std::vector<int64_t> joinedAdvertisements; // OnJoinAdvertisementSuccess
        std::vector<int64_t> platformLobbies;
        std::vector<int64_t> sessionResets;
        std::vector<std::pair<int64_t, int32_t>> sessionDisconnects;
        std::vector<std::pair<int64_t, int32_t>> peerRemovals;
        std::vector<std::pair<int64_t, int32_t>> kicks; // station, reason
        std::vector<JoinCommandSent> commands;
        std::vector<JoinReplySent> replies;
        std::vector<bool> gameMatchFlags; // one per CreatePeerAddInfo
    } joinStandIn;

    static bool Holds(const std::vector<int64_t>& ids, int64_t id)
    {
        for (int64_t held : ids) {
            if (held == id) return true;
        }
        return false;
    }
    bool HasSession(int64_t sessionId) const { return Holds(joinStandIn.sessions, sessionId); }
    bool IsConnected(int64_t sessionId) const { return sessionId != -1 && Holds(joinStandIn.connected, sessionId); }
    bool IsDisconnecting(int64_t sessionId) const { return Holds(joinStandIn.disconnecting, sessionId); }
    bool IsHost(int64_t sessionId) const { return Holds(joinStandIn.hosted, sessionId); }
    bool GetPlayers(int64_t sessionId, NetworkArray<PlayerInfo>& out) const
    {
        out.Clear();
        const auto found = joinStandIn.players.find(sessionId);
        if (found == joinStandIn.players.end()) return false;
        for (const PlayerInfo& player : found->second) out.PushBack(player);
        return true;
    }
    bool GetPlayer(int64_t sessionId, int64_t profileId, PlayerInfo& out) const
    {
        const auto found = joinStandIn.players.find(sessionId);
        if (found == joinStandIn.players.end()) return false;
        for (const PlayerInfo& player : found->second) {
            if (player.profile.profileId == profileId) return out = player, true;
        }
        return false;
    }
    // Whether the player is on the station that hosts the session.
    bool IsHostStationPlayer(int64_t sessionId, int64_t profileId) const
    {
        PlayerInfo player;
        const auto host = joinStandIn.hostStations.find(sessionId);
        return host != joinStandIn.hostStations.end() && GetPlayer(sessionId, profileId, player) &&
               player.stationId == host->second;
    }
    // A joiner's match record (`asHost` false); null when it cannot be made.
    MatchInfo* CreateMatchInfo(const MatchInfo& match, bool asHost)
    {
        (void)asHost;
        if (joinStandIn.createMatchInfoFails) return nullptr;
        MatchInfo& made = joinStandIn.matchInfos[match.advertisement.matchId];
        made = match;
        if (!HasSession(match.advertisement.matchId)) joinStandIn.sessions.push_back(match.advertisement.matchId);
        return &made;
    }
    MatchInfo* FindMatchInfo(int64_t sessionId)
    {
        const auto found = joinStandIn.matchInfos.find(sessionId);
        return found != joinStandIn.matchInfos.end() ? &found->second : nullptr;
    }
    void OnJoinAdvertisementSuccess(int64_t sessionId) { joinStandIn.joinedAdvertisements.push_back(sessionId); }
    // The peer-add information the session layer connects with; its
    // contents come with the sessions.
    bool CreatePeerAddInfo(const WideString& password, int64_t matchId, int64_t localProfileId, bool gameMatch,
                           const NetworkArray<SlotReservationInfo>& reservations, NetworkArray<uint8_t>& buffer)
    {
        (void)password, (void)matchId, (void)localProfileId, (void)reservations;
        buffer.Clear();
        joinStandIn.gameMatchFlags.push_back(gameMatch);
        return !joinStandIn.peerAddInfoFails;
    }
    // Session::Connect of the match's session.
    bool ConnectSession(int64_t matchId, const NarrowString& connectionUrl, const NetworkArray<uint8_t>& buffer)
    {
        (void)connectionUrl, (void)buffer;
        joinStandIn.connects.push_back(matchId);
        return !joinStandIn.connectFails;
    }
    void ResetSession(int64_t sessionId, const char* text)
    {
        (void)text;
        joinStandIn.sessionResets.push_back(sessionId);
    }
    void DisconnectSession(int64_t sessionId, int32_t code, const char* text)
    {
        (void)text;
        joinStandIn.sessionDisconnects.emplace_back(sessionId, code);
    }
    void PeerRemoveAll(int64_t sessionId, int32_t reason, const char* text)
    {
        (void)text;
        joinStandIn.peerRemovals.emplace_back(sessionId, reason);
        joinStandIn.matchInfos.erase(sessionId);
    }
    void KickStation(int64_t partyId, int64_t stationId, int32_t reason, const char* text)
    {
        (void)partyId, (void)text;
        joinStandIn.kicks.emplace_back(stationId, reason);
    }
    void AssociatePlatformLobby(int64_t matchId) { joinStandIn.platformLobbies.push_back(matchId); }
    // The party host's join command to one member (MessageInternal to the
    // member's peer); false when it cannot be sent.
    bool SendJoinCommand(int64_t partyId, const PlayerInfo& member, int32_t type, const WideString& password,
                         const MatchAdvertisementInfo& advertisement, const SlotReservationInfo& reservation)
    {
        (void)reservation;
        if (Holds(joinStandIn.unreachable, member.profile.profileId)) return false;
        joinStandIn.commands.push_back(
            {partyId, member.profile.profileId, type, advertisement.matchId, !password.IsEmpty()});
        return true;
    }
    // A member's join reply to the party's host.
    bool SendJoinReply(int64_t partyId, int64_t matchId, int32_t result)
    {
        joinStandIn.replies.push_back({partyId, matchId, result});
        return true;
    }

    // (least forms used by the match jobs and the publication step) What
    // the party keeps for each session beside its match record: the
    // publication bookkeeping, the events waiting for the advertisement
    // service's pump, and the stand-ins for what the sessions will do with
    // a relay, station pings and the events handed back.
    struct SessionRecord {
        int64_t lastPublishTime = 0;
        int32_t publishedChangeNumber = 0;
        bool publishedOnce = false;
        bool createdAsHost = false;
        bool visible = false;
        bool dirty = false;
        int32_t updateJobID = -1;
        std::deque<OwningPtr<PartySessionEvent>> events;
        std::map<int64_t, int16_t> stationPings; // measured, by player profile
        // The relay an observe job handed over and the match it asked to
        // watch (the session's start-observe request).
        OwningPtr<MatchRelayLink> observerRelay;
        int64_t observeRequestedMatchId = -1;
        int32_t matchInfoChanges = 0;
    };
    // The record of a session; made (all zero, updateJobID -1) on first use.
    SessionRecord& RecordOf(int64_t sessionId) { return m_sessionRecords[sessionId]; }
    const SessionRecord* FindSessionRecord(int64_t sessionId) const
    {
        const auto found = m_sessionRecords.find(sessionId);
        return found != m_sessionRecords.end() ? &found->second : nullptr;
    }
    // A session entry with its match record, as the party makes them.
    MatchInfo& AddSession(int64_t sessionId)
    {
        if (!HasSession(sessionId)) joinStandIn.sessions.push_back(sessionId);
        MatchInfo& match = joinStandIn.matchInfos[sessionId];
        match.advertisement.matchId = sessionId;
        RecordOf(sessionId);
        return match;
    }
    // The session entries in the order they were made.
    void GetSessionIDs(std::vector<int64_t>& ids) const { ids = joinStandIn.sessions; }
    // No join, host or disconnect job for it and not connected.
    bool IsIdle(int64_t sessionId) const
    {
        return HasSession(sessionId) && !IsConnected(sessionId) && !IsDisconnecting(sessionId);
    }
    // The session's next event, empty when none is left.
    OwningPtr<PartySessionEvent> GetEvent(int64_t sessionId)
    {
        const auto found = m_sessionRecords.find(sessionId);
        if (found == m_sessionRecords.end() || found->second.events.empty()) return OwningPtr<PartySessionEvent>();
        OwningPtr<PartySessionEvent> event = std::move(found->second.events.front());
        found->second.events.pop_front();
        return event;
    }
    // The match record changed: a new change number (a LAN match's
    // broadcast data would be refreshed here too).
    void OnMatchInfoChanged(int64_t sessionId)
    {
        if (MatchInfo* match = FindMatchInfo(sessionId)) ++match->changeNumber;
        ++RecordOf(sessionId).matchInfoChanges;
    }
    // The session takes the relay over and asks to watch `matchId`; false
    // without such a session.
    bool AttachObserverRelay(int64_t sessionId, OwningPtr<MatchRelayLink> relay, int64_t matchId)
    {
        if (FindMatchInfo(sessionId) == nullptr) return false;
        SessionRecord& record = RecordOf(sessionId);
        record.observerRelay = std::move(relay);
        record.observeRequestedMatchId = matchId;
        return true;
    }
    // Drops the session's match record and what is kept beside it.
    void DestroyMatchInfo(int64_t sessionId)
    {
        joinStandIn.matchInfos.erase(sessionId);
        m_sessionRecords.erase(sessionId);
        auto& sessions = joinStandIn.sessions;
        for (auto at = sessions.begin(); at != sessions.end(); ++at) {
            if (*at == sessionId) {
                sessions.erase(at);
                break;
            }
        }
    }
    // The measured ping to the player's station; false when the session
    // knows no station of that player.
    bool GetStationPing(int64_t sessionId, int64_t profileId, int16_t& ping) const
    {
        const SessionRecord* record = FindSessionRecord(sessionId);
        if (record == nullptr) return false;
        const auto found = record->stationPings.find(profileId);
        if (found == record->stationPings.end()) return false;
        ping = found->second;
        return true;
    }
    // The new-peer, peer-removal, host-migration and game-data handlers;
    // until the sessions come, each only keeps what it was handed (session
    // ID and event kind, in order).
    void HandleSessionEvent(int64_t sessionId, OwningPtr<PartySessionEvent> event)
    {
        m_handledEvents.emplace_back(sessionId, event ? event->kind : -1);
    }
    const std::vector<std::pair<int64_t, int32_t>>& GetHandledEvents() const { return m_handledEvents; }

    // (least forms used by hosting)
    // Session::Host and the LAN broadcast of a hosted match's session; the
    // sessions come with the service, until then what was asked is kept in
    // `hostStandIn`, which a test scripts.
    struct HostStandIn {
        bool hostFails = false;
        std::vector<int64_t> hostCalls;
        std::map<int64_t, NetworkArray<uint8_t>> broadcastData;
        std::map<int64_t, bool> broadcasting;
    } hostStandIn;
    bool HostSession(int64_t matchId, const NetworkArray<uint8_t>& buffer)
    {
        (void)buffer;
        hostStandIn.hostCalls.push_back(matchId);
        if (hostStandIn.hostFails) return false;
        if (!Holds(joinStandIn.hosted, matchId)) joinStandIn.hosted.push_back(matchId);
        return true;
    }
    void SetBroadcastData(int64_t matchId, const NetworkArray<uint8_t>& bytes)
    {
        hostStandIn.broadcastData[matchId] = bytes;
    }
    void SetBroadcasting(int64_t matchId, bool broadcasting) { hostStandIn.broadcasting[matchId] = broadcasting; }

    // (w117calls)
    // The party's web calls (WorldwidePartyService_WebCalls.cpp). A report
    // takes its match's pending report off the list once it is sent; with
    // no local profile only a null report (no results) does, so that a lost
    // report is still filed as a null one later.
    struct PendingReport {
        uint32_t deadline = 0; // ms; 0 until the match is left
        int64_t matchID = -1;
    };
    NetworkArray<PendingReport> pendingReports;
    int64_t lobbySessionID = -1;
    bool ReportMatchResults(int64_t matchId, const NetworkArray<PlayerResult>& results);
    void CreateOrReportSinglePlayer(int64_t matchId, bool createMatchKey, const SinglePlayerReport& report);
    void UpdateHost(int64_t matchId);
    void OnPartyPeerUpdate(int64_t matchId, const MatchInfo& match);
    // The server took this station as the match's host.
    void OnHostUpdated(int64_t matchId);

    MessageInterface& GetMessageInterface() const { return m_messages; }
    EventDispatcher& GetEventDispatcher() const { return m_dispatcher; }

private:
    MessageInterface& m_messages;
    EventDispatcher& m_dispatcher;
    std::vector<std::pair<int64_t, int32_t>> m_disconnects;
    std::vector<std::pair<int64_t, int32_t>> m_publishedChanges;
    // (least forms used by the match jobs and the publication step)
    std::map<int64_t, SessionRecord> m_sessionRecords;
    std::vector<std::pair<int64_t, int32_t>> m_handledEvents;
};

} // namespace Corvex
