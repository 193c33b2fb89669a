#pragma once
// Automatch: finds an online match for a party without the players picking
// one. The party leader registers search requests ("startpolling"); from
// then on every client of the party asks the service again, more than ten
// seconds apart, whether it has been matched ("polling"). When the service
// has formed a match it names one player as host: that client hosts an
// automatch match, the others join it, each reports the outcome
// ("updateStatus"), and once every player slot is taken and ready the
// process completes with an AutomatchPollCompleteEvent. The party's other
// members learn of a running process from the server's notifications.
//
// The service is one long-lived job on the service driver ("Automatch
// Internal"); its Run is Process. Everything happens on the main thread.
// The neighbours it works through (the party, the current match, the
// invitations and the advertisement service's automatch host and join) are
// reached through AutomatchNeighbours, which tests replace.
//
// Every automatch, match, profile and search ID is kept in 64 bits. The
// shared automatch password and invitations never reach the log.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "corvex/internal/core/AdvertisementRecords.h"
#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/AutomatchEvents.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/SlotBehavior.h"
#include "corvex/internal/core/SlotReservationInfo.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

class AsyncJobDriver;

inline constexpr const char* kAutomatchStartPollingPath = "/game/automatch/startpolling";
inline constexpr const char* kAutomatchPollingPath = "/game/automatch/polling";
inline constexpr const char* kAutomatchStopPollingPath = "/game/automatch/stoppolling";
inline constexpr const char* kAutomatchUpdateStatusPath = "/game/automatch/updateStatus";
inline constexpr const char* kAutomatchGetMapsPath = "/game/automatch/getAutomatchMap";

// Reasons the automatch leaves a match with.
inline constexpr int32_t kAutomatchReasonStopped = 123;
inline constexpr int32_t kAutomatchReasonWrongHost = 125;
inline constexpr int32_t kAutomatchReasonWrongMatch = 126;
inline constexpr int32_t kAutomatchReasonError = 128;

// teamCount x teamSize open slots, slot i on team i mod teamCount.
void DefaultSlotLayout(int32_t teamCount, int32_t teamSize, int32_t matchType, NetworkArray<SlotInfo>& slots);

// On an automatch host a player only takes a slot of the team the server
// reserved for him, so no swap or request moves him to the other side.
class AutomatchSlotBehavior final : public DefaultSlotBehavior {
public:
    bool CanTakeSlot(const NetworkArray<SlotInfo>& slots, int32_t slotIndex, const SlotSettings& settings) override;
};

// What the automatch service asks of and does to its neighbours. The
// current match is the one the match interface works on; the party session
// is the one the automatch runs for.
class AutomatchNeighbours {
public:
    virtual ~AutomatchNeighbours() = default;
    // The party service, for a given session.
    virtual bool HasLocalStation(int64_t partySessionId) = 0;
    virtual bool IsPartyHost(int64_t partySessionId) const = 0;
    virtual bool IsPartyJoinable(int64_t partySessionId) const = 0;
    virtual void SetPartyJoinable(int64_t partySessionId, bool joinable) = 0;
    virtual void DisconnectParty(int64_t sessionId, int32_t reason, const char* text) = 0;
    // The current match.
    virtual bool IsConnected() const = 0;
    virtual bool IsHostingOrJoining() const = 0;
    virtual bool IsDisconnecting() const = 0;
    virtual bool IsHost() const = 0;
    virtual bool IsIdle() const = 0;
    virtual int64_t GetSessionID() const = 0;
    // This machine's station in the current match; all bits set for none.
    virtual uint64_t GetLocalPeerId() const { return ~uint64_t{0}; }
    virtual bool GetMatchInfo(MatchInfo& out) const = 0;
    // Whether the station of the profile has acknowledged the match
    // information's change `changeNumber`.
    virtual bool HasAcknowledged(int64_t profileId, int32_t changeNumber) const = 0;
    virtual void RequestSlotWithData(int64_t profileId, int32_t slotIndex, int32_t team, int32_t secondSetting,
                                     int32_t thirdSetting, const NetworkArray<uint8_t>& data) = 0;
    virtual void SetReady(int64_t profileId, bool ready) = 0;
    // Withdraws the outstanding match invitations, then leaves the current
    // match with the reason.
    virtual void DisconnectWithReason(int32_t reason, const char* text) = 0;
    virtual void CancelInvitationsOfType(int32_t type) = 0;
    // The advertisement service's automatch host and join; job ID or -1.
    virtual int32_t HostAutomatch(const WideString& mapName, int64_t automatchPollId, int32_t matchType,
                                  const NarrowString& options, const NetworkArray<SlotReservationInfo>& reservations,
                                  const NetworkArray<SlotInfo>& slots, const WideString& password,
                                  int64_t partySessionId, OwningPtr<SlotBehavior> behavior) = 0;
    virtual int32_t JoinAutomatch(const MatchAdvertisementInfo& advertisement,
                                  const NetworkArray<SlotReservationInfo>& reservations, const WideString& password,
                                  int64_t partySessionId) = 0;
    virtual void GetModDescription(VersionAndDataChecksums& out) const = 0;
};

// The neighbours of the running network manager.
std::unique_ptr<AutomatchNeighbours> MakeManagerAutomatchNeighbours();

class WorldwideAutomatchService final : public AsyncJob, public AutomatchInterface {
public:
    // The map cache goes on the cache driver, unowned.
    explicit WorldwideAutomatchService(AsyncJobDriver& cacheDriver);
    ~WorldwideAutomatchService() override;

    // Process; never finishes.
    bool Run() override;
    AsyncJobDriver& GetCacheDriver() const { return m_cacheDriver; }
    // Replaces the neighbours (tests); null restores the manager's.
    void SetNeighbours(std::unique_ptr<AutomatchNeighbours> neighbours);

    // ---- The game's operations.
    // A profile is selected and a process runs or is being started.
    bool IsActive() const override;
    bool IsPartyLeader() const override;
    // The last poll state with its elapsed milliseconds; false while idle
    // or before the server has answered with a search.
    bool GetPollInfo(AutomatchPollEvent::Info& out) const override;
    // Starts an automatch for the party session; true when startpolling
    // was queued.
    bool StartPolling(int64_t partySessionId, const NetworkArray<AutomatchRequestInfo>& requests) override;
    void StopPolling() override;
    void SetSlotSettingsData(const NetworkArray<uint8_t>& data) override { slotSettingsData = data; }
    // The map list as the map cache holds it now (a fetch starts when it
    // is missing or old).
    NetworkArray<AutomatchMap>& GetMaps(NetworkArray<AutomatchMap>& maps) override;
    SlotLayoutCallback SetSlotLayoutCallback(SlotLayoutCallback callback) override;
    // The map cache's fetch job for its one entry ("AutomatchMapCache").
    OwningPtr<AsyncJob>& CreateMapFetchJob(OwningPtr<AsyncJob>& out, OwningPtr<CacheKeyMap> keys);

    // ---- Calls from the other services and the notification channel.
    bool OnHostAutomatch(const NetworkArray<int64_t>& automatchPollIds, int32_t team, int32_t secondSetting,
                         int32_t thirdSetting, const WideString& mapName, int64_t matchedSearchId, int32_t teamCount,
                         int32_t teamSize);
    bool OnJoinAutomatch(int64_t hostProfileId, int64_t matchId, int32_t team, int32_t secondSetting,
                         int32_t thirdSetting, const WideString& hostURL, int64_t matchedSearchId);
    void OnHostComplete(bool succeeded);
    void OnJoinComplete(const MatchAdvertisementInfo& advertisement, bool succeeded);
    void OnStartComplete();
    void OnDestroyPartyNotification(int64_t partyId);
    void OnStartPollingNotification(int64_t automatchPollId, int64_t partySessionId);
    void OnStopPollingNotification();
    // A host named by a poll reply or an "AutomatchGameMessage": hosts
    // when it is the local profile, else joins.
    // `from`: the reply's own job, which does not count as a running one.
    void FollowInstruction(const AutomatchPollEvent::Info& reply, const AsyncJob* from = nullptr);
    // Stops a running process (result 1) and forgets it.
    void Reset();

    // ---- The web jobs' reply steps.
    void OnStartAsync(AutomatchStartPollingEvent& event);
    void OnPollAsync(AutomatchPollEvent& event, const AsyncJob* from = nullptr);
    void OnStopPollingReply(const AutomatchStopPollingEvent::Info& info);
    void OnUpdateStatusAsync(const AutomatchUpdateStatusEvent::Info& info);

    // The client setting that holds the password every automatch match
    // carries and every automatch join presents. It is configuration the
    // service hands all clients with the login, never built in, and it is
    // never logged.
    static constexpr const char* kAutomatchPasswordSetting = "CX_AutomatchPassword";
    // The password as the login brought it; empty without one.
    static WideString GetAutomatchPassword();

    // ---- State, for the tests and the lobby's status line.
    bool IsPolling() const { return isPolling; }
    bool IsStopPending() const { return stopPollPending; }
    int64_t GetAutomatchPollID() const { return automatchPollId; }
    int64_t GetPartySessionID() const { return partySessionId; }
    const NetworkArray<int64_t>& GetAutomatchPolls() const { return automatchPolls; }
    AutomatchMapCache& GetMapCache() { return mapCache; }
    // What the other services reported, oldest first: the resets, the host
    // and join outcomes and the game starts.
    int32_t GetResetCount() const { return m_resets; }
    const std::vector<bool>& GetHostOutcomes() const { return m_hostOutcomes; }
    std::vector<std::pair<int64_t, bool>> joinsCompleted;
    int32_t startsCompleted = 0;

    // The host operation of OnHostAutomatch: hosts with the configured
    // password and a new AutomatchSlotBehavior (job ID), or logs and
    // answers -1 when no password was configured.
    int32_t HostAutomatchMatch(const WideString& mapName, int64_t pollId, int32_t matchType,
                               const NarrowString& options, const NetworkArray<SlotReservationInfo>& reservations,
                               const NetworkArray<SlotInfo>& slots, int64_t partySession);

private:
    void Process();
    bool IsBusy(const char* name, bool log) const;
    bool IsAutomatcherBusy(bool log) const;
    void ReadyUp(int64_t t2);
    void SendStopPolling();
    void SendUpdateStatus(int64_t matchId, bool succeeded);
    void OnPollComplete(int32_t result);
    void OnPollError(int32_t result, bool sendStop);
    void UpdatePollInfoRequestInfo(const AutomatchPollEvent::Info& reply);
    bool GetRequestInfoBySearchID(int64_t searchId, AutomatchRequestInfo& out) const;
    void Dispatch(const Event& event);
    int64_t LocalProfileId() const;
    AutomatchNeighbours& Near() const { return *m_neighbours; }

    AsyncJobDriver& m_cacheDriver;
    std::unique_ptr<AutomatchNeighbours> m_neighbours;
    const AsyncJob* m_replyingJob = nullptr; // the job whose reply is being followed

    int64_t partySessionId = -1;
    int64_t automatchPollId = -1;
    bool isPolling = false;
    uint32_t pollStartTimeMS = 0;
    bool stopPollPending = false;
    int64_t lastPollTime = 0;
    int64_t lastReadyCheckTime = 0;
    bool savedPartyJoinable = false;
    NetworkArray<uint8_t> slotSettingsData;
    int64_t matchedSearchId = -1;
    NetworkArray<int64_t> automatchPolls; // kept sorted
    NetworkArray<AutomatchRequestInfo> requests;
    AutomatchPollEvent::Info pollInfo;
    AutomatchMapCache mapCache;
    SlotLayoutCallback slotLayoutCallback = &DefaultSlotLayout;
    int32_t m_resets = 0;
    std::vector<bool> m_hostOutcomes;
};

} // namespace Corvex
