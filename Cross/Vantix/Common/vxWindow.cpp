// The control side channel and the window hooks that hand the game window's
// messages to the device.
#include "Cross/Vantix/Common/vxWindow.h"

#include "Cross/Vantix/Common/DeviceLayerGlobals.h"
#include "Cross/Vantix/Common/Vantix.h"

namespace {

vx::DeviceLayerGlobals& DeviceGlobals()
{
    return vx::DeviceLayerGlobals::Instance();
}

} // namespace

void vxSetWindowServices(vx::WindowServices* services)
{
    DeviceGlobals().windowServices = services;
}

vx::WindowServices* vxGetWindowServices()
{
    return DeviceGlobals().windowServices;
}

vx::WindowHandle vxGetGameWindow()
{
    return DeviceGlobals().gameWindow;
}

vx::WindowHandle vxGetRootWindow(vx::WindowHandle window)
{
    // Without services there is no way to ask for a parent, so the window counts as its own root.
    vx::WindowServices* services = DeviceGlobals().windowServices;
    if (!services || !window) return window;
    // Bounded: a broken parent chain must not hang the shutdown.
    for (int depth = 0; depth < 64; ++depth) {
        vx::WindowHandle parent = services->GetParentWindow(window);
        // A window without a parent, or one reported as its own parent, is the top.
        if (!parent || parent == window) break;
        window = parent;
    }
    return window;
}

bool vxGameWindowProc(int32_t& result, vx::WindowHandle window, uint32_t message, uint32_t first, int32_t second)
{
    vx::WindowMessage record;
    record.window = window;
    record.message = message;
    record.first = first;
    record.second = second;
    // Zero means the device did not take the message, or that there is no device; result is then
    // left untouched and the window's own handling goes on.
    if (vxControl(vx::CONTROL_WINDOW_MESSAGE, &record) == 0) return false;
    result = record.result;
    return true;
}

bool vxTopWindowProc(int32_t&, vx::WindowHandle window, uint32_t message, uint32_t first, int32_t second)
{
    // The top-level window keeps its own handling; the device only needs to
    // know that the window moved.
    if (message == vx::WM_MOVE_MESSAGE) {
        vx::WindowMessage record;
        record.window = window;
        record.message = message;
        record.first = first;
        record.second = second;
        vxControl(vx::CONTROL_WINDOW_MESSAGE, &record);
    }
    return false;
}

// Hooking is handled here first, but every operation, hooking included, is then passed to the
// device. By that time gameWindow is already up to date. For the hook operation, non-null data
// installs and null removes.
intptr_t vxControl(int32_t operation, void* data)
{
    vx::DeviceLayerGlobals& g = DeviceGlobals();
    if (operation == vx::CONTROL_HOOK_WINDOW) {
        vx::WindowServices* services = g.windowServices;
        if (data) {
            g.gameWindow = services ? services->GetWindowHandle() : nullptr;
            if (services && g.gameWindow) {
                services->SubclassWindow(g.gameWindow, vxGameWindowProc);
                // If the game window is itself the root, both callbacks sit on one window and stay
                // distinct, since the callback is the key.
                services->SubclassWindow(vxGetRootWindow(g.gameWindow), vxTopWindowProc);
            }
        } else {
            if (services && g.gameWindow) {
                // The root is looked up again rather than remembered, so the parent links must
                // still be those found when hooking.
                services->UnSubclassWindow(vxGetRootWindow(g.gameWindow), vxTopWindowProc);
                services->UnSubclassWindow(g.gameWindow, vxGameWindowProc);
            }
            // Cleared last, because both removals above need the handle.
            g.gameWindow = nullptr;
        }
    }
    return g.device ? g.device->Control(operation, data) : 0;
}
