#pragma once
// Corvex::PostEventAsync: delivers an already finished event on a later
// DispatchEvents. A service operation that settles its outcome at the call
// (refused arguments, no profile selected) never calls the listeners from
// inside the call: it posts the event, returns the job's ID as its request
// ID, and the event reaches the listeners when the manager's main driver
// next runs the job. The job runs once and is removed with its event.
//
// Main thread only.
#include <cstdint>

#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/AsyncJobDriver.h"
#include "corvex/internal/core/Event.h"
#include "corvex/internal/core/OwningPtr.h"
#include "corvex/internal/core/String.h"

namespace Corvex {

class PostEventAsync final : public AsyncJob {
public:
    // Holds no event.
    explicit PostEventAsync(const char* operationName);
    // Takes over the event with its owns flag.
    PostEventAsync(const char* operationName, OwningPtr<Event> event);

    // Deletes an event the job owns already, then takes over this one (the
    // argument is left empty).
    void SetEvent(OwningPtr<Event> event);
    // Dispatches the event when there is one; false in every case.
    bool Run() override;

    const NarrowString& GetOperationName() const { return m_operationName; }
    const Event* GetEvent() const { return m_event.Get(); }

private:
    NarrowString m_operationName; // for identification only
    OwningPtr<Event> m_event;
};

// The posting routine: writes the job's ID into `info`'s request ID, builds
// an event of class E whose result record is a copy of `info`, and adds the
// job, owned, to `driver` (the manager's main driver). Returns the job's ID.
template <typename E, typename Info>
int32_t PostResultEvent(AsyncJobDriver& driver, const char* operationName, Info& info)
{
    auto* job = new PostEventAsync(operationName);
    info.jobId = job->GetJobID();
    auto* event = new E;
    event->info = info;
    job->SetEvent(OwningPtr<Event>(event));
    driver.AddOwnedJob(OwningPtr<AsyncJob>(job));
    return info.jobId;
}

} // namespace Corvex
