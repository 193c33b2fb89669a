// The camera input that flies the game camera along a camera of an
// entity's model, and the global object that registers it.
#include "simvis/AnimatorCameraPath.h"

#include "Cross/RenderAnim/RenderModel.h"
#include "Engine/Sim/Blueprint.h"
#include "Engine/Sim/Entity.h"
#include "math/Matrix43f.h"
#include "simvis/SimVis.h"
#include "simvis/SimVisAnimator.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(AnimatorCameraPathTest, TheManagerRegistersOneInactivePathWithTheCameras)
{
    ra::CameraManager::Create();
    ra::CameraManager& cameras = *ra::CameraManager::Instance();
    const size_t before = cameras.GetInputCount();
    AnimatorCameraPathManager::Create(200);
    ASSERT_NE(AnimatorCameraPathManager::Instance(), nullptr);
    AnimatorCameraPath& path = *AnimatorCameraPathManager::Instance()->GetPath();
    EXPECT_EQ(cameras.GetInputCount(), before + 1);
    EXPECT_FALSE(path.IsActive()); // it would outrank the game camera
    AnimatorCameraPathManager::Destroy();
    EXPECT_EQ(AnimatorCameraPathManager::Instance(), nullptr);
    EXPECT_EQ(cameras.GetInputCount(), before);
    AnimatorCameraPathManager::Destroy(); // nothing without one
    ra::CameraManager::Destroy();
}

TEST(AnimatorCameraPathTest, TheViewIsTheInverseOfTheModelCameraPlacedByTheEntity)
{
    ASSERT_TRUE(SimVis::Create(false));
    RenderModel model;
    model.ResizeCameras(1); // at the model's origin, no turn
    EntityBlueprint blueprint(3, "flyer");
    Entity entity(77, &blueprint);
    entity.SetPosition(10.0f, 5.0f, -3.0f);
    entity.SetAnimator(std::make_unique<SimVisAnimator>(entity, nullptr));
    static_cast<SimVisAnimator*>(entity.GetAnimator())->GetModelInstance().Init(model);
    SimVis::Instance()->AddAnimator(entity, true, false, false);

    // The manager's path: an animator that goes forgets itself there.
    ra::CameraManager::Create();
    ASSERT_TRUE(AnimatorCameraPathManager::Create(200));
    AnimatorCameraPath& path = *AnimatorCameraPathManager::Instance()->GetPath();
    const Math::Vector3f untouched = path.GetCamera().GetPosition();
    path.Update(0.1f); // no entity yet: the camera stays
    EXPECT_EQ(path.GetCamera().GetPosition(), untouched);
    path.SetEntity(&entity, 1); // the model has one camera: not read
    path.Update(0.1f);
    EXPECT_EQ(path.GetCamera().GetPosition(), untouched);
    path.SetEntity(&entity, 0);
    path.Update(0.1f);
    EXPECT_EQ(path.GetCamera().GetPosition(), Math::Vector3f(10.0f, 5.0f, -3.0f));
    // Without an entity (or once it went) nothing changes any more.
    path.SetEntity(nullptr, 0);
    EXPECT_EQ(path.GetCameraIndex(), -1);
    entity.SetPosition(0.0f, 0.0f, 0.0f);
    path.Update(0.1f);
    EXPECT_EQ(path.GetCamera().GetPosition(), Math::Vector3f(10.0f, 5.0f, -3.0f));
    path.SetEntity(&entity, 0);
    entity.SetAnimator(nullptr);
    path.Update(0.1f);
    EXPECT_EQ(path.GetCamera().GetPosition(), Math::Vector3f(10.0f, 5.0f, -3.0f));
    EXPECT_EQ(path.GetAnimator(), nullptr);
    AnimatorCameraPathManager::Destroy();
    ra::CameraManager::Destroy();
    SimVis::Destroy();
}

} // namespace
