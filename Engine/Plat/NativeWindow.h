#pragma once
// The native window the game draws into, as a renderer driver needs it to
// make a drawing surface for it. A plain record over fixed-size fields with
// nothing but <cstdint> behind it, so a driver library can include it
// without the rest of the platform library.
#include <cstdint>

namespace Plat {

struct NativeWindow {
    enum System : int32_t {
        None = 0,    // headless: there is no window to draw into
        X11 = 1,     // display: the X11 Display*, window: its Window id
        Wayland = 2, // display: the wl_display*, surface: the wl_surface*
    };
    int32_t system = None;
    void* display = nullptr;
    uint64_t window = 0;
    void* surface = nullptr;
};

} // namespace Plat
