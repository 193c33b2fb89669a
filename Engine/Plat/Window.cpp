/*
 * Keeps a record of the window (size, position, mode, title, activity) that works with or without
 * a real window on the display. Setters update the record and then pass the change to SdlWindow;
 * getters read the record alone. Events wait in a queue until ProcessMessages applies them, and
 * close requests from signals or events end up in one flag that ShutdownRequested reports. Setup
 * resets the record before it opens a window, and Shutdown closes it and puts the signal handlers
 * back.
 */
#include "Engine/Plat/Window.h"

#include "Engine/Plat/Options.h"
#include "Engine/Plat/SdlWindow.h"

#include "Engine/Debug/Debug.h"

#include <chrono>
#include <csignal>
#include <deque>
#include <iterator>
#include <thread>
#include <utility>

#include <signal.h>

namespace Plat::Window {
namespace {

// The one piece of state outside the window record: a signal handler may
// touch nothing but a lock-free flag of static storage.
volatile std::sig_atomic_t g_closeSignal = 0;

extern "C" void OnCloseSignal(int)
{
    // The rest of the work, logging included, waits until TakeCloseSignal runs in ordinary code.
    g_closeSignal = 1;
}

constexpr int kCloseSignals[] = {SIGINT, SIGTERM};
constexpr int32_t kDefaultWidth = 1024;
constexpr int32_t kDefaultHeight = 768;

struct WindowState {
    bool setUp = false;
    std::string name;
    std::string title;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = kDefaultWidth;
    int32_t height = kDefaultHeight;
    bool fullscreen = false;
    bool visible = false;
    // Starts true, so a record without a real window counts as active until a Deactivate event or
    // SetActive says otherwise.
    bool active = true;
    bool closeRequested = false;
    std::deque<WindowEvent> events;
    std::function<void(uint32_t)> sleepHook;
    // Empty means that the options decide.
    std::optional<bool> screenRequest;
    bool onScreen = false;

    bool handlersInstalled = false;
    // Handlers found at installation, in the order of kCloseSignals; RestoreHandlers relies on the
    // same index.
    struct sigaction previous[std::size(kCloseSignals)] = {};
};

WindowState& State()
{
    static WindowState state;
    return state;
}

void InstallHandlers(WindowState& state)
{
    // A second Setup without a Shutdown would otherwise save OnCloseSignal as the previous handler
    // and lose the original.
    if (state.handlersInstalled) return;
    struct sigaction action = {};
    action.sa_handler = OnCloseSignal;
    sigemptyset(&action.sa_mask);
    // The first delivery restores the signal's default action, so a second SIGINT ends a process
    // that has stopped polling for the request.
    action.sa_flags = SA_RESETHAND;
    for (size_t i = 0; i < std::size(kCloseSignals); ++i) {
        sigaction(kCloseSignals[i], &action, &state.previous[i]);
    }
    state.handlersInstalled = true;
}

void RestoreHandlers(WindowState& state)
{
    if (!state.handlersInstalled) return;
    for (size_t i = 0; i < std::size(kCloseSignals); ++i) {
        sigaction(kCloseSignals[i], &state.previous[i], nullptr);
    }
    state.handlersInstalled = false;
}

void TakeCloseSignal(WindowState& state)
{
    if (g_closeSignal) {
        // The signal flag is consumed, while closeRequested stays set, so the request is
        // remembered and logged once.
        g_closeSignal = 0;
        if (!state.closeRequested) dbTracef("PLAT -- Close requested by signal");
        state.closeRequested = true;
    }
}

bool ScreenWanted(const WindowState& state)
{
    if (state.screenRequest) return *state.screenRequest;
    return Options::Exist("window") || Options::Exist("fullscreen");
}

void OpenOnScreen(WindowState& state)
{
    std::string failure;
    if (SdlWindow::Open(state.title.c_str(), state.width, state.height, failure)) {
        state.onScreen = true;
        dbTracef("PLAT -- Window opened on the display");
    } else {
        // Not an error for the caller: Setup still succeeds, and onScreen stays false.
        dbTracef("PLAT -- No window could be opened (%s): running without one", failure.c_str());
    }
}

// The record follows the size the real window took (a window manager or
// the display's modes may not give the one asked for).
void TakeScreenSize(WindowState& state)
{
    int32_t width = 0;
    int32_t height = 0;
    // Read into locals first, so the requested size stays in the record when there is no window or
    // its size cannot be had.
    if (state.onScreen && SdlWindow::GetSize(width, height)) {
        state.width = width;
        state.height = height;
    }
}

bool ValidSize(int32_t width, int32_t height)
{
    // GetAspectRatio divides by the width, so a zero from a caller or a Resize event must not
    // reach the record.
    if (width > 0 && height > 0) return true;
    dbTracef("PLAT -- Ignoring window size %d x %d", width, height);
    return false;
}

} // namespace

bool Setup(void*, const char* name)
{
    WindowState& state = State();
    state.setUp = true;
    state.name = name ? name : "";
    state.title.clear();
    state.x = 0;
    state.y = 0;
    state.width = kDefaultWidth;
    state.height = kDefaultHeight;
    state.fullscreen = false;
    state.visible = false;
    state.active = true;
    state.closeRequested = false;
    state.events.clear();
    // Cleared before the handlers go in, so a signal that arrives right after installation is
    // kept.
    g_closeSignal = 0;
    InstallHandlers(state);
    // A repeated Setup drops the window of the previous one before it decides whether to open
    // another.
    if (state.onScreen) {
        SdlWindow::Close();
        state.onScreen = false;
    }
    // Comes last because OpenOnScreen uses the title and size reset above. The screen request and
    // the sleep hook are not reset, so they may be set before Setup.
    if (ScreenWanted(state)) OpenOnScreen(state);
    return true;
}

void Shutdown()
{
    WindowState& state = State();
    if (state.onScreen) {
        SdlWindow::Close();
        state.onScreen = false;
    }
    RestoreHandlers(state);
    g_closeSignal = 0;
    state.setUp = false;
    state.visible = false;
    state.closeRequested = false;
    state.events.clear();
}

bool IsSetUp()
{
    return State().setUp;
}

bool IsOnScreen()
{
    return State().onScreen;
}

NativeWindow GetWindowHandle()
{
    return State().onScreen ? SdlWindow::GetHandle() : NativeWindow{};
}

void ProcessMessages()
{
    WindowState& state = State();
    TakeCloseSignal(state);
    // The display's messages join the queue behind those queued before.
    SdlWindow::Pump();
    // Handlers may queue further messages; those wait for the next call, as
    // messages posted during dispatch do.
    std::deque<WindowEvent> pending;
    pending.swap(state.events);
    // Events apply in queue order, so a Deactivate followed by an Activate leaves the window
    // active.
    for (const WindowEvent& event : pending) {
        switch (event.kind) {
        case WindowEvent::Activate: state.active = true; break;
        case WindowEvent::Deactivate: state.active = false; break;
        // Only notes the wish; the window stays open until Shutdown or another Setup.
        case WindowEvent::Close: state.closeRequested = true; break;
        case WindowEvent::Resize:
            // Only the record changes; Place is not called, since the event reports a size rather
            // than asking for one.
            if (ValidSize(event.width, event.height)) {
                state.width = event.width;
                state.height = event.height;
            }
            break;
        }
    }
}

bool IsActive()
{
    return State().active;
}

bool ShutdownRequested()
{
    WindowState& state = State();
    // Checked here as well, so a loop that does not call ProcessMessages still notices a signal.
    TakeCloseSignal(state);
    return state.closeRequested;
}

void Sleep(uint32_t milliseconds)
{
    const WindowState& state = State();
    // The hook replaces the wait entirely, so a test can step its own clock without real time
    // passing.
    if (state.sleepHook) {
        state.sleepHook(milliseconds);
    } else if (milliseconds == 0) {
        std::this_thread::yield();
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

void SetWindowSize(int32_t x, int32_t y, int32_t width, int32_t height)
{
    WindowState& state = State();
    // A rejected size leaves position and mode unchanged too.
    if (!ValidSize(width, height)) return;
    state.x = x;
    state.y = y;
    state.width = width;
    state.height = height;
    state.fullscreen = false;
    SdlWindow::Place(x, y, width, height, false);
    // Must follow Place. If 1920 x 1080 was asked for and the window got 1920 x 1040, GetHeight
    // gives 1040; without a window it stays 1080.
    TakeScreenSize(state);
}

void SetFullscreenSize(int32_t width, int32_t height)
{
    WindowState& state = State();
    if (!ValidSize(width, height)) return;
    state.x = 0;
    state.y = 0;
    state.width = width;
    state.height = height;
    state.fullscreen = true;
    SdlWindow::Place(0, 0, width, height, true);
    TakeScreenSize(state);
}

void SetVisible(bool visible)
{
    State().visible = visible;
    SdlWindow::Show(visible);
}

int32_t GetWidth()
{
    return State().width;
}
int32_t GetHeight()
{
    return State().height;
}
int32_t GetX()
{
    return State().x;
}
int32_t GetY()
{
    return State().y;
}
bool IsFullscreen()
{
    return State().fullscreen;
}
bool IsVisible()
{
    return State().visible;
}

float GetAspectRatio()
{
    const WindowState& state = State();
    // Height over width, so the default 1024 x 768 gives 0.75. The casts avoid integer division,
    // which would give 0.
    return static_cast<float>(state.height) / static_cast<float>(state.width);
}

void SetTitle(const char* title)
{
    State().title = title ? title : "";
    // Passes the stored copy, so a null title reaches the window as an empty string.
    SdlWindow::SetTitle(State().title.c_str());
}

const std::string& GetTitle()
{
    // A reference into the shared record: its text changes with the next SetTitle or Setup.
    return State().title;
}
const std::string& GetName()
{
    return State().name;
}

void QueueEvent(const WindowEvent& event)
{
    // Takes effect at the next ProcessMessages, whereas SetActive changes the record at once.
    State().events.push_back(event);
}

void SetActive(bool active)
{
    State().active = active;
}

void SetScreenRequest(std::optional<bool> onScreen)
{
    // Read only by Setup, so a change made later neither opens nor closes a window until Setup
    // runs again.
    State().screenRequest = onScreen;
}

void SetSleepHook(std::function<void(uint32_t)> hook)
{
    State().sleepHook = std::move(hook);
}

} // namespace Plat::Window
