#pragma once
// Actions: what the game asks a model to do. An ActionSlot is a named set
// of motions and of sub-actions (actions played together with it), each
// entry guarded by a condition type and, for the types that need one, a
// condition (ClauseList.h):
//   0 if, 1 else-if   with a condition (null when the reader found none)
//   2 else, 3 always  without
// How the types chain is the motion controller's business; here they are
// stored. A new entry is "always" with no condition.
//
// A sub-action entry is pending (a name key, no pointer) until the list
// links it (ActionSlotList::ResolveSubActions), then resolved (the pointer,
// the invalid key). Linking refuses an action that already contains the one
// being linked from (itself, or through its own resolved sub-actions): the
// motion controller walks sub-actions recursively, so the links must never
// form a cycle. ResolveSubActions drops a refused entry with a warning on
// channel ANIM, and an entry naming no action of the list silently.
//
// ActionSlotList: a render model's actions in file order, owned.
//
// Ownership: motions and conditions belong to the model's motion tree and
// condition list, which outlive the actions; entries only point at them.
// Records and entry arrays come from the "AnimStatic" pool. Indices must be
// in range (callers guarantee it); look-ups give -1. Main thread only.
#include "Cross/RenderAnim/AnimMemory.h"
#include "Engine/Util/Dictionary.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class Motion;
namespace ra {
class Condition;
}

enum ActionConditionType : int32_t {
    ActionCondition_If = 0,
    ActionCondition_ElseIf = 1,
    ActionCondition_Else = 2,
    ActionCondition_Always = 3,
};

class ActionSlot : public AnimStaticObject {
public:
    ActionSlot() = default;
    ~ActionSlot() = default;
    ActionSlot(const ActionSlot&) = delete;
    ActionSlot& operator=(const ActionSlot&) = delete;

    Dictionary::Key GetName() const { return m_name; }
    void SetName(Dictionary::Key name) { m_name = name; }

    int32_t GetMotionCount() const { return static_cast<int32_t>(m_motions.size()); }
    const Motion* GetMotion(int32_t index) const { return m_motions[Idx(index)].motion; }
    int32_t GetMotionConditionType(int32_t index) const { return m_motions[Idx(index)].type; }
    const ra::Condition* GetMotionCondition(int32_t index) const { return m_motions[Idx(index)].condition; }
    // Appends the entry and returns its index.
    int32_t AddMotion(const Motion* motion, int32_t conditionType, const ra::Condition* condition);
    void ClearMotions() { m_motions.clear(); }

    int32_t GetSubActionCount() const { return static_cast<int32_t>(m_subActions.size()); }
    // Null while the entry is pending.
    const ActionSlot* GetSubAction(int32_t index) const { return m_subActions[Idx(index)].action; }
    // The action's name when resolved, else the pending key.
    Dictionary::Key GetSubActionName(int32_t index) const;
    int32_t GetSubActionConditionType(int32_t index) const { return m_subActions[Idx(index)].type; }
    const ra::Condition* GetSubActionCondition(int32_t index) const { return m_subActions[Idx(index)].condition; }
    // Appends a pending entry of KeyFromName(name) and returns its index.
    int32_t AddSubActionByName(const char* name, int32_t conditionType, const ra::Condition* condition);
    // Resolves entry i to the action. False, the entry unchanged, for null
    // or an action that contains this one (a cycle).
    bool SetSubAction(int32_t index, const ActionSlot* action);
    // Later entries move down by one.
    void RemoveSubAction(int32_t index);

    // True when one of the motions is non-looping (mode 0), or one of the
    // resolved sub-actions (recursively) has one. Each action reached is
    // asked once.
    bool HasNonLoopingMotion() const;

    // Whether `target` is this action or is reached through resolved
    // sub-actions. Each action is visited once.
    bool Reaches(const ActionSlot& target) const;

private:
    struct MotionEntry {
        const Motion* motion = nullptr;
        int32_t type = ActionCondition_Always;
        const ra::Condition* condition = nullptr;
    };
    struct SubActionEntry {
        Dictionary::Key pending;
        const ActionSlot* action = nullptr;
        int32_t type = ActionCondition_Always;
        const ra::Condition* condition = nullptr;
    };

    static size_t Idx(int32_t i) { return static_cast<size_t>(i); }

    Dictionary::Key m_name;
    AnimStaticVector<MotionEntry> m_motions;
    AnimStaticVector<SubActionEntry> m_subActions;
};

class ActionSlotList {
public:
    ActionSlotList() = default;
    ~ActionSlotList() { Clear(); }
    ActionSlotList(const ActionSlotList&) = delete;
    ActionSlotList& operator=(const ActionSlotList&) = delete;

    int32_t GetCount() const { return static_cast<int32_t>(m_actions.size()); }
    ActionSlot* Get(int32_t index) const { return m_actions[static_cast<size_t>(index)].get(); }
    // Index of the first action with the name; -1 when none.
    int32_t Find(Dictionary::Key name) const;
    // Appends a new unnamed action.
    ActionSlot& AddNew();
    // Exactly `count` new unnamed actions (the old ones are destroyed);
    // none for a count of 0 or below.
    void Resize(int32_t count);
    // Links every pending sub-action entry of every action, in list order;
    // see the header comment for the entries that are dropped.
    void ResolveSubActions();
    void Clear() { m_actions.clear(); }

private:
    AnimStaticVector<std::unique_ptr<ActionSlot>> m_actions;
};
