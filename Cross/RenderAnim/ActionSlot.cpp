/*
 * Keeps the entries of an action and the list that owns the actions, and turns sub-action names
 * into pointers without ever closing a loop. Entries are appended in reading order; sub-actions
 * start as name keys, and once the list is complete ResolveSubActions links them through
 * SetSubAction, which asks Reaches first. The recursive questions share one walk over the resolved
 * links.
 */
#include "Cross/RenderAnim/ActionSlot.h"

#include "Cross/RenderAnim/Motion.h"
#include "Cross/RenderAnim/LinkByName.h"

namespace {

// The resolved sub-actions of an action, for AnyReachable.
constexpr auto kSubActionLinks = [](const ActionSlot& action, auto push) {
    // A pending entry hands push a null pointer, so push has to accept one.
    for (int32_t i = 0; i < action.GetSubActionCount(); ++i) push(action.GetSubAction(i));
};

} // namespace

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
    // The question runs from the candidate back to this action: if A already holds B, linking A
    // into B asks A.Reaches(B), gets true and is refused.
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
    return AnyReachable(*this, kSubActionLinks, [](const ActionSlot& action) {
        for (int32_t i = 0; i < action.GetMotionCount(); ++i) {
            const Motion* motion = action.GetMotion(i);
            if (motion && motion->GetLoopingMode() == MotionLooping_None) return true;
        }
        return false;
    });
}

bool ActionSlot::Reaches(const ActionSlot& target) const
{
    return AnyReachable(*this, kSubActionLinks, [&target](const ActionSlot& action) { return &action == &target; });
}

int32_t ActionSlotList::Find(Dictionary::Key name) const
{
    for (size_t i = 0; i < m_actions.size(); ++i)
        if (m_actions[i]->GetName() == name) return static_cast<int32_t>(i);
    return -1;
}

ActionSlot& ActionSlotList::AddNew()
{
    // Separate allocation keeps an action's address fixed while the array grows, which the
    // sub-action pointers rely on.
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
        // Links made for earlier actions count in later checks: when A and B name each other and A
        // comes first, A keeps B and B's entry is dropped.
        LinkByName(*action, *this, &ActionSlot::GetSubActionCount, &ActionSlot::GetSubAction,
                   &ActionSlot::GetSubActionName, &ActionSlot::SetSubAction, &ActionSlot::RemoveSubAction,
                   "RENDER ANIM -- Sub-action '%s' of action '%s' would make the action contain itself, "
                   "dropping it!");
    }
}
