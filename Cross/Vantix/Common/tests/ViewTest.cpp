// vx::View: the projection it builds and the device state it leaves.
#include "Cross/Vantix/Common/View.h"
#include "Cross/Vantix/Common/tests/DeviceTestSupport.h"

#include "math/CameraDesc.h"

#include <gtest/gtest.h>

#include <cmath>

using vxtest::DeviceLayerTest;

namespace {

void Top(int32_t stack, float* m)
{
    vxGetMatrix(stack, m);
}

// The cast is unchecked, so call this only after OpenNull has made the null device current. It
// gives access to the stack depth, which Top cannot show.
const vx::MatrixStack* Stack(int32_t stack)
{
    return static_cast<vx::NullDevice*>(vxGetDevice())->GetStack(stack);
}

} // namespace

TEST_F(DeviceLayerTest, NewViewAppliesIdentityProjection)
{
    ASSERT_TRUE(OpenNull());
    // A matrix unlike the identity, so both the replacement by Apply and the return by Restore can
    // be seen.
    const float marker[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    vxLoadMatrix(0, marker);
    vx::View view;
    view.Apply();
    float p[16];
    Top(0, p);
    // Indices 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    view.Restore();
    Top(0, p);
    EXPECT_EQ(p[0], 9.0f);
}

TEST_F(DeviceLayerTest, PerspectiveProjectionHasNoFarPlane)
{
    ASSERT_TRUE(OpenNull());
    vx::View view;
    EXPECT_EQ(view.SetProjectionKind(vx::View::kPerspective), 1);
    view.SetNearFar(2.0f, 500.0f);
    view.Apply();
    float p[16];
    Top(0, p);
    // Field of view and aspect are a new view's defaults. The x scale is 1 / tan(fov / 2), here 1
    // / tan(pi / 4) = 1, and the y scale is that divided by the aspect.
    EXPECT_NEAR(p[0], 1.0f, 1e-6f);         // fov pi/2
    EXPECT_NEAR(p[5], 1.0f / 0.75f, 1e-6f); // aspect 0.75
    // Exactly 1 whatever far is: a far plane of 500 would otherwise give 500 / 498. Depth at 500
    // is thus 0.996, not 1.
    EXPECT_EQ(p[10], 1.0f);
    EXPECT_EQ(p[11], 1.0f);
    EXPECT_EQ(p[14], -2.0f);
    EXPECT_EQ(p[15], 0.0f);
    // Device depth (z - near) / z: 0 at near, 0.5 at twice near.
    auto depth = [&](float z) { return (z * p[10] + p[14]) / (z * p[11] + p[15]); };
    EXPECT_FLOAT_EQ(depth(2.0f), 0.0f);
    EXPECT_FLOAT_EQ(depth(4.0f), 0.5f);
    view.Restore();
}

TEST_F(DeviceLayerTest, DirtyFlagFollowsRealChanges)
{
    ASSERT_TRUE(OpenNull());
    vx::View view;
    // The first Apply builds the projection and clears the flag, giving the checks below a clean
    // start.
    view.Apply();
    view.Restore();
    EXPECT_FALSE(view.IsDirty());
    view.SetNearFar(1.0f, 100.0f); // what it holds
    EXPECT_FALSE(view.IsDirty());
    view.SetNearFar(1.0f, 200.0f); // far alone still marks it
    EXPECT_TRUE(view.IsDirty());
    view.Apply();
    view.Restore();
    const float m[16] = {};
    // The view matrix is no input to the projection, so changing it leaves the flag alone.
    view.SetViewMatrix(m);
    EXPECT_FALSE(view.IsDirty());
    view.SetAspect(0.5f);
    EXPECT_TRUE(view.IsDirty());
}

TEST_F(DeviceLayerTest, ApplyAndRestoreAreBalancedEvenWhenSuppressed)
{
    ASSERT_TRUE(OpenNull());
    const float start[4] = {0.0f, 0.5f, 0.0f, 0.5f};
    vxSetViewport(start);
    const float marker[16] = {3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1};
    vxLoadMatrix(0, marker);

    vx::View view;
    const float rect[4] = {0.25f, 0.75f, 0.25f, 0.75f};
    view.SetViewport(rect);
    view.SetClipRect(rect);
    const float eye[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
    view.SetViewMatrix(eye);

    // The switch is static and so shared by all views; it is turned off again right after the one
    // Apply it is meant for.
    vx::View::SuppressProjection(true);
    view.Apply();
    vx::View::SuppressProjection(false);
    // Apply pushes the projection stack even while suppressed. Restore runs with the switch off
    // and pops regardless, so skipping the push would unbalance the stack.
    EXPECT_EQ(Stack(0)->GetDepth(), 1);
    EXPECT_EQ(Stack(1)->GetDepth(), 1);
    float p[16];
    Top(0, p);
    EXPECT_EQ(p[0], 3.0f); // projection left alone
    Top(1, p);
    // Element 13 is the y translation of the eye matrix, so the view matrix is loaded despite the
    // suppression.
    EXPECT_EQ(p[13], 5.0f);
    float got[4];
    vxGetViewport(got);
    EXPECT_EQ(got[0], 0.25f);
    vxGetClipRect(got);
    EXPECT_EQ(got[1], 0.75f);

    view.Restore();
    EXPECT_EQ(Stack(0)->GetDepth(), 0);
    EXPECT_EQ(Stack(1)->GetDepth(), 0);
    vxGetViewport(got);
    EXPECT_EQ(got[1], 0.5f);
    // The clip rectangle is the next Apply's business.
    vxGetClipRect(got);
    EXPECT_EQ(got[1], 0.75f);
}

TEST_F(DeviceLayerTest, ViewFromCamera)
{
    ASSERT_TRUE(OpenNull());
    CameraDesc camera;
    camera.SetViewMatrix(Math::Matrix43f::MakeTranslation(Math::Vector3f(1.0f, 2.0f, 3.0f)));
    camera.SetFov(1.0f);
    vx::View view;
    EXPECT_EQ(view.SetFromCamera(camera), 1);
    EXPECT_EQ(view.GetProjectionKind(), 1);
    EXPECT_EQ(view.GetFieldOfView(), camera.fov);
    EXPECT_EQ(view.GetAspect(), camera.aspect);
    float n = 0, f = 0;
    view.GetNearFar(&n, &f);
    EXPECT_EQ(n, camera.near);
    EXPECT_EQ(f, camera.far);
    float v[16];
    view.GetViewMatrix(v);
    // The camera's 4 x 3 matrix is widened to 16 floats: the translation lands in 12 to 14, and
    // the added last column is 0, 0, 0, 1.
    EXPECT_EQ(v[12], 1.0f);
    EXPECT_EQ(v[14], 3.0f);
    EXPECT_EQ(v[3], 0.0f);
    EXPECT_EQ(v[15], 1.0f);
    view.Apply();
    float p[16];
    Top(0, p);
    // Shows that the camera's field of view of 1 radian reaches the matrix, about 1.83, and not
    // only the getter.
    EXPECT_FLOAT_EQ(p[0], 1.0f / std::tan(0.5f));
    view.Restore();
}
