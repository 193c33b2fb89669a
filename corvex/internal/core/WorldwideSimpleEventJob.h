#pragma once
// Corvex::WorldwideSimpleEventJob<E>: the web job with one call, one reply
// and one event E. Its Run: step 0 calls StartCall (by default: mark the
// call pending) and waits while it answers false; step 1 waits while the
// call is pending, then reads the reply into the event's result record
// (the reply convention of WorldwideAsyncJob; a failed read sets the
// record's result to -1), asks OnCallComplete whether to dispatch the
// event, and ends: the driver deletes the job and its call context.
//
// The caller always gets exactly one event per job, whatever the failure.
//
// Main thread only (the manager's main driver).
#include <cstdint>

#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/Listener.h"
#include "corvex/internal/core/UrlBuilder.h"
#include "corvex/internal/core/WorldwideAsyncJob.h"

namespace Corvex {

template <typename E>
class WorldwideSimpleEventJob : public AsyncJob, public WorldwideAsyncJob {
public:
    using AsyncJob::operator new;
    using AsyncJob::operator delete;
    using Info = decltype(E::info);

    // The event's record starts as a copy of `request` (the fields the job
    // echoes), with this job's ID as its request ID.
    WorldwideSimpleEventJob(const char* name, int32_t guardLevel, const Info& request, const HttpURLBuilder& builder)
        : AsyncJob(name), WorldwideAsyncJob(name, guardLevel, GetJobID())
    {
        GetCallContext().GetRequest() = builder;
        m_event.info = request;
        m_event.info.jobId = GetJobID();
    }

    bool Run() override
    {
        if (m_step == 0) {
            if (StartCall()) m_step = 1;
            return true;
        }
        if (GetCallContext().IsPending()) return true;
        const bool success = ReadEventReply(m_event.info);
        if (!success) m_event.info.result = -1;
        if (OnCallComplete(success)) PostEvent(m_event);
        return false;
    }

    E& GetEvent() { return m_event; }
    int32_t GetStep() const { return m_step; }

protected:
    virtual bool StartCall()
    {
        GetCallContext().MarkPending();
        return true;
    }
    // True: the event is dispatched.
    virtual bool OnCallComplete(bool success) { return (void)success, true; }
    // The record's reader: its own ReadJson, or a free ReadJson(stream,
    // record) where the record has none.
    virtual bool ReadEventReply(Info& info)
    {
        return ReadReply(
            info,
            [](JsonStream::ReadStream& stream, Info& record) {
                if constexpr (requires { record.ReadJson(stream); }) {
                    return record.ReadJson(stream);
                } else {
                    return ReadJson(stream, record);
                }
            },
            true);
    }

    E m_event;
    int32_t m_step = 0;
};

} // namespace Corvex
