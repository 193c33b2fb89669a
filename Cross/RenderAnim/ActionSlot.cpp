#include "Cross/RenderAnim/ActionSlot.h"

#include "Cross/RenderAnim/Motion.h"
#include "Cross/RenderAnim/LinkByName.h"

#include <vector>

int32_t ActionSlot::AddMotion(const Motion* motion, int32_t conditionType, const ra::Condition* condition)
{
    m_motions.push_back(MotionEntry{motion, conditionType, condition});
    return GetMotionCount() - 1;
}

Dictionary::Key ActionSlot::GetSubActionName(int32_t index) const
{
    const SubActionEntry& entry = m_subActions[Idx(index)];
    return entry.action ? entry.action->GetName() : entry.pending;
}

int32_t ActionSlot::AddSubActionByName(const char* name, int32_t conditionType, const ra::Condition* condition)
{
    m_subActions.push_back(SubActionEntry{KeyFromName(name), nullptr, conditionType, condition});
    return GetSubActionCount() - 1;
}

bool ActionSlot::SetSubAction(int32_t index, const ActionSlot* action)
{
    if (!action || action->Reaches(*this)) return false;
    SubActionEntry& entry = m_subActions[Idx(index)];
    entry.action = action;
    entry.pending = Dictionary::Key::INVALID;
    return true;
}

void ActionSlot::RemoveSubAction(int32_t index)
{
    m_subActions.erase(m_subActions.begin() + index);
}

bool ActionSlot::HasNonLoopingMotion() const
{
    // The links form no cycle (SetSubAction), so the recursion ends.
    for (const MotionEntry& entry : m_motions)
        if (entry.motion && entry.motion->GetLoopingMode() == MotionLooping_None) return true;
    for (const SubActionEntry& entry : m_subActions)
        if (entry.action && entry.action->HasNonLoopingMotion()) return true;
    return false;
}

bool ActionSlot::Reaches(const ActionSlot& target) const
{
    // Depth first with a visited list: a shared sub-action is walked once,
    // so a wide tree of actions costs its size, not its paths.
    std::vector<const ActionSlot*> pending{this};
    std::vector<const ActionSlot*> visited;
    while (!pending.empty()) {
        const ActionSlot* action = pending.back();
        pending.pop_back();
        if (action == &target) return true;
        bool seen = false;
        for (const ActionSlot* v : visited) seen = seen || v == action;
        if (seen) continue;
        visited.push_back(action);
        for (const SubActionEntry& entry : action->m_subActions)
            if (entry.action) pending.push_back(entry.action);
    }
    return false;
}

int32_t ActionSlotList::Find(Dictionary::Key name) const
{
    for (size_t i = 0; i < m_actions.size(); ++i)
        if (m_actions[i]->GetName() == name) return static_cast<int32_t>(i);
    return -1;
}

ActionSlot& ActionSlotList::AddNew()
{
    m_actions.push_back(std::make_unique<ActionSlot>());
    return *m_actions.back();
}

void ActionSlotList::Resize(int32_t count)
{
    Clear();
    for (int32_t i = 0; i < count; ++i) AddNew();
}

void ActionSlotList::ResolveSubActions()
{
    for (const std::unique_ptr<ActionSlot>& action : m_actions) {
        LinkByName(*action, *this, &ActionSlot::GetSubActionCount, &ActionSlot::GetSubAction,
                   &ActionSlot::GetSubActionName, &ActionSlot::SetSubAction, &ActionSlot::RemoveSubAction,
                   "RENDER ANIM -- Sub-action '%s' of action '%s' would make the action contain itself, "
                   "dropping it!");
    }
}
