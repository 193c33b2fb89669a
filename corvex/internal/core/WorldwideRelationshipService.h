#pragma once
// Friends, ignores and presence; runs as a job on the service driver.
// A skeleton: the manager constructs it in its place; the operations come
// with the service. What the login and profile-selection jobs hand it is
// here in its least form: a profile's eight relationship lists (kinds 0
// to 7), kept as the relationship cache will keep them.
#include <array>
#include <cstdint>
#include <map>

#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkInterfaces.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/RelationshipEvents.h"

namespace Corvex {

class AsyncJobDriver;

class WorldwideRelationshipService final : public AsyncJob, public RelationshipInterface {
public:
    using RelationshipLists = std::array<NetworkArray<RelationshipInfo>, RelationshipInfo::kTypeCount>;

    // Its caches go on the cache driver, unowned.
    explicit WorldwideRelationshipService(AsyncJobDriver& cacheDriver)
        : AsyncJob("RelationshipInternal"), m_cacheDriver(cacheDriver)
    {}
    // Long-lived: stays on the service driver until the manager goes.
    bool Run() override { return true; }
    AsyncJobDriver& GetCacheDriver() const { return m_cacheDriver; }

    // The owner's lists, by kind, replacing what was stored.
    void StoreRelationshipLists(int64_t ownerProfileId, const RelationshipLists& lists)
    {
        m_lists[ownerProfileId] = lists;
    }
    // Null when nothing is stored for the owner.
    const RelationshipLists* FindRelationshipLists(int64_t ownerProfileId) const
    {
        const auto found = m_lists.find(ownerProfileId);
        return found == m_lists.end() ? nullptr : &found->second;
    }

    // The local profile's presence: state 1 (online, empty text) from its
    // selection, state 0 from its deselection. The presence records and
    // their broadcast come with the service; until then only the state is
    // kept.
    void SetLocalPresence(int64_t profileId) { m_localPresence[profileId] = 1; }
    void ClearLocalPresence(int64_t profileId) { m_localPresence[profileId] = 0; }
    // The state last stored for the profile; -1 when none was.
    int32_t GetLocalPresence(int64_t profileId) const
    {
        const auto found = m_localPresence.find(profileId);
        return found != m_localPresence.end() ? found->second : -1;
    }

private:
    AsyncJobDriver& m_cacheDriver;
    std::map<int64_t, RelationshipLists> m_lists;
    std::map<int64_t, int32_t> m_localPresence;
};

} // namespace Corvex
