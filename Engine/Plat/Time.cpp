/*
 * Serves time readings from a monotonic clock and a wall clock, each replaceable by a function
 * kept in one shared TimeState. Monotonic readings pass through TimeState::Now, and the running
 * time is the distance from a stored start that Setup and SetClock renew. Timer keeps its own last
 * reading, so one that lives across SetClock needs a Reset before its next step means anything.
 */
#include "Engine/Plat/Time.h"

#include <chrono>
#include <ctime>
#include <utility>

namespace Plat {
namespace {

uint64_t SteadyNanoseconds()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

int64_t SystemMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct TimeState {
    std::function<uint64_t()> clock;
    std::function<int64_t()> wallClock;
    uint64_t start = 0; // monotonic reading at which the running time is 0

    // `clock` is still empty here, so the start comes from the steady clock and GetSeconds works
    // even before Setup.
    TimeState() { start = Now(); }
    uint64_t Now() const { return clock ? clock() : SteadyNanoseconds(); }
};

TimeState& State()
{
    // Built on first use, so a Timer constructed during static initialisation finds it ready.
    static TimeState state;
    return state;
}

} // namespace

namespace Time {

bool Setup()
{
    TimeState& state = State();
    state.start = state.Now();
    return true;
}

void Shutdown() {}

uint64_t GetNanoseconds()
{
    return State().Now();
}

uint64_t GetCycle()
{
    return GetNanoseconds();
}

float GetSeconds()
{
    const TimeState& state = State();
    // Signed: a test clock may be stepped back below the start.
    const int64_t elapsed = static_cast<int64_t>(state.Now() - state.start);
    // Dividing in double and narrowing last avoids rounding the nanosecond count to float first.
    return static_cast<float>(static_cast<double>(elapsed) / 1e9);
}

uint32_t GetTimeMilliseconds()
{
    return static_cast<uint32_t>(GetNanoseconds() / 1000000u);
}

uint32_t GetTimeDifference(uint32_t earlier, uint32_t later)
{
    // From 4294967290 to 5 this gives 11.
    return later - earlier; // unsigned arithmetic wraps with the count
}

void TimeNow(DateTime& out)
{
    const TimeState& state = State();
    const int64_t micros = state.wallClock ? state.wallClock() : SystemMicroseconds();
    // Floor division, so that times before 1970 keep a positive remainder.
    int64_t seconds = micros / 1000000;
    int64_t rest = micros % 1000000;
    // One microsecond before 1970 starts as 0 seconds and -1, and becomes -1 seconds and 999999,
    // hence 999 milliseconds.
    if (rest < 0) {
        rest += 1000000;
        --seconds;
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!localtime_r(&t, &local)) {
        // A failed conversion gives all zeros, recognisable by month 0.
        out = DateTime{};
        return;
    }
    out.year = static_cast<uint16_t>(local.tm_year + 1900);
    out.month = static_cast<uint16_t>(local.tm_mon + 1);
    out.dayOfWeek = static_cast<uint16_t>(local.tm_wday);
    out.day = static_cast<uint16_t>(local.tm_mday);
    out.hour = static_cast<uint16_t>(local.tm_hour);
    out.minute = static_cast<uint16_t>(local.tm_min);
    out.second = static_cast<uint16_t>(local.tm_sec);
    out.milliseconds = static_cast<uint16_t>(rest / 1000);
}

void SetClock(std::function<uint64_t()> nanoseconds)
{
    TimeState& state = State();
    state.clock = std::move(nanoseconds);
    // Must follow the assignment: the start has to be a reading of the new clock.
    state.start = state.Now();
}

void SetWallClock(std::function<int64_t()> microsecondsSinceEpoch)
{
    State().wallClock = std::move(microsecondsSinceEpoch);
}

} // namespace Time

Timer::Timer() : m_last(Time::GetNanoseconds()) {}

float Timer::GetDeltaTime()
{
    // One reading ends this step and begins the next, so no time is lost between calls.
    const uint64_t now = Time::GetNanoseconds();
    const int64_t elapsed = static_cast<int64_t>(now - m_last);
    m_last = now;
    return static_cast<float>(static_cast<double>(elapsed) / 1e9);
}

void Timer::Reset()
{
    m_last = Time::GetNanoseconds();
}

} // namespace Plat
