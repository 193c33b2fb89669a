// Clicks a window's close button as a window manager passes the click on:
// the WM_DELETE_WINDOW message of the window-manager protocols, sent over
// a connection of its own. Apart from the test so Xlib's macros (None,
// Bool, Status) stay out of the code that uses the platform's names.
#include <X11/Xlib.h>

#include <cstdint>

bool SendCloseButton(uint64_t window)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(window);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, static_cast<Window>(window), False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
    return sent != 0;
}
