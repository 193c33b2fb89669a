#pragma once
// What the game-window test asks of the X display it runs on, apart from
// the test so that Xlib's macros (None, Bool, Status) stay out of it.
#include <cstddef>
#include <cstdint>

struct ScreenWindow {
    uint64_t id = 0; // 0: none
    int width = 0;
    int height = 0;
};

// The first mapped window at the top of the display's window tree (a game
// window on a display without a window manager), or none.
ScreenWindow FindTopWindow();

// A screenshot of the display (its root window) cut to the window's
// rectangle: the number of distinct colours there, 0 when nothing could be
// read.
size_t DistinctColoursShown(const ScreenWindow& window);

// Clicks the window's close button as a window manager passes the click on:
// the WM_DELETE_WINDOW message of the window-manager protocols.
bool SendCloseButton(uint64_t window);
