#pragma once
// The widget library's screen manager: the one place that knows every
// screen, which of them are active, and in what order they see input and
// are drawn.
//
// Headless: a screen is a named set of widgets (Widget.h) held in memory;
// nothing needs a display. Screens are created by name (CreateScreen, or
// FindScreen after a form created them); activation and deactivation are
// queued and take effect at Flush (which Update does first, once a frame),
// so a screen never changes under a handler that is running. The most recently activated screen that is still
// active is the top-most one: it sees input first and is drawn last.
//
// Once a frame the application calls DoInput (routes the frame's platform
// input events), Update (screens' update callbacks) and Draw (a pass of
// drawing through the render proxy).
//
// Input, one event at a time (HandleInput): its position is clamped into
// the window first; then the application-level hooks bound with BindInput
// see it, then a shown edit box that captures the keyboard (on the
// top-most active screen that has one) takes every key press: printable
// keys type at the caret (shift gives capitals and the shifted symbols),
// backspace and delete erase, left, right, home and end move the caret, tab
// tells the box's tab handlers, enter completes and escape cancels
// (EditText::BindEditTextComplete); then the top-most active screen's input
// handler; then the left button for the library's own widgets: a press and
// a release over the same usable button, check or radio button, list row
// or combo box click it (press over one and release over another clicks
// nothing; only widgets with a rectangle given take clicks, see
// Widget::placed), a double click activates a list's row, and an open
// combo box's drop-down lies above everything of its screen (a click
// elsewhere closes it); then the custom
// widget it is meant for (see CustomWidget: the holder of the mouse or
// keyboard lock, else the one under the pointer). The first that consumes
// it ends the walk. What lies under the pointer is found from the top-most
// active screen down, each screen's widgets from the last drawn back;
// groups and text labels let the pointer through, every other shown widget
// stops it (a HUD button over the world view takes the click).
//
// Drawing: each active screen bottom to top, each screen's shown widgets in
// the order they were made (a group before the widgets made after it):
// custom widgets run their render handler; the others draw their fill and
// their texture as quads in their rectangle (the texture tinted with the
// slot's colour) and their text through the render proxy's text drawing;
// lists draw the rows that fit (the selected one on a fill), combo boxes
// their choice, check and radio buttons a box (with a mark while checked)
// beside their text, progress bars their fill; an open drop-down is drawn
// after the rest of its screen; then the tooltip the library shows itself,
// if any.
//
// A screen whose file failed to load (ScreenFile.h: it does not parse, or
// it gave the screen nothing) is still made, so every form that binds to it
// works on, but it says so: its notice, one line of text across the middle
// of the window, is drawn above its widgets while it is active (as the
// bottom screen it first covers the window, so no picture of an earlier
// screen stands behind it). An Escape press that neither the application
// hooks nor the screen's own input handler takes, while it is the top-most
// screen, leaves it: the handler bound with BindLeaveFailedScreen decides
// what leaving means (the program knows its hubs and popups), else the
// screen is deactivated.
//
// Tooltips: when the pointer has rested on a widget with a tooltip for
// kToolTipDelay seconds of frame time, its screen's tooltip handler is
// asked to show it (tooltip name, widget name, true); when the pointer
// leaves, the widget hides or its screen goes, the same handler is asked to
// hide it (false). A tooltip the screen does not take is shown by the
// library, drawn at the pointer.
//
// Main thread only. ScreenManager::i() is the library's one named instance.
#include "Engine/Plat/Input.h"
#include "Engine/UI/Rect.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class RenderProxy;
class SoundProxy;

namespace UI {

class Screen;
class ScreenManager;
class Widget;
class SwfMovie;
enum class WidgetKind : int32_t;

// A form that fills a screen when it is created (CreateScreen calls
// OnCreate once). Not owned by the manager.
class ScreenImpl {
public:
    virtual ~ScreenImpl() = default;
    virtual void OnCreate(Screen* screen) = 0;
};

// Application-level input hook: true when it consumed the event.
using AppInputCallback = std::function<bool(const Plat::InputEvent&)>;

class Screen {
public:
    using ActivateCallback = std::function<void(Screen*, bool active)>;
    // (screen, time step, first update since activation, top-most flag)
    using UpdateCallback = std::function<void(Screen*, float, bool, bool)>;
    using InputCallback = std::function<bool(Screen*, const Plat::InputEvent&)>;
    using TopMostCallback = std::function<void(Screen*, bool)>;
    // A tooltip to show (true) or hide (false): the widget's tooltip name and
    // the widget's name. True when the screen showed or hid it itself.
    using ToolTipCallback = std::function<bool(Screen*, const char* toolTipName, const char* widgetName, bool show)>;

    // `manager` (not owned, outlives the screen) is the one that holds it;
    // null for a screen on its own.
    explicit Screen(std::string name, ScreenManager* manager = nullptr);
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    const std::string& GetName() const { return m_name; }
    // Renames the screen (its manager finds it by the new name). False, and
    // the name kept, when the name is empty or another screen has it.
    bool SetName(const char* name);
    ScreenManager* GetManager() const { return m_manager; }

    void BindActivate(ActivateCallback callback) { m_onActivate = std::move(callback); }
    void BindUpdate(UpdateCallback callback) { m_onUpdate = std::move(callback); }
    void BindInput(InputCallback callback) { m_onInput = std::move(callback); }
    void BindTopMost(TopMostCallback callback) { m_onTopMost = std::move(callback); }
    void BindToolTip(ToolTipCallback callback) { m_onToolTip = std::move(callback); }
    void UnbindAll();

    // Custom data: an integer and a text, each kept until it is set again
    // (a caller may hand a screen both, say a territory and a mode).
    void SetCustomData(int32_t value);
    void SetCustomData(const char* text);
    int32_t GetCustomDataInt() const { return m_customInt; }
    const char* GetCustomDataString() const { return m_customText.c_str(); }
    void ClearCustomData();

    // Widgets by name (exact, case-sensitive). FindWidget gives null for a
    // missing one; CreateWidget gives the existing widget when the name is
    // taken by one of the same kind, null when by another kind.
    Widget* FindWidget(const char* name) const;
    Widget* CreateWidget(const char* name, WidgetKind kind);
    std::vector<std::string> GetWidgetNames() const; // sorted
    // Every widget in the order it was made: the drawing order.
    const std::vector<Widget*>& GetWidgetsInOrder() const { return m_order; }
    // Takes the widget off the screen now (proxies bound to it become
    // unbound); while the manager runs handlers the object itself lives on
    // until they return. False when there is no such widget.
    bool RemoveWidget(const char* name);
    // Gives a widget another name, keeping its place in the drawing order
    // and its bound proxies. False when `from` is missing or `to` is taken.
    bool RenameWidget(const std::string& from, const std::string& to);

    // Test hooks and the input path of the library: a click reaches the
    // button's handlers only when the button and its groups are visible and
    // enabled.
    // True when the button exists and the click was delivered.
    bool ClickButton(const char* name);
    // Ends typing in an edit box (Enter, or Escape when cancelled): only a
    // box that captures the keyboard completes. True when delivered.
    bool CompleteEdit(const char* name, bool cancelled);
    // Gives the event straight to the custom widget of that name, as if it
    // were meant for it (shown and enabled, on any screen state). True when
    // its input handler consumed it.
    bool SendWidgetEvent(const char* name, const Plat::InputEvent& event);
    // As the user's clicks do (the widget and its groups shown and enabled):
    // picks a list's or combo's row (selection handlers told when it
    // changed), activates a list's row, toggles a check button, checks a
    // radio button. True when delivered.
    bool SelectListItem(const char* name, int32_t index);
    bool ActivateListItem(const char* name, int32_t index);
    bool ClickCheckButton(const char* name);
    bool ClickRadioButton(const char* name);

    // Called by the manager. NotifyUpdate runs the screen's update handler,
    // then the widgets' ones in the order of their names.
    void NotifyActivate(bool active);
    void NotifyUpdate(float timeStep, bool firstUpdate, bool topMost);
    bool NotifyInput(const Plat::InputEvent& event);
    void NotifyTopMost(bool topMost);
    // Nothing set: not handled.
    bool NotifyToolTip(const char* toolTipName, const char* widgetName, bool show);
    // Draws the shown widgets through the proxy (see the manager's comment).
    void Draw(RenderProxy& proxy);

    // Why the screen's file failed to load ("its file does not parse"), or
    // "" when it loaded or the screen has no file. Set by the manager when
    // it makes the screen.
    const std::string& GetLoadFault() const { return m_loadFault; }
    void SetLoadFault(std::string fault) { m_loadFault = std::move(fault); }
    // The notice drawn while there is a fault ("" without one): "Screen
    // 'MainMenu' did not load (its file does not parse); Escape leaves it."
    std::u16string GetLoadFaultNotice() const;

private:
    friend class ScreenManager;

    std::string m_name;
    ScreenManager* m_manager = nullptr;
    std::map<std::string, std::unique_ptr<Widget>> m_widgets;
    std::vector<Widget*> m_order;
    // Counts the widgets' additions, removals and renamings: NotifyUpdate's
    // order of names (and the widgets they named) holds while it stands.
    uint64_t m_widgetsVersion = 0;
    struct UpdateOrder {
        uint64_t version = ~uint64_t{0};
        std::vector<std::string> names;
        std::vector<Widget*> widgets;
    };
    UpdateOrder m_updateOrder;
    int32_t m_customInt = 0;
    std::string m_customText;
    ActivateCallback m_onActivate;
    UpdateCallback m_onUpdate;
    InputCallback m_onInput;
    TopMostCallback m_onTopMost;
    ToolTipCallback m_onToolTip;
    std::string m_loadFault;
};

// What Escape does on a screen whose file failed to load: true when the
// program took care of it (closed it, went elsewhere, or keeps it on
// purpose); false lets the manager deactivate it.
using LeaveFailedScreenCallback = std::function<bool(Screen*)>;

class ScreenManager {
public:
    // Seconds of frame time the pointer rests on a widget before its tooltip
    // shows.
    static constexpr float kToolTipDelay = 0.5f;

    enum class Lock { Mouse, Keyboard };

    // What the manager knows of the tooltip now.
    struct ToolTipState {
        std::string screen, widget; // empty when the pointer rests on none
        bool shown = false;
        bool shownByScreen = false; // the screen's handler took it
        std::u16string text;        // the widget's tooltip text when shown
    };

    static ScreenManager& i();

    ScreenManager();
    ~ScreenManager();
    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;

    // Takes the program's proxies (not owned; they outlive the manager's
    // initialised state) and the art folder (an aliased path such as
    // "DATA:\\Art\\UI\\"). False, with a trace line, when a proxy is missing
    // or the manager is already initialised.
    bool Initialize(RenderProxy* renderProxy, SoundProxy* soundProxy, const char* artFolder, bool flag,
                    const char* language, bool useTextureGlyphs);
    // Unloads every screen, drops the input hooks and the proxies. Safe to
    // call when not initialised.
    void Shutdown();
    bool IsInitialized() const { return m_initialized; }
    RenderProxy* GetRenderProxy() const { return m_renderProxy; }
    SoundProxy* GetSoundProxy() const { return m_soundProxy; }
    const std::string& GetArtFolder() const { return m_artFolder; }
    const std::string& GetLanguage() const { return m_language; }
    bool GetUseTextureGlyphs() const { return m_useTextureGlyphs; }

    // Named application-level input hooks, called in binding order; binding
    // an existing name replaces its hook in place.
    void BindInput(const char* name, AppInputCallback callback);
    // False when no hook of that name was bound.
    bool UnbindInput(const char* name);
    // The program's answer to Escape on a screen whose file failed to load
    // (see the top comment); an empty callback unbinds it.
    void BindLeaveFailedScreen(LeaveFailedScreenCallback callback) { m_leaveFailed = std::move(callback); }

    // Routes every input event of this frame (Plat::Input::PopEvent) through
    // HandleInput.
    void DoInput();
    // One event, routed as the top comment says (also the test hook that
    // sends an event). True when someone consumed it.
    bool HandleInput(const Plat::InputEvent& event);
    // The widget the event is meant for, as input reaches custom widgets:
    // the holder of the mouse lock (pointer events) or of the keyboard lock
    // (keys), else what stops the pointer at the event's position (pointer
    // events) or at the pointer (keys), on the active screens; null for
    // none. A widget handed an event meant for another declines it.
    Widget* GetInputTarget(const Plat::InputEvent& event) const;
    // Applies the queued (de)activations (Flush), then calls the update
    // callbacks of each active screen and its widgets, bottom to top; then
    // what lies under the pointer is looked at again (screens and widgets
    // may have come or gone) and the tooltip's rest time grows. A time step
    // that is negative or not finite counts as 0.
    void Update(float timeStep);
    // One pass of drawing, bracketed by the render proxy's BeginRender and
    // EndRender (nothing when not initialised); GetDrawCount counts the
    // passes.
    void Draw();
    uint32_t GetDrawCount() const { return m_drawCount; }

    // 0xAARRGGBB; opaque black unless an override is on.
    uint32_t GetClearColour() const;
    void SetOverrideClearColour(bool enable, uint32_t colour);

    // Whether the screens are drawn above everything else (the developer
    // console clears it while it is open). Active screens are told.
    void SetTopMost(bool topMost);
    bool GetTopMost() const { return m_topMost; }

    // Creates the screen of that name, with the widgets of its screen file
    // when there is one (as LoadScreen; a file that fails marks the screen,
    // Screen::GetLoadFault), and then lets the form bind and fill it (the
    // form is not owned). Null, with a trace line, when the name is taken.
    Screen* CreateScreen(const char* name, ScreenImpl* impl);
    Screen* FindScreen(const char* name) const;
    // The screen of that name, loaded now when it is not yet: its widgets
    // come from its screen file, ScreenFilePath(name), when there is one
    // (see ScreenFile.h); without one the screen starts empty and its
    // widgets are made as the program binds them. Null for an empty name.
    Screen* LoadScreen(const char* name);
    // "DATA:Art/UI/Screens/<name>.lua"; "" for a name that cannot be a file
    // name (empty, or holding '/', '\', ':' or "..").
    static std::string ScreenFilePath(const char* name);
    // A new empty screen under a name of its own ("$new1", "$new2"...), for
    // the caller to rename with Screen::SetName.
    Screen* LoadNewScreen();
    // The screen of that name only when it is loaded already.
    Screen* LoadExistingScreen(const char* name) const { return FindScreen(name); }
    // Queued until Flush. False when there is no screen of that name.
    bool ActivateScreen(const char* name, int32_t type = 0);
    void DeactivateScreen(const char* name);
    void DeactivateAllScreens();
    // As of the last Flush.
    bool IsScreenActive(const char* name) const;
    int32_t GetActivationType(const char* name) const;     // -1 when not active
    std::vector<std::string> GetActiveScreenNames() const; // bottom to top
    // How many screens are active, of any type (-1) or of that activation
    // type (the world view's hover runs only with one active screen or none
    // of type 0).
    int32_t CountActiveScreens(int32_t type = -1) const;
    // The top-most active screen, or null.
    Screen* GetCurrentScreen() const;
    // Removes the screen at once (and from the active list); queued changes
    // for it are dropped.
    void UnloadScreen(const char* name);
    void UnloadAllScreens();

    // Applies the queued (de)activations in the order they were asked;
    // each screen's activate callback hears about its change.
    void Flush();

    // Locks (CustomWidget's RequestMouseLock and the like). SetLock is false
    // for a widget that is not on a loaded screen of this manager. The holder
    // is null when nobody holds the lock or the holder may no longer keep it
    // (screen inactive or gone, widget hidden, disabled or gone).
    bool SetLock(Lock lock, const Widget* widget);
    void ClearLock(Lock lock, const Widget* widget); // only when it holds it
    Widget* GetLockHolder(Lock lock) const;

    // Test hooks and name look-ups for input files.
    // The widget of that name on that screen, or null.
    Widget* FindWidget(const char* screen, const char* widget) const;
    // Its rectangle and centre in screen coordinates; nothing when there is
    // no such widget.
    std::optional<Rect2f> GetWidgetRect(const char* screen, const char* widget) const;
    std::optional<Point2f> GetWidgetCentre(const char* screen, const char* widget) const;
    // Whether a player could point at the widget: it is shown on an active
    // screen and no widget of a screen above that takes the pointer (a
    // button, a list, a painted panel...) lies over its centre.
    bool IsWidgetUncovered(const char* screen, const char* widget) const;
    // The centre of the element `element` of a movie a Flash widget of the
    // screen plays, in window fractions, while a player could point at it:
    // the screen is active, the widget and the element are shown, and
    // what takes the pointer there is that element (nothing of the movie
    // or of a screen above lies over it). Empty otherwise.
    std::optional<Point2f> GetMovieElementCentre(const char* screen, const char* element) const;
    // Moves the pointer onto the widget's centre as a pointer-move event
    // would (HandleInput), so it is entered and its tooltip starts to wait.
    // False when there is no such widget, it is not shown or its screen is
    // not active.
    bool HoverWidget(const char* screen, const char* widget);
    // Screen's test hooks by (screen, widget[, index]); false when there is
    // no such screen.
    bool ClickButton(const char* screen, const char* widget);
    bool SelectItem(const char* screen, const char* widget, int32_t index);
    bool ActivateItem(const char* screen, const char* widget, int32_t index);
    bool ClickCheckButton(const char* screen, const char* widget);
    bool ClickRadioButton(const char* screen, const char* widget);
    // A Flash widget's movie by (screen, widget); null when there is none.
    SwfMovie* FindSwfMovie(const char* screen, const char* widget) const;
    // Sends the movie's command (SwfMovie::SendCommand) as the movie would
    // while the player sees it: false when there is no such Flash widget,
    // it is not shown, or no handler took the command.
    bool SendSwfCommand(const char* screen, const char* widget, const std::string& command,
                        const std::string& arguments);
    // The widget a left-button press went down on and is still held over
    // (null for none).
    Widget* GetPressedWidget() const { return Resolve(m_pressed); }
    // A widget taken off a screen: destroyed now, or once the handlers
    // running return.
    void RetireWidget(std::unique_ptr<Widget> widget);
    // The custom widget the pointer is over (null for none).
    Widget* GetHoveredWidget() const;
    const ToolTipState& GetToolTipState() const { return m_toolTip; }
    // The pointer as the manager last saw it (the platform's cursor until
    // a pointer event came).
    Point2f GetPointer() const;

    // Screen::SetName's half here: the screen is found by the new name.
    bool RenameScreen(Screen* screen, const char* name);
    // Whether the screen is one of this manager's loaded screens.
    bool IsLoaded(const Screen* screen) const;

private:
    // A widget by (screen, widget) names: a record that may outlive the
    // widget without pointing at freed memory.
    struct WidgetRef {
        std::string screen, widget;
        bool Empty() const { return screen.empty(); }
        bool Is(const Widget* w) const;
    };
    // What lies under a point: the first widget that stops the pointer and
    // the first with a tooltip at or above it.
    struct Hit {
        Widget* stop = nullptr;
        Widget* toolTip = nullptr;
    };

    // Held while the manager runs handlers: screens unloaded meanwhile are
    // destroyed when the outermost scope ends.
    class BusyScope {
    public:
        explicit BusyScope(ScreenManager& manager);
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        ScreenManager& m_manager;
    };

    void ForgetScreen(const std::string& name);
    // Drops a lock its holder may no longer keep, for good: it does not come
    // back when the widget is shown or its screen activated again.
    void ValidateLocks();
    void Retire(std::unique_ptr<Screen> screen);
    Hit HitTest(float x, float y) const;
    Widget* Resolve(const WidgetRef& ref) const;
    static WidgetRef RefOf(const Widget* widget);
    // Enter/exit and tooltip bookkeeping for the pointer where it is now.
    void RefreshPointer();
    void HideToolTip();
    bool RouteToWidget(const Plat::InputEvent& event);
    // A key press for a shown, capturing edit box on an active screen (the
    // top-most first): typed into it; false when no box captures.
    bool TypeIntoEditBox(const Plat::InputEvent& event);
    // Left-button presses, releases and double clicks for the library's own
    // widgets (buttons, check and radio buttons, lists, combo boxes): true
    // when one of them took the event.
    bool PointerForWidgets(const Plat::InputEvent& event);
    // The widget a click at that point is for: the top-most shown one that
    // stops the pointer, of those placed and the custom ones; or null.
    Widget* ClickTarget(float x, float y) const;
    // The open combo box of the active screens, or null.
    Widget* FindOpenComboBox() const;
    void CloseComboBoxes();
    void RunButtonRepeat(float timeStep);
    // HandleInput's routing, before the movies' commands go out.
    bool RouteInput(const Plat::InputEvent& event);
    // A key press on the top-most screen that a button of its movies has
    // for its key clicks that button (Gfx::MovieElement::key).
    bool PressMovieKey(Screen& screen, const Plat::InputEvent& event);
    // The Flash widgets that play a movie on the active screens, bottom
    // first; what the movies' pointer, clocks and commands are walked by.
    std::vector<WidgetRef> PlayingMovies() const;
    // Sends every playing movie's due commands (SwfMovie::DispatchPlayerCommands).
    void DispatchMovieCommands();
    // Escape on `screen`, the top-most screen when the event came, when its
    // file failed to load and it is still on top: true when the event was
    // such a press (and the screen was left).
    bool LeaveFailedScreen(Screen* screen, const Plat::InputEvent& event);
    void DrawToolTip(RenderProxy& proxy);

    struct Active {
        Screen* screen;
        int32_t type;
        bool updated; // has had its first update since activation
    };
    struct Change {
        std::string name;
        bool activate;
        int32_t type;
        bool all; // DeactivateAllScreens
    };

    std::vector<Active>::const_iterator FindActive(const std::string& name) const;

    bool m_initialized = false;
    RenderProxy* m_renderProxy = nullptr;
    SoundProxy* m_soundProxy = nullptr;
    std::string m_artFolder;
    std::string m_language;
    bool m_flag = false;
    bool m_useTextureGlyphs = false;
    std::vector<std::pair<std::string, AppInputCallback>> m_appInput;
    LeaveFailedScreenCallback m_leaveFailed;
    std::map<std::string, std::unique_ptr<Screen>> m_screens;
    std::vector<Active> m_active;
    std::vector<Change> m_pending;
    bool m_overrideClear = false;
    uint32_t m_overrideColour = 0;
    bool m_topMost = true;
    uint32_t m_drawCount = 0;
    WidgetRef m_locks[2]; // by Lock
    WidgetRef m_hovered;  // the custom widget the pointer is over
    bool m_pointerKnown = false;
    Point2f m_pointer;
    ToolTipState m_toolTip;
    float m_toolTipRest = 0.0f;
    uint32_t m_newScreenCount = 0;
    int32_t m_busy = 0;
    std::vector<std::unique_ptr<Screen>> m_retired;
    std::vector<std::unique_ptr<Widget>> m_retiredWidgets;
    WidgetRef m_pressed; // where the left button went down
    float m_heldFor = 0.0f;
    float m_nextRepeat = 0.0f;
};

} // namespace UI
