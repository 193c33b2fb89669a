/*
 * Turns pushed input into one frame's events and keeps the key, cursor and text-capture state that
 * goes with them. PushEvent and PushText only queue; Poll empties that queue in order, updates the
 * state, corrects each event and moves it to the frame queue, from which PopEvent hands it out.
 * While text capture is on, key events and typed text also edit a line, and the change is reported
 * as a further event. Cursor calls record their result here and pass it on to the current
 * ScreenCursor, whose default does nothing. Setup and Shutdown release the screen cursor before
 * they reset the state.
 */
#include "Engine/Plat/Input.h"

#include "Engine/Plat/Time.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Win/AsciiText.h"
#include "Engine/Win/Text.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <deque>
#include <map>
#include <string_view>

namespace Plat::Input {
namespace {

// Pushed events waiting for Poll beyond this count are dropped (oldest
// first): a source that nobody polls must not grow without bound.
constexpr size_t kMaxPendingEvents = 4096;
// A pending entry of this kind is typed text (the front of pendingText),
// never handed out as an event.
constexpr int32_t kTypedText = -1;

// A line being edited. cursor and maxLength count UTF-16 units, not characters, and cursor stays
// within 0 to line.size(); the edits rely on that when they index the line.
struct TextCapture {
    bool on = false;
    std::u16string line;
    size_t cursor = 0;
    size_t maxLength = kMaxTextCapture;
    float rect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    std::string font;
    int32_t options[2] = {};
};

struct InputState {
    bool setUp = false;
    bool exclusive = false;
    int32_t flags = 0;
    std::bitset<InputKey::Count> down;
    std::deque<InputEvent> pending;         // pushed, not yet polled
    std::deque<InputEvent> frame;           // this frame's events
    std::deque<std::u16string> pendingText; // typed text, one per kTypedText entry
    TextCapture capture;
    CursorPos cursor;
    bool cursorVisible = true;
    bool frozen = false;
    bool locked = false;
    bool clipped = false;
    float clip[4] = {0.0f, 0.0f, 1.0f, 1.0f}; // x0, y0, x1, y1
    std::map<uint32_t, CursorImage> cursors;
    uint32_t nextCursorId = 1;
    uint32_t currentCursor = 0;
    // Drag-start points by button; a press forgets the button's last one.
    std::bitset<InputKey::Count> dragging;
    std::map<int32_t, CursorPos> dragStarts;
};

InputState& State()
{
    static InputState state;
    return state;
}

bool InRange(int32_t key)
{
    return key >= 0 && key < InputKey::Count;
}

// Built from the keys as they are down at this moment; Poll asks before it applies the event at
// hand.
uint32_t HeldModifiers(const InputState& state)
{
    uint32_t bits = 0;
    if (state.down[InputKey::Control]) bits |= InputModifier::Control;
    if (state.down[InputKey::Shift]) bits |= InputModifier::Shift;
    if (state.down[InputKey::Alt]) bits |= InputModifier::Alt;
    return bits;
}

float Clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

// (x, y) held inside the window; a coordinate that is not a number (which
// std::clamp would pass through) takes the fallback's.
CursorPos InsideWindow(float x, float y, CursorPos fallback)
{
    return CursorPos{std::isnan(x) ? fallback.x : Clamp01(x), std::isnan(y) ? fallback.y : Clamp01(y)};
}

// The cursor at (x, y), inside the window and the clip rectangle.
CursorPos PlaceCursor(const InputState& state, float x, float y)
{
    CursorPos pos = InsideWindow(x, y, state.cursor);
    if (state.clipped) {
        // std::clamp needs the lower bound first, which ClipCursor ensures by sorting the corners.
        pos.x = std::clamp(pos.x, state.clip[0], state.clip[2]);
        pos.y = std::clamp(pos.y, state.clip[1], state.clip[3]);
    }
    return pos;
}

InputEvent MakeEvent(int32_t kind, int32_t key, float x, float y)
{
    InputEvent e;
    e.kind = kind;
    e.key = key;
    e.state = kind == InputEventKind::Press ? 1 : 0;
    e.x = x;
    e.y = y;
    return e;
}

struct KeyName {
    const char* name;
    int32_t key;
};

// The first name of a key is its canonical name.
constexpr KeyName kNamedKeys[] = {
    {"backspace", InputKey::Backspace},
    {"tab", InputKey::Tab},
    {"enter", InputKey::Enter},
    {"return", InputKey::Enter},
    {"escape", InputKey::Escape},
    {"esc", InputKey::Escape},
    {"space", InputKey::Space},
    {"apostrophe", '\''},
    {"'", '\''},
    {"comma", ','},
    {",", ','},
    {"minus", '-'},
    {"-", '-'},
    {"period", '.'},
    {".", '.'},
    {"slash", '/'},
    {"/", '/'},
    {"semicolon", ';'},
    {";", ';'},
    {"equals", '='},
    {"=", '='},
    {"leftbracket", '['},
    {"[", '['},
    {"backslash", '\\'},
    {"\\", '\\'},
    {"rightbracket", ']'},
    {"]", ']'},
    {"grave", '`'},
    {"`", '`'},
    {"tilde", '`'},
    {"~", '`'},
    {"up", InputKey::Up},
    {"down", InputKey::Down},
    {"left", InputKey::Left},
    {"right", InputKey::Right},
    {"control", InputKey::Control},
    {"ctrl", InputKey::Control},
    {"shift", InputKey::Shift},
    {"alt", InputKey::Alt},
    {"pause", InputKey::Pause},
    {"insert", InputKey::Insert},
    {"delete", InputKey::Delete},
    {"del", InputKey::Delete},
    {"home", InputKey::Home},
    {"end", InputKey::End},
    {"pageup", InputKey::PageUp},
    {"pgup", InputKey::PageUp},
    {"pagedown", InputKey::PageDown},
    {"pgdn", InputKey::PageDown},
    {"printscreen", InputKey::PrintScreen},
    {"mouseleft", InputKey::MouseLeft},
    {"mouseright", InputKey::MouseRight},
    {"mousemiddle", InputKey::MouseMiddle},
    {"mouse4", InputKey::Mouse4},
    {"mouse5", InputKey::Mouse5},
};

// -1 when the name is no key.
int32_t KeyFromName(std::string_view name)
{
    // Letters and digits are settled here in either case. Other single characters, such as "," or
    // "[", go on to the table, and a lone "f" is the letter, not a function key.
    if (name.size() == 1) {
        const char c = Win::ToLowerAscii(name[0]);
        if (c >= 'a' && c <= 'z') return InputKey::LetterA + (c - 'a');
        if (c >= '0' && c <= '9') return InputKey::Digit0 + (c - '0');
    }
    if (name.size() >= 2 && name.size() <= 3 && Win::ToLowerAscii(name[0]) == 'f') {
        int32_t n = 0;
        for (size_t i = 1; i < name.size(); ++i) {
            if (name[i] < '0' || name[i] > '9') return -1;
            n = n * 10 + (name[i] - '0');
        }
        // Accepts f1 to f12. The test for a leading zero refuses "f01", which would otherwise be a
        // second spelling of f1. No name in the table has two or three characters and starts with
        // f, so returning -1 here hides none.
        if (n >= 1 && n <= 12 && name[1] != '0') return InputKey::F1 + n - 1;
        return -1;
    }
    for (const KeyName& entry : kNamedKeys) {
        if (Win::EqualsNoCase(name, entry.name)) return entry.key;
    }
    // "key<code>" names the keys without a name of their own.
    if (name.size() > 3 && name.size() <= 6 && Win::StartsWithNoCase(name, "key")) {
        int32_t code = 0;
        for (size_t i = 3; i < name.size(); ++i) {
            if (name[i] < '0' || name[i] > '9') return -1;
            code = code * 10 + (name[i] - '0');
        }
        return (code > 0 && code < InputKey::Count) ? code : -1;
    }
    return -1;
}

// The reverse of KeyFromName. A key with several names gets the first in the table, so "return"
// comes back as "enter"; a key without a name becomes "key" and its code, a form that KeyFromName
// reads back.
std::string NameOfKey(int32_t key)
{
    if (key >= InputKey::LetterA && key < InputKey::LetterA + 26)
        return std::string(1, static_cast<char>('a' + key - InputKey::LetterA));
    if (key >= InputKey::Digit0 && key < InputKey::Digit0 + 10) return std::string(1, static_cast<char>(key));
    if (key >= InputKey::F1 && key <= InputKey::F12) return "f" + std::to_string(key - InputKey::F1 + 1);
    for (const KeyName& entry : kNamedKeys) {
        if (entry.key == key) return entry.name;
    }
    return "key" + std::to_string(key);
}

// The event's modifier bits count as well as the key state, because the key state is that after
// the whole Poll. If Control is pressed, S pressed and Control released within one frame, Control
// is up by now, but the S event still carries its bit. Other keys have no such record and must
// still be down.
bool IsHeld(const InputState& state, int32_t key, uint32_t modifiers)
{
    if (!InRange(key)) return false;
    if (state.down[key]) return true;
    switch (key) {
    case InputKey::Control: return (modifiers & InputModifier::Control) != 0;
    case InputKey::Shift: return (modifiers & InputModifier::Shift) != 0;
    case InputKey::Alt: return (modifiers & InputModifier::Alt) != 0;
    default: return false;
    }
}

void Enqueue(InputState& state, const InputEvent& event)
{
    if (state.pending.size() >= kMaxPendingEvents) {
        // Each marker in pending owns one entry of pendingText. Dropping a marker without its text
        // would give every later marker the wrong text.
        if (state.pending.front().kind == kTypedText) state.pendingText.pop_front();
        state.pending.pop_front();
        dbTracef("PLAT -- Input queue full, oldest event dropped");
    }
    state.pending.push_back(event);
}

// Without a window on the display the cursor and text operations only
// keep the record.
constexpr ScreenCursor kNoScreen = {
    [](bool) {},         [](float, float) {},
    [](const float*) {}, [](bool) {},
    [](bool) {},         [](uint32_t, const CursorImage*) {},
    [](uint32_t) {},     [](bool, const float*) {},
};
// Kept outside InputState, so the display connection survives the reset in Setup and Shutdown.
const ScreenCursor* g_screen = &kNoScreen;

const ScreenCursor& Screen()
{
    return *g_screen;
}

// Hands the display's cursor back in its plain form: nothing of the
// state that is about to be forgotten may stay on the screen.
void ReleaseScreenCursor(const InputState& state)
{
    // Needs the old state's cursor ids, so this has to run before the state is replaced.
    for (const auto& [id, image] : state.cursors) Screen().ForgetCursor(id);
    Screen().SetCursorImage(0, nullptr);
    Screen().ShowCursor(true);
    Screen().ClipCursor(nullptr);
    Screen().GrabCursor(false);
    Screen().HoldCursorStill(false);
    if (state.capture.on) Screen().SetTextInput(false, nullptr);
}

bool IsHighSurrogate(char16_t unit)
{
    return unit >= 0xd800 && unit < 0xdc00;
}

bool IsLowSurrogate(char16_t unit)
{
    return unit >= 0xdc00 && unit < 0xe000;
}

// Where the character before `at` starts (a surrogate pair is one).
size_t PreviousCharacter(const std::u16string& line, size_t at)
{
    // The caller must pass a position above 0, as at - 1 would wrap round at 0; both callers check
    // that.
    if (at >= 2 && IsLowSurrogate(line[at - 1]) && IsHighSurrogate(line[at - 2])) return at - 2;
    return at - 1;
}

// Where the character from `at` ends; the end stays the end.
size_t NextCharacter(const std::u16string& line, size_t at)
{
    if (at >= line.size()) return line.size();
    if (at + 1 < line.size() && IsHighSurrogate(line[at]) && IsLowSurrogate(line[at + 1])) return at + 2;
    return at + 1;
}

// Text changed (a cursor move too: the reader takes line and cursor), or
// -1 when the cursor stays.
int32_t MoveCaptureCursor(TextCapture& c, size_t to)
{
    if (to == c.cursor) return -1;
    c.cursor = to;
    return InputEventKind::TextChanged;
}

// The capture's answer to a key event (3 or 5) or typed text, queued behind
// it; none when the event does not touch the line.
void EditCapture(InputState& state, const InputEvent& event, const std::u16string* typed)
{
    // kind stays -1 until something changes. One piece of typed text gives at most one
    // TextChanged, however many characters it inserts.
    TextCapture& c = state.capture;
    if (!c.on) return;
    int32_t kind = -1;
    if (typed) {
        for (size_t i = 0; i < typed->size();) {
            // A character outside the basic plane is two units, kept whole.
            const size_t units = IsHighSurrogate((*typed)[i]) && i + 1 < typed->size() ? 2 : 1;
            const char16_t first = (*typed)[i];
            // Control characters come as keys, not as text.
            const bool control = first < 0x20 || first == 0x7f;
            // A character that does not fit whole is skipped and the loop goes on. With one unit
            // left, a two-unit character is passed over, but a plain letter after it still goes
            // in.
            if (!control && c.line.size() + units <= c.maxLength) {
                c.line.insert(c.cursor, *typed, i, units);
                c.cursor += units;
                kind = InputEventKind::TextChanged;
            }
            i += units;
        }
    } else if (event.kind == InputEventKind::Press || event.kind == InputEventKind::KeyOther) {
        switch (event.key) {
        case InputKey::Backspace:
            if (c.cursor > 0) {
                const size_t from = PreviousCharacter(c.line, c.cursor);
                c.line.erase(from, c.cursor - from);
                c.cursor = from;
                kind = InputEventKind::TextChanged;
            }
            break;
        case InputKey::Delete:
            if (c.cursor < c.line.size()) {
                c.line.erase(c.cursor, NextCharacter(c.line, c.cursor) - c.cursor);
                kind = InputEventKind::TextChanged;
            }
            break;
        // At the start of the line the target is 0, which is where the cursor is, so no event
        // results; this also keeps PreviousCharacter from being called at 0.
        case InputKey::Left: kind = MoveCaptureCursor(c, c.cursor > 0 ? PreviousCharacter(c.line, c.cursor) : 0); break;
        case InputKey::Right: kind = MoveCaptureCursor(c, NextCharacter(c.line, c.cursor)); break;
        case InputKey::Home: kind = MoveCaptureCursor(c, 0); break;
        case InputKey::End: kind = MoveCaptureCursor(c, c.line.size()); break;
        case InputKey::Enter:
            // Accepting and cancelling answer to Press only, not to KeyOther. Neither changes the
            // line nor ends the capture: that is left to the reader of the event, through
            // DisableTextCapture.
            if (event.kind == InputEventKind::Press) kind = InputEventKind::TextAccepted;
            break;
        case InputKey::Escape:
            if (event.kind == InputEventKind::Press) kind = InputEventKind::TextCancelled;
            break;
        case InputKey::Tab: kind = InputEventKind::TextComplete; break;
        default: break;
        }
    }
    if (kind < 0) return;
    InputEvent answer;
    answer.kind = kind;
    answer.x = state.cursor.x;
    answer.y = state.cursor.y;
    answer.time = event.time;
    answer.modifiers = event.modifiers;
    // Goes straight to the frame queue, since passing it through pending would delay it behind
    // input that came later. For a key, Poll has already added the key event, so the reader sees
    // that first.
    state.frame.push_back(answer);
}

} // namespace

bool Setup(bool exclusive, int32_t flags)
{
    InputState& state = State();
    // Also covers a second Setup without a Shutdown between: cursors made under the old state are
    // taken off the display before their ids are forgotten.
    ReleaseScreenCursor(state);
    state = InputState{};
    state.setUp = true;
    state.exclusive = exclusive;
    state.flags = flags;
    return true;
}

void Shutdown()
{
    ReleaseScreenCursor(State());
    State() = InputState{};
}

void Poll()
{
    InputState& state = State();
    // Events of the last frame that nobody popped are discarded here.
    state.frame.clear();
    const uint32_t now = Time::GetTimeMilliseconds();
    while (!state.pending.empty()) {
        InputEvent event = state.pending.front();
        state.pending.pop_front();
        // Bits the source set are kept and the held ones added. The state is the one before this
        // event, so a Control press does not get its own bit from here, while the release of
        // Control still does.
        event.modifiers |= HeldModifiers(state);
        // A time of 0 means the source gave none.
        if (event.time == 0) event.time = now;
        if (event.kind == kTypedText) {
            // Taken from the queue in the same step as its marker, which keeps the two in pairs.
            // Typed text itself never reaches the frame queue, only the capture's answer to it.
            const std::u16string typed = std::move(state.pendingText.front());
            state.pendingText.pop_front();
            EditCapture(state, event, &typed);
            continue;
        }
        if (InRange(event.key)) {
            if (event.kind == InputEventKind::Press || event.kind == InputEventKind::DoubleClick) {
                state.down[event.key] = true;
                // A release does not clear this, so the drag's start can still be asked for when
                // the button comes up; the next press of that button forgets it.
                state.dragging[event.key] = false;
            }
            if (event.kind == InputEventKind::Release) state.down[event.key] = false;
        }
        // The key state the event leaves, whatever its source filled in: the
        // game screen sends presses on to the world view by it.
        if (event.kind == InputEventKind::Press || event.kind == InputEventKind::DoubleClick) event.state = 1;
        if (event.kind == InputEventKind::Release) event.state = 0;
        if (event.kind == InputEventKind::PointerMove) {
            // While frozen, the cursor stays and the event reports the held position, but its dx
            // and dy are left alone, so movement can still be read.
            if (!state.frozen) state.cursor = PlaceCursor(state, event.x, event.y);
            event.x = state.cursor.x;
            event.y = state.cursor.y;
        } else {
            // Other events keep their own position, held to the window but not to the clip
            // rectangle, and do not move the cursor here. A coordinate that is not a number
            // becomes the cursor's.
            const CursorPos at = InsideWindow(event.x, event.y, state.cursor);
            event.x = at.x;
            event.y = at.y;
        }
        if (event.kind == InputEventKind::DragStart) {
            if (!state.frozen) state.cursor = PlaceCursor(state, event.x, event.y);
            if (InRange(event.key)) {
                state.dragging[event.key] = true;
                // Stores the event's position, which may differ from the cursor's when the cursor
                // is clipped or frozen.
                state.dragStarts[event.key] = CursorPos{event.x, event.y};
            }
        }
        // A movement or wheel turn that is no finite number would carry into
        // the camera's sums: it counts as none.
        if (!std::isfinite(event.dx)) event.dx = 0.0f;
        if (!std::isfinite(event.dy)) event.dy = 0.0f;
        if (!std::isfinite(event.wheel)) event.wheel = 0.0f;
        state.frame.push_back(event);
        EditCapture(state, event, nullptr);
    }
}

bool IsKeyPressed(int32_t key)
{
    // Tells the state after the last Poll; a press that is still queued does not show yet.
    return InRange(key) && State().down[key];
}

void PushEvent(const InputEvent& event)
{
    // An event of the reserved kind would take typed text that is not its.
    if (event.kind == kTypedText) return;
    Enqueue(State(), event);
}

void PushText(const char* utf8)
{
    if (!utf8 || !*utf8) return;
    InputState& state = State();
    // The marker holds the text's place among the key events. Pushing "ab", a Backspace press and
    // "c" therefore edits the line to "ac", as typed.
    InputEvent marker;
    marker.kind = kTypedText;
    Enqueue(state, marker);
    state.pendingText.push_back(Win::Utf8ToUtf16(utf8));
}

bool PopEvent(InputEvent& out)
{
    InputState& state = State();
    if (state.frame.empty()) return false;
    out = state.frame.front();
    state.frame.pop_front();
    return true;
}

// All or nothing: a single bad part gives an empty combo. "Ctrl + S" yields Control and then S
// with count 2. "ctrl+" fails because its last part is empty, and '+' itself cannot be named as a
// key since it is the separator.
ComboKey GetComboKeyFromName(const char* name)
{
    ComboKey combo;
    if (!name) return combo;
    std::string_view rest(name);
    ComboKey parsed;
    while (true) {
        const size_t plus = rest.find('+');
        // Spaces and tabs around a key name are passed over; other characters
        // (line breaks) make the name unknown.
        const std::string_view part = Win::TrimAscii(rest.substr(0, plus), " \t");
        const int32_t key = KeyFromName(part);
        // The count is checked before the key is stored, so one key too many fails the whole name
        // rather than being cut off.
        if (key < 0 || parsed.count == ComboKey::MaxKeys) return combo; // count 0: not parsed
        parsed.keys[parsed.count++] = key;
        if (plus == std::string_view::npos) break;
        rest.remove_prefix(plus + 1);
    }
    return parsed;
}

std::string GetComboKeyName(const ComboKey& combo)
{
    std::string name;
    for (int32_t i = 0; i < combo.count && i < ComboKey::MaxKeys; ++i) {
        if (i > 0) name += '+';
        name += NameOfKey(combo.keys[i]);
    }
    return name;
}

// The last key is the trigger and must be this event's press; the ones before it need only be
// held, in whatever order they went down. Extra held keys do not prevent a match, so a combo of S
// alone also answers to Ctrl+S.
bool IsComboKeyPressed(const ComboKey& combo, const InputEvent& event)
{
    if (combo.count <= 0 || combo.count > ComboKey::MaxKeys) return false;
    if (event.kind != InputEventKind::Press || event.key != combo.keys[combo.count - 1]) return false;
    const InputState& state = State();
    for (int32_t i = 0; i + 1 < combo.count; ++i) {
        if (!IsHeld(state, combo.keys[i], event.modifiers)) return false;
    }
    return true;
}

bool IsComboKeyPressed(const InputEvent& event, const ComboKey& combo)
{
    return IsComboKeyPressed(combo, event);
}

CursorPos GetCursorPos()
{
    return State().cursor;
}

void SetCursorPos(float x, float y)
{
    InputState& state = State();
    // While frozen the record still changes, and UnFreezeCursor moves the pointer there
    // afterwards.
    state.cursor = PlaceCursor(state, x, y);
    // A frozen pointer is not where the cursor is drawn: it stays put.
    if (!state.frozen) Screen().WarpCursor(state.cursor.x, state.cursor.y);
}

void HideCursor()
{
    State().cursorVisible = false;
    Screen().ShowCursor(false);
}

void ShowCursor()
{
    State().cursorVisible = true;
    Screen().ShowCursor(true);
}

bool IsCursorVisible()
{
    return State().cursorVisible;
}

void ClipCursor(float x0, float y0, float x1, float y1)
{
    InputState& state = State();
    // std::clamp needs ordered bounds, which a corner that is no number
    // cannot give: such a rectangle is refused.
    if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1)) {
        dbTracef("PLAT -- Cursor clip rectangle is not a number, ignored");
        return;
    }
    state.clipped = true;
    // Corners may come in either order and beyond the window: (0.8, 0.2) and (0.2, 1.5) give the
    // rectangle 0.2, 0.2 to 0.8, 1.
    state.clip[0] = Clamp01(std::min(x0, x1));
    state.clip[1] = Clamp01(std::min(y0, y1));
    state.clip[2] = Clamp01(std::max(x0, x1));
    state.clip[3] = Clamp01(std::max(y0, y1));
    // Brings the recorded cursor inside the new rectangle now instead of at the next movement.
    state.cursor = PlaceCursor(state, state.cursor.x, state.cursor.y);
    Screen().ClipCursor(state.clip);
}

void FreezeCursor()
{
    InputState& state = State();
    // A repeated call does nothing, so freezes do not nest: one UnFreezeCursor undoes them all.
    if (state.frozen) return;
    state.frozen = true;
    Screen().HoldCursorStill(true);
}

void UnFreezeCursor()
{
    InputState& state = State();
    if (!state.frozen) return;
    state.frozen = false;
    // The pointer comes back where the cursor was held.
    Screen().HoldCursorStill(false);
    Screen().WarpCursor(state.cursor.x, state.cursor.y);
}

bool IsCursorFrozen()
{
    return State().frozen;
}

void LockCursor()
{
    // Only the display acts on this; the position arithmetic here looks at the clip and the
    // freeze, not at the lock.
    State().locked = true;
    Screen().GrabCursor(true);
}

void UnLockCursor()
{
    State().locked = false;
    Screen().GrabCursor(false);
}

bool IsCursorLocked()
{
    return State().locked;
}

bool GetDragStart(int32_t button, CursorPos& out)
{
    const InputState& state = State();
    if (!InRange(button) || !state.dragging[button]) return false;
    // at() finds its entry because Poll sets the dragging bit and the start point together.
    out = state.dragStarts.at(button);
    return true;
}

void UnclipCursor()
{
    State().clipped = false;
    Screen().ClipCursor(nullptr);
}

bool IsCursorClipped()
{
    return State().clipped;
}

bool GetCursorClip(float& x0, float& y0, float& x1, float& y1)
{
    const InputState& state = State();
    if (!state.clipped) return false;
    x0 = state.clip[0];
    y0 = state.clip[1];
    x1 = state.clip[2];
    y1 = state.clip[3];
    return true;
}

uint32_t CreateCursor(const CursorImage& image)
{
    InputState& state = State();
    // Ids count up from 1 and are not handed out again after DestroyCursor, so an old id does not
    // come to mean a new image. 0 is left for the plain cursor.
    const uint32_t id = state.nextCursorId++;
    state.cursors[id] = image;
    return id;
}

bool SetCursor(uint32_t id)
{
    InputState& state = State();
    const auto it = state.cursors.find(id);
    // 0 is accepted without an entry in the map. For it the iterator is the end, which is why the
    // image below is read only for other ids.
    if (id != 0 && it == state.cursors.end()) return false;
    state.currentCursor = id;
    Screen().SetCursorImage(id, id == 0 ? nullptr : &it->second);
    return true;
}

uint32_t GetCursor()
{
    return State().currentCursor;
}

bool DestroyCursor(uint32_t id)
{
    InputState& state = State();
    // Unknown ids, 0 among them, erase nothing and return false before the display is told.
    if (state.cursors.erase(id) == 0) return false;
    Screen().ForgetCursor(id);
    if (state.currentCursor == id) state.currentCursor = 0;
    return true;
}

size_t GetCursorCount()
{
    return State().cursors.size();
}

const CursorImage* FindCursor(uint32_t id)
{
    const InputState& state = State();
    auto it = state.cursors.find(id);
    // The pointer stays good while other cursors are added or removed, as map entries do not move;
    // it ends with this cursor or with the next reset.
    return it == state.cursors.end() ? nullptr : &it->second;
}

void EnableTextCapture(const char16_t* text, int32_t cursor, int32_t maxLength, const float* rect, const char* font,
                       int32_t option1, int32_t option2)
{
    // Calling this while a capture is on replaces its line and settings.
    TextCapture& c = State().capture;
    c.on = true;
    c.maxLength = static_cast<size_t>(std::clamp(maxLength, 0, kMaxTextCapture));
    c.line = text ? std::u16string(text) : std::u16string();
    if (c.line.size() > c.maxLength) c.line.resize(c.maxLength);
    // A negative cursor means the end of the line; one beyond the line is held to the end.
    c.cursor = cursor < 0 ? c.line.size() : std::min(static_cast<size_t>(cursor), c.line.size());
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const float* r = rect ? rect : whole;
    // Each side of the rectangle that is not a number takes the whole window's value, the others
    // being kept.
    for (int i = 0; i < 4; ++i) c.rect[i] = std::isnan(r[i]) ? whole[i] : Clamp01(r[i]);
    c.font = font ? font : "";
    c.options[0] = option1;
    c.options[1] = option2;
    Screen().SetTextInput(true, c.rect);
}

void DisableTextCapture()
{
    InputState& state = State();
    // Without a capture the display is not told anything.
    if (!state.capture.on) return;
    state.capture = TextCapture{};
    Screen().SetTextInput(false, nullptr);
}

bool IsTextCaptureEnabled()
{
    return State().capture.on;
}

bool GetTextInfo(char16_t* buffer, size_t size, int32_t& cursor)
{
    const TextCapture& c = State().capture;
    if (!c.on || !buffer || size == 0) return false;
    // One unit is kept for the terminator. A 10-unit line in a buffer of 5 gives 4 units, and a
    // cursor at 9 is reported as 4, so it always lies within the copied text.
    const size_t n = std::min(c.line.size(), size - 1);
    std::copy_n(c.line.begin(), n, buffer);
    buffer[n] = u'\0';
    cursor = static_cast<int32_t>(std::min(c.cursor, n));
    return true;
}

void ScriptClick(float x, float y, int32_t button)
{
    // The move comes first because a press does not set the cursor. All of it is only queued and
    // takes effect at the next Poll, like real input.
    PushEvent(MakeEvent(InputEventKind::PointerMove, 0, x, y));
    PushEvent(MakeEvent(InputEventKind::Press, button, x, y));
    PushEvent(MakeEvent(InputEventKind::Release, button, x, y));
}

void ScriptDrag(float x0, float y0, float x1, float y1, int32_t button, int32_t steps)
{
    PushEvent(MakeEvent(InputEventKind::PointerMove, 0, x0, y0));
    PushEvent(MakeEvent(InputEventKind::Press, button, x0, y0));
    PushEvent(MakeEvent(InputEventKind::DragStart, button, x0, y0));
    // Zero or negative steps still make one move, which also keeps the division below from
    // dividing by 0.
    const int32_t n = std::max(steps, 1);
    float lastX = x0;
    float lastY = y0;
    for (int32_t i = 1; i <= n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        // The last step takes the end point itself, free of rounding. From 0 to 1 in 4 steps, x is
        // 0.25, 0.5, 0.75 and 1, with dx 0.25 each time.
        const float x = i == n ? x1 : x0 + (x1 - x0) * t;
        const float y = i == n ? y1 : y0 + (y1 - y0) * t;
        InputEvent move = MakeEvent(InputEventKind::PointerMove, 0, x, y);
        move.dx = x - lastX;
        move.dy = y - lastY;
        PushEvent(move);
        lastX = x;
        lastY = y;
    }
    PushEvent(MakeEvent(InputEventKind::Release, button, x1, y1));
}

void ScriptKey(int32_t key, const int32_t* hold, size_t holdCount)
{
    const CursorPos at = State().cursor;
    // The held keys go down in the order given and come up in reverse around the main key, so they
    // are down when its press is polled. With holdCount 0, hold is not read.
    for (size_t i = 0; i < holdCount; ++i) PushEvent(MakeEvent(InputEventKind::Press, hold[i], at.x, at.y));
    PushEvent(MakeEvent(InputEventKind::Press, key, at.x, at.y));
    PushEvent(MakeEvent(InputEventKind::Release, key, at.x, at.y));
    for (size_t i = holdCount; i > 0; --i) PushEvent(MakeEvent(InputEventKind::Release, hold[i - 1], at.x, at.y));
}

void SetScreenCursor(const ScreenCursor* screen)
{
    // Only the pointer is kept, so the object must stay alive until another is set. Null brings
    // back the functions that do nothing, so g_screen is never null.
    g_screen = screen ? screen : &kNoScreen;
}

} // namespace Plat::Input
