#pragma once
// Receiving animation events.
//
// ra::EventSink is the base of every receiver (the render model's sink, the
// entity and terrain sinks of the simulation visuals). It keeps text
// variables by name key, set by the sink's owner; event parameters name
// them between percent signs ("%terraintype%").
//
// EventTrigger is made on the stack for each event and sink: Init takes a
// reference on the event and decides, from the event's own parameters
// (read with variable substitution),
//   detail        the event fires at the program's event detail level:
//                 level >= "detail_level" (absent = 0, fires everywhere);
//   always spawn  "fx_weather" is present (any value), or
//                 "spawn_outside_camera_view" parses to a non-zero number;
//   spawn radius  "spawn_radius", 1.0 when absent;
// and IsVisible tests a position against the program's event camera
// volume with that radius, unless the event always spawns. Numbers that do
// not parse count as 0.
//
// The firing paths (EventList.h, EventFileDB.h) call OnEvent for an event
// without a position and OnEventAt for one at a transform, each only when
// the trigger's detail flag is set (and, at a transform, when it is
// visible there).
//
// CallbackList: notification functions a play state hands to the sinks
// with OnEventAt. Codes: 0 show, 1 hide, 2 stop, 3 "still alive?"; a
// function that answers false leaves the list.
//
// The event detail level and the camera volume are kept by the event file
// database (EventFileDB.h); without one, setting them does nothing and
// they read as level 2 and a volume that holds every point.
//
// Main thread only.
#include "Engine/Util/Dictionary.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CallbackList;
class EventTrigger;
class Frustum;
namespace Inv {
class Resource;
}
namespace Math {
struct Vector3f;
}

namespace ra {

class EventData;

class EventSink {
public:
    // No variables.
    EventSink();
    // Frees every variable text.
    virtual ~EventSink();
    EventSink(const EventSink&) = delete;
    EventSink& operator=(const EventSink&) = delete;

    // An event delivered without a position; `text` names where it came
    // from ("<event>\n\t<file>\n\t<caller's text>").
    virtual void OnEvent(EventTrigger& trigger, const char* text) = 0;
    // An event fired at a transform. The callback list belongs to the play
    // state that fired it (may be null); forced is true from the event
    // lists.
    virtual void OnEventAt(EventTrigger& trigger, CallbackList* callbacks, bool forced) = 0;
    // Clears what an implementation keeps between calls.
    virtual void Reset() = 0;

    // Stores a copy of the text under the key (null stores the empty text),
    // replacing the previous one.
    void SetVariable(Dictionary::Key key, const char* text);
    // The text; null when the key is absent or its text is empty.
    const char* GetVariable(Dictionary::Key key) const;
    const char* GetVariableByName(const char* name) const;
    // The variable named by the first `length` characters of `text`; null
    // when length is above kMaxVariableName.
    const char* GetVariableBySubstring(const char* text, size_t length) const;

    size_t GetVariableCount() const { return m_variables.size(); }

    static constexpr size_t kMaxVariableName = 1023;

private:
    struct Variable {
        Dictionary::Key key;
        std::string text;
    };
    // Sorted by key (unsigned), one per key.
    std::vector<Variable> m_variables;
};

} // namespace ra

class EventTrigger {
public:
    // What ResolveParam found: tag 0 the event has no such parameter (text
    // null), 1 the text as stored, 2 the text with a sink variable
    // substituted.
    enum Tag : int32_t { Tag_Absent = 0, Tag_Stored = 1, Tag_Substituted = 2 };
    struct Param {
        const char* text = nullptr;
        Tag tag = Tag_Absent;
    };

    // Room for a substituted text, terminator included; longer results are
    // cut to fit.
    static constexpr size_t kSubstitutionSize = 1024;

    EventTrigger() = default;
    ~EventTrigger(); // releases the event
    EventTrigger(const EventTrigger&) = delete;
    EventTrigger& operator=(const EventTrigger&) = delete;

    // The sink may be null (nothing substitutes then); the resource must
    // hold a ra::EventData. Releases an event held from an earlier Init.
    void Init(ra::EventSink* sink, Inv::Resource* event);
    // Releases the event reference and forgets it.
    void Release();

    ra::EventSink* GetSink() const { return m_sink; }
    Inv::Resource* GetEventResource() const { return m_event; }
    // Null after Release.
    const ra::EventData* GetEvent() const;

    bool GetDetail() const { return m_detail; }
    bool GetAlwaysSpawn() const { return m_alwaysSpawn; }
    float GetSpawnRadius() const { return m_spawnRadius; }

    // Always spawn, or the sphere of the spawn radius at the position is not
    // wholly behind a plane of the event camera volume.
    bool IsVisible(const Math::Vector3f& position) const;

    // A substituted text lives in this trigger's buffer until the next
    // substitution: use it before resolving another parameter.
    Param ResolveParam(Dictionary::Key key);
    const char* GetParam(Dictionary::Key key) { return ResolveParam(key).text; }

private:
    ra::EventSink* m_sink = nullptr;
    Inv::Resource* m_event = nullptr; // referenced while held
    bool m_detail = false;
    bool m_alwaysSpawn = false;
    float m_spawnRadius = 1.0f;
    char m_substitution[kSubstitutionSize]; // written before it is read
};

class CallbackList {
public:
    using Function = std::function<bool(int32_t)>;

    enum Code : int32_t { Code_Show = 0, Code_Hide = 1, Code_Stop = 2, Code_IsAlive = 3 };

    // Appends a copy of the function; an empty function is not added.
    void Add(const Function& function);
    // Calls every function with the code; those that answer false leave the
    // list, their place taken by the last function (which is called next),
    // so the survivors' order is not kept. An empty function (none can be
    // added) is passed over rather than thrown on in the middle of a frame.
    void Remove(int32_t code);

    size_t GetCount() const { return m_functions.size(); }
    bool IsEmpty() const { return m_functions.empty(); }
    void Clear() { m_functions.clear(); }

private:
    std::vector<Function> m_functions;
};

// The program's event detail level (0.0, 1.0 or 2.0 from "event_detail_level")
// and camera volume (the planes are copied).
void SetEventDetailLevel(float level);
float GetEventDetailLevel();
void SetEventCameraVolume(const Frustum& volume);
