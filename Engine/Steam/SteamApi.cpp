#include "Engine/Steam/steam_api.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Steam/SteamStandIn.h"
#include "Engine/Win/Process.h"
#include "Engine/Win/Registry.h"

#include <algorithm>
#include <deque>
#include <vector>

namespace {

// The stand-in's one state: the configured client and the session that
// SteamAPI_Init began. The interfaces answer from it.
class SteamState final : public ISteamClient, public ISteamUser, public ISteamFriends, public ISteamUtils {
public:
    static SteamState& Get()
    {
        static SteamState state;
        return state;
    }

    void SetWarningMessageHook(SteamAPIWarningMessageHook_t hook) override { warningHook = hook; }
    bool BLoggedOn() override { return identity.loggedOn; }
    CSteamID GetSteamID() override { return CSteamID(identity.steamId); }
    const char* GetPersonaName() override { return identity.personaName.c_str(); }
    uint32_t GetAppID() override { return identity.appId; }
    const char* GetIPCountry() override { return identity.country.c_str(); }

    struct Queued {
        int id;
        std::vector<uint8_t> data;
    };

    SteamAPIWarningMessageHook_t warningHook = nullptr;
    bool running = false;
    bool initialised = false;
    SteamIdentity identity;
    std::vector<CCallbackBase*> receivers;
    std::deque<Queued> queue;
};

} // namespace

bool SteamAPI_Init()
{
    SteamState& st = SteamState::Get();
    if (!st.running) {
        dbTracef("STEAM -- Steam is not running");
        return false;
    }
    st.initialised = true;
    return true;
}

void SteamAPI_Shutdown()
{
    SteamState& st = SteamState::Get();
    st.initialised = false;
    st.warningHook = nullptr;
    st.queue.clear();
}

void SteamAPI_RunCallbacks()
{
    SteamState& st = SteamState::Get();
    if (!st.initialised) return;
    // Callbacks posted by a receiver wait for the next pump, so one pump
    // always ends.
    std::deque<SteamState::Queued> pending;
    pending.swap(st.queue);
    for (SteamState::Queued& item : pending) {
        // A receiver may unregister others while it runs: walk a copy and
        // skip the ones gone since.
        const std::vector<CCallbackBase*> receivers = st.receivers;
        for (CCallbackBase* receiver : receivers) {
            if (receiver->m_iCallback != item.id) continue;
            if (std::find(st.receivers.begin(), st.receivers.end(), receiver) == st.receivers.end()) continue;
            receiver->Run(item.data.empty() ? nullptr : item.data.data());
        }
    }
}

bool SteamAPI_IsSteamRunning()
{
    return SteamState::Get().running;
}

void SteamAPI_RegisterCallback(CCallbackBase* callback, int callbackId)
{
    if (!callback) return;
    SteamState& st = SteamState::Get();
    callback->m_iCallback = callbackId;
    if (std::find(st.receivers.begin(), st.receivers.end(), callback) == st.receivers.end())
        st.receivers.push_back(callback);
}

void SteamAPI_UnregisterCallback(CCallbackBase* callback)
{
    std::erase(SteamState::Get().receivers, callback);
}

ISteamClient* SteamClient()
{
    SteamState& st = SteamState::Get();
    return st.initialised ? &st : nullptr;
}

ISteamUser* SteamUser()
{
    SteamState& st = SteamState::Get();
    return st.initialised ? &st : nullptr;
}

ISteamFriends* SteamFriends()
{
    SteamState& st = SteamState::Get();
    return st.initialised ? &st : nullptr;
}

ISteamUtils* SteamUtils()
{
    SteamState& st = SteamState::Get();
    return st.initialised ? &st : nullptr;
}

namespace SteamStandIn {

bool SetRunning(const SteamIdentity& identity)
{
    SteamState& st = SteamState::Get();
    st.running = true;
    st.identity = identity;
    using Win::Registry::Root;
    const bool wrote =
        Win::Registry::SetString(Root::CurrentUser, kActiveProcessKey, "SteamClientDll", "steamclient.so") &&
        Win::Registry::SetDword(Root::CurrentUser, kActiveProcessKey, "pid", Win::GetCurrentProcessId());
    if (!wrote) dbTracef("STEAM -- Could not record the running client in the registry");
    return wrote;
}

void SetNotRunning()
{
    SteamState& st = SteamState::Get();
    st.running = false;
    st.initialised = false;
    st.warningHook = nullptr;
    st.identity = SteamIdentity{};
    st.queue.clear();
    // Only touch the registry when a client said it was there.
    std::string dll;
    if (Win::Registry::GetString(Win::Registry::Root::CurrentUser, kActiveProcessKey, "SteamClientDll", dll))
        Win::Registry::SetDword(Win::Registry::Root::CurrentUser, kActiveProcessKey, "pid", 0);
}

bool IsRunning()
{
    return SteamState::Get().running;
}

void SetLoggedOn(bool loggedOn)
{
    SteamState::Get().identity.loggedOn = loggedOn;
}

void PostCallback(int callbackId, const void* data, size_t size)
{
    SteamState::Queued item{callbackId, {}};
    if (data && size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        item.data.assign(bytes, bytes + size);
    }
    SteamState::Get().queue.push_back(std::move(item));
}

size_t GetQueuedCallbackCount()
{
    return SteamState::Get().queue.size();
}

bool EmitWarning(int severity, const char* text)
{
    SteamState& st = SteamState::Get();
    if (!st.initialised || st.warningHook == nullptr) return false;
    st.warningHook(severity, text);
    return true;
}

} // namespace SteamStandIn
