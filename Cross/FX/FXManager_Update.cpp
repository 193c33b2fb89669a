// FXManager: the frame's update (scheduling, update and kill passes) and the
// dynamics registry.
#include "Cross/FX/FXManager.h"

#include "Cross/FX/FXUsageRecorder.h"
#include "Engine/Debug/Debug.h"

#include <algorithm>
#include <cmath>

void FXManager::RegisterDynamics(std::shared_ptr<Dynamics> prototype, int32_t id)
{
    m_dynamics[id] = std::move(prototype);
}

FXManager::Dynamics* FXManager::GetDynamics(int32_t id) const
{
    auto found = m_dynamics.find(id);
    return found == m_dynamics.end() ? nullptr : found->second.get();
}

void FXManager::Update(float seconds)
{
    // A time that is not a finite, non-negative number would poison every
    // effect's clock; it is refused like a negative one.
    if (!(seconds >= 0.0f) || !std::isfinite(seconds)) {
        dbTracef("FX -- FX manager was passed a negative elapsed time! Possibly bad hardware (QPC)? Ignoring update. "
                 "Value: %f\n",
                 static_cast<double>(seconds));
        return;
    }
    if (seconds > m_maxTimeStep) seconds = m_maxTimeStep;
    while (seconds > kSplitStep) {
        UpdateStep(kSplitStep);
        seconds = seconds - kSplitStep;
    }
    UpdateStep(seconds);
}

void FXManager::UpdateStep(float seconds)
{
    SchedulingPass(seconds, m_entries.size());
    m_stats[Stat_Updated] = static_cast<uint32_t>(m_updateList.size());
    m_stats[Stat_UpdatedMax] = std::max(m_stats[Stat_UpdatedMax], m_stats[Stat_Updated]);
    m_stats[Stat_Dead] = static_cast<uint32_t>(m_killList.size());
    m_stats[Stat_DeadMax] = std::max(m_stats[Stat_DeadMax], m_stats[Stat_Dead]);
    while (!m_updateList.empty()) {
        const size_t before = m_entries.size();
        UpdatePass();
        // Objects made during the pass (particles, members) get their first
        // update in the same call, with their pre-advance time.
        for (size_t i = before; i < m_entries.size(); ++i) {
            const Entry& entry = m_entries[i];
            m_updateList.push_back({entry.handle, entry.dynamics.get(), entry.time});
        }
    }
    KillPass();
}

void FXManager::SchedulingPass(float seconds, size_t count)
{
    const size_t budget = count / 8;
    size_t offScreen = 0;
    for (Entry& entry : m_entries) {
        if ((entry.flags & Flag_Finished) || (m_precacheAll && !IsShownAtDetail(entry.handle))) {
            m_killList.push_back(entry.handle);
            continue;
        }
        entry.time += seconds;
        const bool onScreen = (entry.flags & (Flag_Visible | Flag_InView)) == (Flag_Visible | Flag_InView);
        if (!onScreen && !(entry.flags & Flag_UpdateNow)) {
            if (entry.time < 1.0f || offScreen > budget) continue;
            ++offScreen;
        }
        const float given = onScreen ? seconds : entry.time;
        m_updateList.push_back({entry.handle, entry.dynamics.get(), given});
        if (m_usage) m_usage->RecordUpdate(*m_slots[entry.handle.Index()]->object, given);
        entry.flags &= static_cast<uint8_t>(~Flag_UpdateNow);
        entry.time = 0.0f;
    }
}

void FXManager::UpdatePass()
{
    // Indexing, not iterators: nothing here appends to the list, but the
    // object table may grow under it.
    for (size_t i = 0; i < m_updateList.size(); ++i) {
        const UpdateRecord record = m_updateList[i];
        Slot* slot = SlotOf(record.handle);
        if (!slot) continue;
        Object& object = *slot->object;
        if (record.dynamics) {
            bool kill = false;
            if (record.dynamics->Step(object, record.seconds, kill)) {
                object.Stop();
                if (kill) object.Kill();
            }
        }
        const bool finished = object.Update(record.seconds);
        // The update may have created objects (the table may have moved):
        // the entry is found again through the slot, which stays put.
        Entry& entry = m_entries[slot->index];
        if (finished) {
            entry.flags |= Flag_Finished;
            m_killList.push_back(record.handle);
        } else {
            entry.centre = object.GetTransform().Row(3);
            entry.radius = object.GetCullRadius();
        }
    }
    m_updateList.clear();
}

void FXManager::KillPass()
{
    for (const FXHandle handle : m_killList) {
        const Slot* slot = SlotOf(handle);
        if (slot && slot->firstChild == kNone) DestroyObject(handle);
    }
    m_killList.clear();
}

float FXDragFactor(float retention, float seconds)
{
    const float u = std::clamp(seconds / 0.1f, 0.0f, 1.0f);
    const float factor = 1.0f - (1.0f - retention) * u;
    return factor < 0.0f ? 0.0f : factor;
}
