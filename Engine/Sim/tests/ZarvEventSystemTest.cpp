// The scripts' waits: polled in order until done, cancelled or destroyed,
// each deleted exactly once by the event system.
#include "Engine/Sim/ZarvEventSystem.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Done after `polls` polls; notes every call in the shared log.
class CountingWait final : public ZarvEventSystem::WaitObject {
public:
    CountingWait(std::string name, int polls, std::vector<std::string>& log)
        : m_name(std::move(name)), m_polls(polls), m_log(log)
    {}
    ~CountingWait() override { m_log.push_back("~" + m_name); }
    bool IsDone() override
    {
        m_log.push_back(m_name);
        if (onPoll) onPoll();
        return --m_polls <= 0;
    }
    void Cancel() override { m_log.push_back("cancel " + m_name); }
    std::function<void()> onPoll;

private:
    std::string m_name;
    int m_polls;
    std::vector<std::string>& m_log;
};

using Log = std::vector<std::string>;

TEST(ZarvEventSystem, PollsInOrderAndDeletesEachWaitOnceWhenDone)
{
    Log log;
    ZarvEventSystem events;
    events.AddWaitObject(nullptr);
    events.AddWaitObject(new CountingWait("a", 2, log));
    auto* b = new CountingWait("b", 1, log);
    // A wait added while another is polled waits for the next round.
    b->onPoll = [&] { events.AddWaitObject(new CountingWait("c", 1, log)); };
    events.AddWaitObject(b);
    EXPECT_EQ(events.GetWaitCount(), 2u);
    events.Update();
    EXPECT_EQ(log, (Log{"a", "b", "~b"}));
    EXPECT_EQ(events.GetWaitCount(), 2u);
    log.clear();
    events.Update();
    EXPECT_EQ(log, (Log{"a", "c", "~a", "~c"}));
    EXPECT_EQ(events.GetWaitCount(), 0u);
}

TEST(ZarvEventSystem, CancelAndDestroyEndThePendingWaits)
{
    Log log;
    {
        ZarvEventSystem events;
        events.AddWaitObject(new CountingWait("a", 5, log));
        events.AddWaitObject(new CountingWait("b", 5, log));
        events.CancelAllWaits();
        EXPECT_EQ(log, (Log{"cancel a", "cancel b", "~a", "~b"}));
        log.clear();
        events.AddWaitObject(new CountingWait("c", 5, log));
        events.DestroyAllWaits(); // the game ended: no poll, no cancel
        EXPECT_EQ(log, (Log{"~c"}));
        log.clear();
        events.AddWaitObject(new CountingWait("d", 5, log));
    }
    EXPECT_EQ(log, (Log{"~d"})); // the event system's end deletes the rest
}

} // namespace
