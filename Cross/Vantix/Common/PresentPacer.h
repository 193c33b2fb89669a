#pragma once
// The wait a device's Present does for the display's vertical blank when
// vsync is on. A screen paces a program's frames to its refresh; the null
// device has no screen, so without this a headless run would draw as fast
// as it can and keep a whole core busy doing nothing.
//
// The refresh ticks lie on a fixed grid from the first paced Present:
// tick k is at origin + k / rate seconds. A Present before the next tick
// sleeps until that tick; a late one returns at once and waits for the
// tick after it next time, so oversleeping never shifts the grid and a slow
// frame is never made slower.
#include <chrono>
#include <cstdint>
#include <functional>

namespace vx {

class PresentPacer {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    // The rate of a mode that names none (windowed modes, "the default").
    static constexpr int32_t kDefaultRefreshRate = 60;

    // The steady clock and the thread's sleep.
    PresentPacer();
    // Tests drive the pacer with their own clock and sleep.
    PresentPacer(std::function<TimePoint()> now, std::function<void(TimePoint)> sleepUntil);

    // From the device's mode: vsync on or off, and the refresh rate in Hz
    // (0 or less: the default). Starts a new tick grid at the next Present.
    void SetMode(bool vsync, int32_t refreshRate);
    bool IsPacing() const { return m_vsync; }
    int32_t GetRefreshRate() const { return m_rate; }

    // Called by Present: with vsync on, sleeps until the next refresh tick
    // unless it is already due; with vsync off returns at once.
    void Wait();

private:
    TimePoint TickTime(int64_t tick) const;

    std::function<TimePoint()> m_now;
    std::function<void(TimePoint)> m_sleepUntil;
    bool m_vsync = false;
    int32_t m_rate = kDefaultRefreshRate;
    bool m_started = false;
    TimePoint m_origin;
    int64_t m_tick = 0; // the last tick reached
};

} // namespace vx
