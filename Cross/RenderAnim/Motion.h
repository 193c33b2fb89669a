#pragma once
// Motion: the unit a model instance plays. Either one or more anims sampled
// together (entries of the model's anim list), or a random group of child
// motions of which one plays at a time, chosen by weight. A motion also
// carries its looping mode (0 non-looping, 1 looping, 2 hold end), random
// ranges for the delay before it shows, the pause after each loop, the time
// it keeps playing after an exit request and the time it starts at, a
// transition-out time, two flags that cut the exit delays and fade-outs of
// the motions it follows, an optional modifier (Modifier.h) and the
// animation events it fires at given times. Playing it (timers, states,
// weights) belongs to the play list.
//
// Shared, read-only data of a render model's motion tree (MotionTree.h),
// filled by the motion-tree readers; the motion controller builds one more
// of its own.
//
// Durations: the duration and frame count are the largest among the
// motion's anims, recomputed whenever an anim is added; the total duration
// also takes the children's total durations. WrapTime folds a time into
// one pass of the total duration; a motion whose total duration is 0 (no
// anim, or anims of no length) wraps every time to 0.0 instead of to the
// undefined remainder of a division by zero.
//
// Children: an entry holds a name key until the tree links it (SetChild),
// then the child's pointer and the invalid key. SetChild refuses a child
// that contains this motion (by name, through resolved children), so the
// links never form a cycle and the walks over children (Contains, the total
// duration) end; they visit each motion reached once. Weights count only for children that have an anim.
//
// Events: (event resource, time) pairs; each holds a reference on its
// resource, released when the motion is destroyed. The firing walks expect
// ascending times (SortEvents; the current readers keep the stored order,
// which their writers stored ascending). Times of the largest float belong
// to the motion's end (FireEndEvents).
//
// Every range setter stores (smaller, larger) whatever the order given.
// Setting an absolute modifier zeroes the four ranges and the
// transition-out time: a motion whose time a variable dictates has no
// delays and no fade-out.
//
// Memory: the motion and its arrays come from the "AnimStatic" pool; a
// motion with one anim keeps it inside the record. Neither copied nor
// moved (Copy copies the fields). The anim entries, modifier and children
// are the model's and outlive the motion. Indices must be in range
// (callers guarantee it). Main thread only.
#include "Cross/RenderAnim/Anim.h"
#include "Cross/RenderAnim/AnimMemory.h"
#include "Engine/Util/Dictionary.h"

#include <cstddef>
#include <cstdint>
#include <string>

class AnimListEntry;
class CallbackList;
class Modifier;
namespace Inv {
class Resource;
}
namespace ra {
class EventSink;
}

enum MotionLooping : int32_t { MotionLooping_None = 0, MotionLooping_Loop = 1, MotionLooping_HoldEnd = 2 };

struct MotionRange {
    float min = 0.0f;
    float max = 0.0f;
};

class Motion : public AnimStaticObject {
public:
    Motion() = default;
    ~Motion();
    Motion(const Motion&) = delete;
    Motion& operator=(const Motion&) = delete;

    // Every field but the name from the other motion (anims, children,
    // events with new references, ranges, flags, modifier, durations). A
    // child that would lead back to this motion is kept unlinked, by name.
    void Copy(const Motion& other);
    // The same with the name.
    void CopyWithName(const Motion& other);

    Dictionary::Key GetName() const { return m_name; }
    void SetName(Dictionary::Key name) { m_name = name; }
    int32_t GetLoopingMode() const { return m_loopingMode; }
    void SetLoopingMode(int32_t mode) { m_loopingMode = mode; }

    // Appends the entry (null is ignored) and recomputes the durations.
    void AddAnim(const AnimListEntry* entry);
    int32_t GetAnimCount() const { return m_anims.GetCount(); }
    const AnimListEntry* GetAnim(int32_t index) const { return m_anims[index]; }
    // Duration and frame count: the largest of the anims', from 0.
    void ComputeDurations();
    float GetDuration() const { return m_duration; }
    int32_t GetFrameCount() const { return m_frameCount; }
    // The larger of the own duration and the children's total durations.
    float GetTotalDuration() const;
    // The time folded into 0..total duration (floating remainder); 0.0 when
    // the total duration is not above 0 or the time is not finite.
    float WrapTime(float time) const;

    void AddChildByName(Dictionary::Key name, float weight);
    // Links child i: its pointer set, its key INVALID. False (the entry
    // unchanged) for null or a motion that contains this one.
    bool SetChild(int32_t index, const Motion* child);
    void RemoveChild(int32_t index);
    int32_t GetChildCount() const { return static_cast<int32_t>(m_children.size()); }
    // Null while the entry is unlinked.
    const Motion* GetChild(int32_t index) const { return m_children[Idx(index)].motion; }
    float GetChildWeight(int32_t index) const { return m_children[Idx(index)].weight; }
    // The child's name when linked, else the entry's key.
    Dictionary::Key GetChildName(int32_t index) const;
    // The weights of the linked children that have at least one anim.
    float GetTotalChildWeight() const;
    // The weighted choice with a draw u in 0..1: the first child with anims
    // at which the running sum of weights reaches u x the total weight;
    // null when no child has an anim. A draw of 0 picks the first child
    // with anims, whatever its weight.
    const Motion* ChooseChildAt(double u) const;
    // The same with a draw of the animation random generator.
    const Motion* ChooseChild() const;

    // Appends the pair and takes a reference on the resource (an event
    // resource holding a ra::EventData); null is ignored.
    void AddEvent(Inv::Resource* event, float time);
    int32_t GetEventCount() const { return static_cast<int32_t>(m_events.size()); }
    Inv::Resource* GetEvent(int32_t index) const { return m_events[Idx(index)].event; }
    float GetEventTime(int32_t index) const { return m_events[Idx(index)].time; }
    // Ascending time; equal times by event name, case-blind, smaller first.
    void SortEvents();

    void SetStartDelay(float a, float b) { m_startDelay = Ordered(a, b); }
    const MotionRange& GetStartDelay() const { return m_startDelay; }
    void SetLoopDelay(float a, float b) { m_loopDelay = Ordered(a, b); }
    const MotionRange& GetLoopDelay() const { return m_loopDelay; }
    void SetExitDelay(float a, float b) { m_exitDelay = Ordered(a, b); }
    const MotionRange& GetExitDelay() const { return m_exitDelay; }
    void SetStartOffset(float a, float b) { m_startOffset = Ordered(a, b); }
    const MotionRange& GetStartOffset() const { return m_startOffset; }
    void SetTransitionOut(float seconds) { m_transitionOut = seconds; }
    float GetTransitionOut() const { return m_transitionOut; }
    void SetIgnoreExitDelays(bool on) { m_ignoreExitDelays = on ? 1 : 0; }
    bool GetIgnoreExitDelays() const { return m_ignoreExitDelays != 0; }
    void SetIgnoreTransitions(bool on) { m_ignoreTransitions = on ? 1 : 0; }
    bool GetIgnoreTransitions() const { return m_ignoreTransitions != 0; }
    void SetRechooseOnLoop(bool on) { m_rechooseOnLoop = on ? 1 : 0; }
    bool GetRechooseOnLoop() const { return m_rechooseOnLoop != 0; }

    // Stores it (may be null); an absolute one zeroes the ranges and the
    // transition-out time.
    void SetModifier(const Modifier* modifier);
    const Modifier* GetModifier() const { return m_modifier; }

    // Firing into a sink with the play state's callback list (may be null);
    // nothing without a sink. Each event whose trigger has its detail flag
    // set gets ra::EventSink::OnEventAt (trigger, callbacks, false).
    // Events with t0 <= time <= t1.
    void FireEvents(float t0, float t1, ra::EventSink* sink, CallbackList* callbacks) const;
    // Events at -1.0 .. 0.0.
    void FireStartEvents(ra::EventSink* sink, CallbackList* callbacks) const;
    // Events stored at the largest float.
    void FireEndEvents(ra::EventSink* sink, CallbackList* callbacks) const;
    // One step from `previous` to `current`: nothing when equal; wrapped
    // (current below previous): previous .. duration, then 0.0 .. current;
    // else previous .. current, only when previous is above 0.0 (the events
    // up to 0.0 belong to the start).
    void FireStepEvents(float previous, float current, ra::EventSink* sink, CallbackList* callbacks) const;

    // Whether a has b's name or one of a's linked children (recursively)
    // contains b.
    static bool Contains(const Motion& a, const Motion& b);

private:
    struct Event {
        Inv::Resource* event = nullptr; // referenced
        float time = 0.0f;
    };
    struct Child {
        Dictionary::Key key;
        const Motion* motion = nullptr;
        float weight = 0.0f;
    };

    static size_t Idx(int32_t i) { return static_cast<size_t>(i); }
    static MotionRange Ordered(float a, float b) { return a <= b ? MotionRange{a, b} : MotionRange{b, a}; }
    void ReleaseEvents();

    Dictionary::Key m_name;
    int32_t m_loopingMode = MotionLooping_Loop;
    SmallKeyArray<const AnimListEntry*> m_anims;
    float m_duration = 0.0f;
    int32_t m_frameCount = 0;
    const Modifier* m_modifier = nullptr;
    MotionRange m_startDelay;
    MotionRange m_loopDelay;
    MotionRange m_exitDelay;
    MotionRange m_startOffset;
    float m_transitionOut = 0.0f;
    uint8_t m_ignoreExitDelays = 0;
    uint8_t m_ignoreTransitions = 0;
    AnimStaticVector<Event> m_events;
    AnimStaticVector<Child> m_children;
    uint8_t m_rechooseOnLoop = 1;
};

// Appends the debug text: "<name> <", the looping mode ("Non-Looping",
// "Looping", "Hold End"; left out under an absolute modifier), then
// ", Scaled [<variable> = <scale>]" or "Absolute [<variable>]", then ">".
void FormatMotion(std::string& out, const Motion& motion);
