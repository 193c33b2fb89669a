#pragma once
// Widgets and the proxies through which the program uses them.
//
// A Widget is the library's record of one named widget of a screen: its
// kind and its state (visible, enabled, text, tooltip, custom data) and the
// handlers bound to its events. The program never holds a Widget itself; it
// binds a proxy (WidgetProxy and the kinds derived from it) to a widget by
// (screen, name). Binding to a name the screen does not have creates the
// widget with the proxy's kind; binding to a widget of another kind fails.
//
// Lifetimes: handlers a proxy binds belong to that proxy and are removed
// when it is unbound or destroyed, so a handler never outlives the object
// that bound it. When a screen is unloaded its widgets go, and every proxy
// still bound to them becomes unbound (its calls then do nothing and its
// getters give defaults).
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace UI {

class Screen;
class WidgetProxy;

enum class WidgetKind : int32_t {
    Generic = 0,
    Button = 1,
    TextListBox = 2,
    EditText = 3,
    Custom = 4,
};

// One row of a text list box: its item type name, its text and a number of
// the caller's own.
struct ListItem {
    std::string name;
    std::u16string text;
    int32_t data = 0;
};

class Widget {
public:
    using ClickedCallback = std::function<void(const std::string& name)>;
    // Once a frame while the widget's screen is active (shown or not).
    using UpdateCallback = std::function<void(float timeStep)>;
    // Typing in an edit box ended: cancelled (Escape) or not (Enter), with
    // the box's text at that moment.
    using EditCompleteCallback = std::function<void(bool cancelled, const std::u16string& text)>;
    // Draws a custom widget, once a frame while its screen is active and it
    // is visible.
    using RenderCallback = std::function<void()>;

    Widget(std::string name, WidgetKind kind);
    ~Widget();
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    const std::string& GetName() const { return m_name; }
    WidgetKind GetKind() const { return m_kind; }

    bool visible = true;
    bool enabled = true;
    std::u16string text;
    std::string toolTipName;
    std::u16string toolTip;
    int32_t customData = 0;
    std::vector<ListItem> items; // list boxes, in display order
    bool capturing = false;      // an edit box holds the keyboard
    size_t maxCharacters = 0;    // an edit box's longest text; 0: no limit

    // Event handlers, each tagged with the proxy that bound it.
    void AddClicked(const WidgetProxy* owner, ClickedCallback callback);
    // Delivers a click to every handler, in binding order.
    void FireClicked();
    size_t GetClickedHandlerCount() const { return m_clicked.size(); }
    void AddUpdate(const WidgetProxy* owner, UpdateCallback callback);
    void FireUpdate(float timeStep);
    void AddEditComplete(const WidgetProxy* owner, EditCompleteCallback callback);
    // Ends capturing, then tells the handlers with the current text.
    void FireEditComplete(bool cancelled);
    // One render handler per widget: binding another replaces it.
    void SetRender(const WidgetProxy* owner, RenderCallback callback);
    bool HasRender() const { return static_cast<bool>(m_render); }
    // Runs the render handler when the widget is visible.
    void FireRender();

    // Proxy bookkeeping (WidgetProxy calls these).
    void Attach(WidgetProxy* proxy);
    void Detach(WidgetProxy* proxy); // also drops the proxy's handlers

private:
    std::string m_name;
    WidgetKind m_kind;
    std::vector<std::pair<const WidgetProxy*, ClickedCallback>> m_clicked;
    std::vector<std::pair<const WidgetProxy*, UpdateCallback>> m_update;
    std::vector<std::pair<const WidgetProxy*, EditCompleteCallback>> m_editComplete;
    const WidgetProxy* m_renderOwner = nullptr;
    RenderCallback m_render;
    std::vector<WidgetProxy*> m_proxies;
};

class WidgetProxy {
public:
    WidgetProxy() = default;
    WidgetProxy(Screen* screen, const char* widgetName);
    virtual ~WidgetProxy();
    WidgetProxy(const WidgetProxy&) = delete;
    WidgetProxy& operator=(const WidgetProxy&) = delete;

    virtual void SetVisible(bool visible);
    virtual bool GetVisible() const;
    virtual void SetEnabled(bool enabled);
    virtual bool GetEnabled() const;
    // The tooltip: a localisation name and its text.
    virtual void SetToolTip(const char* name, const std::u16string& text);
    virtual std::u16string GetToolTip() const;

    // Binds to the screen's widget of that name (created with this proxy's
    // kind when missing); a proxy bound before is unbound first. False, with
    // a trace line, for a null screen or a widget of another kind.
    bool Bind(Screen* screen, const char* widgetName);
    void Unbind();
    bool IsBound() const { return m_widget != nullptr; }
    std::string GetWidgetName() const;

    void SetCustomData(int32_t value);
    int32_t GetCustomData() const;
    // Edit boxes keep at most their maximum number of characters.
    void SetText(const std::u16string& text);
    std::u16string GetText() const;
    // The handler runs once a frame while the widget's screen is active; it
    // is removed with this proxy. False when the proxy is not bound.
    bool BindUpdate(Widget::UpdateCallback callback);

    // The widget's kind as this proxy creates and expects it.
    virtual WidgetKind GetKind() const { return WidgetKind::Generic; }

    // Called by Widget when the widget goes away under a bound proxy.
    void OnWidgetDestroyed();

protected:
    // Lets a derived proxy hook its event handlers once bound.
    virtual void HookAdaptors() {}
    Widget* GetWidget() const { return m_widget; }

private:
    Widget* m_widget = nullptr;
};

class Button : public WidgetProxy {
public:
    using ClickedCallback = Widget::ClickedCallback;

    Button() = default;
    Button(Screen* screen, const char* widgetName);

    WidgetKind GetKind() const override { return WidgetKind::Button; }
    // The handler gets the button's name; it is removed with this proxy.
    // False when the proxy is not bound.
    bool BindButtonClicked(ClickedCallback callback);
};

// A list of text rows, each with an item type name and a number.
class TextListBox : public WidgetProxy {
public:
    // The index of no item.
    static constexpr int32_t LBI_Null = -1;
    // The item data of a row that carries none.
    static constexpr int32_t NULLITEMDATA = 0;

    TextListBox() = default;
    TextListBox(Screen* screen, const char* widgetName);

    WidgetKind GetKind() const override { return WidgetKind::TextListBox; }
    // Appends a row; its index, or LBI_Null when the proxy is not bound.
    // `final` marks the row the list scrolls to; the headless list keeps
    // no scroll position, so it changes nothing here.
    int32_t AddItem(const char* name, const std::u16string& text, int32_t data, bool final);
    // False for an index out of range; the rows behind move up by one.
    bool DeleteItem(int32_t index);
    void DeleteAllItems();
    int32_t GetItemCount() const;
    // NULLITEMDATA and the empty text for an index out of range.
    int32_t GetItemData(int32_t index) const;
    std::u16string GetItemText(int32_t index) const;
};

// A box the user types a line into while it captures the keyboard.
class EditText : public WidgetProxy {
public:
    using EditCompleteCallback = Widget::EditCompleteCallback;

    EditText() = default;
    EditText(Screen* screen, const char* widgetName);

    WidgetKind GetKind() const override { return WidgetKind::EditText; }
    // Keyboard input goes to this box until typing completes or the box is
    // hidden.
    void StartCapturing();
    bool IsCapturing() const;
    // The longest text the box takes (0: no limit); a longer text is cut.
    void SetMaxCharacters(size_t count);
    size_t GetMaxCharacters() const;
    // The handler is removed with this proxy. False when not bound.
    bool BindEditTextComplete(EditCompleteCallback callback);
};

// A widget the program draws itself (the world view, model views): the
// library calls its render handler while it draws the widget's screen.
class CustomWidget : public WidgetProxy {
public:
    using RenderCallback = Widget::RenderCallback;

    CustomWidget() = default;
    CustomWidget(Screen* screen, const char* widgetName);

    WidgetKind GetKind() const override { return WidgetKind::Custom; }
    // Replaces the widget's render handler; it is removed with this proxy.
    // False when the proxy is not bound.
    bool BindRender(RenderCallback callback);
};

} // namespace UI
