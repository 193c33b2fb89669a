// Quaternions (from matrices, slerp, relative rotation), orientation frames
// and the perspective matrix.
#include <gtest/gtest.h>

#include <cmath>

#include "math/MathFunc.h"
#include "math/Matrix33f.h"
#include "math/Matrix43f.h"
#include "math/Matrix44f.h"
#include "math/Quatf.h"
#include "math/Vector3f.h"
#include "math/Vector4f.h"

using namespace Math;

namespace {

constexpr float kTol = 1e-6f;

void ExpectNear(const Quatf& a, const Quatf& b, float tol = kTol)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
    EXPECT_NEAR(a.w, b.w, tol);
}

void ExpectRows(const Matrix33f& m, const Vector3f& r0, const Vector3f& r1, const Vector3f& r2, float tol = kTol)
{
    const Vector3f rows[3] = {r0, r1, r2};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(m.m[i][0], rows[i].x, tol);
        EXPECT_NEAR(m.m[i][1], rows[i].y, tol);
        EXPECT_NEAR(m.m[i][2], rows[i].z, tol);
    }
}

TEST(QuatFromMatrix, EachBranchOfShoemake)
{
    struct Case {
        const char* name;
        Matrix33f m;
        Quatf q;
    };
    const float h = 0.70710678f;
    const Case cases[] = {
        {"identity (trace branch)", Matrix33f(), {0, 0, 0, 1}},
        {"pi about X (i = 0)", Matrix33f({1, 0, 0}, {0, -1, 0}, {0, 0, -1}), {1, 0, 0, 0}},
        {"pi about Y (i = 1)", Matrix33f({-1, 0, 0}, {0, 1, 0}, {0, 0, -1}), {0, 1, 0, 0}},
        {"pi about Z (i = 2)", Matrix33f({-1, 0, 0}, {0, -1, 0}, {0, 0, 1}), {0, 0, 1, 0}},
        {"half pi about Z", Matrix43f::MakeRotationZ(kHalfPi).GetBasis(), {0, 0, h, h}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Quatf q;
        ExpectNear(Quatf::FromMatrix33(q, c.m), c.q);
    }

    // Round trip through the matrix form, in the 4x3 flavour, for a rotation
    // whose trace is negative.
    Matrix43f frame;
    frame.SetBasis(Matrix33f::MakeRotationAxis(Vector3f(2, -1, 2) / 3.0f, 2.5f));
    Quatf q;
    Quatf::FromMatrix43(q, frame);
    const Matrix43f back = Matrix43f::FromQuatTranslation(q, {});
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(back.m[i][j], frame.m[i][j], 1e-5f);
}

TEST(QuatSlerp, EndsShorterArcAndDegenerateInputs)
{
    const Quatf from(0, 0, Sin(0.2f), Cos(0.2f));
    const Quatf to(Sin(0.5f), 0, 0, Cos(0.5f));
    Quatf out;
    ExpectNear(Quatf::Slerp(out, from, to, 0.0f), from);
    ExpectNear(Quatf::Slerp(out, from, to, 1.0f), to);

    // Midway between two rotations about one axis is the half angle.
    const Quatf a(0, Sin(0.1f), 0, Cos(0.1f));
    const Quatf b(0, Sin(0.7f), 0, Cos(0.7f));
    ExpectNear(Quatf::Slerp(out, a, b, 0.5f), Quatf(0, Sin(0.4f), 0, Cos(0.4f)));

    // Same input: the linear branch returns it for every t.
    for (float t : {0.0f, 0.3f, 1.0f}) ExpectNear(Quatf::Slerp(out, a, a, t), a);
    // Opposite input: b is flipped to a, d = 1, linear branch.
    const Quatf neg(-a.x, -a.y, -a.z, -a.w);
    ExpectNear(Quatf::Slerp(out, a, neg, 0.5f), a);

    // Negative dot product: the target is flipped for the shorter arc.
    ExpectNear(Quatf::Slerp(out, Quatf::Identity(), {0, 0, -0.7071068f, -0.7071068f}, 1.0f),
               {0, 0, 0.7071068f, 0.7071068f});

    // Output aliasing an input.
    Quatf alias = a;
    ExpectNear(Quatf::Slerp(alias, alias, b, 0.5f), Quatf(0, Sin(0.4f), 0, Cos(0.4f)));

    ExpectNear(Quatf::SlerpFromIdentity(out, b, 0.5f), Quatf(0, Sin(0.35f), 0, Cos(0.35f)));
    // A threshold at or below the dot product forces the linear blend.
    Quatf lin;
    Quatf::SlerpLimited(lin, a, b, 0.5f, 0.0f);
    const float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    EXPECT_GT(d, 0.0f);
    EXPECT_EQ(lin.y, a.y * 0.5f + b.y * 0.5f);
}

TEST(QuatRelativeTo, IsRotationFromBToA)
{
    // a = 0.9 about Z, b = 0.3 about Z: conj(b) a is 0.6 about Z, negated.
    const Quatf a(0, 0, Sin(0.45f), Cos(0.45f));
    const Quatf b(0, 0, Sin(0.15f), Cos(0.15f));
    Quatf r;
    Quatf::RelativeTo(r, a, b);
    ExpectNear(r, Quatf(0, 0, -Sin(0.3f), -Cos(0.3f)));

    // Relative to itself: -(identity).
    ExpectNear(Quatf::RelativeTo(r, a, a), Quatf(0, 0, 0, -1));
}

TEST(Frames, BasisFromDirection)
{
    Matrix33f m;
    BasisFromDirection(m, {0, 0, 1});
    ExpectRows(m, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0});
    // Zero direction: up (0, 1, 0), the near-y branch, the identity.
    BasisFromDirection(m, {0, 0, 0});
    ExpectRows(m, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    // Near y, pointing down: still right-handed, row 1 the direction.
    BasisFromDirection(m, {0.1f, -3, 0.2f});
    const Vector3f r0 = m.Row(0), r1 = m.Row(1), r2 = m.Row(2);
    EXPECT_NEAR(r1.Dot(Vector3f(0.1f, -3, 0.2f).Normalised()), 1.0f, kTol);
    const Vector3f cross = r0.Cross(r1);
    EXPECT_NEAR(cross.x, r2.x, 1e-5f);
    EXPECT_NEAR(cross.y, r2.y, 1e-5f);
    EXPECT_NEAR(cross.z, r2.z, 1e-5f);
}

TEST(Frames, SetBasisFromDirectionKeepsTheTranslation)
{
    Matrix43f m = Matrix43f::MakeRotationX(0.7f);
    m.SetTranslation({4, -5, 6});
    m.SetBasisFromDirection({0, 0, 1});
    Matrix33f want;
    BasisFromDirection(want, {0, 0, 1});
    ExpectRows(m.GetBasis(), want.Row(0), want.Row(1), want.Row(2), 0.0f);
    EXPECT_EQ(m.GetTranslation(), Vector3f(4, -5, 6));
}

TEST(Frames, LookAtGuards)
{
    Matrix43f m;
    // Eye on the target: row 2 defaults to +X.
    Matrix43f::LookAt(m, {1, 2, 3}, {1, 2, 3}, {0, 1, 0});
    EXPECT_EQ(m.Row(2), Vector3f(1, 0, 0));
    EXPECT_EQ(m.GetTranslation(), Vector3f(1, 2, 3));

    // Looking straight down with up = +Y: the dot product is exactly -1, so
    // up becomes (0, 0, 1) before re-orthogonalisation.
    Matrix43f::LookAt(m, {0, 0, 0}, {0, -5, 0}, {0, 1, 0});
    ExpectRows(m.GetBasis(), {1, 0, 0}, {0, 0, 1}, {0, -1, 0});

    // Ordinary case: row 2 toward the target, row 1 close to up, right-handed.
    Matrix43f::LookAt(m, {0, 0, -10}, {0, 0, 0}, {0, 1, 0});
    ExpectRows(m.GetBasis(), {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
}

TEST(Frames, OrthonormaliseKeepsRow1Direction)
{
    Matrix33f m({2, 0, 0}, {1, 1, 0}, {0, 0, 5});
    OrthonormaliseKeepRow1(m);
    ExpectRows(m, {0.7071068f, -0.7071068f, 0}, {0.7071068f, 0.7071068f, 0}, {0, 0, 1});
}

TEST(Perspective, MatrixAndDepth)
{
    Matrix44f p;
    Matrix44f::MakePerspective(p, kHalfPi, 0.75f, 2.0f, 100.0f);
    EXPECT_NEAR(p.m[1][1], 1.0f, kTol);
    EXPECT_NEAR(p.m[0][0], 0.75f, kTol);
    EXPECT_EQ(p.m[2][3], 1.0f);
    EXPECT_EQ(p.m[3][2], -2.0f);
    EXPECT_EQ(p.m[3][3], 0.0f);

    // Depth after the divide by w = z: 0 at near, toward 1 far away.
    Vector4f atNear(0, 0, 2, 1);
    atNear.Transform(p);
    EXPECT_EQ(atNear.z / atNear.w, 0.0f);
    Vector4f far(1, 1, 1e6f, 1);
    far.Transform(p);
    EXPECT_NEAR(far.z / far.w, 1.0f, 1e-5f);
    EXPECT_LT(far.z / far.w, 1.0f);
}

} // namespace
