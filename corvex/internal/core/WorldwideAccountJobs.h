#pragma once
// The account service's own web jobs: the profile caches' two fetch jobs
// and the two metadata jobs.
//
// | job                              | name                         | guard | path                               | parameter                      |
// | WorldwideGetProfileIDAsync       | "WorldwideGetProfileIDAsync" | 2     | "/game/account/getProfileID"       | "profile_names": JSON strings  |
// | WorldwideGetUserNameAsync        | "WorldwideGetUserNameAsync"  | 2     | "/game/account/getProfileName"     | "profile_ids": JSON integers   |
// | WorldwideSetAccountMetadataAsync | "SetAccountMetadataAsync"    | 2     | "/game/account/setAccountMetadata" | "metaData": zlib 9 + Base64    |
// | WorldwideSetProfileMetadataAsync | "SetProfileMetadataAsync"    | 3     | "/game/account/setAvatarMetadata"  | "metaData": the text           |
//
// The lookup reply: [result, [profile (full form), ...]], the profiles in
// the order of the names or IDs sent. The metadata replies: [result] and
// [result, profile].
//
// A fetch job pairs the i-th key it sent with the i-th profile returned:
// - by name, a profile with an ID settles its entry (valid); every name
//   left over (a profile with ID -1, or past the end of the reply) fails;
// - by ID, a profile with an alias settles its entry (valid), one without
//   fails it; IDs past the end of the reply stay queued for the next fetch.
// A profile's record replaces the entry's only when its version is newer.
// A failed call or a result other than 0 finishes every key: entries that
// had no state fail, the others keep theirs; all are stamped.
//
// Main thread only (the caches' drivers and the manager's main driver).
#include <cstdint>

#include "corvex/internal/core/AccountEvents.h"
#include "corvex/internal/core/Cache.h"
#include "corvex/internal/core/JsonStream.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/String.h"
#include "corvex/internal/core/UrlBuilder.h"
#include "corvex/internal/core/WorldwideAsyncJob.h"
#include "corvex/internal/core/WorldwideSimpleEventJob.h"

namespace Corvex {

class WorldwideAccountService;

// The reply of both lookups.
struct ProfileLookupReply : ResultInfo {
    bool ReadJson(JsonStream::ReadStream& stream) { return ReadProfileLookupReply(stream, result, profiles); }

    int32_t result = -1; // 0 success
    NetworkArray<ProfileInfo> profiles;
};

class WorldwideGetProfileIDAsync final : public CacheAsync, public WorldwideCacheAsyncJob {
public:
    using CacheAsync::operator new;
    using CacheAsync::operator delete;

    // Takes the keys and the requested name of each entry, in map order.
    WorldwideGetProfileIDAsync(ProfileInfoByNameCache& cache, OwningPtr<CacheKeyMap> keys,
                               WorldwideCallManager* manager = GetServiceCallManager());
    bool Run() override;

    const NetworkArray<int64_t>& GetKeyList() const { return m_keys; }
    const NetworkArray<WideString>& GetNames() const { return m_names; }
    int32_t GetStep() const { return m_step; }

private:
    NetworkArray<int64_t> m_keys;
    NetworkArray<WideString> m_names;
    int32_t m_step = 0;
};

class WorldwideGetUserNameAsync final : public CacheAsync, public WorldwideCacheAsyncJob {
public:
    using CacheAsync::operator new;
    using CacheAsync::operator delete;

    WorldwideGetUserNameAsync(ProfileInfoByIDCache& cache, OwningPtr<CacheKeyMap> keys,
                              WorldwideCallManager* manager = GetServiceCallManager());
    bool Run() override;

    const NetworkArray<int64_t>& GetProfileIDs() const { return m_profileIds; }
    int32_t GetStep() const { return m_step; }

private:
    NetworkArray<int64_t> m_profileIds;
    int32_t m_step = 0;
};

// One profile of the user-status reply: whether it is online, and what it
// shows its friends (the service leaves the type at 1 and the values empty
// for anyone else).
struct UserStatusContext {
    int32_t contextId = 0;
    int32_t value = 0;
};
struct UserStatusRecord {
    int64_t profileId = -1;
    bool online = false;
    int32_t presenceType = 0;
    NetworkArray<UserStatusContext> contexts;
    NetworkArray<int64_t> properties;
};

// "[result, [[profileID, online, presence type, [[contextID, value]...],
// [propertyID...]]...]]"; false when malformed.
bool ReadUserStatusReply(JsonStream::ReadStream& stream, int32_t& result, NetworkArray<UserStatusRecord>& statuses);

struct UserStatusReply : ResultInfo {
    bool ReadJson(JsonStream::ReadStream& stream) { return ReadUserStatusReply(stream, result, statuses); }

    int32_t result = -1; // 0 success
    NetworkArray<UserStatusRecord> statuses;
};

// The user-status cache's fetch ("/game/relationship/getUserStatus",
// "profileIDs"): each profile the reply names gets its offline flag, and
// the relationship service hears its presence (0 offline, 1 online); the
// profiles it does not name fail.
class WorldwideGetUserStatusAsync final : public CacheAsync, public WorldwideCacheAsyncJob {
public:
    using CacheAsync::operator new;
    using CacheAsync::operator delete;

    static constexpr const char* kPath = "/game/relationship/getUserStatus";

    WorldwideGetUserStatusAsync(UserStatusCache& cache, OwningPtr<CacheKeyMap> keys,
                                WorldwideCallManager* manager = GetServiceCallManager());
    bool Run() override;

private:
    NetworkArray<int64_t> m_profileIds;
    int32_t m_step = 0;
};

class WorldwideSetAccountMetadataAsync final : public WorldwideSimpleEventJob<AccountSetAccountMetadataEvent> {
public:
    WorldwideSetAccountMetadataAsync(const AccountSetAccountMetadataEvent::Info& request,
                                     const HttpURLBuilder& builder);
};

class WorldwideSetProfileMetadataAsync final : public WorldwideSimpleEventJob<AccountSetProfileMetadataEvent> {
public:
    // `account` owns the profile caches the reply refreshes; it outlives
    // the job (both are the manager's).
    WorldwideSetProfileMetadataAsync(WorldwideAccountService& account,
                                     const AccountSetProfileMetadataEvent::Info& request,
                                     const HttpURLBuilder& builder);

protected:
    // A read reply with result 0 stores the returned profile in both
    // profile caches before the event is dispatched.
    bool OnCallComplete(bool success) override;

private:
    WorldwideAccountService& m_account;
};

} // namespace Corvex
