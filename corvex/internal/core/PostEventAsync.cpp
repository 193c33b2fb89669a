/*
 * Wraps one event in a job, so that running the job, not creating it, dispatches the event.
 */
#include "corvex/internal/core/PostEventAsync.h"

#include <utility>

#include "corvex/internal/core/Listener.h"

namespace Corvex {

PostEventAsync::PostEventAsync(const char* operationName)
    : AsyncJob("PostEventAsync"), m_operationName(operationName != nullptr ? operationName : "")
{}

PostEventAsync::PostEventAsync(const char* operationName, OwningPtr<Event> event) : PostEventAsync(operationName)
{
    m_event = std::move(event);
}

void PostEventAsync::SetEvent(OwningPtr<Event> event)
{
    m_event = std::move(event);
}

bool PostEventAsync::Run()
{
    // Passed by reference: m_event keeps its hold, so an owned event outlives the dispatch.
    if (m_event) PostEvent(*m_event);
    return false;
}

} // namespace Corvex
