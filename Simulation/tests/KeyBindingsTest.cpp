/*
 * Checks the table that gives each action its list of key combinations, with the defaults and
 * after changes. A list holds alternatives, any one of which is enough, while the keys inside one
 * combination must be down together. Matches compares an action with a single event, and IsHeld
 * goes by the keys that Plat::Input has seen pressed, so the test that expects a held key has to
 * set up the input system first.
 */
#include "Simulation/KeyBindings.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <vector>

#include "Engine/Plat/Input.h"

namespace {

// Only builds the event. Matches takes it directly, but IsHeld sees it only after PushEvent and
// Poll.
Plat::InputEvent Press(int32_t key)
{
    Plat::InputEvent e;
    e.kind = Plat::InputEventKind::Press;
    e.state = 1;
    e.key = key;
    return e;
}

TEST(KeyBindings, DefaultsShareKeysBetweenActions)
{
    KeyBindings bindings;
    struct Case {
        int32_t key;
        int32_t action;
        bool matches;
    };
    // Key 174 matches both Select and ZoomPrimary: Matches answers for the one action asked about,
    // and choosing between actions that share a key is left to the caller.
    const Case cases[] = {
        {174, KBA_Select, true},        {174, KBA_ZoomPrimary, true},    {175, KBA_DoAction, true},
        {175, KBA_ZoomSecondary, true}, {132, KBA_SelectModifier, true}, {133, KBA_SelectModifier, true},
        {132, KBA_AssignGroup, true},   {133, KBA_AssignGroup, false},   {48, KBA_Group10, true},
        {49, KBA_Group1, true},         {27, KBA_Escape, true},          {8, KBA_DefaultCam, true},
        {182, KBA_ScreenPanDown, true}, {181, KBA_ScreenPanDown, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " action " << c.action);
        EXPECT_EQ(bindings.Matches(c.action, Press(c.key)), c.matches);
    }
    EXPECT_STREQ(kKeyBindingActions[KBA_DoAction].name, "DoAction");
    // The table has one entry past the last action, with an empty name and KBA_Count, 29, as its
    // id.
    EXPECT_STREQ(kKeyBindingActions[KBA_Count].name, "");
    EXPECT_EQ(kKeyBindingActions[KBA_Count].id, 29);
}

TEST(KeyBindings, TwoKeyAlternativeIsHeldButNeverMatchesAnEvent)
{
    Plat::Input::Setup(false, 0);
    KeyBindings bindings;
    auto list = std::make_unique<KeyComboList>();
    // One combination of two keys, not two alternatives. An event carries a single key, so the
    // press of 49 alone cannot match it.
    list->Add(KeyCombination{{132, 49}});
    bindings.Set(KBA_Group1, std::move(list));
    EXPECT_FALSE(bindings.Matches(KBA_Group1, Press(49)));
    EXPECT_FALSE(bindings.IsHeld(KBA_Group1));
    Plat::Input::PushEvent(Press(132));
    Plat::Input::PushEvent(Press(49));
    Plat::Input::Poll();
    EXPECT_TRUE(bindings.IsHeld(KBA_Group1));
    // The key is right, but the event is a press, so asking for a release fails.
    EXPECT_FALSE(bindings.MatchesType(KBA_Escape, Plat::InputEventKind::Release, Press(27)));

    bindings.Clear();
    EXPECT_FALSE(bindings.Matches(KBA_Escape, Press(27)));
    EXPECT_EQ(bindings.Get(KBA_Escape), nullptr); // entered without a list
    // No release was sent for 132 and 49; the action is no longer held because its list is gone.
    EXPECT_FALSE(bindings.IsHeld(KBA_Group1));
    Plat::Input::Shutdown();
}

TEST(KeyBindings, DefaultTableNamesEveryActionWithItsKeys)
{
    struct Row {
        const char* name;
        std::vector<int32_t> keys; // one single-key alternative each
    };
    // Rows stand in id order, because the loop below uses the action id as the row index. A new
    // action needs its row at the same place.
    const Row rows[] = {
        {"Escape", {27}},       {"DefaultCam", {8}},      {"MouseCamera", {134}},
        {"ZoomPrimary", {174}}, {"ZoomSecondary", {175}}, {"Pan", {176}},
        {"PanLeft", {130}},     {"PanRight", {131}},      {"PanUp", {128}},
        {"PanDown", {129}},     {"ScreenPanLeft", {179}}, {"ScreenPanRight", {180}},
        {"ScreenPanUp", {181}}, {"ScreenPanDown", {182}}, {"SelectModifier", {132, 133}},
        {"Group1", {49}},       {"Group2", {50}},         {"Group3", {51}},
        {"Group4", {52}},       {"Group5", {53}},         {"Group6", {54}},
        {"Group7", {55}},       {"Group8", {56}},         {"Group9", {57}},
        {"Group10", {48}},      {"AssignGroup", {132}},   {"AddGroupToSelection", {133}},
        {"Select", {174}},      {"DoAction", {175}},
    };
    static_assert(std::size(rows) == KBA_Count);
    KeyBindings bindings;
    for (int32_t id = 0; id < KBA_Count; ++id) {
        const Row& row = rows[id];
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(kKeyBindingActions[id].name, row.name);
        EXPECT_EQ(kKeyBindingActions[id].id, id);
        const KeyComboList* list = bindings.Get(id);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->GetCombinations().size(), row.keys.size());
        for (size_t i = 0; i < row.keys.size(); ++i) {
            EXPECT_EQ(list->GetCombinations()[i].keys, std::vector<int32_t>{row.keys[i]});
        }
    }
    // The table is the defaults again after a change.
    bindings.Set(KBA_Escape, std::make_unique<KeyComboList>());
    // An empty list is kept as a list, whereas Clear leaves a null.
    EXPECT_TRUE(bindings.Get(KBA_Escape)->GetCombinations().empty());
    bindings.SetDefaults();
    EXPECT_TRUE(bindings.Matches(KBA_Escape, Press(27)));
    EXPECT_FALSE(bindings.Matches(KBA_Escape, Press(28)));
}

} // namespace
