#include "Engine/Steam/steam_api.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Steam/SteamStandIn.h"
#include "Engine/Win/Process.h"
#include "Engine/Win/Registry.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <vector>

namespace {

// The stand-in's one state: the configured client and the session that
// SteamAPI_Init began. The interfaces answer from it.
class SteamState final : public ISteamClient,
                         public ISteamUser,
                         public ISteamFriends,
                         public ISteamUtils,
                         public ISteamMatchmaking {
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
    SteamAPICall_t RequestEncryptedAppTicket(void* data, int dataSize) override;
    void ActivateGameOverlayInviteDialog(CSteamID lobby) override { inviteDialogs.push_back(lobby.ConvertToUint64()); }
    int GetFriendCount(int friendFlags) override
    {
        return (friendFlags & k_EFriendFlagImmediate) != 0 ? static_cast<int>(friends.size()) : 0;
    }
    CSteamID GetFriendByIndex(int index, int friendFlags) override
    {
        if (index < 0 || index >= GetFriendCount(friendFlags)) return CSteamID();
        return CSteamID(friends[static_cast<size_t>(index)].steamId);
    }
    const char* GetFriendPersonaName(CSteamID steamIDFriend) override
    {
        const SteamStandIn::Friend* found = FindFriend(steamIDFriend);
        return found != nullptr ? found->name.c_str() : "";
    }
    int GetFriendPersonaState(CSteamID steamIDFriend) override
    {
        const SteamStandIn::Friend* found = FindFriend(steamIDFriend);
        return found != nullptr ? found->state : 0;
    }
    const SteamStandIn::Friend* FindFriend(CSteamID id) const
    {
        for (const SteamStandIn::Friend& each : friends) {
            if (each.steamId == id.ConvertToUint64()) return &each;
        }
        return nullptr;
    }
    SteamAPICall_t CreateLobby(ELobbyType type, int maxMembers) override;
    bool InviteUserToLobby(CSteamID lobby, CSteamID invitee) override
    {
        if (!lobby.IsValid() || !invitee.IsValid()) return false;
        invitations.emplace_back(lobby.ConvertToUint64(), invitee.ConvertToUint64());
        return true;
    }
    bool GetEncryptedAppTicket(void* ticket, int maxTicket, uint32_t* ticketSize) override;

    struct Queued {
        int id;
        std::vector<uint8_t> data;
    };
    // A call result on its way to the next pump.
    struct PendingResult {
        SteamAPICall_t apiCall;
        std::vector<uint8_t> data;
        bool ioFailure;
        std::vector<uint8_t> ticket; // handed out when delivered
    };
    struct Registration {
        CCallbackBase* receiver;
        SteamAPICall_t apiCall;
    };

    void DeliverCallResults();
    void ForgetCalls()
    {
        results.clear();
        callResults.clear();
        scripted.clear();
        lastTicket.clear();
        ticketRequests = 0;
        lobbyResults.clear();
        lobbyRequests.clear();
        invitations.clear();
        inviteDialogs.clear();
        friends.clear();
    }

    SteamAPIWarningMessageHook_t warningHook = nullptr;
    bool environmentRead = false;
    bool running = false;
    bool initialised = false;
    SteamIdentity identity;
    std::vector<CCallbackBase*> receivers;
    std::deque<Queued> queue;
    std::deque<PendingResult> results;
    std::vector<Registration> callResults;
    std::deque<SteamStandIn::TicketAnswer> scripted;
    std::vector<uint8_t> lastTicket;
    uint32_t ticketRequests = 0;
    SteamAPICall_t nextCall = 1; // never reused within the process
    std::deque<int32_t> lobbyResults;
    std::vector<SteamStandIn::LobbyRequest> lobbyRequests;
    std::vector<std::pair<uint64_t, uint64_t>> invitations;
    std::vector<uint64_t> inviteDialogs;
    std::vector<SteamStandIn::Friend> friends;
    uint32_t nextLobby = 1; // never reused within the process
};

SteamAPICall_t SteamState::CreateLobby(ELobbyType type, int maxMembers)
{
    lobbyRequests.push_back({static_cast<int32_t>(type), maxMembers});
    LobbyCreated_t created{};
    created.m_eResult = EResult(1);
    if (!lobbyResults.empty()) {
        created.m_eResult = EResult(lobbyResults.front());
        lobbyResults.pop_front();
    }
    created.m_ulSteamIDLobby = created.m_eResult == 1 ? SteamStandIn::MakeLobbyID(nextLobby++) : 0;
    SteamStandIn::PostCallback(LobbyCreated_t::k_iCallback, &created, sizeof created);
    return nextCall++;
}

SteamAPICall_t SteamState::RequestEncryptedAppTicket(void* data, int dataSize)
{
    if (dataSize < 0 || dataSize > static_cast<int>(SteamStandIn::kMaxTicketData) || (dataSize > 0 && data == nullptr))
        return k_uAPICallInvalid;
    ++ticketRequests;
    SteamStandIn::TicketAnswer answer;
    const bool wasScripted = !scripted.empty();
    if (wasScripted) {
        answer = std::move(scripted.front());
        scripted.pop_front();
    } else if (!identity.loggedOn) {
        answer.result = 3; // no connection
    }
    if (answer.result == 1 && !answer.ioFailure && answer.ticket.empty()) {
        answer.ticket =
            SteamStandIn::MakeTicket(identity.steamId, identity.appId, static_cast<uint64_t>(std::time(nullptr)),
                                     static_cast<const uint8_t*>(data), static_cast<size_t>(dataSize));
        if (answer.ticket.empty()) answer.result = 3; // no key: nobody to vouch for the user
    }
    const EncryptedAppTicketResponse_t response{static_cast<EResult>(answer.result)};
    PendingResult pending;
    pending.apiCall = nextCall++;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&response);
    pending.data.assign(bytes, bytes + sizeof response);
    pending.ioFailure = answer.ioFailure;
    if (answer.result == 1 && !answer.ioFailure) pending.ticket = std::move(answer.ticket);
    const SteamAPICall_t call = pending.apiCall;
    results.push_back(std::move(pending));
    return call;
}

bool SteamState::GetEncryptedAppTicket(void* ticket, int maxTicket, uint32_t* ticketSize)
{
    if (ticketSize != nullptr) *ticketSize = 0;
    if (lastTicket.empty() || ticket == nullptr || maxTicket < 0 || lastTicket.size() > static_cast<size_t>(maxTicket))
        return false;
    std::copy(lastTicket.begin(), lastTicket.end(), static_cast<uint8_t*>(ticket));
    if (ticketSize != nullptr) *ticketSize = static_cast<uint32_t>(lastTicket.size());
    return true;
}

void SteamState::DeliverCallResults()
{
    // Results a receiver causes wait for the next pump, as callbacks do.
    std::deque<PendingResult> due;
    due.swap(results);
    for (PendingResult& result : due) {
        if (!result.ticket.empty()) lastTicket = result.ticket;
        // Delivered once: the registrations end before their receivers run
        // (a receiver may register the next call or unregister others).
        std::vector<CCallbackBase*> targets;
        for (auto it = callResults.begin(); it != callResults.end();) {
            if (it->apiCall == result.apiCall) {
                targets.push_back(it->receiver);
                it = callResults.erase(it);
            } else {
                ++it;
            }
        }
        for (CCallbackBase* receiver : targets) receiver->Run(result.data.data(), result.ioFailure, result.apiCall);
    }
}

// The environment's client, once per process (see SteamStandIn.h).
void ApplyEnvironmentUser(SteamState& st)
{
    if (st.running || st.environmentRead) return;
    st.environmentRead = true;
    const char* text = std::getenv(SteamStandIn::kUserVariable);
    if (text == nullptr || *text == 0) return;
    SteamIdentity identity;
    if (!SteamStandIn::ParseUserVariable(text, identity)) {
        dbTracef("STEAM -- %s is not <Steam ID>[:<name>[:<app ID>]]; no client runs", SteamStandIn::kUserVariable);
        return;
    }
    SteamStandIn::SetRunning(identity);
}

} // namespace

bool SteamAPI_Init()
{
    SteamState& st = SteamState::Get();
    ApplyEnvironmentUser(st);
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
    st.ForgetCalls();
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
    st.DeliverCallResults();
}

bool SteamAPI_IsSteamRunning()
{
    SteamState& st = SteamState::Get();
    ApplyEnvironmentUser(st);
    return st.running;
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

void SteamAPI_RegisterCallResult(CCallbackBase* callback, SteamAPICall_t apiCall)
{
    if (!callback || apiCall == k_uAPICallInvalid) return;
    SteamState& st = SteamState::Get();
    for (const SteamState::Registration& r : st.callResults) {
        if (r.receiver == callback && r.apiCall == apiCall) return;
    }
    st.callResults.push_back({callback, apiCall});
}

void SteamAPI_UnregisterCallResult(CCallbackBase* callback, SteamAPICall_t apiCall)
{
    std::erase_if(SteamState::Get().callResults,
                  [&](const SteamState::Registration& r) { return r.receiver == callback && r.apiCall == apiCall; });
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

ISteamMatchmaking* SteamMatchmaking()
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
    st.ForgetCalls();
    // Only touch the registry when a client said it was there.
    std::string dll;
    if (Win::Registry::GetString(Win::Registry::Root::CurrentUser, kActiveProcessKey, "SteamClientDll", dll))
        Win::Registry::SetDword(Win::Registry::Root::CurrentUser, kActiveProcessKey, "pid", 0);
}

bool IsRunning()
{
    SteamState& st = SteamState::Get();
    ApplyEnvironmentUser(st);
    return st.running;
}

bool ParseUserVariable(const std::string& text, SteamIdentity& identity)
{
    const auto number = [](const std::string& digits, uint64_t limit, uint64_t& out) {
        if (digits.empty() || digits.size() > 20) return false;
        uint64_t value = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9') return false;
            const uint64_t digit = static_cast<uint64_t>(c - '0');
            if (value > (limit - digit) / 10) return false;
            value = value * 10 + digit;
        }
        out = value;
        return true;
    };
    const size_t first = text.find(':');
    const size_t second = first == std::string::npos ? std::string::npos : text.find(':', first + 1);
    SteamIdentity parsed;
    uint64_t appId = 0;
    if (!number(text.substr(0, first), UINT64_MAX, parsed.steamId) || parsed.steamId == 0) return false;
    if (first != std::string::npos) parsed.personaName = text.substr(first + 1, second - first - 1);
    if (second != std::string::npos) {
        if (!number(text.substr(second + 1), UINT32_MAX, appId)) return false;
        parsed.appId = static_cast<uint32_t>(appId);
    }
    identity = parsed;
    return true;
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

void SetFriends(const std::vector<Friend>& friends)
{
    SteamState::Get().friends = friends;
}

void ScriptLobbyCreation(int32_t result)
{
    SteamState::Get().lobbyResults.push_back(result);
}

std::vector<LobbyRequest> GetLobbyRequests()
{
    return SteamState::Get().lobbyRequests;
}

std::vector<std::pair<uint64_t, uint64_t>> GetLobbyInvitations()
{
    return SteamState::Get().invitations;
}

std::vector<uint64_t> GetInviteDialogLobbies()
{
    return SteamState::Get().inviteDialogs;
}

uint64_t MakeLobbyID(uint32_t number)
{
    return CSteamID(number, k_EChatInstanceFlagLobby, 1, k_EAccountTypeChat).ConvertToUint64();
}

size_t GetQueuedCallbackCount()
{
    return SteamState::Get().queue.size();
}

void ScriptTicketAnswer(const TicketAnswer& answer)
{
    SteamState::Get().scripted.push_back(answer);
}

uint32_t GetTicketRequestCount()
{
    return SteamState::Get().ticketRequests;
}

size_t GetPendingCallResultCount()
{
    return SteamState::Get().results.size();
}

size_t GetRegisteredCallResultCount()
{
    return SteamState::Get().callResults.size();
}

bool EmitWarning(int severity, const char* text)
{
    SteamState& st = SteamState::Get();
    if (!st.initialised || st.warningHook == nullptr) return false;
    st.warningHook(severity, text);
    return true;
}

} // namespace SteamStandIn
