// Camera projection, screen rays and view-volume culling. The window aspect
// comes from the platform's window record, which the tests size.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "Engine/Plat/Window.h"
#include "math/CameraDesc.h"
#include "math/Frustum.h"
#include "math/MathFunc.h"
#include "math/Matrix43f.h"

using Math::Vector2f;
using Math::Vector3f;
using namespace MathPrim;

namespace {

void ExpectNear(const Vector3f& a, const Vector3f& b, float tol = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

class CameraTest : public ::testing::Test {
protected:
    void SetWindow(int32_t w, int32_t h) { Plat::Window::SetWindowSize(0, 0, w, h); }
    void TearDown() override { SetWindow(1024, 768); }

    // A camera at (3, 4, -20) looking at (3, 4, 0) turned about its view
    // axis, so that view is not the identity.
    static CameraDesc MovedCamera()
    {
        CameraDesc cam;
        Math::Matrix43f frame;
        Math::Matrix43f::LookAt(frame, {3, 4, -20}, {3, 4, 0}, {0.3f, 1, 0});
        frame.InvertAffine();
        cam.SetViewMatrix(frame);
        return cam;
    }
};

TEST_F(CameraTest, DefaultsFollowWindowShape)
{
    struct Case {
        int32_t w, h;
        float aspect;
    };
    const Case cases[] = {
        {1920, 1080, 0.5625f}, {1024, 768, 0.75f}, {1280, 1024, 0.75f}, {2560, 1080, 1080.0f / 2560.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        SetWindow(c.w, c.h);
        const CameraDesc cam;
        EXPECT_EQ(cam.windowAspect, c.aspect);
        EXPECT_EQ(cam.aspect, c.aspect);
    }
    SetWindow(1024, 768);
    const CameraDesc cam;
    EXPECT_NEAR(cam.fov, 0.785398163f, 1e-7f);
    EXPECT_NEAR(cam.tanHalfFov, 0.41421356f, 1e-7f);
    EXPECT_EQ(cam.near, 0.1f);
    EXPECT_EQ(cam.far, 1000.0f);
    EXPECT_EQ(cam.viewport, Rect2f(0, 1, 0, 1));
    EXPECT_EQ(cam.view, Math::Matrix43f::Identity());
    EXPECT_EQ(cam.GetForward(), Vector3f(0, 0, 1));
    EXPECT_EQ(cam.GetUp(), Vector3f(0, 1, 0));

    EXPECT_EQ(ScaleByRectAspect(Rect2f(0, 4, 0, 1), 0.75f), 0.1875f);
    CameraDesc half;
    half.SetViewport(Rect2f(0, 0.5f, 0, 1));
    EXPECT_EQ(half.aspect, 1.5f);
}

TEST_F(CameraTest, SetViewMatrixDerivesEyeAndAxes)
{
    const CameraDesc cam = MovedCamera();
    ExpectNear(cam.GetPosition(), {3, 4, -20}, 1e-4f);
    ExpectNear(cam.GetForward(), {0, 0, 1});
    const Vector3f up = cam.GetUp();
    EXPECT_NEAR(up.z, 0.0f, 1e-6f);
    EXPECT_GT(up.x, 0.0f); // tilted toward +x as the up hint was
    EXPECT_NEAR(up.Length(), 1.0f, 1e-6f);
}

TEST_F(CameraTest, ProjectPointEdgesDepthAndBehind)
{
    const CameraDesc cam;
    const float tx = cam.tanHalfFov;
    const float ty = cam.tanHalfFov * cam.aspect;
    struct Case {
        const char* name;
        Vector3f p;
        Vector3f expected;
    };
    const Case cases[] = {
        {"centre at near", {0, 0, 0.1f}, {0, 0, 0}},
        {"at far", {0, 0, 1000}, {0, 0, 1}},
        {"right edge", {10 * tx, 0, 10}, {1, 0, (10 - 0.1f) / 999.9f}},
        {"top edge", {0, 10 * ty, 10}, {0, 1, (10 - 0.1f) / 999.9f}},
        {"bottom-left", {-5 * tx, -5 * ty, 5}, {-1, -1, (5 - 0.1f) / 999.9f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vector3f out;
        ExpectNear(CameraDesc::ProjectPoint(out, cam, c.p), c.expected);
    }
    Vector3f out;
    CameraDesc::ProjectPoint(out, cam, {0, 0, 2000});
    EXPECT_GT(out.z, 1.0f);
    // Behind the eye: divided by near, signs kept.
    CameraDesc::ProjectPoint(out, cam, {1, -1, -5});
    EXPECT_NEAR(out.x, (1 / tx) * 10, 1e-3f);
    EXPECT_NEAR(out.y, (-1 / ty) * 10, 1e-3f);
    EXPECT_LT(out.z, 0.0f);
}

TEST_F(CameraTest, ScreenRaysInvertProjection)
{
    const CameraDesc plain;
    Rayf ray;
    CameraDesc::ScreenPointToRay(ray, plain, {0.5f, 0.5f});
    ExpectNear(ray.vector, {0, 0, 1});
    CameraDesc::ScreenPointToRay(ray, plain, {0, 0});
    ExpectNear(ray.vector, Vector3f(-plain.tanHalfFov, plain.tanHalfFov * plain.aspect, 1).Normalised());
    EXPECT_LT(ray.vector.x, 0.0f); // left
    EXPECT_GT(ray.vector.y, 0.0f); // and up: the viewport's y grows downwards

    // Through a moved, rolled camera and back: a point on the ray projects
    // to the screen position the ray came from.
    CameraDesc cam = MovedCamera();
    cam.SetViewport(Rect2f(100, 500, 50, 350));
    struct Case {
        Vector2f screen;
        float sx, sy;
    };
    const Case cases[] = {{{300, 200}, 0, 0}, {{200, 275}, -0.5f, -0.5f}, {{500, 50}, 1, 1}, {{100, 350}, -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen.x);
        CameraDesc::ScreenPointToRay(ray, cam, c.screen);
        EXPECT_NEAR(ray.vector.Length(), 1.0f, 1e-6f);
        ExpectNear(ray.origin, cam.eye, 0);
        Vector3f out;
        CameraDesc::ProjectPoint(out, cam, ray.origin + ray.vector * 7.0f);
        EXPECT_NEAR(out.x, c.sx, 1e-4f);
        EXPECT_NEAR(out.y, c.sy, 1e-4f);
    }
}

bool SameBits(const Vector3f& a, const Vector3f& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A screen ray with the camera's axes normalised for that ray alone, the
// way one ray is cast.
Rayf RayNormalisingItsOwnAxes(const CameraDesc& camera, const Vector2f& point)
{
    const Vector3f f = camera.forward.Normalised();
    const Vector3f u = camera.up.Normalised();
    const Rect2f& vp = camera.viewport;
    const float sx = ((point.x - vp.x0) / (vp.x1 - vp.x0)) * 2.0f - 1.0f;
    const float sy = -(((point.y - vp.y0) / (vp.y1 - vp.y0)) * 2.0f - 1.0f);
    const Vector3f right = u.Cross(f);
    const Vector3f d = f + right * (camera.tanHalfFov * sx) + u * ((camera.tanHalfFov * camera.aspect) * sy);
    Rayf ray;
    ray.origin = camera.eye;
    ray.vector = d.Normalised();
    return ray;
}

// Rays cast with the axes worked out once, and the view volume built on
// them, are bit for bit those of rays that each normalise the axes: the
// volume SimVis builds whenever the camera moves culls exactly as before.
TEST_F(CameraTest, SharedAxesGiveTheSameRaysAndVolumes)
{
    CameraDesc unnormalised = MovedCamera();
    unnormalised.forward = unnormalised.forward * 3.0f; // axes as a view matrix with scale gives them
    unnormalised.up = unnormalised.up * 0.5f;
    CameraDesc narrow = MovedCamera();
    narrow.SetFov(20.0f * Math::kRadiansPerDegree);
    narrow.SetViewport(Rect2f(0.25f, 0.75f, 0.1f, 0.9f));
    struct Case {
        const char* name;
        CameraDesc camera;
    };
    const Case cases[] = {{"default", CameraDesc()},
                          {"moved", MovedCamera()},
                          {"unnormalised axes", unnormalised},
                          {"narrow viewport", narrow}};
    const Rect2f rects[] = {Rect2f(0.0f, 1.0f, 0.0f, 1.0f), Rect2f(0.0f, 0.5f, 0.0f, 1.0f),
                            Rect2f(0.3f, 0.35f, 0.6f, 0.62f)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CameraDesc::RayAxes axes = CameraDesc::GetRayAxes(c.camera);
        for (const Vector2f point : {Vector2f{0.0f, 0.0f}, Vector2f{1.0f, 1.0f}, Vector2f{0.37f, 0.81f}}) {
            const Rayf want = RayNormalisingItsOwnAxes(c.camera, point);
            Rayf single, shared;
            CameraDesc::ScreenPointToRay(single, c.camera, point);
            CameraDesc::ScreenPointToRay(shared, c.camera, axes, point);
            EXPECT_TRUE(SameBits(single.vector, want.vector) && SameBits(single.origin, want.origin));
            EXPECT_TRUE(SameBits(shared.vector, want.vector) && SameBits(shared.origin, want.origin));
        }
        for (const Rect2f& rect : rects) {
            const Vector2f screen[4] = {{rect.x0, rect.y0}, {rect.x1, rect.y0}, {rect.x1, rect.y1}, {rect.x0, rect.y1}};
            Vector3f corners[4];
            for (int i = 0; i < 4; ++i) {
                const Rayf ray = RayNormalisingItsOwnAxes(c.camera, screen[i]);
                corners[i] = ray.origin + ray.vector;
            }
            Frustum want;
            want.FromPerspectiveCorners(c.camera.eye, corners, c.camera.near, c.camera.far);
            Frustum got;
            Frustum::FromScreenRect(got, c.camera, rect);
            for (int i = 0; i < 5; ++i) {
                SCOPED_TRACE(i);
                EXPECT_TRUE(SameBits(got.planes[i].normal, want.planes[i].normal));
                EXPECT_EQ(std::memcmp(&got.planes[i].d, &want.planes[i].d, sizeof(float)), 0);
            }
        }
    }
}

bool SameVolume(const Frustum& a, const Frustum& b)
{
    return std::memcmp(a.planes, b.planes, sizeof a.planes) == 0;
}

// The kept view volume: a camera that stands still (even as another copy)
// keeps it, any change of the camera or the rectangle builds it anew, and
// what it gives is always bit for bit a fresh build's.
TEST_F(CameraTest, KeptScreenRectVolumeFollowsEveryChange)
{
    ScreenRectFrustum kept;
    for (const Planef& p : kept.Get().planes) {
        EXPECT_EQ(p.normal.y, 1.0f);
        EXPECT_EQ(p.normal.x + p.normal.z + p.d, 0.0f);
    }
    const CameraDesc still = MovedCamera();
    const Rect2f whole(0.0f, 1.0f, 0.0f, 1.0f);
    Frustum fresh;
    EXPECT_TRUE(kept.Update(still, whole));
    EXPECT_TRUE(SameVolume(kept.Get(), Frustum::FromScreenRect(fresh, still, whole)));
    const CameraDesc sameAgain = MovedCamera();
    EXPECT_FALSE(kept.Update(sameAgain, whole));
    EXPECT_FALSE(kept.Update(still, Rect2f(0.0f, 1.0f, 0.0f, 1.0f)));
    EXPECT_TRUE(SameVolume(kept.Get(), fresh));

    struct Case {
        const char* name;
        void (*change)(CameraDesc& camera, Rect2f& rect);
    };
    const Case cases[] = {
        {"eye moved",
         [](CameraDesc& c, Rect2f&) {
             Math::Matrix43f frame;
             Math::Matrix43f::LookAt(frame, {3, 4.5f, -20}, {3, 4, 0}, {0.3f, 1, 0});
             frame.InvertAffine();
             c.SetViewMatrix(frame);
         }},
        {"turned", [](CameraDesc& c, Rect2f&) { c.forward.x += 1e-6f; }},
        {"field of view", [](CameraDesc& c, Rect2f&) { c.SetFov(50.0f * Math::kRadiansPerDegree); }},
        {"far", [](CameraDesc& c, Rect2f&) { c.far = 400.0f; }},
        {"viewport", [](CameraDesc& c, Rect2f&) { c.SetViewport(Rect2f(0.0f, 0.5f, 0.0f, 1.0f)); }},
        {"aspect", [](CameraDesc& c, Rect2f&) { c.aspect *= 1.25f; }},
        {"rectangle", [](CameraDesc&, Rect2f& r) { r.x1 = 0.5f; }},
        {"rectangle edge sign", [](CameraDesc&, Rect2f& r) { r.x0 = -0.0f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraDesc camera = still;
        Rect2f rect = whole;
        c.change(camera, rect);
        EXPECT_TRUE(kept.Update(camera, rect));
        EXPECT_TRUE(SameVolume(kept.Get(), Frustum::FromScreenRect(fresh, camera, rect)));
        EXPECT_FALSE(kept.Update(camera, rect));
        // Back to the still camera: its own volume again.
        EXPECT_TRUE(kept.Update(still, whole));
        EXPECT_TRUE(SameVolume(kept.Get(), Frustum::FromScreenRect(fresh, still, whole)));
    }
}

TEST_F(CameraTest, ScreenRectFrustumShape)
{
    const CameraDesc cam = MovedCamera();
    Frustum f;
    Frustum::FromScreenRect(f, cam, cam.viewport);
    // Side planes meet at the eye.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(f.planes[i].SignedDistance(cam.eye), 0.0f, 1e-4f) << i;
    // The far plane lies far units along the mean corner direction (here
    // the forward axis), facing the eye.
    EXPECT_NEAR(f.planes[4].SignedDistance(cam.eye + cam.forward * cam.far), 0.0f, 1e-2f);
    EXPECT_GT(f.planes[4].SignedDistance(cam.eye), 0.0f);

    struct Case {
        const char* name;
        Vector3f p;
        bool inside;
    };
    const Case cases[] = {
        {"ahead", {3, 4, 0}, true},
        {"nearer than near", {3, 4, -19.99f}, true}, // no near plane
        {"behind the eye", {3, 4, -25}, false},
        {"beyond far", {3, 4, 990}, false},
        {"far left", {-100, 4, 0}, false},
        {"far right", {100, 4, 0}, false},
        {"far above", {3, 100, 0}, false},
        {"far below", {3, -100, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.ContainsPoint(c.p), c.inside);
        EXPECT_EQ(f.IntersectsSphere5({c.p, 0.0f}), c.inside);
    }

    // A sub-rectangle of the screen: only what is seen through it.
    Frustum part;
    Frustum::FromScreenRect(part, cam, Rect2f(0, 0.5f, 0, 1));
    Rayf leftRay, rightRay;
    CameraDesc::ScreenPointToRay(leftRay, cam, {0.1f, 0.5f});
    CameraDesc::ScreenPointToRay(rightRay, cam, {0.9f, 0.5f});
    EXPECT_TRUE(part.ContainsPoint(leftRay.origin + leftRay.vector * 10));
    EXPECT_FALSE(part.ContainsPoint(rightRay.origin + rightRay.vector * 10));
}

TEST_F(CameraTest, PerspectivePlaneOrder)
{
    const CameraDesc cam;
    Frustum f;
    Frustum::FromScreenRect(f, cam, cam.viewport);
    EXPECT_LT(f.planes[0].normal.x, 0.0f); // right side faces left
    EXPECT_GT(f.planes[1].normal.x, 0.0f); // left
    EXPECT_GT(f.planes[2].normal.y, 0.0f); // bottom
    EXPECT_LT(f.planes[3].normal.y, 0.0f); // top
    EXPECT_LT(f.planes[4].normal.z, 0.0f); // far faces the eye
}

// Culling with a volume built from the whole default view.
TEST_F(CameraTest, CullsBoxesSpheresAndPoints)
{
    const CameraDesc cam;
    Frustum f;
    Frustum::FromScreenRect(f, cam, cam.viewport);

    struct Case {
        const char* name;
        Vector3f centre;
        float half; // box half size and sphere radius
        bool visible;
    };
    const Case cases[] = {
        {"in view", {0, 0, 50}, 1, true},          {"straddling the right side", {21, 0, 50}, 1.5f, true},
        {"wholly right", {30, 0, 50}, 1, false},   {"wholly above", {0, 30, 50}, 1, false},
        {"behind the eye", {0, 0, -10}, 1, false}, {"straddling the far plane", {0, 0, 1003}, 5, true},
        {"beyond far", {0, 0, 1010}, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vector3f e(c.half, c.half, c.half);
        EXPECT_EQ(f.IntersectsAABB({c.centre - e, c.centre + e}), c.visible);
        EXPECT_EQ(f.IntersectsSphere5({c.centre, c.half}), c.visible);
        OBBf box;
        box.centre = c.centre;
        box.extents = e;
        EXPECT_EQ(f.IntersectsOBB(box), c.visible);
        EXPECT_EQ(f.ContainsPoint(c.centre), c.visible && c.centre.x < 20 && c.centre.z < 1000);
    }

    // A long thin box turned 45 degrees reaches into view from the right,
    // where its axis-aligned extents alone would not decide it.
    OBBf turned;
    turned.centre = {28, 0, 50};
    turned.extents = {10, 0.5f, 0.5f};
    const float h = 0.70710678f;
    turned.axis[0] = {-h, 0, h};
    turned.axis[1] = {0, 1, 0};
    turned.axis[2] = {h, 0, h};
    EXPECT_TRUE(f.IntersectsOBB(turned));
    turned.axis[0] = {0, 1, 0};
    turned.axis[1] = {-h, 0, h};
    EXPECT_FALSE(f.IntersectsOBB(turned));
}

// Exact touching cases on a hand-made volume of five identical planes x >= 0.
TEST(FrustumExact, TouchingPassesAndGuards)
{
    Frustum f;
    for (Planef& p : f.planes) p = {{1, 0, 0}, 0};

    // Box with s = -r exactly: touching from behind passes.
    EXPECT_TRUE(f.IntersectsAABB({{-2, 0, 0}, {0, 1, 1}}));
    EXPECT_FALSE(f.IntersectsAABB({{-2, 0, 0}, {-0.001f, 1, 1}}));
    // Sphere one radius behind: radius + b = +0 passes.
    EXPECT_TRUE(f.IntersectsSphere5({{-1, 5, 5}, 1}));
    EXPECT_FALSE(f.IntersectsSphere5({{-1.001f, 5, 5}, 1}));
    // A point at -0 distance is outside, at +0 inside.
    Frustum negZero;
    for (Planef& p : negZero.planes) p = {{1, 0, 0}, -0.0f};
    EXPECT_FALSE(negZero.ContainsPoint({-0.0f, -0.0f, -0.0f}));
    EXPECT_TRUE(f.ContainsPoint({0, 0, 0}));

    OBBf box;
    box.centre = {5, 0, 0};
    box.extents = {1, 1, 1};
    EXPECT_TRUE(f.IntersectsOBB(box));

    // The first plane is checked for garbage: non-finite or above 1e7.
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 2e7f};
    for (float v : bad) {
        Frustum g = f;
        g.planes[0].normal.y = v;
        EXPECT_FALSE(g.IntersectsOBB(box)) << v;
    }
    // The comparison is signed: a large negative component passes the guard.
    Frustum g = f;
    g.planes[0].normal = {1, -2e7f, 0};
    box.centre = {5, -1, 0};
    EXPECT_TRUE(g.IntersectsOBB(box));
}

// The box test plane by plane as it was first written (the support corner,
// then its signed distance, stopping at the first plane that rejects): the
// test of the whole volume must decide every box as this does, to the bit,
// whichever planes it takes together.
bool IntersectsOBBPlaneByPlane(const Frustum& f, const OBBf& box)
{
    const Vector3f& n0 = f.planes[0].normal;
    for (int k = 0; k < 3; ++k)
        if (!std::isfinite(n0[k]) || n0[k] > 1e7f) return false;
    const Vector3f* a = box.axis;
    for (const Planef& p : f.planes) {
        const float s0 = p.normal.Dot(a[0]) < 0.0f ? -box.extents.x : box.extents.x;
        const float s1 = p.normal.Dot(a[1]) < 0.0f ? -box.extents.y : box.extents.y;
        const float s2 = p.normal.Dot(a[2]) < 0.0f ? -box.extents.z : box.extents.z;
        const Vector3f corner(box.centre.x + (s0 * a[0].x + s1 * a[1].x + s2 * a[2].x),
                              box.centre.y + (s0 * a[0].y + s1 * a[1].y + s2 * a[2].y),
                              box.centre.z + (s0 * a[0].z + s1 * a[1].z + s2 * a[2].z));
        if (std::signbit(p.SignedDistance(corner))) return false;
    }
    return true;
}

TEST(FrustumExact, BoxesAreDecidedAsPlaneByPlane)
{
    // The default view, five planes x >= 0 whose d is -0 (a corner exactly
    // on the plane lands on -0 or +0 by its sums' order), and five leaning
    // planes.
    const CameraDesc cam;
    Frustum view;
    Frustum::FromScreenRect(view, cam, cam.viewport);
    Frustum edge;
    for (Planef& p : edge.planes) p = {{1, 0, 0}, -0.0f};
    // A fixed sequence: boxes near every plane of the view, turned every
    // way, some flat (a zero extent), some with NaN or infinite centres.
    uint32_t state = 12345u;
    const auto next = [&state](float lo, float hi) {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(state >> 8) / 16777216.0f;
    };
    // Five planes leaning every way, none with a zero component.
    Frustum tilted;
    for (Planef& p : tilted.planes) {
        p.normal = {next(0.2f, 1), next(-1, -0.2f), next(0.2f, 1)};
        p.d = next(-5, 5);
    }
    int visible = 0, hidden = 0;
    for (int i = 0; i < 20000; ++i) {
        OBBf box;
        box.centre = {next(-60, 60), next(-60, 60), next(-20, 1100)};
        box.extents = {next(0, 8), next(0, 8), i % 7 == 0 ? 0.0f : next(0, 8)};
        for (Vector3f& axis : box.axis) axis = {next(-1, 1), next(-1, 1), next(-1, 1)};
        if (i % 997 == 0) box.centre.x = std::numeric_limits<float>::quiet_NaN();
        if (i % 991 == 0) box.centre.z = std::numeric_limits<float>::infinity();
        for (const Frustum* f : {&view, &edge, &tilted}) {
            OBBf tried = box;
            if (f == &edge) {
                // Corners on the plane: centre x = extent along an axis (1, 0, 0).
                tried.axis[0] = {1, 0, 0};
                tried.centre.x = i % 2 ? box.extents.x : -box.extents.x;
            } else if (i % 2 == 0 && std::isfinite(box.centre.x) && std::isfinite(box.centre.z)) {
                // The support corner slid onto one of the planes, to within
                // a rounding: there the order of the sums decides the sign.
                const Planef& p = f->planes[i % 5];
                const Vector3f* a = tried.axis;
                const float s0 = p.normal.Dot(a[0]) < 0.0f ? -tried.extents.x : tried.extents.x;
                const float s1 = p.normal.Dot(a[1]) < 0.0f ? -tried.extents.y : tried.extents.y;
                const float s2 = p.normal.Dot(a[2]) < 0.0f ? -tried.extents.z : tried.extents.z;
                const Vector3f corner = tried.centre + (a[0] * s0 + a[1] * s1 + a[2] * s2);
                tried.centre = tried.centre - p.normal * (p.SignedDistance(corner) / p.normal.Dot(p.normal));
            }
            const bool want = IntersectsOBBPlaneByPlane(*f, tried);
            ASSERT_EQ(f->IntersectsOBB(tried), want) << "box " << i;
            (want ? visible : hidden) += 1;
        }
    }
    // Both answers came up often enough to mean something.
    EXPECT_GT(visible, 2000);
    EXPECT_GT(hidden, 2000);
}

TEST(FrustumParallel, CornerRectangleVolume)
{
    // A 2 x 2 rectangle at z = 0 seen along +z, eye 5 behind it, far 10.
    const Vector3f corners[4] = {{-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, -1, 0}};
    Frustum f;
    f.FromParallelCorners({0, 0, -5}, corners, 0.0f, 10.0f);
    ExpectNear(f.planes[0].normal, {-1, 0, 0}); // right
    ExpectNear(f.planes[1].normal, {1, 0, 0});  // left
    ExpectNear(f.planes[2].normal, {0, -1, 0}); // top
    ExpectNear(f.planes[3].normal, {0, 1, 0});  // bottom
    ExpectNear(f.planes[4].normal, {0, 0, -1}); // far
    struct Case {
        Vector3f p;
        bool inside;
    };
    const Case cases[] = {{{0, 0, 3}, true},      {{0.9f, -0.9f, 4.9f}, true}, {{0, 0, -100}, true},
                          {{0, 0, 5.1f}, false},  {{1.1f, 0, 0}, false},       {{0, 1.1f, 0}, false},
                          {{-1.1f, 0, 0}, false}, {{0, -1.1f, 0}, false}};
    for (const Case& c : cases) EXPECT_EQ(f.ContainsPoint(c.p), c.inside) << c.p.x << "," << c.p.y << "," << c.p.z;

    // Through the perspective builder directly (the screen-rect path's core).
    const Vector3f far4[4] = {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}};
    Frustum p;
    p.FromPerspectiveCorners({0, 0, 0}, far4, 0.0f, 10.0f);
    EXPECT_TRUE(p.ContainsPoint({0, 0, 5}));
    EXPECT_TRUE(p.ContainsPoint({4.9f, 4.9f, 5}));
    EXPECT_FALSE(p.ContainsPoint({5.1f, 0, 5}));
    EXPECT_FALSE(p.ContainsPoint({0, 0, 10.1f}));
}

} // namespace
