/*
 * Turns the platform's 32-bit millisecond timer into a 64-bit running count and reads wall time
 * from the system clock. Both public readers first check one shared atomic flag; while it is set
 * they return the test values and leave the real clocks unread. Otherwise GetTimeMS goes through a
 * single process-wide MillisecondClock, whose Read keeps base, last reading and offset under its
 * lock.
 */
#include "corvex/internal/core/NetworkClock.h"

#include <atomic>
#include <chrono>
#include <utility>

#include "Engine/Plat/Time.h"

namespace {
std::atomic<bool> g_testClockActive{false};
std::atomic<uint64_t> g_testMilliseconds{0};
std::atomic<int64_t> g_testWallMilliseconds{0};
} // namespace

uint64_t GetTimeMS()
{
    if (g_testClockActive.load(std::memory_order_acquire)) {
        return g_testMilliseconds.load(std::memory_order_acquire);
    }
    static Corvex::MillisecondClock clock([] { return Plat::Time::GetTimeMilliseconds(); },
                                          Corvex::MillisecondClock::StepBack::kRebase);
    return clock.Read();
}

namespace Corvex {

MillisecondClock::MillisecondClock(std::function<uint32_t()> timer, StepBack stepBack)
    : m_timer(std::move(timer)), m_stepBack(stepBack)
{}

uint64_t MillisecondClock::Read()
{
    std::lock_guard<std::mutex> hold(m_lock);
    // The timer is read under the lock, so a reading delayed in another thread can't arrive late
    // and pass for a step back.
    const uint64_t reading = uint64_t{m_timer()} * 1000;
    if (!m_started) {
        m_started = true;
        m_baseUs = reading;
        m_lastUs = reading;
        return 0;
    }
    if (reading >= m_lastUs) {
        m_lastUs = reading;
        return (m_offsetUs + reading - m_baseUs) / 1000;
    }
    if (m_lastUs - reading <= kStepBackLimitUs) {
        // With base 1000 ms, last 5000 and reading 3000 the count is 4000. After a rebase, a
        // reading of 3010 gives 4010; under kHold it stays 4000 until the timer passes 5000.
        const uint64_t countUs = m_offsetUs + m_lastUs - m_baseUs;
        if (m_stepBack == StepBack::kRebase) {
            // Count on from this reading: the offset carries what was counted.
            m_offsetUs = countUs;
            m_baseUs = reading;
            m_lastUs = reading;
        }
        return countUs / 1000;
    }
    // The timer wrapped: everything from the base to the wrap is counted,
    // including the last millisecond before 0.
    m_offsetUs += kTimerSpanUs - m_baseUs;
    // Base 4294967290 ms and reading 5: the offset gains 6 ms, so the count is 11.
    m_baseUs = 0;
    m_lastUs = reading;
    return (m_offsetUs + reading) / 1000;
}

int64_t GetWallSeconds()
{
    if (g_testClockActive.load(std::memory_order_acquire)) {
        const int64_t ms = g_testWallMilliseconds.load(std::memory_order_acquire);
        // Rounds down below zero too: -1 ms gives -1, where plain division would give 0.
        return ms >= 0 ? ms / 1000 : -((999 - ms) / 1000);
    }
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TestClock::TestClock(uint64_t milliseconds, int64_t wallSeconds)
{
    g_testMilliseconds.store(milliseconds, std::memory_order_release);
    g_testWallMilliseconds.store(wallSeconds * 1000, std::memory_order_release);
    // Set last, so a reader that sees the flag also sees both values.
    g_testClockActive.store(true, std::memory_order_release);
}

TestClock::~TestClock()
{
    g_testClockActive.store(false, std::memory_order_release);
}

void TestClock::Advance(uint64_t milliseconds)
{
    g_testMilliseconds.fetch_add(milliseconds, std::memory_order_acq_rel);
    // Kept in milliseconds so that short steps add up: three of 400 ms move the wall clock one
    // second.
    g_testWallMilliseconds.fetch_add(static_cast<int64_t>(milliseconds), std::memory_order_acq_rel);
}

void TestClock::SetMilliseconds(uint64_t milliseconds)
{
    g_testMilliseconds.store(milliseconds, std::memory_order_release);
}

void TestClock::SetWallSeconds(int64_t seconds)
{
    g_testWallMilliseconds.store(seconds * 1000, std::memory_order_release);
}

} // namespace Corvex
