#pragma once
// The one implementation of NetworkManager: it owns the event dispatcher,
// the services the game reaches through the manager and the options given
// on the command line.
//
// The account service is in its own files (WorldwideAccountService.h). The
// advertisement service is in WorldwideAdvertisementService.h. The match
// service here keeps its state and answers from it; it makes no web calls. Telemetry is in WorldwideTelemetryService.h.
// The other services are skeletons in their own files.
//
// Members are constructed in declaration order and destroyed in reverse:
// the match layer first, then the session layer, the options list last.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "corvex/internal/core/AccountEvents.h"
#include "corvex/internal/core/AccountRecords.h"
#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/AsyncJobDriver.h"
#include "corvex/internal/core/EventDispatcher.h"
#include "corvex/internal/core/ExtensionInternal.h"
#include "corvex/internal/core/LoginServiceInterface.h"
#include "corvex/internal/core/MessageInterfaceSlot.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkManager.h"
#include "corvex/internal/core/NetworkMutex.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/WorldwideAccountManagementService.h"
#include "corvex/internal/core/WorldwideAccountService.h"
#include "corvex/internal/core/WorldwideAchievementService.h"
#include "corvex/internal/core/WorldwideAdvertisementService.h"
#include "corvex/internal/core/WorldwideAutomatchService.h"
#include "corvex/internal/core/WorldwideChatService.h"
#include "corvex/internal/core/WorldwideClanService.h"
#include "corvex/internal/core/WorldwideInvitationService.h"
#include "corvex/internal/core/WorldwideItemService.h"
#include "corvex/internal/core/WorldwideLeaderboardService.h"
#include "corvex/internal/core/WorldwideNewsService.h"
#include "corvex/internal/core/WorldwidePartyService.h"
#include "corvex/internal/core/WorldwideRelationshipService.h"
#include "corvex/internal/core/WorldwideService.h"
#include "corvex/internal/core/WorldwideStatsPostingService.h"
#include "corvex/internal/core/WorldwideTelemetryService.h"
#include "corvex/internal/core/WorldwideVoiceService.h"

namespace Corvex {

// The game's current match: it remembers the current session ID and
// forwards every operation to the party service with it (MatchInternal.cpp).
// Without a current match (-1) each answers as MatchInterface's defaults do.
class MatchInternal final : public MatchInterface {
public:
    bool GetMatchInfo(MatchInfo& out) const override;
    int64_t GetSessionID() const override { return m_sessionId; }
    uint64_t GetLocalPeerId() const override;
    // The game's disconnect: DisconnectWithReason with 1000 + reason.
    void Disconnect(uint8_t reason, const char* text) override;
    // While a host or join job runs for a match that reports its statistics.
    bool IsHostingOrJoining() const override;
    bool IsConnected() const override;
    // A started party match's game session is active while it is connected.
    bool IsSessionActive() const override { return m_sessionId != -1 && (m_sessionActive || IsPartyMatchInPlay()); }
    // The current match is always one that reports its statistics.
    bool CanReportMatchResults() const override { return m_sessionId != -1; }
    bool IsHost() const override;
    bool IsJoinable() const override;
    void SetJoinable(bool joinable) override;
    void SetVisible(bool visible) override;
    void SetMatchState(int32_t state) override;

    bool GetPlayers(NetworkArray<PlayerInfo>& out) override;
    bool GetPlayer(int64_t profileId, PlayerInfo& out) override;
    bool GetStation(int64_t stationId, StationInfo& out) override;
    bool GetStationOfPlayer(int64_t profileId, StationInfo& out) override;
    bool GetLocalStation(StationInfo& out) override;
    int64_t GetLocalStationID() override;
    int64_t GetHostStationID() override;
    void RequestSlot(int64_t profileId, int32_t slotIndex, int32_t team, int32_t secondSetting, int32_t race) override;
    void RequestSlotWithData(int64_t profileId, int32_t slotIndex, int32_t team, int32_t secondSetting, int32_t race,
                             const NetworkArray<uint8_t>& settings) override;
    void SetReady(int64_t profileId, bool ready) override;
    void AnswerSwapRequest(int32_t requestId, uint8_t answer) override;
    void AnswerSwapRequestWithSettings(int32_t requestId, uint8_t answer, int32_t team, int32_t secondSetting,
                                       int32_t race, const NetworkArray<uint8_t>& settings) override;
    void ReportPingToHost(uint16_t ping) override;
    void SetMatchType(int32_t type) override;
    void SetMapName(const WideString& mapName) override;
    void SetOptions(const NarrowString& options) override;
    void SetDescription(const WideString& description) override;
    int32_t SetSlotState(int32_t slotIndex, int32_t state, int32_t team, int32_t secondSetting, int32_t race,
                         uint8_t rank, const NetworkArray<uint8_t>* settings) override;
    bool SwapSlots(int32_t slotA, int32_t slotB) override;
    void SetSlotBehavior(OwningPtr<SlotBehavior> behavior) override;
    void SetUpdateSlotRankBehavior(OwningPtr<UpdateSlotRankBehavior> behavior) override;
    // The host's kick: the party's Kick with 2000 + reason.
    void Kick(int64_t stationId, uint8_t reason, const char* text) override;
    bool IsDisconnecting() const override;
    int32_t GetMatchState() const override;
    bool ReportMatchResults(const NetworkArray<PlayerResult>& results) override;
    bool IsVisible() const override;
    // The game's view of the match's session: the stations are its peers.
    uint64_t GetHostPeerId() const override;
    bool GetMatchPlayers(std::vector<PlayerInfo>& out) const override;
    bool GetStationInfo(int64_t stationId, StationInfo& out) const override;
    // The current match is connected and its game has started: the game
    // plays over the party's session.
    bool IsPartyMatchInPlay() const;
    // The game's lobby over a started party match: the host's request
    // (on the party's host) and the join (on a member, whatever the
    // address) take the party's session as it is. The results arrive at the
    // next DispatchEvents as the match layer's would: the host result, then
    // on the host an arrival for every player of another station (with the
    // game version this machine shows); the join result on a member.
    // Refused (false) outside a started party match or in the wrong role.
    bool HostMatch(const HostRequest& request) override;
    bool JoinMatchAt(const char* address, const std::u16string& password, bool observer) override;
    void SetLocalGameVersion(const std::string& version) override { m_localGameVersion = version; }
    // The host's kick of a station's peer: Kick with 2000 + reason.
    bool KickPeer(uint64_t peerId, uint8_t reason, const char* text) override;

    // Current match: the advertisement service sets it when a match starts,
    // the party service clears it (-1) when the match is gone.
    void SetSessionID(int64_t sessionId) { m_sessionId = sessionId; }

    // --- What the other services use ---
    // Withdraws the outstanding match invitations, then disconnects the
    // current match with the reason code as given (1000 + r for the game's
    // own, the services' codes below 1000).
    void DisconnectWithReason(int32_t reason, const char* text);
    // The party's record of the current session, or null.
    WorldwidePartyService::PartyInternalInfo* FindCurrentSession() const;
    // The current session's match info (the party's own record), or null.
    MatchInfo* GetCurrentMatchInfo() const;
    // Whether an invitation to `matchId` with `password` lets the profile in.
    bool CanJoinByInvitation(int64_t matchId, int64_t profileId, const WideString& password) const;
    // Session chat (MMT_ChatMessage) to the station of one player, or to
    // every other station; false when nothing could be sent.
    bool SendSessionChatToPlayer(int64_t profileId, int32_t chatKind, const std::u16string& text) override;
    bool SendSessionChatToAll(int32_t chatKind, const std::u16string& text) override;

private:
    int64_t m_sessionId = -1; // no current match
    bool m_sessionActive = false;
    std::string m_localGameVersion;
};

class NetworkManagerInternal final : public NetworkManager {
public:
    // How long Uninitalize pumps for the call driver to run empty.
    static constexpr int32_t kShutdownWaitSeconds = 10;

    NetworkManagerInternal(const NetworkSettings& settings, int argc, const char* const* argv);
    // The running manager as the services see it; null when none runs.
    static NetworkManagerInternal* InternalInstance()
    {
        return static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
    }
    ~NetworkManagerInternal() override;

    void DispatchEvents() override;
    void GetRunningJobNames(NetworkArray<basic_string<char>>& names) override;
    void GetServiceResponseTimeMS(basic_string<char>& name, uint32_t& milliseconds) override;
    void ServiceHook1(int32_t value) override { m_service.Hook1(value); }
    void ServiceShutdownHook() override { m_service.ShutdownHook(); }
    void ServiceHook3() override { m_service.Hook3(); }
    bool ServiceProcessMessage(int32_t value) override { return m_service.ProcessMessage(value); }
    bool ServicePreTranslateMessage(int32_t value) override { return m_service.PreTranslateMessage(value); }
    const NetworkSettings& GetSettings() const override { return m_settings; }

    AccountInterface& GetAccountInterface() override { return m_account; }
    AccountManagementInterface& GetAccountManagementInterface() override { return m_accountManagement; }
    NewsInterface& GetNewsInterface() override { return m_news; }
    ChatInterface& GetChatInterface() override { return m_chat; }
    RelationshipInterface& GetRelationshipInterface() override { return m_relationship; }
    LeaderboardInterface& GetLeaderboardInterface() override { return m_leaderboard; }
    ItemInterface& GetItemInterface() override { return m_item; }
    AchievementInterface& GetAchievementInterface() override { return m_achievement; }
    AdvertisementInterface& GetAdvertisementInterface() override { return m_advertisement; }
    AutomatchInterface& GetAutomatchInterface() override { return m_automatch; }
    PartyInterface& GetPartyInterface() override { return m_party; }
    VoiceInterface& GetVoiceInterface() override { return m_voice; }
    // The party's started match is the game's match while the match layer
    // has none of its own: the game's peers, its data channels and its
    // reports then go over the party's session (the message channels send
    // to the current match's session).
    MatchInterface& GetMatchInterface() override
    {
        MatchInterface* layer = m_matchLayer ? m_matchLayer->GetMatchInterface() : nullptr;
        if (layer == nullptr) return m_match;
        if (m_match.IsPartyMatchInPlay() && !layer->IsConnected() && !layer->IsHostingOrJoining()) return m_match;
        return *layer;
    }
    MessageInterface& GetMessageInterface() override
    {
        MessageInterface* target = m_message.GetTarget();
        return target != nullptr ? *target : m_message;
    }
    StatsInterface& GetStatsInterface() override { return m_stats; }
    TelemetryInterface& GetTelemetryInterface() override { return m_telemetry; }
    InvitationInterface& GetInvitationInterface() override { return m_invitation; }
    ExtensionInterface& GetExtensionInterface() override { return m_extension; }
    ClanInterface& GetClanInterface() override { return m_clan; }
    EventDispatcher& GetEventDispatcher() override { return m_dispatcher; }

    // The services themselves, for the online client's own code.
    WorldwideAccountService& GetAccountService() { return m_account; }
    WorldwideAdvertisementService& GetAdvertisementService() { return m_advertisement; }
    MatchInternal& GetMatchService() { return m_match; }
    WorldwideService& GetWorldwideService() { return m_service; }
    WorldwidePartyService& GetPartyService() { return m_party; }
    WorldwideItemService& GetItemService() { return m_item; }
    WorldwideClanService& GetClanService() { return m_clan; }
    WorldwideChatService& GetChatService() { return m_chat; }
    WorldwideRelationshipService& GetRelationshipService() { return m_relationship; }
    WorldwideInvitationService& GetInvitationService() { return m_invitation; }
    WorldwideAutomatchService& GetAutomatchService() { return m_automatch; }
    WorldwideLeaderboardService& GetLeaderboardService() { return m_leaderboard; }
    WorldwideTelemetryService& GetTelemetryService() { return m_telemetry; }
    WorldwideStatsPostingService& GetStatsService() { return m_stats; }
    NetworkMutex& GetManagerMutex() { return m_mutex; }
    NetworkManagerPart* GetSessionLayer() override { return m_sessionLayer.Get(); }
    NetworkManagerPart* GetMatchLayer() override { return m_matchLayer.Get(); }
    bool FindOption(const char* option, const char** value) const override;

    // The drivers: the call driver runs server calls and other short jobs,
    // the cache driver the services' caches, the service driver the
    // long-lived services that are jobs.
    AsyncJobDriver& GetCallDriver() { return m_callDriver; }
    AsyncJobDriver& GetCacheDriver() { return m_cacheDriver; }
    AsyncJobDriver& GetServiceDriver() { return m_serviceDriver; }
    // Puts the services that are jobs on the service driver (Create).
    void AddServiceJobs();

    // The manager's shutdown: disconnects the party sessions, queues the
    // account's logout, then pumps the frame for up to 10 s until the call
    // driver runs empty, and logs the jobs that remain.
    void Uninitalize();

    // Client settings received with the login (none before): the account
    // service's, which holds the one copy. False when the key has no item.
    bool GetClientSetting(const char* name, std::string& value) const;
    void SetClientSetting(const std::string& name, const std::string& value);
    // The settings of a login reply replace all others.
    void ReplaceClientSettings(const NetworkArray<ClientSettingItem>& settings);
    // One server notification from the long poll (its envelope's name and
    // profile ID, the body's JSON text), handed to the service that takes
    // it. False when none does.
    bool RouteNotification(const NarrowString& name, int64_t profileId, const NarrowString& body)
    {
        return m_item.OnNotification(name, profileId, body) || m_advertisement.OnNotification(name, profileId, body);
    }

private:
    uint32_t m_lastDispatchTime = 0; // ms; 0 until the first call
    bool m_dispatching = false;
    NetworkSettings m_settings;
    std::map<std::string, std::string> m_options;
    NetworkMutex m_mutex; // shared with the session manager
    WorldwideService m_service;
    AsyncJobDriver m_callDriver;
    AsyncJobDriver m_cacheDriver;
    AsyncJobDriver m_serviceDriver;
    EventDispatcher m_dispatcher;
    WorldwideAccountService m_account;
    WorldwideNewsService m_news;
    WorldwideChatService m_chat;
    WorldwideRelationshipService m_relationship;
    WorldwideLeaderboardService m_leaderboard;
    WorldwideItemService m_item;
    WorldwideAchievementService m_achievement;
    WorldwideAdvertisementService m_advertisement;
    MatchInternal m_match;
    WorldwideAutomatchService m_automatch;
    MessageInterfaceSlot m_message; // the session layer's channels
    WorldwidePartyService m_party;
    WorldwideVoiceService m_voice;
    WorldwideStatsPostingService m_stats;
    WorldwideTelemetryService m_telemetry;
    WorldwideAccountManagementService m_accountManagement;
    WorldwideInvitationService m_invitation;
    ExtensionInternal m_extension;
    WorldwideClanService m_clan;
    // Last: made once every service exists, deleted first (its network
    // thread stops before anything it could reach goes).
    OwningPtr<NetworkManagerPart> m_sessionLayer;
    // Made after the session layer and deleted before it: its sessions
    // unregister from the session manager as they go.
    OwningPtr<NetworkManagerPart> m_matchLayer;
};

} // namespace Corvex
