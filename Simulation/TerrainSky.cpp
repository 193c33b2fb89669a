// The render terrain's sky (Terrain.h): a render model instance drawn around
// the camera, scaled so that the larger of its first mesh's x and z half
// extents is the sky radius. The model's shaders are made opaque without
// alpha test when it becomes the sky. Only the stencil variant of the draw
// advances the model's motions.
#include "Simulation/Terrain.h"

#include "Cross/RenderAnim/ActionSlot.h"
#include "Cross/RenderAnim/AnimList.h"
#include "Cross/RenderAnim/MeshGroup.h"
#include "Cross/RenderAnim/MotionController.h"
#include "Cross/RenderAnim/MotionTree.h"
#include "Cross/RenderAnim/RenderModel.h"
#include "Cross/RenderAnim/RenderModelInstance.h"
#include "Cross/RenderAnim/Shader.h"
#include "Cross/RenderAnim/Texture.h"
#include "Cross/Vantix/Common/ScopedStates.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Util/BoundVolume.h"
#include "Engine/Util/Dictionary.h"
#include "Engine/Util/Inventory.h"
#include "math/CameraDesc.h"
#include "math/Matrix43f.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

constexpr int32_t kSkyGeometry = 1;
constexpr int32_t kModeScale = 1;
// The fog record of the stencil sky: an end before its start puts the fog
// behind everything.
constexpr float kStencilFogStart = 2.0f;
constexpr float kStencilFogEnd = 1.0f;

void ScaleMatrix(float matrix[16], float scale)
{
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(matrix, kIdentity, sizeof kIdentity);
    matrix[0] = matrix[5] = matrix[10] = scale;
}

} // namespace

void Terrain::SetSky(Inv::Resource* model, int32_t mode, float value)
{
    // The caller's resource is held for the whole call, so releasing the
    // previous sky (which may be the same model) never lets it go.
    if (model) model->AddRef();
    if (m_skyModel) m_skyModel->Release();
    m_skyModel = model;
    if (m_skyModel) m_skyModel->AddRef();

    RenderModel* render = model ? model->GetDataAs<RenderModel>() : nullptr;
    if (render && render->GetMeshGroup()) {
        MeshGroup& group = *render->GetMeshGroup();
        for (int32_t i = 0; i < group.GetMaterialCount(); ++i) {
            Inv::Resource* shaderResource = group.GetMaterial(i).shader;
            if (Shader* shader = shaderResource ? shaderResource->GetDataAs<Shader>() : nullptr) {
                shader->SetAlphaRef(0);
                shader->SetBlend(vx::Blend_One, vx::Blend_Zero);
            }
        }
    }
    m_skyInstance.reset();
    if (render) {
        m_skyInstance = std::make_unique<RenderModelInstance>();
        m_skyInstance->Init(*render);
        StartSkyMotion();
    }

    if (mode == kModeScale) {
        float half = 0.0f;
        if (SkyMeshHalfExtent(half)) {
            m_skyScale = value;
            ScaleMatrix(m_skyMatrix, value);
            m_skyRadius = half * value;
        } else {
            dbTracef("TERRAIN -- Could not get bounding volume information for sky model! Make sure that the sky "
                     "geometry is a bone. Using default of '%f' for sky radius.\n",
                     static_cast<double>(kDefaultSkyRadius));
            m_skyScale = 1.0f;
            m_skyRadius = kDefaultSkyRadius;
            ScaleMatrix(m_skyMatrix, 1.0f);
        }
    } else {
        SetSkyRadius(value);
    }
    if (model) model->Release();
}

bool Terrain::SkyMeshHalfExtent(float& halfExtent) const
{
    if (!m_skyInstance || m_skyInstance->GetMeshCount() < 1) return false;
    BoundVolume bounds;
    if (!m_skyInstance->GetMeshBounds(0, bounds, Math::Matrix43f(), false) || bounds.IsEmpty()) return false;
    halfExtent = std::max(bounds.boxExtents[0], bounds.boxExtents[2]);
    return halfExtent > 0.0f;
}

void Terrain::SetSkyRadius(float radius)
{
    float half = 0.0f;
    if (SkyMeshHalfExtent(half) && radius > 0.0f) {
        m_skyRadius = radius;
        m_skyScale = radius / half;
    } else {
        m_skyRadius = kDefaultSkyRadius;
        m_skyScale = 1.0f;
    }
    ScaleMatrix(m_skyMatrix, m_skyScale);
}

void Terrain::StartSkyMotion()
{
    if (!m_skyInstance || !m_skyInstance->GetModel() || !m_skyInstance->GetMotionController()) return;
    const RenderModel& model = *m_skyInstance->GetModel();
    MotionController& controller = *m_skyInstance->GetMotionController();
    const ActionSlotList& actions = model.GetActionList();
    if (actions.GetCount() > 0) {
        const int32_t index = actions.Find(KeyFromName("default"));
        if (index >= 0) controller.AddSlot(actions.Get(index));
        return;
    }
    if (model.GetMotionTree().GetCount() == 1) {
        controller.PlayMotionAsAction(*model.GetMotionTree().Get(0));
        return;
    }
    if (model.GetAnimList() && model.GetAnimList()->GetCount() == 1)
        controller.PlayAnimAsAction(&model.GetAnimList()->GetEntry(0));
}

void Terrain::DrawSky(const CameraDesc& camera)
{
    if (!m_skyModel || !m_skyInstance || !m_nullDestAlpha || !m_skyEnabled) return;
    DrawSkyInstance(camera, false);
}

void Terrain::DrawSkyStencil(const CameraDesc& camera, float elapsed)
{
    if (!m_skyModel || !m_skyInstance || !m_nullDestAlpha || !m_skyEnabled) return;
    m_skyInstance->UpdateMotions(elapsed);
    m_skyInstance->UpdatePoseEvents();
    m_skyInstance->FlushMotionNotifications();
    DrawSkyInstance(camera, true);
}

void Terrain::DrawSkyInstance(const CameraDesc& camera, bool stencil)
{
    // The sky moves with the eye, so it never comes closer.
    m_skyMatrix[12] = camera.eye.x;
    m_skyMatrix[13] = camera.eye.y;
    m_skyMatrix[14] = camera.eye.z;
    vxPushMatrix(1);
    vxMultMatrix(1, m_skyMatrix);
    vx::ScopedStates savedLighting{vx::SavedState::LightMask, vx::SavedState::AmbientColour};
    vxSetLightMask(0);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    vxSetAmbientColour(white);

    const bool fogOn = vxIsFogEnabled();
    std::optional<vx::ScopedStates> savedDepthWrite;
    vx::FogDesc fog;
    vxGetFog(&fog);
    if (stencil) {
        savedDepthWrite.emplace({vx::SavedState::DepthWrite});
        vxSetDepthWrite(false);
        vx::FogDesc behind = fog;
        behind.start = kStencilFogStart;
        behind.end = kStencilFogEnd;
        vxSetFog(&behind);
    } else {
        vxEnableFog(false);
    }

    // The sky lies around the eye at its radius, nearer than most of the
    // ground a raised camera sees: at the far end of the depth range it
    // shows only where nothing else was drawn.
    float depthRange[2] = {0.0f, 1.0f};
    vxGetDepthRange(&depthRange[0], &depthRange[1]);
    vxSetDepthRange(1.0f, 1.0f);
    m_skyInstance->Render(kSkyGeometry, &camera.view, m_nullDestAlpha.get(), 0.0f, 0.0f, false);
    vxSetDepthRange(depthRange[0], depthRange[1]);

    if (stencil) {
        vxSetFog(&fog);
        savedDepthWrite->Restore();
    } else {
        vxEnableFog(fogOn);
    }
    savedLighting.Restore();
    vxPopMatrix(1);
}

void Terrain::ReleaseSky()
{
    m_skyInstance.reset();
    if (m_skyModel) m_skyModel->Release();
    m_skyModel = nullptr;
}
