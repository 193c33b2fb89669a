#pragma once
// The Flash-UI kit's movie player: a screen's movie of our own, read from a
// small Lua data file (run by the script library as data: no libraries,
// bounded time and memory), that names its elements and its functions.
//
//     movie = {
//       elements = {
//         { name = "Sidebar", kind = "panel", rect = { 0.76, 1.0, 0.0, 1.0 }, fill = 0xC0101820 },
//         { name = "Attack", kind = "button", parent = "Sidebar", rect = { ... }, text = "Attack",
//           fill = 0xFF284660, hover = 0xFF3C6A90, disabled_fill = 0xFF303030, flash_fill = 0xFF906A28 },
//         { name = "txtRequisition", kind = "text", rect = { ... }, align = "right" },
//         { name = "Item0", kind = "button", send = "HighlightedItem",
//           on_click = { { "set", "selected", "$(id0)" }, { "select", "Item0" } } },
//       },
//       functions = {
//         SetRequisition = { { "text", "txtRequisition", "Requisition %1" } },
//         SidebarHide = { { "hide", "Sidebar" }, { "event", "OnSidebarExitEnd", delay = 0.3 } },
//         GetSelectedWargearID = { { "return", "$(selected)" } },
//       },
//       variables = { selected = "-1" },
//     }
//
// Elements (drawn in file order, later ones on top; rect {left, right, top,
// bottom} as fractions of the movie's widget, each within -16..16, in
// order): kinds "panel" (a plain or pictured area; with a fill it stops the
// pointer), "button" (a fill per state, its text in the middle; its click
// reports `send`, its own name by default, after running `on_click`),
// "text", "image" (a texture by name, its fill while it has none) and
// "list" (rows of text, the newest last, at most `rows`). Fields: name
// (required, unique, [A-Za-z0-9_.] only, at most kMaxNameLength bytes),
// kind, rect, parent (a panel made before it: shown only while the panel
// is), text (UTF-8), font, colour (the text's, 0xAARRGGBB), fill, hover,
// disabled_fill, flash_fill, select_fill, image, align ("left", "centre",
// "right"), valign ("top", "centre", "bottom"), wrap, visible, enabled,
// send, on_click, rows, key (a button's key: its name as the platform's key
// names go, "escape"; pressing it clicks the button while it shows).
//
// Functions are what the program calls ("_root.<name>"): each is a list of
// actions, each action a table { operation, target, value... } with the
// optional fields when = { a, b } (runs only when a equals b), unless =
// { a, b } (only when they differ) and delay (an event's, in seconds).
// Texts of an action are templates: %1 to %9 are the call's arguments ("" when
// the call has fewer), %% a percent sign, $(name) a variable of the movie,
// read after the arguments were put in (so $(id%1) reads the variable of
// the argument's number). Operations:
//   text E T      E shows the text T          image E T   E shows texture T
//   show E, hide E, visible E T (shown unless T is "", "0" or "false")
//   enable E, disable E, enabled E T, disabled E T (as visible)
//   flash E, steady E (a button that calls for attention)
//   select E, unselect E, selected E T (a highlighted button)
//   move E X Y    E's top left corner to (X, Y), its size kept
//   add L T       a row T at the end of list L (the oldest goes past `rows`)
//   clear L       list L empty
//   set V T       variable V holds T
//   event N       the movie sends the event N, `delay` seconds later (at
//                 the next Advance at the earliest: never inside the call)
//   click N       the movie reports a click of the button N
//   return T      the call's result is T
// Targets with % or $ are looked up when the action runs; a literal target
// must name an element of the movie (a variable for "set"; any name for
// "event" and "click").
//
// Faults: a file that does not parse, has no table 'movie', or whose
// elements and functions are all wrong is refused (FromText/FromFile give
// null and say why in `fault`). A wrong element, function or action
// (unknown kind or operation, unknown literal element, bad field, past the
// bounds below) is left out, each with one trace line naming the file and
// the entry; the rest of the movie plays.
//
// The movie talks back through commands (TakeCommands): events, and the
// button commands kButtonClicked, kButtonRollOver, kButtonRollOut with the
// button's name as their argument text, as the widget that shows the movie
// hands them to the program's handlers.
//
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Gfx {

inline constexpr size_t kMaxElements = 512;
inline constexpr size_t kMaxFunctions = 1024;
inline constexpr size_t kMaxActions = 64; // of one function or click
inline constexpr size_t kMaxNameLength = 128;
inline constexpr size_t kMaxTextLength = 4096; // bytes of one text or template
inline constexpr size_t kMaxListRows = 64;
inline constexpr size_t kMaxVariables = 1024;
inline constexpr float kRectLimit = 16.0f;
inline constexpr float kMaxDelay = 60.0f;

struct MovieRect {
    float left = 0.0f, right = 1.0f, top = 0.0f, bottom = 1.0f;
    bool Contains(float x, float y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    bool operator==(const MovieRect&) const = default;
};

enum class ElementKind : uint8_t { Panel, Button, Text, Image, List };

enum class Operation : uint8_t {
    Text,
    Image,
    Show,
    Hide,
    Visible,
    Enable,
    Disable,
    Enabled,
    Disabled,
    Flash,
    Steady,
    Select,
    Unselect,
    Selected,
    Move,
    Add,
    Clear,
    Set,
    Event,
    Click,
    Return,
};

struct MovieAction {
    Operation op = Operation::Show;
    std::string target;
    std::string value;
    std::string value2;
    // A condition: run only when the two expanded texts are equal (When)
    // or differ (Unless).
    enum class Condition : uint8_t { None, When, Unless } condition = Condition::None;
    std::string conditionA, conditionB;
    float delay = 0.0f;
};

struct MovieElement {
    std::string name;
    ElementKind kind = ElementKind::Panel;
    MovieRect rect;
    std::string parent;       // "" at the top
    int32_t parentIndex = -1; // its place in the movie's elements; -1 at the top
    std::u16string text;
    std::string font;
    uint32_t colour = 0xFFFFFFFFu;
    uint32_t fill = 0, hover = 0, disabledFill = 0, flashFill = 0, selectFill = 0;
    std::string image;
    int32_t align = -1; // -1: the kind's own (a button's centre, else left)
    int32_t valign = -1;
    bool wrap = false;
    bool visible = true;
    bool enabled = true;
    bool flashing = false;
    bool selected = false;
    std::string send; // the name a click reports; "" for its own
    std::string key;  // the key that clicks it too ("escape"); "" for none
    std::vector<MovieAction> onClick;
    size_t maxRows = 8;
    std::vector<std::u16string> rows;
};

// A command of the movie for the program.
struct MovieCommand {
    std::string command;
    std::string arguments;
    bool operator==(const MovieCommand&) const = default;
};

class Movie {
public:
    static constexpr const char* kButtonClicked = "ButtonClicked";
    static constexpr const char* kButtonRollOver = "ButtonRollOver";
    static constexpr const char* kButtonRollOut = "ButtonRollOut";

    // The movie of the file's text; null when refused (`fault` says why).
    // `fileName` names it in trace lines.
    static std::unique_ptr<Movie> FromText(std::string_view text, const char* fileName, std::string& fault);
    // The same from a file through the file library; null and a fault when
    // there is no such file.
    static std::unique_ptr<Movie> FromFile(const char* path, std::string& fault);

    const std::string& GetFileName() const { return m_file; }

    // Runs the function `name` ("_root." in front is taken off) with the
    // arguments (UTF-8); false when the movie has no such function (nothing
    // runs). `result` is what its "return" gave, "" without one.
    bool Call(std::string_view name, const std::vector<std::string>& args, std::string& result);
    bool HasFunction(std::string_view name) const;

    // Back to the first frame: every element and variable as the file made
    // them, nothing waiting to be sent, no button under the pointer. The
    // widget does it each time its screen is shown again, so a visit never
    // starts from what the last one left (a sidebar hidden on leaving).
    void Rewind();

    // Moves the movie's clock: events whose delay has passed become due.
    void Advance(float seconds);
    float GetTime() const { return m_time; }
    // The commands due now, in the order they were made; taken out.
    std::vector<MovieCommand> TakeCommands();
    bool HasPendingCommands() const { return !m_commands.empty(); }

    // The pointer, in the movie's own fractions. Move reports roll-overs
    // and roll-outs of buttons; a release over the button the press went
    // down on runs its click. Each returns whether the point lies on what
    // stops the pointer (a shown button, or a panel with art).
    bool PointerMove(float x, float y);
    bool PointerPress(float x, float y);
    bool PointerRelease(float x, float y);
    // The pointer left the movie (its screen went away or a widget above
    // took it): a hovered button rolls out.
    void PointerLeave();
    // Clicks the button as the pointer would (its key was pressed): false,
    // and nothing, unless it is a shown, enabled button.
    bool Click(std::string_view name);

    // The top-most element that stops the pointer at (x, y); null where the
    // movie lets it through to what lies below.
    const MovieElement* HitTest(float x, float y) const;
    // Shown: the element and every panel it lies in are visible.
    bool IsShown(const MovieElement& element) const;
    const MovieElement* Find(std::string_view name) const;
    const std::vector<MovieElement>& GetElements() const { return m_elements; }
    const std::string& GetHovered() const { return m_hovered; }
    const std::string& GetPressed() const { return m_pressed; }
    std::string GetVariable(const std::string& name) const;

private:
    friend class MovieReader;
    Movie() = default;

    MovieElement* FindMutable(std::string_view name);
    std::string Expand(const std::string& text, const std::vector<std::string>& args) const;
    void Run(const std::vector<MovieAction>& actions, const std::vector<std::string>& args, std::string* result,
             const std::string& where);
    void Queue(const std::string& command, const std::string& arguments, float delay);
    void ReportOnce(const std::string& what);
    void SetHovered(const std::string& name);

    struct Pending {
        MovieCommand command;
        float due;
        uint64_t order;
    };

    std::string m_file;
    std::vector<MovieElement> m_elements;
    std::vector<MovieElement> m_firstElements; // as read, for Rewind
    std::map<std::string, std::string> m_firstVariables;
    std::map<std::string, size_t, std::less<>> m_index;
    std::map<std::string, std::vector<MovieAction>, std::less<>> m_functions;
    std::map<std::string, std::string> m_variables;
    std::vector<Pending> m_commands;
    uint64_t m_nextOrder = 0;
    float m_time = 0.0f;
    std::string m_hovered;
    std::string m_pressed;
    std::set<std::string> m_reported; // faults met while playing, each told once
};

} // namespace Gfx
