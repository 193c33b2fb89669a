/*
 * Answers the window test's questions about the X display through Xlib: which window is up, how
 * many colours it shows, and a request to close it. Each function opens its own short connection,
 * and a display that can't be opened gives an empty window, 0 or false. The id that FindTopWindow
 * returns is what the other two functions take, so it is called first.
 */
#include "Src/App/tests/display/VirtualScreen.h"

#include <set>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// One connection for each question: the game's own stays undisturbed.
struct Connection {
    Display* display = XOpenDisplay(nullptr);
    ~Connection()
    {
        if (display) XCloseDisplay(display);
    }
};

} // namespace

ScreenWindow FindTopWindow()
{
    Connection x;
    if (!x.display) return {};
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    ScreenWindow found;
    if (!XQueryTree(x.display, DefaultRootWindow(x.display), &root, &parent, &children, &count)) return found;
    // Stops at the first child that fits. Windows that are unmapped or at most one pixel wide or
    // high don't count as the game's.
    for (unsigned int i = 0; i < count && !found.id; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(x.display, children[i], &attributes) && attributes.map_state == IsViewable &&
            attributes.width > 1 && attributes.height > 1)
            found = {children[i], attributes.width, attributes.height};
    }
    if (children) XFree(children);
    return found;
}

size_t DistinctColoursShown(const ScreenWindow& window)
{
    Connection x;
    if (!x.display || !window.id) return 0;
    int left = 0;
    int top = 0;
    Window child = 0;
    const Window root = DefaultRootWindow(x.display);
    // The pixels are read from the root window, so the window's own origin must first be turned
    // into root coordinates.
    if (!XTranslateCoordinates(x.display, static_cast<Window>(window.id), root, 0, 0, &left, &top, &child)) return 0;
    XImage* image = XGetImage(x.display, root, left, top, static_cast<unsigned>(window.width),
                              static_cast<unsigned>(window.height), AllPlanes, ZPixmap);
    if (!image) return 0;
    std::set<unsigned long> colours;
    for (int y = 0; y < window.height; ++y)
        for (int xAt = 0; xAt < window.width; ++xAt) colours.insert(XGetPixel(image, xAt, y));
    XDestroyImage(image);
    return colours.size();
}

bool SendCloseButton(uint64_t window)
{
    Connection x;
    if (!x.display) return false;
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(window);
    // A close request is a WM_PROTOCOLS client message whose first data item is the
    // WM_DELETE_WINDOW atom; format 32 makes the data be read as longs.
    event.xclient.message_type = XInternAtom(x.display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x.display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(x.display, static_cast<Window>(window), False, NoEventMask, &event);
    // XSendEvent only queues the request in Xlib's buffer; the flush pushes it out to the server.
    XFlush(x.display);
    return sent != 0;
}
