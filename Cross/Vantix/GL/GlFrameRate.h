#pragma once
// The frame rate a person sees in a window: the device counts the frames
// it shows in its window and tells their rate once a period (one trace
// line, "VANTIX - OpenGL driver: <n> fps in the window"), so that a slow
// picture can be told from a slow game without a tool. Off screen nothing
// is counted, so headless runs log as before. Times are seconds of a
// steady clock, given by the caller; main thread only, as the device.
#include <cstdint>

namespace vx {

class GlFrameRate {
public:
    static constexpr double kPeriodSeconds = 5.0;

    // A frame shown at `seconds`. True once at least a period has passed
    // since counting started (or since the last report), with the rate of
    // the frames shown in between in `fps`; counting then starts again
    // from this frame. The first frame only starts the count.
    bool Count(double seconds, double* fps)
    {
        if (!m_started || seconds < m_start) {
            // A clock that went back (it should not) starts over too.
            m_started = true;
            m_start = seconds;
            m_frames = 0;
            return false;
        }
        ++m_frames;
        const double elapsed = seconds - m_start;
        if (elapsed < kPeriodSeconds) return false;
        *fps = static_cast<double>(m_frames) / elapsed;
        m_start = seconds;
        m_frames = 0;
        return true;
    }

    // A new window: nothing counted.
    void Reset() { m_started = false; }

private:
    bool m_started = false;
    double m_start = 0.0;
    int64_t m_frames = 0;
};

} // namespace vx
