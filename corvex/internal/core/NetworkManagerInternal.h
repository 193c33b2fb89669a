#pragma once
// The one implementation of NetworkManager: it owns the event dispatcher,
// the services the game reaches through the manager and the options given
// on the command line.
//
// The account, advertisement, match and telemetry services here keep their
// state and answer from it; none of them makes web calls. A login and a
// logout run as jobs that finish inside the next DispatchEvents: a login
// always as "service unavailable" (result code -4), a logout with result 0
// after forgetting the login and the selected profile.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "corvex/internal/core/EventDispatcher.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkManager.h"

namespace Corvex {

class WorldwideAccountService final : public AccountInterface {
public:
    int32_t PlatformLogin(int32_t flags) override;
    int32_t Logout() override;
    bool IsLoggingIn() const override { return m_loginJobId >= 0; }
    bool IsLoggedIn() const override { return m_loggedIn && m_logoutJobId < 0; }
    bool IsLoggingOut() const override { return m_logoutJobId >= 0; }
    bool GetLocalProfile(LocalProfileInfo& out) const override;

    // Finishes the pending jobs and posts their events (from DispatchEvents).
    void ProcessJobs();
    // Completions of the login and the profile selection (from their jobs):
    // a login with result 0 signs the account in; a selection with result 0
    // while signed in makes `profile` the local profile. Any other result
    // leaves the state as it was.
    void OnLoginResult(int32_t resultCode);
    void OnSelectProfile(int32_t resultCode, const LocalProfileInfo& profile);
    void SetJobIdSource(int32_t* nextJobId) { m_nextJobId = nextJobId; }

private:
    int32_t* m_nextJobId = nullptr; // the manager's counter
    int32_t m_loginJobId = -1;
    int32_t m_loginFlags = 0;
    int32_t m_logoutJobId = -1;
    bool m_loggedIn = false;
    bool m_profileSelected = false;
    LocalProfileInfo m_profile;
};

class WorldwideAdvertisementService final : public AdvertisementInterface {
public:
    void SetOwnVersion(const AppVersionInfo& version) override { m_ownVersion = version; }
    const AppVersionInfo& GetOwnVersion() const override { return m_ownVersion; }
    bool LookUpAdvertisements(int32_t reservedA, int32_t reservedB, const std::vector<ProfileIdentifier>& identifiers,
                              std::vector<MatchAdvertisementInfo>& results, std::vector<ProfileIdentifier>& found,
                              uint32_t& count) const override;

    // Keeps an advertisement the service has learnt of, replacing the one
    // with the same match id; RemoveAdvertisement forgets one.
    void CacheAdvertisement(const MatchAdvertisementInfo& advertisement);
    void RemoveAdvertisement(int64_t matchId);

private:
    AppVersionInfo m_ownVersion;
    std::vector<MatchAdvertisementInfo> m_advertisements; // in the order they were learnt
};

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

private:
    int64_t m_sessionId = -1; // no current match
    bool m_sessionActive = false;
    MatchInfo m_info;
};

class WorldwideTelemetryService final : public TelemetryInterface {
public:
    int32_t SetData(const char* table, int32_t version, const Pairs& pairs, bool force) override;
    // Whether this client reports (decided by the server's client setting).
    bool IsReporting() const { return m_reporting; }

private:
    bool m_sampled = false;
    bool m_reporting = false;
    uint32_t m_sequence = 0;
};

class NetworkManagerInternal final : public NetworkManager {
public:
    NetworkManagerInternal(const NetworkSettings& settings, int argc, const char* const* argv);
    ~NetworkManagerInternal() override;

    void DispatchEvents() override;
    void ServiceShutdownHook() override {}
    const NetworkSettings& GetSettings() const override { return m_settings; }
    AccountInterface& GetAccountInterface() override { return m_account; }
    AdvertisementInterface& GetAdvertisementInterface() override { return m_advertisement; }
    MatchInterface& GetMatchInterface() override { return m_match; }
    TelemetryInterface& GetTelemetryInterface() override { return m_telemetry; }
    EventDispatcher& GetEventDispatcher() override { return m_dispatcher; }
    // The services themselves, for the online client's own code.
    WorldwideAccountService& GetAccountService() { return m_account; }
    WorldwideAdvertisementService& GetAdvertisementService() { return m_advertisement; }
    MatchInternal& GetMatchService() { return m_match; }
    bool FindOption(const char* option, const char** value) const override;

    // The manager's shutdown: finishes the pending jobs, then starts a
    // logout that nobody waits for.
    void Uninitalize();

    // Client settings received with the login (none before).
    bool GetClientSetting(const char* name, std::string& value) const;
    void SetClientSetting(const std::string& name, const std::string& value);

private:
    uint32_t m_lastDispatchTime = 0; // ms; 0 until the first call
    bool m_dispatching = false;
    NetworkSettings m_settings;
    std::map<std::string, std::string> m_options;
    std::map<std::string, std::string> m_clientSettings;
    int32_t m_nextJobId = 1;
    EventDispatcher m_dispatcher;
    WorldwideAccountService m_account;
    WorldwideAdvertisementService m_advertisement;
    MatchInternal m_match;
    WorldwideTelemetryService m_telemetry;
};

} // namespace Corvex
