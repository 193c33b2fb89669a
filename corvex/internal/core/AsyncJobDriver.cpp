/*
 * Jobs sit in a list of entries and are stepped by a pump that walks a copy of that list but asks
 * the live one, by job ID, before each step. While the driver lives, a job leaves the list only
 * through RemoveJob, which erases first and deletes afterwards; the destructor walks the remaining
 * entries itself. Whether a job gets deleted is decided by the owned flag in its entry, not by the
 * job.
 */
#include "corvex/internal/core/AsyncJobDriver.h"

#include <cstring>

#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkLog.h"

namespace Corvex {

namespace {

bool NameIs(const AsyncJob& job, const char* name)
{
    return job.GetName() == name;
}

} // namespace

AsyncJobDriver::~AsyncJobDriver()
{
    for (const AsyncJobInfo& info : m_jobs) {
        if (info.owned) {
            NetworkLog("AsyncJobDriver::~AsyncJobDriver() - dynamically allocated job %s is still running",
                       info.job->GetName().c_str());
            delete info.job;
        }
    }
}

int32_t AsyncJobDriver::AddJob(AsyncJob* job, bool owned)
{
    if (job == nullptr) {
        DiagnosticHook("AsyncJobDriver::AddJob null job");
        return -1;
    }
    job->m_driver = this;
    // The ID is copied into the entry so that FindJob can compare entries without touching the
    // jobs.
    const AsyncJobInfo info{job, owned, GetWallSeconds(), job->GetJobID()};
    if (!m_jobs.PushBack(info)) {
        // The heap refused to grow the list: the job would never run.
        NetworkLog("AsyncJobDriver::AddJob() - no memory to list job %s", job->GetName().c_str());
        job->m_driver = nullptr;
        // An owned job is given up by the caller whatever the result, so after -1 its pointer must
        // not be used again.
        if (owned) {
            delete job;
        }
        return -1;
    }
    return info.jobId;
}

int32_t AsyncJobDriver::AddOwnedJob(OwningPtr<AsyncJob> job)
{
    // Ownership is read before Release hands the pointer over; the flag then travels into the list
    // entry.
    const bool owned = job.Owns();
    return AddJob(job.Release(), owned);
}

void AsyncJobDriver::Process()
{
    // The snapshot keeps the pump independent of additions and removals
    // made by the jobs it runs.
    NetworkArray<AsyncJobInfo> snapshot(m_jobs);
    for (const AsyncJobInfo& entry : snapshot) {
        // The copied entry's pointer may already dangle, so only its ID is used. With jobs 4, 5
        // and 6 listed, if 4 deletes 5 in its Run, the look-up of 5 gives null and the pump goes
        // on to 6.
        AsyncJob* job = FindJob(entry.jobId);
        if (job == nullptr) {
            continue; // removed by a job that ran earlier in this pump
        }
        if (!job->Run()) {
            RemoveJob(job);
        }
    }
}

bool AsyncJobDriver::IsRunning(const char* name, const AsyncJob* ignore) const
{
    for (const AsyncJobInfo& info : m_jobs) {
        // A job can pass itself as `ignore` to ask whether another one of the same name is still
        // at work.
        if (info.job != ignore && !info.job->IsFinished() && NameIs(*info.job, name)) {
            return true;
        }
    }
    return false;
}

void AsyncJobDriver::GetJobs(NetworkArray<AsyncJob*>& jobs, const char* name, bool includeFinished) const
{
    for (const AsyncJobInfo& info : m_jobs) {
        if (!includeFinished && info.job->IsFinished()) continue;
        if (name != nullptr && !NameIs(*info.job, name)) continue;
        jobs.PushBack(info.job);
    }
}

void AsyncJobDriver::GetJobInfos(NetworkArray<AsyncJobInfo>& infos) const
{
    infos.Clear();
    for (const AsyncJobInfo& info : m_jobs) {
        if (!info.job->IsFinished()) {
            infos.PushBack(info);
        }
    }
}

bool AsyncJobDriver::JobExists(int32_t jobId) const
{
    return FindJob(jobId) != nullptr;
}

AsyncJob* AsyncJobDriver::FindJob(int32_t jobId) const
{
    for (const AsyncJobInfo& info : m_jobs) {
        if (info.jobId == jobId) {
            return info.job;
        }
    }
    return nullptr;
}

int32_t AsyncJobDriver::DeleteJob(int32_t jobId)
{
    if (AsyncJob* job = FindJob(jobId)) {
        RemoveJob(job);
    }
    return -1;
}

void AsyncJobDriver::RemoveJob(AsyncJob* job)
{
    bool deleteIt = false;
    for (uint32_t i = 0; i < m_jobs.Count();) {
        if (m_jobs[i].job == job) {
            // One owning entry is enough. A job listed once unowned and once owned loses both
            // entries and is deleted once, after the loop.
            deleteIt = deleteIt || m_jobs[i].owned;
            // The index stays put here because the next entry slides into this place; advancing
            // would skip it.
            m_jobs.Erase(m_jobs.begin() + i, m_jobs.begin() + i + 1);
        } else {
            ++i;
        }
    }
    // Deleted after the list is consistent: the destructor may look at it.
    if (deleteIt) {
        delete job;
    }
}

} // namespace Corvex
