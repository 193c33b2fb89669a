/*
 * Holds counted references to warehouse events and fires them on a sink. Each firing builds an
 * EventTrigger, which reads the event's parameters against the sink, and the sink is called only
 * if the trigger's tests pass. Firing by key looks in this list first and falls back to the event
 * file database, whose lists fire through Trigger and TriggerAt here. References are taken in
 * PushBack alone, and each is given back once, by RemoveAt or Clear.
 */
#include "Cross/RenderAnim/EventList.h"

#include "Cross/RenderAnim/EventFileDB.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Util/Inventory.h"
#include "math/Matrix43f.h"

#include <memory>
#include <string>
#include <utility>

namespace {

std::string EventText(const Inv::Resource* event, const char* text)
{
    std::string out = event->GetData() ? event->GetData()->GetName() : "";
    out += "\n\t";
    out += text ? text : "";
    return out;
}

} // namespace

EventList::~EventList()
{
    Clear();
}

// The references move along with the pointers, so no count changes. The source is emptied so that
// its destructor does not release them a second time.
EventList::EventList(EventList&& other) noexcept : m_events(std::move(other.m_events))
{
    other.m_events.clear();
}

EventList& EventList::operator=(EventList&& other) noexcept
{
    if (this != &other) {
        // This list's own references go back before the vector is overwritten, as nothing else
        // would release them.
        Clear();
        m_events = std::move(other.m_events);
        other.m_events.clear();
    }
    return *this;
}

const ra::EventData* EventList::GetEvent(int32_t index) const
{
    return GetItem(index)->GetDataAs<ra::EventData>();
}

int32_t EventList::Find(Dictionary::Key nameKey) const
{
    for (size_t i = 0; i < m_events.size(); ++i) {
        const ra::EventData* event = m_events[i]->GetDataAs<ra::EventData>();
        // Items without event data are passed over and still count towards the index, so the
        // result fits GetItem and RemoveAt.
        if (event && event->GetNameKey() == nameKey) return static_cast<int32_t>(i);
    }
    return -1;
}

void EventList::PushBack(Inv::Resource* event)
{
    if (!event) return;
    event->AddRef();
    m_events.push_back(event);
}

Inv::Resource* EventList::AddEvent(const char* name)
{
    if (!name || !*name || !Inv::Warehouse::IsSetup()) {
        dbTracef("EVENTS -- cannot add the event '%s'", name ? name : "");
        return nullptr;
    }
    Inv::Warehouse& warehouse = Inv::Warehouse::Instance();
    // Looked up first, so an event already registered keeps its parameters and is shared.
    Inv::Resource* event = warehouse.FindNamedResource(name, EventDataTypeInfo::Instance());
    if (!event) {
        auto data = std::make_unique<ra::EventData>();
        data->SetName(name);
        event = warehouse.AddResource(std::move(data), EventDataTypeInfo::Instance());
        if (!event) return nullptr; // refused and traced by the warehouse
    }
    PushBack(event);
    return event;
}

void EventList::RemoveAt(int32_t index)
{
    const auto it = m_events.begin() + index;
    Inv::Resource* event = *it;
    // The pointer leaves the list before its reference is released, so the list never holds an
    // event it no longer has a reference on.
    m_events.erase(it);
    event->Release();
}

void EventList::Clear()
{
    // The items are moved to a local first, so anything that looks at this list during the
    // releases finds it empty.
    std::vector<Inv::Resource*> events = std::move(m_events);
    m_events.clear();
    for (Inv::Resource* event : events) event->Release();
}

void EventList::TriggerByKey(Dictionary::Key key, ra::EventSink* sink, const char* text) const
{
    if (!sink) return;
    const int32_t index = Find(key);
    if (index < 0) {
        // The same key now names a file, and every event in it is a candidate, not just one. The
        // database fires by list and not by key, so the fallback goes one step only.
        if (EventFileDB* database = EventFileDB::Instance()) database->TriggerNamed(key, sink, text);
        return;
    }
    EventTrigger trigger;
    trigger.Init(sink, GetItem(index));
    // With the detail level at 1.0, an event whose "detail_level" is 2 stays silent, since 1.0 >=
    // 2 fails; one without the parameter counts as 0 and fires.
    if (trigger.GetDetail()) sink->OnEvent(trigger, text);
}

void EventList::TriggerByKeyAt(Dictionary::Key key, ra::EventSink* sink, CallbackList* callbacks,
                               const Math::Matrix43f& transform) const
{
    if (!sink) return;
    const int32_t index = Find(key);
    if (index < 0) {
        if (EventFileDB* database = EventFileDB::Instance()) database->TriggerAt(key, sink, callbacks, transform);
        return;
    }
    EventTrigger trigger;
    trigger.Init(sink, GetItem(index));
    // Only the translation is tested, as the centre of a sphere with the event's spawn radius;
    // rotation has no effect.
    if (trigger.GetDetail() && trigger.IsVisible(transform.GetTranslation())) sink->OnEventAt(trigger, callbacks, true);
}

void EventList::Trigger(ra::EventSink* sink, const char* text) const
{
    if (!sink) return;
    // A copy: a sink may change the list it is fired from. The triggers
    // hold each event while it fires.
    const std::vector<Inv::Resource*> fired = m_events;
    for (Inv::Resource* event : fired) {
        const std::string eventText = EventText(event, text);
        EventTrigger trigger;
        trigger.Init(sink, event);
        if (trigger.GetDetail()) sink->OnEvent(trigger, eventText.c_str());
    }
}

void EventList::TriggerAt(ra::EventSink* sink, CallbackList* callbacks, const Math::Matrix43f& transform) const
{
    if (!sink) return;
    const std::vector<Inv::Resource*> fired = m_events;
    for (Inv::Resource* event : fired) {
        EventTrigger trigger;
        trigger.Init(sink, event);
        // Tested per event, as each has its own radius and always-spawn flag, so one call may fire
        // just some of the list.
        if (trigger.GetDetail() && trigger.IsVisible(transform.GetTranslation()))
            sink->OnEventAt(trigger, callbacks, true);
    }
}
