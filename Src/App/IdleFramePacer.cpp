/*
 * Tests whether a frame should be held for the refresh, and does the holding. WaitsForNextRefresh
 * only combines the frame's flags, while Wait leaves the timing to a pacer that was given the two
 * local functions as its clock and sleep.
 */
#include "Src/App/IdleFramePacer.h"

#include "Engine/Plat/Time.h"
#include "Engine/Plat/Window.h"

#include <chrono>

namespace {

using TimePoint = vx::PresentPacer::TimePoint;

TimePoint PlatformNow()
{
    return TimePoint(std::chrono::nanoseconds(Plat::Time::GetNanoseconds()));
}

void SleepUntil(TimePoint until)
{
    const auto left = until - PlatformNow();
    // Also keeps a negative count out of the unsigned cast below.
    if (left <= TimePoint::duration::zero()) return;
    // Whole milliseconds, rounded up: waking before the tick would only
    // cost another frame of the same picture.
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    // With 2.3 ms left this sleeps 3 ms.
    Plat::Window::Sleep(static_cast<uint32_t>(milliseconds));
}

} // namespace

bool WaitsForNextRefresh(const FrameActivity& activity)
{
    if (activity.deviceWaitsForRefresh || !activity.windowActive) return false;
    return !activity.scripted && !activity.fixedFrameRate && !activity.inputFilePending &&
           !activity.transitionPending && !activity.gameRunning;
}

IdleFramePacer::IdleFramePacer() : m_pacer(&PlatformNow, &SleepUntil) {}

void IdleFramePacer::Wait(int32_t refreshRate)
{
    // The mode is set again only when the rate changes.
    if (refreshRate != m_rate) {
        m_pacer.SetMode(true, refreshRate);
        m_rate = refreshRate;
    }
    m_pacer.Wait();
}
