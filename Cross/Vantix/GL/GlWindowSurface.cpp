#include "Cross/Vantix/GL/GlWindowSurface.h"

#include "Cross/Vantix/GL/GlDevice.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace vx {

namespace {

void Trace(const char* line)
{
    std::fprintf(stderr, "VANTIX - OpenGL driver: %s\n", line);
}

// Makes the context on the display and surface current; on failure the
// surface is destroyed and false returned.
bool MakeContext(EGLDisplay display, EGLConfig config, GlSurfaces* out)
{
    if (!eglBindAPI(EGL_OPENGL_API)) return false;
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context != EGL_NO_CONTEXT && eglMakeCurrent(display, out->surface, out->surface, context)) {
        out->display = display;
        out->context = context;
        return true;
    }
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
    eglDestroySurface(display, out->surface);
    out->surface = EGL_NO_SURFACE;
    return false;
}

// Whether the X11 display has a window of this id. EGL's software
// rasteriser crashes on a window that does not exist, and Xlib's own calls
// report a missing window to an error handler that ends the program, so the
// window is asked for over the display's XCB connection, whose replies carry
// their errors. The libraries are those EGL's X11 platform loads itself.
bool X11WindowExists(void* display, uint64_t window)
{
    struct Cookie {
        unsigned int sequence;
    };
    using GetConnection = void* (*)(void*);
    using GetGeometry = Cookie (*)(void*, uint32_t);
    using GetGeometryReply = void* (*)(void*, Cookie, void**);
    static void* const s_x11Xcb = dlopen("libX11-xcb.so.1", RTLD_NOW | RTLD_LOCAL);
    static void* const s_xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!s_x11Xcb || !s_xcb || window > UINT32_MAX) return false;
    auto getConnection = reinterpret_cast<GetConnection>(dlsym(s_x11Xcb, "XGetXCBConnection"));
    auto getGeometry = reinterpret_cast<GetGeometry>(dlsym(s_xcb, "xcb_get_geometry"));
    auto getReply = reinterpret_cast<GetGeometryReply>(dlsym(s_xcb, "xcb_get_geometry_reply"));
    void* connection = getConnection ? getConnection(display) : nullptr;
    if (!connection || !getGeometry || !getReply) return false;
    void* error = nullptr;
    void* reply = getReply(connection, getGeometry(connection, static_cast<uint32_t>(window)), &error);
    std::free(error);
    std::free(reply);
    return reply != nullptr;
}

} // namespace

bool MakeOffscreenSurfaces(GlSurfaces* out)
{
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    if (!OpenGlDisplay(&display, &config)) return false;
    static constexpr EGLint kSurface[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    *out = GlSurfaces{};
    out->surface = eglCreatePbufferSurface(display, config, kSurface);
    if (out->surface == EGL_NO_SURFACE || !MakeContext(display, config, out)) {
        Trace("no OpenGL context could be made current");
        return false;
    }
    return true;
}

bool MakeWindowSurfaces(const Plat::NativeWindow& window, GlSurfaces* out)
{
    *out = GlSurfaces{};
    if (window.system == Plat::NativeWindow::Wayland) {
        // EGL's Wayland windows are made from libwayland-egl's window
        // objects, a library of its own the driver does not load.
        Trace("a Wayland window is not drawn into; the device draws off screen");
        return false;
    }
    if (window.system != Plat::NativeWindow::X11 || !window.display || !window.window) return false;
    if (!LoadGlFunctions()) return false;
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    auto createWindowSurface = reinterpret_cast<PFNEGLCREATEPLATFORMWINDOWSURFACEEXTPROC>(
        eglGetProcAddress("eglCreatePlatformWindowSurfaceEXT"));
    EGLDisplay display =
        getPlatformDisplay ? getPlatformDisplay(EGL_PLATFORM_X11_EXT, window.display, nullptr) : EGL_NO_DISPLAY;
    EGLint major = 0;
    EGLint minor = 0;
    if (!createWindowSurface || display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        Trace("EGL cannot open the window's X11 display; the device draws off screen");
        return false;
    }
    // The window only shows the frame: colour is all it needs, the depth
    // and stencil buffers are the frame's. Alpha is left out so that the
    // config matches the window's usual 24-bit visual.
    static constexpr EGLint kAttributes[] = {EGL_SURFACE_TYPE,
                                             EGL_WINDOW_BIT,
                                             EGL_RENDERABLE_TYPE,
                                             EGL_OPENGL_BIT,
                                             EGL_RED_SIZE,
                                             8,
                                             EGL_GREEN_SIZE,
                                             8,
                                             EGL_BLUE_SIZE,
                                             8,
                                             EGL_NONE};
    EGLConfig config = nullptr;
    EGLint found = 0;
    if (!eglChooseConfig(display, kAttributes, &config, 1, &found) || found < 1) {
        Trace("EGL offers no OpenGL configuration for the window; the device draws off screen");
        return false;
    }
    if (!X11WindowExists(window.display, window.window)) {
        Trace("the X11 window does not exist; the device draws off screen");
        return false;
    }
    // The X11 platform takes the address of the window's id.
    unsigned long id = static_cast<unsigned long>(window.window);
    out->surface = createWindowSurface(display, config, &id, nullptr);
    if (out->surface == EGL_NO_SURFACE || !MakeContext(display, config, out)) {
        *out = GlSurfaces{};
        Trace("no OpenGL surface could be made for the window; the device draws off screen");
        return false;
    }
    out->window = true;
    return true;
}

void DestroySurfaces(GlSurfaces* surfaces)
{
    if (surfaces->display != EGL_NO_DISPLAY) {
        eglMakeCurrent(surfaces->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (surfaces->surface != EGL_NO_SURFACE) eglDestroySurface(surfaces->display, surfaces->surface);
        if (surfaces->context != EGL_NO_CONTEXT) eglDestroyContext(surfaces->display, surfaces->context);
    }
    *surfaces = GlSurfaces{};
}

} // namespace vx
