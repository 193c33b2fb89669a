#pragma once
// Corvex::WorldwideCachedSimpleEventJob<E>: a WorldwideSimpleEventJob whose
// outcome is also kept in a result cache under the request's key, so that
// identical requests share the job while it runs and take the stored
// result for a while after it ended.
//
// The key is the whole request: the path, "?" and every parameter in
// order, however long. (A key cut to the path alone once the URL grows past
// the GET limit would let two long requests answer each other.)
//
// Main thread only (the manager's main driver).
#include <cstdint>
#include <map>
#include <string>

#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/UrlBuilder.h"
#include "corvex/internal/core/WorldwideSimpleEventJob.h"

namespace Corvex {

// The request key of a query: path, "?" and the form text.
inline std::string RequestCacheKey(const HttpURLBuilder& request)
{
    HttpURLBuilder copy(request); // composing the texts is not const
    const NarrowString& path = copy.GetPath();
    const NarrowString& form = copy.GetParameterText();
    std::string key(path.c_str(), path.Length());
    key += '?';
    key.append(form.c_str(), form.Length());
    return key;
}

// Query results by request key. Entries are never removed; a later result
// for the same key replaces the entry.
template <typename E>
class ResultCache {
public:
    static constexpr int64_t kValidSeconds = 60;
    static constexpr int64_t kFailedSeconds = 10;

    struct Result {
        E event;            // the outcome as the job dispatched it (its ID as request ID)
        int64_t expiry = 0; // wall-clock seconds; 0 while pending
        bool pending = false;
    };

    // Null when the key was never asked for.
    const Result* Find(const std::string& key) const
    {
        const auto found = m_results.find(key);
        return found == m_results.end() ? nullptr : &found->second;
    }
    void SetPending(const std::string& key, const E& event)
    {
        Result& result = m_results[key];
        result.event = event;
        result.expiry = 0;
        result.pending = true;
    }
    void SetFinished(const std::string& key, const E& event, bool read)
    {
        Result& result = m_results[key];
        result.event = event;
        result.expiry = GetWallSeconds() + (read ? kValidSeconds : kFailedSeconds);
        result.pending = false;
    }
    uint32_t Count() const { return static_cast<uint32_t>(m_results.size()); }

private:
    std::map<std::string, Result> m_results;
};

template <typename E>
class WorldwideCachedSimpleEventJob : public WorldwideSimpleEventJob<E> {
public:
    using Base = WorldwideSimpleEventJob<E>;
    using Info = typename Base::Info;

    // The cache (it outlives the job) gets a pending entry for the key at
    // once, carrying this job's ID.
    WorldwideCachedSimpleEventJob(const char* name, int32_t guardLevel, const Info& request,
                                  const HttpURLBuilder& builder, ResultCache<E>& cache)
        : Base(name, guardLevel, request, builder), m_cache(&cache),
          m_key(RequestCacheKey(this->GetCallContext().GetRequest()))
    {
        m_cache->SetPending(m_key, this->m_event);
    }

    // As the simple job's, with the outcome stored in the cache before
    // the event goes out.
    bool Run() override
    {
        if (this->m_step == 0) {
            if (this->StartCall()) this->m_step = 1;
            return true;
        }
        if (this->GetCallContext().IsPending()) return true;
        const bool success = this->ReadEventReply(this->m_event.info);
        if (!success) this->m_event.info.result = -1;
        const bool dispatch = this->OnCallComplete(success);
        m_cache->SetFinished(m_key, this->m_event, success);
        if (dispatch) PostEvent(this->m_event);
        return false;
    }

    const std::string& GetKey() const { return m_key; }

private:
    ResultCache<E>* m_cache;
    std::string m_key;
};

} // namespace Corvex
