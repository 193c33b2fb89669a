#pragma once
// The frame loop's own wait for the display's refresh, for the frames that
// nobody else paces.
//
// With vertical sync the device's Present waits for the refresh (the null
// device for the ticks of its mode's rate, as a screen's vertical blank
// would), so the loop never draws faster than the display shows. With
// vsync off ("-novsync") Present returns at once: right for a run that
// wants its frames as fast as they come (a script at a fixed frame rate, an
// input file still replaying, a running game), but a front end waiting for
// its player, or a paused game, would draw the same picture as fast as it
// can and keep a whole core busy. Such an idle frame waits here for the
// next refresh tick instead, so an idle program costs what it costs with
// vsync on, and a player's input is taken up one refresh later at most.
//
// Main thread only.
#include "Cross/Vantix/Common/PresentPacer.h"

#include <cstdint>

// What a frame that just ran tells about the next one.
struct FrameActivity {
    bool deviceWaitsForRefresh = true; // vsync on (or no device): Present paces
    bool windowActive = true;          // an inactive window's frames sleep on their own
    bool scripted = false;             // a front-end script drives the run
    bool fixedFrameRate = false;       // game time moves a fixed step a frame
    bool inputFilePending = false;     // the input file has lines left to replay
    bool transitionPending = false;    // a game start, stop or load is due next frame
    bool gameRunning = false;          // a game is loading or its simulation runs (not paused)
};

// True when the loop should wait for the next refresh tick after this
// frame: the device does not, the window is active, and nothing but the
// player can change the next picture sooner (no script, no fixed frame
// rate, no input file left, no transition, no running game).
bool WaitsForNextRefresh(const FrameActivity& activity);

// The refresh grid of the idle frames: vx::PresentPacer's (ticks at
// origin + k / rate, a late frame never sleeps, oversleeping never shifts
// the grid) on the platform's clock and sleep (Plat::Time::GetNanoseconds,
// Plat::Window::Sleep), so a test's clock and sleep hook drive it too.
class IdleFramePacer {
public:
    IdleFramePacer();
    // Sleeps until the next tick of `refreshRate` Hz (0 or less: the
    // default rate, 60), or returns at once when that tick has passed.
    void Wait(int32_t refreshRate);

private:
    vx::PresentPacer m_pacer;
    int32_t m_rate = -1; // the grid's rate; -1 before the first wait
};
