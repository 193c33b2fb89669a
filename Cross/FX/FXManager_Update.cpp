// FXManager: the frame's update (scheduling, update and kill passes) and the
// dynamics registry.
#include "Cross/FX/FXManager.h"

#include "Cross/FX/FXUsageRecorder.h"
#include "Engine/Debug/Debug.h"

#include <algorithm>
#include <cmath>

namespace {

// The object's position read as three loads of one float each. Its update
// has just written the transform in stores of the style's own widths (a
// pair of floats, say); a wider load that straddles two of them cannot take
// its value from the stores in flight and waits until both have reached the
// cache, which costs about as much as a small effect's whole update.
// Volatile keeps the compiler from joining the loads.
Math::Vector3f PositionOf(const FXManager::Object& object)
{
    const volatile float* row = object.GetTransform().m[3];
    return {row[0], row[1], row[2]};
}

} // namespace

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
    m_stats[Stat_Updated] = static_cast<uint32_t>(m_updateCount);
    m_stats[Stat_UpdatedMax] = std::max(m_stats[Stat_UpdatedMax], m_stats[Stat_Updated]);
    m_stats[Stat_Dead] = static_cast<uint32_t>(m_killList.size());
    m_stats[Stat_DeadMax] = std::max(m_stats[Stat_DeadMax], m_stats[Stat_Dead]);
    while (m_updateCount != 0) {
        const size_t before = m_entries.size();
        UpdatePass();
        // Objects made during the pass (particles, members) get their first
        // update in the same call, with their pre-advance time.
        // (An update that ended objects may have left the table shorter.)
        const size_t after = m_entries.size();
        UpdateRecord* const out = UpdateRoom(after > before ? after - before : 0);
        for (size_t i = before; i < after; ++i) {
            const Entry& entry = m_entries[i];
            out[m_updateCount++] = {entry.handle, static_cast<uint32_t>(i), entry.time};
        }
    }
    KillPass();
}

FXManager::UpdateRecord* FXManager::UpdateRoom(size_t more)
{
    // The records past the count are left from earlier steps and written
    // over: the list keeps its largest size, so that a step writes its
    // records without a check of room each.
    if (m_updateList.size() < m_updateCount + more) m_updateList.resize(m_updateCount + more);
    return m_updateList.data();
}

void FXManager::SchedulingPass(float seconds, size_t count)
{
    const size_t budget = count / 8;
    size_t offScreen = 0;
    // Read once: nothing the pass calls makes or ends objects or changes
    // the settings (and a store to an entry's flags could alias anything).
    const bool precacheAll = m_precacheAll;
    FXUsageRecorder* const usage = m_usage.get();
    Entry* const entries = m_entries.data();
    const size_t live = m_entries.size();
    UpdateRecord* const out = UpdateRoom(live);
    size_t due = 0;
    for (size_t at = 0; at < live; ++at) {
        Entry& entry = entries[at];
        const uint8_t flags = entry.flags;
        if ((flags & Flag_Finished) || (precacheAll && !IsShownAtDetail(entry.handle))) {
            m_killList.push_back(entry.handle);
            continue;
        }
        const float time = entry.time + seconds;
        const bool onScreen = (flags & (Flag_Visible | Flag_InView)) == (Flag_Visible | Flag_InView);
        if (!onScreen && !(flags & Flag_UpdateNow)) {
            if (time < 1.0f || offScreen > budget) {
                entry.time = time;
                continue;
            }
            ++offScreen;
        }
        const float given = onScreen ? seconds : time;
        out[due++] = {entry.handle, static_cast<uint32_t>(at), given};
        if (usage) usage->RecordUpdate(*entry.object, given);
        entry.flags = static_cast<uint8_t>(flags & ~Flag_UpdateNow);
        entry.time = 0.0f;
    }
    m_updateCount = due;
}

void FXManager::UpdatePass()
{
    // Objects are not ended while the manager updates, so an entry keeps
    // the place its record holds (the table may grow and move, the places
    // stay) and the update reads neither the slot nor the slot table.
    // Should an update end objects all the same (the count of ends tells),
    // each record's handle is confirmed at its place, and where the place
    // holds another object the slot tells where this one went (or that it
    // has gone).
    const uint64_t ends = m_ends;
    const auto place = [this](const UpdateRecord& record, uint32_t& at) {
        if (HoldsAt(at, record.handle)) return true;
        const Slot* slot = SlotOf(record.handle);
        if (!slot) return false;
        at = slot->index;
        return true;
    };
    // Nothing here adds records, so the count stays.
    const size_t count = m_updateCount;
    for (size_t i = 0; i < count; ++i) {
        const UpdateRecord record = m_updateList[i];
        uint32_t at = record.entry;
        if (m_ends != ends && !place(record, at)) continue;
        Object& object = *m_entries[at].object;
        if (Dynamics* dynamics = m_entries[at].dynamics.get()) {
            bool kill = false;
            if (dynamics->Step(object, record.seconds, kill)) {
                object.Stop();
                if (kill) object.Kill();
            }
        }
        const bool finished = object.Update(record.seconds);
        if (m_ends != ends && !place(record, at)) continue;
        Entry& entry = m_entries[at];
        if (finished) {
            entry.flags |= Flag_Finished;
            m_killList.push_back(record.handle);
        } else {
            entry.centre = PositionOf(object);
            entry.radius = object.GetCullRadius();
        }
    }
    m_updateCount = 0;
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
