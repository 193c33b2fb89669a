#include "Simulation/KeyBindings.h"

#include <gtest/gtest.h>

#include "Engine/Plat/Input.h"

namespace {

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
    EXPECT_STREQ(kKeyBindingActions[KBA_Count].name, "");
    EXPECT_EQ(kKeyBindingActions[KBA_Count].id, 29);
}

TEST(KeyBindings, TwoKeyAlternativeIsHeldButNeverMatchesAnEvent)
{
    Plat::Input::Setup(false, 0);
    KeyBindings bindings;
    auto list = std::make_unique<KeyComboList>();
    list->Add(KeyCombination{{132, 49}});
    bindings.Set(KBA_Group1, std::move(list));
    EXPECT_FALSE(bindings.Matches(KBA_Group1, Press(49)));
    EXPECT_FALSE(bindings.IsHeld(KBA_Group1));
    Plat::Input::PushEvent(Press(132));
    Plat::Input::PushEvent(Press(49));
    Plat::Input::Poll();
    EXPECT_TRUE(bindings.IsHeld(KBA_Group1));
    EXPECT_FALSE(bindings.MatchesType(KBA_Escape, Plat::InputEventKind::Release, Press(27)));

    bindings.Clear();
    EXPECT_FALSE(bindings.Matches(KBA_Escape, Press(27)));
    EXPECT_EQ(bindings.Get(KBA_Escape), nullptr); // entered without a list
    EXPECT_FALSE(bindings.IsHeld(KBA_Group1));
    Plat::Input::Shutdown();
}

} // namespace
