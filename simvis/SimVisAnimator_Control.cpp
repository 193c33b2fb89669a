// SimVisAnimator: the animation control the simulation drives (actions,
// motions, variables and their blends, persistent and one-shot events,
// targets), the selection visual, the animation listeners and the default
// action.
#include "simvis/SimVisAnimator.h"

#include "Cross/RenderAnim/ActionSlot.h"
#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/EventList.h"
#include "Cross/RenderAnim/MotionController.h"
#include "Cross/RenderAnim/MotionTree.h"
#include "Cross/RenderAnim/PlayList.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Sim/Entity.h"

#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Warning category of missing game actions: the characters "ANIM".
constexpr uint32_t kAnimWarning = 0x414E494D;
// Tolerance below which UpdateBlends treats a blend as arrived at its target, or as lying on the
// seam of a wrapped range.
constexpr float kBlendEpsilon = 1e-6f;

// The order is the variant number: 0 to 3 are the plain looks and 4 to 7 the same four for
// hovering. UpdateSelectionVisual tells the two groups apart by comparing with 4 and 8, so entries
// can't be reordered freely.
const char* const kSelectionSuffixes[8] = {"",      "_ally",      "_enemy",      "_world",
                                           "_over", "_over_ally", "_over_enemy", "_over_world"};

} // namespace

// Never returns null, so the result can go straight into a "%s" of a message.
const char* SimVisAnimator::NameOfKey(Dictionary::Key key) const
{
    const char* name = NameFromKey(key);
    return name ? name : "<unknown>";
}

// Finds the model's action or adds an empty one under that key, so the result is null only without
// a model. The name serves the warning alone; the look-up goes by key.
const ActionSlot* SimVisAnimator::GetGameAction(Dictionary::Key key, const char* name)
{
    const RenderModel* model = m_instance.GetModel();
    if (model == nullptr) return nullptr;
    const ActionSlotList& actions = model->GetActionList();
    const int32_t index = actions.Find(key);
    if (index >= 0) return actions.Get(index);
    // A model with no action or just one is not warned about.
    if (actions.GetCount() > 1) dbWarningfAux(kAnimWarning, "'%s': Missing game action '%s'!", ModelName(), name);
    // The model's shared list learns the name, so the next look-up on any
    // instance of the model finds it without a warning. The list holds its
    // actions by pointer: stacks that refer to older ones stay valid.
    ActionSlot& added = const_cast<RenderModel*>(model)->GetActionList().AddNew();
    added.SetName(key);
    return &added;
}

// A pure look-up: unlike GetGameAction it adds nothing to the model's list, and answers -1 for a
// missing action, a null name or no model.
int32_t SimVisAnimator::FindAction(const char* name) const
{
    const RenderModel* model = m_instance.GetModel();
    if (model == nullptr || name == nullptr) return -1;
    return model->GetActionList().Find(KeyFromName(name));
}

int32_t SimVisAnimator::FindActionByKey(Dictionary::Key key) const
{
    const RenderModel* model = m_instance.GetModel();
    return model ? model->GetActionList().Find(key) : -1;
}

void SimVisAnimator::AddAction(const char* name)
{
    if (name && Controller()) {
        if (const ActionSlot* action = GetGameAction(KeyFromName(name), name)) Controller()->AddSlot(action);
    }
    // Outside the test on purpose of order: the off-screen time is touched even when there was no
    // name or controller and nothing was added. The other action and motion calls do the same.
    TouchOffscreenTime();
}

void SimVisAnimator::PushAction(const char* name)
{
    if (name && Controller()) {
        if (const ActionSlot* action = GetGameAction(KeyFromName(name), name)) Controller()->PushAction(action);
    }
    TouchOffscreenTime();
}

// For callers that already have the key. The name is still required: with a null name nothing is
// pushed, although it is otherwise used only for the warning.
void SimVisAnimator::PushActionByKey(Dictionary::Key key, const char* name)
{
    if (name && Controller()) {
        if (const ActionSlot* action = GetGameAction(key, name)) Controller()->PushAction(action);
    }
    TouchOffscreenTime();
}

// Outside a cinematic the pop is strict: the named action must be on top of the stack. During a
// cinematic it may lie anywhere in it. An empty stack is left alone without a message.
void SimVisAnimator::PopAction(const char* name)
{
    MotionController* controller = Controller();
    if (name && controller && controller->GetStackSize() > 0) {
        const Dictionary::Key key = KeyFromName(name);
        if (m_cinematicCount > 0) {
            // A cinematic may have pushed over the simulation's actions:
            // the named one goes from wherever it is.
            const int32_t index = FindAction(name);
            // An index of 0 or more proves that there is a model, so it is used without another
            // test. An action the model doesn't know is ignored.
            if (index >= 0) controller->PopAction(m_instance.GetModel()->GetActionList().Get(index));
        } else {
            const ActionSlot* top = controller->GetTop();
            if (top->GetName() != key) {
                // Where the last push came from, to help find the caller that left the unexpected
                // action on top. The file may be null, hence the empty text in the message.
                const char* file = GetLastPushFile();
                // The simulation and the animator disagree about the stack.
                dbFatalf("'%s' -- Attempted to 'Pop' Action '%s', but found '%s' (File: %s, Line: %d) instead!",
                         ModelName(), name, NameOfKey(top->GetName()), file ? file : "", GetLastPushLine());
            }
            controller->PopAction(nullptr);
        }
    }
    TouchOffscreenTime();
}

void SimVisAnimator::SetMotion(const char* name)
{
    if (name && Controller()) {
        if (const ActionSlot* action = GetGameAction(KeyFromName(name), name)) Controller()->SetMotion(action);
    }
    TouchOffscreenTime();
}

// A null name clears whatever motion is forced. With a name, the motion is cleared only if it is
// still the forced one, so a late clear can't end a motion that has since replaced it.
void SimVisAnimator::ClearMotion(const char* name)
{
    if (MotionController* controller = Controller()) {
        if (name == nullptr) {
            controller->ClearMotion(nullptr);
        } else {
            const ActionSlot* forced = controller->GetForcedAction();
            if (forced && forced->GetName() == KeyFromName(name)) controller->ClearMotion(forced);
        }
    }
    TouchOffscreenTime();
}

void SimVisAnimator::StartDefaultAction()
{
    const RenderModel* model = m_instance.GetModel();
    if (model == nullptr) return;
    // A model without actions can still move if the choice is unambiguous: its only motion, else
    // its only animation, is played as if it were an action. With several of them, or none,
    // nothing starts.
    if (model->GetActionList().GetCount() == 0) {
        MotionController& controller = *Controller();
        const AnimList* anims = model->GetAnimList();
        if (model->GetMotionTree().GetCount() == 1 && model->GetMotionTree().Get(0)) {
            controller.PlayMotionAsAction(*model->GetMotionTree().Get(0));
        } else if (anims && anims->GetCount() == 1) {
            controller.PlayAnimAsAction(&anims->GetEntry(0));
        }
        return;
    }
    // Goes through EntityAnimator with file and line, the kind of information PopAction prints
    // when the stack doesn't match.
    EntityAnimator::PushAction(this, "Default", __FILE__, __LINE__);
}

// --- Variables ---

int32_t SimVisAnimator::GetFloatVariable(const char* name)
{
    // The -1 for a missing name or controller can be stored and passed on: the variable setters
    // and BlendFloatVariable ignore that index.
    if (!name || !*name || !Controller()) return -1;
    // Finds or creates, so asking for a variable is enough to make it exist; a new one starts at
    // 0.
    return Controller()->GetVariables().FindOrAdd(KeyFromName(name), 0.0f);
}

int32_t SimVisAnimator::GetBoolVariable(const char* name)
{
    if (!name || !*name || !Controller()) return -1;
    return Controller()->GetVariables().FindOrAdd(KeyFromName(name), false);
}

int32_t SimVisAnimator::GetStringVariable(const char* name)
{
    if (!name || !*name || !Controller()) return -1;
    // A string variable holds the key of its text, not the text. A new one holds the key of
    // "<NONE>".
    return Controller()->GetVariables().FindOrAdd(KeyFromName(name), KeyFromName("<NONE>"));
}

// The pointer goes into m_blends and is good only until a blend is added.
SimVisAnimator::FloatBlend* SimVisAnimator::FindBlend(int32_t variable)
{
    for (FloatBlend& blend : m_blends)
        if (blend.variable == variable) return &blend;
    return nullptr;
}

void SimVisAnimator::SetFloatVariable(int32_t index, float value)
{
    if (index == -1 || !Controller()) return;
    Controller()->SetVariableFloat(index, value);
    // A running blend is collapsed onto the value. Otherwise the next UpdateBlends would overwrite
    // what was just set with its own interpolated value.
    if (FloatBlend* blend = FindBlend(index)) {
        blend->current = blend->start = blend->target = value;
        blend->newTarget = false;
    }
}

// Sets where the variable is to be at the end of the tick; UpdateBlends moves it there. With an
// old target of 10 and a new value of 20, the variable is put at 10 now and reads 12.5 at t =
// 0.25. A wrapRange above 0 makes the value circular, such as an angle; a negative one counts as
// 0, meaning no wrapping.
void SimVisAnimator::BlendFloatVariable(int32_t index, float value, float wrapRange)
{
    if (index == -1 || !Controller()) return;
    if (wrapRange < 0.0f) wrapRange = 0.0f;
    if (FloatBlend* blend = FindBlend(index)) {
        // The second target of a tick starts from the first, not from
        // wherever the blend has got to.
        blend->start = blend->current = blend->target;
        // Protects the new target from the next UpdateBlends, which would otherwise take a fall of
        // t for the end of this blend and jump to the target.
        blend->newTarget = true;
        blend->target = value;
        blend->wrapRange = wrapRange;
        Controller()->SetVariableFloat(index, blend->start);
        return;
    }
    // The first value of a variable has nothing to blend from, so it applies at once. The record
    // is kept, and the next call blends from this value.
    FloatBlend blend;
    blend.variable = index;
    blend.current = blend.start = blend.target = value;
    blend.wrapRange = wrapRange;
    m_blends.push_back(blend);
    Controller()->SetVariableFloat(index, value);
}

void SimVisAnimator::SetBoolVariable(int32_t index, bool value)
{
    if (index != -1 && Controller()) Controller()->SetVariableBool(index, value);
}

void SimVisAnimator::SetStringVariable(int32_t index, const char* name)
{
    if (index != -1 && Controller()) Controller()->SetVariableValue(index, KeyFromName(name));
}

// Moves each blend to the fraction t of the way from start to target. A t smaller than previousT
// means that a new tick has begun. The current value is computed from start each time, not
// accumulated, so the number of calls per tick doesn't matter.
void SimVisAnimator::UpdateBlends(float t, float previousT)
{
    MotionController* controller = Controller();
    if (controller == nullptr) return;
    for (FloatBlend& blend : m_blends) {
        if (!blend.newTarget && previousT > t) {
            // A new tick began and brought no new target: the blend is over.
            blend.current = blend.start = blend.target;
            controller->SetVariableFloat(blend.variable, blend.target);
            continue;
        }
        // Already there: the variable was written when the blend got here, so only the mark of a
        // new target is cleared.
        if (std::fabs(blend.target - blend.current) <= kBlendEpsilon) {
            blend.newTarget = false;
            continue;
        }
        const float r = blend.wrapRange;
        if (r > 0.0f) {
            // On a circular range the shorter way is taken. The direct way is used up to and
            // including half the range; beyond that the blend crosses the seam between r and 0.
            const float d = blend.target - blend.start;
            const float half = r * 0.5f;
            if (d > 0.0f) {
                if (d > half) {
                    // Backwards across 0.
                    blend.current = blend.start - t * (blend.start + (r - blend.target));
                    // With r = 360, start 10 and target 350 the way is 10 + 10 = 20 backwards. At
                    // t = 0.75 that gives 10 - 15 = -5, which becomes 355.
                    if (blend.current < 0.0f) blend.current += r;
                } else {
                    blend.current = blend.start + t * d;
                }
            } else {
                if (std::fabs(d) > half) {
                    // Forwards across r; r itself is 0 again.
                    blend.current = blend.start + t * (blend.target + (r - blend.start));
                    // With r = 360, start 350 and target 10 the way is 10 + 10 = 20 forwards. At t
                    // = 0.75 that gives 365, which becomes 5.
                    if (blend.current >= r) blend.current -= r;
                } else {
                    blend.current = blend.start - t * std::fabs(d);
                }
            }
            // 0 and r are the same place, but the wrapping above may arrive at the other one. With
            // r = 360, start 10 and target 360 the blend ends at 0; without this step it would
            // look a whole range away from its target and never count as arrived.
            if ((blend.target == 0.0f || blend.target == r) &&
                (blend.current < kBlendEpsilon || std::fabs(blend.current - r) < kBlendEpsilon))
                blend.current = blend.target;
        } else {
            blend.current = blend.start + t * (blend.target - blend.start);
        }
        // Start is set as well, so the finished blend has no distance left to cover in later
        // updates.
        if (std::fabs(blend.target - blend.current) < kBlendEpsilon) blend.current = blend.start = blend.target;
        controller->SetVariableFloat(blend.variable, blend.current);
        // The target has now been seen by one update. If the next tick brings no other, the test
        // at the top of the loop ends the blend.
        blend.newTarget = false;
    }
}

// Jumps all blends to their targets. The records stay, so a later BlendFloatVariable continues
// from these values, and they are settled even without a controller.
void SimVisAnimator::FinishBlends()
{
    MotionController* controller = Controller();
    for (FloatBlend& blend : m_blends) {
        blend.current = blend.start = blend.target;
        blend.newTarget = false;
        if (controller) controller->SetVariableFloat(blend.variable, blend.target);
    }
}

// --- Listeners ---

void SimVisAnimator::AddAnimationListener(Dictionary::Key key, std::function<bool(bool)> callback)
{
    // An empty callback is refused here because calling an empty std::function throws.
    if (callback) m_listeners.push_back({key, std::move(callback)});
}

// Tells listeners which action is on now: the top of the stack with true, or, only when the stack
// is empty, the forced action with false. A callback that returns false is removed.
void SimVisAnimator::UpdateAnimationListeners()
{
    MotionController* controller = Controller();
    if (controller == nullptr || m_listeners.empty()) return;
    const ActionSlot* slot = controller->GetTop();
    const bool playing = slot != nullptr;
    if (!playing) slot = controller->GetForcedAction();
    if (slot == nullptr) return;
    for (size_t i = 0; i < m_listeners.size(); ++i) {
        if (m_listeners[i].key != slot->GetName()) continue;
        if (!m_listeners[i].callback(playing)) {
            // The last listener fills the gap, so the order of the listeners is not kept. The pass
            // ends after one removal; further listeners of the same key wait for the next call.
            m_listeners[i] = std::move(m_listeners.back());
            m_listeners.pop_back();
            return;
        }
    }
}

void SimVisAnimator::AddActionListener(Dictionary::Key key, std::function<bool(int)> callback,
                                       std::weak_ptr<const void> owner)
{
    if (!callback) return;
    // Remembers whether there was an owner at all. An empty weak_ptr counts as expired from the
    // start, so without this flag a listener without an owner would be dropped at the first
    // dispatch.
    const bool owned = !owner.expired();
    m_actionListeners.push_back({key, std::move(callback), std::move(owner), owned});
}

void SimVisAnimator::DispatchActionListeners()
{
    // Comes before any callback is called and before the early returns, so listeners whose owner
    // has died go even when there is no controller or action.
    std::erase_if(m_actionListeners,
                  [](const ActionListener& listener) { return listener.owned && listener.owner.expired(); });
    MotionController* controller = Controller();
    if (controller == nullptr || m_actionListeners.empty()) return;
    // The code passed to the callbacks: 1 for a forced action that has finished, 0 for the current
    // action. A finished one takes precedence, and the current action is then not reported in this
    // call.
    int code = 1;
    const ActionSlot* slot = controller->GetFinishedForcedAction();
    if (slot == nullptr) {
        code = 0;
        slot = controller->GetCurrentAction();
    }
    if (slot == nullptr) return;
    // Taken once before the callbacks run, so all are matched against the same action even if one
    // of them changes what is playing.
    const Dictionary::Key key = slot->GetName();
    for (size_t i = 0; i < m_actionListeners.size(); ++i) {
        if (m_actionListeners[i].key != key) continue;
        // A copy: a callback that adds a listener may move the list.
        const std::function<bool(int)> callback = m_actionListeners[i].callback;
        // False means the listener is done. It is erased by index, since the callback may have
        // moved the list, and dispatch stops there until the next call.
        if (!callback(code)) {
            m_actionListeners.erase(m_actionListeners.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

// --- Events ---

SimVisAnimator::PersistentEvent* SimVisAnimator::FindEvent(int32_t id)
{
    for (PersistentEvent& event : m_events)
        if (event.id == id) return &event;
    return nullptr;
}

// Starts a lasting event and returns the id for StopEvent and ShowEvent, or 0 when nothing was
// started. 0 is therefore never looked up as an event.
int32_t SimVisAnimator::StartEvent(const char* name)
{
    const RenderModel* model = m_instance.GetModel();
    if (!name || !*name || model == nullptr) return 0;
    PersistentEvent event;
    event.id = m_nextEventId;
    // On the heap, so the list keeps its address when the record is moved into m_events or within
    // it.
    event.callbacks = std::make_unique<CallbackList>();
    model->GetEvents().TriggerByKeyAt(KeyFromName(name), m_instance.GetEventSink(), event.callbacks.get(),
                                      GetRenderTransform());
    // An event that started nothing leaves no record to stop later.
    if (event.callbacks->IsEmpty()) return 0;
    // An id is used up only by an event that is kept.
    ++m_nextEventId;
    m_events.push_back(std::move(event));
    return m_events.back().id;
}

// Lets a caller ask repeatedly with the id it holds: a live event is kept and its id returned,
// while 0 or an id that has ended starts a new one. The caller must store the result, which may be
// a new id or 0.
int32_t SimVisAnimator::StartEventOnce(const char* name, int32_t id)
{
    if (id != 0 && FindEvent(id)) return id;
    return StartEvent(name);
}

void SimVisAnimator::StopEvent(int32_t id)
{
    if (id == 0) return;
    for (size_t i = 0; i < m_events.size(); ++i) {
        if (m_events[i].id != id) continue;
        // The stop code has to reach the callbacks before the record goes, as they are the link to
        // what the event started.
        m_events[i].callbacks->Remove(Control_Stop);
        m_events[i] = std::move(m_events.back());
        m_events.pop_back();
        return;
    }
}

// An id that has ended is ignored, so callers need not know whether the event is still alive.
void SimVisAnimator::ShowEvent(int32_t id, bool show)
{
    if (id == 0) return;
    if (PersistentEvent* event = FindEvent(id)) event->callbacks->Remove(show ? Control_Show : Control_Hide);
}

void SimVisAnimator::ShowPersistentEvents(bool show)
{
    for (PersistentEvent& event : m_events) event.callbacks->Remove(show ? Control_Show : Control_Hide);
}

// Drops the events whose effects have all ended by themselves: the poll removes finished
// callbacks, and a record with none left is discarded.
void SimVisAnimator::PollPersistentEvents()
{
    for (size_t i = 0; i < m_events.size();) {
        m_events[i].callbacks->Remove(Control_Poll);
        if (!m_events[i].callbacks->IsEmpty()) {
            ++i;
            continue;
        }
        // The moved record is examined next.
        m_events[i] = std::move(m_events.back());
        m_events.pop_back();
    }
}

// A one-shot event: no callback list is passed and no id returned, so it can't be stopped or
// hidden through this class afterwards.
void SimVisAnimator::TriggerEvent(const char* name, const char* parameter)
{
    const RenderModel* model = m_instance.GetModel();
    if (!name || !*name || model == nullptr) return;
    model->GetEvents().TriggerByKey(KeyFromName(name), m_instance.GetEventSink(), parameter);
}

void SimVisAnimator::SetEventParameter(Dictionary::Key key, const char* text)
{
    if (ra::EventSink* sink = m_instance.GetEventSink()) sink->SetVariable(key, text);
}

// --- Targets ---

int32_t SimVisAnimator::GetTargetIndex(const char* name)
{
    // Finds or adds, and a new target goes to the end, so indices handed out earlier keep their
    // meaning. The first target added is also the one that a look-up with a null name finds.
    if (name == nullptr) return -1;
    const Dictionary::Key key = KeyFromName(name);
    for (size_t i = 0; i < m_targets.size(); ++i)
        if (m_targets[i].key == key) return static_cast<int32_t>(i);
    AnimatorTarget target;
    target.key = key;
    m_targets.push_back(target);
    return static_cast<int32_t>(m_targets.size() - 1);
}

void SimVisAnimator::SetTargetPosition(int32_t index, const Math::Vector3f& position)
{
    if (!HasTarget(index)) return;
    AnimatorTarget& target = m_targets[static_cast<size_t>(index)];
    // A target is either a point or an entity. Clearing the id and the handle makes
    // GetTargetAnimatorByName return null from now on; offset and weight are kept.
    target.entityId = 0;
    target.position = position;
    target.animator.reset();
}

void SimVisAnimator::SetTargetEntity(int32_t index, const Entity* entity)
{
    if (!HasTarget(index)) return;
    AnimatorTarget& target = m_targets[static_cast<size_t>(index)];
    // A null entity leaves a target without id, position or animator, but the entry and its index
    // remain.
    target.entityId = entity ? entity->GetID() : 0;
    target.position = Math::Vector3f();
    target.animator.reset();
    if (entity) {
        // The position is taken once, now. GetTargetPositionByName returns this value even after
        // the entity has moved on; whoever needs to follow it must go through the animator.
        entity->GetPosition(target.position.x, target.position.y, target.position.z);
        // A handle, not the pointer: the target may die before the effects
        // aimed at it end.
        if (auto* animator = dynamic_cast<SimVisAnimator*>(entity->GetAnimator()))
            target.animator = animator->GetMeleeHandle();
    }
}

void SimVisAnimator::SetTargetOffset(int32_t index, const Math::Vector3f& offset)
{
    if (HasTarget(index)) m_targets[static_cast<size_t>(index)].offset = offset;
}

void SimVisAnimator::SetTargetWeight(int32_t index, float weight)
{
    if (HasTarget(index)) m_targets[static_cast<size_t>(index)].weight = weight;
}

namespace {

// Shared by the getters below. Unlike GetTargetIndex it never adds a target. The test for an empty
// list must come first, since a null name takes the first element.
template <typename Targets>
auto FindTargetByName(Targets& targets, const char* name) -> decltype(&targets[0])
{
    if (targets.empty()) return nullptr;
    if (name == nullptr) return &targets[0];
    const Dictionary::Key key = KeyFromName(name);
    for (auto& target : targets)
        if (target.key == key) return &target;
    return nullptr;
}

} // namespace

// The id is a plain number that stays after the entity has died, so it doesn't prove that the
// entity still exists.
uint32_t SimVisAnimator::GetTargetEntityIdByName(const char* name) const
{
    const AnimatorTarget* target = FindTargetByName(m_targets, name);
    return target ? target->entityId : 0;
}

SimVisAnimator* SimVisAnimator::GetTargetAnimatorByName(const char* name) const
{
    const AnimatorTarget* target = FindTargetByName(m_targets, name);
    if (target == nullptr || target->entityId == 0) return nullptr;
    // The handle guards a pointer to the animator, not the animator itself: locking it tells
    // whether the target is still there but doesn't keep it alive. The returned pointer should be
    // used at once and not stored.
    const std::shared_ptr<SimVisAnimator* const> animator = target->animator.lock();
    return animator ? *animator : nullptr;
}

Math::Vector3f SimVisAnimator::GetTargetPositionByName(const char* name) const
{
    // An unknown name gives a default vector, which the caller can't tell from a target at that
    // position.
    const AnimatorTarget* target = FindTargetByName(m_targets, name);
    return target ? target->position : Math::Vector3f();
}

Math::Vector3f SimVisAnimator::GetTargetOffsetByName(const char* name) const
{
    const AnimatorTarget* target = FindTargetByName(m_targets, name);
    return target ? target->offset : Math::Vector3f();
}

// --- Debugging ---

void SimVisAnimator::DebugDumpMotions(DebugRenderProxy* proxy, const char* display)
{
    MotionController* controller = Controller();
    if (m_instance.GetModel() == nullptr || controller == nullptr) return;
    // The drawing needs a proxy; the text dump below is written with or without one.
    if (proxy) {
        float y = 0.1f;
        controller->DrawDebug(*proxy, 0.2f, y, display);
        if (const PlayList* playing = m_instance.GetPlayList())
            playing->DrawDebug(*proxy, 0.2f, y, &controller->GetVariables(), display);
    }
    constexpr uint32_t kChannel = DB_CODE("ANST");
    dbWarningf(kChannel, "****** '%s' ******", ModelName());
    controller->Dump(true);
    dbWarningf(kChannel, " ");
    dbWarningf(kChannel, " ");
}

// --- Selection visual ---

void SimVisAnimator::SetSelectionVisual(int32_t kind, const char* baseName)
{
    // The kind is stored in any case, but names are built only for kind 1 with a base name;
    // otherwise those from an earlier call remain.
    m_selectionKind = kind;
    if (kind != 1 || baseName == nullptr || *baseName == '\0') return;
    if (!m_selectionNames) m_selectionNames = std::make_unique<std::string[]>(kNoSelectionVariant);
    // For a base name "ring", variant 1 becomes "ring_ally" and variant 5 "ring_over_ally".
    // kNoSelectionVariant doubles as the number of names, so it must not exceed the suffix table.
    for (int i = 0; i < kNoSelectionVariant; ++i) m_selectionNames[i] = std::string(baseName) + kSelectionSuffixes[i];
}

const std::string& SimVisAnimator::GetSelectionVisualName(int32_t variant) const
{
    // Static, so that the returned reference stays valid when there are no names.
    static const std::string none;
    return m_selectionNames ? m_selectionNames[variant] : none;
}

// Brings the running selection event in line with the requested variant. A request lasts for one
// call: it is reset at the end, so unless it is made again, the next call stops the event.
void SimVisAnimator::UpdateSelectionVisual()
{
    const int32_t r = m_requestedVariant;
    if (r == kNoSelectionVariant) {
        if (m_selectionEvent != 0) StopEvent(m_selectionEvent);
        m_selectionEvent = 0;
        m_shownVariant = kNoSelectionVariant;
        return;
    }
    // Leaving the hover look for a plain one while selected.
    if ((m_flags & Flag_Selected) && r < 4 && m_shownVariant >= 4 && m_shownVariant < 8) {
        // Clearing the id is what lets the plain look start below, as an event is started only
        // when none is held.
        StopEvent(m_selectionEvent);
        m_selectionEvent = 0;
    }
    // StartEvent may return 0 when nothing was started; the id then stays 0 and the next request
    // tries again.
    if (m_selectionNames && !m_selectionNames[r].empty() && m_selectionEvent == 0)
        m_selectionEvent = StartEvent(m_selectionNames[r].c_str());
    m_shownVariant = r;
    m_requestedVariant = kNoSelectionVariant;
}
