#pragma once
// PlayList: the motions one model instance plays right now, each an
// AnimPlayState (owned, oldest first). The motion controller starts motions
// into it, asks them to exit, applies modifier values, steps the list once
// a frame and removes finished play states after telling the listener.
//
// Starting a motion: a random group plays one child chosen by weight. The
// new play state waits for the longest remaining exit delay of the states
// that are leaving (or cuts those delays when the motion ignores exit
// delays), and its transition-in time is the remaining fade-out of the
// newest state that fades out (or those fade-outs are cut when the motion
// ignores transitions).
//
// Event mode: 0 no events, 1 events, 2 events with their effects shown.
// The listener (the model instance) fires the motions' events; the list
// tells it when a play state starts, advances, stops and ends.
//
// Main thread only; no copies.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Cross/RenderAnim/AnimPlayState.h"
#include "Engine/Util/Dictionary.h"

class ActionSlot;
class CallbackList;
class DebugRenderProxy;
class Motion;
class VariableList;

class PlayList {
public:
    // Receives the list's notifications, with the play state's callback list.
    class EventState {
    public:
        virtual ~EventState() = default;
        virtual void OnMotionStart(const Motion& motion, CallbackList& callbacks) = 0;
        virtual void OnMotionAdvance(const Motion& motion, CallbackList& callbacks, float previousTime, float time) = 0;
        virtual void OnMotionStop(const Motion& motion, CallbackList& callbacks) = 0;
        virtual void OnMotionEnd(const Motion& motion, CallbackList& callbacks) = 0;
    };

    explicit PlayList(Dictionary::Key owner);
    // Clears (stopping every play state with the listener) and drops the listener.
    ~PlayList();
    PlayList(const PlayList&) = delete;
    PlayList& operator=(const PlayList&) = delete;

    Dictionary::Key GetOwnerKey() const { return m_owner; }

    // Appends a play state for the motion (null: -1, nothing added) and
    // returns its index (the old count).
    int32_t StartMotion(const Motion* motion, const ActionSlot* ownerAction);
    // The group's weighted choice of a child; null when none has anims.
    static const Motion* PickRandomChild(const Motion& group);

    // From the last play state down to start (-1 counts as 0), the first
    // whose motion (group; states without group are skipped) has the name;
    // -1 when none.
    int32_t FindByMotion(Dictionary::Key name, int32_t start) const;
    int32_t FindByGroup(Dictionary::Key name, int32_t start) const;

    int32_t GetCount() const { return static_cast<int32_t>(m_states.size()); }
    // Start loading into the cache, for a walk over many lists
    // (math/Prefetch.h): the states' lines that a frame reads (only a list
    // longer than kNearStates reads its table for it), then (once the states
    // have come) their cursor sets, then (once those have come) the bone
    // cursors. Change nothing.
    void PrefetchStates() const;
    void PrefetchCursorSets() const;
    void PrefetchBoneCursors() const;
    AnimPlayState& Get(int32_t index) { return *StateAt(index); }
    const AnimPlayState& Get(int32_t index) const { return *StateAt(index); }
    // Moves the play state to the end; returns its new index (count - 1).
    int32_t MoveToEnd(int32_t index);
    // Destroys the play state and closes the gap.
    void Remove(int32_t index);

    // The value of the motion's modifier variable: no modifier speed 1,
    // absolute: the time fraction, scaled: the scaled speed.
    void ApplyModifier(int32_t index, float value);

    // One frame: every play state steps; see the list time and owner
    // finished flag below.
    void Update(float dt, const ActionSlot* ownerAction);
    // The largest time among the unfinished play states not driven by an
    // absolute modifier when above 0, else the largest of the driven ones.
    float GetListTime() const { return m_listTime; }
    // A play state of the action passed to the last Update finished in it.
    bool IsOwnerFinished() const { return m_ownerFinished != 0; }
    bool IsBoundsDirty() const { return m_boundsDirty != 0; }
    void ClearBoundsDirty() { m_boundsDirty = 0; }

    int32_t GetEventMode() const { return m_eventMode; }
    // On a change, every callback list is told to show (mode 2) or hide.
    void SetEventMode(int32_t mode);

    void NotifyStarted(int32_t index);
    void NotifyAdvanced(int32_t index);
    void NotifyStopped(int32_t index);
    void NotifyEnded(int32_t index);

    // Stops every play state with the listener, destroys them, list time 0.
    void Clear();
    void SetListener(EventState* listener) { m_listener = listener; }
    EventState* GetListener() const { return m_listener; }

    // Debug warnings on ANST: the title, then one line per play state.
    void Dump(const VariableList* variables) const;
    // The title and one line per play state as white texts into the
    // display, one every 0.03 down from (x, y); y ends below the last line.
    void DrawDebug(DebugRenderProxy& proxy, float x, float& y, const VariableList* variables,
                   const char* display) const;
    // "<motion text> <State, 0.00[, [value]]>"; variables may be null.
    static void FormatPlayState(std::string& out, const AnimPlayState& state, const VariableList* variables);

private:
    struct StateDelete {
        void operator()(AnimPlayState* state) const { delete state; }
    };

    // A model plays a few motions at a time: the addresses of the first
    // play states lie in the list itself (a copy of the table's front, made
    // again at every change of the table), so a walk over a battle's lists
    // reaches their states without a load of each table.
    static constexpr int32_t kNearStates = 4;
    AnimPlayState* StateAt(int32_t index) const
    {
        return index < kNearStates ? m_near[index] : m_states[static_cast<size_t>(index)].get();
    }
    void CopyNearStates();

    Dictionary::Key m_owner;
    std::vector<std::unique_ptr<AnimPlayState, StateDelete>> m_states;
    AnimPlayState* m_near[kNearStates] = {};
    EventState* m_listener = nullptr;
    int32_t m_eventMode = 2;
    float m_listTime = 0.0f;
    uint8_t m_boundsDirty = 1;
    uint8_t m_ownerFinished = 0;
};
