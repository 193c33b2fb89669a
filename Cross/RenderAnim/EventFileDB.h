#pragma once
// The event file database: the animation event files (".events") asked for
// so far, each by the dictionary key of its name, as event lists; and the
// program's event settings (the detail level and camera volume of
// EventSink.h).
//
// One database, made by the device start-up step "Event File DB" (Create)
// and taken down by its unload (Destroy); Instance is null outside that
// span. A file is read on its first request and its list stays cached
// until Destroy whether or not it loaded, so a missing file is tried, and
// reported, once.
//
// Main thread only.
#include "Cross/RenderAnim/EventList.h"
#include "Engine/Util/Dictionary.h"
#include "math/Frustum.h"

#include <cstddef>
#include <map>

namespace Math {
struct Matrix43f;
}

class EventFileDB {
public:
    static constexpr float kDefaultDetailLevel = 2.0f;

    // Makes the global, empty database. False (trace line) when one exists
    // already; that one is kept.
    static bool Create();
    // Releases every cached event and deletes the database; nothing when
    // there is none.
    static void Destroy();
    static EventFileDB* Instance();

    EventFileDB();
    ~EventFileDB();
    EventFileDB(const EventFileDB&) = delete;
    EventFileDB& operator=(const EventFileDB&) = delete;

    size_t GetFileCount() const { return m_files.size(); }
    // The cached list of a file, null when the file was never asked for.
    const EventList* Find(Dictionary::Key file) const;
    // The cached list of the file; on its first request the file
    // NameFromKey(file) is loaded (LoadEventFile with the context text)
    // under the warehouse frames "EventFileDatabase" and the file name.
    const EventList& GetOrLoad(Dictionary::Key file, const char* context);
    // Drops every list, releasing its references.
    void Clear();

    // Fires every event of the file on the sink (EventList::Trigger) with
    // the text "<file name>\n\t<text>".
    void TriggerNamed(Dictionary::Key file, ra::EventSink* sink, const char* text);
    // Every event of the file visible at the transform (EventList::TriggerAt),
    // loading the file with the context "EVENT TRIGGER".
    void TriggerAt(Dictionary::Key file, ra::EventSink* sink, CallbackList* callbacks,
                   const Math::Matrix43f& transform);

    // The settings (SetEventDetailLevel / SetEventCameraVolume forward here).
    void SetDetailLevel(float level) { m_detailLevel = level; }
    float GetDetailLevel() const { return m_detailLevel; }
    void SetCameraVolume(const Frustum& volume) { m_cameraVolume = volume; }
    const Frustum& GetCameraVolume() const { return m_cameraVolume; }

private:
    std::map<Dictionary::Key, EventList> m_files;
    float m_detailLevel = kDefaultDetailLevel;
    // All planes zero until set: every sphere is in front of them.
    Frustum m_cameraVolume;
};
