#pragma once
// The game window. Headless: the window is a record (size, position,
// fullscreen, visible, active, title, close request) that the program sets
// and reads, and that tests drive through the hooks below.
//
// Ctrl+C (SIGINT) and SIGTERM raise the close request, so a terminal or a
// service manager ends the game cleanly through its normal shutdown. Setup
// installs the handler, Shutdown restores the previous one. The handler
// resets itself after the first signal: a second Ctrl+C while shutdown
// hangs ends the process the default way.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <string>

namespace Plat {

struct WindowEvent {
    enum Kind : int32_t {
        Activate = 0,   // the window gained focus
        Deactivate = 1, // the window lost focus
        Close = 2,      // the user asked to close the window
        Resize = 3,     // the client area became width x height
    };
    Kind kind = Activate;
    int32_t width = 0;
    int32_t height = 0;
};

namespace Window {

// Creates the window named `name` (the application GUID text; null is
// taken as ""). The parent handle is accepted and unused. A new window is
// active, hidden, 1024 x 768, without close request. Always succeeds.
bool Setup(void* parentWindow, const char* name);
void Shutdown();
bool IsSetUp();

// Dispatches the pending window messages (the event queue below) and turns
// a caught close signal into the close request.
void ProcessMessages();

bool IsActive();
// True once a close was requested (event or signal); stays true until the
// window is shut down or set up again.
bool ShutdownRequested();

// Blocks for `milliseconds`; 0 gives up the rest of the time slice.
void Sleep(uint32_t milliseconds);

// Windowed placement. Sizes of 0 or less are ignored (the window keeps its
// size), so GetAspectRatio never divides by zero.
void SetWindowSize(int32_t x, int32_t y, int32_t width, int32_t height);
// Fullscreen at that size (same rule for sizes).
void SetFullscreenSize(int32_t width, int32_t height);
void SetVisible(bool visible);

int32_t GetWidth();
int32_t GetHeight();
int32_t GetX();
int32_t GetY();
bool IsFullscreen();
bool IsVisible();
// Height divided by width (0.75 for 1024 x 768).
float GetAspectRatio();

void SetTitle(const char* title);
const std::string& GetTitle();
const std::string& GetName();

// Test hooks.
// Queues a message for the next ProcessMessages.
void QueueEvent(const WindowEvent& event);
// Sets the focus at once.
void SetActive(bool active);
// Replaces the blocking sleep (the hook receives the milliseconds); an
// empty function restores it.
void SetSleepHook(std::function<void(uint32_t)> hook);

} // namespace Window
} // namespace Plat
