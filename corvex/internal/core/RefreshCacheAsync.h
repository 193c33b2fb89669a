#pragma once
// Corvex::RefreshCacheAsync: a fetch job that fetches nothing. It tells its
// cache, in its one step, that the fetch of each of its keys has finished
// (in key order), so that a cache whose entries are filled elsewhere (the
// advertisement service's ping cache) completes its lookups at once.
#include <utility>

#include "corvex/internal/core/Cache.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

class RefreshCacheAsync final : public CacheAsync {
public:
    // `creator` names the operation that made the job, for logs.
    RefreshCacheAsync(const char* name, const char* creator, OwningPtr<CacheKeyMap> keys, Cache& cache)
        : CacheAsync(name, cache), m_creator(creator), m_keys(std::move(keys))
    {}
    bool Run() override
    {
        if (m_keys) GetCache().FinishEntries(*m_keys);
        return false;
    }
    const NarrowString& GetCreator() const { return m_creator; }

private:
    NarrowString m_creator;
    OwningPtr<CacheKeyMap> m_keys;
};

} // namespace Corvex
