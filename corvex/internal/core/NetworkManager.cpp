#include "corvex/internal/core/NetworkManagerInternal.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Time.h"
#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/Listener.h"

namespace Corvex {

namespace {

std::unique_ptr<NetworkManagerInternal> g_manager;

// A frame gap longer than this is worth a warning.
constexpr uint32_t kDispatchWarnGapMs = 2500;
// The byte an option typed with an en dash starts with (code page 1252).
constexpr char kEnDash = static_cast<char>(0x96);

} // namespace

// --- account service --------------------------------------------------------

int32_t WorldwideAccountService::PlatformLogin(int32_t flags)
{
    m_loginJobId = m_nextJobId ? (*m_nextJobId)++ : 0;
    m_loginFlags = flags;
    return m_loginJobId;
}

int32_t WorldwideAccountService::Logout()
{
    m_logoutJobId = m_nextJobId ? (*m_nextJobId)++ : 0;
    return m_logoutJobId;
}

bool WorldwideAccountService::GetLocalProfile(LocalProfileInfo& out) const
{
    if (!m_loggedIn || !m_profileSelected) {
        out = LocalProfileInfo();
        return false;
    }
    out = m_profile;
    return true;
}

void WorldwideAccountService::ProcessJobs()
{
    if (m_loginJobId >= 0) {
        // No web call is made: the service counts as unreachable.
        AccountLoginEvent event;
        event.info.Reset();
        event.info.jobId = m_loginJobId;
        event.info.flags = m_loginFlags;
        event.info.resultCode = kResultUnavailable;
        m_loginJobId = -1;
        PostEvent(event);
    }
    if (m_logoutJobId >= 0) {
        AccountLogoutEvent event;
        event.info.jobId = m_logoutJobId;
        event.info.result = 0;
        m_logoutJobId = -1;
        m_loggedIn = false;
        m_profileSelected = false;
        m_profile = LocalProfileInfo();
        PostEvent(event);
    }
}

void WorldwideAccountService::OnLoginResult(int32_t resultCode)
{
    if (resultCode != 0) return;
    m_loggedIn = true;
}

void WorldwideAccountService::OnSelectProfile(int32_t resultCode, const LocalProfileInfo& profile)
{
    if (resultCode != 0 || !m_loggedIn) return;
    m_profile = profile;
    m_profileSelected = true;
}

// --- advertisement service --------------------------------------------------

bool WorldwideAdvertisementService::LookUpAdvertisements(int32_t reservedA, int32_t reservedB,
                                                         const std::vector<ProfileIdentifier>& identifiers,
                                                         std::vector<MatchAdvertisementInfo>& results,
                                                         std::vector<ProfileIdentifier>& found, uint32_t& count) const
{
    (void)reservedA;
    (void)reservedB;
    results.clear();
    found.clear();
    for (const ProfileIdentifier& id : identifiers) {
        if (id.profileId == -1) continue; // names nobody
        for (const MatchAdvertisementInfo& advertisement : m_advertisements) {
            if (advertisement.hostProfileId != id.profileId) continue;
            results.push_back(advertisement);
            found.push_back(id);
        }
    }
    count = static_cast<uint32_t>(results.size());
    return count > 0;
}

void WorldwideAdvertisementService::CacheAdvertisement(const MatchAdvertisementInfo& advertisement)
{
    for (MatchAdvertisementInfo& cached : m_advertisements) {
        if (cached.matchId == advertisement.matchId) {
            cached = advertisement;
            return;
        }
    }
    m_advertisements.push_back(advertisement);
}

void WorldwideAdvertisementService::RemoveAdvertisement(int64_t matchId)
{
    std::erase_if(m_advertisements, [matchId](const MatchAdvertisementInfo& a) { return a.matchId == matchId; });
}

// --- match interface --------------------------------------------------------

bool MatchInternal::GetMatchInfo(MatchInfo& out) const
{
    out.Reset();
    if (m_sessionId == -1) {
        return false;
    }
    out = m_info;
    return true;
}

uint64_t MatchInternal::GetLocalPeerId() const
{
    return ~uint64_t{0}; // no match session, so no peer of ours
}

void MatchInternal::Disconnect(uint8_t reason, const char* text)
{
    if (m_sessionId == -1) {
        return;
    }
    dbTracef("MatchInternal::Disconnect - reason %d (%s)", int(reason) + 1000, text ? text : "");
    m_sessionId = -1;
    m_sessionActive = false;
    m_info.Reset();
}

// --- telemetry --------------------------------------------------------------

int32_t WorldwideTelemetryService::SetData(const char* table, int32_t version, const Pairs& pairs, bool force)
{
    (void)table;
    (void)version;
    for (const auto& pair : pairs) {
        for (char c : pair.first) {
            if (std::isupper(static_cast<unsigned char>(c))) {
                return -1;
            }
        }
    }
    if (!m_sampled) {
        // The reporting share comes with the login's client settings.
        int32_t percent = AccountHelper::GetClientSettingInt("CX_TELEMREPORTPCT", -1);
        if (percent >= 0) {
            m_sampled = true;
            m_reporting = percent > 0 && (std::rand() % 100) < percent;
        }
    }
    if (!m_reporting && !force) {
        return -1;
    }
    // No web call is made, so the report is not sent; only the sequence
    // number moves on.
    ++m_sequence;
    return -1;
}

// --- manager ----------------------------------------------------------------

NetworkManagerInternal::NetworkManagerInternal(const NetworkSettings& settings, int argc, const char* const* argv)
    : m_settings(settings)
{
    // "-name value" pairs; an option followed by another option (or by
    // nothing) has an empty value; a later occurrence wins.
    // An option typed with an en dash (as word processors turn "-" into)
    // is an option too; FindOption finds it under its hyphen spelling.
    auto isOption = [](const char* arg) { return arg != nullptr && (arg[0] == '-' || arg[0] == kEnDash); };
    for (int i = 0; i < argc; ++i) {
        if (!isOption(argv[i])) {
            continue;
        }
        const std::string option = argv[i];
        std::string value;
        if (i + 1 < argc && argv[i + 1] != nullptr && !isOption(argv[i + 1])) {
            value = argv[++i];
        }
        m_options[option] = value;
    }
    m_account.SetJobIdSource(&m_nextJobId);
}

NetworkManagerInternal::~NetworkManagerInternal() = default;

bool NetworkManagerInternal::FindOption(const char* option, const char** value) const
{
    if (option == nullptr) {
        return false;
    }
    auto it = m_options.find(option);
    if (it == m_options.end() && option[0] == '-') {
        std::string dashed(option);
        dashed[0] = kEnDash;
        it = m_options.find(dashed);
    }
    if (it == m_options.end()) {
        return false;
    }
    if (value != nullptr) {
        *value = it->second.c_str();
    }
    return true;
}

void NetworkManagerInternal::DispatchEvents()
{
    m_dispatching = true;
    const uint32_t now = Plat::Time::GetTimeMilliseconds();
    if (m_lastDispatchTime == 0) {
        m_lastDispatchTime = now;
    }
    const uint32_t gap = now - m_lastDispatchTime;
    if (gap > kDispatchWarnGapMs) {
        dbTracef("NetworkManager::DispatchEvents() - Warning - Time between calls was %u ms", gap);
    }
    m_lastDispatchTime = now;
    m_account.ProcessJobs();
    m_dispatching = false;
    ExtensionHeartbeatEvent heartbeat;
    m_dispatcher.Dispatch(heartbeat);
}

void NetworkManagerInternal::Uninitalize()
{
    // The pending jobs finish inside one pump; none outlives it.
    DispatchEvents();
    m_account.Logout();
}

bool NetworkManagerInternal::GetClientSetting(const char* name, std::string& value) const
{
    auto it = m_clientSettings.find(name ? name : "");
    if (it == m_clientSettings.end()) {
        return false;
    }
    value = it->second;
    return true;
}

void NetworkManagerInternal::SetClientSetting(const std::string& name, const std::string& value)
{
    m_clientSettings[name] = value;
}

NetworkManager* NetworkManager::Create(const NetworkSettings& settings, int argc, const char* const* argv)
{
    if (g_manager) {
        return nullptr;
    }
    dbTracef("NetworkManager::Create - creating network manager");
    g_manager = std::make_unique<NetworkManagerInternal>(settings, argc, argv);
    return g_manager.get();
}

void NetworkManager::Destroy()
{
    if (!g_manager) {
        return;
    }
    g_manager->Uninitalize();
    g_manager.reset();
}

NetworkManager* NetworkManager::Instance()
{
    return g_manager.get();
}

bool UseSessionThread()
{
    NetworkManager* manager = NetworkManager::Instance();
    return manager == nullptr || !manager->FindOption("-nosessionthread", nullptr);
}

} // namespace Corvex

int32_t AccountHelper::GetClientSettingInt(const char* name, int32_t defaultValue)
{
    auto* manager = static_cast<Corvex::NetworkManagerInternal*>(Corvex::NetworkManager::Instance());
    std::string value;
    if (manager == nullptr || !manager->GetClientSetting(name, value) || value.empty()) {
        return defaultValue;
    }
    return static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10));
}
