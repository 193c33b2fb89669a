#include "Engine/Plat/Input.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using namespace Plat;

InputEvent Key(int32_t kind, int32_t key)
{
    InputEvent event;
    event.kind = kind;
    event.key = key;
    return event;
}

// The five mouse buttons by their names, and the codes on either side of
// them: the key one below and the screen edge one above are no buttons.
TEST(InputKeys, MouseButtonsAreTheFiveNamedButtons)
{
    struct Case {
        const char* name;
        bool button;
    };
    const Case cases[] = {
        {"mouseleft", true}, {"mouseright", true}, {"mousemiddle", true},  {"mouse4", true}, {"mouse5", true},
        {"key173", false},   {"key179", false},    {"printscreen", false}, {"a", false},     {"space", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ComboKey combo = Input::GetComboKeyFromName(c.name);
        ASSERT_EQ(combo.count, 1);
        EXPECT_EQ(InputKey::IsMouseButton(combo.keys[0]), c.button);
    }
    EXPECT_FALSE(InputKey::IsMouseButton(0));
    EXPECT_FALSE(InputKey::IsMouseButton(-1));
    EXPECT_FALSE(InputKey::IsMouseButton(InputKey::PointerMove));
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
    int32_t states[3] = {};
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(Input::PopEvent(event));
        keys[i] = event.key;
        states[i] = event.state;
    }
    // Presses carry the pressed state whoever pushed them.
    EXPECT_EQ(states[0], 1);
    EXPECT_EQ(states[1], 1);
    EXPECT_EQ(states[2], 0);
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

// What a script's click, drag and key press deliver after one Poll.
TEST_F(InputTest, ScriptedClicksDragsAndKeysArriveAsAUserWouldCauseThem)
{
    struct Seen {
        int32_t kind;
        int32_t key;
        float x;
        float y;
    };
    auto drain = [] {
        std::vector<Seen> seen;
        Input::Poll();
        InputEvent e;
        while (Input::PopEvent(e)) seen.push_back({e.kind, e.key, e.x, e.y});
        return seen;
    };
    auto expectSeen = [](const std::vector<Seen>& seen, const std::vector<Seen>& expected) {
        ASSERT_EQ(seen.size(), expected.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(seen[i].kind, expected[i].kind);
            EXPECT_EQ(seen[i].key, expected[i].key);
            EXPECT_FLOAT_EQ(seen[i].x, expected[i].x);
            EXPECT_FLOAT_EQ(seen[i].y, expected[i].y);
        }
    };
    namespace K = InputEventKind;
    Input::ScriptClick(0.25f, 0.75f, InputKey::MouseRight);
    expectSeen(drain(), {{K::PointerMove, 0, 0.25f, 0.75f},
                         {K::Press, InputKey::MouseRight, 0.25f, 0.75f},
                         {K::Release, InputKey::MouseRight, 0.25f, 0.75f}});
    EXPECT_FALSE(Input::IsKeyPressed(InputKey::MouseRight));

    Input::ScriptDrag(0.1f, 0.2f, 0.5f, 0.6f, InputKey::MouseLeft, 2);
    expectSeen(drain(), {{K::PointerMove, 0, 0.1f, 0.2f},
                         {K::Press, InputKey::MouseLeft, 0.1f, 0.2f},
                         {K::DragStart, InputKey::MouseLeft, 0.1f, 0.2f},
                         {K::PointerMove, 0, 0.3f, 0.4f},
                         {K::PointerMove, 0, 0.5f, 0.6f},
                         {K::Release, InputKey::MouseLeft, 0.5f, 0.6f}});
    EXPECT_FLOAT_EQ(Input::GetCursorPos().x, 0.5f);

    // Control held around "1": the press of 1 carries the modifier.
    const int32_t control = InputKey::Control;
    Input::ScriptKey(InputKey::Digit0 + 1, &control, 1);
    Input::Poll();
    InputEvent e;
    std::vector<uint32_t> modifiersOfDigit;
    std::vector<int32_t> order;
    while (Input::PopEvent(e)) {
        order.push_back(e.kind == K::Press ? e.key : -e.key);
        if (e.key == InputKey::Digit0 + 1 && e.kind == K::Press) modifiersOfDigit.push_back(e.modifiers);
    }
    EXPECT_EQ(order, (std::vector<int32_t>{control, 49, -49, -control}));
    ASSERT_EQ(modifiersOfDigit.size(), 1u);
    EXPECT_EQ(modifiersOfDigit[0], InputModifier::Control);
    EXPECT_FALSE(Input::IsKeyPressed(control));
}

TEST_F(InputTest, ClippedCursorStaysInsideItsRectangle)
{
    Input::SetCursorPos(0.9f, 0.9f);
    Input::ClipCursor(0.6f, 0.5f, 0.2f, -0.1f); // corners in any order
    EXPECT_TRUE(Input::IsCursorClipped());
    float clip[4] = {};
    ASSERT_TRUE(Input::GetCursorClip(clip[0], clip[1], clip[2], clip[3]));
    EXPECT_EQ(std::vector<float>(clip, clip + 4), (std::vector<float>{0.2f, 0.0f, 0.6f, 0.5f}));
    EXPECT_FLOAT_EQ(Input::GetCursorPos().x, 0.6f); // pulled in at once
    EXPECT_FLOAT_EQ(Input::GetCursorPos().y, 0.5f);
    Input::ScriptClick(0.0f, 0.3f, InputKey::MouseLeft);
    Input::Poll();
    EXPECT_FLOAT_EQ(Input::GetCursorPos().x, 0.2f);
    EXPECT_FLOAT_EQ(Input::GetCursorPos().y, 0.3f);
    Input::UnclipCursor();
    EXPECT_FALSE(Input::GetCursorClip(clip[0], clip[1], clip[2], clip[3]));
    Input::SetCursorPos(0.0f, 1.0f);
    EXPECT_FLOAT_EQ(Input::GetCursorPos().x, 0.0f);
    EXPECT_FLOAT_EQ(Input::GetCursorPos().y, 1.0f);
}

TEST_F(InputTest, PlatformCursorsAreMadeSelectedAndDestroyed)
{
    Input::CursorImage image;
    image.hotX = 3;
    image.andMask[0] = 0x7F;
    const uint32_t a = Input::CreateCursor(image);
    const uint32_t b = Input::CreateCursor(Input::CursorImage{});
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    ASSERT_NE(Input::FindCursor(a), nullptr);
    EXPECT_EQ(Input::FindCursor(a)->andMask[0], 0x7F);
    EXPECT_TRUE(Input::SetCursor(a));
    EXPECT_FALSE(Input::SetCursor(999)); // unknown: the current one stays
    EXPECT_EQ(Input::GetCursor(), a);
    EXPECT_TRUE(Input::DestroyCursor(a)); // the current one: back to the arrow
    EXPECT_EQ(Input::GetCursor(), 0u);
    EXPECT_FALSE(Input::DestroyCursor(a));
    EXPECT_EQ(Input::GetCursorCount(), 1u);
}

// Whatever a source pushes, the events a frame delivers lie inside the
// window, and the cursor never takes a position that is no number (it is
// turned into pixels and cells by the cursor manager and picking).
TEST_F(InputTest, EventPositionsAreHeldInsideTheWindow)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        int32_t kind;
        float x, y, dx;
        float seenX, seenY, seenDx; // the delivered event
        float cursorX, cursorY;     // after it
    };
    namespace K = InputEventKind;
    // The cursor starts each case at (0.5, 0.5).
    const Case cases[] = {
        {"move inside", K::PointerMove, 0.25f, 0.75f, 0.1f, 0.25f, 0.75f, 0.1f, 0.25f, 0.75f},
        {"move off the left and bottom", K::PointerMove, -0.5f, 1.5f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f},
        {"move to infinity", K::PointerMove, inf, -inf, inf, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f},
        {"move to no number", K::PointerMove, nan, 0.2f, nan, 0.5f, 0.2f, 0.0f, 0.5f, 0.2f},
        {"press off the right", K::Press, 2.0f, 0.3f, 0.0f, 1.0f, 0.3f, 0.0f, 0.5f, 0.5f},
        {"release at no number", K::Release, nan, nan, 0.0f, 0.5f, 0.5f, 0.0f, 0.5f, 0.5f},
        {"wheel above the top", K::Wheel, 0.5f, -3.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Input::SetCursorPos(0.5f, 0.5f);
        InputEvent pushed;
        pushed.kind = c.kind;
        pushed.key = c.kind == K::PointerMove || c.kind == K::Wheel ? 0 : InputKey::MouseLeft;
        pushed.x = c.x;
        pushed.y = c.y;
        pushed.dx = c.dx;
        Input::PushEvent(pushed);
        Input::Poll();
        InputEvent seen;
        ASSERT_TRUE(Input::PopEvent(seen));
        EXPECT_FLOAT_EQ(seen.x, c.seenX);
        EXPECT_FLOAT_EQ(seen.y, c.seenY);
        EXPECT_FLOAT_EQ(seen.dx, c.seenDx);
        EXPECT_FLOAT_EQ(Input::GetCursorPos().x, c.cursorX);
        EXPECT_FLOAT_EQ(Input::GetCursorPos().y, c.cursorY);
    }

    // Set directly: a coordinate that is no number leaves the cursor's.
    Input::SetCursorPos(0.25f, 0.25f);
    Input::SetCursorPos(nan, 0.75f);
    EXPECT_FLOAT_EQ(Input::GetCursorPos().x, 0.25f);
    EXPECT_FLOAT_EQ(Input::GetCursorPos().y, 0.75f);
    // A clip rectangle with a corner that is no number changes nothing.
    Input::ClipCursor(0.0f, nan, 0.5f, 0.5f);
    EXPECT_FALSE(Input::IsCursorClipped());
    EXPECT_FLOAT_EQ(Input::GetCursorPos().y, 0.75f);
}

// The calls a camera drag makes (freeze, lock, clip, hide, and back) each
// leave a state of their own that the program and tests read.
TEST_F(InputTest, FrozenCursorStaysWhileMovesCarryTheirMovement)
{
    Input::SetCursorPos(0.4f, 0.6f);
    Input::FreezeCursor();
    Input::LockCursor();
    Input::ClipCursor(0.0f, 0.0f, 1.0f, 1.0f);
    Input::HideCursor();
    EXPECT_TRUE(Input::IsCursorFrozen());
    EXPECT_TRUE(Input::IsCursorLocked());
    EXPECT_TRUE(Input::IsCursorClipped());
    EXPECT_FALSE(Input::IsCursorVisible());

    InputEvent move;
    move.kind = InputEventKind::PointerMove;
    move.x = 0.9f;
    move.y = 0.1f;
    move.dx = 0.5f;
    move.dy = -0.5f;
    Input::PushEvent(move);
    Input::Poll();
    InputEvent seen;
    ASSERT_TRUE(Input::PopEvent(seen));
    EXPECT_FLOAT_EQ(seen.x, 0.4f); // where the cursor stays
    EXPECT_FLOAT_EQ(seen.y, 0.6f);
    EXPECT_FLOAT_EQ(seen.dx, 0.5f); // how far the pointer went
    EXPECT_FLOAT_EQ(seen.dy, -0.5f);
    EXPECT_FLOAT_EQ(Input::GetCursorPos().x, 0.4f);

    // Each call undoes its own state only.
    Input::UnFreezeCursor();
    EXPECT_FALSE(Input::IsCursorFrozen());
    EXPECT_TRUE(Input::IsCursorLocked());
    Input::UnclipCursor();
    Input::UnLockCursor();
    Input::ShowCursor();
    EXPECT_FALSE(Input::IsCursorLocked());
    EXPECT_FALSE(Input::IsCursorClipped());
    EXPECT_TRUE(Input::IsCursorVisible());
    Input::PushEvent(move);
    Input::Poll();
    EXPECT_FLOAT_EQ(Input::GetCursorPos().x, 0.9f);
    EXPECT_FLOAT_EQ(Input::GetCursorPos().y, 0.1f);
}

TEST_F(InputTest, DragStartIsTheButtonsLatestUntilItIsPressedAgain)
{
    CursorPos start;
    EXPECT_FALSE(Input::GetDragStart(InputKey::MouseLeft, start));
    EXPECT_FALSE(Input::GetDragStart(-1, start));
    EXPECT_FALSE(Input::GetDragStart(InputKey::Count, start));

    Input::ScriptDrag(0.2f, 0.3f, 0.6f, 0.7f, InputKey::MouseLeft, 2);
    Input::Poll();
    ASSERT_TRUE(Input::GetDragStart(InputKey::MouseLeft, start));
    EXPECT_FLOAT_EQ(start.x, 0.2f);
    EXPECT_FLOAT_EQ(start.y, 0.3f);
    EXPECT_FALSE(Input::GetDragStart(InputKey::MouseRight, start));

    // Kept past the release (the drag's handlers read it after Poll); a new
    // press forgets it, and a double click is such a press.
    Input::ScriptClick(0.9f, 0.9f, InputKey::MouseRight);
    Input::Poll();
    ASSERT_TRUE(Input::GetDragStart(InputKey::MouseLeft, start));
    EXPECT_FLOAT_EQ(start.x, 0.2f);
    InputEvent doubleClick;
    doubleClick.kind = InputEventKind::DoubleClick;
    doubleClick.key = InputKey::MouseLeft;
    Input::PushEvent(doubleClick);
    Input::Poll();
    EXPECT_FALSE(Input::GetDragStart(InputKey::MouseLeft, start));
    EXPECT_TRUE(Input::IsKeyPressed(InputKey::MouseLeft)); // the second press is down
}

} // namespace
