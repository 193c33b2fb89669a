/*
 * Drives the text capture of the input system, a one-line editor fed by typed text and keys. A
 * test enables the capture, pushes text or key events, polls once, and then compares both the
 * event kinds that came out and the line with its cursor. Input is process-wide state, so the
 * fixture sets it up and shuts it down around each test. Lengths and cursor positions count UTF-16
 * units, not characters.
 */
#include "Engine/Plat/Input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Plat;

class TextCaptureTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Input::Setup(false, 0)); }
    void TearDown() override { Input::Shutdown(); }

    // Polls one frame and drains its queue, so the next call returns only what was pushed after
    // this one.
    static std::vector<int32_t> PollKinds()
    {
        Input::Poll();
        std::vector<int32_t> kinds;
        InputEvent e;
        while (Input::PopEvent(e)) kinds.push_back(e.kind);
        return kinds;
    }

    // Reads the line through a buffer filled with '?' and a cursor of -7. The odd start values
    // show what GetTextInfo wrote: a missing terminator would leave question marks in the result,
    // and an untouched cursor stays -7.
    static std::u16string Line(int32_t& cursor, size_t size = 256)
    {
        std::vector<char16_t> buffer(size, u'?');
        cursor = -7;
        if (!Input::GetTextInfo(buffer.data(), buffer.size(), cursor)) return u"<off>";
        return std::u16string(buffer.data());
    }
};

void PushKey(int32_t kind, int32_t key)
{
    InputEvent e;
    e.kind = kind;
    e.key = key;
    Input::PushEvent(e);
}

constexpr int32_t kPress = InputEventKind::Press;
constexpr int32_t kRelease = InputEventKind::Release;
// A held key's repeats come under this kind, not as further presses.
constexpr int32_t kRepeat = InputEventKind::KeyOther;
constexpr int32_t kChanged = InputEventKind::TextChanged;

TEST_F(TextCaptureTest, KeysAndTypedTextEditTheLineAndAnswerBehindTheKey)
{
    // A cursor of -1 stands for the end of the line: the first step types "c" and gets "abc" with
    // the cursor at 3.
    Input::EnableTextCapture(u"ab", -1, 256, nullptr, "ConsoleFont", 0, 0);
    struct Step {
        const char* text; // typed, or null for the key event
        int32_t kind;
        int32_t key;
        std::vector<int32_t> events;
        std::u16string line;
        int32_t cursor;
    };
    // The steps share one line, so each starts from what the step before left, and their order
    // matters. The key's own event comes first and the capture's answer follows it. An edit that
    // changes nothing, like Delete at the end, gives no TextChanged, and a repeated Enter does not
    // accept again.
    const Step steps[] = {
        {"c", 0, 0, {kChanged}, u"abc", 3},
        {nullptr, kPress, InputKey::Left, {kPress, kChanged}, u"abc", 2},
        {nullptr, kRepeat, InputKey::Backspace, {kRepeat, kChanged}, u"ac", 1},
        {nullptr, kPress, InputKey::Delete, {kPress, kChanged}, u"a", 1},
        {nullptr, kPress, InputKey::Delete, {kPress}, u"a", 1}, // nothing after the cursor
        {nullptr, kPress, InputKey::Home, {kPress, kChanged}, u"a", 0},
        {"x y", 0, 0, {kChanged}, u"x ya", 3},
        {nullptr, kPress, InputKey::End, {kPress, kChanged}, u"x ya", 4},
        {nullptr, kRelease, InputKey::End, {kRelease}, u"x ya", 4},
        {nullptr, kPress, 'Q', {kPress}, u"x ya", 4}, // letters come as typed text
        {nullptr, kPress, InputKey::Enter, {kPress, InputEventKind::TextAccepted}, u"x ya", 4},
        {nullptr, kRepeat, InputKey::Enter, {kRepeat}, u"x ya", 4},
        {nullptr, kPress, InputKey::Escape, {kPress, InputEventKind::TextCancelled}, u"x ya", 4},
        {nullptr, kPress, InputKey::Tab, {kPress, InputEventKind::TextComplete}, u"x ya", 4},
        {"\t\r", 0, 0, {}, u"x ya", 4}, // control characters are keys, not text
    };
    for (const Step& step : steps) {
        // The distance from the array's start is the step's index.
        SCOPED_TRACE(std::to_string(&step - steps));
        if (step.text) {
            Input::PushText(step.text);
        } else {
            PushKey(step.kind, step.key);
        }
        EXPECT_EQ(PollKinds(), step.events);
        int32_t cursor = 0;
        EXPECT_EQ(Line(cursor), step.line);
        EXPECT_EQ(cursor, step.cursor);
    }
    // Typed text and keys of one frame apply in the order they came.
    Input::EnableTextCapture(nullptr, 0, 256, nullptr, nullptr, 0, 0);
    // "12" leaves the cursor at 2, Left moves it to 1, and "3" goes in between: "132" with the
    // cursor at 2.
    Input::PushText("12");
    PushKey(kPress, InputKey::Left);
    Input::PushText("3");
    EXPECT_EQ(PollKinds(), (std::vector<int32_t>{kChanged, kPress, kChanged, kChanged}));
    int32_t cursor = 0;
    EXPECT_EQ(Line(cursor), u"132");
    EXPECT_EQ(cursor, 2);
}

TEST_F(TextCaptureTest, LineKeepsItsLimitWholeCharactersAndFitsTheBuffer)
{
    int32_t cursor = 0;
    // Cut to the limit, the cursor inside the line.
    Input::EnableTextCapture(u"abcdef", 10, 3, nullptr, nullptr, 0, 0);
    EXPECT_EQ(Line(cursor), u"abc");
    EXPECT_EQ(cursor, 3);
    Input::PushText("d");
    // The line is full, so the text is refused and no change is reported.
    EXPECT_TRUE(PollKinds().empty());
    EXPECT_EQ(Line(cursor), u"abc");
    // A small buffer gets a terminated cut; no limit exceeds the largest.
    EXPECT_EQ(Line(cursor, 3), u"ab");
    // Three units hold two characters and the terminator, and the cursor is pulled back from 3 to
    // the end of the cut.
    EXPECT_EQ(cursor, 2);
    const std::u16string tooLong(400, u'z');
    Input::EnableTextCapture(tooLong.c_str(), -1, 100000, nullptr, nullptr, 0, 0);
    EXPECT_EQ(Line(cursor).size(), static_cast<size_t>(Input::kMaxTextCapture));

    // A character outside the basic plane is inserted and erased whole, and
    // never split by the limit.
    Input::EnableTextCapture(u"", -1, 256, nullptr, nullptr, 0, 0);
    // The four UTF-8 bytes after the "a" are one character but two UTF-16 units, so the cursor
    // ends at 3 and one Left takes it back to 1.
    Input::PushText("a\xF0\x9F\x98\x80");
    PollKinds();
    EXPECT_EQ(Line(cursor), u"a\U0001F600");
    EXPECT_EQ(cursor, 3);
    PushKey(kPress, InputKey::Left);
    PollKinds();
    EXPECT_EQ(Line(cursor), u"a\U0001F600");
    EXPECT_EQ(cursor, 1);
    PushKey(kPress, InputKey::Delete);
    PollKinds();
    EXPECT_EQ(Line(cursor), u"a");
    // With a limit of 2 only one unit is free, and the character needs two, so it is refused
    // whole.
    Input::EnableTextCapture(u"a", -1, 2, nullptr, nullptr, 0, 0);
    Input::PushText("\xF0\x9F\x98\x80");
    EXPECT_TRUE(PollKinds().empty());
    EXPECT_EQ(Line(cursor), u"a");

    // Off: nothing to read, typed text is dropped, keys are plain keys.
    Input::DisableTextCapture();
    EXPECT_FALSE(Input::IsTextCaptureEnabled());
    EXPECT_EQ(Line(cursor), u"<off>");
    EXPECT_EQ(cursor, -7);
    Input::PushText("lost");
    PushKey(kPress, InputKey::Enter);
    EXPECT_EQ(PollKinds(), (std::vector<int32_t>{kPress}));
    Input::EnableTextCapture(nullptr, -1, 256, nullptr, nullptr, 0, 0);
    EXPECT_EQ(Line(cursor), u"");
}

} // namespace
