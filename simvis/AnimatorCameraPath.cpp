#include "simvis/AnimatorCameraPath.h"

#include "Cross/RenderAnim/RenderModel.h"
#include "Engine/Sim/Entity.h"
#include "math/Matrix43f.h"
#include "math/Quatf.h"
#include "simvis/SimVis.h"
#include "simvis/SimVisAnimator.h"

#include <utility>

namespace {

std::unique_ptr<AnimatorCameraPathManager>& CameraPathManagerSlot()
{
    static std::unique_ptr<AnimatorCameraPathManager> instance;
    return instance;
}

} // namespace

// Inactive until the scripts start a path: it outranks the game camera.
AnimatorCameraPath::AnimatorCameraPath() : CameraInput(kName, ra::CameraManager::Absolute, false) {}

void AnimatorCameraPath::SetEntity(const Entity* entity, int32_t cameraIndex)
{
    m_entityId = entity ? entity->GetID() : 0;
    m_cameraIndex = entity ? cameraIndex : -1;
}

void AnimatorCameraPath::Update(float dt)
{
    (void)dt;
    SimVis* visuals = SimVis::Instance();
    if (m_entityId == 0 || !visuals) return;
    SimVisAnimator* animator = visuals->FindAnimator(m_entityId);
    const RenderModel* model = animator ? animator->GetModelInstance().GetModel() : nullptr;
    if (!model || m_cameraIndex < 0 || m_cameraIndex >= model->GetCameraCount()) return;
    const ModelCamera& record = model->GetCamera(m_cameraIndex);
    const Math::Quatf orientation(record.orientation[0], record.orientation[1], record.orientation[2],
                                  record.orientation[3]);
    Math::Matrix43f world =
        Math::Matrix43f::FromQuatTranslation(orientation, {record.position[0], record.position[1], record.position[2]});
    world.Multiply(animator->GetRenderTransform());
    GetCamera().SetViewMatrix(world.InvertAffine());
}

void AnimatorCameraPathManager::Create(int32_t priority)
{
    Destroy();
    CameraPathManagerSlot().reset(new AnimatorCameraPathManager(priority));
}

AnimatorCameraPathManager* AnimatorCameraPathManager::Instance()
{
    return CameraPathManagerSlot().get();
}

void AnimatorCameraPathManager::Destroy()
{
    CameraPathManagerSlot().reset();
}

AnimatorCameraPathManager::AnimatorCameraPathManager(int32_t priority)
{
    auto path = std::make_unique<AnimatorCameraPath>();
    m_path = path.get();
    if (ra::CameraManager* cameras = ra::CameraManager::Instance()) {
        cameras->AddInput(std::move(path), priority);
    } else {
        m_ownPath = std::move(path);
    }
}

AnimatorCameraPathManager::~AnimatorCameraPathManager()
{
    if (m_ownPath) return;
    if (ra::CameraManager* cameras = ra::CameraManager::Instance()) cameras->RemoveInput(m_path);
}
