#include "Engine/Sim/ZarvEventSystem.h"

#include <utility>

ZarvEventSystem::~ZarvEventSystem()
{
    DestroyAllWaits();
}

void ZarvEventSystem::AddWaitObject(WaitObject* wait)
{
    if (wait != nullptr) m_waits.emplace_back(wait);
}

size_t ZarvEventSystem::Poll()
{
    if (m_waits.empty()) return 0; // the usual frame
    // A wait's IsDone may add waits of its own: those are kept for the next
    // poll and not asked now.
    std::vector<std::unique_ptr<WaitObject>> polled = std::move(m_waits);
    m_waits.clear();
    std::vector<std::unique_ptr<WaitObject>> pending;
    pending.reserve(polled.size());
    for (std::unique_ptr<WaitObject>& wait : polled) {
        if (!wait->IsDone())
            pending.push_back(std::move(wait));
        else
            wait.reset();
    }
    for (std::unique_ptr<WaitObject>& added : m_waits) pending.push_back(std::move(added));
    m_waits = std::move(pending);
    return m_waits.size();
}

void ZarvEventSystem::CancelAllWaits()
{
    std::vector<std::unique_ptr<WaitObject>> cancelled = std::move(m_waits);
    m_waits.clear();
    for (std::unique_ptr<WaitObject>& wait : cancelled) {
        wait->Cancel();
        wait.reset();
    }
}

void ZarvEventSystem::DestroyAllWaits()
{
    std::vector<std::unique_ptr<WaitObject>> destroyed = std::move(m_waits);
    m_waits.clear();
    destroyed.clear();
}
