#include "Simulation/DynamicDecals.h"

#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Simulation/tests/DecalTestData.h"
#include "Engine/Debug/Debug.h"
#include "Simulation/CullGrid.h"
#include "Simulation/Terrain.h"
#include "Simulation/TerrainCullGridLink.h"
#include "math/CameraDesc.h"
#include "math/Frustum.h"
#include "math/Vector3f.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>

namespace {

Frustum DynamicSeesAll()
{
    Frustum f;
    for (int i = 0; i < 5; ++i) f.planes[i] = {{0.0f, 1.0f, 0.0f}, 1.0e6f};
    return f;
}

struct EnvelopeStep {
    float dt;
    int alpha;
    bool finished;
};

void RunEnvelope(DynamicDecal& decal, const Terrain& terrain, const std::vector<EnvelopeStep>& steps)
{
    float t = 0.0f;
    for (const EnvelopeStep& step : steps) {
        t += step.dt;
        SCOPED_TRACE(t);
        EXPECT_EQ(decal.Update(step.dt, terrain), step.finished);
        EXPECT_EQ(decal.alpha, step.alpha);
    }
}

class DynamicDecalsTest : public rendertest::RenderDeviceTest {
protected:
    void SetUp() override
    {
        rendertest::RenderDeviceTest::SetUp();
        m_folder.WriteBytes("art/decals/blood.tga", decaltest::TgaBytes(4, 4, 0x80));
        m_folder.WriteBytes("art/decals/scorch.tga", decaltest::TgaBytes(4, 4, 0x80));
        m_folder.WriteBytes("art/decals/crater.tga", decaltest::TgaBytes(4, 4, 0x80));
        m_folder.WriteBytes("art/decals/baddecal.tga", decaltest::TgaBytes(4, 4, 0xFF));
        TerrainCullGridLink::Set(&m_grid);
        m_terrain.SetPatchSize(4);
        m_terrain.SetCellSize(1.0f);
        m_terrain.SetGridSize(65, 65); // x and z from -32 to 32
        m_terrain.CreateGrid();
        m_decals = std::make_unique<DynamicDecals>(m_terrain);
        m_decals->CreateDeviceBuffers();
    }
    void TearDown() override
    {
        m_decals.reset();
        TerrainCullGridLink::Set(nullptr);
        rendertest::RenderDeviceTest::TearDown();
    }
    // Draws one frame; returns the draw records of it.
    std::vector<rendertest::DrawRecord> DrawFrame()
    {
        rendertest::Draws().clear();
        const Frustum all = DynamicSeesAll();
        m_grid.QueryFrustum(all);
        CameraDesc camera;
        EXPECT_TRUE(vxBeginScene());
        m_decals->Draw(camera, all);
        vxEndScene();
        return rendertest::Draws();
    }

    decaltest::DataFolder m_folder{"dyndecals"};
    CullGrid m_grid;
    Terrain m_terrain;
    std::unique_ptr<DynamicDecals> m_decals;
};

TEST_F(DynamicDecalsTest, FadeEnvelopesOverTime)
{
    const int32_t blood = m_decals->GetType("Blood.tga");
    ASSERT_EQ(blood, 0);
    EXPECT_EQ(m_decals->GetType("DATA:art/decals/blood"), blood);

    // Rise 0.5 s, hold 2 s, fall 1 s; the scale only holds for 2 s.
    DynamicDecal* decal = m_decals->CreateDecal(blood, 1.0f, 1.0f, 0.5f, 0.0f);
    ASSERT_NE(decal, nullptr);
    decal->fade.riseTime = 0.5f;
    decal->fade.holdTime = 2.0f;
    decal->fade.fallTime = 1.0f;
    decal->scaleEnvelope.holdTime = 2.0f;
    decal->scaleEnvelope.fallTime = 0.0f;
    decal->Start();
    EXPECT_EQ(decal->alpha, 0);
    RunEnvelope(*decal, m_terrain,
                {{0.25f, 127, false},
                 {0.25f, 255, false},
                 {1.0f, 255, false},
                 {1.0f, 255, false},
                 {0.5f, 128, false},
                 {0.5f, 128, true}}); // 255 - truncate(127.5)
    EXPECT_FLOAT_EQ(decal->scale, 0.5f);

    // A delay: alpha 0 while waiting, full scale and drawn all along.
    DynamicDecal* late = m_decals->CreateDecal(blood, 0.0f, 0.0f, 0.5f, 0.0f);
    late->fade.delay = 1.0f;
    late->Start();
    RunEnvelope(*late, m_terrain, {{0.5f, 0, false}, {0.6f, 255, false}, {100.0f, 255, false}}); // holds for ever
    EXPECT_FLOAT_EQ(late->scale, 0.5f);
    EXPECT_EQ(DrawFrame().size(), 1u);

    // FadeOut with no fall time: gone at the next update, unfaded.
    const int32_t lateId = late->id;
    late->FadeOut();
    m_decals->Update(0.01f);
    EXPECT_EQ(m_decals->FindDecal(lateId), nullptr);

    // Release ends a decal that would fade out slowly, at the next update.
    DynamicDecal* held = m_decals->CreateDecal(blood, 0.0f, 0.0f, 0.5f, 0.0f);
    held->fade.fallTime = 5.0f;
    held->scaleEnvelope.fallTime = 5.0f;
    held->Start();
    m_decals->Update(1.0f);
    const int32_t heldId = held->id;
    held->Release();
    m_decals->Update(0.01f);
    EXPECT_EQ(m_decals->FindDecal(heldId), nullptr);

    // A decal never started is done at once.
    m_decals->CreateDecal(blood, 0.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(m_decals->GetLiveCount(), 1u);
    m_decals->Update(0.0f);
    EXPECT_EQ(m_decals->GetLiveCount(), 0u);
}

TEST_F(DynamicDecalsTest, PersistentLimitAndInvalidTypes)
{
    for (uint32_t i = 1; i <= DynamicDecals::kMaxPersistent; ++i)
        ASSERT_TRUE(m_decals->TryAddPersistent(m_decals->GetPersistentCount() + 1));
    EXPECT_FALSE(m_decals->TryAddPersistent(m_decals->GetPersistentCount() + 1));
    EXPECT_EQ(m_decals->GetPersistentCount(), DynamicDecals::kMaxPersistent);
    EXPECT_EQ(m_decals->CreateDecal(0, 0, 0, 1, 0), nullptr); // no types yet
    EXPECT_EQ(m_decals->CreateDecalFromBox(-1, MathPrim::OBBf{}), nullptr);

    const int32_t type = m_decals->GetType("scorch");
    MathPrim::OBBf box;
    box.centre = {3.0f, 0.0f, -2.0f};
    box.extents = {4.0f, 1.0f, 2.0f};
    box.axis[0] = {0.0f, 0.0f, 1.0f};
    DynamicDecal* fromBox = m_decals->CreateDecalFromBox(type, box);
    ASSERT_NE(fromBox, nullptr);
    EXPECT_FLOAT_EQ(fromBox->scale, 2.0f); // 8 m over 4 texels
    EXPECT_FLOAT_EQ(fromBox->angle, std::atan2(1.0f, 0.0f));
    EXPECT_FLOAT_EQ(fromBox->x, 3.0f);
    m_decals->DestroyDecalById(fromBox->id);
    EXPECT_EQ(m_decals->GetLiveCount(), 0u);
}

TEST_F(DynamicDecalsTest, BatchesByTypeWithinTheBudget)
{
    const int32_t types[3] = {m_decals->GetType("crater"), m_decals->GetType("blood"), m_decals->GetType("scorch")};
    // 4 texels at 0.25 m over whole cells: 1 cell, 2 x 2 vertices each.
    auto make = [&](int32_t type, float x) {
        DynamicDecal* d = m_decals->CreateDecal(type, x + 0.5f, 0.5f, 0.25f, 0.0f);
        d->Start();
        return d;
    };
    make(types[2], 0.0f);
    make(types[0], 2.0f);
    make(types[1], 4.0f);
    make(types[0], 6.0f);
    m_decals->Update(0.0f); // boxes follow
    std::vector<rendertest::DrawRecord> draws = DrawFrame();
    ASSERT_EQ(draws.size(), 3u); // one call per type
    EXPECT_EQ(m_decals->GetDrawCalls(), 3);
    EXPECT_EQ(m_decals->GetDrawnCount(), 4);
    EXPECT_EQ(draws[0].shader, m_decals->Type(0).GetShader());
    EXPECT_EQ(draws[2].shader, m_decals->Type(2).GetShader());

    // Over budget: a 2 x 2-vertex decal costs 4 vertices and 6 indices, so
    // 2,499 fit below 10,000 vertices; the last type's are dropped.
    db::CaptureSink capture;
    for (int i = 0; i < 2600; ++i) make(i < 2500 ? types[0] : types[2], float(i % 60) - 30.0f);
    m_decals->Update(0.0f);
    draws = DrawFrame();
    EXPECT_EQ(m_decals->GetDrawCalls(), 1);
    EXPECT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].shader, m_decals->Type(0).GetShader());
    EXPECT_EQ(capture.Count("DynamicDecals -- Hit maximum number of decal indices or vertices"), 1u);
    DrawFrame();
    EXPECT_EQ(capture.Count("DynamicDecals -- Hit maximum number of decal indices or vertices"), 1u);
}

TEST_F(DynamicDecalsTest, RemovalsKeepTheIdOrderAndMovedDecalsAreRebuilt)
{
    const int32_t blood = m_decals->GetType("blood");
    const int32_t scorch = m_decals->GetType("scorch");
    // One cell each (4 texels at 0.25 m), along x; types alternate.
    std::vector<int32_t> ids;
    for (int i = 0; i < 6; ++i) {
        DynamicDecal* d = m_decals->CreateDecal(i % 2 ? scorch : blood, 2.0f * float(i) + 0.5f, 0.5f, 0.25f, 0.0f);
        d->Start();
        ids.push_back(d->id);
    }
    m_decals->DestroyDecalById(ids[0]);
    m_decals->DestroyDecalById(ids[3]);
    DynamicDecal* late = m_decals->CreateDecal(blood, -9.5f, 0.5f, 0.25f, 0.0f);
    late->Start();
    ids.push_back(late->id);
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(i);
        const DynamicDecal* found = m_decals->FindDecal(ids[i]);
        if (i == 0 || i == 3) {
            EXPECT_EQ(found, nullptr);
        } else {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->id, ids[i]);
        }
    }
    m_decals->Update(0.0f);

    // The first vertex of each type's run is the corner of its lowest id:
    // blood starts with the decal at x 4.5 (cell 4), scorch with x 2.5.
    const auto firstCorner = [this](size_t draw) {
        const std::vector<rendertest::DrawRecord> draws = DrawFrame();
        EXPECT_EQ(draws.size(), 2u);
        // The first run starts the index list; the prim set keeps the
        // range of the last run it drew.
        int32_t first = 0, count = 0;
        if (draw > 0) draws[draw].primSet->GetIndexRange(&first, &count);
        uint16_t index = 0;
        draws[draw].primSet->GetIndices(first, 1, &index);
        int32_t stride = 0;
        auto* positions = static_cast<uint8_t*>(draws[draw].vertexSet->Lock(0, &stride, 0, 0xFFFF));
        float p[3] = {};
        std::memcpy(p, positions + size_t(index) * size_t(stride), sizeof(p));
        draws[draw].vertexSet->Unlock(0);
        return Math::Vector3f{p[0], p[1], p[2]};
    };
    EXPECT_FLOAT_EQ(firstCorner(0).x, 4.0f);
    EXPECT_FLOAT_EQ(firstCorner(1).x, 2.0f);
    // A decal that moves is draped again where it went.
    m_decals->FindDecal(ids[2])->SetPosition(12.5f, 0.5f);
    m_decals->Update(0.0f);
    EXPECT_FLOAT_EQ(firstCorner(0).x, 12.0f);
    EXPECT_FLOAT_EQ(firstCorner(0).y, 0.0f);
    // A terrain built again with other heights (which makes its own set's
    // buffers anew, as here): the decals follow them.
    m_terrain.CreateGrid();
    m_decals->CreateDeviceBuffers();
    for (uint32_t r = 0; r < m_terrain.GetArrayHeight(); ++r)
        for (uint32_t c = 0; c < m_terrain.GetArrayWidth(); ++c) m_terrain.SetHeightAt(c, r, 3.0f);
    EXPECT_FLOAT_EQ(firstCorner(0).y, 3.0f);
}

} // namespace
