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

private:
    AsyncJobDriver& m_cacheDriver;
    std::map<int64_t, RelationshipLists> m_lists;
};

} // namespace Corvex
