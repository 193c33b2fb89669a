#pragma once
// Corvex::DelayEventAsync<E>: a job that holds a finished event E and
// hands it to the manager's dispatcher on the first run on which IsReady
// passes. A waiting job does not wait for ever: once `maxWaitMs` has passed
// since it was made, the event goes out as it is, so a condition that never
// comes true cannot keep the event (and the job) for the client's life.
//
// Main thread only (the manager's main driver).
#include <cstdint>

#include "corvex/internal/core/AsyncJob.h"
#include "corvex/internal/core/EventDispatcher.h"
#include "corvex/internal/core/NetworkClock.h"
#include "corvex/internal/core/NetworkLog.h"
#include "corvex/internal/core/NetworkManager.h"

namespace Corvex {

template <typename E>
class DelayEventAsync : public AsyncJob {
public:
    // The longest a delayed event waits unless its maker says otherwise.
    static constexpr uint64_t kDefaultMaxWaitMs = 60'000;

    DelayEventAsync(const char* name, const E& event, uint64_t maxWaitMs = kDefaultMaxWaitMs)
        : AsyncJob(name), m_event(event), m_startMs(GetTimeMS()), m_maxWaitMs(maxWaitMs)
    {}
    ~DelayEventAsync() override = default;

    bool Run() override
    {
        if (!IsReady()) {
            const uint64_t waited = GetTimeMS() - m_startMs;
            if (waited < m_maxWaitMs) return true;
            NetworkLog("%s - not ready after %u ms, dispatching as it is", GetName().c_str(),
                       static_cast<uint32_t>(waited));
        }
        if (NetworkManager* manager = NetworkManager::Instance()) manager->GetEventDispatcher().Dispatch(m_event);
        return false;
    }

    const E& GetEvent() const { return m_event; }

protected:
    virtual bool IsReady() { return true; }

    E m_event;

private:
    uint64_t m_startMs;
    uint64_t m_maxWaitMs;
};

} // namespace Corvex
