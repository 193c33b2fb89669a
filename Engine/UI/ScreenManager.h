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
// drawing through the render proxy). Application-level input hooks bound with BindInput see
// every event before any screen does.
//
// Main thread only. ScreenManager::i() is the library's one named instance.
#include "Engine/Plat/Input.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class RenderProxy;
class SoundProxy;

namespace UI {

class Screen;
class Widget;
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

    explicit Screen(std::string name);
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    const std::string& GetName() const { return m_name; }
    void SetName(const char* name);

    void BindActivate(ActivateCallback callback) { m_onActivate = std::move(callback); }
    void BindUpdate(UpdateCallback callback) { m_onUpdate = std::move(callback); }
    void BindInput(InputCallback callback) { m_onInput = std::move(callback); }
    void BindTopMost(TopMostCallback callback) { m_onTopMost = std::move(callback); }
    void UnbindAll();

    // Custom data: an integer or a text; setting one clears the other.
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

    // Test hooks and the input path of the library: a click reaches the
    // button's handlers only when the button is visible and enabled.
    // True when the button exists and the click was delivered.
    bool ClickButton(const char* name);
    // Ends typing in an edit box (Enter, or Escape when cancelled): only a
    // box that captures the keyboard completes. True when delivered.
    bool CompleteEdit(const char* name, bool cancelled);

    // Called by the manager. NotifyUpdate runs the screen's update handler,
    // then the widgets' ones in the order of their names.
    void NotifyActivate(bool active);
    void NotifyUpdate(float timeStep, bool firstUpdate, bool topMost);
    bool NotifyInput(const Plat::InputEvent& event);
    void NotifyTopMost(bool topMost);
    // Runs the render handlers of the visible custom widgets, in the order
    // of their names. A render handler must not add or remove widgets.
    void NotifyRender();

private:
    std::string m_name;
    std::map<std::string, std::unique_ptr<Widget>> m_widgets;
    int32_t m_customInt = 0;
    std::string m_customText;
    ActivateCallback m_onActivate;
    UpdateCallback m_onUpdate;
    InputCallback m_onInput;
    TopMostCallback m_onTopMost;
};

class ScreenManager {
public:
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

    // Routes every input event of this frame (Plat::Input::PopEvent) through
    // HandleInput.
    void DoInput();
    // One event: the application hooks, then the top-most active screen's
    // input handler. True when someone consumed it.
    bool HandleInput(const Plat::InputEvent& event);
    // Applies the queued (de)activations (Flush), then calls the update
    // callback of each active screen, bottom to top.
    void Update(float timeStep);
    // One pass of drawing, bracketed by the render proxy's BeginRender and
    // EndRender (nothing when not initialised): the active screens bottom
    // to top, each running the render handlers of its visible custom
    // widgets. The other widget kinds draw nothing of their own;
    // GetDrawCount counts the passes.
    void Draw();
    uint32_t GetDrawCount() const { return m_drawCount; }

    // 0xAARRGGBB; opaque black unless an override is on.
    uint32_t GetClearColour() const;
    void SetOverrideClearColour(bool enable, uint32_t colour);

    // Whether the screens are drawn above everything else (the developer
    // console clears it while it is open). Active screens are told.
    void SetTopMost(bool topMost);
    bool GetTopMost() const { return m_topMost; }

    // Creates an empty screen of that name and lets the form fill it (the
    // form is not owned). Null, with a trace line, when the name is taken.
    Screen* CreateScreen(const char* name, ScreenImpl* impl);
    Screen* FindScreen(const char* name) const;
    // Queued until Flush. False when there is no screen of that name.
    bool ActivateScreen(const char* name, int32_t type = 0);
    void DeactivateScreen(const char* name);
    void DeactivateAllScreens();
    // As of the last Flush.
    bool IsScreenActive(const char* name) const;
    int32_t GetActivationType(const char* name) const;     // -1 when not active
    std::vector<std::string> GetActiveScreenNames() const; // bottom to top
    // The top-most active screen, or null.
    Screen* GetCurrentScreen() const;
    // Removes the screen at once (and from the active list); queued changes
    // for it are dropped.
    void UnloadScreen(const char* name);
    void UnloadAllScreens();

    // Applies the queued (de)activations in the order they were asked;
    // each screen's activate callback hears about its change.
    void Flush();

private:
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
    bool IsLoaded(const Screen* screen) const;

    bool m_initialized = false;
    RenderProxy* m_renderProxy = nullptr;
    SoundProxy* m_soundProxy = nullptr;
    std::string m_artFolder;
    std::string m_language;
    bool m_flag = false;
    bool m_useTextureGlyphs = false;
    std::vector<std::pair<std::string, AppInputCallback>> m_appInput;
    std::map<std::string, std::unique_ptr<Screen>> m_screens;
    std::vector<Active> m_active;
    std::vector<Change> m_pending;
    bool m_overrideClear = false;
    uint32_t m_overrideColour = 0;
    bool m_topMost = true;
    uint32_t m_drawCount = 0;
};

} // namespace UI
