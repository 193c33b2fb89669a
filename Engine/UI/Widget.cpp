#include "Engine/UI/Widget.h"

#include "Engine/Debug/Debug.h"
#include "Engine/UI/ScreenManager.h"

#include <algorithm>

namespace UI {

namespace {

// A handler may unbind proxies (or destroy them): walk a copy, and skip a
// handler whose proxy was unbound meanwhile.
template <class Callback, class... Args>
void FireHandlers(const std::vector<std::pair<const WidgetProxy*, Callback>>& live, const Args&... args)
{
    const auto handlers = live;
    for (const auto& entry : handlers) {
        const bool bound =
            std::any_of(live.begin(), live.end(), [&entry](const auto& e) { return e.first == entry.first; });
        if (bound && entry.second) entry.second(args...);
    }
}

} // namespace

// ---------------------------------------------------------------- Widget

Widget::Widget(std::string name, WidgetKind kind) : m_name(std::move(name)), m_kind(kind) {}

Widget::~Widget()
{
    // Proxies still bound must not keep a pointer to us.
    std::vector<WidgetProxy*> proxies;
    proxies.swap(m_proxies);
    for (WidgetProxy* proxy : proxies) proxy->OnWidgetDestroyed();
}

void Widget::AddClicked(const WidgetProxy* owner, ClickedCallback callback)
{
    m_clicked.emplace_back(owner, std::move(callback));
}

void Widget::FireClicked()
{
    // A handler may unbind proxies (or destroy them): walk a copy.
    const auto handlers = m_clicked;
    for (const auto& entry : handlers) {
        if (entry.second) entry.second(m_name);
    }
}

void Widget::AddUpdate(const WidgetProxy* owner, UpdateCallback callback)
{
    m_update.emplace_back(owner, std::move(callback));
}

void Widget::FireUpdate(float timeStep)
{
    FireHandlers(m_update, timeStep);
}

void Widget::AddEditComplete(const WidgetProxy* owner, EditCompleteCallback callback)
{
    m_editComplete.emplace_back(owner, std::move(callback));
}

void Widget::FireEditComplete(bool cancelled)
{
    capturing = false;
    const std::u16string typed = text; // a handler may change the text
    FireHandlers(m_editComplete, cancelled, typed);
}

void Widget::Attach(WidgetProxy* proxy)
{
    if (std::find(m_proxies.begin(), m_proxies.end(), proxy) == m_proxies.end()) m_proxies.push_back(proxy);
}

void Widget::SetRender(const WidgetProxy* owner, RenderCallback callback)
{
    m_renderOwner = owner;
    m_render = std::move(callback);
}

void Widget::FireRender()
{
    if (!visible || !m_render) return;
    // The handler may unbind its proxy (which drops the handler): it runs
    // from a copy.
    const RenderCallback render = m_render;
    render();
}

void Widget::Detach(WidgetProxy* proxy)
{
    std::erase(m_proxies, proxy);
    if (m_renderOwner == proxy) {
        m_renderOwner = nullptr;
        m_render = nullptr;
    }
    std::erase_if(m_clicked, [proxy](const auto& entry) { return entry.first == proxy; });
    std::erase_if(m_update, [proxy](const auto& entry) { return entry.first == proxy; });
    std::erase_if(m_editComplete, [proxy](const auto& entry) { return entry.first == proxy; });
}

// ----------------------------------------------------------- WidgetProxy

WidgetProxy::WidgetProxy(Screen* screen, const char* widgetName)
{
    Bind(screen, widgetName);
}

WidgetProxy::~WidgetProxy()
{
    Unbind();
}

bool WidgetProxy::Bind(Screen* screen, const char* widgetName)
{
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
    HookAdaptors();
    return true;
}

void WidgetProxy::Unbind()
{
    if (!m_widget) return;
    m_widget->Detach(this);
    m_widget = nullptr;
}

void WidgetProxy::OnWidgetDestroyed()
{
    m_widget = nullptr;
}

std::string WidgetProxy::GetWidgetName() const
{
    return m_widget ? m_widget->GetName() : std::string();
}

void WidgetProxy::SetVisible(bool visible)
{
    if (!m_widget) return;
    m_widget->visible = visible;
    if (!visible) m_widget->capturing = false; // a hidden box gives the keyboard back
}

bool WidgetProxy::GetVisible() const
{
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
    m_widget->text = limit != 0 && text.size() > limit ? text.substr(0, limit) : text;
}

std::u16string WidgetProxy::GetText() const
{
    return m_widget ? m_widget->text : std::u16string();
}

bool WidgetProxy::BindUpdate(Widget::UpdateCallback callback)
{
    if (!m_widget) return false;
    m_widget->AddUpdate(this, std::move(callback));
    return true;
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

// ----------------------------------------------------------- TextListBox

TextListBox::TextListBox(Screen* screen, const char* widgetName)
{
    Bind(screen, widgetName);
}

int32_t TextListBox::AddItem(const char* name, const std::u16string& text, int32_t data, bool final)
{
    (void) final;
    Widget* widget = GetWidget();
    if (!widget) return LBI_Null;
    widget->items.push_back(ListItem{name ? name : "", text, data});
    return static_cast<int32_t>(widget->items.size() - 1);
}

bool TextListBox::DeleteItem(int32_t index)
{
    Widget* widget = GetWidget();
    if (!widget || index < 0 || static_cast<size_t>(index) >= widget->items.size()) return false;
    widget->items.erase(widget->items.begin() + index);
    return true;
}

void TextListBox::DeleteAllItems()
{
    if (Widget* widget = GetWidget()) widget->items.clear();
}

int32_t TextListBox::GetItemCount() const
{
    const Widget* widget = GetWidget();
    return widget ? static_cast<int32_t>(widget->items.size()) : 0;
}

int32_t TextListBox::GetItemData(int32_t index) const
{
    const Widget* widget = GetWidget();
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
    if (Widget* widget = GetWidget()) widget->capturing = true;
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
    if (count != 0 && widget->text.size() > count) widget->text.resize(count);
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
    widget->SetRender(this, std::move(callback));
    return true;
}

} // namespace UI
