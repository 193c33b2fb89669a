#include "corvex/internal/core/WorldwideAsyncJob.h"

#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManagerInternal.h"

namespace Corvex {

CallManager* GetServiceCallManager()
{
    auto* manager = static_cast<NetworkManagerInternal*>(NetworkManager::Instance());
    return manager != nullptr ? &manager->GetWorldwideService().GetCallManager() : nullptr;
}

WorldwideCallContext::WorldwideCallContext(CallManager* manager) : CallManager::Call(manager) {}

void WorldwideCallContext::SetResponse(const NarrowString& body)
{
    m_response = body;
    m_failureText.Clear();
    Complete(kCompleteSucceeded, 0);
}

void WorldwideCallContext::SetFailure(int32_t kind, int32_t value, const NarrowString& text)
{
    m_response.Clear();
    m_failureText = text;
    Complete(kind, value);
}

void WorldwideCallContext::LogFailure(const char* text) const
{
    NetworkLog("WorldwideCallContext::LogFailure - %s : %s", GetName().c_str(), text != nullptr ? text : "");
}

WorldwideAsyncJob::WorldwideAsyncJob(const char* name, int32_t accessLevel, int32_t jobId, CallManager* manager)
    : m_context(new WorldwideCallContext(manager))
{
    m_context->GetResult().jobId = jobId;
    m_context->SetAccessLevel(accessLevel);
    if (name != nullptr) m_context->SetName(name);
}

} // namespace Corvex
