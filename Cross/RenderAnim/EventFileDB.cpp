#include "Cross/RenderAnim/EventFileDB.h"

#include "Cross/RenderAnim/EventList.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Util/Inventory.h"

#include <memory>
#include <string>

namespace {

std::unique_ptr<EventFileDB>& TheDatabase()
{
    static std::unique_ptr<EventFileDB> database;
    return database;
}

void ReleaseAll(EventFileDB::EventList& events)
{
    for (Inv::Resource* event : events) event->Release();
    events.clear();
}

} // namespace

bool EventFileDB::Create()
{
    std::unique_ptr<EventFileDB>& database = TheDatabase();
    if (database) {
        dbTracef("EVENTS -- The event file database exists already");
        return false;
    }
    database = std::make_unique<EventFileDB>();
    return true;
}

void EventFileDB::Destroy()
{
    std::unique_ptr<EventFileDB>& database = TheDatabase();
    if (!database) return;
    // Emptied before it goes, so the events are released while the
    // database is still the instance.
    database->Clear();
    database.reset();
}

EventFileDB* EventFileDB::Instance()
{
    return TheDatabase().get();
}

void EventFileDB::SetDetailLevel(float level)
{
    if (EventFileDB* database = Instance()) database->m_detailLevel = level;
}

float EventFileDB::GetDetailLevel()
{
    const EventFileDB* database = Instance();
    return database ? database->m_detailLevel : kDefaultDetailLevel;
}

EventFileDB::~EventFileDB()
{
    Clear();
}

const EventFileDB::EventList* EventFileDB::Find(Dictionary::Key file) const
{
    const auto it = m_files.find(file);
    return it == m_files.end() ? nullptr : &it->second;
}

void EventFileDB::Store(Dictionary::Key file, const EventList& events)
{
    EventList& list = m_files[file];
    ReleaseAll(list);
    list.reserve(events.size());
    for (Inv::Resource* event : events) {
        if (!event) continue;
        event->AddRef();
        list.push_back(event);
    }
}

void EventFileDB::Clear()
{
    for (auto& [file, events] : m_files) ReleaseAll(events);
    m_files.clear();
}

void EventFileDB::Trigger(Dictionary::Key file, ra::EventSink* sink, const char* context) const
{
    const EventList* events = Find(file);
    if (!events || !sink) return;
    const char* name = NameFromKey(file);
    std::string text = name ? name : "";
    text += "\n\t";
    text += context ? context : "";
    ::EventList::Trigger(*events, sink, text.c_str());
}

void EventFileDB::TriggerAt(Dictionary::Key file, ra::EventSink* sink, const void* value,
                            const Math::Matrix43f& transform) const
{
    const EventList* events = Find(file);
    if (!events || !sink) return;
    ::EventList::TriggerAllAt(*events, sink, value, transform);
}
