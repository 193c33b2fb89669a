#pragma once
// The online client's clocks: GetTimeMS, a monotonic count of milliseconds
// (frame gaps, ages of server calls, the session manager's pass timing,
// receive times), and Corvex::GetWallSeconds, wall-clock seconds since
// 1970-01-01 UTC (start times of jobs, cache ages, connect and ping times).
//
// Tests set both with a Corvex::TestClock, so time-outs are tested without
// sleeping. Any thread may read the clocks.
//
// GetTimeMS counts from 0 at its first call in the process. It is a
// MillisecondClock over the platform's 32-bit millisecond timer, which
// wraps every 2^32 ms (about 49.7 days): the count goes on across a wrap.
#include <cstdint>
#include <functional>
#include <mutex>

// Milliseconds of the monotonic clock (the platform library's, so its test
// clock steps this one too), 64 bits: callers that keep 32 bits use the low
// half and subtract with wrap-around.
uint64_t GetTimeMS();

namespace Corvex {

int64_t GetWallSeconds();

// A 64-bit millisecond count over a 32-bit millisecond timer that wraps.
// The first Read returns 0. A reading at or above the last one moves the
// count on; one below it by at most a day is the timer stepping back and
// returns the previous count unchanged; one below it by more than a day is
// a wrap, after which the count goes on from where it was, the step from
// the timer's last value to 0 counting as the one millisecond it is.
//
// Readings are kept in microseconds (reading x 1000). The main thread, the
// long-poll thread and the session manager's network thread read one
// clock, so the reading and the state change happen under one lock:
// concurrent readers never see a count go back.
class MillisecondClock {
public:
    // What a step back of at most a day does: kHold returns the previous
    // count until the timer catches up; kRebase returns it too but counts
    // on from the new reading. GetTimeMS rebases: its timer is monotonic,
    // so a step back only comes from a test installing another platform
    // clock, and holding would stop every time-out until the new clock
    // passed the old one.
    enum class StepBack { kHold, kRebase };

    explicit MillisecondClock(std::function<uint32_t()> timer, StepBack stepBack = StepBack::kHold);
    MillisecondClock(const MillisecondClock&) = delete;
    MillisecondClock& operator=(const MillisecondClock&) = delete;

    uint64_t Read();

private:
    static constexpr uint64_t kStepBackLimitUs = 86'400'000'000ull; // one day
    static constexpr uint64_t kTimerSpanUs = (uint64_t{1} << 32) * 1000;

    std::function<uint32_t()> m_timer;
    StepBack m_stepBack;
    std::mutex m_lock; // guards everything below
    bool m_started = false;
    uint64_t m_baseUs = 0;
    uint64_t m_lastUs = 0;
    uint64_t m_offsetUs = 0; // the time counted up to the wraps seen
};

// While one exists, GetTimeMS and GetWallSeconds read its values instead of
// the system's. One at a time; create and destroy it while the online
// client's threads are stopped or do not read the clocks.
class TestClock {
public:
    explicit TestClock(uint64_t milliseconds = 1'000'000, int64_t wallSeconds = 1'700'000'000);
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;
    ~TestClock();

    // Moves both clocks on (the wall clock by whole seconds as they pass).
    void Advance(uint64_t milliseconds);
    void SetMilliseconds(uint64_t milliseconds);
    void SetWallSeconds(int64_t seconds);
};

} // namespace Corvex
