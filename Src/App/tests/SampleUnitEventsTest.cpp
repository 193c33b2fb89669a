// The sample units' animation events in a headless skirmish: the idle
// motion's ring pulse and the walk's dust puffs start their effects, the
// attack starts the warrior's swing trail and the totem's bolt (a beam) with
// its flash of light, and the attack's scorch event lays a dynamic decal on
// the render terrain under what the unit strikes.
#include "Src/App/tests/VisualAppTest.h"

#include "Cross/FX/FXManager.h"
#include "Cross/RenderAnim/ModelEventServices.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Sim/World.h"
#include "Simulation/DecalTexture.h"
#include "Simulation/DynamicDecals.h"
#include "Simulation/Terrain.h"
#include "Simulation/TerrainHolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace {

// Counts the effects the events create by type, and forwards everything to
// the game's effects.
class CountingEffects final : public ModelEffectsInterface {
public:
    explicit CountingEffects(ModelEffectsInterface* real) : m_real(real) {}
    ModelFXHandle CreateFX(const char* typeName, int32_t argument) override
    {
        const ModelFXHandle handle = m_real->CreateFX(typeName, argument);
        if (!handle.IsNull()) ++created[typeName];
        return handle;
    }
    void PrecacheType(const char* typeName, const char* context) override { m_real->PrecacheType(typeName, context); }
    bool IsDead(ModelFXHandle handle) override { return m_real->IsDead(handle); }
    void SetTransform(ModelFXHandle handle, const Math::Matrix43f& transform) override
    {
        m_real->SetTransform(handle, transform);
    }
    void SetVisible(ModelFXHandle handle, bool visible) override { m_real->SetVisible(handle, visible); }
    void SetLength(ModelFXHandle handle, float length) override { m_real->SetLength(handle, length); }
    void SetScale(ModelFXHandle handle, float scale) override { m_real->SetScale(handle, scale); }
    void SetVelocity(ModelFXHandle handle, const Math::Vector3f& velocity) override
    {
        m_real->SetVelocity(handle, velocity);
    }
    void DestroyFX(ModelFXHandle handle) override { m_real->DestroyFX(handle); }

    std::map<std::string, int> created;

private:
    ModelEffectsInterface* m_real;
};

// The headless application opens no effects: the test makes the manager as
// the device list's step "FX" does.
class SampleUnitEventsTest : public VisualAppTest {
protected:
    void SetUp() override
    {
        VisualAppTest::SetUp();
        if (FXManager::Instance() == nullptr) {
            ASSERT_TRUE(FXManager::Create(false, false));
            m_madeEffects = true;
        }
    }
    void TearDown() override
    {
        VisualAppTest::TearDown();
        if (m_madeEffects) FXManager::Destroy();
    }

private:
    bool m_madeEffects = false;
};

TEST_F(SampleUnitEventsTest, IdleWalkAndAttackEventsStartTheirEffectsAndTheScorchDecal)
{
    app->GetGameInfo() = skirmish::MakeSkirmish(0x5EED);
    app->RequestGameStart();
    Frame();
    GameObj* game = app->GetGameObj();
    ASSERT_NE(game, nullptr);
    ModelEffectsInterface* real = ModelEffectsInterface::Instance();
    ASSERT_NE(real, nullptr) << "the game's effects";
    CountingEffects effects(real);
    ModelEffectsInterface::SetInstance(&effects);

    size_t mostDecals = 0;
    bool scorchUnderTarget = false;
    const Dictionary::Key scorch = DecalNameKey("art/decals/zubr_scorch");
    for (int i = 0; i < 6000; ++i) {
        if (game->GetWorld() && game->GetWorld()->IsGameOver()) break;
        Frame();
        TerrainHolder* holder = TerrainHolder::Instance();
        if (Terrain* terrain = holder ? holder->GetRenderTerrain() : nullptr) {
            const DynamicDecals& decals = terrain->GetDynamicDecals();
            mostDecals = std::max(mostDecals, decals.GetLiveCount());
            // A scorch lies under an entity that someone strikes (it
            // follows that entity while it lives).
            if (!scorchUnderTarget && game->GetWorld()) {
                const World& world = *game->GetWorld();
                for (const DynamicDecal* decal : decals.GetLive()) {
                    if (decals.Type(static_cast<size_t>(decal->type)).GetKey() != scorch) continue;
                    world.ForEachEntity([&](const Entity& striker) {
                        const Entity* target = world.GetEntity(striker.GetAttackTarget());
                        if (target == nullptr) return;
                        float x, y, z;
                        target->GetPosition(x, y, z);
                        if (std::abs(decal->x - x) < 0.01f && std::abs(decal->z - z) < 0.01f) scorchUnderTarget = true;
                    });
                }
            }
        }
        if (effects.created["zubr_ring_pulse"] > 0 && effects.created["zubr_dust_puff"] > 0 &&
            effects.created["zubr_shell_streak"] > 0 && effects.created["zubr_lightning"] > 0 &&
            effects.created["zubr_muzzle_light"] > 0 && scorchUnderTarget)
            break;
    }
    ModelEffectsInterface::SetInstance(real);
    EXPECT_GT(effects.created["zubr_ring_pulse"], 0) << "the idle motion's pulse";
    EXPECT_GT(effects.created["zubr_dust_puff"], 0) << "the walk's dust";
    EXPECT_GT(effects.created["zubr_shell_streak"], 0) << "the warrior's swing";
    EXPECT_GT(effects.created["zubr_lightning"], 0) << "the totem's bolt";
    EXPECT_GT(effects.created["zubr_muzzle_light"], 0) << "the flash of the totem's bolt";
    EXPECT_GT(mostDecals, 0u) << "the attack's scorch mark";
    EXPECT_TRUE(scorchUnderTarget) << "the scorch lies under what the blow strikes";
}

} // namespace
