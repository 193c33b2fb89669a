/*
 * Keeps one cached event list per event file and fires those lists on a sink. A trigger call goes
 * through GetOrLoad, which reads the file on the first request and answers from the map
 * afterwards, then hands over to the EventList. Create must come before Instance gives anything
 * but null, and Destroy ends that span.
 */
#include "Cross/RenderAnim/EventFileDB.h"

#include "Cross/RenderAnim/EventFile.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Util/Inventory.h"

#include <memory>
#include <string>

namespace {

// The holder is built on the first call, so it does not depend on the order in which other globals
// are constructed.
std::unique_ptr<EventFileDB>& TheEventFileDB()
{
    static std::unique_ptr<EventFileDB> database;
    return database;
}

} // namespace

bool EventFileDB::Create()
{
    std::unique_ptr<EventFileDB>& database = TheEventFileDB();
    if (database) {
        dbTracef("EVENTS -- The event file database exists already");
        return false;
    }
    database = std::make_unique<EventFileDB>();
    return true;
}

void EventFileDB::Destroy()
{
    std::unique_ptr<EventFileDB>& database = TheEventFileDB();
    if (!database) return;
    // Emptied before it goes, so the events are released while the
    // database is still the instance.
    database->Clear();
    database.reset();
}

EventFileDB* EventFileDB::Instance()
{
    return TheEventFileDB().get();
}

EventFileDB::EventFileDB() = default;

EventFileDB::~EventFileDB()
{
    Clear();
}

const EventList* EventFileDB::Find(Dictionary::Key file) const
{
    const auto it = m_files.find(file);
    return it == m_files.end() ? nullptr : &it->second;
}

const EventList& EventFileDB::GetOrLoad(Dictionary::Key file, const char* context)
{
    const auto found = m_files.find(file);
    if (found != m_files.end()) return found->second;
    // Cached before loading, so a file that fails is not tried (and
    // reported) again.
    EventList& events = m_files[file];
    // Without a name or a warehouse the list just inserted is returned empty, and later requests
    // get that same entry. Map references survive further insertions, so the result holds until
    // Clear.
    const char* name = NameFromKey(file);
    if (!name || !Inv::Warehouse::IsSetup()) return events;
    Inv::Warehouse& warehouse = Inv::Warehouse::Instance();
    warehouse.PushFrame("EventFileDatabase");
    warehouse.PushFrame(name);
    // Broken data is caught inside the loader, so control reaches the two pops that balance the
    // pushes.
    LoadEventFile(name, context, events);
    warehouse.PopFrame();
    warehouse.PopFrame();
    return events;
}

void EventFileDB::Clear()
{
    m_files.clear(); // each list releases its events
}

// For file "art/events/step" and text "walk" the list receives "art/events/step\n\twalk", and
// EventList::Trigger puts each event's own name in front of that.
void EventFileDB::TriggerNamed(Dictionary::Key file, ra::EventSink* sink, const char* text)
{
    if (!sink) return;
    const EventList& events = GetOrLoad(file, text);
    const char* name = NameFromKey(file);
    std::string fileText = name ? name : "";
    fileText += "\n\t";
    fileText += text ? text : "";
    events.Trigger(sink, fileText.c_str());
}

void EventFileDB::TriggerAt(Dictionary::Key file, ra::EventSink* sink, CallbackList* callbacks,
                            const Math::Matrix43f& transform)
{
    if (!sink) return;
    GetOrLoad(file, "EVENT TRIGGER").TriggerAt(sink, callbacks, transform);
}
