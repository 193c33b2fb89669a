#pragma once
// Asynchronous work of the online client is cut into jobs that advance one
// step per pump on the thread that owns their driver; nothing blocks.
//
// A job is named and gets a process-unique ID when it is constructed (the
// first job of a run has ID 0). It is added to exactly one driver, whose
// Process calls Run once per pump until Run returns false; the driver then
// removes it (and deletes it when the driver owns it).
#include <cstdint>

#include "corvex/internal/core/NetworkMemoryPool.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

class AsyncJobDriver;

class AsyncJob : public NetworkMemoryPool {
public:
    explicit AsyncJob(const char* name);
    AsyncJob(const AsyncJob&) = delete;
    AsyncJob& operator=(const AsyncJob&) = delete;
    // Does not take the job out of its driver.
    virtual ~AsyncJob();

    // One step of work: true to be called again, false when done.
    virtual bool Run() = 0;

    const basic_string<char>& GetName() const { return m_name; }
    int32_t GetJobID() const { return m_jobId; }
    AsyncJobDriver* GetDriver() const { return m_driver; }
    bool IsFinished() const { return m_finished; }
    // A job whose work is done while it still sits in a list; the driver's
    // listings skip it unless asked not to.
    void SetFinished(bool finished) { m_finished = finished; }

private:
    friend class AsyncJobDriver;

    basic_string<char> m_name;
    AsyncJobDriver* m_driver = nullptr; // set when the job is added
    int32_t m_jobId;
    bool m_finished = false;
};

} // namespace Corvex
