#include "corvex/internal/core/CallManager.h"

#include <atomic>

#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkLog.h"

namespace Corvex {

namespace {
std::atomic<uint32_t> g_nextCallId{1};
} // namespace

CallManager::Call::Call(CallManager* manager) : m_manager(manager), m_callId(g_nextCallId++)
{
    if (m_manager != nullptr) m_manager->Register(this);
}

CallManager::Call::~Call()
{
    if (m_manager != nullptr) m_manager->Unregister(this);
}

void CallManager::Call::Start()
{
    m_startTime = static_cast<uint32_t>(GetTimeMS());
    m_state = kStarted;
}

void CallManager::Call::Complete(int32_t kind, int32_t value)
{
    if (kind == kCompleteSucceeded) {
        m_state = kCompleted;
        return;
    }
    m_state = kFailed;
    if (kind == kCompleteFailed || kind == kCompleteHttpStatus) m_result.resultCode = value;
}

void CallManager::Call::Cancel()
{
    Complete(kCompleteFailed, kResultCancelled);
}

uint32_t CallManager::Call::GetAgeMS() const
{
    return static_cast<uint32_t>(GetTimeMS()) - m_startTime;
}

CallManager::~CallManager()
{
    for (Call* call : m_calls) call->m_manager = nullptr;
    m_calls.clear();
}

void CallManager::Register(Call* call)
{
    if (call != nullptr) m_calls.push_back(call);
}

void CallManager::Unregister(Call* call)
{
    m_calls.remove(call);
}

CallManager::Call* CallManager::GetNextWaitingCall() const
{
    for (Call* call : m_calls) {
        if (call->IsWaiting()) return call;
    }
    return nullptr;
}

bool CallManager::GetOldestWaitingCall(NarrowString& name, uint32_t& milliseconds) const
{
    name.Clear();
    milliseconds = 0;
    const Call* oldest = nullptr;
    for (const Call* call : m_calls) {
        if (call->IsWaiting() && (oldest == nullptr || call->GetAgeMS() > milliseconds)) {
            oldest = call;
            milliseconds = call->GetAgeMS();
        }
    }
    if (oldest != nullptr) name = oldest->GetName();
    return oldest != nullptr;
}

CallManager::Call* CallManager::FindCall(uint32_t callId) const
{
    for (Call* call : m_calls) {
        if (call->GetCallID() == callId) return call;
    }
    return nullptr;
}

int32_t CallManager::CancelAllCalls()
{
    int32_t waiting = 0;
    for (const Call* call : m_calls) waiting += call->IsWaiting() ? 1 : 0;
    NetworkLog("CallManager - terminating all server calls in progress (%d in progress)", waiting);
    for (Call* call : m_calls) {
        if (call->IsWaiting()) call->Cancel();
    }
    return waiting;
}

} // namespace Corvex
