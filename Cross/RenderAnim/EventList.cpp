#include "Cross/RenderAnim/EventList.h"

#include "Cross/RenderAnim/EventFileDB.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Util/Dictionary.h"

#include <string>
#include <utility>

namespace ra {

namespace {

EventInstance::PositionTest s_positionTest = nullptr;

} // namespace

EventData::~EventData() = default;

void EventData::SetName(const char* name)
{
    m_nameKey = name ? KeyFromName(name).value : Dictionary::Key::kDefault;
    Inv::NamedResource::SetName(name);
}

void EventInstance::SetPositionTest(PositionTest test)
{
    s_positionTest = test;
}

EventInstance::PositionTest EventInstance::GetPositionTest()
{
    return s_positionTest;
}

EventInstance::EventInstance(EventSink* sink, Inv::Resource* event) : m_sink(sink), m_event(event)
{
    m_event->AddRef();
    const EventData& data = GetEvent();
    m_valid = data.GetDetailLevel() <= EventFileDB::GetDetailLevel();
    m_alwaysAccept = data.GetAlwaysAccept();
}

EventInstance::~EventInstance()
{
    m_event->Release();
}

bool EventInstance::AcceptsPosition(const Math::Vector3f& position) const
{
    return m_alwaysAccept || s_positionTest == nullptr || s_positionTest(position);
}

EventSink::~EventSink() = default;

} // namespace ra

const EventDataTypeInfo& EventDataTypeInfo::Instance()
{
    static const EventDataTypeInfo type;
    return type;
}

const char* EventDataTypeInfo::GetTypeName() const
{
    return "EventData";
}

EventDataTypeInfo::~EventDataTypeInfo() = default;

EventList::~EventList()
{
    Clear();
}

int32_t EventList::FindEvent(uint32_t nameKey) const
{
    for (size_t i = 0; i < m_events.size(); ++i) {
        const Inv::Resource* event = m_events[i];
        if (event->GetData() && event->GetDataAs<ra::EventData>()->GetNameKey() == nameKey)
            return static_cast<int32_t>(i);
    }
    return -1;
}

void EventList::PushBack(Inv::Resource* event)
{
    if (!event) return;
    event->AddRef();
    m_events.push_back(event);
}

int32_t EventList::AddNew(const char* name)
{
    if (!name || !*name || !Inv::Warehouse::IsSetup()) {
        dbTracef("EVENTS -- cannot add the event '%s'", name ? name : "");
        return -1;
    }
    Inv::Warehouse& warehouse = Inv::Warehouse::Instance();
    Inv::Resource* event = warehouse.FindNamedResource(name, EventDataTypeInfo::Instance());
    if (!event) {
        auto data = std::make_unique<ra::EventData>();
        data->SetName(name);
        event = warehouse.AddResource(std::move(data), EventDataTypeInfo::Instance());
        if (!event) return -1; // refused and traced by the warehouse
    }
    PushBack(event);
    return GetCount() - 1;
}

void EventList::RemoveAt(int32_t index)
{
    const auto it = m_events.begin() + index;
    Inv::Resource* event = *it;
    m_events.erase(it);
    event->Release();
}

void EventList::Clear()
{
    std::vector<Inv::Resource*> events = std::move(m_events);
    m_events.clear();
    for (Inv::Resource* event : events) event->Release();
}

void EventList::TriggerEvent(uint32_t nameKey, ra::EventSink* sink, const void* value) const
{
    if (!sink) return;
    const int32_t index = FindEvent(nameKey);
    if (index < 0) {
        if (EventFileDB* database = EventFileDB::Instance())
            database->Trigger(Dictionary::Key(nameKey), sink, "EVENT TRIGGER");
        return;
    }
    ra::EventInstance instance(sink, GetItem(index));
    if (instance.IsValid()) sink->OnEvent(instance, value);
}

void EventList::TriggerEventAt(uint32_t nameKey, ra::EventSink* sink, const void* target,
                               const Math::Matrix43f& transform) const
{
    if (!sink) return;
    const int32_t index = FindEvent(nameKey);
    if (index < 0) {
        if (EventFileDB* database = EventFileDB::Instance())
            database->TriggerAt(Dictionary::Key(nameKey), sink, target, transform);
        return;
    }
    ra::EventInstance instance(sink, GetItem(index));
    if (instance.IsValid() && instance.AcceptsPosition(transform.GetTranslation()))
        sink->OnEventAt(instance, target, true);
}

void EventList::TriggerAllAt(ra::EventSink* sink, const void* value, const Math::Matrix43f& transform) const
{
    TriggerAllAt(m_events, sink, value, transform);
}

void EventList::Trigger(ra::EventSink* sink, const char* context) const
{
    Trigger(m_events, sink, context);
}

void EventList::TriggerAllAt(const std::vector<Inv::Resource*>& events, ra::EventSink* sink, const void* value,
                             const Math::Matrix43f& transform)
{
    if (!sink) return;
    // A copy: a sink may change the list it is fired from.
    const std::vector<Inv::Resource*> fired = events;
    for (Inv::Resource* event : fired) {
        ra::EventInstance instance(sink, event);
        if (instance.IsValid() && instance.AcceptsPosition(transform.GetTranslation()))
            sink->OnEventAt(instance, value, true);
    }
}

void EventList::Trigger(const std::vector<Inv::Resource*>& events, ra::EventSink* sink, const char* context)
{
    if (!sink) return;
    const std::vector<Inv::Resource*> fired = events;
    for (Inv::Resource* event : fired) {
        std::string text = event->GetData() ? event->GetData()->GetName() : "";
        text += "\n\t";
        text += context ? context : "";
        ra::EventInstance instance(sink, event);
        if (instance.IsValid()) sink->OnEvent(instance, text.c_str());
    }
}
