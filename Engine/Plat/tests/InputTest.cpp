#include "Engine/Plat/Input.h"

#include <gtest/gtest.h>

namespace {

using namespace Plat;

InputEvent Key(int32_t kind, int32_t key)
{
    InputEvent event;
    event.kind = kind;
    event.key = key;
    return event;
}

class InputTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Input::Setup(false, 0)); }
    void TearDown() override { Input::Shutdown(); }
};

TEST(ComboKeyNames, ParseAndRoundTrip)
{
    struct Case {
        const char* name;
        int32_t count;
        int32_t keys[3];
        const char* canonical;
    };
    const Case cases[] = {
        {"escape", 1, {InputKey::Escape}, "escape"},
        {"pause", 1, {InputKey::Pause}, "pause"},
        {"alt+f4", 2, {InputKey::Alt, InputKey::F4}, "alt+f4"},
        {"enter", 1, {InputKey::Enter}, "enter"},
        {"space", 1, {InputKey::Space}, "space"},
        {"control+a", 2, {InputKey::Control, 'A'}, "control+a"},
        {"Ctrl + G", 2, {InputKey::Control, 'G'}, "control+g"},
        {"shift+control+F12", 3, {InputKey::Shift, InputKey::Control, InputKey::F12}, "shift+control+f12"},
        {"`", 1, {'`'}, "grave"},
        {"return", 1, {InputKey::Enter}, "enter"},
        {"7", 1, {'7'}, "7"},
        {"key179", 1, {InputKey::ScreenEdgeLeft}, "key179"},
        {"", 0, {}, ""},
        {"alt+", 0, {}, ""},
        {"hyper+a", 0, {}, ""},
        {"f13", 0, {}, ""},
        {"f0", 0, {}, ""},
        {"key300", 0, {}, ""},
        {"a+b+c+d+e", 0, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ComboKey combo = Input::GetComboKeyFromName(c.name);
        ASSERT_EQ(combo.count, c.count);
        for (int32_t i = 0; i < c.count; ++i) EXPECT_EQ(combo.keys[i], c.keys[i]);
        EXPECT_EQ(Input::GetComboKeyName(combo), c.canonical);
        if (c.count > 0) {
            EXPECT_EQ(Input::GetComboKeyFromName(c.canonical), combo);
        }
    }
    EXPECT_EQ(Input::GetComboKeyFromName(nullptr).count, 0);
}

TEST_F(InputTest, PollUpdatesKeyStateAndDeliversEventsInOrder)
{
    Input::PushEvent(Key(InputEventKind::Press, 'A'));
    Input::PushEvent(Key(InputEventKind::Press, InputKey::MouseLeft));
    Input::PushEvent(Key(InputEventKind::Release, 'A'));
    EXPECT_FALSE(Input::IsKeyPressed(InputKey::MouseLeft)); // not before Poll
    InputEvent event;
    EXPECT_FALSE(Input::PopEvent(event));

    Input::Poll();
    EXPECT_FALSE(Input::IsKeyPressed('A'));
    EXPECT_TRUE(Input::IsKeyPressed(InputKey::MouseLeft));
    EXPECT_FALSE(Input::IsKeyPressed(-1));
    EXPECT_FALSE(Input::IsKeyPressed(100000));
    int32_t keys[3] = {};
    for (int32_t& key : keys) {
        ASSERT_TRUE(Input::PopEvent(event));
        key = event.key;
    }
    EXPECT_EQ(keys[0], 'A');
    EXPECT_EQ(keys[1], InputKey::MouseLeft);
    EXPECT_EQ(keys[2], 'A');
    EXPECT_FALSE(Input::PopEvent(event));

    // Unread events do not survive into the next frame.
    Input::PushEvent(Key(InputEventKind::Release, InputKey::MouseLeft));
    Input::Poll();
    Input::Poll();
    EXPECT_FALSE(Input::PopEvent(event));
    EXPECT_FALSE(Input::IsKeyPressed(InputKey::MouseLeft));
}

TEST_F(InputTest, ComboNeedsTheLastKeyPressedWithTheOthersHeld)
{
    const ComboKey altF4 = Input::GetComboKeyFromName("alt+f4");
    const ComboKey escape = Input::GetComboKeyFromName("escape");

    // F4 alone does not complete alt+f4; a release of Escape is no press.
    EXPECT_FALSE(Input::IsComboKeyPressed(altF4, Key(InputEventKind::Press, InputKey::F4)));
    EXPECT_FALSE(Input::IsComboKeyPressed(escape, Key(InputEventKind::Release, InputKey::Escape)));
    EXPECT_TRUE(Input::IsComboKeyPressed(Key(InputEventKind::Press, InputKey::Escape), escape));
    EXPECT_FALSE(Input::IsComboKeyPressed(ComboKey{}, Key(InputEventKind::Press, 0)));

    // Alt down, F4 down, Alt up all in one frame: the F4 event was stamped
    // with Alt held, so it completes the combination although Alt is up by
    // the time the program reads it.
    Input::PushEvent(Key(InputEventKind::Press, InputKey::Alt));
    Input::PushEvent(Key(InputEventKind::Press, InputKey::F4));
    Input::PushEvent(Key(InputEventKind::Release, InputKey::Alt));
    Input::Poll();
    InputEvent event;
    ASSERT_TRUE(Input::PopEvent(event));
    EXPECT_FALSE(Input::IsComboKeyPressed(altF4, event)); // the Alt press itself
    ASSERT_TRUE(Input::PopEvent(event));
    EXPECT_EQ(event.modifiers, InputModifier::Alt);
    EXPECT_FALSE(Input::IsKeyPressed(InputKey::Alt));
    EXPECT_TRUE(Input::IsComboKeyPressed(altF4, event));

    // Held keys that are no modifiers come from the key state.
    const ComboKey aThenB = Input::GetComboKeyFromName("a+b");
    Input::PushEvent(Key(InputEventKind::Press, 'A'));
    Input::Poll();
    EXPECT_TRUE(Input::IsComboKeyPressed(aThenB, Key(InputEventKind::Press, 'B')));
}

TEST_F(InputTest, CursorFollowsPointerAndIsClamped)
{
    InputEvent move;
    move.kind = InputEventKind::PointerMove;
    move.x = 0.25f;
    move.y = 1.5f;
    Input::PushEvent(move);
    Input::Poll();
    EXPECT_FLOAT_EQ(Input::GetCursorPos().x, 0.25f);
    EXPECT_FLOAT_EQ(Input::GetCursorPos().y, 1.0f);
    Input::SetCursorPos(-0.5f, 0.5f);
    EXPECT_FLOAT_EQ(Input::GetCursorPos().x, 0.0f);
    EXPECT_FLOAT_EQ(Input::GetCursorPos().y, 0.5f);
    Input::HideCursor();
    EXPECT_FALSE(Input::IsCursorVisible());
    Input::ShowCursor();
    EXPECT_TRUE(Input::IsCursorVisible());
}

} // namespace
