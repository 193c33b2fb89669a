/*
 * Builds a motion from anims, weighted children and timed events, then answers what a player
 * needs: how long it lasts, which child to play and which events a time step crosses. Questions
 * about the whole subtree go through AnyReachable over the linked children. Links are made in
 * SetChild and Copy, and both ask Contains first. The start, end and step firings all end in
 * FireEvents, whose binary search relies on ascending times, so events must be stored or sorted
 * that way before anything fires.
 */
#include "Cross/RenderAnim/Motion.h"

#include "Cross/RenderAnim/Anim.h"
#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/AnimRandom.h"
#include "Cross/RenderAnim/EventSink.h"
#include "Cross/RenderAnim/LinkByName.h"
#include "Cross/RenderAnim/Modifier.h"
#include "Engine/Util/Inventory.h"
#include "Engine/Win/AsciiText.h"
#include "math/StringFormat.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// A resource without data counts as the empty name, so SortEvents has a text to compare in every
// case.
const char* MotionEventName(const Inv::Resource* event)
{
    return event->GetData() ? event->GetData()->GetName() : "";
}

// The linked children of a motion, for AnyReachable.
constexpr auto kMotionChildLinks = [](const Motion& motion, auto push) {
    // An entry still held by name passes null, so push has to accept null.
    for (int32_t i = 0; i < motion.GetChildCount(); ++i) push(motion.GetChild(i));
};

const char* LoopingText(int32_t mode)
{
    // The chunk readers store whatever integer they find, so a mode outside the three can occur
    // and shows as empty text.
    switch (mode) {
    case MotionLooping_None: return "Non-Looping";
    case MotionLooping_Loop: return "Looping";
    case MotionLooping_HoldEnd: return "Hold End";
    default: return "";
    }
}

} // namespace

Motion::~Motion()
{
    ReleaseEvents();
}

void Motion::ReleaseEvents()
{
    // Gives back the one reference that AddEvent or Copy took for each entry.
    for (Event& entry : m_events) entry.event->Release();
    m_events.clear();
}

void Motion::Copy(const Motion& other)
{
    // Copying onto itself would clear m_anims before they are read.
    if (&other == this) return;
    m_loopingMode = other.m_loopingMode;
    m_anims.Clear();
    for (int32_t i = 0; i < other.m_anims.GetCount(); ++i) m_anims.PushBack(other.m_anims[i]);
    m_duration = other.m_duration;
    m_frameCount = other.m_frameCount;
    m_modifier = other.m_modifier;
    m_startDelay = other.m_startDelay;
    m_loopDelay = other.m_loopDelay;
    m_exitDelay = other.m_exitDelay;
    m_startOffset = other.m_startOffset;
    m_transitionOut = other.m_transitionOut;
    m_ignoreExitDelays = other.m_ignoreExitDelays;
    m_ignoreTransitions = other.m_ignoreTransitions;
    m_rechooseOnLoop = other.m_rechooseOnLoop;

    // References first, so an event both motions hold is never released to 0.
    for (const Event& entry : other.m_events) entry.event->AddRef();
    ReleaseEvents();
    // The plain copy takes over the references added above, so no further AddRef is due.
    m_events = other.m_events;

    m_children = other.m_children;
    for (Child& child : m_children) {
        // If A has the child B and B copies A, the copied link would make B its own child. Such an
        // entry goes back to a name, read before the pointer is dropped.
        if (child.motion && Contains(*child.motion, *this)) {
            child.key = child.motion->GetName();
            child.motion = nullptr;
        }
    }
}

void Motion::CopyWithName(const Motion& other)
{
    // The name first: Copy keeps out the children that lead back to it.
    if (&other == this) return;
    m_name = other.m_name;
    Copy(other);
}

void Motion::AddAnim(const AnimListEntry* entry)
{
    if (!entry) return;
    m_anims.PushBack(entry);
    ComputeDurations();
}

void Motion::ComputeDurations()
{
    m_duration = 0.0f;
    m_frameCount = 0;
    for (int32_t i = 0; i < m_anims.GetCount(); ++i) {
        const Anim* anim = m_anims[i]->GetAnim();
        if (!anim) continue;
        // The two maxima are taken separately and may come from different anims: 1.0 with 30
        // frames and 2.5 with 10 frames give 2.5 and 30.
        m_duration = std::max(m_duration, anim->GetDuration());
        m_frameCount = std::max(m_frameCount, anim->GetFrameCount());
    }
}

float Motion::GetTotalDuration() const
{
    // The largest own duration of every motion reached: the recursive
    // maximum, with each motion asked once.
    float total = 0.0f;
    // Answering false never reports a match, so the search does not end early.
    AnyReachable(*this, kMotionChildLinks, [&total](const Motion& motion) {
        total = std::max(total, motion.m_duration);
        return false;
    });
    return total;
}

float Motion::WrapTime(float time) const
{
    const float total = GetTotalDuration();
    if (!(total > 0.0f) || !std::isfinite(time)) return 0.0f;
    // fmod keeps the sign of the time: with a total of 2.0, 5.5 becomes 1.5, and -0.5 stays -0.5
    // until the total is added, which also gives 1.5. A time of exactly 2.0 folds to 0.0.
    const float wrapped = std::fmod(time, total);
    return wrapped < 0.0f ? wrapped + total : wrapped;
}

void Motion::AddChildByName(Dictionary::Key name, float weight)
{
    m_children.push_back(Child{name, nullptr, weight});
}

bool Motion::SetChild(int32_t index, const Motion* child)
{
    if (!child || Contains(*child, *this)) return false;
    Child& entry = m_children[Idx(index)];
    entry.motion = child;
    entry.key = Dictionary::Key::INVALID;
    return true;
}

void Motion::RemoveChild(int32_t index)
{
    // Later children move down by one, so indices held by a caller go stale.
    m_children.erase(m_children.begin() + index);
}

Dictionary::Key Motion::GetChildName(int32_t index) const
{
    const Child& entry = m_children[Idx(index)];
    return entry.motion ? entry.motion->GetName() : entry.key;
}

float Motion::GetTotalChildWeight() const
{
    float total = 0.0f;
    for (const Child& child : m_children)
        if (child.motion && child.motion->GetAnimCount() > 0) total += child.weight;
    return total;
}

const Motion* Motion::ChooseChildAt(double u) const
{
    // With weights 1 and 3, a draw of 0.25 has the target 1.0 and picks the first child, while 0.5
    // has the target 2.0 and picks the second.
    const double target = u * static_cast<double>(GetTotalChildWeight());
    float sum = 0.0f;
    for (const Child& child : m_children) {
        // Must skip the same children as GetTotalChildWeight. The sum then ends at exactly that
        // total, and a draw of 1 still finds a child.
        if (!child.motion || child.motion->GetAnimCount() == 0) continue;
        sum += child.weight;
        if (static_cast<double>(sum) >= target) return child.motion;
    }
    return nullptr;
}

const Motion* Motion::ChooseChild() const
{
    return ChooseChildAt(AnimRandom::GetUnitInclusive());
}

void Motion::AddEvent(Inv::Resource* event, float time)
{
    if (!event) return;
    event->AddRef();
    m_events.push_back(Event{event, time});
}

void Motion::SortEvents()
{
    // The stable sort keeps pairs with equal time and name in the order they were added.
    std::stable_sort(m_events.begin(), m_events.end(), [](const Event& a, const Event& b) {
        if (a.time != b.time) return a.time < b.time;
        return Win::CompareNoCase(MotionEventName(a.event), MotionEventName(b.event)) < 0;
    });
}

void Motion::SetModifier(const Modifier* modifier)
{
    m_modifier = modifier;
    // The mode is looked at only here. Range setters called afterwards put delays back, and a
    // modifier made absolute later clears nothing, so set the mode first and attach last.
    if (modifier && modifier->GetMode() == ModifierMode_Absolute) {
        m_startDelay = {};
        m_loopDelay = {};
        m_exitDelay = {};
        m_startOffset = {};
        m_transitionOut = 0.0f;
    }
}

void Motion::FireEvents(float t0, float t1, ra::EventSink* sink, CallbackList* callbacks) const
{
    if (!sink) return;
    // Halving search for the first event whose time is not below t0.
    size_t low = 0;
    size_t high = m_events.size();
    // Ends on the first of several equal times: for 0.0, 0.5, 0.5, 1.0 and t0 = 0.5 it stops at
    // index 1, so both events at 0.5 are fired.
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (m_events[mid].time < t0) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    for (size_t i = low; i < m_events.size() && m_events[i].time <= t1; ++i) {
        EventTrigger trigger;
        trigger.Init(sink, m_events[i].event);
        if (trigger.GetDetail()) sink->OnEventAt(trigger, callbacks, false);
    }
}

void Motion::FireStartEvents(ra::EventSink* sink, CallbackList* callbacks) const
{
    FireEvents(-1.0f, 0.0f, sink, callbacks);
}

void Motion::FireEndEvents(ra::EventSink* sink, CallbackList* callbacks) const
{
    // With both bounds the same, only events stored at exactly FLT_MAX match.
    FireEvents(FLT_MAX, FLT_MAX, sink, callbacks);
}

void Motion::FireStepEvents(float previous, float current, ra::EventSink* sink, CallbackList* callbacks) const
{
    if (current == previous) return;
    if (current < previous) {
        // For a duration of 2.0, a step from 1.8 to 0.3 fires 1.8 to 2.0 and then 0.0 to 0.3, so
        // an event at 0.0 fires again on each wrap.
        FireEvents(previous, m_duration, sink, callbacks);
        FireEvents(0.0f, current, sink, callbacks);
    } else if (previous > 0.0f) {
        FireEvents(previous, current, sink, callbacks);
    }
}

bool Motion::Contains(const Motion& a, const Motion& b)
{
    // The name stands for the motion, so another object of the same name also counts as a match.
    const Dictionary::Key name = b.m_name;
    return AnyReachable(a, kMotionChildLinks, [name](const Motion& motion) { return motion.m_name == name; });
}

// A looping motion "walk" scaled by "speed" gives "walk <Looping, Scaled [speed = 0.01]>". A
// modifier of any other mode adds no text, and a key without a name prints as empty.
void FormatMotion(std::string& out, const Motion& motion)
{
    const char* name = NameFromKey(motion.GetName());
    out += name ? name : "";
    out += " <";
    const Modifier* modifier = motion.GetModifier();
    const bool absolute = modifier && modifier->GetMode() == ModifierMode_Absolute;
    if (!absolute) out += LoopingText(motion.GetLoopingMode());
    if (modifier) {
        const char* variable = NameFromKey(modifier->GetVariable());
        if (modifier->GetMode() == ModifierMode_Scaled) {
            out += ", Scaled [";
            out += variable ? variable : "";
            StringAppendFormat(out, " = %.2f", static_cast<double>(modifier->GetScale()));
            out += "]";
        } else if (absolute) {
            out += "Absolute [";
            out += variable ? variable : "";
            out += "]";
        }
    }
    out += ">";
}
