#pragma once
// Input: key state, the input event queue, key combinations and the cursor.
//
// Headless: events come from PushEvent (tests, an input file replayed by
// InputReplay, or a display front end later). Poll, once a frame, takes the
// pushed events in order, stamps each with the modifiers held at that point
// and a time, updates the key state (press and double click: down, release:
// up) and the cursor (pointer moves), and makes them the frame's events,
// which the program reads with PopEvent. Events of the previous frame that
// nobody read are dropped by Poll.
//
// Positions are window fractions (0..1 from the left and from the top). Poll
// holds every event's position inside the window: coordinates outside 0..1
// are clamped, and one that is not a number takes the cursor's. A pointer
// move carries the cursor's new position, so it also lands inside a clip
// rectangle, and while the cursor is frozen it carries the frozen position
// (its dx, dy still say how far the pointer moved).
//
// Text capture: while enabled, typed text (PushText) edits a line the
// platform keeps. Poll applies the edits in the order they came with the
// key events: typed text, Backspace, Delete, Left, Right, Home and End
// change the line or its cursor and add a text-changed event (kind 7) after
// the key's own event; Enter adds text accepted (8), Escape text cancelled
// (9) and Tab completion (10). The capture stays on until disabled.
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Plat {

// Event kinds (InputEvent::kind).
namespace InputEventKind {
inline constexpr int32_t PointerMove = 0;
inline constexpr int32_t DragStart = 1;
inline constexpr int32_t Wheel = 2;
inline constexpr int32_t Press = 3;
inline constexpr int32_t Release = 4;
inline constexpr int32_t KeyOther = 5; // a key event other than press/release (auto-repeat)
inline constexpr int32_t DoubleClick = 6;
inline constexpr int32_t TextChanged = 7;  // the captured text changed
inline constexpr int32_t TextAccepted = 8; // Enter in the text capture
inline constexpr int32_t TextCancelled = 9;
inline constexpr int32_t TextComplete = 10; // Tab in the text capture
} // namespace InputEventKind

// Key codes. Below 128 a key is its ASCII character (letters upper case);
// from 128 on, keys of our own. Every code is below 256, so a combination
// packs its keys into bytes.
namespace InputKey {
inline constexpr int32_t Backspace = 8;
inline constexpr int32_t Tab = 9;
inline constexpr int32_t Enter = 13;
inline constexpr int32_t Escape = 27;
inline constexpr int32_t Space = 32;
inline constexpr int32_t Digit0 = 48;  // through Digit0 + 9
inline constexpr int32_t LetterA = 65; // through LetterA + 25
inline constexpr int32_t Up = 128;
inline constexpr int32_t Down = 129;
inline constexpr int32_t Left = 130;
inline constexpr int32_t Right = 131;
inline constexpr int32_t Control = 132;
inline constexpr int32_t Shift = 133;
inline constexpr int32_t Alt = 134;
inline constexpr int32_t Pause = 135;
inline constexpr int32_t Insert = 136;
inline constexpr int32_t Delete = 137;
inline constexpr int32_t Home = 138;
inline constexpr int32_t End = 139;
inline constexpr int32_t PageUp = 142;
inline constexpr int32_t PageDown = 143;
inline constexpr int32_t F1 = 144; // through F12 = 155
inline constexpr int32_t F4 = 147;
inline constexpr int32_t F10 = 153;
inline constexpr int32_t F12 = 155;
inline constexpr int32_t PrintScreen = 156;
inline constexpr int32_t MouseLeft = 174;
inline constexpr int32_t MouseRight = 175;
inline constexpr int32_t MouseMiddle = 176;
inline constexpr int32_t Mouse4 = 177;
inline constexpr int32_t Mouse5 = 178;
inline constexpr int32_t ScreenEdgeLeft = 179; // the pointer rests at a screen edge
inline constexpr int32_t ScreenEdgeRight = 180;
inline constexpr int32_t ScreenEdgeUp = 181;
inline constexpr int32_t ScreenEdgeDown = 182;
inline constexpr int32_t PointerMove = 184; // synthetic pointer-move events
inline constexpr int32_t Count = 256;

// The five mouse buttons (MouseLeft to Mouse5): keys whose events belong
// where the pointer is.
constexpr bool IsMouseButton(int32_t key)
{
    return key >= MouseLeft && key <= Mouse5;
}
} // namespace InputKey

// InputEvent::modifiers bits.
namespace InputModifier {
inline constexpr uint32_t Control = 1;
inline constexpr uint32_t Shift = 2;
inline constexpr uint32_t Alt = 4;
} // namespace InputModifier

struct InputEvent {
    int32_t kind = InputEventKind::PointerMove;
    int32_t state = 0;  // key state; 1 = pressed (Poll sets it for presses, double clicks and releases)
    int32_t key = 0;    // key or button code
    float wheel = 0.0f; // wheel delta (kind Wheel)
    float x = 0.0f;     // pointer position, 0..1 across the window
    float y = 0.0f;
    float dx = 0.0f; // pointer movement, window fractions
    float dy = 0.0f;
    uint32_t time = 0;      // Plat::Time::GetTimeMilliseconds when polled (0: stamp it)
    uint32_t modifiers = 0; // InputModifier bits held when the event happened
};

// A key combination: the last key is the one whose press completes it, the
// ones before it must be held. count 0: the name did not parse.
struct ComboKey {
    static constexpr int32_t MaxKeys = 4;
    int32_t count = 0;
    int32_t keys[MaxKeys] = {};

    friend bool operator==(const ComboKey& a, const ComboKey& b)
    {
        if (a.count != b.count) return false;
        for (int32_t i = 0; i < a.count; ++i) {
            if (a.keys[i] != b.keys[i]) return false;
        }
        return true;
    }
};

struct CursorPos {
    float x = 0.5f;
    float y = 0.5f;
};

namespace Input {

// Clears key state, events and cursor. The arguments (exclusive use of the
// devices, flags) are recorded only. Always succeeds.
bool Setup(bool exclusive, int32_t flags);
void Shutdown();
// Takes the pushed events as this frame's events (see the top comment).
void Poll();

// Key currently down (after the last Poll); false for codes out of range.
bool IsKeyPressed(int32_t key);

// Test hook (and input source): queues an event for the next Poll.
void PushEvent(const InputEvent& event);
// Input source: typed text (UTF-8; invalid bytes are replaced) for the
// text capture, taken by the next Poll in order with the events. Dropped
// when no capture is on then.
void PushText(const char* utf8);
// The next event of this frame; false when none is left.
bool PopEvent(InputEvent& out);

// Names: key names joined by '+', case-blind, blanks around names ignored:
// "escape", "alt+f4", "control+a", "enter", "space", "pause", "grave" (the
// key left of 1; also "`" and "tilde"), "f1".."f12", "a".."z", "0".."9",
// "up", "pageup", "mouseleft"... (see the table in Input.cpp).
ComboKey GetComboKeyFromName(const char* name);
// The canonical name ("alt+f4"); "" for a combination that did not parse.
std::string GetComboKeyName(const ComboKey& combo);
// True when `event` presses the combination's last key while the others
// are held (in the key state, or for Control, Shift and Alt in the
// event's modifiers).
bool IsComboKeyPressed(const ComboKey& combo, const InputEvent& event);
bool IsComboKeyPressed(const InputEvent& event, const ComboKey& combo);

// Cursor position in window fractions; SetCursorPos clamps to 0..1 (and to
// the clip rectangle). A coordinate that is not a number leaves the cursor
// where it is.
CursorPos GetCursorPos();
void SetCursorPos(float x, float y);
void HideCursor();
void ShowCursor();
bool IsCursorVisible();

// A frozen cursor stays where it is while the pointer moves (a camera drag
// reads the movement from the events' dx, dy); SetCursorPos still moves it.
void FreezeCursor();
void UnFreezeCursor();
bool IsCursorFrozen();
// A locked cursor belongs to this window until it is unlocked. Headless the
// cursor never leaves the window anyway, so the lock is only kept for the
// program and tests to read.
void LockCursor();
void UnLockCursor();
bool IsCursorLocked();

// Where the button's latest drag started (the position of its drag-start
// event). False, `out` unchanged, when the button has not started a drag
// since it was last pressed, or for a code out of range.
bool GetDragStart(int32_t button, CursorPos& out);

// Keeps the cursor inside a rectangle of window fractions (x0 <= x1,
// y0 <= y1, each clamped to 0..1) until UnclipCursor: polled moves and
// SetCursorPos land inside it. A corner that is not a number leaves the clip
// as it was.
void ClipCursor(float x0, float y0, float x1, float y1);
void UnclipCursor();
bool IsCursorClipped();
// The clip rectangle as held (corners ordered and inside 0..1); false,
// the arguments unchanged, when the cursor is not clipped.
bool GetCursorClip(float& x0, float& y0, float& x1, float& y1);

// Black-and-white 32 x 32 cursors: the hot spot in pixels from the top
// left, and two masks of 32 rows of 32 bits, row 0 the top, each row word
// most significant byte first. and: the screen shows through; xor: white
// (where the and bit is clear) or inverted (where it is set).
struct CursorImage {
    int32_t hotX = 0;
    int32_t hotY = 0;
    uint8_t andMask[128] = {};
    uint8_t xorMask[128] = {};
};
// The new cursor's id (never 0).
uint32_t CreateCursor(const CursorImage& image);
// False for an unknown id (nothing changes).
bool SetCursor(uint32_t id);
// The current cursor's id, 0 for the system's arrow.
uint32_t GetCursor();
// Releases the cursor; the current one falls back to the arrow (0).
// False for an unknown id.
bool DestroyCursor(uint32_t id);
size_t GetCursorCount();
// The image of a cursor made by CreateCursor, or null.
const CursorImage* FindCursor(uint32_t id);

// What a window on the display does for the cursor and text operations
// above: the window sets its table while it is open (null: none, and the
// operations only keep the record, as headless). A table the window hands
// in rather than calls into the window's code, so that code taking the
// input without the window (a rules module) carries no display library.
struct ScreenCursor {
    void (*ShowCursor)(bool visible);
    void (*WarpCursor)(float x, float y);
    void (*ClipCursor)(const float* rect); // x0, y0, x1, y1; null unclips
    void (*GrabCursor)(bool grab);
    void (*HoldCursorStill)(bool hold);
    void (*SetCursorImage)(uint32_t id, const CursorImage* image);
    void (*ForgetCursor)(uint32_t id);
    void (*SetTextInput)(bool on, const float* rect);
};
void SetScreenCursor(const ScreenCursor* screen);

// The text capture (see the top). `text` null is empty; `cursor` -1 (or
// anything past the end) is the end; the line keeps at most `maxLength`
// UTF-16 units, and never more than kMaxTextCapture. `rect` (x0, y0, x1,
// y1 window fractions, null: the whole window) is where the line is drawn,
// for the display's input method; `font` and the two options are recorded
// only. Enabling again replaces the line.
inline constexpr int32_t kMaxTextCapture = 255;
void EnableTextCapture(const char16_t* text, int32_t cursor, int32_t maxLength, const float* rect, const char* font,
                       int32_t option1, int32_t option2);
void DisableTextCapture();
bool IsTextCaptureEnabled();
// Copies the line into `buffer` (`size` units, always terminated, cut to
// fit) and its cursor. False, nothing written, when no capture is on.
bool GetTextInfo(char16_t* buffer, size_t size, int32_t& cursor);

// Scripted input for tests and scripts: each queues the events a user
// would cause (for the next Poll). Buttons and keys are InputKey codes.
// A click: pointer move to (x, y), press and release there.
void ScriptClick(float x, float y, int32_t button);
// A drag: move to (x0, y0), press, a drag start, `steps` moves (at least
// one) ending at (x1, y1), release there.
void ScriptDrag(float x0, float y0, float x1, float y1, int32_t button, int32_t steps);
// A key press and release; `hold` keys are pressed before it and released
// after it, in reverse order ("control" then "1": hold {132}, key 49).
void ScriptKey(int32_t key, const int32_t* hold = nullptr, size_t holdCount = 0);

} // namespace Input
} // namespace Plat
