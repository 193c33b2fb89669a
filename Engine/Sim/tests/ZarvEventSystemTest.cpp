// The mission scripts' wait objects and the players scripts name.
#include "Engine/Sim/ZarvEventSystem.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaTypedBinding.h"
#include "Engine/Sim/LuaSimBinding.h"
#include "Engine/Sim/Player.h"
#include "Engine/Sim/World.h"

extern "C" {
#include <lua.h>
}

namespace {

// Done after a number of polls; while it waits it holds the shared value
// at 2 and puts 1 back when it ends either way.
class CountdownWait final : public ZarvEventSystem::WaitObject {
public:
    CountdownWait(int polls, int& value, std::vector<std::string>& log, std::string name)
        : m_polls(polls), m_value(value), m_log(log), m_name(std::move(name))
    {
        m_value = 2;
    }
    ~CountdownWait() override { m_log.push_back("delete " + m_name); }
    bool IsDone() override
    {
        m_log.push_back("poll " + m_name);
        if (--m_polls > 0) return false;
        m_value = 1;
        return true;
    }
    void Cancel() override
    {
        m_log.push_back("cancel " + m_name);
        m_value = 1;
    }

private:
    int m_polls;
    int& m_value;
    std::vector<std::string>& m_log;
    std::string m_name;
};

TEST(ZarvEventSystem, WaitsArePolledToTheirEndAndDeletedThere)
{
    ZarvEventSystem events;
    int value = 1;
    std::vector<std::string> log;
    events.AddWaitObject(new CountdownWait(3, value, log, "a"));
    events.AddWaitObject(new CountdownWait(1, value, log, "b"));
    events.AddWaitObject(nullptr);
    EXPECT_EQ(events.GetWaitCount(), 2u);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(events.Poll(), 1u);
    EXPECT_EQ(events.Poll(), 1u);
    EXPECT_EQ(value, 1) << "b put the value back when it ended";
    EXPECT_EQ(events.Poll(), 0u);
    EXPECT_EQ(log, (std::vector<std::string>{"poll a", "poll b", "delete b", "poll a", "poll a", "delete a"}));
    EXPECT_EQ(events.Poll(), 0u);
}

TEST(ZarvEventSystem, CancelAndDestroyEndWhatIsPending)
{
    int value = 1;
    std::vector<std::string> log;
    {
        ZarvEventSystem events;
        events.AddWaitObject(new CountdownWait(5, value, log, "c"));
        events.CancelAllWaits();
        EXPECT_EQ(value, 1);
        events.AddWaitObject(new CountdownWait(5, value, log, "d"));
        events.DestroyAllWaits();
        EXPECT_EQ(events.GetWaitCount(), 0u);
        events.AddWaitObject(new CountdownWait(5, value, log, "e"));
    } // the event system deletes the rest with itself
    EXPECT_EQ(log, (std::vector<std::string>{"cancel c", "delete c", "delete d", "delete e"}));
}

TEST(ZarvEventSystem, AWaitAddedWhilePollingIsAskedFromTheNextPoll)
{
    ZarvEventSystem events;
    int value = 1;
    std::vector<std::string> log;
    class Spawner final : public ZarvEventSystem::WaitObject {
    public:
        Spawner(ZarvEventSystem& events, int& value, std::vector<std::string>& log)
            : m_events(events), m_value(value), m_log(log)
        {}
        bool IsDone() override
        {
            m_events.AddWaitObject(new CountdownWait(1, m_value, m_log, "child"));
            return true;
        }
        void Cancel() override {}

    private:
        ZarvEventSystem& m_events;
        int& m_value;
        std::vector<std::string>& m_log;
    };
    events.AddWaitObject(new Spawner(events, value, log));
    EXPECT_EQ(events.Poll(), 1u);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(events.Poll(), 0u);
    EXPECT_EQ(log, (std::vector<std::string>{"poll child", "delete child"}));
}

int PlayerIdOf(Player* player)
{
    return player->GetID();
}

TEST(LuaSimBinding, PlayersAreReadByTheIdsOfTheStatesWorld)
{
    World world;
    ASSERT_TRUE(world.AddPlayer(std::make_unique<Player>(1000)));
    ASSERT_TRUE(world.AddPlayer(std::make_unique<Player>(1001)));
    LuaConfig& state = world.GetZarv().GetState();
    EXPECT_EQ(SimScriptWorld::Find(state.GetState()), &world);
    LuaBinding::Obj id = LuaBinding::MakeObj<int(Player*)>(state, "player_id", PlayerIdOf);
    LuaBinding::Obj pass = LuaBinding::MakeObj<Player*(Player*)>(state, "pass", [](Player* p) { return p; });
    struct Case {
        const char* call;
        int id; // 0: the read fails
    };
    const Case cases[] = {
        {"player_id(1000)", 1000}, {"player_id(1001.0)", 1001}, {"player_id(pass(1001))", 1001},
        {"player_id(1002)", 0},    {"player_id(1000.5)", 0},    {"player_id('1000')", 0},
        {"player_id(nil)", 0},     {"player_id({})", 0},        {"player_id(-1)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        const bool ran = state.RunString((std::string("r = ") + c.call).c_str(), false);
        ASSERT_EQ(ran, c.id != 0) << state.GetLastError();
        if (ran) {
            EXPECT_EQ(state.GetNumber("r"), c.id);
        } else {
            EXPECT_EQ(state.GetLastError(), "Invalid parameter 1 in call to 'player_id': unknown expected");
        }
    }

    // A state without a world names no players.
    LuaConfig plain("plain");
    LuaBinding::Obj plainId = LuaBinding::MakeObj<int(Player*)>(plain, "player_id", PlayerIdOf);
    EXPECT_FALSE(plain.RunString("r = player_id(1000)", false));
    SimScriptWorld::Attach(plain, &world);
    EXPECT_TRUE(plain.RunString("r = player_id(1000)", false));
    SimScriptWorld::Detach(plain);
    EXPECT_FALSE(plain.RunString("r = player_id(1000)", false));
}

} // namespace
