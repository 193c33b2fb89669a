#pragma once
// The fetch jobs of the advertisement service's three caches. The caches
// start them on their own (at most one of each name at a time, at least 5
// seconds apart for the two advertisement caches) with every pending key.
//
// | job                                       | path                                             |
// | WorldwideGetAdvertisementsAsync           | "/game/advertisement/findAdvertisements"           |
// | WorldwideGetObservableAdvertisementsAsync | "/game/advertisement/findObservableAdvertisements" |
// | GetPingAsync                              | none: the pings come from the service's own measurements |
//
// Both web jobs make one call per key, in ascending key order, guard level
// 3 (a selected profile), job ID -1. Parameters of a find call, in order:
// "match_ids" (key -1 only: the requested match IDs), "profile_ids",
// "statGroup_ids", "race_ids" (the entry's players, JSON arrays),
// "matchType_id" (the key), then the seven version parameters in their
// mixed-case names (AdvertisementWire.h). Of an observable call:
// "profile_ids" (key -2: the profile-ID filter) or "avatarAliases" (key
// -3: the alias filter, JSON strings) or "matchType_id" (any key but -1,
// -2, -3), then the seven version parameters.
//
// Per key: send; wait for the reply; wait until the profile cache holds the
// profile of every slot's player of the replied advertisements (the asking
// starts their fetch); store. The profile wait ends after
// kProfileWaitLimitMs: the entry is stored with what the cache has then
// (the slots keep their players' IDs and are filled again whenever a list
// is copied out), so one profile the cache never delivers cannot hold the
// cache's fetches back for good.
//
// Every readable reply is stored, whatever its server result. A failed call
// or an unreadable reply finishes the current entry (failed unless it held
// data) and ends the job; the keys it did not reach stay queued for the
// next fetch, the requested match IDs stay requested. The by-ID entry
// (key -1) with no requested match IDs is finished without a call. When the
// job has gone through every key, the match IDs it was given leave the
// service's requested list.
//
// Main thread only (the caches' drivers).
#include <cstdint>

#include "corvex/internal/core/AdvertisementEvents.h"
#include "corvex/internal/core/Cache.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OnlineRecords.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/ServiceCaches.h"
#include "corvex/internal/core/WorldwideAsyncJob.h"

namespace Corvex {

class WorldwideAdvertisementService;

// How long a fetch waits for its advertisements' player profiles.
inline constexpr uint64_t kProfileWaitLimitMs = 15000;

// The shared step machine of the two web jobs.
class AdvertisementFetchJob : public CacheAsync, public WorldwideCacheAsyncJob {
public:
    using CacheAsync::operator new;
    using CacheAsync::operator delete;

    enum Step : int32_t {
        kSend = 0,
        kWaitReply = 1,
        kWaitProfiles = 2,
    };

    bool Run() override;

    int32_t GetStep() const { return m_step; }
    int64_t GetCurrentKey() const { return m_key != GetKeysConst().end() ? m_key->first : 0; }

protected:
    AdvertisementFetchJob(const char* name, Cache& cache, WorldwideAdvertisementService& service,
                          OwningPtr<CacheKeyMap> keys, WorldwideCallManager* manager);

    // Sets the call's path and parameters for the key; false when the key
    // needs no call (its entry is finished without one).
    virtual bool BuildRequest(int64_t key, CacheEntry& entry, HttpURLBuilder& request) = 0;
    // Reads the reply into the job's own record; false when it fails.
    virtual bool ReadFindReply() = 0;
    virtual const NetworkArray<WWAdvertisement>& GetReplyAdvertisements() const = 0;
    // Stores the converted advertisements (taking them over) and the rest
    // of the reply in the entry.
    virtual void Store(CacheEntry& entry, NetworkArray<MatchAdvertisementInfo>& converted) = 0;
    virtual void ClearReply() = 0;

    WorldwideAdvertisementService& GetService() const { return m_service; }

private:
    const CacheKeyMap& GetKeysConst() const { return const_cast<AdvertisementFetchJob*>(this)->GetKeys(); }
    // To the next key: false at the end of the key set (the job ends).
    bool NextKey();
    bool ProfilesKnown() const;

    WorldwideAdvertisementService& m_service;
    CacheKeyMap::iterator m_key;
    int32_t m_step = kSend;
    uint64_t m_profileWaitStart = 0;
    NetworkArray<MatchAdvertisementInfo> m_converted;
};

class WorldwideGetAdvertisementsAsync final : public AdvertisementFetchJob {
public:
    // `matchIds`: the service's fetched match IDs, copied.
    WorldwideGetAdvertisementsAsync(AdvertisementCache& cache, WorldwideAdvertisementService& service,
                                    OwningPtr<CacheKeyMap> keys, const NetworkArray<int64_t>& matchIds,
                                    WorldwideCallManager* manager = GetServiceCallManager());

    const NetworkArray<int64_t>& GetMatchIds() const { return m_matchIds; }

private:
    bool BuildRequest(int64_t key, CacheEntry& entry, HttpURLBuilder& request) override;
    bool ReadFindReply() override { return ReadReply(m_reply); }
    const NetworkArray<WWAdvertisement>& GetReplyAdvertisements() const override { return m_reply.advertisements; }
    void Store(CacheEntry& entry, NetworkArray<MatchAdvertisementInfo>& converted) override;
    void ClearReply() override { m_reply.Reset(); }

    NetworkArray<int64_t> m_matchIds;
    FindAdvertisementsReply m_reply;
};

class WorldwideGetObservableAdvertisementsAsync final : public AdvertisementFetchJob {
public:
    WorldwideGetObservableAdvertisementsAsync(ObservableAdvertisementCache& cache,
                                              WorldwideAdvertisementService& service, OwningPtr<CacheKeyMap> keys,
                                              WorldwideCallManager* manager = GetServiceCallManager());

private:
    bool BuildRequest(int64_t key, CacheEntry& entry, HttpURLBuilder& request) override;
    bool ReadFindReply() override { return ReadReply(m_reply); }
    const NetworkArray<WWAdvertisement>& GetReplyAdvertisements() const override { return m_reply.advertisements; }
    void Store(CacheEntry& entry, NetworkArray<MatchAdvertisementInfo>& converted) override;
    void ClearReply() override { m_reply.Reset(); }

    FindObservableAdvertisementsReply m_reply;
};

// The ping cache's fetch: every key is finished at its one step; the
// entries keep the pings the service measured.
class GetPingAsync final : public CacheAsync {
public:
    GetPingAsync(PingCache& cache, OwningPtr<CacheKeyMap> keys)
        : CacheAsync("GetPingAsync", cache), m_keys(std::move(keys))
    {}
    bool Run() override;

private:
    OwningPtr<CacheKeyMap> m_keys;
};

} // namespace Corvex
