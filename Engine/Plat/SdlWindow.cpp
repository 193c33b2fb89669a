#include "Engine/Plat/SdlWindow.h"

#include "Engine/Plat/Window.h"

#include "Engine/Debug/Debug.h"

#if GRAVETIDE_HAVE_SDL2
#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GRAVETIDE_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define GRAVETIDE_LEAK_CHECKED 1
#endif

#if GRAVETIDE_LEAK_CHECKED
// The leak check at exit passes over blocks of the system's libraries that
// they keep for the life of the process, reached only from their own state
// or their threads' storage, and nothing of ours: the message bus library's
// buffer (SDL's video start-up connects through it), SDL's own, and the
// dynamic loader's (its list of global libraries, the dependency lists of
// what it opened, the text of its last error).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n"
           "leak:add_to_global_resize\n"
           "leak:_dl_map_object_deps\n"
           "leak:_dlerror_run\n"
           "leak:__vasprintf_internal\n"
           "leak:libSDL2-2.0.so\n";
}
// Thread-local storage is not scanned for pointers: the leak checker of
// this toolchain misreads the blocks the C library allocates for the
// dynamic TLS of the OpenGL libraries (a range of 2^40 bytes) and crashes
// at exit in the processes that opened the driver. Without the scan, an
// object held only by a thread-local pointer would be reported as leaked
// (a false report, never a missed leak); none of ours is.
extern "C" const char* __lsan_default_options()
{
    return "use_tls=0";
}
#endif
#endif

namespace Plat::SdlWindow {

#if GRAVETIDE_HAVE_SDL2
namespace {

// A press becomes a drag once the pointer moved this many pixels from it.
constexpr int kDragPixels = 4;
constexpr int kButtons = 5;

struct ButtonDrag {
    bool held = false;
    bool started = false;
    int x = 0;
    int y = 0;
};

// The screen edges the pointer rests at, as the keys the camera pans by.
constexpr int32_t kEdgeKeys[] = {InputKey::ScreenEdgeLeft, InputKey::ScreenEdgeRight, InputKey::ScreenEdgeUp,
                                 InputKey::ScreenEdgeDown};

struct SdlState {
    SDL_Window* window = nullptr;
    std::map<uint32_t, SDL_Cursor*> cursors;
    ButtonDrag drags[kButtons];
    uint32_t edges = 0; // bit i: the pointer rests at edge kEdgeKeys[i]
};

SdlState& State()
{
    static SdlState state;
    return state;
}

struct KeyMapping {
    SDL_Keycode sdl;
    int32_t key;
};

constexpr KeyMapping kKeys[] = {
    {SDLK_BACKSPACE, InputKey::Backspace},
    {SDLK_TAB, InputKey::Tab},
    {SDLK_RETURN, InputKey::Enter},
    {SDLK_KP_ENTER, InputKey::Enter},
    {SDLK_RETURN2, InputKey::Enter},
    {SDLK_ESCAPE, InputKey::Escape},
    {SDLK_UP, InputKey::Up},
    {SDLK_DOWN, InputKey::Down},
    {SDLK_LEFT, InputKey::Left},
    {SDLK_RIGHT, InputKey::Right},
    {SDLK_LCTRL, InputKey::Control},
    {SDLK_RCTRL, InputKey::Control},
    {SDLK_LSHIFT, InputKey::Shift},
    {SDLK_RSHIFT, InputKey::Shift},
    {SDLK_LALT, InputKey::Alt},
    {SDLK_RALT, InputKey::Alt},
    {SDLK_PAUSE, InputKey::Pause},
    {SDLK_INSERT, InputKey::Insert},
    {SDLK_DELETE, InputKey::Delete},
    {SDLK_HOME, InputKey::Home},
    {SDLK_END, InputKey::End},
    {SDLK_PAGEUP, InputKey::PageUp},
    {SDLK_PAGEDOWN, InputKey::PageDown},
    {SDLK_PRINTSCREEN, InputKey::PrintScreen},
    {SDLK_KP_0, InputKey::Digit0},
    {SDLK_KP_1, InputKey::Digit0 + 1},
    {SDLK_KP_2, InputKey::Digit0 + 2},
    {SDLK_KP_3, InputKey::Digit0 + 3},
    {SDLK_KP_4, InputKey::Digit0 + 4},
    {SDLK_KP_5, InputKey::Digit0 + 5},
    {SDLK_KP_6, InputKey::Digit0 + 6},
    {SDLK_KP_7, InputKey::Digit0 + 7},
    {SDLK_KP_8, InputKey::Digit0 + 8},
    {SDLK_KP_9, InputKey::Digit0 + 9},
};

// -1 for a key the game has no code for.
int32_t KeyFromSdl(SDL_Keycode sdl)
{
    if (sdl >= SDLK_a && sdl <= SDLK_z) return InputKey::LetterA + static_cast<int32_t>(sdl - SDLK_a);
    // Digits, space and the punctuation keys are their ASCII characters.
    if (sdl >= SDLK_SPACE && sdl < 127) return static_cast<int32_t>(sdl);
    if (sdl >= SDLK_F1 && sdl <= SDLK_F12) return InputKey::F1 + static_cast<int32_t>(sdl - SDLK_F1);
    for (const KeyMapping& m : kKeys) {
        if (m.sdl == sdl) return m.key;
    }
    return -1;
}

int32_t KeyFromSdlButton(uint8_t button)
{
    switch (button) {
    case SDL_BUTTON_LEFT: return InputKey::MouseLeft;
    case SDL_BUTTON_RIGHT: return InputKey::MouseRight;
    case SDL_BUTTON_MIDDLE: return InputKey::MouseMiddle;
    case SDL_BUTTON_X1: return InputKey::Mouse4;
    case SDL_BUTTON_X2: return InputKey::Mouse5;
    default: return -1;
    }
}

uint32_t ModifiersFromSdl(uint16_t mod)
{
    uint32_t bits = 0;
    if (mod & KMOD_CTRL) bits |= InputModifier::Control;
    if (mod & KMOD_SHIFT) bits |= InputModifier::Shift;
    if (mod & KMOD_ALT) bits |= InputModifier::Alt;
    return bits;
}

// Pixels to window fractions; a window of no size yet counts as 1 x 1.
void ToFractions(SDL_Window* window, float px, float py, float& x, float& y)
{
    int w = 1;
    int h = 1;
    SDL_GetWindowSize(window, &w, &h);
    x = px / static_cast<float>(std::max(w, 1));
    y = py / static_cast<float>(std::max(h, 1));
}

InputEvent PointerEvent(SDL_Window* window, int32_t kind, int32_t key, int px, int py)
{
    InputEvent e;
    e.kind = kind;
    e.key = key;
    ToFractions(window, static_cast<float>(px), static_cast<float>(py), e.x, e.y);
    e.modifiers = ModifiersFromSdl(static_cast<uint16_t>(SDL_GetModState()));
    return e;
}

// Presses the edge keys the pointer came to and releases those it left.
void SetEdges(SdlState& state, uint32_t edges)
{
    for (size_t i = 0; i < std::size(kEdgeKeys); ++i) {
        const uint32_t bit = 1u << i;
        if ((state.edges & bit) == (edges & bit)) continue;
        InputEvent e;
        e.kind = (edges & bit) ? InputEventKind::Press : InputEventKind::Release;
        e.key = kEdgeKeys[i];
        e.x = std::nanf(""); // where the cursor is
        e.y = std::nanf("");
        Input::PushEvent(e);
    }
    state.edges = edges;
}

void OnWindowEvent(SdlState& state, const SDL_WindowEvent& event)
{
    switch (event.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED: Window::QueueEvent({WindowEvent::Activate, 0, 0}); break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        SetEdges(state, 0);
        Window::QueueEvent({WindowEvent::Deactivate, 0, 0});
        break;
    case SDL_WINDOWEVENT_LEAVE: SetEdges(state, 0); break;
    case SDL_WINDOWEVENT_CLOSE: Window::QueueEvent({WindowEvent::Close, 0, 0}); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: Window::QueueEvent({WindowEvent::Resize, event.data1, event.data2}); break;
    default: break;
    }
}

void OnKey(const SDL_KeyboardEvent& event)
{
    const int32_t key = KeyFromSdl(event.keysym.sym);
    if (key < 0) return;
    InputEvent e;
    if (event.type == SDL_KEYUP) {
        e.kind = InputEventKind::Release;
    } else {
        e.kind = event.repeat ? InputEventKind::KeyOther : InputEventKind::Press;
    }
    e.key = key;
    e.x = std::nanf(""); // where the cursor is
    e.y = std::nanf("");
    e.modifiers = ModifiersFromSdl(event.keysym.mod);
    Input::PushEvent(e);
}

void OnButton(SdlState& state, const SDL_MouseButtonEvent& event)
{
    const int32_t key = KeyFromSdlButton(event.button);
    if (key < 0) return;
    ButtonDrag& drag = state.drags[event.button - 1];
    int32_t kind = InputEventKind::Release;
    if (event.type == SDL_MOUSEBUTTONDOWN) {
        kind = event.clicks == 2 ? InputEventKind::DoubleClick : InputEventKind::Press;
        drag = ButtonDrag{true, false, event.x, event.y};
    } else {
        drag = ButtonDrag{};
    }
    Input::PushEvent(PointerEvent(state.window, kind, key, event.x, event.y));
}

void OnMotion(SdlState& state, const SDL_MouseMotionEvent& event)
{
    for (int i = 0; i < kButtons; ++i) {
        ButtonDrag& drag = state.drags[i];
        if (!drag.held || drag.started) continue;
        if (std::abs(event.x - drag.x) < kDragPixels && std::abs(event.y - drag.y) < kDragPixels) continue;
        drag.started = true;
        const int32_t key = KeyFromSdlButton(static_cast<uint8_t>(i + 1));
        Input::PushEvent(PointerEvent(state.window, InputEventKind::DragStart, key, drag.x, drag.y));
    }
    InputEvent e = PointerEvent(state.window, InputEventKind::PointerMove, 0, event.x, event.y);
    ToFractions(state.window, static_cast<float>(event.xrel), static_cast<float>(event.yrel), e.dx, e.dy);
    Input::PushEvent(e);
    // A pointer held still (relative mode) rests at no edge.
    uint32_t edges = 0;
    if (!SDL_GetRelativeMouseMode()) {
        int w = 0;
        int h = 0;
        SDL_GetWindowSize(state.window, &w, &h);
        if (event.x <= 0) edges |= 1u;
        if (event.x >= w - 1) edges |= 2u;
        if (event.y <= 0) edges |= 4u;
        if (event.y >= h - 1) edges |= 8u;
    }
    SetEdges(state, edges);
}

void OnWheel(SdlState& state, const SDL_MouseWheelEvent& event)
{
    int px = 0;
    int py = 0;
    SDL_GetMouseState(&px, &py);
    InputEvent e = PointerEvent(state.window, InputEventKind::Wheel, 0, px, py);
    // One notch away from the user is +1.
    e.wheel = event.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.preciseY : event.preciseY;
    Input::PushEvent(e);
}

SDL_Cursor* MakeCursor(const Input::CursorImage& image)
{
    // A pixel of the and mask lets the screen show through, one of the xor
    // mask paints white or, over a set and bit, inverts. SDL's masks: mask
    // set and data clear is white, both set is black, data alone inverts.
    uint8_t data[128];
    uint8_t mask[128];
    for (size_t i = 0; i < 128; ++i) {
        const uint8_t a = image.andMask[i];
        const uint8_t x = image.xorMask[i];
        mask[i] = static_cast<uint8_t>(~a);
        data[i] = static_cast<uint8_t>(~(a ^ x));
    }
    const int hotX = std::clamp(image.hotX, 0, 31);
    const int hotY = std::clamp(image.hotY, 0, 31);
    return SDL_CreateCursor(data, mask, 32, 32, hotX, hotY);
}

// What Plat::Input hands on to the window while it is open.
extern const Input::ScreenCursor kScreenCursor;

} // namespace

bool Available()
{
    return true;
}

bool Open(const char* title, int32_t width, int32_t height, std::string& failure)
{
    SdlState& state = State();
    if (state.window) return true;
    // The close signals stay the window record's (a Ctrl+C shuts the game
    // down the same way with or without a window).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Alt+Tab away from a full-screen game must not minimise it: the game
    // sleeps while inactive anyway.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // A display is a desktop's, named by its variable: without one SDL
    // would go on to take over the console's screen (kmsdrm) or draw
    // nowhere. SDL_VIDEODRIVER in the environment still chooses for itself.
    if (!std::getenv("SDL_VIDEODRIVER")) {
        const bool x11 = std::getenv("DISPLAY") && *std::getenv("DISPLAY");
        const bool wayland = std::getenv("WAYLAND_DISPLAY") && *std::getenv("WAYLAND_DISPLAY");
        if (!x11 && !wayland) {
            failure = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
            return false;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, x11 && wayland ? "x11,wayland" : (x11 ? "x11" : "wayland"));
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        failure = SDL_GetError();
        return false;
    }
    state.window = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    std::max(width, 1), std::max(height, 1), SDL_WINDOW_HIDDEN);
    if (!state.window) {
        failure = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        return false;
    }
    for (ButtonDrag& drag : state.drags) drag = ButtonDrag{};
    state.edges = 0;
    // Typed text is read only while the game captures it.
    SDL_StopTextInput();
    Input::SetScreenCursor(&kScreenCursor);
    return true;
}

void Close()
{
    SdlState& state = State();
    if (!state.window) return;
    Input::SetScreenCursor(nullptr);
    SDL_SetCursor(SDL_GetDefaultCursor());
    for (auto& [id, cursor] : state.cursors) SDL_FreeCursor(cursor);
    state.cursors.clear();
    SDL_DestroyWindow(state.window);
    state.window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

bool IsOpen()
{
    return State().window != nullptr;
}

void Pump()
{
    SdlState& state = State();
    if (!state.window) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT: Window::QueueEvent({WindowEvent::Close, 0, 0}); break;
        case SDL_WINDOWEVENT: OnWindowEvent(state, event.window); break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: OnKey(event.key); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: OnButton(state, event.button); break;
        case SDL_MOUSEMOTION: OnMotion(state, event.motion); break;
        case SDL_MOUSEWHEEL: OnWheel(state, event.wheel); break;
        case SDL_TEXTINPUT: Input::PushText(event.text.text); break;
        default: break;
        }
    }
}

void SetTitle(const char* title)
{
    if (SDL_Window* window = State().window) SDL_SetWindowTitle(window, title ? title : "");
}

void Place(int32_t x, int32_t y, int32_t width, int32_t height, bool fullscreen)
{
    SDL_Window* window = State().window;
    if (!window) return;
    if (fullscreen) {
        SDL_SetWindowSize(window, width, height);
        SDL_DisplayMode wanted = {};
        wanted.w = width;
        wanted.h = height;
        SDL_DisplayMode closest = {};
        const int display = std::max(SDL_GetWindowDisplayIndex(window), 0);
        if (SDL_GetClosestDisplayMode(display, &wanted, &closest)) SDL_SetWindowDisplayMode(window, &closest);
        if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0) {
            dbTracef("PLAT -- Full screen %d x %d refused (%s), staying in a window", width, height, SDL_GetError());
        }
        return;
    }
    SDL_SetWindowFullscreen(window, 0);
    SDL_SetWindowSize(window, width, height);
    // The game places its window at the origin: a desktop window is
    // centred instead, where the title bar is in reach.
    if (x == 0 && y == 0) {
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    } else {
        SDL_SetWindowPosition(window, x, y);
    }
}

void Show(bool visible)
{
    SDL_Window* window = State().window;
    if (!window) return;
    if (visible) {
        SDL_ShowWindow(window);
        SDL_RaiseWindow(window);
    } else {
        SDL_HideWindow(window);
    }
}

bool GetSize(int32_t& width, int32_t& height)
{
    SDL_Window* window = State().window;
    if (!window) return false;
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window, &w, &h);
    if (w <= 0 || h <= 0) return false;
    width = w;
    height = h;
    return true;
}

NativeWindow GetHandle()
{
    NativeWindow handle;
    SDL_Window* window = State().window;
    if (!window) return handle;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return handle;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) {
        handle.system = NativeWindow::X11;
        handle.display = info.info.x11.display;
        handle.window = static_cast<uint64_t>(info.info.x11.window);
    }
#endif
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
    if (info.subsystem == SDL_SYSWM_WAYLAND) {
        handle.system = NativeWindow::Wayland;
        handle.display = info.info.wl.display;
        handle.surface = info.info.wl.surface;
    }
#endif
    return handle;
}

void ShowCursor(bool visible)
{
    if (State().window) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void WarpCursor(float x, float y)
{
    SDL_Window* window = State().window;
    if (!window) return;
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window, &w, &h);
    SDL_WarpMouseInWindow(window, static_cast<int>(std::lround(x * static_cast<float>(w))),
                          static_cast<int>(std::lround(y * static_cast<float>(h))));
}

void ClipCursor(const float* rect)
{
    SDL_Window* window = State().window;
    if (!window) return;
    if (!rect) {
        SDL_SetWindowMouseRect(window, nullptr);
        return;
    }
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window, &w, &h);
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    SDL_Rect pixels;
    pixels.x = static_cast<int>(rect[0] * fw);
    pixels.y = static_cast<int>(rect[1] * fh);
    pixels.w = std::max(static_cast<int>((rect[2] - rect[0]) * fw), 1);
    pixels.h = std::max(static_cast<int>((rect[3] - rect[1]) * fh), 1);
    SDL_SetWindowMouseRect(window, &pixels);
}

void GrabCursor(bool grab)
{
    if (SDL_Window* window = State().window) SDL_SetWindowGrab(window, grab ? SDL_TRUE : SDL_FALSE);
}

void HoldCursorStill(bool hold)
{
    if (State().window) SDL_SetRelativeMouseMode(hold ? SDL_TRUE : SDL_FALSE);
}

void SetCursorImage(uint32_t id, const Input::CursorImage* image)
{
    SdlState& state = State();
    if (!state.window) return;
    if (id == 0 || !image) {
        SDL_SetCursor(SDL_GetDefaultCursor());
        return;
    }
    auto it = state.cursors.find(id);
    if (it == state.cursors.end()) {
        SDL_Cursor* made = MakeCursor(*image);
        if (!made) {
            dbTracef("PLAT -- Cursor %u could not be made (%s)", id, SDL_GetError());
            return;
        }
        it = state.cursors.emplace(id, made).first;
    }
    SDL_SetCursor(it->second);
}

void ForgetCursor(uint32_t id)
{
    SdlState& state = State();
    auto it = state.cursors.find(id);
    if (it == state.cursors.end()) return;
    if (SDL_GetCursor() == it->second) SDL_SetCursor(SDL_GetDefaultCursor());
    SDL_FreeCursor(it->second);
    state.cursors.erase(it);
}

void SetTextInput(bool on, const float* rect)
{
    SDL_Window* window = State().window;
    if (!window) return;
    if (!on) {
        SDL_StopTextInput();
        return;
    }
    if (rect) {
        int w = 0;
        int h = 0;
        SDL_GetWindowSize(window, &w, &h);
        SDL_Rect pixels;
        pixels.x = static_cast<int>(rect[0] * static_cast<float>(w));
        pixels.y = static_cast<int>(rect[1] * static_cast<float>(h));
        pixels.w = static_cast<int>((rect[2] - rect[0]) * static_cast<float>(w));
        pixels.h = static_cast<int>((rect[3] - rect[1]) * static_cast<float>(h));
        SDL_SetTextInputRect(&pixels);
    }
    SDL_StartTextInput();
}

namespace {
const Input::ScreenCursor kScreenCursor = {&ShowCursor,      &WarpCursor,     &ClipCursor,   &GrabCursor,
                                           &HoldCursorStill, &SetCursorImage, &ForgetCursor, &SetTextInput};
} // namespace

#else // no window back-end in this build

bool Available()
{
    return false;
}
bool Open(const char*, int32_t, int32_t, std::string& failure)
{
    failure = "this build has no window support (SDL2 was not found)";
    return false;
}
void Close() {}
bool IsOpen()
{
    return false;
}
void Pump() {}
void SetTitle(const char*) {}
void Place(int32_t, int32_t, int32_t, int32_t, bool) {}
void Show(bool) {}
bool GetSize(int32_t&, int32_t&)
{
    return false;
}
NativeWindow GetHandle()
{
    return {};
}
void ShowCursor(bool) {}
void WarpCursor(float, float) {}
void ClipCursor(const float*) {}
void GrabCursor(bool) {}
void HoldCursorStill(bool) {}
void SetCursorImage(uint32_t, const Input::CursorImage*) {}
void ForgetCursor(uint32_t) {}
void SetTextInput(bool, const float*) {}

#endif

} // namespace Plat::SdlWindow
