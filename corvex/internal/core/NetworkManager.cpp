#include "corvex/internal/core/NetworkManagerInternal.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <thread>
#include <utility>

#include "Engine/Plat/Time.h"
#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/PostEventAsync.h"
#include "corvex/internal/core/SaveOfflineItemsJob.h"

namespace Corvex {

namespace {

// From the network heap. The session manager's network thread reads it
// beside the main thread, which alone creates and destroys the manager.
std::atomic<NetworkManagerInternal*> g_manager{nullptr};
// Null means the layer is not built and the manager runs without it. A maker stored while a
// manager exists has no effect on that manager, only on the next one constructed.
std::atomic<NetworkManager::SessionLayerMaker> g_sessionLayerMaker{nullptr};
std::atomic<NetworkManager::MatchLayerMaker> g_matchLayerMaker{nullptr};
std::atomic<LoginServiceMaker> g_loginServiceMaker{nullptr};

// A frame gap longer than this is worth a warning.
constexpr uint32_t kDispatchWarnGapMs = 2500;
// The byte an option typed with an en dash starts with (code page 1252).
constexpr char kEnDash = static_cast<char>(0x96);

} // namespace

// --- manager ----------------------------------------------------------------

NetworkManagerInternal::NetworkManagerInternal(const NetworkSettings& settings, int argc, const char* const* argv)
    : m_settings(settings), m_account(m_cacheDriver), m_news(m_cacheDriver), m_chat(m_cacheDriver),
      m_relationship(m_cacheDriver), m_leaderboard(m_cacheDriver), m_item(m_cacheDriver, m_settings),
      m_achievement(m_cacheDriver), m_advertisement(m_cacheDriver), m_automatch(m_cacheDriver),
      m_party(m_message, m_dispatcher)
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
    // The login service reads the options (the service's address).
    m_service.CreateLoginService(*this, m_settings);
    m_account.SetCallDriver(&m_callDriver);
    m_account.SetLoginService(m_service.GetLoginService());
    m_account.SetManager(this);
    m_accountManagement.SetManager(this);
    if (SessionLayerMaker maker = g_sessionLayerMaker.load()) {
        m_sessionLayer = OwningPtr<NetworkManagerPart>(maker(*this, m_mutex));
        if (m_sessionLayer) m_message.SetTarget(m_sessionLayer->GetMessageInterface());
    }
    if (MatchLayerMaker maker = g_matchLayerMaker.load()) {
        m_matchLayer = OwningPtr<NetworkManagerPart>(maker(*this));
    }
}

void NetworkManager::SetSessionLayerMaker(SessionLayerMaker maker)
{
    g_sessionLayerMaker.store(maker);
}

void NetworkManager::SetMatchLayerMaker(MatchLayerMaker maker)
{
    g_matchLayerMaker.store(maker);
}

void SetLoginServiceMaker(LoginServiceMaker maker)
{
    g_loginServiceMaker.store(maker);
}

LoginServiceMaker GetLoginServiceMaker()
{
    return g_loginServiceMaker.load();
}

NetworkManagerInternal::~NetworkManagerInternal()
{
    // The channels go with the session layer; nothing may reach them after.
    m_message.SetTarget(nullptr);
    m_matchLayer.Reset();
    // The party's peer sessions belong to the session layer.
    m_party.DropSessionLinks();
    m_sessionLayer.Reset();
}

// Create calls this once, after publishing the manager. The jobs are the manager's own members, so
// their lifetime is tied to it and not to the driver.
void NetworkManagerInternal::AddServiceJobs()
{
    // The third driver runs the login service (when there is one) first.
    if (LoginServiceInterface* login = m_service.GetLoginService()) m_serviceDriver.AddJob(login, false);
    m_serviceDriver.AddJob(&m_party, false);
    m_serviceDriver.AddJob(&m_advertisement, false);
    m_serviceDriver.AddJob(&m_automatch, false);
    m_serviceDriver.AddJob(&m_invitation, false);
    m_serviceDriver.AddJob(&m_item, false);
    m_serviceDriver.AddJob(&m_relationship, false);
}

// Lists the call driver's jobs first, then the fetches running inside each cache. The caches
// themselves are not named, and the jobs of m_serviceDriver are not included.
void NetworkManagerInternal::GetRunningJobNames(NetworkArray<basic_string<char>>& names)
{
    names.Clear();
    NetworkArray<AsyncJob*> calls;
    m_callDriver.GetJobs(calls, nullptr, false);
    for (AsyncJob* job : calls) {
        names.PushBack(job->GetName());
    }
    NetworkArray<AsyncJob*> caches;
    m_cacheDriver.GetJobs(caches, nullptr, false);
    for (AsyncJob* cache : caches) {
        // A cache is a job and the driver of its own fetches.
        const auto* fetches = dynamic_cast<const AsyncJobDriver*>(cache);
        if (fetches == nullptr) continue;
        NetworkArray<AsyncJob*> running;
        fetches->GetJobs(running, nullptr, false);
        for (AsyncJob* job : running) {
            names.PushBack(job->GetName());
        }
    }
}

void NetworkManagerInternal::GetServiceResponseTimeMS(basic_string<char>& name, uint32_t& milliseconds)
{
    m_service.GetOldestCall(name, milliseconds);
}

// The option is given with its leading hyphen, as in "-nosessionthread". The value pointer may be
// null when only presence matters, and *value is left untouched when the option is absent. The
// text returned belongs to m_options, so it must not be used after the manager is gone.
bool NetworkManagerInternal::FindOption(const char* option, const char** value) const
{
    if (option == nullptr) {
        return false;
    }
    // The hyphen spelling is tried first. If an option was typed both ways, these are two separate
    // entries and the hyphen one wins, whichever came later.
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

// One frame of the network client. Queued jobs advance only when this runs, which is why
// Uninitalize has to keep calling it while it waits.
void NetworkManagerInternal::DispatchEvents()
{
    m_dispatching = true;
    const uint32_t now = static_cast<uint32_t>(GetTimeMS());
    // Zero means "not called yet"; taking the present time makes the first gap 0 instead of the
    // whole running time.
    if (m_lastDispatchTime == 0) {
        m_lastDispatchTime = now;
    }
    // Unsigned subtraction stays right when the 32-bit millisecond count wraps: from 0xFFFFFF00 to
    // 0x100 gives 0x200, or 512 ms.
    const uint32_t gap = now - m_lastDispatchTime;
    if (gap > kDispatchWarnGapMs) {
        NetworkLog("NetworkManager::DispatchEvents() - Warning - Time between calls was %u ms", gap);
    }
    m_lastDispatchTime = now;
    // The session layer first: it notes what it has queued before the
    // match layer takes the sessions' events.
    if (m_sessionLayer) m_sessionLayer->OnDispatchEvents();
    if (m_matchLayer) m_matchLayer->OnDispatchEvents();
    m_callDriver.Process();
    m_cacheDriver.Process();
    m_serviceDriver.Process();
    m_service.FrameHook();
    m_dispatching = false;
    // Sent last, once the drivers have stepped and m_dispatching is down again, so its listeners
    // see the state this frame has produced.
    ExtensionHeartbeatEvent heartbeat;
    m_dispatcher.Dispatch(heartbeat);
}

void NetworkManagerInternal::Uninitalize()
{
    NetworkArray<int64_t> sessions;
    m_party.CollectSessionIDs(sessions);
    for (int64_t id : sessions) {
        m_party.Disconnect(id, 116, "NetworkManagerInternal::Uninitalize()");
    }
    const int64_t deadline = GetWallSeconds() + kShutdownWaitSeconds;

    // The offline item save is the call that matters most at exit: due now.
    NetworkArray<AsyncJob*> saves;
    m_callDriver.GetJobs(saves, SaveOfflineItemsJob::kJobName, true);
    if (!saves.IsEmpty()) {
        if (auto* save = dynamic_cast<SaveOfflineItemsJob*>(saves[0])) save->SetDelay(0);
    }

    // The logout is queued before the wait so that the pumps below send it
    // and it reaches the server; queued after, it would die with the driver.
    m_account.Logout();

    // The network clock can be a test's, which stands still unless stepped:
    // the wait also ends after as long in real time, so a call nobody
    // answers cannot hold the shutdown for ever.
    const auto realDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(kShutdownWaitSeconds);
    NetworkArray<AsyncJob*> remaining;
    while (GetWallSeconds() < deadline && std::chrono::steady_clock::now() < realDeadline) {
        DispatchEvents();
        remaining.Clear();
        m_callDriver.GetJobs(remaining, nullptr, true);
        if (remaining.IsEmpty()) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    remaining.Clear();
    m_callDriver.GetJobs(remaining, nullptr, true);
    if (!remaining.IsEmpty()) {
        NetworkLog("NetworkManagerInternal waited %d seconds for async jobs to complete without success",
                   kShutdownWaitSeconds);
        for (AsyncJob* job : remaining) {
            NetworkLog("%s job did not complete before NetworkManagerInternal shut down", job->GetName().c_str());
        }
    }
}

bool NetworkManagerInternal::GetClientSetting(const char* name, std::string& value) const
{
    const ClientSettingItem* item = m_account.FindClientSetting(name);
    if (item == nullptr) return false;
    value.assign(item->value.c_str(), item->value.Length());
    return true;
}

void NetworkManagerInternal::SetClientSetting(const std::string& name, const std::string& value)
{
    m_account.SetClientSetting(NarrowString(name.c_str(), static_cast<uint32_t>(name.size())),
                               NarrowString(value.c_str(), static_cast<uint32_t>(value.size())));
}

void NetworkManagerInternal::ReplaceClientSettings(const NetworkArray<ClientSettingItem>& settings)
{
    m_account.ReplaceClientSettings(settings);
}

NetworkManager* NetworkManager::Create(const NetworkSettings& settings, OwningPtr<MemoryAccessor> networkAccessor,
                                       OwningPtr<MemoryAccessor> sessionAccessor, int argc, const char* const* argv)
{
    if (g_manager != nullptr) {
        return nullptr; // the holders delete what they own
    }
    NetworkLog("NetworkManager::Create - creating network manager");
    if (!networkAccessor) {
        networkAccessor = OwningPtr<MemoryAccessor>(new StandardMemoryAccessor);
    }
    if (!sessionAccessor) {
        sessionAccessor = OwningPtr<MemoryAccessor>(new StandardMemoryAccessor);
    }
    // The accessors have to be in place before the manager is constructed, because the manager and
    // its members allocate through them.
    SetNetworkMemoryAccessor(std::move(networkAccessor));
    SetSessionMemoryAccessor(std::move(sessionAccessor));
    auto* manager = new NetworkManagerInternal(settings, argc, argv);
    // Published before the service jobs are added, so code reached from there can already find the
    // manager through Instance.
    g_manager.store(manager);
    manager->AddServiceJobs();
    return manager;
}

NetworkManager* NetworkManager::Create(const NetworkSettings& settings, int argc, const char* const* argv)
{
    return Create(settings, OwningPtr<MemoryAccessor>(), OwningPtr<MemoryAccessor>(), argc, argv);
}

// Does nothing without a manager, so a second call is harmless. The first log line is written
// before shutdown and thus counts live members; the later one reports only what remained after the
// delete.
void NetworkManager::Destroy()
{
    if (g_manager == nullptr) {
        return;
    }
    NetworkLog("NetworkManager::Destroy - exit allocation counts Network (cur/max) = %d / %d, Session = %d / %d",
               GetNetworkAllocationCount(), GetNetworkAllocationMax(), GetSessionAllocationCount(),
               GetSessionAllocationMax());
    NetworkManagerInternal* manager = g_manager.load();
    manager->Uninitalize();
    // Instance stays valid while the members go: listeners and jobs that
    // die with the manager still find its dispatcher.
    delete manager;
    g_manager.store(nullptr);
    // The counts above include the manager's own members; what is still
    // live once they are gone was never given back.
    const int32_t networkLeft = GetNetworkAllocationCount();
    const int32_t sessionLeft = GetSessionAllocationCount();
    if (networkLeft != 0 || sessionLeft != 0) {
        NetworkLog("NetworkManager::Destroy - allocations still live after shutdown: Network = %d, Session = %d",
                   networkLeft, sessionLeft);
    }
    // The accessors are dropped last: the delete above gives memory back through them, and the
    // counts are read before they go.
    SetNetworkMemoryAccessor(OwningPtr<MemoryAccessor>());
    SetSessionMemoryAccessor(OwningPtr<MemoryAccessor>());
}

// Without a session layer this returns false at once and does not wait, so a loop that paces
// itself by this call needs another pause in that case.
bool NetworkManager::WaitForSessionEvents(uint32_t maxMilliseconds)
{
    NetworkManagerPart* sessions = GetSessionLayer();
    return sessions != nullptr && sessions->WaitForSessionEvents(maxMilliseconds);
}

// Null before Create has published the manager and after Destroy; still set while the manager's
// destructor runs.
NetworkManager* NetworkManager::Instance()
{
    return g_manager.load();
}

// The thread is the default: it is used when no manager exists yet, and only "-nosessionthread"
// turns it off.
bool UseSessionThread()
{
    NetworkManager* manager = NetworkManager::Instance();
    return manager == nullptr || !manager->FindOption("-nosessionthread", nullptr);
}

} // namespace Corvex

// The cast holds because Create, which alone stores a manager, always makes a
// NetworkManagerInternal. The default is returned for no manager, a missing setting or an empty
// value, but not for text without a number: strtol reads "abc" as 0 and "25x" as 25.
int32_t AccountHelper::GetClientSettingInt(const char* name, int32_t defaultValue)
{
    auto* manager = static_cast<Corvex::NetworkManagerInternal*>(Corvex::NetworkManager::Instance());
    std::string value;
    if (manager == nullptr || !manager->GetClientSetting(name, value) || value.empty()) {
        return defaultValue;
    }
    return static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10));
}
