#pragma once
// The window services the device layer needs to hook the game window's
// messages into the device: the game window's handle, the parent-window
// query, subclassing (a callback in front of a window's own handling) and
// validating a window after a paint message.
//
// The platform library supplies them by registering an implementation at
// start-up (vxSetWindowServices). Without one (the headless platform) there
// is no window to hook: the hook operation keeps a null handle and only
// forwards to the device.
#include "Cross/Vantix/Common/vxRecords.h"

#include <cstdint>

namespace vx {

// Returning true consumes the message with `result`.
using WindowProc = bool (*)(int32_t& result, WindowHandle window, uint32_t message, uint32_t first, int32_t second);

class WindowServices {
public:
    virtual ~WindowServices() = default;
    virtual WindowHandle GetWindowHandle() = 0;
    virtual WindowHandle GetParentWindow(WindowHandle window) = 0;
    // The key of a subclass is the callback itself.
    virtual void SubclassWindow(WindowHandle window, WindowProc callback) = 0;
    virtual void UnSubclassWindow(WindowHandle window, WindowProc callback) = 0;
    // Marks the window as painted (begin and end paint).
    virtual void ValidateWindow(WindowHandle window) = 0;
};

} // namespace vx

// Not owned; must outlive its registration. Null unregisters.
void vxSetWindowServices(vx::WindowServices* services);
vx::WindowServices* vxGetWindowServices();

// The top-level window above `window`, following parent links.
vx::WindowHandle vxGetRootWindow(vx::WindowHandle window);
// The hooks installed by vxControl(CONTROL_HOOK_WINDOW, ...). The game
// window's hook hands every message to the device; the top-level window's
// hook passes on only the window-moved message and never consumes it.
bool vxGameWindowProc(int32_t& result, vx::WindowHandle window, uint32_t message, uint32_t first, int32_t second);
bool vxTopWindowProc(int32_t& result, vx::WindowHandle window, uint32_t message, uint32_t first, int32_t second);
// The game window remembered while the windows are hooked.
vx::WindowHandle vxGetGameWindow();
