// A headless skirmish of the sample units with persistent bodies and
// shadow maps switched on: every unit struck down leaves its body on the
// ground, up to the level's limit, and the units cast shadow maps drawn
// into render targets of the null device.
#include "Src/App/tests/VisualAppTest.h"

#include "Engine/Sim/Entity.h"
#include "Engine/Util/ConfigFile.h"
#include "simvis/EntityShadowManager.h"
#include "simvis/PersistentBodyManager.h"
#include "simvis/SimVisAnimator.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class SampleBodiesAndShadowsTest : public VisualAppTest {};

TEST_F(SampleBodiesAndShadowsTest, FallenUnitsStayAsBodiesAndUnitsCastShadowMaps)
{
    ConfigFile* ini = AppConfig::GetLocalIni();
    ASSERT_NE(ini, nullptr);
    ASSERT_TRUE(ini->SetInt("persistent_bodies", 1));
    ASSERT_TRUE(ini->SetInt("ShadowMap", 1));
    app->GetGameInfo() = skirmish::MakeSkirmish(0x5EED);
    app->RequestGameStart();
    Frame();
    GameObj* game = app->GetGameObj();
    ASSERT_NE(game, nullptr);

    size_t mostVisibleMaps = 0;
    size_t mostShadows = 0;
    size_t mostTargets = 0;
    uint32_t deaths = 0;
    for (int i = 0; i < 6000; ++i) {
        if (game->GetWorld() && game->GetWorld()->IsGameOver()) break;
        Frame();
        if (game->GetWorld() == nullptr) continue;
        if (EntityShadowManager* shadows = EntityShadowManager::Instance()) {
            mostVisibleMaps = std::max(mostVisibleMaps, shadows->GetVisibleMaps().size());
            mostShadows = std::max(mostShadows, shadows->GetShadows().size());
            mostTargets = std::max(mostTargets, shadows->GetTargetCount());
        }
        deaths = game->GetWorld()->GetShownActionCounts().die;
        if (deaths >= 3 && mostVisibleMaps > 0) break;
    }
    ASSERT_NE(game->GetWorld(), nullptr);
    ASSERT_GT(deaths, 0u);
    PersistentBodyManager* bodies = PersistentBodyManager::Instance();
    ASSERT_NE(bodies, nullptr);
    EXPECT_EQ(bodies->GetLimit(), 100u);
    // One body for each unit struck down: the units are gone, their bodies
    // stay.
    EXPECT_EQ(bodies->GetBodies().size(), std::min<size_t>(deaths, bodies->GetLimit()));
    for (const PersistentBody* body : bodies->GetBodies()) {
        EXPECT_NE(body->GetModel(), nullptr);
        EXPECT_NE(body->GetPose(), nullptr);
    }
    // Every sample unit asks for a shadow map; they share render targets.
    EXPECT_GT(mostShadows, 0u);
    EXPECT_GT(mostTargets, 0u);
    EXPECT_LE(mostTargets, (mostShadows + 15) / 16);
    EXPECT_GT(mostVisibleMaps, 0u) << "shadows of the units in view are drawn";
    game->GetWorld()->ForEachEntity([](const Entity& entity) {
        if (const auto* animator = dynamic_cast<const SimVisAnimator*>(entity.GetAnimator());
            animator && animator->GetShadowType() == 3) {
            ASSERT_NE(animator->GetShadow(), nullptr);
            EXPECT_EQ(animator->GetShadow()->kind, ShadowRecord::Kind_Map);
        }
    });
}

} // namespace
