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

class MatchInternal final : public MatchInterface {
public:
    bool GetMatchInfo(MatchInfo& out) const override;
    int64_t GetSessionID() const override { return m_sessionId; }
    uint64_t GetLocalPeerId() const override;
    void Disconnect(uint8_t reason, const char* text) override;
    bool IsHostingOrJoining() const override { return false; }
    bool IsConnected() const override { return m_sessionId != -1; }
    bool IsSessionActive() const override { return m_sessionId != -1 && m_sessionActive; }
    // The current match is always one that reports its statistics.
    bool CanReportMatchResults() const override { return m_sessionId != -1; }

    // Current match: the advertisement service sets it when a match starts,
    // the party service clears it (-1) when the match is gone.
    void SetSessionID(int64_t sessionId) { m_sessionId = sessionId; }

private:
    int64_t m_sessionId = -1; // no current match
    bool m_sessionActive = false;
    MatchInfo m_info;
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
    MatchInterface& GetMatchInterface() override
    {
        MatchInterface* layer = m_matchLayer ? m_matchLayer->GetMatchInterface() : nullptr;
        return layer != nullptr ? *layer : m_match;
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
