#pragma once
// The game window. Headless (the default): the window is a record (size,
// position, fullscreen, visible, active, title, close request) that the
// program sets and reads, and that tests drive through the hooks below.
//
// On the display: when the command line asks for a windowed or full-screen
// display ("-window", "-fullscreen") and a display exists, Setup also opens
// a real window (SDL2, on X11 or Wayland) behind the same record. The
// record's setters then place, size, show and name that window, its close
// button raises the close request, its focus is IsActive, its size is
// GetWidth and GetHeight, and its keyboard and mouse reach Plat::Input's
// event queue. Without a display Setup logs one line and stays headless.
//
// Ctrl+C (SIGINT) and SIGTERM raise the close request, so a terminal or a
// service manager ends the game cleanly through its normal shutdown. Setup
// installs the handler, Shutdown restores the previous one. The handler
// resets itself after the first signal: a second Ctrl+C while shutdown
// hangs ends the process the default way.
//
// Main thread only.
#include "Engine/Plat/NativeWindow.h"

#include <cstdint>
#include <functional>
#include <optional>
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
// active, hidden, 1024 x 768, without close request; on the display when
// one is asked for and can be had (see the top). Always succeeds.
bool Setup(void* parentWindow, const char* name);
void Shutdown();
bool IsSetUp();
// True while a real window on the display backs the record.
bool IsOnScreen();
// What a renderer driver draws into: the real window, or System None when
// headless.
NativeWindow GetWindowHandle();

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
// Decides whether the next Setup asks for a window on the display, in
// place of the command line; nullopt hands the choice back to it.
void SetScreenRequest(std::optional<bool> onScreen);
// Queues a message for the next ProcessMessages.
void QueueEvent(const WindowEvent& event);
// Sets the focus at once.
void SetActive(bool active);
// Replaces the blocking sleep (the hook receives the milliseconds); an
// empty function restores it.
void SetSleepHook(std::function<void(uint32_t)> hook);

} // namespace Window
} // namespace Plat
