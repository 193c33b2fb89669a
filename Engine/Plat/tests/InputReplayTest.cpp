/*
 * Tests the input replay from its text form to the events a program pops. Parse turns timed lines
 * into ReplayLine records or error messages, and the parse tests look at those alone. The fixture
 * tests go further: Load parses a script, Feed replays what is due at a given frame and second,
 * and PollDelivered fetches what Plat::Input made of it. The cursor, the pressed keys and the drag
 * state live in Input, not in the replay, so they carry over from one Feed or Load to the next
 * within a test. Widget targets and flash lines go through callbacks that the tests supply.
 */
#include "Engine/Plat/InputReplay.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Window.h"
#include "Engine/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace Plat;
using Action = ReplayLine::Action;
using Clock = ReplayLine::Clock;
namespace K = InputEventKind;

// What Poll delivered, in order.
struct Delivered {
    int32_t kind;
    int32_t key;
    float x;
    float y;
    // The brace lists in the tests fill the members in this order, so dx, dy and wheel come last
    // and can be left out where they are zero.
    float dx = 0.0f;
    float dy = 0.0f;
    float wheel = 0.0f;
};

// Polls once and empties the queue, so a call after each Feed gives that frame's events alone.
// Tests also call it just to throw a frame's events away.
std::vector<Delivered> PollDelivered()
{
    Input::Poll();
    std::vector<Delivered> seen;
    InputEvent e;
    while (Input::PopEvent(e)) seen.push_back({e.kind, e.key, e.x, e.y, e.dx, e.dy, e.wheel});
    return seen;
}

// The size assertion guards the indexing below. It returns from this helper alone, so the calling
// test goes on after a mismatch.
void ExpectDelivered(const std::vector<Delivered>& seen, const std::vector<Delivered>& expected)
{
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].kind, expected[i].kind);
        EXPECT_EQ(seen[i].key, expected[i].key);
        EXPECT_FLOAT_EQ(seen[i].x, expected[i].x);
        EXPECT_FLOAT_EQ(seen[i].y, expected[i].y);
        EXPECT_FLOAT_EQ(seen[i].dx, expected[i].dx);
        EXPECT_FLOAT_EQ(seen[i].dy, expected[i].dy);
        EXPECT_FLOAT_EQ(seen[i].wheel, expected[i].wheel);
    }
}

class InputReplayTest : public ::testing::Test {
protected:
    // The window comes up before the input and goes down after it. If an assertion here fails, the
    // test body is skipped but TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(Window::Setup(nullptr, "replay"));
        ASSERT_TRUE(Input::Setup(false, 0));
    }
    void TearDown() override
    {
        Input::Shutdown();
        Window::Shutdown();
    }

    // Replaces the script held before, so a test can load a second one and count its frames from 0
    // again. Cursor and keys stay as the first script left them.
    void Load(const std::string& text)
    {
        std::vector<std::string> errors;
        ASSERT_TRUE(replay.Parse(text, errors)) << (errors.empty() ? "" : errors[0]);
    }

    InputReplay replay;
};

TEST(InputReplayParse, ReadsEachKindOfLine)
{
    struct Case {
        const char* text;
        Clock clock;
        int64_t frame;
        double seconds;
        Action action;
        // A count of 0 means that the row makes no claim about keys; the comparison below then
        // skips them.
        int32_t keyCount;
        int32_t keys[2];
        bool hasPosition;
        float x, y;
        const char* screen;
        const char* widget;
        float wheel;
    };
    const int32_t L = InputKey::MouseLeft;
    // The rows also fix these rules. Words match in either case. "left" is the arrow key after
    // down but the mouse button after click. "key179" names a key by its code. A move is clamped
    // to the window, so -0.5 1.5 becomes 0 1, while moveby keeps its sign and size. A widget
    // splits at the first slash, so @a/b/c is screen "a" and widget "b/c"; it sets hasPosition,
    // but x and y stay 0 until the line is replayed.
    const Case cases[] = {
        {"12 down a", Clock::Frame, 12, 0, Action::Down, 1, {'A'}, false, 0, 0, "", "", 0},
        {"0 UP Escape  # a comment", Clock::Frame, 0, 0, Action::Up, 1, {InputKey::Escape}, false, 0, 0, "", "", 0},
        {"\t3\tdown\tkey179\r",
         Clock::Frame,
         3,
         0,
         Action::Down,
         1,
         {InputKey::ScreenEdgeLeft},
         false,
         0,
         0,
         "",
         "",
         0},
        {"4 down left 0.1 0.2", Clock::Frame, 4, 0, Action::Down, 1, {InputKey::Left}, true, 0.1f, 0.2f, "", "", 0},
        {"1.5s key control+1",
         Clock::Seconds,
         0,
         1.5,
         Action::Key,
         2,
         {InputKey::Control, '1'},
         false,
         0,
         0,
         "",
         "",
         0},
        {"2S move 0.25 0.75", Clock::Seconds, 0, 2.0, Action::Move, 0, {}, true, 0.25f, 0.75f, "", "", 0},
        {"5 move -0.5 1.5", Clock::Frame, 5, 0, Action::Move, 0, {}, true, 0.0f, 1.0f, "", "", 0},
        {"5 moveby -0.1 0.05", Clock::Frame, 5, 0, Action::MoveBy, 0, {}, true, -0.1f, 0.05f, "", "", 0},
        {"6 press right", Clock::Frame, 6, 0, Action::Press, 1, {InputKey::MouseRight}, false, 0, 0, "", "", 0},
        {"6 release mouse4 0 1", Clock::Frame, 6, 0, Action::Release, 1, {InputKey::Mouse4}, true, 0, 1, "", "", 0},
        {"7 click left @GameScreen/btnMenu",
         Clock::Frame,
         7,
         0,
         Action::Click,
         1,
         {L},
         true,
         0,
         0,
         "GameScreen",
         "btnMenu",
         0},
        {"7 doubleclick middle",
         Clock::Frame,
         7,
         0,
         Action::DoubleClick,
         1,
         {InputKey::MouseMiddle},
         false,
         0,
         0,
         "",
         "",
         0},
        {"8 wheel -2.5", Clock::Frame, 8, 0, Action::Wheel, 0, {}, false, 0, 0, "", "", -2.5f},
        {"8 wheel up 0.5 0.5", Clock::Frame, 8, 0, Action::Wheel, 0, {}, true, 0.5f, 0.5f, "", "", 1.0f},
        {"8 wheel down @a/b/c", Clock::Frame, 8, 0, Action::Wheel, 0, {}, true, 0, 0, "a", "b/c", -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        InputReplay replay;
        std::vector<std::string> errors;
        ASSERT_TRUE(replay.Parse(c.text, errors)) << (errors.empty() ? "" : errors[0]);
        ASSERT_EQ(replay.GetLines().size(), 1u);
        const ReplayLine& line = replay.GetLines()[0];
        EXPECT_EQ(line.line, 1);
        EXPECT_EQ(line.clock, c.clock);
        EXPECT_EQ(line.frame, c.frame);
        EXPECT_DOUBLE_EQ(line.seconds, c.seconds);
        EXPECT_EQ(line.action, c.action);
        if (c.keyCount > 0) {
            ASSERT_EQ(line.keys.count, c.keyCount);
            for (int32_t i = 0; i < c.keyCount; ++i) EXPECT_EQ(line.keys.keys[i], c.keys[i]);
        }
        EXPECT_EQ(line.hasPosition, c.hasPosition);
        EXPECT_FLOAT_EQ(line.x, c.x);
        EXPECT_FLOAT_EQ(line.y, c.y);
        EXPECT_EQ(line.screen, c.screen);
        EXPECT_EQ(line.widget, c.widget);
        EXPECT_FLOAT_EQ(line.wheel, c.wheel);
    }

    // Relative times count from the last line of their own kind; blank and
    // comment lines keep their numbers.
    InputReplay replay;
    std::vector<std::string> errors;
    // "+5" follows "1s up a" but counts from frame 10 and gives 15; "+0.5s" counts from 1 s and
    // gives 1.5; "+0" counts from 15 again.
    ASSERT_TRUE(replay.Parse("# start\n10 down a\n\n1s up a\n+5 down b\n+0.5s up b\n+0 down c\n", errors));
    const std::vector<ReplayLine>& lines = replay.GetLines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].line, 2);
    EXPECT_EQ(lines[1].line, 4);
    EXPECT_EQ(lines[2].frame, 15);
    EXPECT_DOUBLE_EQ(lines[3].seconds, 1.5);
    EXPECT_EQ(lines[4].frame, 15);
}

// Each character a tap of its key, shift held for capitals and the shifted
// symbols ("^" marks shift below; keys show as their codes).
TEST(InputReplayParse, TypedTextsBecomeOneTapACharacter)
{
    const std::pair<const char*, const char*> cases[] = {
        {"0 type Hi, you!", "^HI, YOU^1"},
        {"0 TYPE   a#b ~ # all of it  ", "A^3B ^` ^3 ALL OF IT"},
        {"0 type \"  q\\\"x\\\\ \"  # a comment", "  Q^'X\\ "},
        {"0 type ()_+{}|:<>?", "^9^0^-^=^[^]^\\^;^,^.^/"},
        {"0 type 1234567890-=[];',./`", "1234567890-=[];',./`"},
    };
    for (const auto& [text, taps] : cases) {
        SCOPED_TRACE(text);
        InputReplay replay;
        std::vector<std::string> errors;
        ASSERT_TRUE(replay.Parse(text, errors)) << (errors.empty() ? "" : errors[0]);
        const ReplayLine& line = replay.GetLines().at(0);
        EXPECT_EQ(line.action, Action::Type);
        std::string shown;
        for (const ComboKey& keys : line.typed) {
            ASSERT_GE(keys.count, 1);
            // Two keys mean shift and the character's key, with shift first so that it is down
            // when the key is pressed. One key is a plain tap.
            if (keys.count == 2) {
                EXPECT_EQ(keys.keys[0], InputKey::Shift);
                shown += '^';
            }
            // The character's own key is the last of the combination. The cast works because the
            // keys in these rows have character codes.
            shown += static_cast<char>(keys.keys[keys.count - 1]);
        }
        EXPECT_EQ(shown, taps);
    }
}

TEST(InputReplayParse, RefusesBadLinesWithTheirNumberAndReason)
{
    using namespace std::string_view_literals;
    struct Case {
        // A view with a length, not a C string: one row has a zero byte inside the key name, and
        // the message must show it whole instead of ending there.
        std::string_view text;
        std::string_view error;
    };
    // Each row has exactly one fault. Frame 2147483647 is still accepted, and "+1" after it is
    // refused as too late. The é at the end of "caf" is two bytes in UTF-8, and the message names
    // the first, C3. Times may not go backwards among lines of the same clock; a wait starts a new
    // count, but the rule holds again for the lines after it.
    const Case cases[] = {
        {"down a", "line 1: bad time 'down' (frames, or seconds with 's')"},
        {"1.5 down a", "line 1: bad time '1.5' (frames, or seconds with 's')"},
        {"-1 down a", "line 1: bad time '-1' (frames, or seconds with 's')"},
        {"-1s down a", "line 1: bad time '-1s' (frames, or seconds with 's')"},
        {"nans down a", "line 1: bad time 'nans' (frames, or seconds with 's')"},
        {"99999999999 down a", "line 1: bad time '99999999999' (frames, or seconds with 's')"},
        {"2147483647 down a\n+1 up a", "line 2: time '+1' is too late"},
        {"5", "line 1: an action is missing after the time"},
        {"5 jump", "line 1: unknown action 'jump'"},
        {"5 down", "line 1: down needs a key name"},
        {"5 down hyper", "line 1: unknown key 'hyper'"},
        {"5 down a\0b"sv, "line 1: unknown key 'a\0b'"sv},
        {"5 down control+a", "line 1: down takes one key, not 'control+a' (tap a combination with key)"},
        {"5 press", "line 1: press needs a button"},
        {"5 click thumb", "line 1: unknown button 'thumb'"},
        {"5 move", "line 1: move needs a position: x y, or @screen/widget"},
        {"5 move 0.5", "line 1: bad position '0.5' (write x y)"},
        {"5 move 0.5 high", "line 1: bad position '0.5' 'high' (window fractions 0..1)"},
        {"5 move nan 0.5", "line 1: bad position 'nan' '0.5' (window fractions 0..1)"},
        {"5 click left @GameScreen", "line 1: bad widget '@GameScreen' (write @screen/widget)"},
        {"5 click left @/btn", "line 1: bad widget '@/btn' (write @screen/widget)"},
        {"5 moveby 0.1", "line 1: moveby needs dx dy"},
        {"5 moveby 0.1 inf", "line 1: bad movement '0.1' 'inf' (window fractions)"},
        {"5 wheel", "line 1: wheel needs a delta"},
        {"5 wheel sideways", "line 1: bad wheel delta 'sideways'"},
        {"5 key a extra", "line 1: unexpected 'extra' at the end"},
        {"5 click left 0.5 0.5 0.5", "line 1: unexpected '0.5' at the end"},
        {"5 wait", "line 1: wait needs a position: x y, or @screen/widget"},
        {"5 type", "line 1: type needs a text"},
        {"5 type   ", "line 1: type needs a text"},
        {"5 type \"abc", "line 1: type's text has no closing '\"'"},
        {"5 type \"a\\n\"", "line 1: type's text has a '\\' that is not \\\" or \\\\"},
        {"5 type \"a\" b", "line 1: unexpected 'b' after type's text"},
        {"5 type caf\xC3\xA9", "line 1: no key types \\xC3"},
        {"5 type a\tb", "line 1: no key types \\x09"},
        {"5 wait 0.5 0.5", "line 1: wait needs a widget (@screen/widget), not a point"},
        {"5 swf", "line 1: swf needs click, rollover, rollout, event, command or answer"},
        {"5 swf press @MetaMapMapView/btnEndTurn", "line 1: unknown swf action 'press'"},
        {"5 swf click 0.5 0.5", "line 1: swf click needs @screen/name"},
        {"5 swf event @MetaMapMapView", "line 1: bad widget '@MetaMapMapView' (write @screen/widget)"},
        {"5 swf click @MetaMapMapView/btnEndTurn now", "line 1: unexpected 'now' at the end"},
        {"5 wait @GameScreen/WorldView extra", "line 1: unexpected 'extra' at the end"},
        {"0 wait @GameScreen/WorldView\n10 down a\n5 up a", "line 3: frame '5' is before frame 10 of an earlier line"},
        {"10 down a\n5 up a", "line 2: frame '5' is before frame 10 of an earlier line"},
        {"2.5s down a\n1s up a", "line 2: time '1s' is before the 2.5 s of an earlier line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        InputReplay replay;
        std::vector<std::string> errors;
        EXPECT_FALSE(replay.Parse(c.text, errors));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], c.error);
        // One bad line refuses the whole text, so the good line before it is not kept either.
        EXPECT_TRUE(replay.GetLines().empty());
    }

    // Every bad line is named, up to a bound; a failed parse drops the lines
    // held before.
    InputReplay replay;
    std::vector<std::string> errors;
    // A good parse first, so that the replay holds a line which the failing parse below has to
    // drop.
    ASSERT_TRUE(replay.Parse("0 down a\n", errors));
    std::string text = "0 up a\n" + std::string(InputReplay::kMaxLineLength + 1, 'x') + "\n";
    for (int i = 0; i < 30; ++i) text += "1 bad\n";
    EXPECT_FALSE(replay.Parse(text, errors));
    // One line that is too long and 30 bad ones make 31 errors. The last entry stands for the 11
    // that were not listed, so 20 are named one by one.
    ASSERT_EQ(errors.size(), InputReplay::kMaxErrors + 1);
    EXPECT_EQ(errors[0], "line 2: longer than 256 characters");
    EXPECT_EQ(errors[1], "line 3: unknown action 'bad'");
    EXPECT_EQ(errors.back(), "and 11 more errors");
    EXPECT_TRUE(replay.GetLines().empty());
    // A replay without lines counts as finished, so a loop that waits for the end does not hang
    // after a failed parse.
    EXPECT_TRUE(replay.IsFinished());
}

TEST_F(InputReplayTest, TypedTextTapsItsKeysWithShiftAroundTheShiftedOnes)
{
    const int32_t S = InputKey::Shift;
    Load("0 type aB!\n");
    // Feed returns the number of lines replayed, not of events: this one line makes ten, two for
    // 'a' and four each for 'B' and '!'. Shift goes up after each shifted character, even when the
    // next one needs it again.
    EXPECT_EQ(replay.Feed(0, 0.0), 1u);
    ExpectDelivered(PollDelivered(), {{K::Press, 'A', 0.5f, 0.5f},
                                      {K::Release, 'A', 0.5f, 0.5f},
                                      {K::Press, S, 0.5f, 0.5f},
                                      {K::Press, 'B', 0.5f, 0.5f},
                                      {K::Release, 'B', 0.5f, 0.5f},
                                      {K::Release, S, 0.5f, 0.5f},
                                      {K::Press, S, 0.5f, 0.5f},
                                      {K::Press, '1', 0.5f, 0.5f},
                                      {K::Release, '1', 0.5f, 0.5f},
                                      {K::Release, S, 0.5f, 0.5f}});

    // The longest line types whole in one frame; a line that would take the
    // frame past its share waits for the next.
    const size_t longest = InputReplay::kMaxLineLength - 7;
    // "0 type " is 7 characters long, so the first line has exactly the longest length allowed:
    // 256, of which 249 are '!'. At four events each that makes 996. The eight capitals of the
    // second line need 32 more, 1028 in all, which is over a frame's share, so that line waits
    // although it is due at frame 0 too.
    Load("0 type " + std::string(longest, '!') + "\n0 type ABCDEFGH\n");
    EXPECT_EQ(replay.Feed(0, 0.0), 1u);
    EXPECT_EQ(PollDelivered().size(), longest * 4);
    EXPECT_EQ(replay.Feed(1, 0.0), 1u);
    EXPECT_EQ(PollDelivered().size(), 32u);
}

TEST_F(InputReplayTest, TypedTextReachesATextCaptureThatIsOnAsAKeyboardTypesIt)
{
    // Off: the keys alone, the capture's line untouched.
    Load("0 type aB!\n1 type x(y\n");
    EXPECT_EQ(replay.Feed(0, 0.0), 1u);
    // Two events for 'a' and four each for 'B' and '!' make ten, which leaves no room for a text
    // change.
    EXPECT_EQ(PollDelivered().size(), 10u);

    // On (a console's line): each character is typed between its key's
    // press and release, and the line reads the text.
    Input::EnableTextCapture(u"", 0, 64, nullptr, "", 0, 0);
    EXPECT_EQ(replay.Feed(1, 0.0), 1u);
    const std::vector<Delivered> seen = PollDelivered();
    // Four keys go down for "x(y": x, shift, 9 and y. Shift types nothing by itself, so there are
    // three text changes, one for each character.
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const Delivered& d) { return d.kind == K::TextChanged; }), 3);
    char16_t line[64] = {};
    // Starts at a value that no cursor has, so the 3 checked below must come from the call.
    int32_t cursor = -1;
    ASSERT_TRUE(Input::GetTextInfo(line, std::size(line), cursor));
    EXPECT_EQ(std::u16string(line), u"x(y");
    EXPECT_EQ(cursor, 3);
    Input::DisableTextCapture();
}

TEST_F(InputReplayTest, LinesComeByFrameAndBySecondsInFileOrderOnce)
{
    // Line 3 is due by its seconds from the start but waits for line 2.
    Load("0 down a\n"
         "3 down b\n"
         "0.1s down c\n"
         "2s down d\n"
         "2s down e\n"
         "5 down f\n");
    struct Step {
        int64_t frame;
        double seconds;
        std::vector<int32_t> keys; // pressed this frame, in order
    };
    // "0.1s down c" is due by its time at 0.5 s, but lines keep the order of the file, so it waits
    // until "3 down b" has gone at frame 3. At 3.5 s the two lines for 2 s come together. Frame 5
    // is not fed at all, and its line comes at frame 9.
    const Step steps[] = {
        {0, 0.0, {'A'}},      // the first frame
        {1, 0.5, {}},         // c is due, b is not
        {3, 1.0, {'B', 'C'}}, // b, then c behind it
        {3, 1.0, {}},         // fed again: nothing twice
        {4, 3.5, {'D', 'E'}}, // both seconds lines at once
        {9, 4.0, {'F'}},      // frames skipped: a late line still comes
        {10, 5.0, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.frame);
        const size_t replayed = replay.Feed(step.frame, step.seconds);
        // Every line in this script presses a single key, so the number of lines replayed equals
        // the number of keys expected.
        EXPECT_EQ(replayed, step.keys.size());
        std::vector<int32_t> keys;
        for (const Delivered& s : PollDelivered()) {
            EXPECT_EQ(s.kind, K::Press);
            keys.push_back(s.key);
        }
        EXPECT_EQ(keys, step.keys);
    }
    EXPECT_TRUE(replay.IsFinished());
    EXPECT_EQ(replay.GetReplayedCount(), 6u);
    // The script has no release, so all six keys are still down at the end.
    for (int32_t key : {'A', 'B', 'C', 'D', 'E', 'F'}) EXPECT_TRUE(Input::IsKeyPressed(key));
}

// The events a player's keys, pointer and buttons would cause, and the key
// state and cursor they leave.
TEST_F(InputReplayTest, KeysPointerAndButtonsArriveAsAPlayersWould)
{
    const int32_t L = InputKey::MouseLeft;
    const int32_t R = InputKey::MouseRight;
    // A known starting point, because the dx and dy expected below are measured from the cursor's
    // position.
    Input::SetCursorPos(0.5f, 0.5f);
    Load("0 down shift\n"
         "0 key control+g\n"
         "0 move 0.25 0.75\n"
         "0 moveby 0.5 -0.25\n"
         "0 click right 1.5 0.5\n"
         "0 doubleclick left\n"
         "0 wheel -2\n"
         "0 up shift 0.5 0.5\n");
    replay.Feed(0, 0.0);
    // A combination is released in the reverse order of its presses. Positions add up: 0.25 + 0.5
    // gives x 0.75, and 0.75 - 0.25 gives y 0.5. The click at 1.5 is clamped to 1.0, so its
    // pointer move reports 0.25. A line with a position moves the pointer before its button or key
    // acts. A double click is press, release, DoubleClick, release, so the second press arrives as
    // DoubleClick and not as Press.
    ExpectDelivered(PollDelivered(), {
                                         {K::Press, InputKey::Shift, 0.5f, 0.5f},
                                         {K::Press, InputKey::Control, 0.5f, 0.5f},
                                         {K::Press, 'G', 0.5f, 0.5f},
                                         {K::Release, 'G', 0.5f, 0.5f},
                                         {K::Release, InputKey::Control, 0.5f, 0.5f},
                                         {K::PointerMove, 0, 0.25f, 0.75f, -0.25f, 0.25f},
                                         {K::PointerMove, 0, 0.75f, 0.5f, 0.5f, -0.25f},
                                         {K::PointerMove, 0, 1.0f, 0.5f, 0.25f, 0.0f}, // clamped to the edge
                                         {K::Press, R, 1.0f, 0.5f},
                                         {K::Release, R, 1.0f, 0.5f},
                                         {K::Press, L, 1.0f, 0.5f},
                                         {K::Release, L, 1.0f, 0.5f},
                                         {K::DoubleClick, L, 1.0f, 0.5f},
                                         {K::Release, L, 1.0f, 0.5f},
                                         {K::Wheel, 0, 1.0f, 0.5f, 0.0f, 0.0f, -2.0f},
                                         {K::PointerMove, 0, 0.5f, 0.5f, -0.5f, 0.0f},
                                         {K::Release, InputKey::Shift, 0.5f, 0.5f},
                                     });
    EXPECT_FLOAT_EQ(Input::GetCursorPos().x, 0.5f);
    // Every press had its release, so no key or button may be left down. A tap must not leave a
    // modifier stuck.
    for (int32_t key : {InputKey::Shift, InputKey::Control, int32_t('G'), L, R}) EXPECT_FALSE(Input::IsKeyPressed(key));

    // Held across frames; the next frame's moves start where the program
    // left the cursor, and a frozen cursor stays while the moves report the
    // pointer's way.
    Load("0 down mouseright\n1 moveby 0.1 0\n2 move 0.8 0.5\n");
    replay.Feed(0, 0.0);
    PollDelivered();
    EXPECT_TRUE(Input::IsKeyPressed(R));
    // The program moves the cursor between two frames. The next moveby has to start from 0.2, not
    // from where the replay last had the pointer.
    Input::SetCursorPos(0.2f, 0.2f);
    Input::FreezeCursor();
    replay.Feed(1, 0.0);
    std::vector<Delivered> seen = PollDelivered();
    ASSERT_EQ(seen.size(), 2u); // the drag start of the held button, the move
    EXPECT_EQ(seen[0].kind, K::DragStart);
    // The frozen cursor keeps the event at 0.2, 0.2, while dx still reports the 0.1 asked for.
    ExpectDelivered({seen[1]}, {{K::PointerMove, 0, 0.2f, 0.2f, 0.1f, 0.0f}});
    replay.Feed(2, 0.0);
    // The way is measured from the frozen cursor: 0.8 - 0.2 gives 0.6 and 0.5 - 0.2 gives 0.3. The
    // 0.1 of the frame before is not added. No second DragStart comes, though the button is still
    // held.
    ExpectDelivered(PollDelivered(), {{K::PointerMove, 0, 0.2f, 0.2f, 0.6f, 0.3f}});
    EXPECT_TRUE(Input::IsKeyPressed(R));
}

TEST_F(InputReplayTest, AHeldButtonMovedPastTheThresholdStartsOneDrag)
{
    // Fractions of whole pixels, exact in floats.
    Window::SetWindowSize(0, 0, 1024, 512);
    // In a window of 1024 x 512, 0.00390625 of the width and 0.0078125 of the height are 4 pixels
    // each, and 0.0009765625 of the width is 1 pixel. Frame 1 therefore stays at the threshold,
    // and frame 2 brings the way along x to 5 pixels.
    Input::SetCursorPos(0.5f, 0.5f);
    // 4 pixels either way are still a click; the fifth makes a drag.
    Load("0 press left 0.5 0.5\n"
         "1 moveby 0.00390625 -0.0078125\n"
         "2 moveby 0.0009765625 0\n"
         "3 moveby 0.1 0.1\n"
         "4 release left\n"
         "5 press left 0.1 0.1\n"
         "5 move 0.1 0.11\n"
         "5 release left\n");
    const int32_t L = InputKey::MouseLeft;
    std::vector<std::vector<Delivered>> frames;
    // The size of frames is the next frame to feed, so frames[n] holds what frame n delivered. A
    // later call goes on where the last one stopped: feedTo(5) after feedTo(3) feeds frames 4 and
    // 5 alone.
    auto feedTo = [&](int64_t last) {
        for (int64_t frame = static_cast<int64_t>(frames.size()); frame <= last; ++frame) {
            replay.Feed(frame, 0.0);
            frames.push_back(PollDelivered());
        }
    };
    feedTo(3);
    EXPECT_EQ(frames[1].size(), 1u); // 4 and 4 pixels: no drag yet
    // The drag start comes before the move that caused it and carries the point of the press, 0.5
    // 0.5, not the pointer's present place. The distance counts from the press, not from the last
    // move: frame 2 alone moves a single pixel.
    ExpectDelivered(frames[2], {{K::DragStart, L, 0.5f, 0.5f},
                                {K::PointerMove, 0, 0.5048828125f, 0.4921875f, 0.0009765625f, 0.0f}});
    EXPECT_EQ(frames[3].size(), 1u); // one drag a press
    CursorPos start;
    ASSERT_TRUE(Input::GetDragStart(L, start));
    EXPECT_FLOAT_EQ(start.x, 0.5f);
    EXPECT_FLOAT_EQ(start.y, 0.5f);
    // A new press forgets the drag; five pixels down is a new drag.
    feedTo(5);
    // The five are the pointer's move to 0.1 0.1, the press, the drag start, the move down and the
    // release. The long way to 0.1 0.1 starts no drag because no button is held then. From 0.1 to
    // 0.11 is 5.12 pixels of 512, just past the threshold.
    ASSERT_EQ(frames[5].size(), 5u);
    EXPECT_EQ(frames[5][2].kind, K::DragStart);
    EXPECT_FLOAT_EQ(frames[5][2].y, 0.1f);
    // Asked after the release in the same frame: the start point of the latest drag can still be
    // read then.
    ASSERT_TRUE(Input::GetDragStart(L, start));
    EXPECT_FLOAT_EQ(start.x, 0.1f);
}

TEST_F(InputReplayTest, WidgetTargetsAreFoundWhenReplayedAndMissingOnesSkipped)
{
    std::vector<std::string> asked;
    // Notes each request before answering, so the test can check when and how often the replay
    // looks a widget up. It captures locals of this test by reference, and the replay is fed only
    // while they exist.
    replay.SetTargetResolver([&](const std::string& screen, const std::string& widget) -> std::optional<CursorPos> {
        asked.push_back(screen + "/" + widget);
        if (screen == "GameScreen" && widget == "btnMenu") return CursorPos{0.25f, 0.75f};
        // A position that is not a number counts as no widget: the line is skipped like one whose
        // widget is missing, and no such value reaches the cursor.
        if (widget == "broken") return CursorPos{std::numeric_limits<float>::quiet_NaN(), 0.5f};
        return std::nullopt;
    });
    Load("0 click left @GameScreen/btnMenu\n"
         "0 click left @GameScreen/missing\n"
         "0 down a\n"
         "1 move @GameScreen/missing\n"
         "1 wheel up @GameScreen/broken\n"
         "1 up a\n");
    db::CaptureSink log;
    EXPECT_TRUE(asked.empty()); // nothing is looked up before its line is due
    replay.Feed(0, 0.0);
    const int32_t L = InputKey::MouseLeft;
    // The second click leaves no trace: without its widget it must not press at the pointer's old
    // place. The key line after it still comes, at the position the first click left.
    ExpectDelivered(PollDelivered(), {{K::PointerMove, 0, 0.25f, 0.75f, -0.25f, 0.25f},
                                      {K::Press, L, 0.25f, 0.75f},
                                      {K::Release, L, 0.25f, 0.75f},
                                      {K::Press, 'A', 0.25f, 0.75f}});
    replay.Feed(1, 0.0);
    ExpectDelivered(PollDelivered(), {{K::Release, 'A', 0.25f, 0.75f}});
    // "GameScreen/missing" stands here twice, once for each line that names it, so a failed lookup
    // is not remembered.
    EXPECT_EQ(asked, (std::vector<std::string>{"GameScreen/btnMenu", "GameScreen/missing", "GameScreen/missing",
                                               "GameScreen/broken"}));
    EXPECT_EQ(replay.GetSkippedCount(), 3u);
    // Skipped lines count as dealt with; a missing widget cannot keep the replay from finishing.
    EXPECT_TRUE(replay.IsFinished());
    EXPECT_EQ(log.Count("PLAT -- Input file line 2: no widget 'GameScreen/missing' to aim at, its events are skipped"),
              1u);
    EXPECT_EQ(log.Count("PLAT -- Input file line 5: no widget 'GameScreen/broken' to aim at, its events are skipped"),
              1u);

    // Without a resolver every widget target is missing.
    InputReplay plain;
    std::vector<std::string> errors;
    ASSERT_TRUE(plain.Parse("0 click left @GameScreen/btnMenu\n", errors));
    plain.Feed(0, 0.0);
    EXPECT_TRUE(PollDelivered().empty());
    EXPECT_EQ(plain.GetSkippedCount(), 1u);
}

// A wait holds the replay until its widget shows, however many frames and
// seconds that takes; the lines after it count from the frame it showed in,
// relative ones too, and a later wait starts the count again.
TEST_F(InputReplayTest, AWaitForAWidgetStartsTheClockOfTheLinesAfterIt)
{
    bool shown = false;
    int asked = 0;
    // Reads shown at the moment of the call, so the loop below makes the widget appear just by
    // setting the variable before Feed.
    replay.SetTargetResolver([&](const std::string& screen, const std::string& widget) -> std::optional<CursorPos> {
        ++asked;
        if (shown && screen == "GameScreen" && widget == "WorldView") return CursorPos{0.5f, 0.5f};
        return std::nullopt;
    });
    Load("0 down a\n"
         "1 wait @GameScreen/WorldView\n"
         "0 down b\n"
         "2 down c\n"
         "+1 down d\n"
         "1s down e\n"
         "+0 wait @GameScreen/WorldView\n"
         "1 down f\n");
    struct Step {
        int64_t frame;
        double seconds;
        bool shown;
        std::vector<int32_t> keys;
    };
    // The widget shows at frame 41 and 9.5 s, and both counts start there. Frame 0 is then 41,
    // frame 2 is 43, "+1" is frame 3 and so 44, and 1 s is 10.5 s, reached at frame 46. The second
    // wait, "+0", also means frame 44 but stands behind that seconds line, so it is met at 46 and
    // starts the count again. The last line's frame 1 is therefore 47.
    const Step steps[] = {
        {0, 0.0, false, {'A'}},  {1, 0.1, false, {}},     {40, 9.0, false, {}},    // loading, however long
        {41, 9.5, true, {'B'}},  {42, 9.6, true, {}},     {43, 10.0, true, {'C'}}, // frame 2 after it
        {44, 10.2, true, {'D'}}, {45, 10.4, true, {}},    {46, 10.5, true, {'E'}}, // 1 s after it
        {46, 10.5, true, {}},    {47, 10.6, true, {'F'}},
    };
    db::CaptureSink log;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.frame);
        shown = step.shown;
        replay.Feed(step.frame, step.seconds);
        std::vector<int32_t> keys;
        for (const Delivered& d : PollDelivered()) keys.push_back(d.key);
        EXPECT_EQ(keys, step.keys);
        if (step.frame == 40) {
            // Just the first line has gone. "0 down b" would be long due by the old count and must
            // still be held.
            EXPECT_EQ(replay.GetReplayedCount(), 1u) << "the wait holds every line after it";
        }
    }
    EXPECT_TRUE(replay.IsFinished());
    EXPECT_EQ(replay.GetSkippedCount(), 0u) << "waiting skips nothing";
    // A wait repeats its lookup while the widget is missing: the first one is due in the feeds of
    // frames 1, 40 and 41.
    EXPECT_GE(asked, 3);
    EXPECT_EQ(log.Count("PLAT -- Input file line 2: 'GameScreen/WorldView' shown at frame 41, the next lines count "
                        "from here"),
              1u);
}

TEST_F(InputReplayTest, AFrameTakesABoundedShareAndTheRestFollowsInOrder)
{
    std::string text;
    const int lines = 1000;
    // Codes 1 to 200 in turn, so a lost, doubled or swapped line shows up as a wrong code at its
    // index.
    for (int i = 0; i < lines; ++i) text += "0 key key" + std::to_string(1 + i % 200) + "\n";
    Load(text);
    std::vector<int32_t> keys;
    int64_t frame = 0;
    // The limit of 10 frames ends the loop if the replay stops making progress; the test then
    // fails instead of hanging.
    for (; !replay.IsFinished() && frame < 10; ++frame) {
        replay.Feed(frame, 0.0);
        const std::vector<Delivered> seen = PollDelivered();
        EXPECT_LE(seen.size(), InputReplay::kMaxEventsPerFeed);
        for (const Delivered& s : seen) {
            // Every line is a tap with one press and one release. Counting the presses gives one
            // entry for each line.
            if (s.kind == K::Press) keys.push_back(s.key);
        }
    }
    // All the lines are due at frame 0, but 1000 taps make 2000 events. They go out in two feeds,
    // which needs a share of at least 1000.
    EXPECT_EQ(frame, 2);
    ASSERT_EQ(keys.size(), static_cast<size_t>(lines));
    for (int i = 0; i < lines; ++i) EXPECT_EQ(keys[i], 1 + i % 200) << i;
}

TEST_F(InputReplayTest, FlashLinesGoToTheSenderInFileOrderAndUntakenOnesAreSkipped)
{
    std::vector<std::string> errors;
    ASSERT_TRUE(replay.Parse("0 swf click @MetaMapMapView/btnEndTurn\n"
                             "0 swf RollOver @MetaMapMapView/btnEndTurn   # the pointer on it\n"
                             "1 swf rollout @MetaMapMapView/btnEndTurn\n"
                             "1 swf event @MetaMapMapView/OnScreenExitEnd\n"
                             "2 swf command @MetaMapMapView/TerritorySelected 3  and more\n"
                             "2 swf click @Nowhere/btn\n",
                             errors));
    std::vector<std::string> sent;
    // The return value says whether the line was taken. False for the screen "Nowhere" makes the
    // replay count that line as skipped.
    replay.SetFlashSender([&](const ReplayLine& line) {
        if (line.screen != "MetaMapMapView") return false;
        sent.push_back(std::to_string(static_cast<int>(line.flash)) + " " + line.widget + "(" + line.flashArguments +
                       ")");
        return true;
    });
    EXPECT_EQ(replay.Feed(0, 0.0), 2u);
    // Frame 1 is not fed by itself, so its two lines come along with the two of frame 2. The count
    // of 4 includes the line that the sender refuses.
    EXPECT_EQ(replay.Feed(2, 0.0), 4u);
    EXPECT_TRUE(replay.IsFinished());
    EXPECT_EQ(replay.GetSkippedCount(), 1u);
    // The leading number is the line's flash action as an integer: click 0, rollover 1, rollout 2,
    // event 3, command 4. The command's arguments arrive as one text in which the two blanks have
    // become one, and the comment after RollOver is not passed on.
    const std::vector<std::string> expected = {"0 btnEndTurn()", "1 btnEndTurn()", "2 btnEndTurn()",
                                               "3 OnScreenExitEnd()", "4 TerritorySelected(3 and more)"};
    EXPECT_EQ(sent, expected);
    // They move no pointer and press nothing.
    EXPECT_TRUE(PollDelivered().empty());
}

TEST(InputReplayFile, LoadsAFileOrSaysWhyNot)
{
    const TempFolder folder("replay");
    // Windows line ends: the carriage return must not become part of the last word, or "left"
    // would be an unknown button.
    folder.Write("good.txt", "# a walk\r\n0 move 0.5 0.5\r\n1s click left\r\n");
    folder.Write("bad.txt", "0 move 0.5 0.5\n1 fly\n");
    folder.MakeFolder("folder");
    InputReplay replay;
    std::vector<std::string> errors;
    EXPECT_TRUE(replay.LoadFile(folder.File("good.txt"), errors));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(replay.GetLines().size(), 2u);

    struct Case {
        std::string path;
        std::string error;
    };
    // A missing file and a folder fail in different ways and get different messages. A file that
    // opens but does not parse reports the parser's own error, with its line number.
    const Case cases[] = {
        {folder.File("missing.txt"), "cannot open " + folder.File("missing.txt")},
        {folder.File("folder"), "cannot read " + folder.File("folder") + ": not a file"},
        {folder.File("bad.txt"), "line 2: unknown action 'fly'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Cleared so that the count below covers this path's errors alone.
        errors.clear();
        EXPECT_FALSE(replay.LoadFile(c.path, errors));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], c.error);
        // The good file was loaded before the first case, so this also shows that a file that
        // cannot be opened drops the lines held before.
        EXPECT_TRUE(replay.GetLines().empty());
    }
}

} // namespace
