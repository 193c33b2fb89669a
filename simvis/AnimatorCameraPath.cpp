/*
 * Places the game camera at a camera of an animated model. SetEntity picks the animator and the
 * camera index, Update combines that camera with the animator's render transform, and
 * ForgetAnimator drops the pointer to an animator that goes away. The manager keeps plain pointers
 * to the input and to the camera manager that owns it, so the input is reached through GetPath,
 * which checks both first.
 */
#include "simvis/AnimatorCameraPath.h"

#include "Cross/RenderAnim/RenderModel.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Sim/Entity.h"
#include "math/CameraDesc.h"
#include "math/Quatf.h"
#include "simvis/SimVisAnimator.h"

#include <memory>

AnimatorCameraPathManager* AnimatorCameraPathManager::s_instance = nullptr;

// Inactive at first: at its priority it would take the game camera over
// while no path plays; the scripts switch it on when they start one.
AnimatorCameraPath::AnimatorCameraPath() : CameraInput("AnimatorCameraPath", ra::CameraManager::Absolute, false) {}

bool AnimatorCameraPath::SetEntity(const Entity* entity, int32_t cameraIndex)
{
    auto* animator = entity ? dynamic_cast<SimVisAnimator*>(entity->GetAnimator()) : nullptr;
    if (animator == nullptr) {
        m_animator = nullptr;
        m_cameraIndex = -1;
        // Clearing the target counts as success; only a bad index on an animator that was found
        // returns false.
        return true;
    }
    const RenderModel* model = animator->GetModelInstance().GetModel();
    const int32_t count = model ? model->GetCameraCount() : 0;
    if (cameraIndex < 0 || cameraIndex >= count) {
        // Scripts name the camera: one the model lacks would be read past
        // the model's cameras.
        dbWarningfAux(0x414E494D, "SIMVIS -- Camera %d is not one of the %d cameras of '%s'", cameraIndex, count,
                      model ? model->GetName() : "");
        return false;
    }
    m_animator = animator;
    m_cameraIndex = cameraIndex;
    return true;
}

void AnimatorCameraPath::Update(float dt)
{
    (void)dt;
    if (m_animator == nullptr) return;
    const RenderModel* model = m_animator->GetModelInstance().GetModel();
    // The index was tested against the model the animator had in SetEntity, so the count is
    // checked again before each read.
    if (model == nullptr || m_cameraIndex >= model->GetCameraCount()) return;
    const ModelCamera& camera = model->GetCamera(m_cameraIndex);
    const Math::Quatf q(camera.orientation[0], camera.orientation[1], camera.orientation[2], camera.orientation[3]);
    Math::Matrix43f world =
        Math::Matrix43f::FromQuatTranslation(q, {camera.position[0], camera.position[1], camera.position[2]});
    // Row vectors apply the left factor first: camera to model space, then model to world. The
    // inverse taken below goes from world to camera, which is the view.
    world.Multiply(m_animator->GetRenderTransform());
    GetCamera().SetViewMatrix(world.InvertAffine());
}

void AnimatorCameraPath::ForgetAnimator(const SimVisAnimator& animator)
{
    if (m_animator != &animator) return;
    m_animator = nullptr;
    m_cameraIndex = -1;
}

bool AnimatorCameraPathManager::Create(int32_t priority)
{
    // The old input leaves its camera manager before a new one is added. This comes before the
    // check below, so a Create that fails leaves no instance at all.
    Destroy();
    ra::CameraManager* cameras = ra::CameraManager::Instance();
    if (cameras == nullptr) return false;
    auto path = std::make_unique<AnimatorCameraPath>();
    s_instance = new AnimatorCameraPathManager();
    // Taken before the move below, which empties path.
    s_instance->m_path = path.get();
    s_instance->m_cameras = cameras;
    cameras->AddInput(std::move(path), priority);
    return true;
}

void AnimatorCameraPathManager::Destroy()
{
    if (s_instance == nullptr) return;
    // A path returned here proves that the current camera manager is the one that holds the input,
    // so it can be asked to remove it.
    if (AnimatorCameraPath* path = s_instance->GetPath()) ra::CameraManager::Instance()->RemoveInput(path);
    delete s_instance;
    s_instance = nullptr;
}

AnimatorCameraPath* AnimatorCameraPathManager::GetPath() const
{
    // The camera manager owns the input: a manager destroyed or replaced
    // since took it along.
    const ra::CameraManager* cameras = ra::CameraManager::Instance();
    if (cameras == nullptr || cameras != m_cameras) return nullptr;
    for (size_t i = 0; i < cameras->GetInputCount(); ++i)
        if (cameras->GetInput(i) == m_path) return m_path;
    return nullptr;
}
