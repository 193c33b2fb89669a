// The account service's profile side: the lookups of other players'
// profiles with the caches' fetch jobs, the queries answered from the held
// account, the platform user's placeholder profile and the upkeep of the
// held account.
#include "corvex/internal/core/WorldwideAccountService.h"

#include <utility>

#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/NetworkManagerInternal.h"
#include "corvex/internal/core/SteamUtilities.h"
#include "corvex/internal/core/WorldwideAccountJobs.h"

namespace Corvex {

namespace {

// The entry takes the profile's record when it is newer (a never-fetched
// entry takes any).
template <typename Entry>
void CopyIfNewer(Entry& entry, const ProfileInfo& profile)
{
    if (entry.state == CacheEntry::kNotFetched || profile.version > entry.profile.version) entry.profile = profile;
}

} // namespace

// --- lookups ----------------------------------------------------------------------

bool WorldwideAccountService::GetProfileIDByName(const WideString& name, int64_t& profileId) const
{
    return LookupProfileIDByNameInCache(profileId, m_profileByName, name) != CacheEntry::kNotFetched;
}

bool WorldwideAccountService::GetProfileNameByID(int64_t profileId, WideString& alias) const
{
    return LookupProfileNameByIDInCache(alias, m_profileById, profileId) != CacheEntry::kNotFetched;
}

bool WorldwideAccountService::GetProfileInfoByID(int64_t profileId, ProfileInfo& out) const
{
    return LookupProfileByIDInCache(m_profileById, profileId, out) != CacheEntry::kNotFetched;
}

bool WorldwideAccountService::ReservedQuery(int64_t value, ProfileInfo& out) const
{
    (void)value;
    (void)out;
    return false;
}

WideString WorldwideAccountService::LookupProfileName(int64_t profileId) const
{
    WideString alias;
    LookupProfileNameByIDInCache(alias, m_profileById, profileId);
    return alias;
}

bool WorldwideAccountService::LookupCachedProfile(ProfileInfo& profile) const
{
    if (profile.profileId == -1) return false;
    ProfileInfo cached;
    const int32_t state = LookupProfileByIDInCache(m_profileById, profile.profileId, cached);
    if (state == CacheEntry::kNotFetched) return false;
    profile = cached; // a failed entry gives the cleared profile
    return true;
}

// --- fetch jobs ---------------------------------------------------------------------

OwningPtr<AsyncJob> WorldwideAccountService::CreateGetProfileIDJob(ProfileInfoByNameCache& cache,
                                                                   OwningPtr<CacheKeyMap> keys)
{
    if (!keys) return OwningPtr<AsyncJob>();
    return OwningPtr<AsyncJob>(new WorldwideGetProfileIDAsync(cache, std::move(keys)));
}

OwningPtr<AsyncJob> WorldwideAccountService::CreateGetUserNameJob(ProfileInfoByIDCache& cache,
                                                                  OwningPtr<CacheKeyMap> keys)
{
    if (!keys) return OwningPtr<AsyncJob>();
    return OwningPtr<AsyncJob>(new WorldwideGetUserNameAsync(cache, std::move(keys)));
}

WorldwideGetProfileIDAsync::WorldwideGetProfileIDAsync(ProfileInfoByNameCache& cache, OwningPtr<CacheKeyMap> keys,
                                                       WorldwideCallManager* manager)
    : CacheAsync("WorldwideGetProfileIDAsync", cache),
      WorldwideCacheAsyncJob("WorldwideGetProfileIDAsync", WorldwideCallContext::kGuardLogin, std::move(keys), manager)
{
    for (const auto& [key, entry] : GetKeys()) {
        m_keys.PushBack(key);
        m_names.PushBack(static_cast<const ProfileInfoByNameCache::Entry*>(entry)->requestedName);
    }
}

bool WorldwideGetProfileIDAsync::Run()
{
    WorldwideCallContext& call = GetCallContext();
    if (m_step == 0) {
        call.GetRequest().SetPath("/game/account/getProfileID");
        call.GetRequest().SetParamWStringArray("profile_names", m_names);
        call.MarkPending();
        m_step = 1;
        return true;
    }
    if (call.IsPending()) return true;
    ProfileLookupReply reply;
    CacheKeyMap& keys = GetKeys();
    if (!ReadReply(reply) || reply.result != 0) {
        GetCache().FinishEntries(keys);
        return false;
    }
    const uint32_t paired = m_keys.Count() < reply.profiles.Count() ? m_keys.Count() : reply.profiles.Count();
    for (uint32_t i = 0; i < paired; ++i) {
        const ProfileInfo& profile = reply.profiles[i];
        if (profile.profileId == -1) continue; // unknown: failed with the rest below
        const auto found = keys.find(m_keys[i]);
        if (found == keys.end()) continue;
        auto* entry = static_cast<ProfileInfoByNameCache::Entry*>(found->second);
        CopyIfNewer(*entry, profile);
        keys.erase(found);
        GetCache().OnEntryUpdated(entry);
    }
    GetCache().FailEntries(keys);
    return false;
}

WorldwideGetUserNameAsync::WorldwideGetUserNameAsync(ProfileInfoByIDCache& cache, OwningPtr<CacheKeyMap> keys,
                                                     WorldwideCallManager* manager)
    : CacheAsync("WorldwideGetUserNameAsync", cache),
      WorldwideCacheAsyncJob("WorldwideGetUserNameAsync", WorldwideCallContext::kGuardLogin, std::move(keys), manager)
{
    for (const auto& [key, entry] : GetKeys()) m_profileIds.PushBack(key);
}

bool WorldwideGetUserNameAsync::Run()
{
    WorldwideCallContext& call = GetCallContext();
    if (m_step == 0) {
        call.GetRequest().SetPath("/game/account/getProfileName");
        call.GetRequest().SetParamInt64Array("profile_ids", m_profileIds);
        call.MarkPending();
        m_step = 1;
        return true;
    }
    if (call.IsPending()) return true;
    ProfileLookupReply reply;
    CacheKeyMap& keys = GetKeys();
    if (!ReadReply(reply) || reply.result != 0) {
        call.LogFailure("Corvex::WorldwideGetUserNameAsync - () failed");
        GetCache().FinishEntries(keys);
        return false;
    }
    const uint32_t paired =
        m_profileIds.Count() < reply.profiles.Count() ? m_profileIds.Count() : reply.profiles.Count();
    for (uint32_t i = 0; i < paired; ++i) {
        const auto found = keys.find(m_profileIds[i]);
        if (found == keys.end()) continue;
        auto* entry = static_cast<ProfileInfoByIDCache::Entry*>(found->second);
        const ProfileInfo& profile = reply.profiles[i];
        CopyIfNewer(*entry, profile);
        keys.erase(found);
        if (!profile.alias.IsEmpty()) {
            GetCache().OnEntryUpdated(entry);
        } else {
            GetCache().OnEntryFailed(entry);
        }
    }
    // IDs past the reply's end keep no state here: still queued in the
    // cache, they go out with its next fetch.
    keys.clear();
    return false;
}

// --- queries ----------------------------------------------------------------------

bool WorldwideAccountService::GetAccountInfo(AccountInfo& out) const
{
    if (!m_loginRecord) return false;
    out = m_loginRecord->info.account;
    for (LocalProfileInfo& local : out.profiles) LookupCachedProfile(local.profile);
    return true;
}

bool WorldwideAccountService::GetAvatarCategories(NetworkArray<AvatarCategory>& out) const
{
    if (!m_loginRecord) return false;
    out = m_loginRecord->info.account.avatarCategories;
    return true;
}

bool WorldwideAccountService::GetProfiles(NetworkArray<LocalProfileInfo>& out) const
{
    out.Clear();
    if (!IsLoggedIn()) return false;
    out = m_loginRecord->info.account.profiles;
    for (LocalProfileInfo& local : out) LookupCachedProfile(local.profile);
    return true;
}

bool WorldwideAccountService::IsSelectedProfile(int64_t profileId) const
{
    return profileId != -1 && HasSelectedProfile() && IsLoggedIn() && m_selection->info.result == kResultOK &&
           m_selection->info.profile.profileId == profileId;
}

bool WorldwideAccountService::GetLocalProfile(LocalProfileInfo& out) const
{
    out.Clear();
    if (!IsLoggedIn() || !HasSelectedProfile() || m_selection->info.result != kResultOK) return false;
    const int64_t profileId = m_selection->info.profile.profileId;
    GetProfileInfoByID(profileId, out.profile);
    for (const LocalProfileInfo& local : m_loginRecord->info.account.profiles) {
        if (local.profile.profileId != profileId) continue;
        out.avatarCategoryIDs = local.avatarCategoryIDs;
        out.clanID = local.clanID;
        break;
    }
    if (m_manager != nullptr) m_manager->GetLeaderboardService().FillUserStats(profileId, out.stats);
    return true;
}

WideString WorldwideAccountService::GetPlatformUserName()
{
    return SteamAliasFromID(GetLocalSteamID());
}

bool WorldwideAccountService::GetLocalProfileOrDefault(LocalProfileInfo& out) const
{
    if (GetLocalProfile(out)) return true;
    out.Clear();
    const WideString platformName = GetPlatformUserName();
    if (PeekProfileByName(out.profile, m_profileByName, platformName) == CacheEntry::kValid) return true;
    if (PeekProfileByID(m_profileById, kPlatformProfileID, out.profile) == CacheEntry::kValid) return true;
    ProfileInfo placeholder;
    placeholder.profileId = kPlatformProfileID;
    placeholder.alias = platformName;
    placeholder.wideText = GetSteamPersonaName();
    placeholder.version = 0;
    UpdateProfileCaches(m_profileById, placeholder);
    out.profile = placeholder;
    return true;
}

bool WorldwideAccountService::IsLocalProfileID(int64_t profileId) const
{
    if (profileId == kPlatformProfileID) return true;
    if (profileId == -1) return false;
    if (IsSelectedProfile(profileId)) return true;
    ProfileInfo platform;
    return PeekProfileByName(platform, m_profileByName, GetPlatformUserName()) == CacheEntry::kValid &&
           platform.profileId == profileId;
}

bool WorldwideAccountService::IsPlatformUserProfileSelected() const
{
    if (!GetLocalSteamID().IsValid()) return false;
    LocalProfileInfo local;
    return GetLocalProfile(local) && local.profile.alias == GetPlatformUserName();
}

// --- upkeep -----------------------------------------------------------------------

void WorldwideAccountService::SetProfileClanID(const ProfileInfo& profile, int64_t clanId)
{
    LocalProfileInfo* local = FindProfile(profile.profileId);
    if (local == nullptr || profile.profileId == -1) return;
    local->clanID = clanId;
    UpdateProfileCaches(m_profileById, profile);
}

void WorldwideAccountService::RemoveDeletedProfile(const AccountManagementDeleteProfileEvent::Info& deleted)
{
    if (AccountInfo* account = deleted.result == 0 ? HeldAccount() : nullptr) {
        for (uint32_t i = 0; i < account->profiles.Count(); ++i) {
            if (!SameProfileName(account->profiles[i].profile.alias, deleted.profileName)) continue;
            account->profiles.Erase(account->profiles.begin() + i, account->profiles.begin() + i + 1);
            break;
        }
    }
    AccountManagementDeleteProfileEvent event;
    event.info = deleted;
    PostEvent(event);
}

bool WorldwideAccountService::ReplaceAccount(const AccountInfo& returned)
{
    constexpr int64_t kUnfilledAccountID = -1; // AccountInfo's own default
    if (returned.accountID == kUnfilledAccountID) return false;
    AccountInfo* account = HeldAccount();
    if (account == nullptr || account->accountID != returned.accountID) return false;
    *account = returned;
    return true;
}

void WorldwideAccountService::RenameProfile(const AccountManagementRenameProfileEvent::Info& renamed)
{
    AccountInfo* account = HeldAccount();
    if (account == nullptr) return;
    // The rename job's record carries the profile the server returned; a
    // record without one (ID -1) falls back to its own ID and new name, and
    // one with neither renames nothing rather than wiping the profile.
    const bool returned = renamed.profile.profileId != -1 && !renamed.profile.alias.IsEmpty();
    const int64_t newId = returned ? renamed.profile.profileId : renamed.profileId;
    const WideString& newName = returned ? renamed.profile.alias : renamed.newName;
    if (newId == -1 || newName.IsEmpty()) return;
    for (LocalProfileInfo& local : account->profiles) {
        if (!SameProfileName(local.profile.alias, renamed.oldName)) continue;
        LookupCachedProfile(local.profile);
        if (returned) local.profile = renamed.profile;
        local.profile.profileId = newId;
        local.profile.alias = newName;
        local.stats.profile = local.profile;
        m_profileById.Update(local.profile);
        m_profileByName.Update(local.profile);
    }
}

} // namespace Corvex
