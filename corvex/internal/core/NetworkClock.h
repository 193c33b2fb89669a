#pragma once
// The online client's clocks: GetTimeMS, a monotonic count of milliseconds
// (frame gaps, ages of server calls, the session manager's pass timing,
// receive times), and Corvex::GetWallSeconds, wall-clock seconds since
// 1970-01-01 UTC (start times of jobs, cache ages, connect and ping times).
//
// Tests set both with a Corvex::TestClock, so time-outs are tested without
// sleeping. Any thread may read the clocks.
#include <cstdint>

// Milliseconds of the monotonic clock (the platform library's, so its test
// clock steps this one too), 64 bits: callers that keep 32 bits use the low
// half and subtract with wrap-around.
uint64_t GetTimeMS();

namespace Corvex {

int64_t GetWallSeconds();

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
