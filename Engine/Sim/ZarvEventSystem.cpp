#include "Engine/Sim/ZarvEventSystem.h"

#include <utility>

ZarvEventSystem::ZarvEventSystem() = default;

ZarvEventSystem::~ZarvEventSystem()
{
    DestroyAllWaits();
}

void ZarvEventSystem::AddWaitObject(WaitObject* wait)
{
    if (wait != nullptr) m_waits.emplace_back(wait);
}

void ZarvEventSystem::Update()
{
    // Taken out first: a wait may add waits while it is polled.
    std::vector<std::unique_ptr<WaitObject>> polled = std::move(m_waits);
    m_waits.clear();
    std::vector<std::unique_ptr<WaitObject>> pending;
    for (std::unique_ptr<WaitObject>& wait : polled) {
        if (!wait->IsDone()) pending.push_back(std::move(wait));
    }
    polled.clear(); // the waits that are done
    for (std::unique_ptr<WaitObject>& wait : m_waits) pending.push_back(std::move(wait));
    m_waits = std::move(pending);
}

void ZarvEventSystem::CancelAllWaits()
{
    std::vector<std::unique_ptr<WaitObject>> cancelled = std::move(m_waits);
    m_waits.clear();
    for (std::unique_ptr<WaitObject>& wait : cancelled) wait->Cancel();
}

void ZarvEventSystem::DestroyAllWaits()
{
    std::vector<std::unique_ptr<WaitObject>> destroyed = std::move(m_waits);
    m_waits.clear();
}
