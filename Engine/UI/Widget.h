#pragma once
// Widgets and the proxies through which the program uses them.
//
// A Widget is the library's record of one named widget of a screen: its
// kind and its state (visible, enabled, text, tooltip, custom data, its
// rectangle in screen coordinates, texture slots with their tints, the
// group it belongs to) and the handlers bound to its events. Tests and
// input files read it by (screen, widget) through the screen manager. The program never holds a Widget itself; it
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
#include "Engine/Loc/LocString.h"
#include "Engine/Plat/Input.h"
#include "Engine/UI/Rect.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace UI {

class Screen;
class ScreenManager;
class WidgetProxy;
class GenericWidget;
class SwfMovie;

enum class WidgetKind : int32_t {
    Generic = 0,
    Button = 1,
    TextListBox = 2,
    EditText = 3,
    Custom = 4,
    TextLabel = 5,
    ArtLabel = 6,
    TextComboBox = 7,
    CheckButton = 8,
    RadioButton = 9,
    ProgressBar = 10,
    CustomListBox = 11,
    Swf = 12, // a Flash movie (SwfWidget.h)
};

// One row of a list: its item type name (a custom list's template), its text
// and a number of the caller's own; a disabled row cannot be picked; a text
// colour of 0 draws the row in the list's colour.
struct ListItem {
    std::string name;
    std::u16string text;
    int32_t data = 0;
    bool disabled = false;
    uint32_t textColour = 0;
    std::u16string toolTip;
    // A custom list's row: the names of its sub-items, each a widget of the
    // screen named "<list>/<row index>/<sub-item>" (see CustomListBox).
    std::vector<std::string> parts;
};

// Where a text lies in its widget's rectangle, across and down, counted as
// the render proxy's text style counts: left (top), centre, right (bottom).
// kTextAlignOwn leaves it to the widget's kind: a button's label in the
// middle both ways, a combo box's choice (and its open list's rows) at the
// left in the middle down, every other text at the rectangle's top left.
inline constexpr int32_t kTextAlignOwn = -1;
inline constexpr int32_t kTextAlignStart = 0;
inline constexpr int32_t kTextAlignCentre = 1;
inline constexpr int32_t kTextAlignEnd = 2;

struct RowTemplate;

// What a screen file says of one widget (and a custom list's row template
// of each sub-item, its rectangle relative to the row).
struct WidgetLayout {
    std::string name;
    WidgetKind kind = WidgetKind::Generic;
    Rect2f rect{0.0f, 1.0f, 0.0f, 1.0f};
    std::string parent;
    std::u16string text;
    std::string font;
    uint32_t colour = 0xFFFFFFFFu;
    uint32_t fill = 0;
    std::string textures[3]; // normal, hover, disabled
    bool visible = true;
    bool enabled = true;
    std::u16string toolTip;
    size_t maxCharacters = 0;
    bool password = false; // an edit box that draws its text as '*'
    std::string radioGroup;
    std::vector<RowTemplate> rows;
    float rowHeight = 0.0f; // 0: the list's default
    int32_t alignH = kTextAlignOwn;
    int32_t alignV = kTextAlignOwn;
    std::string movie; // a Flash widget's movie file (ScreenFile.h)
    // An art label's colour bands by id, left to right (ScreenFile.h).
    std::vector<int32_t> bands;
};

// A custom list's row as its screen file lays it out.
struct RowTemplate {
    std::string name;
    std::vector<WidgetLayout> items;
};

// A texture slot's tint, each part 0..1 (read back as it was set).
struct TextureColour {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;

    constexpr bool operator==(const TextureColour& o) const = default;
    // 0xAARRGGBB, each part clamped to 0..1 and rounded to the nearest step.
    uint32_t ToARGB() const;
    static TextureColour FromARGB(uint32_t argb);
};

// Texture slots: what an art label or button shows normally, under the
// pointer and while disabled (an empty hover or disabled slot falls back
// to the normal one); the fourth is the program's overlay, drawn over
// whichever of the others shows: its fill, its texture in its colour, or,
// without a texture, a plain rectangle of the colour once one was given
// (a colour swatch).
inline constexpr int32_t kTextureNormal = 0;
inline constexpr int32_t kTextureHover = 1;
inline constexpr int32_t kTextureDisabled = 2;
inline constexpr int32_t kTextureOverlay = 3;
inline constexpr int32_t kTextureSlots = 4;

// Handlers tagged with the proxy that bound them, so that each goes with its
// proxy. Firing walks a copy: a handler may unbind or destroy proxies, and
// may even take the widget away (unload its screen). A handler whose proxy
// was unbound by an earlier one of the same round is skipped, and once the
// widget's life token has expired nothing more is read from it.
template <class Fn>
class OwnedHandlers {
public:
    void Add(const WidgetProxy* owner, Fn fn) { m_list.emplace_back(owner, std::move(fn)); }
    void Drop(const WidgetProxy* owner)
    {
        std::erase_if(m_list, [owner](const auto& entry) { return entry.first == owner; });
    }
    size_t Count() const { return m_list.size(); }
    // The arguments are copied first: they may live in the widget.
    template <class... Args>
    void Fire(const std::weak_ptr<int>& life, Args... args) const
    {
        const auto handlers = m_list;
        for (const auto& entry : handlers) {
            if (life.expired()) return;
            if (entry.second && IsLive(entry.first)) entry.second(args...);
        }
    }

private:
    bool IsLive(const WidgetProxy* owner) const
    {
        for (const auto& entry : m_list) {
            if (entry.first == owner) return true;
        }
        return false;
    }
    std::vector<std::pair<const WidgetProxy*, Fn>> m_list;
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
    // is shown.
    using RenderCallback = std::function<void()>;
    // A custom widget's input: true when it consumed the event.
    using InputCallback = std::function<bool(const Plat::InputEvent&)>;
    // The pointer came onto or left a custom widget.
    using MouseCallback = std::function<void()>;
    // The widget's own visible flag changed (to the value given).
    using VisibleChangedCallback = std::function<void(bool visible)>;
    // The widget's rectangle changed (to the one given).
    using RectChangedCallback = std::function<void(const Rect2f& rect)>;
    // A list's selected row changed (to `index`, LBI_Null for none).
    using SelChangedCallback = std::function<void(int32_t index)>;
    // A list's row was activated (double-clicked).
    using ItemActivatedCallback = std::function<void(int32_t index)>;
    // A check button was clicked: its name and its new state.
    using CheckClickedCallback = std::function<void(const std::string& name, bool checked)>;
    // A radio button was clicked: its name, its index within its radio
    // group (in the screen's order) and its state (checked).
    using RadioClickedCallback = std::function<void(const std::string& name, int32_t index, bool checked)>;
    // An edit box's text changed by typing: the text, and whether the
    // change came from the user (true) or the program (false).
    using EditChangedCallback = std::function<void(const std::u16string& text, bool byUser)>;
    // Tab was pressed in a capturing edit box, or it started capturing.
    using EditEventCallback = std::function<void()>;

    Widget(std::string name, WidgetKind kind);
    ~Widget();
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    const std::string& GetName() const { return m_name; }
    WidgetKind GetKind() const { return m_kind; }
    // The screen that holds the widget (set when the screen makes it; null
    // for a widget made on its own).
    Screen* GetScreen() const { return m_screen; }
    void SetScreen(Screen* screen) { m_screen = screen; }

    bool visible = true;
    bool enabled = true;
    std::u16string text;
    std::string toolTipName;
    std::u16string toolTip;
    int32_t customData = 0;
    std::vector<ListItem> items; // list boxes, in display order
    int32_t selected = -1;       // the selected row of a list; -1 none
    bool capturing = false;      // an edit box holds the keyboard
    size_t maxCharacters = 0;    // an edit box's longest text; 0: no limit
    bool password = false;       // an edit box whose text is drawn as '*', one a character
    // Where the widget lies on the screen; the whole screen until set.
    Rect2f rect{0.0f, 1.0f, 0.0f, 1.0f};
    // The rectangle was given (SetRectangle, a screen file): only such
    // widgets take the pointer's clicks, so a widget made by binding alone,
    // which covers the whole screen, is never pressed by a click anywhere.
    bool placed = false;
    // The group widget this one belongs to (GenericWidget::BindChild); a
    // widget is shown and enabled only while its groups are.
    std::string parentName;
    std::string textures[kTextureSlots];
    TextureColour textureColours[kTextureSlots];
    // A plain colour drawn under the slot's texture (0xAARRGGBB; alpha 0,
    // the default: none).
    uint32_t fills[kTextureSlots] = {};
    // An art label's colour bands: their ids (from its screen file) and
    // fills, side by side across the rectangle over the shown slot; a band
    // without a fill (alpha 0) lets the slot show through.
    std::vector<int32_t> bandIds;
    std::vector<uint32_t> bandFills;
    // The overlay slot's colour was set (SetTextureColour): drawn as a
    // swatch when the slot has no texture.
    bool overlayColourSet = false;
    uint32_t textColour = 0xFFFFFFFFu;
    std::string fontName; // the typeface its text is drawn with; "" the default
    // Where its text lies in the rectangle (kTextAlign*), across and down.
    int32_t textAlignH = kTextAlignOwn;
    int32_t textAlignV = kTextAlignOwn;
    bool dropShadow = false;
    bool multiline = false;
    bool hovered = false;   // the pointer is over it (kept by the manager)
    bool checked = false;   // check and radio buttons
    std::string radioGroup; // radio buttons of one group on a screen; "" the screen's own group
    float progress = 0.0f;  // a progress bar's value, 0..1
    size_t caret = 0;       // an edit box's caret, 0..text length
    bool dropOpen = false;  // a combo box's drop-down list shows
    // The height of a list's rows (window fractions); a combo box's
    // drop-down rows are as high as its box.
    float rowHeight = 0.04f;
    // A custom list's row templates (from the screen file).
    std::vector<RowTemplate> rowTemplates;

    // The own flags and every group's above: what the user sees and can use.
    bool IsShown() const;
    bool IsUsable() const;
    // False when `group` is this widget or lies below it, so making this
    // widget a child of `group` would close a loop.
    bool CanJoin(const Widget* group) const;
    bool HasToolTip() const { return !toolTip.empty() || !toolTipName.empty(); }

    // Event handlers, each tagged with the proxy that bound it.
    void AddClicked(const WidgetProxy* owner, ClickedCallback callback);
    // Delivers a click to every handler, in binding order.
    void FireClicked();
    size_t GetClickedHandlerCount() const { return m_clicked.Count(); }
    void AddUpdate(const WidgetProxy* owner, UpdateCallback callback);
    void FireUpdate(float timeStep);
    void AddEditComplete(const WidgetProxy* owner, EditCompleteCallback callback);
    // Ends capturing, then tells the handlers with the current text.
    void FireEditComplete(bool cancelled);
    void AddVisibleChanged(const WidgetProxy* owner, VisibleChangedCallback callback);
    void AddSelChanged(const WidgetProxy* owner, SelChangedCallback callback);
    void FireSelChanged(int32_t index);
    void AddRectChanged(const WidgetProxy* owner, RectChangedCallback callback);
    void AddItemActivated(const WidgetProxy* owner, ItemActivatedCallback callback);
    void FireItemActivated(int32_t index);
    void AddCheckClicked(const WidgetProxy* owner, CheckClickedCallback callback);
    void AddRadioClicked(const WidgetProxy* owner, RadioClickedCallback callback);
    void AddRepeat(const WidgetProxy* owner, ClickedCallback callback);
    void FireRepeat();
    size_t GetRepeatHandlerCount() const { return m_repeat.Count(); }
    void AddEditChanged(const WidgetProxy* owner, EditChangedCallback callback);
    void FireEditChanged(bool byUser);
    void AddEditTabbed(const WidgetProxy* owner, EditEventCallback callback);
    void FireEditTabbed();
    void AddEditBeginCapture(const WidgetProxy* owner, EditEventCallback callback);
    // Starts capturing and tells the handlers (only when it was not).
    void BeginCapture();

    // The user's acts, as a click or a key gives them (the widget must be
    // usable; the manager checks). A check button toggles and tells its
    // handlers the new state; a radio button is checked, the others of its
    // group unchecked, and its handlers told (also when it was checked).
    void ToggleCheck();
    void PickRadio();
    // Selects the row as the user does: false for a row out of range or
    // disabled; the handlers hear of it when the selection changed.
    bool PickRow(int32_t index);
    // The radio button's index within its group on its screen; -1 when it
    // is none or not on a screen.
    int32_t GetRadioIndex() const;

    // Set the flag or the rectangle and tell the handlers when it changed.
    void SetVisibleFlag(bool shown);
    void SetRectangle(const Rect2f& r);
    // One render, input, enter and exit handler per widget: binding another
    // replaces it.
    void SetRender(const WidgetProxy* owner, RenderCallback callback);
    bool HasRender() const { return static_cast<bool>(m_render.second); }
    // Runs the render handler when the widget is shown.
    void FireRender();
    void SetInput(const WidgetProxy* owner, InputCallback callback);
    bool HasInput() const { return static_cast<bool>(m_input.second); }
    // The input handler's answer; false without one.
    bool FireInput(const Plat::InputEvent& event);
    void SetMouseEnter(const WidgetProxy* owner, MouseCallback callback);
    void SetMouseExit(const WidgetProxy* owner, MouseCallback callback);
    void FireMouseEnter();
    void FireMouseExit();

    // Proxy bookkeeping (WidgetProxy calls these).
    // Unbinds every proxy and ends the widget's life token (the widget
    // is leaving its screen; the destructor does it too).
    void ReleaseProxies();
    void Attach(WidgetProxy* proxy);
    void Detach(WidgetProxy* proxy); // also drops the proxy's handlers

    // A Flash widget's movie (WidgetKind::Swf); null for every other kind.
    SwfMovie* GetSwfMovie() const { return m_swf.get(); }

private:
    friend class Screen; // renames
    template <class Fn>
    using Single = std::pair<const WidgetProxy*, Fn>;

    std::string m_name;
    WidgetKind m_kind;
    Screen* m_screen = nullptr;
    OwnedHandlers<ClickedCallback> m_clicked;
    OwnedHandlers<UpdateCallback> m_update;
    OwnedHandlers<EditCompleteCallback> m_editComplete;
    OwnedHandlers<VisibleChangedCallback> m_visibleChanged;
    OwnedHandlers<RectChangedCallback> m_rectChanged;
    OwnedHandlers<SelChangedCallback> m_selChanged;
    OwnedHandlers<ItemActivatedCallback> m_itemActivated;
    OwnedHandlers<CheckClickedCallback> m_checkClicked;
    OwnedHandlers<RadioClickedCallback> m_radioClicked;
    OwnedHandlers<ClickedCallback> m_repeat;
    OwnedHandlers<EditChangedCallback> m_editChanged;
    OwnedHandlers<EditEventCallback> m_editTabbed;
    OwnedHandlers<EditEventCallback> m_editBeginCapture;
    Single<RenderCallback> m_render{nullptr, nullptr};
    Single<InputCallback> m_input{nullptr, nullptr};
    Single<MouseCallback> m_mouseEnter{nullptr, nullptr};
    Single<MouseCallback> m_mouseExit{nullptr, nullptr};
    std::vector<WidgetProxy*> m_proxies;
    // Expires with the widget: a handler run may outlive it.
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
    std::unique_ptr<SwfMovie> m_swf;
};

// Gives the widget what a screen file says of it: flags, text, style,
// textures, fill, tooltip, limits, radio group, row templates and height
// (not its name, kind, rectangle or group).
void ApplyLayout(Widget& widget, const WidgetLayout& layout);

// A combo box's drop-down list: below its box, one row as high as the box
// for each item; the row under a point (-1 for none).
Rect2f ComboDropDownRect(const Widget& combo);
int32_t ComboRowAt(const Widget& combo, float x, float y);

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
    void SetText(const LocString& text) { SetText(text.text); }
    std::u16string GetText() const;
    // Whether the text wraps onto further lines within the rectangle.
    void SetTextMultiline(bool multiline);
    bool GetTextMultiline() const;
    // The handler runs once a frame while the widget's screen is active; it
    // is removed with this proxy. False when the proxy is not bound.
    bool BindUpdate(Widget::UpdateCallback callback);
    // The handler hears of every change of the widget's own visible flag
    // (not of its groups'), after the change; removed with this proxy.
    bool BindVisibleChanged(Widget::VisibleChangedCallback callback);
    // The handler hears of every change of the rectangle, after it.
    bool BindRectChanged(Widget::RectChangedCallback callback);

    // The rectangle in screen coordinates; the whole screen for an unbound
    // proxy. Setting an equal rectangle tells nobody.
    Rect2f GetRect() const;
    void SetRect(const Rect2f& rect);
    // The top left corner; SetPosition moves the rectangle, keeping its size.
    Point2f GetPosition() const;
    void SetPosition(const Point2f& position);
    // A screen point in the widget's own coordinates: 0..1 across the
    // rectangle (outside it below 0 or above 1; 0 along an edge of no
    // length).
    Point2f ConvertToWidgetCoords(const Point2f& screenPoint) const;

    // Texture slots (kTextureNormal...): a texture name and its tint. A slot
    // out of range sets nothing and reads as empty / white.
    void SetTexture(const char* name, int32_t slot = kTextureNormal);
    std::string GetTexture(int32_t slot = kTextureNormal) const;
    void SetTextureColour(float r, float g, float b, float a, int32_t slot = kTextureNormal);
    void SetTextureColour(uint32_t argb, int32_t slot = kTextureNormal);
    TextureColour GetTextureColour(int32_t slot = kTextureNormal) const;

    // The widget's kind as this proxy creates and expects it.
    virtual WidgetKind GetKind() const { return WidgetKind::Generic; }

    // Called by Widget when the widget goes away under a bound proxy.
    void OnWidgetDestroyed();

protected:
    friend class GenericWidget;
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
    // While the button is held down (pressed over it and not yet released)
    // the handler runs after kRepeatDelay seconds of frame time and then
    // every kRepeatInterval; removed with this proxy. False when not bound.
    static constexpr float kRepeatDelay = 0.5f;
    static constexpr float kRepeatInterval = 0.1f;
    bool BindButtonRepeat(ClickedCallback callback);
    // The texture shown while the pointer is over the button.
    void SetHoverTexture(const char* name) { SetTexture(name, kTextureHover); }
};

// A group of widgets: hiding or disabling it hides or disables every
// widget bound into it (and theirs).
class GenericWidget : public WidgetProxy {
public:
    GenericWidget() = default;
    GenericWidget(Screen* screen, const char* widgetName);

    // Binds `child` to the widget of that name on this group's screen and
    // puts it into this group. False, with a trace line, when this proxy is
    // not bound, the child cannot be bound, or the child is this group or
    // holds it (a loop); the child stays unbound then.
    bool BindChild(WidgetProxy& child, const char* childName);
};

// A line of text in a colour of its own.
class TextLabel : public WidgetProxy {
public:
    TextLabel() = default;
    TextLabel(Screen* screen, const char* widgetName);

    WidgetKind GetKind() const override { return WidgetKind::TextLabel; }
    // 0xAARRGGBB; white until set, white for an unbound proxy.
    void SetTextColour(uint32_t argb);
    uint32_t GetTextColour() const;
    // The style, for forms that copy one label's look to another: the
    // typeface name ("" the default) and the drop-shadow flag.
    void SetFontName(const char* name);
    std::string GetFontName() const;
    void SetDropShadow(bool dropShadow);
    bool GetDropShadow() const;
};

// A picture: normal, hover and disabled textures (the slots above), each
// over an optional plain fill.
class ArtLabel : public WidgetProxy {
public:
    ArtLabel() = default;
    ArtLabel(Screen* screen, const char* widgetName);

    WidgetKind GetKind() const override { return WidgetKind::ArtLabel; }
    // Fills the rectangle of slot `index` with the colour (0xAARRGGBB;
    // alpha 0 removes the fill), or, for an index beyond the slots, the
    // colour band of that id its screen file gave it. Any other index sets
    // nothing.
    void SetRectangleFill(uint32_t colour, int32_t index = kTextureNormal);
    uint32_t GetRectangleFill(int32_t index = kTextureNormal) const;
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
    // The row's item type name; "" for an index out of range.
    std::string GetItemName(int32_t index) const;
    // The selected row, LBI_Null for none (or an unbound proxy).
    int32_t GetSelectedIndex() const;
    // Selects the row (LBI_Null clears the selection) without telling the
    // selection handlers: they hear of the user's choices. False for an
    // index out of range (the selection is kept).
    bool SelectItem(int32_t index);
    // The handler hears of each selection the user makes; removed with
    // this proxy. False when not bound.
    bool BindListBoxSelChanged(Widget::SelChangedCallback callback);
    // The handler hears of each row the user activates (double click);
    // removed with this proxy. False when not bound.
    bool BindListBoxItemActivated(Widget::ItemActivatedCallback callback);

    // The first row of that item name / text; LBI_Null for none.
    int32_t FindItem(const char* name) const;
    int32_t FindItemText(const std::u16string& text) const;
    // Sorts the rows by their text (code-unit order; equal texts keep their
    // order), or by their data with `less` (true: a goes before b). The
    // selection stays on its row. Nobody is told.
    void SortItems();
    void SortItemsByData(const std::function<bool(int32_t a, int32_t b)>& less);
    // Per row, for an index in range (otherwise nothing / the defaults): a
    // disabled row cannot be picked by the user; a row's own text colour
    // (0xAARRGGBB, 0: the list's); the row's tooltip.
    void SetItemDisabled(int32_t index, bool disabled);
    bool GetItemDisabled(int32_t index) const;
    void SetItemTextColour(int32_t index, uint32_t argb);
    uint32_t GetItemTextColour(int32_t index) const;
    void SetItemToolTip(int32_t index, const std::u16string& text);
    std::u16string GetItemToolTip(int32_t index) const;
    // The height of each row (window fractions, above 0 and at most 1;
    // anything else is ignored).
    void SetRowHeight(float height);
};

// A drop-down list: a text list box whose selected row shows in its box.
// A click on the box opens the list of rows below it; a click on a row
// selects it (the selection handlers hear of it) and closes the list; a
// click anywhere else closes it.
class TextComboBox : public TextListBox {
public:
    TextComboBox() = default;
    TextComboBox(Screen* screen, const char* widgetName);

    WidgetKind GetKind() const override { return WidgetKind::TextComboBox; }
    bool IsDropDownOpen() const;
};

// A box with a mark beside its text: a click toggles the mark.
class CheckButton : public WidgetProxy {
public:
    using CheckClickedCallback = Widget::CheckClickedCallback;

    CheckButton() = default;
    CheckButton(Screen* screen, const char* widgetName);

    WidgetKind GetKind() const override { return WidgetKind::CheckButton; }
    bool GetChecked() const;
    // Nobody is told: the handlers hear of the user's clicks.
    void SetChecked(bool checked);
    // The handler gets the name and the new state; removed with this proxy.
    // False when not bound.
    bool BindCheckButtonClicked(CheckClickedCallback callback);
};

// One of a group of buttons of which one is checked: a click checks it and
// unchecks the others of its group (the radio buttons of its screen with
// the same group name; "" is a group too).
class RadioButton : public WidgetProxy {
public:
    using RadioClickedCallback = Widget::RadioClickedCallback;

    RadioButton() = default;
    RadioButton(Screen* screen, const char* widgetName);

    WidgetKind GetKind() const override { return WidgetKind::RadioButton; }
    bool GetChecked() const;
    // Checking unchecks the others of the group; nobody is told.
    void SetChecked(bool checked);
    void SetRadioGroup(const char* group);
    std::string GetRadioGroup() const;
    // Its index within its group, in the screen's order; -1 unbound.
    int32_t GetRadioIndex() const;
    // The handler gets (name, index in the group, state); removed with this
    // proxy. False when not bound.
    bool BindRadioButtonClicked(RadioClickedCallback callback);
};

// A bar filled from the left to its value.
class ProgressBar : public WidgetProxy {
public:
    ProgressBar() = default;
    ProgressBar(Screen* screen, const char* widgetName);

    WidgetKind GetKind() const override { return WidgetKind::ProgressBar; }
    // Held to 0..1 (not a number: 0).
    void SetValue(float value);
    float GetValue() const;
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
    // The caret: where typing goes, 0..the text's length (held there).
    // Setting the text puts it at the end.
    size_t GetCaretPos() const;
    void SetCaretPos(size_t position);
    // Each is removed with this proxy; false when not bound: the text was
    // changed by typing (with the new text, `byUser` true); Tab was pressed
    // while the box captures; the box started capturing.
    bool BindEditTextChanged(Widget::EditChangedCallback callback);
    bool BindEditTextTabbed(Widget::EditEventCallback callback);
    bool BindEditTextBeginCapture(Widget::EditEventCallback callback);
};

class CustomListBoxItemOld;

// The proxies of one row of a custom list, registered under their sub-item
// names; the list binds them to a row (CustomListBox::BindCustomItem). The
// proxies are not owned.
class CustomListBoxItem {
public:
    virtual ~CustomListBoxItem() = default;
    void RegisterProxy(const char* name, WidgetProxy* proxy);
    const std::vector<std::pair<std::string, WidgetProxy*>>& GetProxies() const { return m_proxies; }

private:
    std::vector<std::pair<std::string, WidgetProxy*>> m_proxies;
};

// A list whose rows are copies of a row template of the screen file: each
// row's sub-items are widgets of the list's screen named
// "<list>/<row index>/<sub-item>", laid out in the row (the template's
// rectangles are fractions of the row), inside the list's group, so proxies
// bind to them as to any widget. Deleting or sorting rows renames the
// sub-items to their new indices; bound proxies stay with their widgets.
class CustomListBox : public WidgetProxy {
public:
    static constexpr int32_t LBI_Null = TextListBox::LBI_Null;
    static constexpr int32_t NULLITEMDATA = TextListBox::NULLITEMDATA;

    CustomListBox();
    CustomListBox(Screen* screen, const char* widgetName);
    ~CustomListBox() override;

    WidgetKind GetKind() const override { return WidgetKind::CustomListBox; }
    // The name of a row's sub-item widget.
    static std::string SubItemName(const std::string& list, int32_t index, const std::string& subItem);

    // Appends a row made from the template of that name (a name the screen
    // file does not give makes a row without sub-items); its index, or
    // LBI_Null when not bound. `final` changes nothing (no scrolling).
    int32_t AddItem(const char* templateName, bool final);
    void DeleteAllItems();
    bool DeleteItem(int32_t index);
    int32_t GetItemCount() const;
    bool SetItemData(int32_t index, int32_t data);
    int32_t GetItemData(int32_t index) const;
    // The first row with that data; LBI_Null for none.
    int32_t FindItemData(int32_t data) const;
    int32_t GetSelectedIndex() const;
    // As TextListBox::SelectItem: nobody is told.
    bool SelectItem(int32_t index);
    // Sorts the rows by their data with `less`; the selection stays on its
    // row.
    void SortItems(const std::function<bool(int32_t a, int32_t b)>& less);
    bool BindListBoxSelChanged(Widget::SelChangedCallback callback);
    bool BindListBoxItemActivated(Widget::ItemActivatedCallback callback);
    // Binds each proxy the item registered to the row's sub-item of its
    // name. False when the row does not exist (nothing is bound then).
    bool BindCustomItem(int32_t index, CustomListBoxItem* item);
    // The row item this list keeps (bound to this list, aimed at row 0).
    CustomListBoxItemOld* GetOldCustomItem();
    void SetRowHeight(float height);

protected:
    void HookAdaptors() override;

private:
    std::unique_ptr<CustomListBoxItemOld> m_oldItem;
};

// A row of a custom list seen through the proxies of its parts: each part
// registered under its sub-item name is bound to that sub-item of the row
// it is aimed at, and bound again when it is aimed at another row.
class CustomListBoxItemOld {
public:
    CustomListBoxItemOld() = default;
    CustomListBoxItemOld(Screen* screen, const char* listName, int32_t index);
    virtual ~CustomListBoxItemOld() = default;
    CustomListBoxItemOld(const CustomListBoxItemOld&) = delete;
    CustomListBoxItemOld& operator=(const CustomListBoxItemOld&) = delete;

    // The list it belongs to (row 0 until aimed elsewhere). False for a null
    // screen or an empty name.
    bool Bind(Screen* screen, const char* listName);
    void SetItemIndex(int32_t index);
    int32_t GetItemIndex() const { return m_index; }
    // The part (not owned) is bound to the sub-item of that name of the
    // current row now and whenever the row changes. A part the row's
    // template lacks becomes one of the row's sub-items.
    void RegisterSubItemInternal(const char* name, WidgetProxy* part);
    // The part registered under that name; null for none.
    WidgetProxy* GetSubItem(const char* name) const;
    // Binds the proxy to the current row's sub-item of that name (once).
    // False when not bound to a list or the proxy cannot bind.
    bool BindSubItem(WidgetProxy& proxy, const char* name);

private:
    Screen* ResolveScreen() const;
    void BindParts();
    void BindPart(Screen& screen, const std::string& name, WidgetProxy& part);

    // The screen by its manager and name while it has a manager (it may be
    // unloaded meanwhile), else as given.
    ScreenManager* m_manager = nullptr;
    std::string m_screenName;
    Screen* m_looseScreen = nullptr;
    std::string m_list;
    int32_t m_index = 0;
    std::vector<std::pair<std::string, WidgetProxy*>> m_parts;
};

// A widget the program draws itself (the world view, model views): the
// library calls its render handler while it draws the widget's screen, and
// gives it the input events meant for it: pointer events over it (unless
// another widget holds the mouse lock), every pointer event while it holds
// the mouse lock, key events while it holds the keyboard lock (or, with no
// keyboard lock held, while the pointer is over it). Events reach it only
// when its screen is active and it is shown and enabled.
class CustomWidget : public WidgetProxy {
public:
    using RenderCallback = Widget::RenderCallback;
    using InputCallback = Widget::InputCallback;
    using MouseCallback = Widget::MouseCallback;

    CustomWidget() = default;
    CustomWidget(Screen* screen, const char* widgetName);

    WidgetKind GetKind() const override { return WidgetKind::Custom; }
    // Each replaces the widget's handler of that kind; it is removed with
    // this proxy. False when the proxy is not bound.
    bool BindRender(RenderCallback callback);
    bool BindInput(InputCallback callback);
    bool BindMouseEnter(MouseCallback callback);
    bool BindMouseExit(MouseCallback callback);

    // The mouse lock: while held, every pointer event goes to this widget,
    // wherever the pointer is, and the pointer neither leaves it nor enters
    // another. One widget holds it at a time (a request takes it over); it
    // goes when released, when the widget is hidden, disabled or unbound,
    // or when its screen is deactivated or unloaded. False when not bound
    // to a widget of a loaded screen.
    bool RequestMouseLock();
    void ReleaseMouseLock();
    bool HasMouseLock() const;
    // The keyboard lock, the same way for key events.
    bool RequestKeyboardLock();
    void ReleaseKeyboardLock();
    bool HasKeyboardLock() const;
};

} // namespace UI
