#include "corvex/internal/core/AsyncJob.h"

#include "corvex/internal/core/NetworkMutex.h"

namespace Corvex {

namespace {

// Jobs are constructed on the main thread and the long-poll thread, so the
// counter is shared under its own lock. IDs are never reused within a run.
NetworkMutex& JobRegistryMutex()
{
    static NetworkMutex mutex;
    return mutex;
}
int32_t g_nextJobId = 0;

} // namespace

AsyncJob::AsyncJob(const char* name) : m_name(name)
{
    NetworkMutex::ScopedLock lock(JobRegistryMutex());
    m_jobId = g_nextJobId++;
}

AsyncJob::~AsyncJob() = default;

} // namespace Corvex
