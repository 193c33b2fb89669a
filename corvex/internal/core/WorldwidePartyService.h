#pragma once
// Corvex::WorldwidePartyService: the party service, the online match
// sessions this client hosts or joined. The host keeps the authoritative
// match info of each and broadcasts its changes as match messages on
// message channel 253; the other stations send it requests. Runs as a job
// on the service driver ("PartyInternal"), once per DispatchEvents.
//
// Each session's peer session is reached through a PartySessionLink that
// the session layer makes (SetSessionLinkMaker); without a maker a session
// has no link and reads as disconnected.
//
// The operations are spread over files by topic: WorldwidePartyService.cpp
// (sessions, Run, state, getters, slot edits), _Propagation.cpp (the
// commit and broadcast of the match info), _Messages.cpp (match messages),
// _Stations.cpp (joining stations), _Disconnect.cpp (disconnects, kicks,
// peer removal), _Calls.cpp (web calls), _Lobby.cpp (platform lobby).
//
// Main thread only.
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <utility>
#include <vector>

#include "Engine/Steam/steam_api.h"
#include "corvex/internal/core/AccountUtilities.h"
#include "corvex/internal/core/AdvertisementSlots.h"
#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/MatchMessages.h"
#include "corvex/internal/core/MatchRelayLink.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/PartySessionEvent.h"
#include "corvex/internal/core/PartySessionLink.h"
#include "corvex/internal/core/SharedPtr.h"
#include "corvex/internal/core/SlotBehavior.h"
#include "corvex/internal/core/SlotReservationInfo.h"

namespace Corvex {

class EventDispatcher;
struct JoinCustomData;
struct JoinProfileValues;
struct PlayerResult;

// The match service ("kind" of the advertisement), match state ("state")
// and stats report type ("sessionType") values the party relies on.
enum MatchServiceKind : int32_t {
    MatchService_Online = 0,
    MatchService_LAN = 1,
    MatchService_Offline = 2,
    MatchService_None = 3,
};
enum MatchState : int32_t {
    MS_Setup = 0,
    MS_InGame = 1,
    MS_None = 2,
};
enum StatsReportType : int32_t {
    SRT_ReportStats = 0,
    SRT_NoStats = 1,
    SRT_INVALID = 2,
};

// A match message as the receive path and the host's own requests hand it
// to a kind's handling: the sender's station ID (-1: the host itself), the
// session and the body (kind byte first).
struct MatchMessageRecord {
    int64_t sender = -1;
    int64_t sessionId = -1;
    NetworkArray<uint8_t> body;
};

// The job that disconnects a party session ("DisconnectAsync" on the main
// job driver); while one holds a session's ID the session is disconnecting.
class PartyDisconnectJob : public AsyncJob {
public:
    explicit PartyDisconnectJob(int64_t sessionId) : AsyncJob("DisconnectAsync"), m_sessionId(sessionId) {}
    int64_t GetSessionID() const { return m_sessionId; }

private:
    int64_t m_sessionId;
};

class WorldwidePartyService;

// The disconnect of one session: it waits for the session's host or join
// job, tells the server the station leaves, drops the local peer and, once
// the peer session is down, removes every peer and the session. A second
// one for a session already being disconnected ends at once.
class DisconnectAsync final : public PartyDisconnectJob {
public:
    // The steps: wait for the host and join jobs, then leave; wait for the
    // leave request; wait for the peer session to drop.
    static constexpr int32_t kStepLeave = 0;
    static constexpr int32_t kStepWaitForLeave = 1;
    static constexpr int32_t kStepWaitForDrop = 3;

    DisconnectAsync(WorldwidePartyService& party, int64_t sessionId, int32_t reason, const char* text);
    bool Run() override;
    int32_t GetReason() const { return m_reason; }
    const NarrowString& GetText() const { return m_text; }
    int32_t GetStep() const { return m_step; }

private:
    bool RunLeave();
    WorldwidePartyService& m_party;
    int32_t m_leaveJobId = -1;
    int32_t m_reason;
    NarrowString m_text;
    int32_t m_step = kStepLeave;
};

// How a removed player went, as its record and PartyRemovePlayerEvent carry
// it beside the reason.
enum RemovalKind : int32_t {
    RemovalKind_Other = 0,        // the reason field keeps the raw code
    RemovalKind_Dropped = 1,      // code 109
    RemovalKind_Refused = 2,      // a kick with code 115 (joined while hosting or joining)
    RemovalKind_Kicked = 3,       // 2000 + the game's kick reason
    RemovalKind_Internal = 4,     // codes 1, 2 and 116 to 130
    RemovalKind_Disconnected = 5, // 1000 + the game's disconnect reason
};
// The kind and reason field of a player removed with its peer (`code` as
// the peer session or the party gave it), and of a kicked player (whose
// record keeps the raw code).
void ClassifyPeerRemoval(int32_t code, int32_t& kind, int32_t& reasonField);
int32_t ClassifyKick(int32_t code);
// The game's event of one removed player's record.
class PartyRemovePlayerEvent;
PartyRemovePlayerEvent MakePartyRemovePlayerEvent(int64_t sessionId, const RemovePlayerInfo& record);

class WorldwidePartyService final : public PartyInterface, public MessageListener, public AsyncJob {
public:
    // The message channel of the match messages (passed as -3).
    static constexpr uint8_t PartyMessageChannel = 0xFD;

    // A peer of a session that the party accepted.
    struct PeerRecord {
        uint8_t peerId = 0;
        uint8_t local = 0;
        uint8_t host = 0;
        NetworkArray<uint8_t> customData; // its join data
    };

    // The advertisement service's per-session publication state.
    struct PublicationState {
        int64_t lastPublishTime = 0;
        int32_t publishedChangeNumber = 0;
        int32_t updateJobID = -1;
        bool publishedOnce = false; // publish requested and done once
        bool createdAsHost = false; // may publish: this station hosts it
        bool visible = false;
        bool dirty = false; // an update is requested
    };

    // One party session.
    struct PartyInternalInfo {
        PartyInternalInfo();
        ~PartyInternalInfo();

        int64_t sessionId = -1;
        OwningPtr<PartySessionLink> link; // empty: no peer session (reads disconnected)
        SlotManager slotManager;
        OwningPtr<SlotBehavior> slotBehavior;
        OwningPtr<UpdateSlotRankBehavior> updateSlotRankBehavior;
        NetworkArray<PeerRecord> peers;
        MatchInfo matchInfo;
        NetworkArray<RemovePlayerInfo> removedPlayers;
        int32_t lastBroadcastChange = 0;
        MatchInfo previousMatchInfo;
        uint32_t lastMatchInfoSendTime = 0;
        bool needLeave = false;
        bool joinable = true;
        PublicationState publication;
        // What the advertisement service's pump has not taken yet.
        std::deque<OwningPtr<PartySessionEvent>> events;
        std::map<int64_t, int16_t> stationPings; // measured, by player profile
        // The relay an observe job handed over and the match it asked to watch.
        OwningPtr<MatchRelayLink> observerRelay;
        int64_t observeRequestedMatchId = -1;
    };

    struct PendingReport {
        uint32_t deadline = 0; // ms, 0 = none
        int64_t matchId = -1;
    };

    WorldwidePartyService(MessageInterface& messages, EventDispatcher& dispatcher);
    ~WorldwidePartyService() override;

    // The maker of the sessions' links; the session layer installs it.
    void SetSessionLinkMaker(PartySessionLinkMaker maker) { m_linkMaker = std::move(maker); }
    // The session layer goes: every session's link (its peer session) goes
    // first, and no new one is made.
    void DropSessionLinks();

    // --- PartyInterface ---
    bool HasSession(int64_t sessionId) const override;
    bool GetMatchInfo(int64_t sessionId, MatchInfo& out) override;
    void GetMatchInfos(NetworkArray<MatchInfo>& out) override;
    bool GetPlayers(int64_t sessionId, NetworkArray<PlayerInfo>& out) override;
    bool GetPlayer(int64_t sessionId, int64_t profileId, PlayerInfo& out) override;
    bool GetStation(int64_t sessionId, int64_t stationId, StationInfo& out) override;
    bool GetStationOfPlayer(int64_t sessionId, int64_t profileId, StationInfo& out) override;
    bool GetLocalStation(int64_t sessionId, StationInfo& out) override;
    int64_t GetLocalStationID(int64_t sessionId) override;
    int64_t GetHostStationID(int64_t sessionId) override;
    void RequestSlot(int64_t sessionId, int64_t profileId, int32_t slotIndex, int32_t team, int32_t secondSetting,
                     int32_t race) override;
    void RequestSlot(int64_t sessionId, int64_t profileId, int32_t slotIndex, int32_t team, int32_t secondSetting,
                     int32_t race, const NetworkArray<uint8_t>& settings) override;
    void SetPlayerReady(int64_t sessionId, int64_t profileId, bool ready) override;
    void ReplySwapSlot(int64_t sessionId, int32_t requestId, uint8_t result) override;
    void ReplySwapSlot(int64_t sessionId, int32_t requestId, uint8_t result, int32_t team, int32_t secondSetting,
                       int32_t race, const NetworkArray<uint8_t>& settings) override;
    void SendPingToHost(int64_t sessionId, uint16_t ping) override;
    bool SetMatchType(int64_t sessionId, int32_t type) override;
    bool SetMapName(int64_t sessionId, const WideString& mapName) override;
    bool SetOptions(int64_t sessionId, const NarrowString& options) override;
    bool SetDescription(int64_t sessionId, const WideString& description) override;
    int32_t SetSlotState(int64_t sessionId, int32_t slotIndex, int32_t state, int32_t team, int32_t secondSetting,
                         int32_t race, uint8_t rank, const NetworkArray<uint8_t>* bytes) override;
    bool SwapSlots(int64_t sessionId, int32_t slotA, int32_t slotB) override;
    void SetSlotBehavior(int64_t sessionId, OwningPtr<SlotBehavior> behavior) override;
    void SetUpdateSlotRankBehavior(int64_t sessionId, OwningPtr<UpdateSlotRankBehavior> behavior) override;
    void Kick(int64_t sessionId, int64_t stationId, uint8_t reason, const char* text) override;
    void Disconnect(int64_t sessionId, uint8_t reason, const char* text) override;
    void StopObserving(int64_t advertisementId, int64_t sessionId, uint8_t reason, const char* text) override;
    void ActivateObserver(int64_t sessionId) override;
    bool IsDisconnected(int64_t sessionId) const override;
    bool IsConnectingAny() const override;
    bool IsConnecting(int64_t sessionId) const override;
    bool IsConnected(int64_t sessionId) const override;
    bool IsDisconnectingAny() const override;
    bool IsDisconnecting(int64_t sessionId) const override;
    bool IsHost(int64_t sessionId) const override;
    void SetVisible(int64_t sessionId, bool visible) override;
    void SetJoinable(int64_t sessionId, bool joinable) override;
    bool IsJoinable(int64_t sessionId) const override;
    bool IsVisible(int64_t sessionId) const override;
    bool InvitePlatformUser(uint64_t steamId) override;
    bool ShowPlatformInviteDialog() override;
    int32_t JoinPlatformLobby(uint64_t lobbySteamId) override;
    void CreateOrReportSinglePlayer(int64_t matchId, bool createMatchKey, const SinglePlayerReport& report) override;
    // The service's own web-call operations.
    virtual void UpdateHost(int64_t matchId);
    virtual void OnPartyPeerAdd(int64_t matchId, const JoinCustomData& join);
    virtual void OnPartyPeerRemove(int64_t matchId, const PeerRecord& peer);
    virtual void OnPartyPeerUpdate(int64_t matchId, const MatchInfo& match);

    // The match messages of channel 253 (MessageListener).
    void OnEvent(const Event& event) override { OnMessageEvent(event); }
    void OnMessageEvent(const Event& event);
    // The service's step (AsyncJob); never ends.
    bool Run() override;
    // Asked by every party session when a peer wants to join.
    bool ValidateCustomData(int64_t sessionId, const NetworkArray<uint8_t>& customData, PartySessionReason& reason);

    // --- Used by the other parts of the matchmaking services ---
    PartyInternalInfo* FindSession(int64_t sessionId) const;
    // A new session over `match` (its advertisement ID is the session ID);
    // `mayPublish` for a session this station hosts. Null when no session
    // can be made.
    MatchInfo* CreateMatchInfo(const MatchInfo& match, bool mayPublish, OwningPtr<SlotBehavior> behavior = {});
    void DestroyMatchInfo(int64_t sessionId);
    void OnJoinAdvertisementSuccess(int64_t sessionId);
    int32_t LeaveSessionInternal(int64_t sessionId);
    void SetMatchState(int64_t sessionId, int32_t state);
    int32_t GetMatchState(int64_t sessionId) const;
    bool CheckInvitation(int64_t sessionId, int64_t advertisementId, int64_t profileId, const WideString& password);
    void CollectSessionIDs(NetworkArray<int64_t>& ids) const;
    bool ReportMatchResults(int64_t matchId, const NetworkArray<PlayerResult>& results);
    void SetLobbySession(int64_t sessionId);
    // The platform lobby (WorldwidePartyService_Lobby.cpp): one private lobby
    // of one member, kept across sessions, whose ID the host publishes in
    // its online match's advertisement (its low 32 bits) so that platform
    // friends can be invited.
    static bool IsValidLobbyID(uint64_t lobbyId);
    uint64_t GetPlatformLobbyID() const { return platformLobbyID; }
    bool IsLobbyCreatePending() const { return lobbyCreatePending; }
    int64_t GetLobbySessionID() const { return lobbySessionID; }
    // The platform's lobby callbacks.
    void OnGameLobbyJoinRequested(GameLobbyJoinRequested_t* request);
    void OnLobbyInvite(LobbyInvite_t* invite);
    void OnLobbyChatUpdate(LobbyChatUpdate_t* update);
    void OnLobbyCreated(LobbyCreated_t* created);
    void OnSignInChanged();
    // Disconnects, kicks, peer removal and host migration; reasons below
    // 1000 are the client's own.
    void Disconnect(int64_t sessionId, int32_t reason, const char* text);
    void Kick(int64_t sessionId, int64_t stationId, int32_t reason, const char* text);
    void PeerRemove(int64_t sessionId, int64_t stationId, int32_t reason, const char* text);
    void PeerRemoveAll(int64_t sessionId, int32_t reason, const char* text);
    void OnHostMigration(int64_t sessionId, const PartySessionEvent& event);
    // The migration event as the peer session queues it (owned: deleted here).
    void OnHostMigration(OwningPtr<PartySessionEvent> event);
    // A match left without its end-of-game report gets a null report this
    // long after its disconnect.
    static constexpr uint32_t kNullReportDelayMS = 5000;
    // Files the null reports that are due (each Run).
    void ExpirePendingReports();

    // The host's commit of a match-info change, the slot pings, the
    // broadcast and the stations' evaluation of a received match info.
    void MatchInfoChanged(int64_t sessionId);
    bool RefreshSlotPings(int64_t sessionId);
    bool SendMatchInfoChange(int64_t sessionId);
    void CompareMatchInfo(int64_t sessionId, const MatchInfo& previous);
    // The slot manager's view of the session's slots after a change
    // (`previous`: the slot as it was, or null).
    void UpdateSlotInfo(int64_t sessionId, const SlotInfo* previous);

    // The bodies of the requests to the host (kinds 2, 3, 6, 8).
    static bool BuildPlayerReadyRequest(int64_t profileId, bool ready, NetworkArray<uint8_t>& body);
    static bool BuildPlayerSlotRequest(int64_t profileId, int32_t slotIndex, int32_t team, int32_t secondSetting,
                                       int32_t race, const NetworkArray<uint8_t>& settings,
                                       NetworkArray<uint8_t>& body);
    static bool BuildPlayerSwapSlotReply(int32_t requestId, uint8_t result, int32_t team, int32_t secondSetting,
                                         int32_t race, const NetworkArray<uint8_t>& settings,
                                         NetworkArray<uint8_t>& body);
    static bool BuildPingToHost(uint16_t ping, NetworkArray<uint8_t>& body);
    // The handling of one message's kind, past the receive checks; the
    // host's own requests come here directly.
    void HandleMatchMessage(const MatchMessageRecord& message);

    // The receive path of one match message: the checks of sender, host and
    // session, then HandleMatchMessage.
    void ReceiveMatchMessage(const MatchMessageRecord& message);
    // Step b of Run for one session: announce a new change number once
    // SendMatchInfoChange lets it through.
    void BroadcastStep(int64_t sessionId);
    // A session broadcasts its match info at most this often.
    static constexpr uint32_t kMatchInfoSendSpacingMS = 125;
    // The join reply of a member whose party session is not connected, and
    // the result a member's players get when the leader's own attempt failed.
    static constexpr int32_t kJoinReplyPartyNotConnected = 4;
    static constexpr int32_t kJoinResultLeaderFailed = 24;
    // Whether the selected profile ignores `profileId` (its ignored list).
    bool IsProfileIgnored(int64_t profileId) const;
    // The slot request and swap answer steps; until the seating comes they
    // only record the player's request on its player record.
    void ApplySlotRequest(int64_t sessionId, const PlayerSlotRequest& request);
    void ApplySwapSlotAnswer(int64_t sessionId, int64_t sender, const SwapSlotAnswer& answer);
    // A match whose game started and reports statistics waits for its report.
    void AddPendingReport(int64_t matchId);
    bool HasPendingReport(int64_t matchId) const;

private:
    bool IsRequestFromOwnStation(const PartyInternalInfo& session, int64_t sender, int64_t profileId) const;
    void OnMatchInfoToPlayer(const MatchMessageRecord& message, const MatchMessage& body);
    void OnSessionChat(const MatchMessageRecord& message, const MatchMessage& body);
    void OnPlayerReadyRequest(const MatchMessageRecord& message, const MatchMessage& body);
    void OnPlayerSlotRequest(const MatchMessageRecord& message, const MatchMessage& body);
    void OnSwapSlotRequest(const MatchMessageRecord& message, const MatchMessage& body);
    void OnMatchInfoAck(const MatchMessageRecord& message, const MatchMessage& body);
    void OnSwapSlotAnswer(const MatchMessageRecord& message, const MatchMessage& body);
    void OnSwapSlotReply(const MatchMessageRecord& message, const MatchMessage& body);
    void OnPingToHost(const MatchMessageRecord& message, const MatchMessage& body);
    void OnJoinCommandRequest(const MatchMessageRecord& message, const MatchMessage& body);
    void OnJoinCommandReply(const MatchMessageRecord& message, const MatchMessage& body);
    void ReportStationJoinResults(const MatchMessageRecord& message, int64_t matchId, int32_t result);
    void OnGameStarted(int64_t sessionId);

public:
    // The admission and removal of joining stations.
    bool ValidateJoinCustomData(const JoinCustomData& join, int64_t sessionId, PartySessionReason& reason);
    void OnStationJoined(int64_t sessionId, const PeerRecord& peer);
    void OnStationLeft(int64_t sessionId, uint8_t peerId, int32_t reason);

    // The message channel's sends for one session (channel 253).
    bool SendToStation(PartyInternalInfo& session, const NetworkArray<uint8_t>& body, int64_t stationId);
    bool Broadcast(PartyInternalInfo& session, const NetworkArray<uint8_t>& body);
    // A chat line of the signed-in profile (MMT_ChatMessage) within the
    // session: to the station of `targetProfileId`, or to every other
    // station when it is -1. False when nothing was sent (no such session
    // or player, a chat kind beyond a byte).
    bool SendSessionChat(int64_t sessionId, int64_t targetProfileId, int32_t chatKind, const WideString& text);
    bool SendToHost(PartyInternalInfo& session, const NetworkArray<uint8_t>& body);
    // -1: the match interface's current session; false when it is unknown
    // or disconnected.
    bool SendToHostBySessionID(const NetworkArray<uint8_t>& body, int64_t sessionId);

    // The join data of the local station for joining session `sessionId`;
    // false for an unknown session. Slot requests and swap answers at the
    // host (handed over by the match-message handlers once the sender was
    // checked), and the swap of an accepted request.
    bool BuildJoinCustomData(int64_t sessionId, const WideString& password, int64_t profileId,
                             bool statsMatchPermission, const NetworkArray<SlotReservationInfo>& reservations,
                             const NetworkArray<JoinProfileValues>& rankings,
                             const NetworkArray<JoinProfileValues>& pings, JoinCustomData& out,
                             NetworkArray<uint8_t>& bytes);
    void OnPlayerSlotRequest(int64_t sessionId, int64_t profileId, int32_t slotIndex, const SlotSettings& settings);
    void OnPlayerSwapSlotReply(int64_t sessionId, int32_t requestId, int32_t answer, const SlotSettings& settings);
    bool ProcessSwapRequest(int64_t sessionId, int32_t requestId, const SlotSettings& settings);
    int32_t swapRequestCounter = 0; // the last swap request's ID
    // The service's answer to the host's report of a joined station (the
    // peer-add call). The service answers kPeerAddNotAMember when the
    // station's player did not join the match with its own login: the
    // profile it declared is not its own, and the station is kicked with
    // kProfileNotConfirmedKick.
    void OnPartyPeerAddAnswered(int64_t matchId, const JoinCustomData& join, int32_t result);
    static constexpr int32_t kPeerAddNotAMember = 2;
    static constexpr int32_t kProfileNotConfirmedKick = 123;

    MessageInterface& GetMessageInterface() const { return m_messages; }
    EventDispatcher& GetEventDispatcher() const { return m_dispatcher; }

    // --- What the advertisement service's jobs ask of a session ---
    // The match info of a session, or null.
    const MatchInfo* GetMatchInfo(int64_t sessionId) const;
    MatchInfo* FindMatchInfo(int64_t sessionId);
    // Whether the player is on the station that hosts the session.
    bool IsHostStationPlayer(int64_t sessionId, int64_t profileId);
    // Not connecting, connected or disconnecting.
    bool IsIdle(int64_t sessionId) const;
    // The peer session itself is connected and not being disconnected,
    // whatever job connects it: what a connect job asks about its own match.
    bool IsSessionConnected(int64_t sessionId) const;
    // The session's next event (those the party queued first, then the
    // link's); empty when none is left.
    OwningPtr<PartySessionEvent> GetEvent(int64_t sessionId);
    // The new-peer, peer-removal and host-migration events, handed back by
    // the advertisement service's pump.
    void HandleSessionEvent(int64_t sessionId, OwningPtr<PartySessionEvent> event);
    const std::vector<std::pair<int64_t, int32_t>>& GetHandledEvents() const { return m_handledEvents; }
    // The session's peer session: host, connect, reset, drop the local peer.
    bool HostSession(int64_t sessionId, const NetworkArray<uint8_t>& customData);
    bool ConnectSession(int64_t sessionId, const NarrowString& connectionUrl, const NetworkArray<uint8_t>& customData);
    void ResetSession(int64_t sessionId, const char* text);
    void DisconnectSession(int64_t sessionId, int32_t code, const char* text);
    void KickStation(int64_t sessionId, int64_t stationId, int32_t reason, const char* text);
    // A LAN session's broadcast data and whether it broadcasts.
    void SetBroadcastData(int64_t sessionId, const NetworkArray<uint8_t>& bytes);
    void SetBroadcasting(int64_t sessionId, bool broadcasting);
    // The session takes the relay over and asks to watch `matchId`; false
    // without such a session.
    bool AttachObserverRelay(int64_t sessionId, OwningPtr<MatchRelayLink> relay, int64_t matchId);
    // The measured ping to the player's station; false when the session
    // knows no station of that player.
    bool GetStationPing(int64_t sessionId, int64_t profileId, int16_t& ping) const;
    // Records `changeNumber` as the change of the match that the server now
    // holds (the advertisement is sent again while it is below the
    // session's current one).
    void SetPublishedChangeNumber(int64_t matchId, int32_t changeNumber);
    // The publication state of a session, or null.
    PublicationState* FindPublication(int64_t sessionId);
    const PublicationState* FindPublication(int64_t sessionId) const;

    // The join data a joining or hosting station connects with (false when
    // it cannot be written), the party host's join command to a member and
    // a member's reply (false when they cannot be sent). (least form of
    // neighbouring work) The platform lobby binding is kept here as asked
    // until its own work comes.
    struct LeastForms {
        std::vector<int64_t> platformLobbies;
    } leastForms;
    bool CreatePeerAddInfo(const WideString& password, int64_t matchId, int64_t localProfileId, bool gameMatch,
                           const NetworkArray<SlotReservationInfo>& reservations, NetworkArray<uint8_t>& buffer);
    bool SendJoinCommand(int64_t partyId, const PlayerInfo& member, int32_t type, const WideString& password,
                         const MatchAdvertisementInfo& advertisement, const SlotReservationInfo& reservation);
    bool SendJoinReply(int64_t partyId, int64_t matchId, int32_t result);
    void AssociatePlatformLobby(int64_t matchId);

    // The reports the null-report expiry files, for the web calls' tests.
    std::list<PendingReport>& GetPendingReports() { return pendingReports; }
    // The server took this station as the match's host: the session of the
    // platform lobby publishes its lobby again.
    void OnHostUpdated(int64_t matchId);

    // The session's link takes the relay the service named for its match
    // (the relay emptied) when it can; the next host or connect goes
    // through it.
    bool UseSessionRelay(int64_t sessionId, OwningPtr<MatchRelayLink>& relay);

private:
    PartySessionLinkMaker m_linkMaker;
    NetworkArray<shared_ptr<PartyInternalInfo>> sessions;
    std::list<PendingReport> pendingReports;
    [[maybe_unused]] bool lobbyCreatePending = false; // the platform lobby's, with its calls
    [[maybe_unused]] uint64_t platformLobbyID = 0;
    int64_t lobbySessionID = -1;

    // The party's answer to every session's join question.
    class JoinValidation final : public PartySessionLink::ConnectionCallback {
    public:
        explicit JoinValidation(WorldwidePartyService& party) : m_party(party) {}
        bool ValidateCustomData(int64_t sessionId, const NetworkArray<uint8_t>& customData,
                                PartySessionReason& reason) override
        {
            return m_party.ValidateCustomData(sessionId, customData, reason);
        }

    private:
        WorldwidePartyService& m_party;
    };

    // The slot of the player, or null.
    SlotInfo* FindSlotOf(PartyInternalInfo& session, int64_t profileId);
    void FillStation(PartyInternalInfo& session, const StationInfo& station, StationInfo& out);
    // A request to the host: handled here on the host, sent to it elsewhere.
    void RouteToHost(int64_t sessionId, const NetworkArray<uint8_t>& body, bool senderIsLocalPeer);
    void RefreshSlots(PartyInternalInfo& session);

    MessageInterface& m_messages;
    EventDispatcher& m_dispatcher;
    JoinValidation m_joinValidation{*this};
    std::vector<std::pair<int64_t, int32_t>> m_handledEvents;

    // The platform lobby: asks for one unless one is on its way; the lobby
    // to invite into (this station's own as the host, else the host's
    // rebuilt from the advertisement), 0 when none.
    void CreatePlatformLobby();
    uint64_t InvitationLobbyID() const;
    CCallback<WorldwidePartyService, GameLobbyJoinRequested_t> m_lobbyJoinRequested{
        this, &WorldwidePartyService::OnGameLobbyJoinRequested};
    CCallback<WorldwidePartyService, LobbyInvite_t> m_lobbyInvite{this, &WorldwidePartyService::OnLobbyInvite};
    CCallback<WorldwidePartyService, LobbyChatUpdate_t> m_lobbyChatUpdate{this,
                                                                          &WorldwidePartyService::OnLobbyChatUpdate};
    CCallback<WorldwidePartyService, LobbyCreated_t> m_lobbyCreated{this, &WorldwidePartyService::OnLobbyCreated};
};

} // namespace Corvex
