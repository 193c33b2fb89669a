#include "Engine/UI/Widget.h"

#include "Engine/Debug/Debug.h"
#include "Engine/UI/ScreenManager.h"

#include <algorithm>

namespace UI {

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

void Widget::Attach(WidgetProxy* proxy)
{
    if (std::find(m_proxies.begin(), m_proxies.end(), proxy) == m_proxies.end()) m_proxies.push_back(proxy);
}

void Widget::Detach(WidgetProxy* proxy)
{
    std::erase(m_proxies, proxy);
    std::erase_if(m_clicked, [proxy](const auto& entry) { return entry.first == proxy; });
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
    if (m_widget) m_widget->visible = visible;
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
    if (m_widget) m_widget->text = text;
}

std::u16string WidgetProxy::GetText() const
{
    return m_widget ? m_widget->text : std::u16string();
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

} // namespace UI
