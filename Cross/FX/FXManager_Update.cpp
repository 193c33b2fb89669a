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
    // Places hold still from here until the last update of the step, so
    // that the records need no handles; an object ended meanwhile leaves its
    // entry behind until then.
    m_updating = true;
    while (m_updateCount != 0) {
        const size_t before = m_entries.size();
        UpdatePass();
        // Objects made during the pass (particles, members) get their first
        // update in the same call, with their pre-advance time.
        const size_t after = m_entries.size();
        UpdateRecord* const out = UpdateRoom(after - before);
        for (size_t i = before; i < after; ++i) out[m_updateCount++] = {static_cast<uint32_t>(i), m_entries[i].time};
    }
    m_updating = false;
    if (m_goneEntries != 0) RemoveGoneEntries();
    KillPass();
}

void FXManager::RemoveGoneEntries()
{
    // In table order, each as an end outside the update would have taken
    // it out: the table's last entry fills its place.
    for (size_t at = 0; at < m_entries.size();) {
        if (!(m_entries[at].flags & Flag_Gone)) {
            ++at;
            continue;
        }
        if (at + 1 != m_entries.size()) m_entries[at] = std::move(m_entries.back());
        m_entries.pop_back();
        // The entry that moved in is looked at again: it may be gone too.
        if (at < m_entries.size() && !(m_entries[at].flags & Flag_Gone))
            m_slots[m_entries[at].handle.Index()]->index = static_cast<uint32_t>(at);
    }
    m_goneEntries = 0;
    m_stats[Stat_Objects] = static_cast<uint32_t>(m_entries.size());
}

FXManager::UpdateRecord* FXManager::UpdateRoom(size_t more)
{
    // The records past the count are left from earlier steps and written
    // over: the list keeps its largest size, so that a step writes its
    // records without a check of room each.
    if (m_updateList.size() < m_updateCount + more) m_updateList.resize(m_updateCount + more);
    return m_updateList.data();
}

// The two passes' loops run for every effect every frame: each pass starts
// a cache line of its own, so that where its loop falls in the code (and
// how the front end fetches it) does not shift whenever code before it
// changes.
[[gnu::aligned(64)]] void FXManager::SchedulingPass(float seconds, size_t count)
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
        out[due++] = {static_cast<uint32_t>(at), given};
        if (usage) usage->RecordUpdate(*entry.object, given);
        entry.flags = static_cast<uint8_t>(flags & ~Flag_UpdateNow);
        entry.time = 0.0f;
    }
    m_updateCount = due;
}

[[gnu::aligned(64)]] void FXManager::UpdatePass()
{
    // The update reads neither the slot nor the slot table: a record holds
    // its entry's place, which stays while the manager updates (the table
    // may grow and move, the places stay). An object ended before its turn
    // has left its entry without an object.
    const size_t count = m_updateCount; // nothing here adds records
    for (size_t i = 0; i < count; ++i) {
        const UpdateRecord record = m_updateList[i];
        Object* const object = m_entries[record.entry].object;
        if (!object) continue;
        if (Dynamics* dynamics = m_entries[record.entry].dynamics.get()) {
            bool kill = false;
            if (dynamics->Step(*object, record.seconds, kill)) {
                object->Stop();
                if (kill) object->Kill();
            }
        }
        const bool finished = object->Update(record.seconds);
        // The update may have created objects (the table may have moved),
        // or ended this one.
        Entry& entry = m_entries[record.entry];
        if (!entry.object) continue;
        if (finished) {
            entry.flags |= Flag_Finished;
            m_killList.push_back(entry.handle);
        } else {
            entry.centre = PositionOf(*object);
            entry.radius = object->GetCullRadius();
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
