#pragma once
// Animation events of a model: the event resources ("EventData" in the
// warehouse), the sinks that act on them, and the model's list of events
// with its triggers.
//
// An event fires on a sink through an EventInstance made on the stack from
// (sink, event holder): it keeps the holder referenced while it lives,
// decides whether the event fires at all at the program's event detail
// level (EventFileDB::GetDetailLevel: an event fires when its own level is
// not above it), and whether a position is acceptable (events that always
// accept, else the program-wide position test; none installed = accept).
//
// Events a model's list lacks are asked of the event file database, which
// fires the events of the file named by the key (only what it has cached).
//
// Ownership: EventList holds a reference on every holder it keeps and
// releases it on removal. Indices must be in range (callers guarantee it).
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Util/Inventory.h"
#include "math/Matrix43f.h"
#include "math/Vector3f.h"

namespace ra {

class EventSink;

// One animation event: a named resource with the properties the triggers
// read. The event file and model readers fill the rest of it.
class EventData : public Inv::NamedResource {
public:
    EventData() = default;
    ~EventData() override;

    void SetName(const char* name) override;
    // KeyFromName of the name (the default key before one is set).
    uint32_t GetNameKey() const { return m_nameKey; }

    // The event detail level it needs (0 fires at every level).
    float GetDetailLevel() const { return m_detailLevel; }
    void SetDetailLevel(float level) { m_detailLevel = level; }
    // Accept every position without asking the position test.
    bool GetAlwaysAccept() const { return m_alwaysAccept; }
    void SetAlwaysAccept(bool on) { m_alwaysAccept = on; }

private:
    uint32_t m_nameKey = 1;
    float m_detailLevel = 0.0f;
    bool m_alwaysAccept = false;
};

class EventInstance {
public:
    // The program-wide test of an event position (e.g. "near the view");
    // null accepts every position.
    using PositionTest = bool (*)(const Math::Vector3f& position);
    static void SetPositionTest(PositionTest test);
    static PositionTest GetPositionTest();

    // The holder must hold an EventData.
    EventInstance(EventSink* sink, Inv::Resource* event);
    ~EventInstance();
    EventInstance(const EventInstance&) = delete;
    EventInstance& operator=(const EventInstance&) = delete;

    EventSink* GetSink() const { return m_sink; }
    const EventData& GetEvent() const { return *m_event->GetDataAs<EventData>(); }
    Inv::Resource* GetHolder() const { return m_event; }
    bool IsValid() const { return m_valid; }
    bool AcceptsPosition(const Math::Vector3f& position) const;

private:
    EventSink* m_sink;
    Inv::Resource* m_event;
    bool m_valid = false;
    bool m_alwaysAccept = false;
};

// What events act on: effects, sounds, the simulation visuals. The value of
// OnEvent is the trigger's own (EventList::Trigger passes the event's text,
// a const char*); the target of OnEventAt likewise.
class EventSink {
public:
    virtual ~EventSink();
    virtual void OnEvent(EventInstance& instance, const void* value) = 0;
    virtual void OnEventAt(EventInstance& instance, const void* target, bool flag) = 0;
};

} // namespace ra

// The warehouse type "EventData": named with the warehouse's usual form,
// registered by the readers (never loaded by name), no substitute.
class EventDataTypeInfo final : public Inv::ResourceTypeInfo {
public:
    static const EventDataTypeInfo& Instance();
    const char* GetTypeName() const override;
    ~EventDataTypeInfo() override;
};

class EventList {
public:
    EventList() = default;
    ~EventList();
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;

    int32_t GetCount() const { return static_cast<int32_t>(m_events.size()); }
    Inv::Resource* GetItem(int32_t index) const { return m_events[static_cast<size_t>(index)]; }
    // Index of the first event whose name has the key; -1 when none.
    int32_t FindEvent(uint32_t nameKey) const;
    // Appends the holder with a reference; null is ignored.
    void PushBack(Inv::Resource* event);
    // Makes an empty event of that name, registers it in the warehouse and
    // appends it; an event of that name held there already is appended
    // instead. The new index, or -1 (traced) without a name or warehouse.
    int32_t AddNew(const char* name);
    void RemoveAt(int32_t index);
    void Clear();

    // Fires the event of the key on the sink (the database's event file of
    // that name when the list has none). Nothing without a sink.
    void TriggerEvent(uint32_t nameKey, ra::EventSink* sink, const void* value) const;
    // The same at a place: fires only when the event accepts the
    // transform's position.
    void TriggerEventAt(uint32_t nameKey, ra::EventSink* sink, const void* target,
                        const Math::Matrix43f& transform) const;
    // Every event the position is acceptable for.
    void TriggerAllAt(ra::EventSink* sink, const void* value, const Math::Matrix43f& transform) const;
    // Every valid event, with the text "<event name>\n\t<context>".
    void Trigger(ra::EventSink* sink, const char* context) const;

    // The same triggers over any list of event holders (the event file
    // database keeps plain lists).
    static void TriggerAllAt(const std::vector<Inv::Resource*>& events, ra::EventSink* sink, const void* value,
                             const Math::Matrix43f& transform);
    static void Trigger(const std::vector<Inv::Resource*>& events, ra::EventSink* sink, const char* context);

private:
    std::vector<Inv::Resource*> m_events;
};
