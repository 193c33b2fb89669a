/*
 * Turns a stack of actions, an optional forced action and a set of variables into changes of a
 * play list. Pushing, popping and forcing only raise flags; Update evaluates them, asks the
 * playing states to exit, walks the current action to keep, move or start motions, then steps the
 * list and checks whether the forced action is done. DispatchEvents is a separate pass that sends
 * the notifications and removes finished states, which stay in the list until it runs. ChainStep
 * reads the condition chains both for starting motions and for testing whether a changed variable
 * matters.
 */
#include "Cross/RenderAnim/MotionController.h"

#include "Cross/RenderAnim/AnimPlayState.h"
#include "Cross/RenderAnim/Clause.h"
#include "Cross/RenderAnim/ClauseList.h"
#include "Cross/RenderAnim/DebugRenderProxy.h"
#include "Cross/RenderAnim/Modifier.h"
#include "Cross/RenderAnim/PlayList.h"
#include "Engine/Debug/Debug.h"

#include <algorithm>

namespace {

// A motion can play when it has an anim, or a child that has one.
bool ControllerPlayable(const Motion& motion)
{
    if (motion.GetAnimCount() > 0) return true;
    for (int32_t i = 0; i < motion.GetChildCount(); ++i) {
        // An entry can be null, and only one level is looked at: a group whose children hold
        // nothing but further groups counts as not playable.
        const Motion* child = motion.GetChild(i);
        if (child && child->GetAnimCount() > 0) return true;
    }
    return false;
}

} // namespace

MotionController::MotionController(const ra::ClauseList& clauses, const ra::ModifierList& modifiers, PlayList& playList,
                                   Dictionary::Key owner)
    : m_playList(&playList), m_owner(owner)
{
    for (int32_t i = 0; i < modifiers.GetCount(); ++i) {
        const Modifier* modifier = modifiers.Get(i);
        if (modifier) m_variables.FindOrAdd(modifier->GetVariable(), modifier->GetDefault());
    }
    for (int32_t i = 0; i < clauses.Count(); ++i) {
        const ra::Clause* clause = clauses.Get(i);
        if (clause == nullptr) continue;
        switch (clause->GetType()) {
        case ra::VariableType_Float: m_variables.FindOrAdd(clause->GetVariable(), clause->GetFloatDefault()); break;
        case ra::VariableType_Bool: m_variables.FindOrAdd(clause->GetVariable(), clause->GetBoolDefault()); break;
        case ra::VariableType_String: m_variables.FindOrAdd(clause->GetVariable(), clause->GetStringDefault()); break;
        default: break;
        }
    }
    // Built once and refilled by PlayMotionAsAction and PlayAnimAsAction, so the pointer these put
    // on the stack stays valid as long as the controller.
    m_internalMotion = std::make_unique<Motion>();
    m_internalMotion->SetName(KeyFromName("Action Stack Internal Motion"));
    m_internalAction = std::make_unique<ActionSlot>();
    m_internalAction->SetName(KeyFromName("Action Stack Internal Action"));
}

MotionController::~MotionController() = default;

void MotionController::MarkStackChanged()
{
    // A forced action hides the stack, so edits below it need no evaluation. Nothing is lost: each
    // path that ends the forced action sets m_stackChanged itself.
    if (m_forced == nullptr) m_stackChanged = true;
}

void MotionController::AddSlot(const ActionSlot* action)
{
    m_stack.push_back(action);
    MarkStackChanged();
}

void MotionController::PushAction(const ActionSlot* action)
{
    if (!m_stack.empty() && m_stack.back() == action) {
        // Under a forced action a repeated push leaves no trace, neither a second stack entry nor
        // a restart for later.
        if (m_forced == nullptr) m_restart = true;
        return;
    }
    AddSlot(action);
}

void MotionController::PopAction(const ActionSlot* action)
{
    if (action == nullptr) {
        if (m_stack.empty()) return; // callers check GetTop first; nothing to pop
        m_stack.pop_back();
    } else {
        // The search runs from the bottom: with A, B, A on the stack, popping A leaves B, A. The
        // top is still A, yet the change is marked and A is evaluated again.
        const auto it = std::find(m_stack.begin(), m_stack.end(), action);
        if (it == m_stack.end()) return;
        m_stack.erase(it);
    }
    MarkStackChanged();
}

void MotionController::SetMotion(const ActionSlot* action)
{
    if (action == m_forced) {
        m_restart = true;
        return;
    }
    // Only replacing an earlier forced action raises this flag; it makes the next Update skip its
    // finished check once.
    if (m_forced) m_forcedChanged = true;
    m_stackChanged = true;
    m_forced = action;
}

void MotionController::ClearMotion(const ActionSlot* action)
{
    if (m_forced && (action == nullptr || action == m_forced)) {
        m_forcedChanged = true;
        // Set directly, since m_forced is still set here and MarkStackChanged would do nothing.
        m_stackChanged = true;
        m_forced = nullptr;
    }
}

void MotionController::ClearActions()
{
    if (m_forced) m_forcedChanged = true;
    m_stack.clear();
    m_forced = nullptr;
    // Clearing the list sends a stop notification for each state that has a motion, so the
    // listener is called from inside this method and not in the next DispatchEvents.
    m_playList->Clear();
    m_stackChanged = true;
    m_activeSubActions.clear();
}

void MotionController::StopMotions()
{
    m_playList->Clear();
    // The stack and the forced action are kept, so the next Update starts the current action's
    // motions afresh.
    m_stackChanged = true;
    m_activeSubActions.clear();
}

void MotionController::PlayMotionAsAction(const Motion& motion)
{
    m_internalMotion->Copy(motion);
    m_internalAction->ClearMotions();
    m_internalAction->AddMotion(m_internalMotion.get(), ActionCondition_Always, nullptr);
    // AddSlot and not PushAction: with the internal action already on top, PushAction would only
    // ask for a restart. Each call therefore adds one more entry, and all these entries share the
    // one internal action, so older ones now lead to the newest motion too.
    AddSlot(m_internalAction.get());
}

void MotionController::PlayAnimAsAction(const AnimListEntry* anim)
{
    // Copying a newly built motion over the internal one replaces what an earlier call left there,
    // before the single anim is added.
    Motion fresh;
    m_internalMotion->Copy(fresh);
    m_internalMotion->AddAnim(anim);
    m_internalAction->ClearMotions();
    m_internalAction->AddMotion(m_internalMotion.get(), ActionCondition_Always, nullptr);
    AddSlot(m_internalAction.get());
}

void MotionController::SetVariableFloat(int32_t index, float value)
{
    ra::Variable& variable = m_variables.Get(index);
    // An unchanged value ends here, which spares both the evaluation and the walk over the play
    // list.
    if (variable.GetFloat() == value) return;
    variable.SetFloat(value);
    m_variablesChanged = true;
    // States already in the list get the value at once, those on their way out included; motions
    // started later pick it up in StartMotion.
    for (int32_t i = 0; i < m_playList->GetCount(); ++i) {
        const Motion* motion = m_playList->Get(i).GetMotion();
        const Modifier* modifier = motion ? motion->GetModifier() : nullptr;
        if (modifier && modifier->GetVariable() == variable.GetName()) m_playList->ApplyModifier(i, value);
    }
}

void MotionController::SetVariableBool(int32_t index, bool value)
{
    ra::Variable& variable = m_variables.Get(index);
    // Unlike the float setter, this one and SetVariableValue leave the play list alone: modifiers
    // are fed from float variables only, so bools and strings matter just to conditions.
    if (variable.GetBool() == value) return;
    variable.SetBool(value);
    m_variablesChanged = true;
}

void MotionController::SetVariableValue(int32_t index, Dictionary::Key value)
{
    ra::Variable& variable = m_variables.Get(index);
    if (variable.GetString() == value) return;
    variable.SetString(value);
    m_variablesChanged = true;
}

// The chain flag says that an entry of the current run was already taken. For if (false), else-if
// (true), else: the first resets the flag and fails, the second sets it and is chosen, the third
// finds it set and is refused. The flag belongs to the caller, which must start it at false and
// pass the entries in order. A missing condition on an if or else-if counts as true.
bool MotionController::ChainStep(int32_t type, const ra::Condition* condition, bool& chain) const
{
    switch (type) {
    case ActionCondition_If: chain = false; [[fallthrough]];
    case ActionCondition_ElseIf:
        if (chain) return false;
        if (condition == nullptr || m_variables.Evaluate(condition)) {
            chain = true;
            return true;
        }
        return false;
    case ActionCondition_Else:
        if (chain) return false;
        chain = true;
        return true;
    case ActionCondition_Always: chain = false; return true;
    default: return false;
    }
}

void MotionController::Update(float dt)
{
    // Evaluating before stepping lets motions started now receive this frame's dt as well.
    Evaluate();
    m_playList->Update(dt, m_forced);
    if (m_forcedChanged) {
        m_forcedChanged = false;
        return;
    }
    // A finished forced action is reported until the next Update that gets this far, so callers
    // have to ask between two updates.
    m_finishedForced = nullptr;
    // The test of m_forced is needed because states started from the stack have a null owner,
    // which matches a null m_forced when the list looks for finished ones.
    if (m_forced && m_playList->IsOwnerFinished()) {
        m_finishedForced = m_forced;
        m_forced = nullptr;
        m_stackChanged = true;
    }
}

void MotionController::Evaluate()
{
    // Most frames nothing changed: then the stack, in a block of its own,
    // is not read either.
    if (!m_variablesChanged && !m_stackChanged && !m_restart) return;
    const ActionSlot* current = GetCurrentAction();
    // With no current action the flags stay raised and the playing states are not asked to exit.
    // After the last action is popped its motions go on, and the next push brings the evaluation.
    if (current == nullptr) return;
    if (m_variablesChanged) {
        // A changed stack leads to a full evaluation anyway, so the comparison is made only when
        // variables alone have changed.
        if (!m_stackChanged) {
            bool restart = false;
            if (current->GetSubActionCount() > 0) {
                restart = SubActionsNeedRestart(*current);
            } else if (current->GetMotionCount() > 0) {
                restart = MotionsNeedRestart(*current);
            }
            if (restart) m_stackChanged = true;
        }
        m_variablesChanged = false;
    }
    if (!m_stackChanged && !m_restart) return;
    // The exit requests must come before the walk: StartActionMotions takes them back for the
    // motions it keeps, and PlayList::StartMotion reads the exiting states to work out delays and
    // transitions.
    for (int32_t i = 0; i < m_playList->GetCount(); ++i) {
        AnimPlayState& state = m_playList->Get(i);
        const int32_t s = state.GetState();
        if (s != PlayState_ExitRequested && s != PlayState_ExitDelay && s != PlayState_TransitionOut &&
            s != PlayState_Finished) {
            state.SetState(PlayState_ExitRequested);
        }
    }
    const int32_t index = StartActionMotions(*current, 0);
    // The walk below fills this list again; SubActionsNeedRestart later compares the conditions
    // with it.
    m_activeSubActions.clear();
    StartSubActions(*current, index);
    m_stackChanged = false;
    m_restart = false;
}

// Index is the walk's position in the play list, which keeps the list in the order of the entries.
// With walk at 0 and wave at 1, and entries wave then walk: wave is found at 1, walk is not found
// from 1 up but at 0, so it moves to the end and the list becomes wave, walk.
int32_t MotionController::StartActionMotions(const ActionSlot& action, int32_t index)
{
    bool chain = false;
    for (int32_t e = 0; e < action.GetMotionCount(); ++e) {
        const Motion* motion = action.GetMotion(e);
        // Tested before the chain step, so an entry that cannot play takes no part in its chain:
        // after an unplayable if whose condition holds, the else can still be chosen.
        if (motion == nullptr || !ControllerPlayable(*motion)) continue;
        if (!ChainStep(action.GetMotionConditionType(e), action.GetMotionCondition(e), chain)) continue;
        const bool group = motion->GetChildCount() > 0;
        // A state started from a group plays one of the children, so its motion name is the
        // child's; only the group name leads back to the entry.
        auto find = [&](int32_t from) {
            return group ? m_playList->FindByGroup(motion->GetName(), from)
                         : m_playList->FindByMotion(motion->GetName(), from);
        };
        int32_t j = find(index);
        if (j < 0) {
            const int32_t k = find(0);
            if (k >= 0) j = m_playList->MoveToEnd(k);
        }
        if (j >= 0) {
            AnimPlayState& state = m_playList->Get(j);
            if (m_restart) {
                state.Restart();
            } else {
                // Replaces the exit request that Evaluate has just made, so the motion is kept
                // instead of leaving.
                state.SetState(PlayState_Restart);
            }
            // The state now belongs to the forced action (or to none).
            state.SetOwnerAction(m_forced);
            index = j;
        } else {
            index = StartMotion(*motion);
        }
    }
    return index;
}

int32_t MotionController::StartMotion(const Motion& motion)
{
    const int32_t i = m_playList->StartMotion(&motion, m_forced);
    if (i < 0) return i;
    // For a group this is the child that was picked, so the child's modifier counts and not the
    // group's.
    const Motion* played = m_playList->Get(i).GetMotion();
    const Modifier* modifier = played ? played->GetModifier() : nullptr;
    if (modifier) {
        const int32_t v = m_variables.Find(modifier->GetVariable(), ra::VariableType_Float);
        if (v >= 0) m_playList->ApplyModifier(i, m_variables.Get(v).GetFloat());
    }
    return i;
}

void MotionController::StartSubActions(const ActionSlot& action, int32_t index)
{
    bool chain = false;
    for (int32_t e = 0; e < action.GetSubActionCount(); ++e) {
        const ActionSlot* sub = action.GetSubAction(e);
        // The chain advances before the null check, so a missing sub-action whose condition holds
        // still uses up its run and blocks the else, unlike an unplayable motion.
        if (!ChainStep(action.GetSubActionConditionType(e), action.GetSubActionCondition(e), chain)) continue;
        if (sub == nullptr) continue;
        index = StartActionMotions(*sub, index);
        m_activeSubActions.push_back(sub);
        // The position reached inside nested sub-actions is not handed back; the next sibling
        // searches from where this sub-action's own motions ended.
        StartSubActions(*sub, index);
    }
}

bool MotionController::MotionsNeedRestart(const ActionSlot& action) const
{
    bool chain = false;
    for (int32_t e = 0; e < action.GetMotionCount(); ++e) {
        const ra::Condition* condition = action.GetMotionCondition(e);
        const Motion* motion = action.GetMotion(e);
        // Entries without a condition are not compared. For if A then X, else Y, the switch shows
        // on X: when A turns false, X is in the list but no longer chosen, and the restart then
        // brings in Y.
        if (condition == nullptr || motion == nullptr) continue;
        const bool playing =
            m_playList->FindByMotion(motion->GetName(), 0) >= 0 || m_playList->FindByGroup(motion->GetName(), 0) >= 0;
        const bool holds = ChainStep(action.GetMotionConditionType(e), condition, chain);
        // A motion that does not loop never causes a restart, so it plays to its end although its
        // condition has changed.
        if (holds != playing && motion->GetLoopingMode() != 0) return true;
    }
    return false;
}

bool MotionController::IsActiveSubAction(Dictionary::Key name) const
{
    return std::any_of(m_activeSubActions.begin(), m_activeSubActions.end(),
                       [&](const ActionSlot* a) { return a && a->GetName() == name; });
}

bool MotionController::SubActionsNeedRestart(const ActionSlot& action) const
{
    // Own motions are compared only for an action without sub-actions; otherwise the sub-actions
    // alone decide.
    if (action.GetSubActionCount() == 0) return action.GetMotionCount() > 0 && MotionsNeedRestart(action);
    bool chain = false;
    for (int32_t e = 0; e < action.GetSubActionCount(); ++e) {
        const bool active = IsActiveSubAction(action.GetSubActionName(e));
        // Runs for each entry reached, active or not, because later else entries depend on the
        // chain it updates.
        const bool step = ChainStep(action.GetSubActionConditionType(e), action.GetSubActionCondition(e), chain);
        if (step != active) return true;
        if (step && active && action.GetSubAction(e) && SubActionsNeedRestart(*action.GetSubAction(e))) return true;
    }
    return false;
}

void MotionController::DispatchEvents()
{
    for (int32_t i = 0; i < m_playList->GetCount();) {
        AnimPlayState& state = m_playList->Get(i);
        const int32_t s = state.GetState();
        if (s == PlayState_Finished) {
            // Both notifications need the state, so they precede the removal. The index is not
            // advanced, as the next state moves into this place.
            m_playList->NotifyStopped(i);
            m_playList->NotifyEnded(i);
            m_playList->Remove(i);
            continue;
        }
        if (s == PlayState_Playing || s == PlayState_ExitDelay) {
            // Started comes first, since NotifyAdvanced ignores a state not yet marked as started;
            // a new state can thus report both in one pass.
            m_playList->NotifyStarted(i);
            m_playList->NotifyAdvanced(i);
        }
        const Motion* group = state.GetGroup();
        if (state.HasLooped() && group && group->GetRechooseOnLoop()) {
            const Motion* child = PlayList::PickRandomChild(*group);
            if (child && child != state.GetMotion()) state.SetMotion(child, false);
        }
        // Must follow NotifyAdvanced, which reports the span from previous to current time.
        // Syncing earlier would make that span empty, and leaving it out would report the same
        // time again.
        state.SyncPreviousTime();
        ++i;
    }
}

// An inactive sub-action cuts off everything below it, even where a deeper one has the name of an
// active one.
template <class Visit>
void MotionController::ForEachActiveSubAction(const ActionSlot& action, int32_t depth, Visit&& visit) const
{
    for (int32_t e = 0; e < action.GetSubActionCount(); ++e) {
        const ActionSlot* sub = action.GetSubAction(e);
        if (sub == nullptr || !IsActiveSubAction(sub->GetName())) continue;
        visit(*sub, depth + 1);
        ForEachActiveSubAction(*sub, depth + 1, visit);
    }
}

namespace {

const char* ControllerActionName(const ActionSlot& action)
{
    const char* name = NameFromKey(action.GetName());
    // The empty string keeps a null pointer away from the %s formatting in Dump.
    return name ? name : "";
}

} // namespace

void MotionController::Dump(bool all) const
{
    constexpr uint32_t kChannel = DB_CODE("ANST");
    if (all) m_variables.Dump();
    dbWarningf(kChannel, "~~ Playing Actions ~~");
    if (const ActionSlot* current = GetCurrentAction()) {
        dbWarningf(kChannel, "%s", ControllerActionName(*current));
        ForEachActiveSubAction(*current, 0, [&](const ActionSlot& sub, int32_t) {
            dbWarningf(kChannel, "%s", ControllerActionName(sub));
        });
    }
    dbWarningf(kChannel, " ");
    if (all) m_playList->Dump(&m_variables);
}

void MotionController::DrawDebug(DebugRenderProxy& proxy, float x, float& y, const char* display) const
{
    constexpr float kIndent = 0.02f; // a sub-action right of its parent
    AddDebugTextLine(proxy, x, y, "~~ Playing Actions ~~", display);
    const ActionSlot* current = GetCurrentAction();
    // Leaves before the closing step, so without an action no gap follows the heading.
    if (current == nullptr) return;
    AddDebugTextLine(proxy, x, y, ControllerActionName(*current), display);
    ForEachActiveSubAction(*current, 0, [&](const ActionSlot& sub, int32_t depth) {
        AddDebugTextLine(proxy, x + kIndent * static_cast<float>(depth), y, ControllerActionName(sub), display);
    });
    y += kDebugTextLineStep;
}
