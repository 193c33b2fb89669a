// The running game polls the mission scripts' wait objects once a
// simulation frame.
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

// The waits are polled by the world's simulation frame, not by the screen's
// frame: a frame of the screen that simulates nothing polls nothing.
TEST(GameWaits, EachSimulationFrameOfARunningGamePollsTheScriptsWaitsOnce)
{
    runninggame::Rig rig;
    rig.info.SetGameType(GameType::Skirmish);
    rig.AddPlayer(1, 0);
    rig.AddSlot(PlayerType::Human, 1);
    rig.Start();
    int polls = 0;
    bool deleted = false;
    rig.world.GetZarv().GetEventSystem().AddWaitObject(new ThirdPollWait(polls, deleted));
    const int32_t start = rig.world.GetFramesSimulated();
    int updates = 0;
    for (; updates < 100 && !deleted; ++updates) {
        rig.game.Update(true, 0.05f);
        ASSERT_EQ(polls, rig.world.GetFramesSimulated() - start) << "update " << updates;
    }
    EXPECT_TRUE(deleted);
    EXPECT_EQ(polls, 3);
    EXPECT_GT(updates, 3) << "some screen frames simulated nothing";
    EXPECT_EQ(rig.world.GetZarv().GetEventSystem().GetWaitCount(), 0u);
}

} // namespace
