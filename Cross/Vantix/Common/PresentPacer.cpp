#include "Cross/Vantix/Common/PresentPacer.h"

#include <thread>
#include <utility>

namespace vx {

PresentPacer::PresentPacer()
    : PresentPacer([] { return Clock::now(); }, [](TimePoint until) { std::this_thread::sleep_until(until); })
{}

PresentPacer::PresentPacer(std::function<TimePoint()> now, std::function<void(TimePoint)> sleepUntil)
    : m_now(std::move(now)), m_sleepUntil(std::move(sleepUntil))
{}

void PresentPacer::SetMode(bool vsync, int32_t refreshRate)
{
    m_vsync = vsync;
    m_rate = refreshRate > 0 ? refreshRate : kDefaultRefreshRate;
    m_started = false;
}

PresentPacer::TimePoint PresentPacer::TickTime(int64_t tick) const
{
    // From the origin each time: the rounding of one period never adds up.
    return m_origin + std::chrono::nanoseconds(tick * 1'000'000'000 / m_rate);
}

void PresentPacer::Wait()
{
    if (!m_vsync) return;
    const TimePoint now = m_now();
    if (!m_started) {
        m_started = true;
        m_origin = now;
        m_tick = 0;
    }
    const TimePoint next = TickTime(m_tick + 1);
    if (next <= now) {
        // Late: no sleep. The tick last passed becomes the one reached.
        const int64_t elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - m_origin).count();
        m_tick = elapsed * m_rate / 1'000'000'000;
        return;
    }
    m_sleepUntil(next);
    ++m_tick;
}

} // namespace vx
