// The screen manager's input half: routing events, the pointer's widget
// (enter and exit), the mouse and keyboard locks, tooltips, and the look-ups
// by name that tests and input files use.
#include "Engine/Debug/Debug.h"
#include "Engine/Gfx/Movie.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/UI/SwfWidget.h"
#include "Engine/UI/Widget.h"

#include <algorithm>
#include <cmath>

namespace UI {

namespace {

// Into 0..1; NaN counts as 0.
float ClampToWindow(float value)
{
    if (!(value >= 0.0f)) return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

// Events that belong where the pointer is; the others are the keyboard's.
bool IsPointerEvent(const Plat::InputEvent& event)
{
    switch (event.kind) {
    case Plat::InputEventKind::PointerMove:
    case Plat::InputEventKind::DragStart:
    case Plat::InputEventKind::Wheel:
    case Plat::InputEventKind::DoubleClick: return true;
    case Plat::InputEventKind::Press:
    case Plat::InputEventKind::Release: return Plat::InputKey::IsMouseButton(event.key);
    default: return false;
    }
}

// The character a key types (0 for none): letters by the shift key, the
// digits and symbols of the main keys their shifted symbols with it (the
// common layout), the other printable keys as they are.
char16_t TypedCharacter(const Plat::InputEvent& event)
{
    const int32_t key = event.key;
    const bool shift = (event.modifiers & Plat::InputModifier::Shift) != 0;
    if (key >= Plat::InputKey::LetterA && key < Plat::InputKey::LetterA + 26) {
        return static_cast<char16_t>(shift ? key : key - 'A' + 'a');
    }
    if (key < 32 || key >= 127) return 0;
    if (shift) {
        constexpr const char* kPlain = "1234567890-=[]\\;',./`";
        constexpr const char* kShifted = "!@#$%^&*()_+{}|:\"<>?~";
        for (size_t i = 0; kPlain[i] != '\0'; ++i) {
            if (kPlain[i] == key) return static_cast<char16_t>(kShifted[i]);
        }
    }
    return static_cast<char16_t>(key);
}

bool IsLeftButton(const Plat::InputEvent& event)
{
    return event.key == Plat::InputKey::MouseLeft;
}

// The movie a Flash widget plays; null for a recorder and other kinds.
Gfx::Movie* PlayerOf(const Widget& widget)
{
    const SwfMovie* swf = widget.GetSwfMovie();
    return swf ? swf->GetPlayer() : nullptr;
}

// A window point in the movie's own fractions of its widget.
Point2f InMovie(const Widget& widget, float x, float y)
{
    const Rect2f& r = widget.rect;
    const float width = r.right - r.left, height = r.bottom - r.top;
    return {width > 0.0f ? (x - r.left) / width : 0.0f, height > 0.0f ? (y - r.top) / height : 0.0f};
}

// Kinds the pointer code of the library handles itself.
bool IsClickable(const Widget& widget)
{
    if (PlayerOf(widget)) return true;
    switch (widget.GetKind()) {
    case WidgetKind::Button:
    case WidgetKind::CheckButton:
    case WidgetKind::RadioButton:
    case WidgetKind::TextListBox:
    case WidgetKind::TextComboBox:
    case WidgetKind::CustomListBox:
    case WidgetKind::EditText: return true;
    default: return false;
    }
}

// The row of a list under a point; -1 for none.
int32_t RowAt(const Widget& list, float y)
{
    const float height = list.rowHeight;
    if (!(height > 0.0f) || y < list.rect.top) return -1;
    const double row = std::floor((static_cast<double>(y) - list.rect.top) / height);
    if (!(row >= 0.0) || row >= static_cast<double>(list.items.size())) return -1;
    return static_cast<int32_t>(row);
}

} // namespace

Rect2f ComboDropDownRect(const Widget& combo)
{
    const float rowHeight = combo.rect.bottom - combo.rect.top;
    return {combo.rect.left, combo.rect.right, combo.rect.bottom,
            combo.rect.bottom + rowHeight * static_cast<float>(combo.items.size())};
}

int32_t ComboRowAt(const Widget& combo, float x, float y)
{
    const Rect2f box = ComboDropDownRect(combo);
    const float rowHeight = combo.rect.bottom - combo.rect.top;
    if (!(rowHeight > 0.0f) || !box.Contains(x, y)) return -1;
    const double row = std::floor((static_cast<double>(y) - box.top) / rowHeight);
    if (!(row >= 0.0) || row >= static_cast<double>(combo.items.size())) return -1;
    return static_cast<int32_t>(row);
}

namespace {

// Groups and text labels let the pointer through to what lies below, unless
// they paint a panel (a fill or a texture): what a panel hides cannot be
// clicked through it. A playing movie stops it only on its buttons and
// panels (the map under a sidebar takes the clicks beside it).
bool StopsPointer(const Widget& widget, float x, float y)
{
    if (const Gfx::Movie* movie = PlayerOf(widget)) {
        const Point2f at = InMovie(widget, x, y);
        return movie->HitTest(at.x, at.y) != nullptr;
    }
    if (widget.GetKind() != WidgetKind::Generic && widget.GetKind() != WidgetKind::TextLabel) return true;
    return !widget.textures[kTextureNormal].empty() || (widget.fills[kTextureNormal] >> 24) != 0;
}

} // namespace

bool ScreenManager::WidgetRef::Is(const Widget* w) const
{
    return w && w->GetScreen() && screen == w->GetScreen()->GetName() && widget == w->GetName();
}

ScreenManager::WidgetRef ScreenManager::RefOf(const Widget* widget)
{
    if (!widget || !widget->GetScreen()) return {};
    return {widget->GetScreen()->GetName(), widget->GetName()};
}

Widget* ScreenManager::Resolve(const WidgetRef& ref) const
{
    if (ref.Empty()) return nullptr;
    const Screen* screen = FindScreen(ref.screen.c_str());
    return screen ? screen->FindWidget(ref.widget.c_str()) : nullptr;
}

Widget* ScreenManager::FindWidget(const char* screen, const char* widget) const
{
    const Screen* s = FindScreen(screen);
    return s ? s->FindWidget(widget) : nullptr;
}

std::optional<Rect2f> ScreenManager::GetWidgetRect(const char* screen, const char* widget) const
{
    const Widget* w = FindWidget(screen, widget);
    if (!w) return std::nullopt;
    return w->rect;
}

std::optional<Point2f> ScreenManager::GetWidgetCentre(const char* screen, const char* widget) const
{
    const Widget* w = FindWidget(screen, widget);
    if (!w) return std::nullopt;
    return Point2f{w->rect.CentreX(), w->rect.CentreY()};
}

bool ScreenManager::IsWidgetUncovered(const char* screen, const char* widget) const
{
    const Widget* target = FindWidget(screen, widget);
    if (!target || !target->IsShown()) return false;
    const auto own = FindActive(screen);
    if (own == m_active.end()) return false;
    const float x = target->rect.CentreX();
    const float y = target->rect.CentreY();
    for (auto above = own + 1; above != m_active.end(); ++above) {
        // As ClickTarget counts them: placed widgets, and custom views.
        for (const Widget* other : above->screen->GetWidgetsInOrder()) {
            if (!other->placed && other->GetKind() != WidgetKind::Custom) continue;
            if (other->rect.Contains(x, y) && other->IsShown() && StopsPointer(*other, x, y)) return false;
        }
    }
    return true;
}

std::optional<Point2f> ScreenManager::GetMovieElementCentre(const char* screen, const char* element) const
{
    const Screen* s = FindScreen(screen);
    if (!s || !element || !IsScreenActive(screen)) return std::nullopt;
    for (const Widget* widget : s->GetWidgetsInOrder()) {
        const Gfx::Movie* movie = PlayerOf(*widget);
        const Gfx::MovieElement* found = movie ? movie->Find(element) : nullptr;
        if (!found || !widget->IsShown() || !movie->IsShown(*found)) continue;
        const Rect2f& r = widget->rect;
        const float x = r.left + (found->rect.left + found->rect.right) * 0.5f * (r.right - r.left);
        const float y = r.top + (found->rect.top + found->rect.bottom) * 0.5f * (r.bottom - r.top);
        // Texts, images and lists take no pointer: shown is enough.
        if (found->kind != Gfx::ElementKind::Button && found->kind != Gfx::ElementKind::Panel) return Point2f{x, y};
        if (HitTest(x, y).stop != widget) return std::nullopt;
        const Point2f local = InMovie(*widget, x, y);
        if (movie->HitTest(local.x, local.y) != found) return std::nullopt;
        return Point2f{x, y};
    }
    return std::nullopt;
}

bool ScreenManager::HoverWidget(const char* screen, const char* widget)
{
    const Widget* w = FindWidget(screen, widget);
    if (!w || !w->IsShown() || !IsScreenActive(screen)) return false;
    Plat::InputEvent move;
    move.kind = Plat::InputEventKind::PointerMove;
    move.key = Plat::InputKey::PointerMove;
    move.x = w->rect.CentreX();
    move.y = w->rect.CentreY();
    HandleInput(move);
    return true;
}

bool ScreenManager::ClickButton(const char* screen, const char* widget)
{
    const BusyScope busy(*this);
    Screen* s = FindScreen(screen);
    return s && s->ClickButton(widget);
}

bool ScreenManager::SelectItem(const char* screen, const char* widget, int32_t index)
{
    const BusyScope busy(*this);
    Screen* s = FindScreen(screen);
    return s && s->SelectListItem(widget, index);
}

bool ScreenManager::ActivateItem(const char* screen, const char* widget, int32_t index)
{
    const BusyScope busy(*this);
    Screen* s = FindScreen(screen);
    return s && s->ActivateListItem(widget, index);
}

bool ScreenManager::ClickCheckButton(const char* screen, const char* widget)
{
    const BusyScope busy(*this);
    Screen* s = FindScreen(screen);
    return s && s->ClickCheckButton(widget);
}

bool ScreenManager::ClickRadioButton(const char* screen, const char* widget)
{
    const BusyScope busy(*this);
    Screen* s = FindScreen(screen);
    return s && s->ClickRadioButton(widget);
}

SwfMovie* ScreenManager::FindSwfMovie(const char* screen, const char* widget) const
{
    const Widget* found = FindWidget(screen, widget);
    return found ? found->GetSwfMovie() : nullptr;
}

bool ScreenManager::SendSwfCommand(const char* screen, const char* widget, const std::string& command,
                                   const std::string& arguments)
{
    const BusyScope busy(*this);
    const Widget* found = FindWidget(screen, widget);
    if (!found || !found->GetSwfMovie() || !found->IsShown()) return false;
    return found->GetSwfMovie()->SendCommand(command, arguments);
}

Point2f ScreenManager::GetPointer() const
{
    if (m_pointerKnown) return m_pointer;
    const Plat::CursorPos cursor = Plat::Input::GetCursorPos();
    return {cursor.x, cursor.y};
}

Widget* ScreenManager::GetHoveredWidget() const
{
    return Resolve(m_hovered);
}

bool ScreenManager::SetLock(Lock lock, const Widget* widget)
{
    if (!widget || !widget->GetScreen() || !IsLoaded(widget->GetScreen())) return false;
    m_locks[static_cast<int>(lock)] = RefOf(widget);
    return true;
}

void ScreenManager::ClearLock(Lock lock, const Widget* widget)
{
    WidgetRef& held = m_locks[static_cast<int>(lock)];
    if (held.Empty() || !held.Is(widget)) return;
    held = {};
    // The pointer may have left the widget while it held on.
    if (lock == Lock::Mouse && m_pointerKnown) RefreshPointer();
}

Widget* ScreenManager::GetLockHolder(Lock lock) const
{
    Widget* widget = Resolve(m_locks[static_cast<int>(lock)]);
    if (!widget || !IsScreenActive(widget->GetScreen()->GetName().c_str()) || !widget->IsUsable()) return nullptr;
    return widget;
}

void ScreenManager::ValidateLocks()
{
    for (int lock = 0; lock < 2; ++lock) {
        if (!m_locks[lock].Empty() && !GetLockHolder(static_cast<Lock>(lock))) m_locks[lock] = {};
    }
}

ScreenManager::Hit ScreenManager::HitTest(float x, float y) const
{
    Hit hit;
    for (auto screen = m_active.rbegin(); screen != m_active.rend(); ++screen) {
        const std::vector<Widget*>& widgets = screen->screen->GetWidgetsInOrder();
        for (auto it = widgets.rbegin(); it != widgets.rend(); ++it) {
            Widget* widget = *it;
            if (!widget->rect.Contains(x, y) || !widget->IsShown()) continue;
            if (!hit.toolTip && widget->HasToolTip()) hit.toolTip = widget;
            if (StopsPointer(*widget, x, y)) {
                hit.stop = widget;
                return hit;
            }
        }
    }
    return hit;
}

void ScreenManager::HideToolTip()
{
    if (m_toolTip.shown) {
        Screen* screen = FindScreen(m_toolTip.screen.c_str());
        const Widget* widget = screen ? screen->FindWidget(m_toolTip.widget.c_str()) : nullptr;
        if (screen && widget) screen->NotifyToolTip(widget->toolTipName.c_str(), widget->GetName().c_str(), false);
    }
    m_toolTip = {};
    m_toolTipRest = 0.0f;
}

void ScreenManager::RefreshPointer()
{
    const Point2f at = GetPointer();
    const Hit hit = HitTest(at.x, at.y);

    // Enter and exit, unless a widget holds the mouse: the pointer stays
    // with it until it lets go.
    if (!GetLockHolder(Lock::Mouse)) {
        Widget* over = hit.stop && hit.stop->GetKind() == WidgetKind::Custom ? hit.stop : nullptr;
        Widget* before = Resolve(m_hovered);
        if (before != over) {
            // Each handler may change what is loaded: the next step is
            // looked up again after it.
            m_hovered = RefOf(over);
            if (before) {
                before->hovered = false;
                before->FireMouseExit();
            }
            if (Widget* now = Resolve(m_hovered)) {
                now->hovered = true;
                now->FireMouseEnter();
            }
        }
    }
    // Non-custom widgets are marked for their hover texture only; a movie
    // follows the pointer over its buttons while it is on top there (its
    // roll-overs wait in the movie until DispatchMovieCommands).
    const Widget* mouseHolder = GetLockHolder(Lock::Mouse);
    for (const Active& active : m_active) {
        for (Widget* widget : active.screen->GetWidgetsInOrder()) {
            if (widget->GetKind() != WidgetKind::Custom) widget->hovered = widget == hit.stop;
            if (Gfx::Movie* movie = PlayerOf(*widget)) {
                if (widget == hit.stop && !mouseHolder) {
                    const Point2f local = InMovie(*widget, at.x, at.y);
                    movie->PointerMove(local.x, local.y);
                } else {
                    movie->PointerLeave();
                }
            }
        }
    }

    const Widget* tip = HitTest(at.x, at.y).toolTip; // again: handlers may have run
    const WidgetRef target = RefOf(tip);
    if (target.screen != m_toolTip.screen || target.widget != m_toolTip.widget) {
        HideToolTip();
        m_toolTip.screen = target.screen;
        m_toolTip.widget = target.widget;
    }
}

Widget* ScreenManager::GetInputTarget(const Plat::InputEvent& event) const
{
    if (IsPointerEvent(event)) {
        if (Widget* holder = GetLockHolder(Lock::Mouse)) return holder;
        return HitTest(event.x, event.y).stop;
    }
    if (Widget* holder = GetLockHolder(Lock::Keyboard)) return holder;
    const Point2f at = GetPointer();
    return HitTest(at.x, at.y).stop;
}

bool ScreenManager::RouteToWidget(const Plat::InputEvent& event)
{
    Widget* target = GetInputTarget(event);
    if (!target || target->GetKind() != WidgetKind::Custom || !target->IsUsable()) return false;
    return target->FireInput(event);
}

void ScreenManager::DoInput()
{
    Plat::InputEvent event;
    while (Plat::Input::PopEvent(event)) HandleInput(event);
}

bool ScreenManager::HandleInput(const Plat::InputEvent& original)
{
    const BusyScope busy(*this);
    const bool consumed = RouteInput(original);
    // What the event made the movies say (a button clicked, rolled over).
    DispatchMovieCommands();
    return consumed;
}

bool ScreenManager::PressMovieKey(Screen& screen, const Plat::InputEvent& event)
{
    if (event.kind != Plat::InputEventKind::Press || Plat::InputKey::IsMouseButton(event.key)) return false;
    for (Widget* widget : screen.GetWidgetsInOrder()) {
        Gfx::Movie* movie = PlayerOf(*widget);
        if (!movie || !widget->IsShown()) continue;
        for (const Gfx::MovieElement& element : movie->GetElements()) {
            if (element.key.empty()) continue;
            if (!Plat::Input::IsComboKeyPressed(Plat::Input::GetComboKeyFromName(element.key.c_str()), event)) continue;
            // A copy: the click's actions change the elements.
            const std::string name = element.name;
            if (movie->Click(name)) return true;
        }
    }
    return false;
}

std::vector<ScreenManager::WidgetRef> ScreenManager::PlayingMovies() const
{
    std::vector<WidgetRef> movies;
    for (const Active& active : m_active) {
        for (const Widget* widget : active.screen->GetWidgetsInOrder()) {
            if (PlayerOf(*widget)) movies.push_back(RefOf(widget));
        }
    }
    return movies;
}

void ScreenManager::DispatchMovieCommands()
{
    // Looked up one by one: a handler may unload any screen.
    for (const WidgetRef& ref : PlayingMovies()) {
        Widget* widget = Resolve(ref);
        if (SwfMovie* swf = widget ? widget->GetSwfMovie() : nullptr) swf->DispatchPlayerCommands();
    }
}

bool ScreenManager::RouteInput(const Plat::InputEvent& original)
{
    // Positions from outside the window (a pointer dragged past its edge, a
    // bad input file) are pulled onto its edge: every handler may take
    // them as window fractions.
    ValidateLocks();
    Plat::InputEvent event = original;
    event.x = ClampToWindow(event.x);
    event.y = ClampToWindow(event.y);
    if (IsPointerEvent(event)) {
        m_pointerKnown = true;
        m_pointer = {event.x, event.y};
        RefreshPointer();
    }

    // A hook may unbind hooks while it runs: walk a copy.
    const auto hooks = m_appInput;
    for (const auto& entry : hooks) {
        if (entry.second && entry.second(event)) return true;
    }
    if (TypeIntoEditBox(event)) return true;
    // The screen on top when the event came: a handler that closes its own
    // screen and lets the key go on must not have the same key leave the
    // screen that comes up under it.
    Screen* top = m_active.empty() ? nullptr : m_active.back().screen;
    if (top && top->NotifyInput(event)) return true;
    if (top && PressMovieKey(*top, event)) return true;
    if (LeaveFailedScreen(top, event)) return true;
    if (PointerForWidgets(event)) return true;
    return RouteToWidget(event);
}

bool ScreenManager::LeaveFailedScreen(Screen* screen, const Plat::InputEvent& event)
{
    if (event.kind != Plat::InputEventKind::Press || event.key != Plat::InputKey::Escape) return false;
    if (!screen || m_active.empty() || m_active.back().screen != screen || screen->GetLoadFault().empty()) {
        return false;
    }
    dbTracef("UI -- Escape leaves screen '%s', whose file did not load", screen->GetName().c_str());
    // A copy: the handler may bind another one while it runs.
    const LeaveFailedScreenCallback leave = m_leaveFailed;
    if (!leave || !leave(screen)) DeactivateScreen(screen->GetName().c_str());
    return true;
}

Widget* ScreenManager::ClickTarget(float x, float y) const
{
    // As HitTest, but only placed widgets count, and custom ones (views
    // that cover the screen without a rectangle of their own).
    for (auto screen = m_active.rbegin(); screen != m_active.rend(); ++screen) {
        const std::vector<Widget*>& widgets = screen->screen->GetWidgetsInOrder();
        for (auto it = widgets.rbegin(); it != widgets.rend(); ++it) {
            Widget* widget = *it;
            if (!widget->placed && widget->GetKind() != WidgetKind::Custom) continue;
            if (widget->rect.Contains(x, y) && widget->IsShown() && StopsPointer(*widget, x, y)) return widget;
        }
    }
    return nullptr;
}

Widget* ScreenManager::FindOpenComboBox() const
{
    for (auto it = m_active.rbegin(); it != m_active.rend(); ++it) {
        for (Widget* widget : it->screen->GetWidgetsInOrder()) {
            if (widget->GetKind() == WidgetKind::TextComboBox && widget->dropOpen) return widget;
        }
    }
    return nullptr;
}

void ScreenManager::CloseComboBoxes()
{
    for (const auto& entry : m_screens) {
        for (Widget* widget : entry.second->GetWidgetsInOrder()) widget->dropOpen = false;
    }
}

bool ScreenManager::PointerForWidgets(const Plat::InputEvent& event)
{
    const bool press = event.kind == Plat::InputEventKind::Press && IsLeftButton(event);
    const bool release = event.kind == Plat::InputEventKind::Release && IsLeftButton(event);
    const bool doubleClick = event.kind == Plat::InputEventKind::DoubleClick && IsLeftButton(event);
    if (!press && !release && !doubleClick) return false;
    // A widget holding the mouse takes the pointer's buttons itself.
    if (GetLockHolder(Lock::Mouse)) return false;

    // An open drop-down lies above everything of its screen: a row of it
    // is picked on the release; any other press closes it.
    if (Widget* combo = FindOpenComboBox(); combo && combo->IsUsable()) {
        const int32_t row = ComboRowAt(*combo, event.x, event.y);
        if (press || doubleClick) {
            m_pressed = {};
            if (row >= 0) {
                m_pressed = RefOf(combo);
                return true;
            }
            combo->dropOpen = false;
            if (combo->rect.Contains(event.x, event.y)) return true; // the box closes its own list
            // The press goes on to what lies below.
        } else {
            const bool mine = m_pressed.Is(combo);
            m_pressed = {};
            if (mine && row >= 0) {
                combo->dropOpen = false;
                combo->PickRow(row);
                return true;
            }
        }
    } else if (combo) {
        combo->dropOpen = false;
    }

    Widget* over = ClickTarget(event.x, event.y);
    if (over && (!IsClickable(*over) || !over->IsUsable())) over = nullptr;
    if (press || doubleClick) {
        m_pressed = RefOf(over);
        m_heldFor = 0.0f;
        m_nextRepeat = Button::kRepeatDelay;
        if (!over) return false;
        if (Gfx::Movie* movie = PlayerOf(*over)) {
            const Point2f local = InMovie(*over, event.x, event.y);
            movie->PointerPress(local.x, local.y);
            return true;
        }
        if (doubleClick &&
            (over->GetKind() == WidgetKind::TextListBox || over->GetKind() == WidgetKind::CustomListBox)) {
            const int32_t row = RowAt(*over, event.y);
            if (row >= 0 && !over->items[static_cast<size_t>(row)].disabled) {
                over->PickRow(row);
                // The pick's handlers may have taken the list away.
                if (Widget* still = Resolve(m_pressed)) still->FireItemActivated(row);
            }
        }
        return true;
    }

    // The release: a click only when it comes over the widget it went down on.
    Widget* pressed = Resolve(m_pressed);
    m_pressed = {};
    if (Gfx::Movie* movie = pressed ? PlayerOf(*pressed) : nullptr) {
        // The movie tells its own buttons apart: a release off the button
        // the press went down on clicks nothing.
        const Point2f local = InMovie(*pressed, event.x, event.y);
        movie->PointerRelease(local.x, local.y);
        return true;
    }
    if (!pressed || pressed != over) return over != nullptr || pressed != nullptr;
    switch (pressed->GetKind()) {
    case WidgetKind::Button: pressed->FireClicked(); break;
    case WidgetKind::CheckButton: pressed->ToggleCheck(); break;
    case WidgetKind::RadioButton: pressed->PickRadio(); break;
    case WidgetKind::TextComboBox:
        CloseComboBoxes();
        pressed->dropOpen = !pressed->items.empty();
        break;
    case WidgetKind::TextListBox:
    case WidgetKind::CustomListBox:
        if (const int32_t row = RowAt(*pressed, event.y); row >= 0) pressed->PickRow(row);
        break;
    case WidgetKind::EditText: {
        // A click into a box types there: one box takes the keyboard at a
        // time, and the caret goes to the end of its text.
        const WidgetRef box = RefOf(pressed);
        for (const Active& active : m_active) {
            for (Widget* widget : active.screen->GetWidgetsInOrder()) {
                if (widget != pressed && widget->GetKind() == WidgetKind::EditText) widget->capturing = false;
            }
        }
        if (Widget* still = Resolve(box)) {
            still->caret = still->text.size();
            still->BeginCapture();
        }
        break;
    }
    default: break;
    }
    return true;
}

void ScreenManager::RunButtonRepeat(float timeStep)
{
    Widget* pressed = Resolve(m_pressed);
    if (!pressed || pressed->GetKind() != WidgetKind::Button || pressed->GetRepeatHandlerCount() == 0) return;
    if (!pressed->IsUsable() || !IsScreenActive(pressed->GetScreen()->GetName().c_str())) {
        m_pressed = {};
        return;
    }
    m_heldFor += timeStep;
    // A long frame runs a few repeats, not one for every interval it held
    // (a frame of hours would run for ever).
    constexpr int kMostPerFrame = 10;
    for (int i = 0; i < kMostPerFrame && m_heldFor >= m_nextRepeat; ++i) {
        m_nextRepeat += Button::kRepeatInterval;
        pressed->FireRepeat();
        pressed = Resolve(m_pressed);
        if (!pressed) return;
    }
    if (m_heldFor >= m_nextRepeat) m_nextRepeat = m_heldFor + Button::kRepeatInterval;
}

bool ScreenManager::TypeIntoEditBox(const Plat::InputEvent& event)
{
    if (event.kind != Plat::InputEventKind::Press && event.kind != Plat::InputEventKind::KeyOther) return false;
    if (Plat::InputKey::IsMouseButton(event.key)) return false;
    Widget* box = nullptr;
    for (auto it = m_active.rbegin(); it != m_active.rend() && box == nullptr; ++it) {
        for (Widget* widget : it->screen->GetWidgetsInOrder()) {
            if (widget->GetKind() == WidgetKind::EditText && widget->capturing && widget->IsShown()) {
                box = widget;
                break;
            }
        }
    }
    if (box == nullptr) return false;
    // Enter ends the typing, escape cancels it; both give the keyboard back
    // (FireEditComplete) to whoever handles the completion.
    if (event.key == Plat::InputKey::Enter || event.key == Plat::InputKey::Escape) {
        box->FireEditComplete(event.key == Plat::InputKey::Escape);
        return true;
    }
    box->caret = std::min(box->caret, box->text.size());
    switch (event.key) {
    case Plat::InputKey::Tab: box->FireEditTabbed(); return true;
    case Plat::InputKey::Left:
        if (box->caret > 0) --box->caret;
        return true;
    case Plat::InputKey::Right:
        if (box->caret < box->text.size()) ++box->caret;
        return true;
    case Plat::InputKey::Home: box->caret = 0; return true;
    case Plat::InputKey::End: box->caret = box->text.size(); return true;
    case Plat::InputKey::Backspace:
        if (box->caret > 0) {
            box->text.erase(--box->caret, 1);
            box->FireEditChanged(true);
        }
        return true;
    case Plat::InputKey::Delete:
        if (box->caret < box->text.size()) {
            box->text.erase(box->caret, 1);
            box->FireEditChanged(true);
        }
        return true;
    default: break;
    }
    const char16_t typed = TypedCharacter(event);
    if (typed != 0 && (box->maxCharacters == 0 || box->text.size() < box->maxCharacters)) {
        box->text.insert(box->caret++, 1, typed);
        box->FireEditChanged(true);
    }
    // Every other key stays with the box while it captures: nothing typed
    // reaches the game's keys.
    return true;
}

void ScreenManager::Update(float timeStep)
{
    const BusyScope busy(*this);
    // A bad frame time (a clock that stepped back, a division by zero up
    // the line) must not run animations backwards or poison them with NaN.
    if (!std::isfinite(timeStep) || timeStep < 0.0f) timeStep = 0.0f;
    // What was asked since the last frame takes effect now, before any
    // screen runs (a game's screen activated by the game's own update is
    // updated and drawn in the same frame).
    Flush();
    // Callbacks may queue (de)activations; those wait for Flush, so the list
    // does not change under the loop. Index-based all the same, as a
    // callback may unload a screen.
    for (size_t i = 0; i < m_active.size(); ++i) {
        Active& entry = m_active[i];
        const bool first = !entry.updated;
        entry.updated = true;
        Screen* screen = entry.screen;
        screen->NotifyUpdate(timeStep, first, m_topMost);
    }
    // The movies' clocks, then what became due (events a function sent
    // with a delay: an exit animation's end).
    for (const WidgetRef& ref : PlayingMovies()) {
        if (Widget* widget = Resolve(ref)) PlayerOf(*widget)->Advance(timeStep);
    }
    DispatchMovieCommands();

    ValidateLocks();
    RunButtonRepeat(timeStep);
    // Until a pointer event came, nothing is hovered: the pointer's place is
    // not known to be over the window.
    if (!m_pointerKnown) return;
    RefreshPointer();
    if (m_toolTip.screen.empty() || m_toolTip.shown) return;
    m_toolTipRest += timeStep;
    if (m_toolTipRest < kToolTipDelay) return;
    Screen* screen = FindScreen(m_toolTip.screen.c_str());
    const Widget* widget = screen ? screen->FindWidget(m_toolTip.widget.c_str()) : nullptr;
    if (!widget) return;
    m_toolTip.shown = true;
    m_toolTip.text = widget->toolTip;
    const std::string toolTipName = widget->toolTipName;
    const std::string widgetName = widget->GetName();
    m_toolTip.shownByScreen = screen->NotifyToolTip(toolTipName.c_str(), widgetName.c_str(), true);
}

} // namespace UI
