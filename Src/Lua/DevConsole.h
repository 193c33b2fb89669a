#pragma once
// The developer console: a pane over the top half of the screen in which a
// developer types Lua lines that run in the global script state. Everything
// that state prints or alerts and every trace line go to its output, so it
// is also the game's live log. It keeps a history of the lines entered,
// completes global function names with Tab, runs Lua commands bound to key
// combinations while it is closed and owns the timed commands and named
// logs (TimerLogLib).
//
// The application creates it in the start-up step "Console", offers it
// every input event first, runs its timed commands once a frame and draws
// it over the widget screens while IsActive.
//
// Main thread only. Trace lines of other threads wait in a queue until the
// console's next print, frame or drawing.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Plat/Input.h"
#include "math/MathPrim.h"

namespace vx {
struct ImmediateVertex;
}

struct DevConsoleData;

class DevConsole {
public:
    // Called with true when the console opens, false when it closes.
    using ConsoleCallback = std::function<void(bool open)>;

    // Names ordered and kept unique with 'A'-'Z' folded to lower case.
    struct CaseBlindLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    using NameSet = std::set<std::string, CaseBlindLess>;

    // The binding order: a combination packs into key1 | key2 << 8 |
    // key3 << 16 (missing keys 0, keys past the third left out), the greater
    // packed value first; equal packed values are one binding.
    struct ComboKeyLess {
        bool operator()(const Plat::ComboKey& a, const Plat::ComboKey& b) const;
    };

    static constexpr size_t kHistorySize = 16;
    static constexpr int32_t kInputLength = 256;
    // Echoes and output lines are cut to these.
    static constexpr size_t kEchoLength = 511;
    static constexpr size_t kOutputPiece = 95;
    // Shown text is drawn in pieces of this many characters, one a line.
    static constexpr size_t kDrawPiece = 96;
    // The console's log file in the log folder (typed lines, echoes, prints).
    static constexpr const char* kLogName = "console";
    // Page Up and Page Down move at most this many lines (a tiny typeface).
    static constexpr int32_t kMaxPageSize = 1 << 16;

    // What the drawing goes through: the font database and the device's
    // immediate drawing unless a test installs its own (SetDrawTarget).
    class DrawTarget {
    public:
        virtual ~DrawTarget() = default;
        virtual void BeginText() = 0;
        virtual void EndText() = 0;
        // The line height as a fraction of the screen height; 0 for an
        // unknown typeface.
        virtual float GetTypefaceHeight(const char* fontName) = 0;
        virtual void DrawText(const MathPrim::Rect2f& rect, std::u16string_view text, const char* fontName,
                              uint32_t colour) = 0;
        // A triangle list without shader.
        virtual void DrawTriangles(const vx::ImmediateVertex* vertices, uint16_t count) = 0;
    };
    // Null goes back to the font database and the device. The target is
    // not owned and must outlive its use.
    static void SetDrawTarget(DrawTarget* target);

    // Creates the program-wide console with its toggle key (a key name such
    // as "grave", not checked: one that does not parse gives no toggle key)
    // and font name; its page size follows the typeface's line height.
    // Returns true. A console that exists is replaced.
    static bool Create(ConsoleCallback callback, const char* keyName, const char* fontName);
    // The program-wide console, or null.
    static DevConsole* Instance();
    // Shuts the console down and deletes it; clears the instance.
    static void Destroy();

    // 0: the event is not the console's (the caller goes on with it),
    // 1: the console opened, 2: it closed, 3: used by the open console
    // (every event is while it is open). While closed, key presses run
    // their bindings and still return 0.
    int32_t OnInput(const Plat::InputEvent& event);
    // Echoes "]" + the line and runs it in the global script state; the
    // script library's result, false for an empty line.
    bool RunCommand(const char* command);
    // Adds text to the output: broken into lines at CR, LF and CR LF, each
    // line stored in pieces of 95 characters. With `log` it also goes to
    // the console log.
    void Print(const char* text, bool log);
    // One pass of the timed commands; once a frame.
    void RunTimedCommands();
    // Advances the clock, slides the pane and draws it (Render is called
    // while IsActive: the pane is shown).
    void Render(float dt);
    bool IsActive() const;
    // The console takes input.
    bool IsOpen() const;
    // Frees the console's state in order: its Lua functions, the state's
    // hooks, the trace handler, the console log, then the state record
    // (timed commands first). The instance stays until Destroy; a shut
    // down console does nothing.
    void Shutdown();
    // Opens the console's log ("log:console.txt": typed lines, echoes and
    // what the scripts print); until then its lines go nowhere. The
    // application opens it in developer mode only. False when it cannot
    // open.
    bool OpenLog();

    // The names Tab completes: the global functions (set at creation and
    // kept by the global state's register and clear hooks).
    void AddName(const char* name);
    void RemoveName(const char* name);
    // Empties the output ("cls").
    void ClearOutput();

    // Key bindings ("bind", "bind_list"); both print through the calling
    // state's print.
    void Bind(const char* keyName, const char* command);
    void ListBindings();

    // Inspection (tests and the application's log echo).
    const NameSet& GetNames() const;
    // The stored lines, oldest first.
    std::vector<std::string> GetOutput() const;
    const std::string& GetFontName() const;
    const Plat::ComboKey& GetToggleKey() const;
    std::u16string GetInputText() const;
    int32_t GetInputCursor() const;
    // Newest first.
    std::vector<std::string> GetHistory() const;
    int32_t GetHistoryPosition() const;
    uint32_t GetScrollOffset() const;
    int32_t GetPageSize() const;
    float GetDropHeight() const;
    size_t GetBindingCount() const;

    // Only Create makes consoles.
    class CreateKey {
        friend class DevConsole;
        CreateKey() = default;
    };
    DevConsole(CreateKey, ConsoleCallback callback, const char* keyName, const char* fontName);
    ~DevConsole();
    DevConsole(const DevConsole&) = delete;
    DevConsole& operator=(const DevConsole&) = delete;

private:
    // The installed target, else the font database and the device.
    static DrawTarget* GetDrawTarget();
    static void OnTrace(const char* const* lines, size_t count);
    void TakeQueuedTraces();
    void AddGlobalNames();
    void StoreText(std::string_view text);
    void AddWrappedLine(std::string_view line);
    void FixScroll();
    void HandleKey(const Plat::InputEvent& event);
    void SubmitLine();
    void RecallHistory();
    void CompleteName();
    void EndCompletion();
    void RestartCapture(const std::u16string& text, int32_t cursor);
    void RunBoundKey(const Plat::InputEvent& event);

    void Slide(float dt);
    void DrawBackground(float h, float margin);
    void RenderInput(int32_t& line, float top, float f, float margin);
    void RenderOutput(int32_t& line, float top, float f, float margin);

    std::unique_ptr<DevConsoleData> m_data;
};
