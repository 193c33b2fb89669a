#pragma once
// What the tests of the frozen images (ghosts, persistent bodies, shadows)
// share: a model in the warehouse with its visual blueprint, entities whose
// animators stand at chosen places, and view volumes that take in a strip
// of x; the null device and a flat terrain for those that draw.
#include "Cross/RenderAnim/AnimatorBlueprint.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/ShaderImp.h"
#include "Cross/RenderAnim/tests/RenderTestDevice.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxRecords.h"
#include "Engine/Sim/Entity.h"
#include "Engine/Util/Inventory.h"
#include "Simulation/Terrain.h"
#include "math/Frustum.h"
#include "simvis/AnimatorHandlerRelations.h"
#include "simvis/SimVisAnimator.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

// Team colours as the game would find them: key 5 is entry 2, no other key
// has one.
class FrozenTeamColours final : public SimVisPlayerRelations {
public:
    bool AreRelated(const Player&, const Player&) const override { return false; }
    bool FindTeamColour(const World*, int32_t key, int32_t& index) const override
    {
        index = key == 5 ? 2 : -1;
        return key == 5;
    }
    uint32_t GetRelationColour(const Player*, const Player*, int32_t) const override { return 0; }
};

// The active team-colour variant each time a material is applied.
inline std::vector<int32_t>& FrozenVariantsSeen()
{
    static std::vector<int32_t> s_seen;
    return s_seen;
}
inline vx::Shader* NoteFrozenVariant(ShaderImp&)
{
    FrozenVariantsSeen().push_back(ShaderImp::GetActiveVariant());
    return nullptr;
}

class FrozenModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Inv::Warehouse::IsSetup()) {
            Inv::Warehouse::Setup();
            m_ownsWarehouse = true;
        }
        auto model = std::make_unique<RenderModel>();
        model->SetName("art/ebps/frozentest");
        model->GetActionList().AddNew().SetName(KeyFromName("Default"));
        m_model = model.get();
        ASSERT_NE(Inv::Warehouse::Instance().AddResource(std::move(model), RenderModelTypeInfo::Instance()), nullptr);
        m_visual = AnimatorBlueprint::Create("Art/EBPs/frozentest");
        ASSERT_NE(m_visual, nullptr);
    }
    void TearDown() override
    {
        m_entities.clear();
        ReleaseModelMaterial();
        m_visual.reset();
        if (m_ownsWarehouse) Inv::Warehouse::Shutdown();
    }

    // A new entity at (x, 0, z) with an animator of the model (attributes
    // set as given); the fixture keeps both.
    Entity& MakeEntity(float x, float z, const std::vector<std::pair<const char*, float>>& attributes = {})
    {
        m_visual->GetAttributes().Clear();
        for (const auto& [name, value] : attributes) m_visual->GetAttributes().SetFloat(name, value);
        auto entity = std::make_unique<Entity>(static_cast<uint32_t>(m_entities.size() + 1), nullptr);
        entity->SetTransform({1, 0, 0, 0, 1, 0, 0, 0, 1, x, 0, z});
        entity->SetAnimator(std::make_unique<SimVisAnimator>(*entity, m_visual.get()));
        m_entities.push_back(std::move(entity));
        return *m_entities.back();
    }
    static SimVisAnimator& AnimatorOf(const Entity& entity)
    {
        return *static_cast<SimVisAnimator*>(entity.GetAnimator());
    }
    // Moves the entity and its animator's drawn place to (x, 0, z).
    static void MoveTo(Entity& entity, float x, float z)
    {
        entity.SetTransform({1, 0, 0, 0, 1, 0, 0, 0, 1, x, 0, z});
        AnimatorOf(entity).ResetTransform();
        AnimatorOf(entity).SetRenderTransform(SimVisAnimator::EntityTransform(entity));
    }
    // Everything with minX <= x <= maxX is in view.
    static Frustum XStrip(float minX, float maxX)
    {
        Frustum frustum;
        frustum.planes[0] = {{1.0f, 0.0f, 0.0f}, -minX};
        frustum.planes[1] = {{-1.0f, 0.0f, 0.0f}, maxX};
        for (int i = 2; i < 5; ++i) frustum.planes[i] = frustum.planes[0];
        return frustum;
    }
    // The null device in place of any open one.
    static void OpenNullDevice()
    {
        if (vxGetDevice()) vxDestroyDevice();
        vxResetState();
        vx::DriverDesc desc;
        desc.name = "Null";
        ASSERT_TRUE(vxOpenDevice(&desc));
    }
    static void CloseDevice()
    {
        vxDestroyDevice();
        vxResetState();
    }
    // A flat terrain of 9 x 9 unit cells, x and z from -4.5 to 4.5 (its
    // decals need the fallback decal "art/decals/baddecal" in the data).
    static std::unique_ptr<Terrain> MakeFlatTerrain()
    {
        auto terrain = std::make_unique<Terrain>();
        terrain->SetCellSize(1.0f);
        terrain->SetGridSize(9, 9);
        terrain->CreateGrid();
        return terrain;
    }
    // Gives the model one drawn slice of one material (before MakeEntity),
    // on the open device or else on the null device, which the fixture
    // then closes again.
    ShaderImp& GiveModelAMaterial()
    {
        if (vxGetDevice() == nullptr) {
            OpenNullDevice();
            m_opensDevice = true;
        }
        m_material = std::make_unique<Inv::Resource>(ShaderImp::CreateNew());
        m_mesh = rendertest::MakeDrawnMesh(m_material.get());
        auto group = std::make_unique<MeshGroup>();
        group->ResizeSlices(1);
        group->SetSliceMesh(0, m_mesh.get());
        BoundVolume bounds;
        for (float& e : bounds.boxExtents) e = 1.0f;
        bounds.sphereRadius = 1.8f;
        bounds.flags = BoundVolume::kHasVolume;
        group->SetBounds(bounds);
        m_model->SetMeshGroup(std::move(group));
        return *m_material->GetDataAs<ShaderImp>();
    }
    // Before the device closes (entities first).
    void ReleaseModelMaterial()
    {
        if (!m_material) return;
        m_entities.clear();
        m_model->SetMeshGroup(nullptr);
        m_mesh.reset();
        m_material.reset();
        if (m_opensDevice) CloseDevice();
        m_opensDevice = false;
    }
    uint32_t ModelRefs() const { return m_visual->GetModel() ? m_visual->GetModel()->GetRefCount() : 0u; }

    RenderModel* m_model = nullptr;
    std::unique_ptr<AnimatorBlueprint> m_visual;
    std::vector<std::unique_ptr<Entity>> m_entities;

private:
    bool m_ownsWarehouse = false;
    std::unique_ptr<Inv::Resource> m_material;
    std::unique_ptr<Inv::Resource> m_mesh;
    bool m_opensDevice = false;
};
