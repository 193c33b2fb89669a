#pragma once
// Clocks, local time and the frame timer.
//
// Every reading comes from two replaceable clocks: a monotonic one
// (nanoseconds, std::chrono::steady_clock by default) behind GetCycle,
// GetSeconds, GetTimeMilliseconds and Timer, and a wall clock (microseconds
// since 1970-01-01 UTC, std::chrono::system_clock by default) behind
// TimeNow. Tests install their own with SetClock / SetWallClock and step
// them. Any thread may read the clocks; install clocks only while no other
// thread reads them.
#include <cstdint>
#include <functional>

namespace Plat {

// Local time. dayOfWeek counts from 0 = Sunday; month from 1.
struct DateTime {
    uint16_t year = 0;
    uint16_t month = 0;
    uint16_t dayOfWeek = 0;
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t milliseconds = 0;
};

namespace Time {

// Starts the running time (GetSeconds) at 0. Always succeeds.
bool Setup();
void Shutdown();

// A 64-bit tick count that never goes back: the monotonic clock in
// nanoseconds (callers use its low 32 bits as seeds and its differences as
// durations; no processor counter is read, so it is the same on every
// machine kind).
uint64_t GetCycle();
// Seconds since Setup (or since the clock was installed).
float GetSeconds();
// Milliseconds of the monotonic clock, wrapping at 2^32 (about 49.7 days).
uint32_t GetTimeMilliseconds();
// Milliseconds from `earlier` to `later`, both from GetTimeMilliseconds:
// later - earlier, correct when the count wrapped in between.
uint32_t GetTimeDifference(uint32_t earlier, uint32_t later);
// The current local time (the process's time zone).
void TimeNow(DateTime& out);

// Test hooks. An empty function restores the default clock. Installing a
// monotonic clock restarts the running time at 0.
void SetClock(std::function<uint64_t()> nanoseconds);
void SetWallClock(std::function<int64_t()> microsecondsSinceEpoch);
// The monotonic clock's reading in nanoseconds.
uint64_t GetNanoseconds();

} // namespace Time

// The frame timer: each GetDeltaTime gives the seconds since the previous
// call (the first since construction or Reset). It reads the monotonic
// clock of Plat::Time, so a test clock steps it too. A test clock that goes
// back gives a negative step; the caller clamps.
class Timer {
public:
    Timer();
    float GetDeltaTime();
    void Reset();

private:
    uint64_t m_last;
};

} // namespace Plat
