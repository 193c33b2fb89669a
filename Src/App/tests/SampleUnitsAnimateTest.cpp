// The sample units animate through their animators in a headless skirmish:
// the world shows what each unit does as the model's actions ("move" while
// walking, "attack" while striking, "die" when struck down), the animators
// play them, the units turn to face their way, and the walking motion's
// footstep event reaches the sound manager as a 3D sound.
#include "Src/App/tests/VisualAppTest.h"

#include "Cross/RenderAnim/ActionSlot.h"
#include "Cross/RenderAnim/MotionController.h"
#include "Cross/RenderAnim/PlayList.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sound/SoundManagerInterface.h"
#include "Engine/Sound/tests/QuietSoundManager.h"
#include "simvis/SimVisAnimator.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Counts the 3D sounds the game starts: the sample events have only the
// footstep.
class FootstepCounter final : public QuietSoundManager {
public:
    se::ChannelHandle Play3D(const se::SoundPatchRef&, const se::Vector3f&, se::ChannelCallback) override
    {
        ++played;
        return se::ChannelHandle::Invalid;
    }
    int played = 0;
};

class SampleUnitsAnimateTest : public VisualAppTest {
protected:
    void SetUp() override
    {
        VisualAppTest::SetUp();
        m_real = se::SoundManagerInterface::Instance();
        se::SoundManagerInterface::SetInstance(&sounds);
    }
    void TearDown() override
    {
        se::SoundManagerInterface::SetInstance(m_real);
        VisualAppTest::TearDown();
    }

    FootstepCounter sounds;

private:
    se::SoundManagerInterface* m_real = nullptr;
};

TEST_F(SampleUnitsAnimateTest, UnitsWalkTurnFightAndFallThroughTheirAnimators)
{
    app->GetGameInfo() = skirmish::MakeSkirmish(0x5EED);
    app->RequestGameStart();
    Frame();
    GameObj* game = app->GetGameObj();
    ASSERT_NE(game, nullptr);

    bool sawWalking = false;
    bool sawTurned = false;
    bool sawStriking = false;
    bool sawFighting = false;
    for (int i = 0; i < 6000; ++i) {
        // No world while the game loads.
        if (game->GetWorld() && game->GetWorld()->IsGameOver()) break;
        Frame();
        if (game->GetWorld() == nullptr) continue;
        game->GetWorld()->ForEachEntity([&](const Entity& entity) {
            auto* animator = dynamic_cast<SimVisAnimator*>(entity.GetAnimator());
            if (animator == nullptr || animator->GetModelInstance().GetMotionController() == nullptr) return;
            const ActionSlot* top = animator->GetModelInstance().GetMotionController()->GetTop();
            if (top == nullptr || entity.GetShownAction() == nullptr) return;
            // What the world shows is what the animator plays, unless a
            // hand-to-hand fight plays its blows over it.
            if (!animator->GetMeleeFight().actionPlaying) {
                EXPECT_EQ(top->GetName(), KeyFromName(entity.GetShownAction()));
            } else {
                sawFighting = true;
            }
            const bool playing = animator->GetModelInstance().GetPlayList()->GetCount() > 0;
            if (std::strcmp(entity.GetShownAction(), World::kMoveAction) == 0) sawWalking = sawWalking || playing;
            if (std::strcmp(entity.GetShownAction(), World::kAttackAction) == 0) {
                sawStriking = sawStriking || playing;
                // A striker's animator aims at what it strikes.
                EXPECT_EQ(animator->GetTargetEntityIdByName(World::kStrikeTarget), entity.GetAttackTarget());
            }
            // Facing anything but the start (+z) shows a turn.
            if (entity.GetTransform()[8] < 0.99f) sawTurned = true;
        });
        const World::ShownActionCounts& shown = game->GetWorld()->GetShownActionCounts();
        if (sawWalking && sawStriking && sawTurned && sawFighting && shown.die > 0 && sounds.played > 0) break;
    }
    ASSERT_NE(game->GetWorld(), nullptr);
    const World::ShownActionCounts& shown = game->GetWorld()->GetShownActionCounts();
    EXPECT_GT(shown.move, 0u);
    EXPECT_GT(shown.attack, 0u);
    EXPECT_GT(shown.die, 0u);
    EXPECT_TRUE(sawWalking);
    EXPECT_TRUE(sawStriking);
    EXPECT_TRUE(sawTurned);
    EXPECT_TRUE(sawFighting) << "warriors pair up hand to hand";
    EXPECT_GT(sounds.played, 0) << "the walk's footstep event";
}

} // namespace
