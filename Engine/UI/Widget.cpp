/*
 * Keeps a screen's controls and gives the program access to them: each Widget holds the state and
 * the handlers, and proxies such as Button or EditText read and change it by pointer. Bind asks
 * the screen for a widget by name and the proxy's kind, then attaches the proxy; until that
 * succeeds, getters answer a default and setters do nothing. Handlers are stored in the widget
 * under the proxy that added them, so Unbind can take them all away through Detach. The Fire
 * methods hand over the life token, which the widget expires first when it goes. User actions
 * (PickRow, ToggleCheck, PickRadio) run handlers, while the matching proxy setters only change the
 * state.
 */
#include "Engine/UI/Widget.h"

#include "Engine/Debug/Debug.h"
#include "Engine/UI/ScreenManager.h"
#include "Engine/UI/SwfWidget.h"

#include <algorithm>
#include <cmath>

namespace UI {

namespace {

// Groups nest a few levels deep; the walk up stops here whatever the data
// says, so a loop made behind BindChild's back cannot hang it.
constexpr int kMaxGroupDepth = 64;

float ClampUnit(float value)
{
    // Written as a negated comparison because NaN fails every comparison: a plain value < 0.0f
    // would let it through to the integer cast in UnitToByte, which is undefined for NaN.
    if (!(value >= 0.0f)) return 0.0f; // NaN too
    return value > 1.0f ? 1.0f : value;
}

uint32_t UnitToByte(float value)
{
    // Adding 0.5 before the cast rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128, and 1.0
    // gives 255.5, cut to 255, so the result cannot spill into a neighbouring channel of ToARGB.
    return static_cast<uint32_t>(ClampUnit(value) * 255.0f + 0.5f);
}

// Guards the per-slot arrays of a widget (textures, textureColours, fills) against an index given
// by a caller; negative values fail as well.
bool SlotInRange(int32_t slot)
{
    return slot >= 0 && slot < kTextureSlots;
}

// Null when any link is missing: no widget, a widget without a screen, or a screen without a
// manager. Callers need to test only the result.
ScreenManager* ManagerOf(const Widget* widget)
{
    return widget && widget->GetScreen() ? widget->GetScreen()->GetManager() : nullptr;
}

} // namespace

uint32_t TextureColour::ToARGB() const
{
    // Alpha goes in the top byte, then red, green and blue: a = 1, r = 1, g = 0.5, b = 0 gives
    // 0xFFFF8000. Components outside 0 to 1 are clamped on the way.
    return (UnitToByte(a) << 24) | (UnitToByte(r) << 16) | (UnitToByte(g) << 8) | UnitToByte(b);
}

TextureColour TextureColour::FromARGB(uint32_t argb)
{
    auto part = [argb](int shift) { return static_cast<float>((argb >> shift) & 0xFFu) / 255.0f; };
    // The fields run r, g, b, a while the packed value starts with alpha, so the shift of 24 comes
    // last. 0x80FF0000 gives r = 1, g = b = 0 and a = 128/255, about 0.502, which ToARGB rounds
    // back to 0x80.
    return {part(16), part(8), part(0), part(24)};
}

// ---------------------------------------------------------------- Widget

Widget::Widget(std::string name, WidgetKind kind) : m_name(std::move(name)), m_kind(kind)
{
    // Only the Flash kind has a movie; for other kinds m_swf stays null and must be tested. The
    // movie watches the same life token, so its handlers stop with the widget's.
    if (kind == WidgetKind::Swf) m_swf = std::make_unique<SwfMovie>(m_life);
}

Widget::~Widget()
{
    ReleaseProxies();
}

// Running this again is harmless: the token is already gone and the list is empty, so the
// destructor may follow an earlier call.
void Widget::ReleaseProxies()
{
    // The token goes first, so that a Fire still running further up the stack sees that the widget
    // is gone and stops.
    m_life.reset();
    // Proxies still bound must not keep a pointer to us.
    std::vector<WidgetProxy*> proxies;
    // The list is taken out of the member before the walk, so the loop does not depend on
    // m_proxies. Each proxy only forgets its pointer here, and its later Unbind then returns at
    // once instead of calling Detach on a dead widget.
    proxies.swap(m_proxies);
    for (WidgetProxy* proxy : proxies) proxy->OnWidgetDestroyed();
}

namespace {

// The widget and its groups, nearest first, until the first missing group.
template <class Test>
bool AllUp(const Widget* widget, Test test)
{
    // Only a failed test gives false. Running out of groups, a group name that no widget has, or
    // the depth limit all end the walk with true.
    for (int depth = 0; widget && depth < kMaxGroupDepth; ++depth) {
        if (!test(*widget)) return false;
        const Screen* screen = widget->GetScreen();
        if (widget->parentName.empty() || !screen) break;
        // A group is held by name and looked up on every walk, so no pointer can be left dangling
        // when a group goes.
        widget = screen->FindWidget(widget->parentName.c_str());
    }
    return true;
}

} // namespace

// Differs from the widget's own visible flag: a visible button in a hidden group is not shown.
bool Widget::IsShown() const
{
    return AllUp(this, [](const Widget& w) { return w.visible; });
}

// Each group must be both visible and enabled, so disabling a group disables everything within it
// without touching the members' own flags.
bool Widget::IsUsable() const
{
    return AllUp(this, [](const Widget& w) { return w.visible && w.enabled; });
}

bool Widget::CanJoin(const Widget* group) const
{
    // Walks up from the group and fails on meeting this widget, the group itself included, which
    // keeps parent names free of loops. If B is in A, then A cannot join B: the walk from B
    // reaches A.
    return AllUp(group, [this](const Widget& w) { return &w != this; });
}

void Widget::AddClicked(const WidgetProxy* owner, ClickedCallback callback)
{
    // The owner is the key under which Detach later drops the handler; the other Add methods use
    // it the same way.
    m_clicked.Add(owner, std::move(callback));
}

void Widget::FireClicked()
{
    // A handler may destroy this widget, so nothing of it may be touched after a Fire returns. For
    // that reason the methods here change their state first and fire last.
    m_clicked.Fire(m_life, m_name);
}

void Widget::AddUpdate(const WidgetProxy* owner, UpdateCallback callback)
{
    m_update.Add(owner, std::move(callback));
}

void Widget::FireUpdate(float timeStep)
{
    m_update.Fire(m_life, timeStep);
}

void Widget::AddEditComplete(const WidgetProxy* owner, EditCompleteCallback callback)
{
    m_editComplete.Add(owner, std::move(callback));
}

void Widget::FireEditComplete(bool cancelled)
{
    // Capture ends before the handlers run, so they see IsCapturing as false and may start a new
    // capture that is not undone afterwards.
    capturing = false;
    m_editComplete.Fire(m_life, cancelled, text);
}

void Widget::AddVisibleChanged(const WidgetProxy* owner, VisibleChangedCallback callback)
{
    m_visibleChanged.Add(owner, std::move(callback));
}

void Widget::AddSelChanged(const WidgetProxy* owner, SelChangedCallback callback)
{
    m_selChanged.Add(owner, std::move(callback));
}

void Widget::FireSelChanged(int32_t index)
{
    m_selChanged.Fire(m_life, index);
}

void Widget::AddRectChanged(const WidgetProxy* owner, RectChangedCallback callback)
{
    m_rectChanged.Add(owner, std::move(callback));
}

void Widget::AddItemActivated(const WidgetProxy* owner, ItemActivatedCallback callback)
{
    m_itemActivated.Add(owner, std::move(callback));
}

void Widget::FireItemActivated(int32_t index)
{
    m_itemActivated.Fire(m_life, index);
}

void Widget::AddCheckClicked(const WidgetProxy* owner, CheckClickedCallback callback)
{
    m_checkClicked.Add(owner, std::move(callback));
}

void Widget::AddRadioClicked(const WidgetProxy* owner, RadioClickedCallback callback)
{
    m_radioClicked.Add(owner, std::move(callback));
}

void Widget::AddRepeat(const WidgetProxy* owner, ClickedCallback callback)
{
    m_repeat.Add(owner, std::move(callback));
}

void Widget::FireRepeat()
{
    m_repeat.Fire(m_life, m_name);
}

void Widget::AddEditChanged(const WidgetProxy* owner, EditChangedCallback callback)
{
    m_editChanged.Add(owner, std::move(callback));
}

void Widget::FireEditChanged(bool byUser)
{
    m_editChanged.Fire(m_life, text, byUser);
}

void Widget::AddEditTabbed(const WidgetProxy* owner, EditEventCallback callback)
{
    m_editTabbed.Add(owner, std::move(callback));
}

void Widget::FireEditTabbed()
{
    m_editTabbed.Fire(m_life);
}

void Widget::AddEditBeginCapture(const WidgetProxy* owner, EditEventCallback callback)
{
    m_editBeginCapture.Add(owner, std::move(callback));
}

void Widget::BeginCapture()
{
    // A box that is already capturing does not announce it again.
    if (capturing) return;
    // Set before firing, so a handler that calls StartCapturing itself returns at the test above
    // instead of recursing.
    capturing = true;
    m_editBeginCapture.Fire(m_life);
}

void Widget::ToggleCheck()
{
    // Flipped first, so the handlers receive the new state.
    checked = !checked;
    m_checkClicked.Fire(m_life, m_name, checked);
}

// The index is the button's place among the radio buttons of its own group, in screen order. With
// A (group 1), B (group 2), C (group 1), A and B are 0 and C is 1. Other kinds, and a widget
// without a screen, give -1.
int32_t Widget::GetRadioIndex() const
{
    if (m_kind != WidgetKind::RadioButton || !m_screen) return -1;
    int32_t index = 0;
    for (const Widget* other : m_screen->GetWidgetsInOrder()) {
        // Tested before counting, so the button does not count itself.
        if (other == this) return index;
        if (other->m_kind == WidgetKind::RadioButton && other->radioGroup == radioGroup) ++index;
    }
    return -1;
}

namespace {

// Leaves this button the only checked one of its group and runs no handlers; a user's pick and
// RadioButton::SetChecked share it. Buttons with an empty group name compare equal and so form one
// group of their own.
void CheckRadio(Widget& button)
{
    if (Screen* screen = button.GetScreen()) {
        for (Widget* other : screen->GetWidgetsInOrder()) {
            if (other != &button && other->GetKind() == WidgetKind::RadioButton &&
                other->radioGroup == button.radioGroup)
                other->checked = false;
        }
    }
    // Done even without a screen, where there are no other buttons to clear.
    button.checked = true;
}

} // namespace

void Widget::PickRadio()
{
    CheckRadio(*this);
    // Fires on every pick, even of a button that was already checked. The others are cleared by
    // now, so a handler that looks at the group finds it consistent.
    m_radioClicked.Fire(m_life, m_name, GetRadioIndex(), true);
}

// The result says whether the row may be picked, not whether the selection changed.
bool Widget::PickRow(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= items.size()) return false;
    // Disabled rows are refused here only; TextListBox::SelectItem still accepts them.
    if (items[static_cast<size_t>(index)].disabled) return false;
    // Picking the selected row again succeeds without running the selection handlers.
    if (selected == index) return true;
    selected = index;
    FireSelChanged(index);
    return true;
}

void Widget::SetVisibleFlag(bool shown)
{
    // Stands before the equality test, so capture also ends for a box that was hidden already. The
    // edit-complete handlers are not run.
    if (!shown) capturing = false; // a hidden box gives the keyboard back
    if (visible == shown) return;
    // Stored before firing, so a handler that sets the same visibility again ends at the equality
    // test and does not loop.
    visible = shown;
    m_visibleChanged.Fire(m_life, shown);
}

void Widget::SetRectangle(const Rect2f& r)
{
    // Set before the equality test: giving a widget the rectangle it already has still marks it as
    // placed, though no handler runs.
    placed = true;
    if (rect == r) return;
    rect = r;
    m_rectChanged.Fire(m_life, r);
}

void Widget::Attach(WidgetProxy* proxy)
{
    // Each proxy is listed once however often it attaches. The pointers are not owned; a proxy
    // must detach before it dies, which its destructor does through Unbind.
    if (std::find(m_proxies.begin(), m_proxies.end(), proxy) == m_proxies.end()) m_proxies.push_back(proxy);
}

void Widget::SetRender(const WidgetProxy* owner, RenderCallback callback)
{
    // There is one render handler per widget, not a list: a later caller replaces the earlier one
    // and becomes its owner. Input, mouse enter and mouse exit work the same way.
    m_render = {owner, std::move(callback)};
}

void Widget::FireRender()
{
    // A hidden group also stops the drawing of its members, since IsShown walks the groups.
    if (!IsShown() || !m_render.second) return;
    // The handler may unbind its proxy (which drops the handler): it runs
    // from a copy.
    const RenderCallback render = m_render.second;
    render();
}

void Widget::SetInput(const WidgetProxy* owner, InputCallback callback)
{
    m_input = {owner, std::move(callback)};
}

bool Widget::FireInput(const Plat::InputEvent& event)
{
    // Without a handler the answer is false, the same as from a handler that returns false.
    if (!m_input.second) return false;
    // Copied for the same reason as in FireRender: the handler may unbind its proxy, which would
    // destroy the function while it runs. The mouse handlers below do likewise.
    const InputCallback input = m_input.second;
    return input(event);
}

void Widget::SetMouseEnter(const WidgetProxy* owner, MouseCallback callback)
{
    m_mouseEnter = {owner, std::move(callback)};
}

void Widget::SetMouseExit(const WidgetProxy* owner, MouseCallback callback)
{
    m_mouseExit = {owner, std::move(callback)};
}

void Widget::FireMouseEnter()
{
    if (!m_mouseEnter.second) return;
    const MouseCallback enter = m_mouseEnter.second;
    enter();
}

void Widget::FireMouseExit()
{
    if (!m_mouseExit.second) return;
    const MouseCallback leave = m_mouseExit.second;
    leave();
}

// Every handler store of the widget must be cleared here. One left out would keep a handler that
// calls into a proxy already gone, so a new list in Widget needs its line here too.
void Widget::Detach(WidgetProxy* proxy)
{
    std::erase(m_proxies, proxy);
    for (auto* single : {&m_mouseEnter, &m_mouseExit}) {
        // The owner is compared first because another proxy may have taken the slot since; its
        // handler must stay.
        if (single->first == proxy) *single = {nullptr, nullptr};
    }
    if (m_render.first == proxy) m_render = {nullptr, nullptr};
    if (m_input.first == proxy) m_input = {nullptr, nullptr};
    // Null for every kind but the Flash widget.
    if (m_swf) m_swf->Drop(proxy);
    m_clicked.Drop(proxy);
    m_update.Drop(proxy);
    m_editComplete.Drop(proxy);
    m_visibleChanged.Drop(proxy);
    m_rectChanged.Drop(proxy);
    m_selChanged.Drop(proxy);
    m_itemActivated.Drop(proxy);
    m_checkClicked.Drop(proxy);
    m_radioClicked.Drop(proxy);
    m_repeat.Drop(proxy);
    m_editChanged.Drop(proxy);
    m_editTabbed.Drop(proxy);
    m_editBeginCapture.Drop(proxy);
}

// Writes the fields directly, so no visibility or text handler runs while a layout is applied. The
// rectangle is not touched here.
void ApplyLayout(Widget& widget, const WidgetLayout& layout)
{
    widget.visible = layout.visible;
    widget.enabled = layout.enabled;
    widget.text = layout.text;
    // A limit of 0 means no limit. With a limit of 4, "hello" is cut to "hell".
    if (layout.maxCharacters != 0 && widget.text.size() > layout.maxCharacters)
        widget.text.resize(layout.maxCharacters);
    // Taken after the cut, so the caret stands behind the last character that was kept.
    widget.caret = widget.text.size();
    widget.fontName = layout.font;
    widget.textAlignH = layout.alignH;
    widget.textAlignV = layout.alignV;
    widget.textColour = layout.colour;
    widget.fills[kTextureNormal] = layout.fill;
    // Only the first three slots come from the layout; textures in further slots keep what they
    // had.
    for (int32_t slot = 0; slot < 3; ++slot) widget.textures[slot] = layout.textures[slot];
    widget.toolTip = layout.toolTip;
    widget.maxCharacters = layout.maxCharacters;
    widget.password = layout.password;
    widget.radioGroup = layout.radioGroup;
    widget.rowTemplates = layout.rows;
    widget.bandIds = layout.bands;
    // Kept at the same length as bandIds, since entry n is the fill of band n. Each band starts
    // with 0 until ArtLabel::SetRectangleFill gives it a colour.
    widget.bandFills.assign(layout.bands.size(), 0u);
    // A height outside the range, or NaN, leaves the widget's present row height.
    if (layout.rowHeight > 0.0f && layout.rowHeight <= 1.0f) widget.rowHeight = layout.rowHeight;
}

// ----------------------------------------------------------- WidgetProxy

WidgetProxy::WidgetProxy(Screen* screen, const char* widgetName)
{
    // While this constructor runs, GetKind resolves to the base class's version even for a derived
    // object. The derived proxies below therefore start from the default constructor and call Bind
    // in their own bodies.
    Bind(screen, widgetName);
}

WidgetProxy::~WidgetProxy()
{
    // Without this the widget would keep a pointer to a dead proxy and handlers that belong to it.
    Unbind();
}

bool WidgetProxy::Bind(Screen* screen, const char* widgetName)
{
    // The old widget is let go before anything is checked, so a failed Bind leaves the proxy
    // unbound rather than on its former widget.
    Unbind();
    if (!screen || !widgetName || !*widgetName) {
        dbTracef("UI -- Cannot bind widget '%s': no screen or name", widgetName ? widgetName : "");
        return false;
    }
    Widget* widget = screen->CreateWidget(widgetName, GetKind());
    if (!widget) {
        dbTracef("UI -- Widget '%s' of screen '%s' is of another kind", widgetName, screen->GetName().c_str());
        return false;
    }
    m_widget = widget;
    m_widget->Attach(this);
    // Called once the pointer is set and the widget knows the proxy, so it finds the proxy fully
    // bound.
    HookAdaptors();
    return true;
}

void WidgetProxy::Unbind()
{
    // Covers a proxy that was never bound, one unbound earlier and one whose widget has died.
    if (!m_widget) return;
    // Kept locally because the lock code below still needs the widget after the member is cleared.
    Widget* widget = m_widget;
    // Handlers first: letting go of a lock moves the pointer on, which runs
    // enter and exit handlers, and ours must not run while we go.
    widget->Detach(this);
    // Cleared before the locks are released, so a handler run by that release finds this proxy
    // already unbound.
    m_widget = nullptr;
    // The widget's handlers went with us: it cannot keep a lock it has no
    // handler for.
    if (ScreenManager* manager = ManagerOf(widget); manager && widget->GetKind() == WidgetKind::Custom) {
        manager->ClearLock(ScreenManager::Lock::Mouse, widget);
        manager->ClearLock(ScreenManager::Lock::Keyboard, widget);
    }
}

void WidgetProxy::OnWidgetDestroyed()
{
    // No Detach here: the widget is going and has already emptied its proxy list.
    m_widget = nullptr;
}

std::string WidgetProxy::GetWidgetName() const
{
    return m_widget ? m_widget->GetName() : std::string();
}

void WidgetProxy::SetVisible(bool visible)
{
    // Goes through the widget so that a real change runs the visibility handlers and hiding ends
    // capture. SetEnabled just writes its flag.
    if (m_widget) m_widget->SetVisibleFlag(visible);
}

bool WidgetProxy::GetVisible() const
{
    // This is the widget's own flag; Widget::IsShown also takes the groups into account.
    return m_widget && m_widget->visible;
}

void WidgetProxy::SetEnabled(bool enabled)
{
    if (m_widget) m_widget->enabled = enabled;
}

bool WidgetProxy::GetEnabled() const
{
    return m_widget && m_widget->enabled;
}

void WidgetProxy::SetToolTip(const char* name, const std::u16string& text)
{
    if (!m_widget) return;
    m_widget->toolTipName = name ? name : "";
    m_widget->toolTip = text;
}

std::u16string WidgetProxy::GetToolTip() const
{
    return m_widget ? m_widget->toolTip : std::u16string();
}

void WidgetProxy::SetCustomData(int32_t value)
{
    if (m_widget) m_widget->customData = value;
}

int32_t WidgetProxy::GetCustomData() const
{
    return m_widget ? m_widget->customData : 0;
}

void WidgetProxy::SetText(const std::u16string& text)
{
    if (!m_widget) return;
    const size_t limit = m_widget->maxCharacters;
    // Keeps the text within the limit set by the layout or by SetMaxCharacters, where 0 means
    // none. The edit-changed handlers are not run for a text set by the program.
    m_widget->text = limit != 0 && text.size() > limit ? text.substr(0, limit) : text;
    m_widget->caret = m_widget->text.size();
}

void WidgetProxy::SetTextMultiline(bool multiline)
{
    if (m_widget) m_widget->multiline = multiline;
}

bool WidgetProxy::GetTextMultiline() const
{
    return m_widget && m_widget->multiline;
}

std::u16string WidgetProxy::GetText() const
{
    return m_widget ? m_widget->text : std::u16string();
}

// False means the proxy is unbound and the callback was discarded; it is not kept for a later
// Bind. The other Bind methods for handlers follow the same rule.
bool WidgetProxy::BindUpdate(Widget::UpdateCallback callback)
{
    if (!m_widget) return false;
    m_widget->AddUpdate(this, std::move(callback));
    return true;
}

bool WidgetProxy::BindVisibleChanged(Widget::VisibleChangedCallback callback)
{
    if (!m_widget) return false;
    m_widget->AddVisibleChanged(this, std::move(callback));
    return true;
}

bool WidgetProxy::BindRectChanged(Widget::RectChangedCallback callback)
{
    if (!m_widget) return false;
    m_widget->AddRectChanged(this, std::move(callback));
    return true;
}

Rect2f WidgetProxy::GetRect() const
{
    // The fields run left, right, top, bottom, so an unbound proxy answers the full unit area.
    return m_widget ? m_widget->rect : Rect2f{0.0f, 1.0f, 0.0f, 1.0f};
}

void WidgetProxy::SetRect(const Rect2f& rect)
{
    if (m_widget) m_widget->SetRectangle(rect);
}

Point2f WidgetProxy::GetPosition() const
{
    const Rect2f r = GetRect();
    return {r.left, r.top};
}

void WidgetProxy::SetPosition(const Point2f& position)
{
    if (!m_widget) return;
    const Rect2f r = m_widget->rect;
    // The size is kept and nothing is clamped: a widget from x = 0.2 to 0.5 moved to x = 0.6 ends
    // at 0.9. Going through SetRect marks it as placed and runs the rectangle handlers on a
    // change.
    SetRect({position.x, position.x + (r.right - r.left), position.y, position.y + (r.bottom - r.top)});
}

Point2f WidgetProxy::ConvertToWidgetCoords(const Point2f& screenPoint) const
{
    const Rect2f r = GetRect();
    const float width = r.right - r.left;
    const float height = r.bottom - r.top;
    // A rectangle without width or height gives 0 on that axis instead of a division by zero.
    return {width != 0.0f ? (screenPoint.x - r.left) / width : 0.0f,
            height != 0.0f ? (screenPoint.y - r.top) / height : 0.0f};
}

void WidgetProxy::SetTexture(const char* name, int32_t slot)
{
    if (!m_widget || !SlotInRange(slot)) return;
    // A null name clears the slot.
    m_widget->textures[slot] = name ? name : "";
}

std::string WidgetProxy::GetTexture(int32_t slot) const
{
    return m_widget && SlotInRange(slot) ? m_widget->textures[slot] : std::string();
}

void WidgetProxy::SetTextureColour(float r, float g, float b, float a, int32_t slot)
{
    if (!m_widget || !SlotInRange(slot)) return;
    m_widget->textureColours[slot] = {r, g, b, a};
    // Records that the overlay colour was given on purpose, which the colour value alone could not
    // tell from its default. The ARGB overload must do the same.
    if (slot == kTextureOverlay) m_widget->overlayColourSet = true;
}

void WidgetProxy::SetTextureColour(uint32_t argb, int32_t slot)
{
    if (!m_widget || !SlotInRange(slot)) return;
    m_widget->textureColours[slot] = TextureColour::FromARGB(argb);
    if (slot == kTextureOverlay) m_widget->overlayColourSet = true;
}

TextureColour WidgetProxy::GetTextureColour(int32_t slot) const
{
    return m_widget && SlotInRange(slot) ? m_widget->textureColours[slot] : TextureColour{};
}

// ---------------------------------------------------------------- Button

// The base constructor cannot bind: our kind is not known to it yet.
Button::Button(Screen* screen, const char* widgetName)
{
    Bind(screen, widgetName);
}

bool Button::BindButtonClicked(ClickedCallback callback)
{
    Widget* widget = GetWidget();
    if (!widget) return false;
    widget->AddClicked(this, std::move(callback));
    return true;
}

bool Button::BindButtonRepeat(ClickedCallback callback)
{
    Widget* widget = GetWidget();
    if (!widget) return false;
    widget->AddRepeat(this, std::move(callback));
    return true;
}

// ----------------------------------------------------------- TextListBox

namespace {

// The pointer holds only until the rows change: adding, deleting or sorting may move or destroy
// the row behind it.
ListItem* ItemAt(Widget* widget, int32_t index)
{
    if (!widget || index < 0 || static_cast<size_t>(index) >= widget->items.size()) return nullptr;
    return &widget->items[static_cast<size_t>(index)];
}

// Sorts the rows stably by `less` on whole rows, keeping the selection on
// its row. Returns the old index of each new row.
template <class Less>
std::vector<size_t> SortRows(Widget& widget, Less less)
{
    // Row numbers are sorted instead of the rows, so each row's old index is still known when the
    // selection is carried over. Rows "c", "a", "b" with row 0 selected give the order 1, 2, 0,
    // and the selection becomes 2.
    std::vector<size_t> order(widget.items.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // The comparison reads rows by their old index, so no row may move before this is finished.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return less(widget.items[a], widget.items[b]); });
    std::vector<ListItem> sorted;
    sorted.reserve(order.size());
    // Stays like this when nothing was selected, as no old index then matches.
    int32_t selected = TextListBox::LBI_Null;
    for (size_t i = 0; i < order.size(); ++i) {
        sorted.push_back(std::move(widget.items[order[i]]));
        if (static_cast<int32_t>(order[i]) == widget.selected) selected = static_cast<int32_t>(i);
    }
    widget.items = std::move(sorted);
    widget.selected = selected;
    return order;
}

bool ValidRowHeight(float height)
{
    return height > 0.0f && height <= 1.0f; // NaN fails both
}

} // namespace

TextListBox::TextListBox(Screen* screen, const char* widgetName)
{
    Bind(screen, widgetName);
}

int32_t TextListBox::AddItem(const char* name, const std::u16string& text, int32_t data, bool final)
{
    (void) final;
    Widget* widget = GetWidget();
    if (!widget) return LBI_Null;
    ListItem item;
    item.name = name ? name : "";
    item.text = text;
    item.data = data;
    widget->items.push_back(std::move(item));
    // New rows go to the end, so existing indices and the selection stay valid. Names need not be
    // unique; FindItem returns the first match.
    return static_cast<int32_t>(widget->items.size() - 1);
}

bool TextListBox::DeleteItem(int32_t index)
{
    Widget* widget = GetWidget();
    if (!widget || index < 0 || static_cast<size_t>(index) >= widget->items.size()) return false;
    widget->items.erase(widget->items.begin() + index);
    // The selection stays on its row: it moves up with the rows behind.
    if (widget->selected == index) {
        // The selected row itself is gone; no neighbour takes its place, and no selection handler
        // runs.
        widget->selected = LBI_Null;
    } else if (widget->selected > index) {
        // With row 3 selected, deleting row 1 makes it row 2.
        --widget->selected;
    }
    return true;
}

void TextListBox::DeleteAllItems()
{
    if (Widget* widget = GetWidget()) {
        widget->items.clear();
        widget->selected = LBI_Null;
    }
}

int32_t TextListBox::GetSelectedIndex() const
{
    const Widget* widget = GetWidget();
    return widget ? widget->selected : LBI_Null;
}

bool TextListBox::SelectItem(int32_t index)
{
    Widget* widget = GetWidget();
    if (!widget) return false;
    // LBI_Null is let through as the way to clear the selection. Other values must name an
    // existing row, or the selection stays as it was.
    if (index != LBI_Null && (index < 0 || static_cast<size_t>(index) >= widget->items.size())) return false;
    widget->selected = index;
    return true;
}

bool TextListBox::BindListBoxSelChanged(Widget::SelChangedCallback callback)
{
    Widget* widget = GetWidget();
    if (!widget) return false;
    widget->AddSelChanged(this, std::move(callback));
    return true;
}

bool TextListBox::BindListBoxItemActivated(Widget::ItemActivatedCallback callback)
{
    Widget* widget = GetWidget();
    if (!widget) return false;
    widget->AddItemActivated(this, std::move(callback));
    return true;
}

std::string TextListBox::GetItemName(int32_t index) const
{
    const ListItem* item = ItemAt(GetWidget(), index);
    return item ? item->name : std::string();
}

int32_t TextListBox::FindItem(const char* name) const
{
    const Widget* widget = GetWidget();
    if (!widget || !name) return LBI_Null;
    for (size_t i = 0; i < widget->items.size(); ++i) {
        if (widget->items[i].name == name) return static_cast<int32_t>(i);
    }
    return LBI_Null;
}

int32_t TextListBox::FindItemText(const std::u16string& text) const
{
    const Widget* widget = GetWidget();
    if (!widget) return LBI_Null;
    for (size_t i = 0; i < widget->items.size(); ++i) {
        if (widget->items[i].text == text) return static_cast<int32_t>(i);
    }
    return LBI_Null;
}

void TextListBox::SortItems()
{
    if (Widget* widget = GetWidget()) {
        // Compares char16_t values, not words by a language's rules: "Z" sorts before "a". Rows
        // with equal texts keep their order.
        SortRows(*widget, [](const ListItem& a, const ListItem& b) { return a.text < b.text; });
    }
}

void TextListBox::SortItemsByData(const std::function<bool(int32_t a, int32_t b)>& less)
{
    Widget* widget = GetWidget();
    // An empty function is refused here because calling it would throw.
    if (!widget || !less) return;
    // The caller's function must be a strict ordering, answering false for equal values, as
    // std::stable_sort requires. It sees only the data, so rows with equal data keep their order.
    SortRows(*widget, [&](const ListItem& a, const ListItem& b) { return less(a.data, b.data); });
}

void TextListBox::SetItemDisabled(int32_t index, bool disabled)
{
    // Disabling the selected row does not deselect it; it only stops later picks through PickRow.
    if (ListItem* item = ItemAt(GetWidget(), index)) item->disabled = disabled;
}

bool TextListBox::GetItemDisabled(int32_t index) const
{
    const ListItem* item = ItemAt(GetWidget(), index);
    return item && item->disabled;
}

void TextListBox::SetItemTextColour(int32_t index, uint32_t argb)
{
    if (ListItem* item = ItemAt(GetWidget(), index)) item->textColour = argb;
}

uint32_t TextListBox::GetItemTextColour(int32_t index) const
{
    const ListItem* item = ItemAt(GetWidget(), index);
    return item ? item->textColour : 0u;
}

void TextListBox::SetItemToolTip(int32_t index, const std::u16string& text)
{
    if (ListItem* item = ItemAt(GetWidget(), index)) item->toolTip = text;
}

std::u16string TextListBox::GetItemToolTip(int32_t index) const
{
    const ListItem* item = ItemAt(GetWidget(), index);
    return item ? item->toolTip : std::u16string();
}

void TextListBox::SetRowHeight(float height)
{
    // An invalid height is ignored and the old one stays.
    if (Widget* widget = GetWidget(); widget && ValidRowHeight(height)) widget->rowHeight = height;
}

TextComboBox::TextComboBox(Screen* screen, const char* widgetName)
{
    Bind(screen, widgetName);
}

bool TextComboBox::IsDropDownOpen() const
{
    const Widget* widget = GetWidget();
    return widget && widget->dropOpen;
}

// ------------------------------------------------------ Check and radio

CheckButton::CheckButton(Screen* screen, const char* widgetName)
{
    Bind(screen, widgetName);
}

bool CheckButton::GetChecked() const
{
    const Widget* widget = GetWidget();
    return widget && widget->checked;
}

void CheckButton::SetChecked(bool checked)
{
    // Runs no handlers, unlike Widget::ToggleCheck, so a screen can set the box from inside its
    // own click handler without looping.
    if (Widget* widget = GetWidget()) widget->checked = checked;
}

bool CheckButton::BindCheckButtonClicked(CheckClickedCallback callback)
{
    Widget* widget = GetWidget();
    if (!widget) return false;
    widget->AddCheckClicked(this, std::move(callback));
    return true;
}

RadioButton::RadioButton(Screen* screen, const char* widgetName)
{
    Bind(screen, widgetName);
}

bool RadioButton::GetChecked() const
{
    const Widget* widget = GetWidget();
    return widget && widget->checked;
}

void RadioButton::SetChecked(bool checked)
{
    Widget* widget = GetWidget();
    if (!widget) return;
    if (checked) {
        // Checking one button clears the rest of its group, but the clicked handlers do not run.
        CheckRadio(*widget);
    } else {
        // Touches this button alone, so a group may be left with none checked.
        widget->checked = false;
    }
}

void RadioButton::SetRadioGroup(const char* group)
{
    if (Widget* widget = GetWidget()) widget->radioGroup = group ? group : "";
}

std::string RadioButton::GetRadioGroup() const
{
    const Widget* widget = GetWidget();
    return widget ? widget->radioGroup : std::string();
}

int32_t RadioButton::GetRadioIndex() const
{
    const Widget* widget = GetWidget();
    return widget ? widget->GetRadioIndex() : -1;
}

bool RadioButton::BindRadioButtonClicked(RadioClickedCallback callback)
{
    Widget* widget = GetWidget();
    if (!widget) return false;
    widget->AddRadioClicked(this, std::move(callback));
    return true;
}

// ------------------------------------------------------------ ProgressBar

ProgressBar::ProgressBar(Screen* screen, const char* widgetName)
{
    Bind(screen, widgetName);
}

void ProgressBar::SetValue(float value)
{
    // The stored progress stays within 0 to 1: 1.5 becomes 1 and NaN becomes 0.
    if (Widget* widget = GetWidget()) widget->progress = ClampUnit(value);
}

float ProgressBar::GetValue() const
{
    const Widget* widget = GetWidget();
    return widget ? widget->progress : 0.0f;
}

int32_t TextListBox::GetItemCount() const
{
    const Widget* widget = GetWidget();
    return widget ? static_cast<int32_t>(widget->items.size()) : 0;
}

int32_t TextListBox::GetItemData(int32_t index) const
{
    const Widget* widget = GetWidget();
    // The same value comes back for an unbound proxy and for an index out of range.
    if (!widget || index < 0 || static_cast<size_t>(index) >= widget->items.size()) return NULLITEMDATA;
    return widget->items[static_cast<size_t>(index)].data;
}

std::u16string TextListBox::GetItemText(int32_t index) const
{
    const Widget* widget = GetWidget();
    if (!widget || index < 0 || static_cast<size_t>(index) >= widget->items.size()) return {};
    return widget->items[static_cast<size_t>(index)].text;
}

// -------------------------------------------------------------- EditText

EditText::EditText(Screen* screen, const char* widgetName)
{
    Bind(screen, widgetName);
}

void EditText::StartCapturing()
{
    if (Widget* widget = GetWidget()) widget->BeginCapture();
}

size_t EditText::GetCaretPos() const
{
    const Widget* widget = GetWidget();
    // Limited again on reading, so the answer is a valid position even if the text became shorter
    // than the stored caret.
    return widget ? std::min(widget->caret, widget->text.size()) : 0;
}

void EditText::SetCaretPos(size_t position)
{
    // A position past the end means the end: 10 in a text of 4 characters gives 4.
    if (Widget* widget = GetWidget()) widget->caret = std::min(position, widget->text.size());
}

bool EditText::BindEditTextChanged(Widget::EditChangedCallback callback)
{
    Widget* widget = GetWidget();
    if (!widget) return false;
    widget->AddEditChanged(this, std::move(callback));
    return true;
}

bool EditText::BindEditTextTabbed(Widget::EditEventCallback callback)
{
    Widget* widget = GetWidget();
    if (!widget) return false;
    widget->AddEditTabbed(this, std::move(callback));
    return true;
}

bool EditText::BindEditTextBeginCapture(Widget::EditEventCallback callback)
{
    Widget* widget = GetWidget();
    if (!widget) return false;
    widget->AddEditBeginCapture(this, std::move(callback));
    return true;
}

bool EditText::IsCapturing() const
{
    const Widget* widget = GetWidget();
    return widget && widget->capturing;
}

void EditText::SetMaxCharacters(size_t count)
{
    Widget* widget = GetWidget();
    if (!widget) return;
    widget->maxCharacters = count;
    // The present text is cut at once, without running the edit-changed handlers; 0 lifts the
    // limit and cuts nothing.
    if (count != 0 && widget->text.size() > count) widget->text.resize(count);
    // Unlike SetText, this moves the caret only if it no longer fits: with the text cut to 5, a
    // caret at 3 stays and one at 7 goes to 5.
    widget->caret = std::min(widget->caret, widget->text.size());
}

size_t EditText::GetMaxCharacters() const
{
    const Widget* widget = GetWidget();
    return widget ? widget->maxCharacters : 0;
}

bool EditText::BindEditTextComplete(EditCompleteCallback callback)
{
    Widget* widget = GetWidget();
    if (!widget) return false;
    widget->AddEditComplete(this, std::move(callback));
    return true;
}

// ---------------------------------------------------------- CustomWidget

CustomWidget::CustomWidget(Screen* screen, const char* widgetName)
{
    Bind(screen, widgetName);
}

bool CustomWidget::BindRender(RenderCallback callback)
{
    Widget* widget = GetWidget();
    if (!widget) return false;
    // Replaces a render handler that another proxy may have set on the same widget.
    widget->SetRender(this, std::move(callback));
    return true;
}

bool CustomWidget::BindInput(InputCallback callback)
{
    Widget* widget = GetWidget();
    if (!widget) return false;
    widget->SetInput(this, std::move(callback));
    return true;
}

bool CustomWidget::BindMouseEnter(MouseCallback callback)
{
    Widget* widget = GetWidget();
    if (!widget) return false;
    widget->SetMouseEnter(this, std::move(callback));
    return true;
}

bool CustomWidget::BindMouseExit(MouseCallback callback)
{
    Widget* widget = GetWidget();
    if (!widget) return false;
    widget->SetMouseExit(this, std::move(callback));
    return true;
}

bool CustomWidget::RequestMouseLock()
{
    ScreenManager* manager = ManagerOf(GetWidget());
    // False when the widget has no manager to hold the lock; otherwise the manager decides. Unbind
    // gives the lock back, so it cannot outlast the proxy's handlers.
    return manager && manager->SetLock(ScreenManager::Lock::Mouse, GetWidget());
}

void CustomWidget::ReleaseMouseLock()
{
    if (ScreenManager* manager = ManagerOf(GetWidget())) manager->ClearLock(ScreenManager::Lock::Mouse, GetWidget());
}

bool CustomWidget::HasMouseLock() const
{
    const ScreenManager* manager = ManagerOf(GetWidget());
    // The manager is tested first because an unbound proxy has a null widget, which would
    // otherwise compare equal to a lock that nobody holds.
    return manager && manager->GetLockHolder(ScreenManager::Lock::Mouse) == GetWidget();
}

bool CustomWidget::RequestKeyboardLock()
{
    ScreenManager* manager = ManagerOf(GetWidget());
    return manager && manager->SetLock(ScreenManager::Lock::Keyboard, GetWidget());
}

void CustomWidget::ReleaseKeyboardLock()
{
    if (ScreenManager* manager = ManagerOf(GetWidget())) {
        manager->ClearLock(ScreenManager::Lock::Keyboard, GetWidget());
    }
}

bool CustomWidget::HasKeyboardLock() const
{
    const ScreenManager* manager = ManagerOf(GetWidget());
    return manager && manager->GetLockHolder(ScreenManager::Lock::Keyboard) == GetWidget();
}

// ---------------------------------------------------------- GenericWidget

GenericWidget::GenericWidget(Screen* screen, const char* widgetName)
{
    Bind(screen, widgetName);
}

// Binds the child on the group's own screen and then makes it a member. Every failure leaves the
// child unbound, even if it was bound to another widget before.
bool GenericWidget::BindChild(WidgetProxy& child, const char* childName)
{
    Widget* group = GetWidget();
    if (!group || !group->GetScreen()) {
        dbTracef("UI -- BindChild '%s': the group is not bound", childName ? childName : "");
        child.Unbind();
        return false;
    }
    if (!child.Bind(group->GetScreen(), childName)) return false;
    Widget* widget = child.GetWidget();
    // Can be asked only now, because the child's widget is known only after its Bind. Refusing
    // here keeps a group from ending up inside itself.
    if (!widget->CanJoin(group)) {
        dbTracef("UI -- Widget '%s' cannot join group '%s': it holds the group", childName, group->GetName().c_str());
        child.Unbind();
        return false;
    }
    // A widget has a single parent name, so joining this group takes it out of an earlier one.
    widget->parentName = group->GetName();
    return true;
}

// -------------------------------------------------------------- TextLabel

TextLabel::TextLabel(Screen* screen, const char* widgetName)
{
    Bind(screen, widgetName);
}

void TextLabel::SetTextColour(uint32_t argb)
{
    if (Widget* widget = GetWidget()) widget->textColour = argb;
}

uint32_t TextLabel::GetTextColour() const
{
    const Widget* widget = GetWidget();
    // An unbound label answers opaque white.
    return widget ? widget->textColour : 0xFFFFFFFFu;
}

void TextLabel::SetFontName(const char* name)
{
    if (Widget* widget = GetWidget()) widget->fontName = name ? name : "";
}

std::string TextLabel::GetFontName() const
{
    const Widget* widget = GetWidget();
    return widget ? widget->fontName : std::string();
}

void TextLabel::SetDropShadow(bool dropShadow)
{
    if (Widget* widget = GetWidget()) widget->dropShadow = dropShadow;
}

bool TextLabel::GetDropShadow() const
{
    const Widget* widget = GetWidget();
    return widget && widget->dropShadow;
}

// --------------------------------------------------------------- ArtLabel

ArtLabel::ArtLabel(Screen* screen, const char* widgetName)
{
    Bind(screen, widgetName);
}

void ArtLabel::SetRectangleFill(uint32_t colour, int32_t index)
{
    Widget* widget = GetWidget();
    if (!widget) return;
    // The index has two meanings: a fill slot if it is in range, otherwise the id of a band. Slots
    // win, so a band can be reached only by an id outside the slot range.
    if (SlotInRange(index)) {
        widget->fills[index] = colour;
        return;
    }
    // Ids and fills are two lists matched by position, hence both bounds. With ids 100 and 200,
    // both outside the slots, index 200 sets the second fill. Every band with that id is coloured,
    // and an unknown id changes nothing.
    for (size_t band = 0; band < widget->bandIds.size() && band < widget->bandFills.size(); ++band) {
        if (widget->bandIds[band] == index) widget->bandFills[band] = colour;
    }
}

uint32_t ArtLabel::GetRectangleFill(int32_t index) const
{
    const Widget* widget = GetWidget();
    if (!widget) return 0u;
    if (SlotInRange(index)) return widget->fills[index];
    for (size_t band = 0; band < widget->bandIds.size() && band < widget->bandFills.size(); ++band) {
        // The first band with the id answers, which agrees with the setter since that colours them
        // all alike.
        if (widget->bandIds[band] == index) return widget->bandFills[band];
    }
    return 0u;
}

} // namespace UI
