#pragma once
// The fetch job of a cache whose entries are fetched many at once: one web
// call carries every waiting key as a JSON list of decimal 64-bit numbers
// in one form parameter (keys ascending, as the key map orders them), and
// the reply is read into an `Output` record that the `Job` part applies to
// the waiting entries.
//
// `Job` derives from CacheAsync and gives the job (and call) name as
// kJobName, the call's guard level as kGuardLevel, and
// Apply(keys, output), which takes every key the reply answers out of the
// map and reports its entry updated. A failed call, an unreadable reply or
// a result other than 0 finishes every waiting entry (a never-fetched one
// fails); keys a good reply leaves unanswered fail one by one.
//
// Main thread only (the cache's own driver).
#include <cstdint>
#include <utility>

#include "corvex/internal/core/Cache.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/String.h"
#include "corvex/internal/core/WorldwideAsyncJob.h"

namespace Corvex {

template <typename Job, typename CacheT, typename Output>
class WorldwideGetMultiCacheEntryAsyncT final : public WorldwideCacheAsyncJob, public Job {
public:
    using Job::operator new;
    using Job::operator delete;

    template <typename... JobArgs>
    WorldwideGetMultiCacheEntryAsyncT(OwningPtr<CacheKeyMap> keys, const char* path, const char* keyParameter,
                                      WorldwideCallManager* manager, JobArgs&&... jobArgs)
        : WorldwideCacheAsyncJob(Job::kJobName, Job::kGuardLevel, std::move(keys), manager),
          Job(std::forward<JobArgs>(jobArgs)...), m_path(path), m_keyParameter(keyParameter)
    {}

    bool Run() override
    {
        WorldwideCallContext& call = GetCallContext();
        if (m_step == 0) {
            NetworkArray<int64_t> keys;
            for (const auto& [key, entry] : GetKeys()) keys.PushBack(key);
            call.GetRequest().SetPath(m_path);
            call.GetRequest().SetParamInt64Array(m_keyParameter, keys);
            call.MarkPending();
            m_step = 1;
            return true;
        }
        if (m_step != 1 || call.IsPending()) return true;
        CacheKeyMap& keys = GetKeys();
        Reply reply;
        if (!ReadReply(reply) || reply.output.result != 0) {
            this->GetCache().FinishEntries(keys);
            return false;
        }
        Job::Apply(keys, reply.output);
        this->GetCache().FailEntries(keys);
        return false;
    }

    int32_t GetStep() const { return m_step; }
    const NarrowString& GetPath() const { return m_path; }
    const NarrowString& GetKeyParameter() const { return m_keyParameter; }

private:
    // The frame reads replies into result records.
    struct Reply : ResultInfo {
        bool ReadJson(JsonStream::ReadStream& stream) { return output.ReadJson(stream); }
        Output output;
    };

    int32_t m_step = 0;
    NarrowString m_path;
    NarrowString m_keyParameter;
};

} // namespace Corvex
