// Actions: entries and their defaults, look-up by name, sub-actions linked
// by name (missing ones dropped, cycles refused with a warning), and the
// search for a non-looping motion through sub-actions.
#include "Cross/RenderAnim/ActionSlot.h"

#include "Cross/RenderAnim/ClauseList.h"
#include "Cross/RenderAnim/Motion.h"
#include "Engine/Debug/Debug.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Names are held and compared as dictionary keys, so a test name has to pass through KeyFromName
// before it can be set, looked up or compared with what an action returns.
Dictionary::Key ActionKey(const char* name)
{
    return KeyFromName(name);
}

TEST(ActionSlot, EntriesAndTheirDefaults)
{
    // No name and the INVALID key stand for each other in both directions, so a null name turns
    // into a key without a check by the caller.
    EXPECT_EQ(KeyFromName(nullptr), Dictionary::Key::INVALID);
    EXPECT_EQ(NameFromKey(Dictionary::Key::INVALID), nullptr);

    ActionSlotList list;
    ActionSlot& action = list.AddNew();
    // An action that has not been given a name still has a definite key value, 1, so reading the
    // name before SetName is allowed.
    EXPECT_EQ(action.GetName().value, 1u);
    EXPECT_EQ(action.GetMotionCount(), 0);

    Motion walk;
    ra::Condition fast;
    // AddMotion returns the index of the new entry. The same motion may be added more than once,
    // here under two condition types, and each call makes an entry of its own. The action keeps
    // the addresses of the motion and the condition, as the getters below show.
    EXPECT_EQ(action.AddMotion(&walk, ActionCondition_If, &fast), 0);
    EXPECT_EQ(action.AddMotion(&walk, ActionCondition_Else, nullptr), 1);
    EXPECT_EQ(action.GetMotion(0), &walk);
    EXPECT_EQ(action.GetMotionConditionType(0), ActionCondition_If);
    EXPECT_EQ(action.GetMotionCondition(0), &fast);
    EXPECT_EQ(action.GetMotionCondition(1), nullptr);

    // Adding by name records only the key, the condition type and the condition. The link itself
    // stays null until ResolveSubActions finds an action of that name in a list.
    EXPECT_EQ(action.AddSubActionByName("fire", ActionCondition_ElseIf, &fast), 0);
    EXPECT_EQ(action.GetSubAction(0), nullptr);
    EXPECT_EQ(action.GetSubActionName(0), ActionKey("fire"));
    EXPECT_EQ(action.GetSubActionConditionType(0), ActionCondition_ElseIf);
    EXPECT_EQ(action.GetSubActionCondition(0), &fast);

    // Motions and sub-actions are counted and cleared separately, so the unresolved "fire" entry
    // survives.
    action.ClearMotions();
    EXPECT_EQ(action.GetMotionCount(), 0);
    EXPECT_EQ(action.GetSubActionCount(), 1);
}

TEST(ActionSlotList, FindResizeClear)
{
    ActionSlotList list;
    EXPECT_EQ(list.Find(ActionKey("idle")), -1);
    list.AddNew().SetName(ActionKey("idle"));
    list.AddNew().SetName(ActionKey("walk"));
    // Names need not be unique. Find returns the lowest matching index, so the "idle" at 2 is
    // hidden behind the one at 0.
    list.AddNew().SetName(ActionKey("idle"));
    EXPECT_EQ(list.Find(ActionKey("idle")), 0) << "the first of two";
    EXPECT_EQ(list.Find(ActionKey("walk")), 1);

    // Growing from 3 to 4 does not keep the old actions: all four names come back as the default
    // key, so whatever was set before a Resize is lost.
    list.Resize(4);
    ASSERT_EQ(list.GetCount(), 4);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(list.Get(i)->GetName(), Dictionary::Key());
    // A negative count is taken as 0 and empties the list.
    list.Resize(-1);
    EXPECT_EQ(list.GetCount(), 0);
    list.AddNew();
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(ActionSlotList, ResolveSubActionsLinksOrDropsAndKeepsWhatIsLinked)
{
    ActionSlotList list;
    // These references are used after further AddNew calls, so the list must keep its actions at
    // fixed addresses while it grows.
    ActionSlot& attack = list.AddNew();
    attack.SetName(ActionKey("attack"));
    ActionSlot& fire = list.AddNew();
    fire.SetName(ActionKey("fire"));
    ActionSlot& smoke = list.AddNew();
    smoke.SetName(ActionKey("smoke"));
    // The four entries are nowhere, fire, gone and smoke. Dropping indices 0 and 2 must close the
    // gaps without skipping the entry that moves up, which leaves fire at 0 and smoke at 1.
    attack.AddSubActionByName("nowhere", ActionCondition_Always, nullptr);
    attack.AddSubActionByName("fire", ActionCondition_Always, nullptr);
    attack.AddSubActionByName("gone", ActionCondition_Always, nullptr);
    attack.AddSubActionByName("smoke", ActionCondition_Else, nullptr);
    fire.AddSubActionByName("smoke", ActionCondition_Always, nullptr);

    db::CaptureSink log;
    list.ResolveSubActions();
    ASSERT_EQ(attack.GetSubActionCount(), 2);
    EXPECT_EQ(attack.GetSubAction(0), &fire) << "resolved at the place of the dropped entry";
    EXPECT_EQ(attack.GetSubAction(1), &smoke);
    // The name and condition type move down together with the link; a shift of the pointers alone
    // would leave "smoke" with the data of a dropped entry.
    EXPECT_EQ(attack.GetSubActionName(1), ActionKey("smoke"));
    EXPECT_EQ(attack.GetSubActionConditionType(1), ActionCondition_Else);
    EXPECT_EQ(fire.GetSubAction(0), &smoke);
    EXPECT_TRUE(log.Lines().empty()) << "missing actions go silently";

    // Resolving again must leave linked entries as they are, so it can be repeated on a list that
    // is already resolved.
    list.ResolveSubActions();
    EXPECT_EQ(attack.GetSubActionCount(), 2);
    EXPECT_EQ(attack.GetSubAction(0), &fire);

    attack.RemoveSubAction(0);
    EXPECT_EQ(attack.GetSubAction(0), &smoke);
}

// attack -> fire -> reload -> attack, and an action naming itself: the link
// that would close each cycle is dropped with a warning, and walking the
// actions ends.
TEST(ActionSlotList, ResolveSubActionsRefusesCycles)
{
    ActionSlotList list;
    const char* names[] = {"attack", "fire", "reload", "self"};
    for (const char* name : names) list.AddNew().SetName(ActionKey(name));
    ActionSlot& attack = *list.Get(0);
    ActionSlot& fire = *list.Get(1);
    ActionSlot& reload = *list.Get(2);
    ActionSlot& self = *list.Get(3);
    attack.AddSubActionByName("fire", ActionCondition_Always, nullptr);
    fire.AddSubActionByName("reload", ActionCondition_Always, nullptr);
    // By the time this name is resolved, attack already reaches reload through fire, so this is
    // the link that would close the ring. The two earlier links stay.
    reload.AddSubActionByName("attack", ActionCondition_Always, nullptr);
    // This entry follows the refused one and moves from index 1 to index 0.
    reload.AddSubActionByName("self", ActionCondition_Always, nullptr);
    self.AddSubActionByName("self", ActionCondition_Always, nullptr);

    db::CaptureSink log;
    list.ResolveSubActions();
    EXPECT_EQ(attack.GetSubAction(0), &fire);
    EXPECT_EQ(fire.GetSubAction(0), &reload);
    ASSERT_EQ(reload.GetSubActionCount(), 1);
    EXPECT_EQ(reload.GetSubAction(0), &self);
    EXPECT_EQ(self.GetSubActionCount(), 0);
    EXPECT_TRUE(log.Contains("RENDER ANIM -- Sub-action 'attack' of action 'reload' would make the action "
                             "contain itself, dropping it!"));
    EXPECT_TRUE(log.Contains("RENDER ANIM -- Sub-action 'self' of action 'self' would make the action contain "
                             "itself, dropping it!"));
    // No action here has a motion, so the answer can only come from walking every link to its end,
    // which a remaining cycle would prevent.
    EXPECT_FALSE(attack.HasNonLoopingMotion());

    // A link made by hand is held to the same rule.
    reload.AddSubActionByName("attack", ActionCondition_Always, nullptr);
    // Index 1 is the entry just added, since "self" holds index 0. A refused link returns false
    // and leaves the entry unlinked, and null is refused in the same way.
    EXPECT_FALSE(reload.SetSubAction(1, &attack));
    EXPECT_FALSE(reload.SetSubAction(1, nullptr));
    EXPECT_EQ(reload.GetSubAction(1), nullptr);
    // Reaches follows links in their own direction only: attack to fire to reload to self, but not
    // back.
    EXPECT_TRUE(attack.Reaches(self));
    EXPECT_FALSE(self.Reaches(attack));
}

TEST(ActionSlot, HasNonLoopingMotionThroughSubActions)
{
    // The first motion keeps its default looping mode, which counts as looping.
    Motion looping, holding, once;
    holding.SetLoopingMode(MotionLooping_HoldEnd);
    once.SetLoopingMode(MotionLooping_None);

    ActionSlotList list;
    ActionSlot& top = list.AddNew();
    top.SetName(ActionKey("top"));
    ActionSlot& middle = list.AddNew();
    middle.SetName(ActionKey("middle"));
    ActionSlot& leaf = list.AddNew();
    leaf.SetName(ActionKey("leaf"));
    top.AddMotion(&looping, ActionCondition_Always, nullptr);
    top.AddMotion(&holding, ActionCondition_Always, nullptr);
    top.AddSubActionByName("middle", ActionCondition_Always, nullptr);
    middle.AddSubActionByName("leaf", ActionCondition_Always, nullptr);
    list.ResolveSubActions();
    EXPECT_FALSE(top.HasNonLoopingMotion()) << "looping and hold end count as looping";

    // The motion is added after the links were made, and the answer changes at once for leaf,
    // middle and top. The result therefore has to be worked out when asked for, not stored while
    // resolving.
    leaf.AddMotion(&once, ActionCondition_Always, nullptr);
    EXPECT_TRUE(leaf.HasNonLoopingMotion());
    EXPECT_TRUE(middle.HasNonLoopingMotion()) << "an action without motions, through its sub-action";
    EXPECT_TRUE(top.HasNonLoopingMotion());

    // This entry has a null link because the list is not resolved again. It must not disturb the
    // answer that top gets through middle.
    top.AddSubActionByName("unresolved", ActionCondition_Always, nullptr);
    EXPECT_TRUE(top.HasNonLoopingMotion());
}

// A chain in which every action names the next one twice has 2^n paths;
// the walks see each action once, so resolving and asking end at once.
TEST(ActionSlot, SharedSubActionsAreWalkedOnce)
{
    constexpr int kDepth = 48;
    ActionSlotList list;
    for (int i = 0; i < kDepth; ++i) {
        ActionSlot& action = list.AddNew();
        action.SetName(ActionKey(("chain" + std::to_string(i)).c_str()));
        const std::string next = "chain" + std::to_string(i + 1);
        // The last action names no successor, so each of the 47 others has two links and there are
        // 2^47 paths from the first action to the last.
        if (i + 1 < kDepth) {
            action.AddSubActionByName(next.c_str(), ActionCondition_If, nullptr);
            action.AddSubActionByName(next.c_str(), ActionCondition_Else, nullptr);
        }
    }
    list.ResolveSubActions();
    EXPECT_EQ(list.Get(0)->GetSubAction(1), list.Get(1));
    // A false answer is the costly one, because no motion ends the search early and the whole
    // chain has to be seen.
    EXPECT_FALSE(list.Get(0)->HasNonLoopingMotion());
    Motion once;
    once.SetLoopingMode(MotionLooping_None);
    list.Get(kDepth - 1)->AddMotion(&once, ActionCondition_Always, nullptr);
    EXPECT_TRUE(list.Get(0)->HasNonLoopingMotion());
    EXPECT_TRUE(list.Get(0)->Reaches(*list.Get(kDepth - 1)));
}

} // namespace
