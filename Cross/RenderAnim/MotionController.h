#pragma once
// MotionController: decides what a model instance plays. Callers push and
// pop actions (ActionSlot.h) on its stack, force one action for a while
// (SetMotion / ClearMotion) and set animator variables; the controller
// never acts at once but marks what changed, and the next Update
// re-evaluates the current action (the forced one, else the top):
//   - every play state not already leaving is asked to exit;
//   - the action's motion entries, then its sub-actions depth first, are
//     walked with their condition chains (if / else if / else / always:
//     a run of if, else-if and else plays exactly one entry; always plays
//     and starts a new chain);
//   - a chosen motion already playing above the walk's position plays on
//     (restarted only after a push of the action on top or a SetMotion of
//     the forced action), one playing lower down is moved to the end, and
//     a missing one is started, with its modifier's variable applied.
// A variable change re-evaluates only when it changes what a looping
// motion's conditions pick (or which sub-actions are active). A forced
// action whose play state finishes is reported once by
// GetFinishedForcedAction and the stack takes over.
//
// The variables are made from the model's modifiers (float, their
// defaults) and clauses (float, bool or string by the clause's type); a
// float change is fed into the playing motions it drives at once.
//
// Models without actions play one motion or anim through the controller's
// internal action (PlayMotionAsAction, PlayAnimAsAction).
//
// The play list is the instance's and outlives the controller. Sub-action
// cycles must be rejected before the actions reach it (the walks recurse).
// Main thread only.
#include "Cross/RenderAnim/ActionSlot.h"
#include "Cross/RenderAnim/Motion.h"
#include "Cross/RenderAnim/VariableList.h"
#include "Engine/Util/Dictionary.h"

#include <cstdint>
#include <memory>
#include <vector>

class AnimListEntry;
class DebugRenderProxy;
class PlayList;
namespace ra {
class ClauseList;
class Condition;
class ModifierList;
} // namespace ra

class MotionController {
public:
    MotionController(const ra::ClauseList& clauses, const ra::ModifierList& modifiers, PlayList& playList,
                     Dictionary::Key owner);
    ~MotionController();
    MotionController(const MotionController&) = delete;
    MotionController& operator=(const MotionController&) = delete;

    Dictionary::Key GetOwnerKey() const { return m_owner; }

    // Appends even when the action is already there.
    void AddSlot(const ActionSlot* action);
    // The action already on top restarts instead of being added again.
    void PushAction(const ActionSlot* action);
    // Null: the top (the stack must not be empty); else the lowest copy of
    // the action, nothing when it is not on the stack.
    void PopAction(const ActionSlot* action);
    const ActionSlot* GetTop() const { return m_stack.empty() ? nullptr : m_stack.back(); }
    const ActionSlot* GetCurrentAction() const { return m_forced ? m_forced : GetTop(); }
    size_t GetStackSize() const { return m_stack.size(); }

    void SetMotion(const ActionSlot* action);
    // Null or the forced action clears it.
    void ClearMotion(const ActionSlot* action);
    const ActionSlot* GetForcedAction() const { return m_forced; }
    const ActionSlot* GetFinishedForcedAction() const { return m_finishedForced; }

    // Empties the stack, the forced action and the play list.
    void ClearActions();
    // Empties the play list; stack and forced action stay.
    void StopMotions();

    void PlayMotionAsAction(const Motion& motion);
    void PlayAnimAsAction(const AnimListEntry* anim);

    VariableList& GetVariables() { return m_variables; }
    const VariableList& GetVariables() const { return m_variables; }
    void SetVariableFloat(int32_t index, float value);
    void SetVariableBool(int32_t index, bool value);
    void SetVariableValue(int32_t index, Dictionary::Key value);
    Dictionary::Key GetVariableString(int32_t index) const { return m_variables.Get(index).GetString(); }

    // Evaluates when something changed, then steps the play list.
    void Update(float dt);
    // The play list's notification pass: finished states stop, end and go;
    // playing ones start and advance; random groups re-choose on a loop.
    void DispatchEvents();

    const std::vector<const ActionSlot*>& GetActiveSubActions() const { return m_activeSubActions; }

    // Debug warnings on ANST: "~~ Playing Actions ~~", the current action's
    // name and its active sub-actions depth first, then " " (only " " when
    // there is no current action). With all, the variables come first and
    // the play list after.
    void Dump(bool all) const;
    // The same actions as white texts into the display, one every 0.03 down
    // from (x, y), each sub-action 0.02 right of its parent; y ends 0.03
    // below the last line, where the caller goes on (PlayList::DrawDebug).
    void DrawDebug(DebugRenderProxy& proxy, float x, float& y, const char* display) const;

private:
    // One step of a condition chain.
    bool ChainStep(int32_t type, const ra::Condition* condition, bool& chain) const;
    void Evaluate();
    int32_t StartActionMotions(const ActionSlot& action, int32_t index);
    int32_t StartMotion(const Motion& motion);
    void StartSubActions(const ActionSlot& action, int32_t index);
    bool MotionsNeedRestart(const ActionSlot& action) const;
    bool SubActionsNeedRestart(const ActionSlot& action) const;
    bool IsActiveSubAction(Dictionary::Key name) const;
    // Calls visit (action, depth) for each active sub-action reached from
    // the action's entries, depth first (depth 1 under the action).
    template <class Visit>
    void ForEachActiveSubAction(const ActionSlot& action, int32_t depth, Visit&& visit) const;
    void MarkStackChanged();

    // First what every frame's update and notification flush read (the
    // list, the forced actions, the change flags), on one cache line of a
    // battle's thousands of controllers; the rest only when something
    // changed.
    PlayList* m_playList;
    const ActionSlot* m_forced = nullptr;
    const ActionSlot* m_finishedForced = nullptr;
    bool m_forcedChanged = false;
    bool m_variablesChanged = false;
    bool m_stackChanged = false;
    bool m_restart = false;
    Dictionary::Key m_owner;
    std::vector<const ActionSlot*> m_stack; // bottom first
    VariableList m_variables;
    std::vector<const ActionSlot*> m_activeSubActions;
    std::unique_ptr<Motion> m_internalMotion;
    std::unique_ptr<ActionSlot> m_internalAction;
};
