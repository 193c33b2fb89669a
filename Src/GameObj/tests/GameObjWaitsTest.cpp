// The running game polls the mission scripts' wait objects every frame.
#include <gtest/gtest.h>

#include "Engine/Sim/World.h"
#include "Engine/Sim/ZarvEventSystem.h"
#include "Src/GameObj/tests/RunningGameRig.h"

namespace {

// Done at its third poll; counts the polls and its deletion.
class ThirdPollWait final : public ZarvEventSystem::WaitObject {
public:
    ThirdPollWait(int& polls, bool& deleted) : m_polls(polls), m_deleted(deleted) {}
    ~ThirdPollWait() override { m_deleted = true; }
    bool IsDone() override { return ++m_polls == 3; }
    void Cancel() override {}

private:
    int& m_polls;
    bool& m_deleted;
};

TEST(GameWaits, EveryFrameOfARunningGamePollsTheScriptsWaits)
{
    runninggame::Rig rig;
    rig.info.SetGameType(GameType::Skirmish);
    rig.AddPlayer(1, 0);
    rig.AddSlot(PlayerType::Human, 1);
    rig.Start();
    int polls = 0;
    bool deleted = false;
    rig.world.GetZarv().GetEventSystem().AddWaitObject(new ThirdPollWait(polls, deleted));
    rig.game.Update(true, 0.1f);
    rig.game.Update(false, 0.1f); // an inactive window's frame: the wait goes on
    EXPECT_EQ(polls, 2);
    EXPECT_FALSE(deleted);
    rig.game.Update(true, 0.1f);
    EXPECT_EQ(polls, 3);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(rig.world.GetZarv().GetEventSystem().GetWaitCount(), 0u);
}

} // namespace
