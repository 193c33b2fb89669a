#pragma once
// The event file database: the animation event files (".events") loaded so
// far, each by the dictionary key of its name, as lists of counted
// references to the warehouse's event resources; and the detail level
// against which events are fired.
//
// One database, made by the device start-up step "Event File DB" (Create)
// and taken down by its unload (Destroy); Instance is null outside that
// span. Lists stay cached until then, so a file is read (and a missing one
// reported) once.
//
// Main thread only.
#include "Engine/Util/Dictionary.h"

#include <cstddef>
#include <map>
#include <vector>

namespace Inv {
class Resource;
}
namespace Math {
struct Matrix43f;
}
namespace ra {
class EventSink;
}

class EventFileDB {
public:
    // The events of one file: warehouse resources the list holds a
    // reference on.
    using EventList = std::vector<Inv::Resource*>;

    // Detail levels the start-up step sets (from "event_detail_level").
    static constexpr float kDefaultDetailLevel = 2.0f;

    // Makes the global, empty database. False (trace line) when one exists
    // already; that one is kept.
    static bool Create();
    // Releases every cached event and deletes the database; nothing when
    // there is none.
    static void Destroy();
    static EventFileDB* Instance();

    // The detail level events are fired against (0.0, 1.0 or 2.0 from the
    // settings). Kept by the database: setting it without one does
    // nothing, and reading it gives the default.
    static void SetDetailLevel(float level);
    static float GetDetailLevel();

    EventFileDB() = default;
    ~EventFileDB(); // releases the lists' references
    EventFileDB(const EventFileDB&) = delete;
    EventFileDB& operator=(const EventFileDB&) = delete;

    size_t GetFileCount() const { return m_files.size(); }
    // The cached list of a file, null when the file was never asked for.
    const EventList* Find(Dictionary::Key file) const;
    // Caches a file's events, taking a reference on each; a list cached
    // before for the file is released first. Null resources are skipped.
    void Store(Dictionary::Key file, const EventList& events);
    // Drops every list, releasing its references (the table is empty after).
    void Clear();

    // Fires the events of the file's cached list on the sink: every valid
    // event with the text "<file name>\n\t<context>". Nothing when the
    // file has no cached list or there is no sink.
    void Trigger(Dictionary::Key file, ra::EventSink* sink, const char* context) const;
    // Every event of the file's list that accepts the transform's position.
    void TriggerAt(Dictionary::Key file, ra::EventSink* sink, const void* value,
                   const Math::Matrix43f& transform) const;

private:
    std::map<Dictionary::Key, EventList> m_files;
    float m_detailLevel = kDefaultDetailLevel;
};
