#pragma once
// Corvex::WorldwideAccountService: the online account as the game sees it
// through AccountInterface. It starts the session's jobs (login, profile
// selection and deselection, logout: made by the login service, run on the
// manager's main driver) and the metadata jobs, and keeps the signed-in
// state:
//
// - the login record: a copy of the last successful AccountLoginEvent; the
//   service is signed in exactly while it is held;
// - the selection: a copy of the last successful profile selection (or the
//   profile the login selected); never a selection of the empty profile
//   (ID -1): a login whose reply names no profile leaves none;
// - the client settings of the last login reply;
// - the profile caches (by ID, then by name) and the online-status cache,
//   which it adds to the cache driver for its life and whose fetch jobs it
//   builds (CreateGetUserNameJob, CreateGetProfileIDJob).
//
// Refusals at the call (not signed in, a job of the kind already running,
// sizes) are posted (PostResultEvent) under the operation's qualified name
// and reach the listeners on a later DispatchEvents, never from inside the
// call. The jobs' outcomes come back through OnLogin, OnSelectProfile and
// OnDeselectProfile, which update the state, prime or tear down the other
// services and dispatch the event.
//
// Without a login service (no web-service library) a login, selection or
// logout still answers with its event: the login and selection with call
// result -4 ("service unavailable"), the logout with result 0.
//
// Names of other players go to the server only through the URL builder's
// JSON array (escaped) and to the log only as LoggableProfileName.
//
// Owned by NetworkManagerInternal; main thread only, no lock.
#include <cstdint>

#include "corvex/internal/core/AccountEvents.h"
#include "corvex/internal/core/AccountManagementEvents.h"
#include "corvex/internal/core/AccountRecords.h"
#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/AsyncJobDriver.h"
#include "corvex/internal/core/Cache.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

class LoginServiceInterface;
class NetworkManagerInternal;

class WorldwideAccountService final : public AccountInterface, public NetworkMemoryPool {
public:
    // The platform user's placeholder profile's ID.
    static constexpr int64_t kPlatformProfileID = -2;
    // The size limits of the metadata operations.
    static constexpr uint32_t kMaxAccountMetadataBytes = 1024;
    static constexpr uint32_t kMaxProfileMetadataBytes = 255;
    // The results this service writes into the records it posts.
    static constexpr int32_t kResultOK = 0;
    static constexpr int32_t kResultNotSignedIn = 2;
    static constexpr int32_t kResultSelecting = 4;
    static constexpr int32_t kResultNotNow = 5;
    static constexpr int32_t kResultAccountMetadataTooLong = 2;
    static constexpr int32_t kResultProfileMetadataTooLong = 3;

    // Its caches go on the cache driver, unowned, for the service's life.
    explicit WorldwideAccountService(AsyncJobDriver& cacheDriver);
    ~WorldwideAccountService() override;

    // ---- AccountInterface, in its order.
    // No guard: the caller checks IsLoggingIn and IsLoggedIn.
    int32_t PlatformLogin(int32_t flags) override;
    // Result 5 while a login, logout or deselection runs, or while another
    // account is signed in; the held login again (result 0, nothing sent)
    // for the signed-in account's own name (exact UTF-16 units). No posted
    // record carries the password.
    int32_t Login(const WideString& accountName, const WideString& password) override;
    // Clears the local state at the call, then starts the logout job with
    // the login and selection it ended; no guard.
    int32_t Logout() override;
    bool IsLoggingIn() const override;
    // Signed in and no logout job runs.
    bool IsLoggedIn() const override;
    bool IsLoggingOut() const override;
    bool GetAccountInfo(AccountInfo& out) const override;
    const NarrowString& GetClientSetting(const char* key) const override;
    bool GetAvatarCategories(NetworkArray<AvatarCategory>& out) const override;
    bool GetProfiles(NetworkArray<LocalProfileInfo>& out) const override;
    // Result 2 signed out, 4 during a selection (the name in the profile).
    int32_t SelectProfile(const WideString& profileName) override;
    // Result 5 during a selection, 2 signed out, 5 with nothing selected;
    // otherwise the selection is gone at the call and the job starts.
    int32_t DeselectProfile() override;
    bool IsSelectingProfile() const override;
    // A deselection or a logout job runs.
    bool IsDeselectingProfile() const override;
    bool HasSelectedProfile() const override;
    bool GetProfileIDByName(const WideString& name, int64_t& profileId) const override;
    bool GetProfileNameByID(int64_t profileId, WideString& alias) const override;
    bool GetProfileInfoByID(int64_t profileId, ProfileInfo& out) const override;
    bool ReservedQuery(int64_t value, ProfileInfo& out) const override;
    bool GetLocalProfile(LocalProfileInfo& out) const override;
    bool GetLocalProfileOrDefault(LocalProfileInfo& out) const override;
    bool IsSelectedProfile(int64_t profileId) const override;
    bool IsLocalProfileID(int64_t profileId) const override;
    // Result 2 past 1024 bytes; the bytes go compressed and Base64-encoded.
    int32_t SetAccountMetadata(const NarrowString& bytes) override;
    // Result 3 at 256 bytes or more; the text goes as it is.
    int32_t SetProfileMetadata(const NarrowString& text) override;

    // ---- The caches' fetch jobs (each takes the asking cache and its key
    // map; an empty pointer, the map deleted, when no job can be made).
    OwningPtr<AsyncJob> CreateGetProfileIDJob(ProfileInfoByNameCache& cache, OwningPtr<CacheKeyMap> keys);
    OwningPtr<AsyncJob> CreateGetUserNameJob(ProfileInfoByIDCache& cache, OwningPtr<CacheKeyMap> keys);
    // The status cache never fetches.
    OwningPtr<AsyncJob> CreateGetUserStatusJob(UserStatusCache& cache, OwningPtr<CacheKeyMap> keys);

    // ---- The jobs' outcomes and the notifications.
    // Replaces the login record (kept only for result 0 with a session),
    // holds the profile it selected (none for ID -1) and primes the other
    // services for it; dispatches the event whatever its result.
    void OnLogin(const AccountLoginEvent& event);
    // Replaces the selection (kept only for result 0 and a real profile),
    // primes the other services; dispatches the event.
    void OnSelectProfile(const AccountSelectProfileEvent& event);
    // Clears the profile's clan, cancels this client's invitations, leaves
    // the match and the party sessions, resets automatch, leaves the chat
    // channels and clears the presence; dispatches the event.
    void OnDeselectProfile(const AccountDeselectProfileEvent& event);
    // The session was ended from elsewhere: when signed in, dispatches an
    // AccountUsedRemotelyEvent and logs out; otherwise nothing.
    void OnUsedRemotely(int32_t kind, const WideString& text, int32_t value);
    // The logout job ends here; the state was cleared at the Logout call,
    // so nothing is left to forget.
    void OnLogoutJobDone() {}

    // ---- Upkeep of the held account (nothing when signed out or when no
    // profile matches).
    // The clan ID of the account's profile with the profile's ID; the
    // profile goes into the profile caches.
    void SetProfileClanID(const ProfileInfo& profile, int64_t clanId);
    // With result 0 removes the first profile of that name (case ignored);
    // dispatches the AccountManagementDeleteProfileEvent in every case.
    void RemoveDeletedProfile(const AccountManagementDeleteProfileEvent::Info& deleted);
    // Every profile named the record's old name (case ignored) takes the
    // profile the server returned after the rename (or, when the record
    // carries none, the record's profile ID and new name).
    void RenameProfile(const AccountManagementRenameProfileEvent::Info& renamed);
    // An account that a create or link call returned replaces the held
    // account (name, profiles and all) when it has the held account's ID,
    // whatever the call's result. An account no reply filled keeps ID -1,
    // which names no account: it never replaces one, even a held account
    // whose ID is unknown (-1) too. True when replaced.
    bool ReplaceAccount(const AccountInfo& returned);
    void AddAvatarCategory(int32_t categoryId, int64_t profileId);
    void RemoveAvatarCategory(int32_t categoryId, int64_t profileId);
    // The profile replaced from the by-ID cache: false (unchanged) for ID
    // -1 or while its entry is being fetched; a failed entry clears it.
    bool LookupCachedProfile(ProfileInfo& profile) const;
    // The alias the by-ID cache holds for the ID (queued when missing);
    // empty unless known.
    WideString LookupProfileName(int64_t profileId) const;
    // The platform user is a real user and the selected profile is its
    // placeholder-named profile ("/steam/<id>").
    bool IsPlatformUserProfileSelected() const;
    // "/steam/<decimal ID>" of the platform user ("/steam/0" without one).
    static WideString GetPlatformUserName();

    // ---- The profile caches (the by-name one beside the by-ID one:
    // UpdateProfileCaches writes both) and the online-status cache.
    ProfileInfoByIDCache& GetProfileInfoByIDCache() { return m_profileById; }
    ProfileInfoByNameCache& GetProfileInfoByNameCache() { return m_profileByName; }
    UserStatusCache& GetUserStatusCache() { return m_userStatus; }

    // ---- Client settings (one copy: the manager reads these).
    // The item with exactly this key, or null.
    const ClientSettingItem* FindClientSetting(const char* key) const;
    void SetClientSetting(const NarrowString& key, const NarrowString& value);
    // The settings of a login reply replace all others.
    void ReplaceClientSettings(const NetworkArray<ClientSettingItem>& settings);

    // ---- State set without a server (tests, and clients without the
    // web-service library). A login result 0 holds an account with no
    // profile; another result signs out. A selection result 0 while signed
    // in holds the profile (stored in the by-ID cache and the account).
    void OnLoginResult(int32_t resultCode);
    void OnSelectProfile(int32_t resultCode, const LocalProfileInfo& profile);
    // The held account; an empty one while signed out.
    const AccountInfo& GetAccount() const;
    const AccountLoginEvent* GetLoginRecord() const { return m_loginRecord.Get(); }
    const AccountSelectProfileEvent* GetSelection() const { return m_selection.Get(); }

    // Where the account's jobs go (the manager's main driver), who makes
    // the session's jobs (null: no login service) and the manager whose
    // other services are primed and torn down (null: none).
    void SetCallDriver(AsyncJobDriver* callDriver) { m_callDriver = callDriver; }
    void SetLoginService(LoginServiceInterface* login) { m_loginService = login; }
    void SetManager(NetworkManagerInternal* manager) { m_manager = manager; }

private:
    int32_t StartLogin(OwningPtr<AsyncJob> job, int32_t flags);
    int32_t PostLogin(AccountLoginEvent::Info& info);
    int32_t PostSelect(AccountSelectProfileEvent::Info& info);
    int32_t PostDeselect(AccountSelectProfileEvent::Info& info);
    bool IsRunning(const char* jobName) const;
    // Holds a selection of the profile (result 0) and primes for it.
    void HoldSelection(const AccountSelectProfileEvent::Info& selection);
    void PrimeServicesFor(int64_t profileId);
    // The held account to change in place; null while signed out.
    AccountInfo* HeldAccount();
    LocalProfileInfo* FindProfile(int64_t profileId);

    AsyncJobDriver& m_cacheDriver;
    // Lookups are queries to the game but queue fetches in the caches.
    mutable ProfileInfoByIDCache m_profileById;
    mutable ProfileInfoByNameCache m_profileByName;
    UserStatusCache m_userStatus;
    OwningPtr<AccountLoginEvent> m_loginRecord;
    OwningPtr<AccountSelectProfileEvent> m_selection;
    NetworkArray<ClientSettingItem> m_clientSettings;
    AsyncJobDriver* m_callDriver = nullptr;
    LoginServiceInterface* m_loginService = nullptr; // the manager's; outlives us
    NetworkManagerInternal* m_manager = nullptr;     // owns us
};

} // namespace Corvex
