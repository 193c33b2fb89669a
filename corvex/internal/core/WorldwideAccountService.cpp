/*
 * Answers each session request with a posted refusal or a job on the call driver, and turns each
 * job's outcome into held state followed by an event. Requests consult the two owned records,
 * m_loginRecord and m_selection, and ask the driver by job name what is still running. Logout and
 * DeselectProfile copy the records into the job and drop them at the call, so the later teardown
 * works from the job's copy. Outcome handlers change state first and dispatch last, so a listener
 * that queries the service sees the new state.
 */
#include "corvex/internal/core/WorldwideAccountService.h"

#include <utility>

#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/LoginServiceInterface.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/PostEventAsync.h"

namespace Corvex {

namespace {

constexpr const char* kLoginOperation = "Corvex::WorldwideAccountService::Login";
constexpr const char* kSelectOperation = "Corvex::WorldwideAccountService::SelectProfile";
constexpr const char* kDeselectOperation = "Corvex::WorldwideAccountService::DeselectProfile";
// The party service's reason for sessions left at a deselection.
constexpr int32_t kDeselectDisconnectReason = 117;
constexpr const char* kDeselectDisconnectSource = "WorldwideAccountService::OnDeselectProfile";
// The invitations this client extended for its profile.
constexpr int32_t kProfileInvitationType = 1;

// The login without a login service: it ends, through OnLogin, as
// "service unavailable".
class UnavailableLoginJob final : public AsyncJob {
public:
    UnavailableLoginJob(WorldwideAccountService& account, int32_t flags)
        : AsyncJob("LoginAsync"), m_account(account), m_flags(flags)
    {}
    bool Run() override
    {
        AccountLoginEvent event;
        event.info.flags = m_flags;
        // OnLogin holds a record only for result code -1, so this value leaves the service signed
        // out while the event still goes out.
        event.info.resultCode = kResultUnavailable;
        event.info.jobId = GetJobID();
        m_account.OnLogin(event);
        return false;
    }

private:
    WorldwideAccountService& m_account;
    int32_t m_flags;
};

// The logout without a login service (or when its job cannot be made):
// the deselection of what was selected, then result 0.
class LocalLogoutJob final : public AsyncJob {
public:
    // Under the name "LogoutAsync" this job makes both IsLoggingOut and IsDeselectingProfile true
    // until it is done.
    LocalLogoutJob(WorldwideAccountService& account, const AccountLogoutEvent::Info& logout)
        : AsyncJob("LogoutAsync"), m_account(account)
    {
        // A full copy, because Logout has already destroyed the records it was made from.
        m_event.info = logout;
    }
    bool Run() override
    {
        m_event.info.jobId = GetJobID();
        m_event.info.result = 0;
        // ID -1 means nothing was selected when Logout was called. Otherwise the teardown and its
        // deselection event come before the logout event.
        if (m_event.info.selection.profile.profileId != -1) {
            AccountDeselectProfileEvent deselect;
            deselect.info = m_event.info.selection;
            m_account.OnDeselectProfile(deselect);
        }
        PostEvent(m_event);
        return false;
    }

private:
    WorldwideAccountService& m_account;
    AccountLogoutEvent m_event;
};

} // namespace

WorldwideAccountService::WorldwideAccountService(AsyncJobDriver& cacheDriver) : m_cacheDriver(cacheDriver)
{
    // The caches get their links before they join the driver, so none can be run without its
    // account service.
    m_profileById.SetNameCache(&m_profileByName);
    m_profileById.SetAccountService(this);
    m_profileByName.SetAccountService(this);
    m_userStatus.SetAccountService(this);
    m_cacheDriver.AddJob(&m_profileById, false);
    m_cacheDriver.AddJob(&m_profileByName, false);
    m_cacheDriver.AddJob(&m_userStatus, false);
}

WorldwideAccountService::~WorldwideAccountService()
{
    // The caches are members and are destroyed after this body, so the driver has to let go of
    // them here. The cache driver must therefore outlive the service.
    m_cacheDriver.RemoveJob(&m_userStatus);
    m_cacheDriver.RemoveJob(&m_profileByName);
    m_cacheDriver.RemoveJob(&m_profileById);
}

// --- posting and job queries --------------------------------------------------

int32_t WorldwideAccountService::PostLogin(AccountLoginEvent::Info& info)
{
    info.account.password.Clear(); // an event never carries the password
    if (m_callDriver == nullptr) return -1;
    return PostResultEvent<AccountLoginEvent>(*m_callDriver, kLoginOperation, info);
}

int32_t WorldwideAccountService::PostSelect(AccountSelectProfileEvent::Info& info)
{
    if (m_callDriver == nullptr) return -1;
    return PostResultEvent<AccountSelectProfileEvent>(*m_callDriver, kSelectOperation, info);
}

int32_t WorldwideAccountService::PostDeselect(AccountSelectProfileEvent::Info& info)
{
    if (m_callDriver == nullptr) return -1;
    // A deselection event carries the same info type as a selection event, so the record of the
    // ended selection is passed on unconverted.
    return PostResultEvent<AccountDeselectProfileEvent>(*m_callDriver, kDeselectOperation, info);
}

bool WorldwideAccountService::IsRunning(const char* jobName) const
{
    // Matching is by name alone: a job created under another name would slip past every guard
    // built on this. Without a call driver nothing counts as running.
    return m_callDriver != nullptr && m_callDriver->IsRunning(jobName);
}

bool WorldwideAccountService::IsLoggingIn() const
{
    return IsRunning("LoginAsync");
}

bool WorldwideAccountService::IsLoggingOut() const
{
    return IsRunning("LogoutAsync");
}

bool WorldwideAccountService::IsLoggedIn() const
{
    // Logout drops the record at the call, so the job check matters for a record stored while the
    // logout job still runs, for instance by a login that was already under way.
    return !IsLoggingOut() && m_loginRecord;
}

bool WorldwideAccountService::IsSelectingProfile() const
{
    return IsRunning("SelectProfileAsync");
}

bool WorldwideAccountService::IsDeselectingProfile() const
{
    // A logout also deselects, as LocalLogoutJob shows, so it counts as a deselection too.
    return IsRunning("DeselectProfileAsync") || IsRunning("LogoutAsync");
}

bool WorldwideAccountService::HasSelectedProfile() const
{
    // A selection is only ever held for a real profile; the check keeps the
    // empty profile from counting should one slip in.
    return m_selection && m_selection->info.profile.profileId != -1;
}

// --- sign-in and sign-out -------------------------------------------------------

int32_t WorldwideAccountService::StartLogin(OwningPtr<AsyncJob> job, int32_t flags)
{
    // Without a driver the job passed in is destroyed on return and no event follows.
    if (m_callDriver == nullptr) return -1;
    // The job is empty when there is no login service or when the service made none. Either way
    // the caller gets a job ID and, later, a login event.
    if (!job) job = OwningPtr<AsyncJob>(new UnavailableLoginJob(*this, flags));
    return m_callDriver->AddOwnedJob(std::move(job));
}

int32_t WorldwideAccountService::PlatformLogin(int32_t flags)
{
    return StartLogin(m_loginService != nullptr ? m_loginService->CreateLoginAsync(flags) : OwningPtr<AsyncJob>(),
                      flags);
}

int32_t WorldwideAccountService::Login(const WideString& accountName, const WideString& password)
{
    AccountLoginEvent::Info info;
    info.account.accountName = accountName;
    if (IsLoggingIn() || IsLoggingOut() || IsDeselectingProfile()) {
        info.result = kResultNotNow;
        return PostLogin(info);
    }
    if (!m_loginRecord) {
        return StartLogin(m_loginService != nullptr ? m_loginService->CreateLoginAsync(accountName, password)
                                                    : OwningPtr<AsyncJob>(),
                          0);
    }
    // Reached only with a held record. With "Kestrel" signed in, asking for "Kestrel" posts the
    // held login with result 0, while "kestrel" or another name falls through to result 5.
    if (m_loginRecord->info.account.accountName == accountName) {
        // A copy, so what PostLogin clears and the result written below leave the held record
        // alone.
        info = m_loginRecord->info;
        info.result = kResultOK;
        return PostLogin(info);
    }
    info.result = kResultNotNow;
    return PostLogin(info);
}

int32_t WorldwideAccountService::Logout()
{
    // Checked before anything is cleared, so a call that returns -1 leaves the login and the
    // selection as they were.
    if (m_callDriver == nullptr) return -1;
    AccountLogoutEvent::Info logout;
    // Each record is copied out before Reset destroys it. With neither held, the logout job still
    // runs, with an empty login and selection.
    if (m_selection) {
        logout.selection = m_selection->info;
        m_selection.Reset();
    }
    if (m_loginRecord) {
        logout.login = m_loginRecord->info;
        m_loginRecord.Reset();
    }
    OwningPtr<AsyncJob> job;
    if (m_loginService != nullptr) job = m_loginService->CreateLogoutAsync(logout, logout.selection);
    if (!job) job = OwningPtr<AsyncJob>(new LocalLogoutJob(*this, logout));
    return m_callDriver->AddOwnedJob(std::move(job));
}

// --- profile selection ----------------------------------------------------------

int32_t WorldwideAccountService::SelectProfile(const WideString& profileName)
{
    AccountSelectProfileEvent::Info info;
    info.profile.alias = profileName;
    // Also refuses while a logout job runs, since IsLoggedIn is false then.
    if (!IsLoggedIn()) {
        info.result = kResultNotSignedIn;
        return PostSelect(info);
    }
    if (IsSelectingProfile()) {
        info.result = kResultSelecting;
        return PostSelect(info);
    }
    OwningPtr<AsyncJob> job =
        m_loginService != nullptr ? m_loginService->CreateSelectProfileAsync(profileName) : OwningPtr<AsyncJob>();
    if (!job) {
        // This goes into resultCode, which tells how the call itself went, and not into result,
        // which the refusals above use.
        info.resultCode = kResultUnavailable;
        return PostSelect(info);
    }
    return m_callDriver->AddOwnedJob(std::move(job));
}

int32_t WorldwideAccountService::DeselectProfile()
{
    AccountSelectProfileEvent::Info info;
    // Tested first, so a selection in flight gives result 5 even when nobody is signed in.
    if (IsSelectingProfile()) {
        info.result = kResultNotNow;
        return PostDeselect(info);
    }
    if (!m_loginRecord) {
        info.result = kResultNotSignedIn;
        return PostDeselect(info);
    }
    if (!HasSelectedProfile()) {
        info.result = kResultNotNow;
        return PostDeselect(info);
    }
    // The copy has to come before the Reset below. The profile in it is then looked up again by
    // ID, so the job gets what the lookup supplies on top of what was stored at selection time.
    info = m_selection->info;
    GetProfileInfoByID(info.profile.profileId, info.profile);
    m_selection.Reset(); // gone from the moment of the call
    OwningPtr<AsyncJob> job =
        m_loginService != nullptr ? m_loginService->CreateDeselectProfileAsync(info) : OwningPtr<AsyncJob>();
    if (!job) {
        info.resultCode = kResultUnavailable;
        return PostDeselect(info);
    }
    return m_callDriver->AddOwnedJob(std::move(job));
}

// --- outcomes ---------------------------------------------------------------------

void WorldwideAccountService::PrimeServicesFor(int64_t profileId)
{
    // Without a manager a selection is only local state. HoldSelection calls this last, when the
    // selection and the caches already hold the profile that these services are asked to work for.
    if (m_manager == nullptr) return;
    m_manager->GetItemService().RefreshCachedInstances(profileId);
    m_manager->GetChatService().RequestChannelList();
    m_manager->GetChatService().RequestOfflineMessages(profileId);
    m_manager->GetRelationshipService().SetLocalPresence(profileId);
}

void WorldwideAccountService::HoldSelection(const AccountSelectProfileEvent::Info& selection)
{
    // The old selection goes even if the new one turns out to be empty. The argument must not
    // refer to m_selection's own record, which is destroyed here before the argument is read.
    m_selection.Reset();
    if (selection.profile.profileId == -1) return; // the empty profile is no selection
    auto* held = new AccountSelectProfileEvent;
    held->info = selection;
    // Set here because a caller may pass a record whose result was never filled, as the
    // OnSelectProfile overload without an event does.
    held->info.result = kResultOK;
    m_selection = OwningPtr<AccountSelectProfileEvent>(held);
    // The caches come before the priming, so a service that looks the profile up by ID can find
    // it.
    UpdateProfileCaches(m_profileById, selection.profile);
    PrimeServicesFor(selection.profile.profileId);
}

void WorldwideAccountService::OnLogin(const AccountLoginEvent& event)
{
    // The earlier login is dropped before the reply is judged, so a failed reply signs out. Result
    // code -1 with result 0 but an empty session ID, for example, holds no record, yet the event
    // is dispatched.
    m_loginRecord.Reset();
    // Signed in only with a reply that says so and a session to use.
    if (event.info.resultCode == -1 && event.info.result == kResultOK && !event.info.sessionId.empty()) {
        auto* held = new AccountLoginEvent;
        held->info = event.info;
        held->info.account.password.Clear();
        m_loginRecord = OwningPtr<AccountLoginEvent>(held);
        AccountSelectProfileEvent::Info selection;
        // The selection takes over the login's result fields, since one reply answered both.
        selection.ResultInfo::CopyFrom(event.info);
        selection.profile = event.info.selectedProfile;
        HoldSelection(selection);
    }
    PostEvent(event);
}

void WorldwideAccountService::OnSelectProfile(const AccountSelectProfileEvent& event)
{
    // HoldSelection resets as well, but a failed selection never gets there and must still drop
    // the old one.
    m_selection.Reset();
    if (event.info.result == kResultOK) HoldSelection(event.info);
    PostEvent(event);
}

void WorldwideAccountService::OnDeselectProfile(const AccountDeselectProfileEvent& event)
{
    // Everything below works from the event's profile and not from m_selection, which
    // DeselectProfile or Logout emptied when the job was started.
    SetProfileClanID(event.info.profile, -1);
    if (m_manager != nullptr) {
        m_manager->GetInvitationService().CancelInvitationsOfType(kProfileInvitationType);
        WorldwidePartyService& party = m_manager->GetPartyService();
        const int64_t matchSession = m_manager->GetMatchInterface().GetSessionID();
        // A session ID of -1 means there is no match to leave. The match goes first, then the
        // sessions the party service lists.
        if (matchSession != -1) party.Disconnect(matchSession, kDeselectDisconnectReason, kDeselectDisconnectSource);
        // The IDs are gathered into a separate array, so the loop does not walk the party
        // service's own list while Disconnect works on it.
        NetworkArray<int64_t> sessions;
        party.CollectSessionIDs(sessions);
        for (int64_t session : sessions)
            party.Disconnect(session, kDeselectDisconnectReason, kDeselectDisconnectSource);
        m_manager->GetAutomatchService().Reset();
        m_manager->GetChatService().LeaveAllChannels(event.info.profile);
        m_manager->GetRelationshipService().ClearLocalPresence(event.info.profile.profileId);
    }
    PostEvent(event);
}

void WorldwideAccountService::OnUsedRemotely(int32_t kind, const WideString& text, int32_t value)
{
    // A running logout makes this false, so a notice that arrives during one is ignored.
    if (!IsLoggedIn()) return;
    AccountUsedRemotelyEvent event;
    event.info.result = kResultOK;
    event.info.login = m_loginRecord->info;
    event.info.text = text;
    event.info.kind = kind;
    event.info.value = value;
    // Dispatched before Logout, so listeners still find the account signed in. The login was
    // copied above because Logout destroys the record.
    PostEvent(event);
    Logout();
}

// --- client settings --------------------------------------------------------------

const ClientSettingItem* WorldwideAccountService::FindClientSetting(const char* key) const
{
    // A null key is looked up as the empty key. The first match wins, and the pointer leads into
    // the array, so do not keep it across a change of the settings.
    const NarrowString wanted(key != nullptr ? key : "");
    for (const ClientSettingItem& item : m_clientSettings) {
        if (item.key == wanted) return &item;
    }
    return nullptr;
}

const NarrowString& WorldwideAccountService::GetClientSetting(const char* key) const
{
    if (const ClientSettingItem* item = FindClientSetting(key)) return item->value;
    // A key that is not held gets the base class's answer, so callers always receive a reference.
    return AccountInterface::GetClientSetting(key);
}

void WorldwideAccountService::SetClientSetting(const NarrowString& key, const NarrowString& value)
{
    // An existing key is overwritten in place and a new one goes to the end, so this method never
    // adds a duplicate. If a replaced list brought duplicates, the first is changed, which is also
    // the one FindClientSetting returns.
    for (ClientSettingItem& item : m_clientSettings) {
        if (item.key == key) {
            item.value = value;
            return;
        }
    }
    ClientSettingItem item;
    item.key = key;
    item.value = value;
    m_clientSettings.PushBack(item);
}

void WorldwideAccountService::ReplaceClientSettings(const NetworkArray<ClientSettingItem>& settings)
{
    m_clientSettings = settings;
}

// --- state without a server -------------------------------------------------------

void WorldwideAccountService::OnLoginResult(int32_t resultCode)
{
    // Despite the parameter's name, 0 is success here, unlike the resultCode field that OnLogin
    // tests against -1. No event is dispatched.
    if (resultCode != kResultOK) {
        m_loginRecord.Reset();
        return;
    }
    // A record already held is kept with its account and profiles; only its result is rewritten.
    if (!m_loginRecord) m_loginRecord = OwningPtr<AccountLoginEvent>(new AccountLoginEvent);
    m_loginRecord->info.result = kResultOK;
}

void WorldwideAccountService::OnSelectProfile(int32_t resultCode, const LocalProfileInfo& profile)
{
    // Profiles live in the login record, so there is nowhere to put one while signed out. No event
    // is dispatched on this path.
    if (!m_loginRecord) return;
    if (resultCode != kResultOK) {
        m_selection.Reset();
        return;
    }
    // The profile joins the account (replacing one of its ID) and the
    // by-ID cache, as a login reply and a selection would put it there.
    AccountInfo& account = m_loginRecord->info.account;
    if (LocalProfileInfo* known = FindProfile(profile.profile.profileId)) {
        *known = profile;
    } else {
        account.profiles.PushBack(profile);
    }
    m_profileById.Update(profile.profile);
    // The result fields stay unset because HoldSelection writes the result. A profile with ID -1
    // would have joined the account above but is not held as a selection.
    AccountSelectProfileEvent::Info selection;
    selection.profile = profile.profile;
    HoldSelection(selection);
}

const AccountInfo& WorldwideAccountService::GetAccount() const
{
    // One shared empty account serves every signed-out call, so the reference is always valid to
    // read. A reference into the held record lasts only until that record is replaced or dropped.
    static const AccountInfo kSignedOut;
    return m_loginRecord ? m_loginRecord->info.account : kSignedOut;
}

AccountInfo* WorldwideAccountService::HeldAccount()
{
    // Gives null and not the shared empty account, so no caller can write into that one.
    return m_loginRecord ? &m_loginRecord->info.account : nullptr;
}

LocalProfileInfo* WorldwideAccountService::FindProfile(int64_t profileId)
{
    // The result points into the account's profile array: use it at once, before a profile is
    // added or the record is replaced.
    AccountInfo* account = HeldAccount();
    if (account == nullptr) return nullptr;
    for (LocalProfileInfo& local : account->profiles) {
        if (local.profile.profileId == profileId) return &local;
    }
    return nullptr;
}

} // namespace Corvex
