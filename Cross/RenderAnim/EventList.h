#pragma once
// A list of animation events: counted references to the warehouse's
// ra::EventData resources. A render model keeps one for its own events; the
// event file database keeps one per event file.
//
// Firing (EventSink.h for the trigger's tests):
//   TriggerByKey    the list's event of that name key gets OnEvent with the
//                   caller's text; when the list has none, the event file of
//                   that key fires instead (EventFileDB::TriggerNamed).
//   TriggerByKeyAt  the same at a transform: OnEventAt (callbacks, forced)
//                   when the event is visible at the transform's
//                   translation; else EventFileDB::TriggerAt.
//   Trigger         every event of the list, OnEvent with the text
//                   "<event name>\n\t<text>".
//   TriggerAt       every event of the list visible at the transform.
// Each fires only events whose trigger has its detail flag set, and none
// without a sink. The list is copied before it fires, so a sink may change
// it.
//
// Ownership: the list holds a reference on every resource it keeps and
// releases it on removal. Indices must be in range (callers guarantee it).
// Main thread only.
#include "Cross/RenderAnim/EventData.h"
#include "Cross/RenderAnim/EventSink.h"
#include "Engine/Util/Dictionary.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Inv {
class Resource;
}
namespace Math {
struct Matrix43f;
}

class EventList {
public:
    EventList() = default;
    ~EventList();
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;
    EventList(EventList&& other) noexcept;
    EventList& operator=(EventList&& other) noexcept;

    int32_t GetCount() const { return static_cast<int32_t>(m_events.size()); }
    bool IsEmpty() const { return m_events.empty(); }
    Inv::Resource* GetItem(int32_t index) const { return m_events[static_cast<size_t>(index)]; }
    // The event of an item (null for a resource without data).
    const ra::EventData* GetEvent(int32_t index) const;

    // Index of the first event whose name key matches; -1 when none.
    int32_t Find(Dictionary::Key nameKey) const;
    // Appends the resource with a reference; null is ignored.
    void PushBack(Inv::Resource* event);
    // Makes an event of that name in the warehouse and appends it; an event
    // of that name held there already is appended instead (the first to
    // register a name wins). Null (traced) without a name or a warehouse.
    Inv::Resource* AddEvent(const char* name);
    void RemoveAt(int32_t index);
    void Clear();

    void TriggerByKey(Dictionary::Key key, ra::EventSink* sink, const char* text) const;
    void TriggerByKeyAt(Dictionary::Key key, ra::EventSink* sink, CallbackList* callbacks,
                        const Math::Matrix43f& transform) const;
    void Trigger(ra::EventSink* sink, const char* text) const;
    void TriggerAt(ra::EventSink* sink, CallbackList* callbacks, const Math::Matrix43f& transform) const;

private:
    std::vector<Inv::Resource*> m_events;
};
