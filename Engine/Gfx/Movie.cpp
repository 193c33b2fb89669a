// The movie player's half that plays: calls, the pointer, the clock.
#include "Engine/Gfx/Movie.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Win/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace Gfx {

namespace {

constexpr std::string_view kRootPrefix = "_root.";

// Decides on the exact spelling: "", "0" and "false" are false, while "False" or "00" count as
// true. An unset variable expands to "", so it reads as false.
bool IsTrue(const std::string& value)
{
    return !value.empty() && value != "0" && value != "false";
}

// Takes off one prefix at most and returns a view into the caller's text, so the result lives no
// longer than that text.
std::string_view FunctionName(std::string_view name)
{
    if (name.substr(0, kRootPrefix.size()) == kRootPrefix) name.remove_prefix(kRootPrefix.size());
    return name;
}

// A coordinate of a "move": a finite number within the rectangles' bounds.
bool ReadCoordinate(const std::string& text, float& out)
{
    if (text.empty()) return false;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The test of *end refuses trailing text such as "0.5px". strtod also accepts "nan" and "inf",
    // hence the finite test before the bounds.
    if (end == text.c_str() || *end != '\0' || !std::isfinite(value) || std::fabs(value) > kRectLimit) return false;
    out = static_cast<float>(value);
    return true;
}

} // namespace

// m_index maps a name to a position in m_elements. It stays right across Rewind, because the first
// elements put back are the same ones in the same order.
const MovieElement* Movie::Find(std::string_view name) const
{
    const auto found = m_index.find(name);
    return found == m_index.end() ? nullptr : &m_elements[found->second];
}

MovieElement* Movie::FindMutable(std::string_view name)
{
    const auto found = m_index.find(name);
    return found == m_index.end() ? nullptr : &m_elements[found->second];
}

bool Movie::HasFunction(std::string_view name) const
{
    return m_functions.find(FunctionName(name)) != m_functions.end();
}

// An unknown variable reads the same as one that holds "".
std::string Movie::GetVariable(const std::string& name) const
{
    const auto found = m_variables.find(name);
    return found == m_variables.end() ? std::string() : found->second;
}

bool Movie::IsShown(const MovieElement& element) const
{
    // Parents are made before their children (a smaller index), so the walk
    // ends.
    if (!element.visible) return false;
    // A child's own flag is left alone when its panel hides, so showing the panel again brings
    // back just the children that were visible before.
    for (int32_t at = element.parentIndex; at >= 0; at = m_elements[static_cast<size_t>(at)].parentIndex) {
        if (!m_elements[static_cast<size_t>(at)].visible) return false;
    }
    return true;
}

// Works in two passes: arguments first, then variables. With the argument "2", "$(id%1)" becomes
// "$(id2)" and then the value of id2. That value is not scanned again, so a "$(" or "%1" inside it
// stays as text.
std::string Movie::Expand(const std::string& text, const std::vector<std::string>& args) const
{
    std::string withArgs;
    for (size_t i = 0; i < text.size(); ++i) {
        // A percent sign at the end, or before anything but '%' and 1 to 9, is kept as it stands:
        // "50%" stays "50%".
        if (text[i] == '%' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (next == '%') {
                withArgs += '%';
                ++i;
                continue;
            }
            if (next >= '1' && next <= '9') {
                const size_t index = static_cast<size_t>(next - '1');
                // A missing argument adds nothing, but its digit is still skipped. One digit is
                // read, so "%12" is the first argument followed by "2".
                if (index < args.size()) withArgs += args[index];
                ++i;
                continue;
            }
        }
        withArgs += text[i];
    }
    std::string out;
    for (size_t i = 0; i < withArgs.size(); ++i) {
        if (withArgs.compare(i, 2, "$(") == 0) {
            const size_t close = withArgs.find(')', i + 2);
            // Without a closing bracket the "$(" is copied as plain text.
            if (close != std::string::npos) {
                out += GetVariable(withArgs.substr(i + 2, close - i - 2));
                i = close;
                continue;
            }
        }
        out += withArgs[i];
    }
    // The bound holds for the expanded text, since a short template can grow through its arguments
    // and variables.
    if (out.size() > kMaxTextLength) out.resize(kMaxTextLength);
    return out;
}

void Movie::ReportOnce(const std::string& what)
{
    // At most 64 different faults are kept and told, so a function called each frame can neither
    // flood the trace nor grow the set without end.
    if (m_reported.size() >= 64 || !m_reported.insert(what).second) return;
    dbTracef("UI -- Flash movie '%s': %s", m_file.c_str(), what.c_str());
}

void Movie::Queue(const std::string& command, const std::string& arguments, float delay)
{
    // A bound on what waits: a function called every frame that sends an
    // event must not pile them up without end.
    constexpr size_t kMaxPending = 256;
    if (m_commands.size() >= kMaxPending) {
        ReportOnce("more than 256 commands wait to be sent; the newest are dropped");
        return;
    }
    // A delay of 0 makes the command due at the present time, so the next TakeCommands hands it
    // out. The order number settles ties between equal due times.
    m_commands.push_back({{command, arguments}, m_time + delay, m_nextOrder++});
}

// Runs the actions in list order and expands each one's texts when its turn comes, so a "set" is
// seen by the conditions and texts of the actions after it. `result` may be null, as it is for
// clicks, and `where` names the caller in reports.
void Movie::Run(const std::vector<MovieAction>& actions, const std::vector<std::string>& args, std::string* result,
                const std::string& where)
{
    for (const MovieAction& action : actions) {
        if (action.condition != MovieAction::Condition::None) {
            const bool equal = Expand(action.conditionA, args) == Expand(action.conditionB, args);
            // For When an unequal pair is skipped, for Unless an equal one. The texts are compared
            // as texts, so "1" and "1.0" differ.
            if (equal != (action.condition == MovieAction::Condition::When)) continue;
        }
        const std::string target = Expand(action.target, args);
        switch (action.op) {
        case Operation::Set:
            // When the table is full, a variable that exists already can still be changed; only a
            // new name is refused.
            if (m_variables.size() >= kMaxVariables && !m_variables.count(target)) {
                ReportOnce("more than " + std::to_string(kMaxVariables) + " variables; '" + target + "' is not kept");
            } else {
                m_variables[target] = Expand(action.value, args);
            }
            continue;
        case Operation::Event: Queue(target, "", action.delay); continue;
        case Operation::Click: Queue(kButtonClicked, target, 0.0f); continue;
        case Operation::Return:
            // This does not end the list: later actions still run, and a later "return" replaces
            // the result.
            if (result) *result = target;
            continue;
        default: break;
        }
        // The operations left from here on act on an element. Literal targets were checked when
        // the file was read, but a template may expand to a name the movie lacks.
        MovieElement* element = FindMutable(target);
        if (!element) {
            ReportOnce(where + " names '" + target + "', which the movie has not; that action does nothing");
            continue;
        }
        switch (action.op) {
        case Operation::Text: element->text = Win::Utf8ToUtf16(Expand(action.value, args)); break;
        case Operation::Image: element->image = Expand(action.value, args); break;
        case Operation::Show: element->visible = true; break;
        case Operation::Hide: element->visible = false; break;
        case Operation::Visible: element->visible = IsTrue(Expand(action.value, args)); break;
        case Operation::Enable: element->enabled = true; break;
        case Operation::Disable: element->enabled = false; break;
        case Operation::Enabled: element->enabled = IsTrue(Expand(action.value, args)); break;
        case Operation::Disabled: element->enabled = !IsTrue(Expand(action.value, args)); break;
        case Operation::Flash: element->flashing = true; break;
        case Operation::Steady: element->flashing = false; break;
        case Operation::Select: element->selected = true; break;
        case Operation::Unselect: element->selected = false; break;
        case Operation::Selected: element->selected = IsTrue(Expand(action.value, args)); break;
        case Operation::Move: {
            float x = 0.0f, y = 0.0f;
            // Both numbers are read before the rectangle is touched, so a bad Y does not leave the
            // element moved halfway.
            if (!ReadCoordinate(Expand(action.value, args), x) || !ReadCoordinate(Expand(action.value2, args), y)) {
                ReportOnce(where + " moves '" + target + "' to a place that is no pair of numbers within -16..16");
                break;
            }
            MovieRect& r = element->rect;
            // The size must be taken before the edges are overwritten. A rect {0.2, 0.5, 0.1, 0.3}
            // moved to (0.6, 0.4) becomes {0.6, 0.9, 0.4, 0.6}.
            const float width = r.right - r.left, height = r.bottom - r.top;
            r = {x, x + width, y, y + height};
            break;
        }
        case Operation::Add:
            element->rows.push_back(Win::Utf8ToUtf16(Expand(action.value, args)));
            while (element->rows.size() > element->maxRows) element->rows.erase(element->rows.begin());
            break;
        case Operation::Clear: element->rows.clear(); break;
        default: break;
        }
    }
}

// `result` is emptied even when the function is unknown, so the caller never sees the text of an
// earlier call.
bool Movie::Call(std::string_view name, const std::vector<std::string>& args, std::string& result)
{
    result.clear();
    const auto found = m_functions.find(FunctionName(name));
    if (found == m_functions.end()) return false;
    Run(found->second, args, &result, "function '" + found->first + "'");
    // A function may hide the button under the pointer.
    if (!m_hovered.empty()) {
        const MovieElement* hovered = Find(m_hovered);
        // Going through SetHovered queues the roll-out. A button that was merely moved from under
        // the pointer is noticed at the next pointer call instead.
        if (!hovered || !IsShown(*hovered)) SetHovered("");
    }
    return true;
}

// The clock, the order counter and the faults already told carry on. The hovered name is cleared
// directly, not through SetHovered, so no roll-out is queued for the visit that ended.
void Movie::Rewind()
{
    m_elements = m_firstElements;
    m_variables = m_firstVariables;
    m_commands.clear();
    m_hovered.clear();
    m_pressed.clear();
}

void Movie::Advance(float seconds)
{
    // The clock never runs backwards: negative, zero and non-finite steps are ignored, and a step
    // of 90 seconds counts as 60.
    if (std::isfinite(seconds) && seconds > 0.0f) m_time += std::min(seconds, kMaxDelay);
}

// Splits the waiting commands at the present time and keeps the rest for later calls. What is due
// goes out by due time: an event made at 1.0 with a delay of 0.3 follows a click made at 1.2.
std::vector<MovieCommand> Movie::TakeCommands()
{
    std::vector<Pending> due;
    std::vector<Pending> later;
    for (Pending& pending : m_commands) (pending.due <= m_time ? due : later).push_back(std::move(pending));
    m_commands = std::move(later);
    std::stable_sort(due.begin(), due.end(), [](const Pending& a, const Pending& b) {
        return a.due < b.due || (a.due == b.due && a.order < b.order);
    });
    std::vector<MovieCommand> out;
    out.reserve(due.size());
    for (Pending& pending : due) out.push_back(std::move(pending.command));
    return out;
}

// Walks from the last element to the first, since later ones are drawn on top. Texts, images and
// lists let the pointer through; a disabled button still stops it. A panel stops it with a picture
// or a fill whose top byte is not zero: 0xC0101820 does, 0x00101820 does not.
const MovieElement* Movie::HitTest(float x, float y) const
{
    for (auto it = m_elements.rbegin(); it != m_elements.rend(); ++it) {
        const MovieElement& element = *it;
        if (!element.rect.Contains(x, y) || !IsShown(element)) continue;
        const bool stops = element.kind == ElementKind::Button ||
                           (element.kind == ElementKind::Panel && (element.fill >> 24) != 0) ||
                           (element.kind == ElementKind::Panel && !element.image.empty());
        if (stops) return &element;
    }
    return nullptr;
}

// The roll-out of the old button is queued before the roll-over of the new one. Staying on the
// same button queues nothing.
void Movie::SetHovered(const std::string& name)
{
    if (name == m_hovered) return;
    if (!m_hovered.empty()) Queue(kButtonRollOut, m_hovered, 0.0f);
    m_hovered = name;
    if (!m_hovered.empty()) Queue(kButtonRollOver, m_hovered, 0.0f);
}

bool Movie::PointerMove(float x, float y)
{
    const MovieElement* hit = HitTest(x, y);
    // Anything but a button counts as no hover, so moving onto a panel rolls the last button out.
    // Disabled buttons roll over too.
    SetHovered(hit && hit->kind == ElementKind::Button ? hit->name : std::string());
    return hit != nullptr;
}

bool Movie::PointerPress(float x, float y)
{
    // Updates the hover first, so a press without an earlier move still reports its roll-over.
    const bool stops = PointerMove(x, y);
    const MovieElement* hit = HitTest(x, y);
    // A disabled button is not remembered, yet the press still returns that the point is stopped.
    m_pressed = hit && hit->kind == ElementKind::Button && hit->enabled ? hit->name : std::string();
    return stops;
}

bool Movie::PointerRelease(float x, float y)
{
    const bool stops = PointerMove(x, y);
    const std::string pressed = std::move(m_pressed);
    // A moved-from string has no specified content, so it is cleared to make sure the press is
    // used up, wherever the release falls.
    m_pressed.clear();
    const MovieElement* hit = HitTest(x, y);
    // A release elsewhere, or on another button, cancels the click.
    if (pressed.empty() || !hit || hit->name != pressed) return stops;
    Click(pressed);
    return stops;
}

bool Movie::Click(std::string_view name)
{
    const MovieElement* button = Find(name);
    if (!button || button->kind != ElementKind::Button || !button->enabled || !IsShown(*button)) return false;
    // Copies: the click's actions may move or change the button.
    const std::vector<MovieAction> actions = button->onClick;
    const std::string report = button->send.empty() ? button->name : button->send;
    // Runs before the click is queued, so events of the same due time that the button's own
    // actions send come out ahead of ButtonClicked. The report goes out even if those actions hide
    // or disable the button.
    Run(actions, {}, nullptr, "button '" + button->name + "'");
    Queue(kButtonClicked, report, 0.0f);
    return true;
}

void Movie::PointerLeave()
{
    // Forgetting the press means that a release after the pointer comes back does not click.
    m_pressed.clear();
    SetHovered("");
}

} // namespace Gfx
