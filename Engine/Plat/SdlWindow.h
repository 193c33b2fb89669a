#pragma once
// The window on the display, over SDL2: what Plat::Window and Plat::Input
// hand on to it while one is open. Every operation does nothing while no
// window is open, so the headless record calls them unconditionally.
//
// Pump turns the display's messages into the platform's own: window
// messages into Plat::Window::QueueEvent, keyboard and mouse into
// Plat::Input::PushEvent (positions as window fractions, keys as InputKey
// codes).
//
// Main thread only.
#include "Engine/Plat/Input.h"
#include "Engine/Plat/NativeWindow.h"

#include <cstdint>
#include <string>

namespace Plat::SdlWindow {

// False when this build has no window back-end.
bool Available();

// Opens a hidden window of that size. False, with the reason in `failure`,
// when there is no display (or no back-end); nothing is left open then.
bool Open(const char* title, int32_t width, int32_t height, std::string& failure);
void Close();
bool IsOpen();

void Pump();

void SetTitle(const char* title);
// Windowed at (x, y) or full screen, of that size. The size the window
// really has afterwards is in GetSize.
void Place(int32_t x, int32_t y, int32_t width, int32_t height, bool fullscreen);
void Show(bool visible);
bool GetSize(int32_t& width, int32_t& height);
NativeWindow GetHandle();

// Cursor operations of Plat::Input.
void ShowCursor(bool visible);
void WarpCursor(float x, float y);
// rect: x0, y0, x1, y1 as window fractions; null releases the clip.
void ClipCursor(const float* rect);
void GrabCursor(bool grab);
// The pointer reports movement only and the system cursor stays still.
void HoldCursorStill(bool hold);
// Shows cursor `id` with that image; a null image (or id 0) shows the
// system's arrow.
void SetCursorImage(uint32_t id, const Input::CursorImage* image);
void ForgetCursor(uint32_t id);

// Turns the display's text input (typed and composed characters, handed
// to Input::PushText) on, with the line's rectangle (window fractions) for
// the input method, or off.
void SetTextInput(bool on, const float* rect);

} // namespace Plat::SdlWindow
