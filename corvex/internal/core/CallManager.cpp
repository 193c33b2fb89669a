/*
 * Tracks the live server calls in a list and moves each one through its states. A call adds itself
 * on construction and removes itself on destruction, so the list holds plain pointers and deletes
 * nothing. Whichever of manager and call goes first, the back pointer m_owner is what keeps the
 * other from reaching a dead object.
 */
#include "corvex/internal/core/CallManager.h"

#include <atomic>

#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/WorldwideAsyncJob.h"

namespace Corvex {

namespace {
// Shared by the calls of all managers, so a number is not repeated until the 32-bit counter wraps.
std::atomic<uint32_t> g_nextCallId{1};
} // namespace

CallManager::Call::Call(CallManager* owner) : m_owner(owner), m_callId(g_nextCallId++)
{
    if (m_owner != nullptr) m_owner->Register(this);
}

CallManager::Call::~Call()
{
    if (m_owner != nullptr) m_owner->Unregister(this);
}

void CallManager::Call::Reset()
{
    m_state = kIdle;
    m_result.Reset();
}

bool CallManager::Call::Cancel()
{
    SetResult(kResultKindCode, kResultCancelled);
    return true;
}

void CallManager::Call::SetResult(int32_t kind, int32_t code)
{
    // A reply leaves the stored result code alone. Kind 2 finishes the call but also keeps the
    // code, which is -1 after a Reset.
    if (kind == kResultKindReplied) {
        m_state = kReplied;
        return;
    }
    m_state = kFinished;
    if (kind == kResultKindCode) m_result.resultCode = code;
}

uint32_t CallManager::Call::GetAgeMS() const
{
    // Unsigned subtraction survives the wrap: a start of 0xFFFFFFF0 and a time of 0x10 give 32
    // milliseconds.
    return static_cast<uint32_t>(GetTimeMS()) - m_startTime;
}

CallManager::~CallManager()
{
    // A call that outlives the manager would otherwise unregister from a destroyed list.
    for (Call* call : m_calls) call->m_owner = nullptr;
    m_calls.clear();
}

void CallManager::Register(Call* call)
{
    if (call != nullptr) m_calls.push_back(call);
}

void CallManager::Unregister(Call* call)
{
    // The first entry that points to it.
    for (auto it = m_calls.begin(); it != m_calls.end(); ++it) {
        if (*it == call) {
            m_calls.erase(it);
            return;
        }
    }
}

void CallManager::TerminateAllCalls()
{
    NetworkLog("CallManager - terminating all server calls in progress (%d in progress)",
               static_cast<int>(m_calls.size()));
    // Cancel never unregisters, so the list stays as it is while we walk it.
    for (Call* call : m_calls) {
        if (call->IsPending()) call->Cancel();
    }
}

void CallManager::GetLongestPendingCall(NarrowString& name, uint32_t& milliseconds) const
{
    name.Clear();
    milliseconds = 0;
    const Call* longest = nullptr;
    for (const Call* call : m_calls) {
        if (!call->IsPending()) continue;
        const uint32_t age = call->GetAgeMS();
        // The null test lets a call of age 0 be chosen. On equal ages the earlier registered call
        // wins.
        if (longest == nullptr || age > milliseconds) {
            longest = call;
            milliseconds = age;
        }
    }
    if (longest != nullptr) name = longest->GetName();
}

CallManager::Call* CallManager::FirstPendingCall() const
{
    for (Call* call : m_calls) {
        if (call->IsPending()) return call;
    }
    return nullptr;
}

bool CallManager::Contains(const Call* call) const
{
    for (const Call* listed : m_calls) {
        if (listed == call) return true;
    }
    return false;
}

WorldwideCallContext* WorldwideCallManager::GetNextPendingCall() const
{
    // Only the first pending call is looked at: if it is of another type the result is null, even
    // when a later one would match.
    return dynamic_cast<WorldwideCallContext*>(FirstPendingCall());
}

bool WorldwideCallManager::HasCall(const WorldwideCallContext* context) const
{
    return Contains(context);
}

} // namespace Corvex
