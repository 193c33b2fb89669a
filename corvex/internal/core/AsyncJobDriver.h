#pragma once
// A driver keeps a list of jobs in the order they were added and pumps
// them (Process). It has no lock: only the thread that pumps it uses it
// (the main thread for the manager's drivers and the caches, the long-poll
// thread for the login service's own).
//
// Jobs added during a pump run from the next pump on. A job may remove or
// delete other jobs of the same driver from inside Run: the pump looks each
// job up by ID before running it, so a removed job is never touched.
#include <cstdint>

#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/NetworkArray.h"
#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/OwningPtr.h"

namespace Corvex {

// One entry of a driver's list.
struct AsyncJobInfo {
    AsyncJob* job = nullptr;
    bool owned = false;    // deleted by the driver when it leaves the list
    int64_t startTime = 0; // wall-clock seconds when the job was added
    int32_t jobId = -1;    // the job's ID, copied when it was added
};

class AsyncJobDriver : public NetworkMemoryPool {
public:
    AsyncJobDriver() = default;
    AsyncJobDriver(const AsyncJobDriver&) = delete;
    AsyncJobDriver& operator=(const AsyncJobDriver&) = delete;
    // Owned jobs still listed are logged by name and deleted; the others
    // are dropped untouched.
    virtual ~AsyncJobDriver();

    // Lists the job (the services and caches add themselves unowned) and
    // returns its ID; a null job is refused with -1.
    int32_t AddJob(AsyncJob* job, bool owned);
    // Takes the job out of the holder and lists it owned; -1 when empty.
    int32_t AddOwnedJob(OwningPtr<AsyncJob> job);

    // One pump: runs every job listed when the pump starts, in list order.
    void Process();

    // True when a listed job other than `ignore` has exactly this name and
    // is not finished.
    bool IsRunning(const char* name, const AsyncJob* ignore = nullptr) const;
    // Appends the listed jobs in list order: only those named `name` when
    // it is not null, skipping finished ones unless `includeFinished`.
    void GetJobs(NetworkArray<AsyncJob*>& jobs, const char* name, bool includeFinished) const;
    // Replaces `infos` with copies of the entries of the unfinished jobs.
    void GetJobInfos(NetworkArray<AsyncJobInfo>& infos) const;
    bool JobExists(int32_t jobId) const;
    AsyncJob* FindJob(int32_t jobId) const;
    // Removes the job with this ID (deleting it when owned). Returns -1
    // always, so callers write `m_id = driver.DeleteJob(m_id);`.
    int32_t DeleteJob(int32_t jobId);
    // Erases every entry of the job, deleting it when an entry owns it.
    void RemoveJob(AsyncJob* job);

    uint32_t GetJobCount() const { return m_jobs.Count(); }

private:
    NetworkArray<AsyncJobInfo> m_jobs;
};

} // namespace Corvex
