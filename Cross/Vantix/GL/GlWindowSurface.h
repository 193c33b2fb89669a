#pragma once
// What the device draws with: an EGL display, the config its context and
// surface were made with, the surface and the context. Off screen the
// surface is a 1 x 1 pbuffer that only makes the context current (the
// frame is a framebuffer object); in a window it is the window's surface,
// whose back buffer Present copies the frame into.
#include "Cross/Vantix/GL/GlFunctions.h"
#include "Engine/Plat/NativeWindow.h"

namespace vx {

struct GlSurfaces {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
    bool window = false;
};

// Off screen, on the display without a window system. False (traced) when
// there is none; nothing is left made then.
bool MakeOffscreenSurfaces(GlSurfaces* out);

// Into the native window: for an X11 window, the X11 display's EGL display,
// a config that draws into windows, the window's surface and a context on
// them. False with one trace line when any of it cannot be made (or the
// window system is not one the driver draws into); nothing is left made.
// Either way the context that was current may no longer be.
bool MakeWindowSurfaces(const Plat::NativeWindow& window, GlSurfaces* out);

// Releases the surface and the context (made current on nothing first).
// Displays stay initialised: terminating one unloads the rasteriser's code
// while its process-wide allocations stay, and the next device initialises
// the same display again.
void DestroySurfaces(GlSurfaces* surfaces);

} // namespace vx
