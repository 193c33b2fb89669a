/*
 * Keeps one program-wide console and carries text from the keyboard to the Lua state and back.
 * OnInput mirrors the platform's text capture into the input line; SubmitLine files an accepted
 * line in the history and hands it to RunCommand, whose script output returns through the print
 * and alert hooks to Print. Prints, echoes and trace lines meet in StoreText, which splits them
 * into stored lines. The record behind m_data goes at Shutdown, so public methods that use it test
 * it first, while private helpers such as HandleKey and StoreText rely on their callers. Only the
 * trace queue is shared between threads, under its lock.
 */
#include "Src/Lua/DevConsole.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "Engine/Debug/Debug.h"
#include "Engine/Plat/Input.h"
#include "Engine/Script/GlobalLua.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaTypedBinding.h"
#include "Engine/Win/AsciiText.h"
#include "Engine/Win/Text.h"
#include "Src/Lua/ConsoleOutput.h"
#include "Src/Lua/DevConsoleData.h"
#include "Src/Lua/TimerLogLib.h"
#include "math/NumberParse.h"

namespace {

std::unique_ptr<DevConsole> g_console;

// Trace lines may come from any thread that traces (the online client's
// among them); the console takes those of other threads at its next print,
// frame or drawing on its own thread.
struct TraceQueue {
    // When the queue is full the oldest line is dropped for the newest, so a busy thread cannot
    // grow it without bound.
    static constexpr size_t kMaxLines = 256;
    std::mutex lock;
    std::thread::id owner;
    // True only between a console's construction and its Shutdown; lines traced at other times are
    // dropped rather than kept for a later console.
    bool accepting = false;
    std::deque<std::string> lines;
};

// A function-local static is built on first use, and the language makes that one-time even when
// two threads arrive together.
TraceQueue& Traces()
{
    static TraceQueue s_queue;
    return s_queue;
}

// Longest prefix of at most `bytes` bytes that does not split a UTF-8
// sequence.
std::string_view CutUtf8(std::string_view text, size_t bytes)
{
    // Example with a limit of 95: if bytes 94 and 95 form one two-byte character, text[95] is a
    // continuation byte, so n steps back to 94 and the whole character goes to the next piece.
    if (text.size() <= bytes) return text;
    size_t n = bytes;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    // If stepping back reaches 0 there is no character start to cut at, and the text is cut at the
    // limit itself. An empty result would keep the loop in AddWrappedLine from ending.
    return text.substr(0, n == 0 ? bytes : n);
}

// Converted text is cut at 1024 characters on the way in and out, as the
// localisation library's conversions do.
constexpr size_t kConvertLength = 1024;

constexpr float kFullScreen[4] = {0.0f, 0.0f, 1.0f, 1.0f};

} // namespace

bool DevConsole::CaseBlindLess::operator()(const std::string& a, const std::string& b) const
{
    return Win::CompareNoCase(a, b) < 0;
}

// RunBoundKey walks the bindings in this order and runs the first match. A non-zero key in a later
// slot outweighs the earlier ones, so longer combinations are tried before shorter ones: keys
// 0x11, 0x41 pack to 0x4111 and come before 0x41 alone. Three bytes fill 24 bits, so the signed
// result is never negative.
bool DevConsole::ComboKeyLess::operator()(const Plat::ComboKey& a, const Plat::ComboKey& b) const
{
    const auto pack = [](const Plat::ComboKey& c) {
        uint32_t packed = 0;
        for (int32_t i = 0; i < 3 && i < c.count; ++i) packed |= (static_cast<uint32_t>(c.keys[i]) & 0xFFu) << (8 * i);
        return static_cast<int32_t>(packed);
    };
    return pack(a) > pack(b);
}

DevConsole::DevConsole(CreateKey, ConsoleCallback callback, const char* keyName, const char* fontName)
    : m_data(std::make_unique<DevConsoleData>())
{
    DevConsoleData& d = *m_data;
    d.callback = std::move(callback);
    d.toggleKey = Plat::Input::GetComboKeyFromName(keyName ? keyName : "");
    d.fontName = fontName ? fontName : "";
    AddGlobalNames();
    {
        // The queue is opened before the handler is added, so the first traced line finds the
        // owner set. The constructing thread becomes the owner: OnTrace writes to the output
        // directly only on that thread.
        TraceQueue& traces = Traces();
        std::lock_guard guard(traces.lock);
        traces.owner = std::this_thread::get_id();
        traces.accepting = true;
        traces.lines.clear();
    }
    dbTraceHandlerAdd(&DevConsole::OnTrace);
    // Without a global Lua state the console still takes input and shows text, but it has no
    // hooks, no Lua functions and no timed commands; d.timers stays null.
    if (!GlobalLua::IsInitialized()) return;
    LuaConfig& state = GlobalLua::GetState();
    // The hooks capture this object, so they must be taken off before it goes; d.hooked tells
    // Shutdown that there is something to take off.
    state.SetOnPrint([this](const char* text) { Print(text, true); });
    state.SetOnAlert([this](const char* text) { Print(text, true); });
    state.SetOnRegister([this](const char* name) { AddName(name); });
    state.SetOnClear([this](const char* name) { RemoveName(name); });
    d.hooked = true;
    d.functions.push_back(LuaBinding::MakeObj<void(const char*, const char*)>(
        state, "bind", [this](const char* key, const char* command) { Bind(key, command); }));
    d.functions.push_back(LuaBinding::MakeObj<void()>(state, "bind_list", [this] { ListBindings(); }));
    d.functions.push_back(LuaBinding::MakeObj<void()>(state, "cls", [this] { ClearOutput(); }));
    d.timers = std::make_unique<TimerLogLib>(state);
}

bool DevConsole::OpenLog()
{
    if (!m_data) return false;
    // A log that is already open counts as success and is not created again.
    return m_data->log.IsOpen() || m_data->log.CreateWithName(kLogName, true, false);
}

DevConsole::~DevConsole()
{
    Shutdown();
}

bool DevConsole::Create(ConsoleCallback callback, const char* keyName, const char* fontName)
{
    // Assigning the new console destroys the old one after the new hooks are in place. Because the
    // old one is already shut down, its destructor finds no record and leaves the new hooks alone.
    if (g_console) g_console->Shutdown(); // its hooks go before the new console's are set
    g_console = std::make_unique<DevConsole>(CreateKey(), std::move(callback), keyName, fontName);
    DevConsoleData& d = *g_console->m_data;
    float h = 0.0f;
    if (DrawTarget* target = GetDrawTarget()) h = target->GetTypefaceHeight(d.fontName.c_str());
    // A typeface the font database does not know has no height: one line.
    d.pageSize = h > 0.0f ? ClampNumberToInt<int32_t>(std::floor(0.5f / h) - 2.0f, 1, kMaxPageSize, 1) : 1;
    return true;
}

DevConsole* DevConsole::Instance()
{
    return g_console.get();
}

void DevConsole::Destroy()
{
    if (g_console) g_console->Shutdown();
    g_console.reset();
}

void DevConsole::Shutdown()
{
    // Makes a second call harmless: Destroy, Create and the destructor may each come after an
    // earlier Shutdown.
    if (!m_data) return;
    DevConsoleData& d = *m_data;
    d.functions.clear();
    // The global state may have ended before the console, in which case there are no hooks left to
    // reset.
    if (d.hooked && GlobalLua::IsInitialized()) {
        LuaConfig& state = GlobalLua::GetState();
        state.SetOnRegister(nullptr);
        state.SetOnClear(nullptr);
        state.SetOnPrint(nullptr);
        state.SetOnAlert(nullptr);
    }
    dbTraceHandlerRmv(&DevConsole::OnTrace);
    {
        TraceQueue& traces = Traces();
        std::lock_guard guard(traces.lock);
        // A thread that is already inside OnTrace when the handler is removed finds this flag
        // false and drops its lines.
        traces.accepting = false;
        traces.lines.clear();
    }
    d.log.Close();
    if (d.open) Plat::Input::DisableTextCapture();
    d.timers.reset();
    m_data.reset();
}

// ---- completion names

void DevConsole::AddGlobalNames()
{
    if (!GlobalLua::IsInitialized()) return;
    LuaConfig& state = GlobalLua::GetState();
    for (auto it = state.IterateBegin(); it != state.IterateEnd(); ++it) {
        const char* name = it.GetName();
        // Names that start with an underscore are left out of the completion list, as are globals
        // that are not functions.
        if (it.GetType() == LuaConfig::TypeFunction && name && *name && *name != '_') m_data->names.insert(name);
    }
}

void DevConsole::AddName(const char* name)
{
    if (!m_data) return;
    // The set is about to change, so a running cycle ends; the next Tab takes the whole input as
    // its new prefix.
    EndCompletion();
    if (name != nullptr && *name != '\0') m_data->names.insert(name);
}

void DevConsole::RemoveName(const char* name)
{
    if (!m_data) return;
    EndCompletion();
    if (name != nullptr) m_data->names.erase(name);
}

// ---- input

void DevConsole::RestartCapture(const std::u16string& text, int32_t cursor)
{
    // The capture holds its own copy of the line being edited, so replacing the text from this
    // side means ending the capture and starting it with the new text.
    Plat::Input::DisableTextCapture();
    Plat::Input::EnableTextCapture(text.c_str(), cursor, kInputLength, kFullScreen, m_data->fontName.c_str(), 0, 0);
}

void DevConsole::EndCompletion()
{
    if (m_data) m_data->completing = false;
}

int32_t DevConsole::OnInput(const Plat::InputEvent& event)
{
    if (!m_data) return 0;
    DevConsoleData& d = *m_data;
    // Tested before the bindings, so a command bound to the toggle combination does not run when
    // that key opens the console.
    const bool toggle = Plat::Input::IsComboKeyPressed(d.toggleKey, event);
    if (!d.open) {
        if (!toggle) {
            RunBoundKey(event);
            return 0;
        }
        if (d.callback) d.callback(true);
        d.open = true;
        d.visible = true;
        Plat::Input::EnableTextCapture(u"", 0, kInputLength, kFullScreen, d.fontName.c_str(), 0, 0);
        // The drop height stays: a pane still sliding shut turns back.
        d.clock = 0.0f;
        // The cursor mark blinks on the clock, which starts again: a blink
        // time left from a long session would hide it as long.
        d.blinkTime = 0.0f;
        return 1;
    }
    if (toggle) {
        d.open = false;
        EndCompletion();
        Plat::Input::DisableTextCapture();
        if (d.callback) d.callback(false);
        return 2;
    }
    switch (event.kind) {
    case Plat::InputEventKind::TextChanged: {
        char16_t buffer[kInputLength] = {};
        int32_t cursor = 0;
        // The capture's report replaces the line, and the cursor is held between 0 and the text
        // length, the end included. A completion cycle goes on through this event, since HandleKey
        // passes over it.
        if (Plat::Input::GetTextInfo(buffer, std::size(buffer), cursor)) {
            d.input.SetText(buffer);
            d.input.cursor = std::clamp(cursor, 0, static_cast<int32_t>(d.input.text.size()));
        }
        break;
    }
    case Plat::InputEventKind::TextAccepted:
        EndCompletion();
        SubmitLine();
        // After a shutdown `d` refers to a freed record, so only m_data may be looked at here.
        if (!m_data) return 3; // the line shut the console down
        RestartCapture(u"", 0);
        break;
    case Plat::InputEventKind::TextCancelled:
        EndCompletion();
        RestartCapture(u"", 0);
        break;
    default: break;
    }
    HandleKey(event);
    return 3;
}

void DevConsole::HandleKey(const Plat::InputEvent& event)
{
    DevConsoleData& d = *m_data;
    if (event.kind == Plat::InputEventKind::TextComplete) {
        CompleteName();
        return;
    }
    // OnInput passes every event of the open console on, so the text events it has already dealt
    // with drop out here.
    if (event.kind != Plat::InputEventKind::Press && event.kind != Plat::InputEventKind::KeyOther) return;
    if (event.key == Plat::InputKey::Tab) return; // a completion cycle goes on
    EndCompletion();
    const auto historySize = static_cast<int32_t>(d.history.size());
    const auto lines = static_cast<uint32_t>(d.output.GetLineCount());
    const auto page = static_cast<uint32_t>(d.pageSize);
    switch (event.key) {
    case Plat::InputKey::Up:
        if (historySize == 0) return;
        // Position 0 is the newest entry. With three entries, repeated Up from -1 gives 0, 1, 2
        // and stays at 2.
        if (d.historyPosition < 0)
            d.historyPosition = 0;
        else if (d.historyPosition < historySize - 1)
            ++d.historyPosition;
        RecallHistory();
        break;
    case Plat::InputKey::Down:
        if (historySize == 0) return;
        // Down without browsing starts at the oldest entry: with three entries it gives 2, 1, 0
        // and stays at 0, without returning to -1.
        if (d.historyPosition < 0)
            d.historyPosition = historySize - 1;
        else if (d.historyPosition > 0)
            --d.historyPosition;
        RecallHistory();
        break;
    case Plat::InputKey::PageUp:
        if (d.scrollOffset + page < lines)
            d.scrollOffset += page;
        else if (lines > page)
            d.scrollOffset = lines - page;
        break;
    // The offset is unsigned, so it is compared before subtracting. With a page of 14, an offset
    // of 20 goes to 6 and then to 0, the newest line.
    case Plat::InputKey::PageDown: d.scrollOffset = d.scrollOffset > page ? d.scrollOffset - page : 0; break;
    default: break;
    }
}

// Needs a position inside the history; HandleKey returns early on an empty history and keeps the
// position in range.
void DevConsole::RecallHistory()
{
    DevConsoleData& d = *m_data;
    const std::string& entry = d.history[static_cast<size_t>(d.historyPosition)];
    d.input.SetText(std::u16string_view(Win::Utf8ToUtf16(entry)).substr(0, kConvertLength));
    // SetText only pulls the cursor and anchor back, so they are moved to the end of the recalled
    // line here.
    d.input.cursor = d.input.anchor = static_cast<int32_t>(d.input.text.size());
    RestartCapture(d.input.text, -1);
}

void DevConsole::SubmitLine()
{
    DevConsoleData& d = *m_data;
    // A copy, because the input line is emptied before the command runs.
    const std::u16string typed = d.input.text;
    d.input.SetText(u"");
    if (typed.empty()) return;
    const std::string line(CutUtf8(Win::Utf16ToUtf8(typed), kConvertLength));
    // Only a repeat of the newest entry is skipped; the same line entered again after another one
    // is stored twice.
    if (d.history.empty() || d.history.front() != line) {
        if (d.history.size() >= kHistorySize) d.history.pop_back();
        d.history.push_front(line);
    }
    // Set before the command runs: the line may shut the console down and free `d`, so nothing
    // here touches it after RunCommand.
    d.historyPosition = -1;
    RunCommand(line.c_str());
}

// Each Tab searches afresh from the typed prefix. With the names bind, bind_list and cls, typing
// "bi" gives bind, then bind_list, then bind again, because cls no longer matches. Without a match
// the input stays as it is and no cycle starts.
void DevConsole::CompleteName()
{
    DevConsoleData& d = *m_data;
    // Fixed at the first Tab. Later the input holds a whole name, and only its first prefixLength
    // characters are what the cycle matches.
    if (!d.completing) d.prefixLength = static_cast<uint32_t>(d.input.text.size());
    const std::string text(CutUtf8(Win::Utf16ToUtf8(d.input.text), kConvertLength));
    const std::string prefix = Win::Utf16ToUtf8(std::u16string_view(d.input.text).substr(0, d.prefixLength));
    const auto matches = [&prefix](const std::string& name) { return Win::StartsWithNoCase(name, prefix); };
    // The set's order ignores case, so names sharing the prefix stand side by side from here on
    // and the walk can stop at the first mismatch.
    const auto first = d.names.lower_bound(prefix);
    if (first == d.names.end() || !matches(*first)) return;
    auto chosen = first;
    if (d.completing) {
        for (auto it = first; it != d.names.end() && matches(*it); ++it) {
            // The last completion was put in with its stored spelling, so an exact comparison
            // finds it. If it is not found, the cycle starts over at the first match.
            if (*it != text) continue;
            const auto next = std::next(it);
            chosen = (next != d.names.end() && matches(*next)) ? next : first;
            break;
        }
    }
    d.input.SetText(Win::Utf8ToUtf16(*chosen));
    d.input.cursor = d.input.anchor = static_cast<int32_t>(d.input.text.size());
    RestartCapture(d.input.text, -1);
    d.completing = true;
}

// ---- commands and output

bool DevConsole::RunCommand(const char* command)
{
    if (!m_data || command == nullptr) return false;
    // Waiting trace lines are stored first, so that they appear above the echo of a command that
    // came after them.
    TakeQueuedTraces();
    // Only the echo is cut, to 510 bytes after the bracket; the command itself runs in full.
    const std::string echo = "]" + std::string(CutUtf8(command, kEchoLength - 1));
    m_data->log.puts(echo.c_str());
    StoreText(echo);
    if (*command == '\0' || !GlobalLua::IsInitialized()) return false;
    // The line's own output comes back through the print and alert hooks.
    return GlobalLua::GetState().RunString(command, true);
}

void DevConsole::Print(const char* text, bool log)
{
    if (!m_data || text == nullptr || *text == '\0') return;
    TakeQueuedTraces();
    if (log) m_data->log.puts(text);
    StoreText(text);
}

// "a\r\nb\n" stores the two lines a and b, while "a\n\nb" stores a, an empty line and b. Empty
// text stores nothing.
void DevConsole::StoreText(std::string_view text)
{
    // A line ends at CR, LF or CR LF; a break at the very end makes no
    // extra line.
    size_t i = 0;
    while (i < text.size()) {
        size_t j = i;
        while (j < text.size() && text[j] != '\r' && text[j] != '\n') ++j;
        AddWrappedLine(text.substr(i, j - i));
        if (j >= text.size()) break;
        j += (text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n') ? 2 : 1;
        i = j;
    }
    FixScroll();
}

void DevConsole::AddWrappedLine(std::string_view line)
{
    ConsoleOutput& output = m_data->output;
    if (line.empty()) {
        // The loop below would store nothing for an empty line, and blank lines in the output
        // would be lost.
        output.AddLine(u"");
        return;
    }
    while (!line.empty()) {
        // 200 ASCII bytes become pieces of 95, 95 and 10. A piece of at most 95 characters also
        // stays below kDrawPiece, so the drawing shows it on one row.
        const std::string_view piece = CutUtf8(line, kOutputPiece);
        output.AddLine(Win::Utf8ToUtf16(piece));
        line.remove_prefix(piece.size());
    }
}

void DevConsole::FixScroll()
{
    DevConsoleData& d = *m_data;
    const auto lines = static_cast<uint32_t>(d.output.GetLineCount());
    // Leaves at least the oldest line in view: an offset of 40 with 30 lines becomes 29. The
    // offset counts from the newest line, so a scrolled-back view moves along as lines are added.
    if (d.scrollOffset >= lines) d.scrollOffset = lines > 0 ? lines - 1 : 0;
}

void DevConsole::ClearOutput()
{
    if (!m_data) return;
    m_data->output.ClearLines();
    m_data->scrollOffset = 0;
}

// Trace lines are stored through StoreText and not Print, so they reach the pane but not the
// console's log file.
void DevConsole::OnTrace(const char* const* lines, size_t count)
{
    if (lines == nullptr) return;
    TraceQueue& traces = Traces();
    {
        std::lock_guard guard(traces.lock);
        if (!traces.accepting) return;
        if (std::this_thread::get_id() != traces.owner) {
            for (size_t i = 0; i < count; ++i) {
                if (lines[i] == nullptr || *lines[i] == '\0') continue;
                if (traces.lines.size() >= TraceQueue::kMaxLines) traces.lines.pop_front();
                traces.lines.emplace_back(lines[i]);
            }
            return;
        }
    }
    // The lock is released by now. TakeQueuedTraces locks the same mutex, which is not recursive,
    // so calling it inside the block above would hang this thread.
    DevConsole* console = Instance();
    if (console == nullptr || !console->m_data) return;
    console->TakeQueuedTraces();
    for (size_t i = 0; i < count; ++i) {
        if (lines[i] != nullptr && *lines[i] != '\0') console->StoreText(lines[i]);
    }
}

void DevConsole::TakeQueuedTraces()
{
    std::deque<std::string> queued;
    {
        TraceQueue& traces = Traces();
        std::lock_guard guard(traces.lock);
        if (traces.lines.empty()) return;
        // The lines are moved out under the lock and stored after it is released, so tracing
        // threads wait only for the swap, and a line traced on this thread while storing can take
        // the lock.
        queued.swap(traces.lines);
    }
    for (const std::string& line : queued) StoreText(line);
}

void DevConsole::RunTimedCommands()
{
    if (!m_data) return;
    TakeQueuedTraces();
    if (m_data->timers) m_data->timers->RunPass();
}

// ---- inspection

const DevConsole::NameSet& DevConsole::GetNames() const
{
    // An empty static stands in after Shutdown so that a reference can still be returned. A
    // reference to the real set ends with the record, so callers should not hold it across a
    // Shutdown.
    static const NameSet s_none;
    return m_data ? m_data->names : s_none;
}

std::vector<std::string> DevConsole::GetOutput() const
{
    std::vector<std::string> lines;
    if (!m_data) return lines;
    lines.reserve(m_data->output.GetLineCount());
    for (size_t i = 0; i < m_data->output.GetLineCount(); ++i)
        lines.push_back(Win::Utf16ToUtf8(m_data->output.GetLine(i)));
    return lines;
}

const std::string& DevConsole::GetFontName() const
{
    static const std::string s_none;
    return m_data ? m_data->fontName : s_none;
}

const Plat::ComboKey& DevConsole::GetToggleKey() const
{
    static const Plat::ComboKey s_none;
    return m_data ? m_data->toggleKey : s_none;
}

std::u16string DevConsole::GetInputText() const
{
    return m_data ? m_data->input.text : std::u16string();
}

int32_t DevConsole::GetInputCursor() const
{
    return m_data ? m_data->input.cursor : 0;
}

std::vector<std::string> DevConsole::GetHistory() const
{
    if (!m_data) return {};
    return {m_data->history.begin(), m_data->history.end()};
}

int32_t DevConsole::GetHistoryPosition() const
{
    return m_data ? m_data->historyPosition : -1;
}

uint32_t DevConsole::GetScrollOffset() const
{
    return m_data ? m_data->scrollOffset : 0;
}

int32_t DevConsole::GetPageSize() const
{
    return m_data ? m_data->pageSize : 1;
}

float DevConsole::GetDropHeight() const
{
    return m_data ? m_data->dropHeight : 0.0f;
}

size_t DevConsole::GetBindingCount() const
{
    return m_data ? m_data->bindings.size() : 0;
}

bool DevConsole::IsActive() const
{
    // Stays true after closing until Render has slid the pane shut, so the console can be drawn
    // while IsOpen is already false and input goes to others.
    return m_data && m_data->visible;
}

bool DevConsole::IsOpen() const
{
    return m_data && m_data->open;
}
