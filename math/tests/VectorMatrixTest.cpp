// Vectors and matrices: row-vector transforms, product order, in-place
// aliasing, inverses, rotation sense and the scale/translation builders.
#include <gtest/gtest.h>

#include <cmath>

#include "math/MathFunc.h"
#include "math/Matrix22f.h"
#include "math/Matrix33f.h"
#include "math/Matrix43f.h"
#include "math/Matrix44f.h"
#include "math/Quatf.h"
#include "math/Vector2f.h"
#include "math/Vector3f.h"
#include "math/Vector4f.h"

using namespace Math;

namespace {

constexpr float kVectorTol = 1e-6f;

void ExpectVectorNear(const Vector3f& a, const Vector3f& b, float tol = kVectorTol)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Integer entries keep every product exact, so results compare exactly.
Matrix44f Sample44()
{
    Matrix44f m;
    float v = 1.0f;
    for (auto& row : m.m)
        for (float& e : row) e = v++;
    return m;
}

Matrix43f Sample43()
{
    return Matrix43f({1, 2, 3}, {4, 5, 6}, {7, 8, 10}, {-1, 2, -3});
}

TEST(VectorTransforms, RowVectorProducts)
{
    const Matrix43f m43 = Sample43();
    const Matrix44f m44 = Sample44();
    const Vector3f p(1, 2, 3);

    Vector3f v = p;
    EXPECT_EQ(v.TransformPoint(m43), Vector3f(1 + 8 + 21 - 1, 2 + 10 + 24 + 2, 3 + 12 + 30 - 3));
    v = p;
    EXPECT_EQ(v.TransformVector(m43.GetBasis()), Vector3f(30, 36, 45));
    Vector3f out;
    EXPECT_EQ(Vector3f::RotateByBasis(out, p, m43), Vector3f(30, 36, 45));
    // Aliased output: all inputs are read before the result is written.
    v = p;
    EXPECT_EQ(Vector3f::RotateByBasis(v, v, m43), Vector3f(30, 36, 45));

    // 4x4: rows 0-2 basis, row 3 translation, column 3 ignored.
    v = p;
    EXPECT_EQ(v.TransformPoint44(m44), Vector3f(1 + 10 + 27 + 13, 2 + 12 + 30 + 14, 3 + 14 + 33 + 15));
    EXPECT_EQ(Vector3f::RotateByBasis44(out, p, m44), Vector3f(38, 44, 50));

    Vector4f h(1, 2, 3, 4);
    h.Transform(m44);
    EXPECT_EQ(h, Vector4f(1 + 10 + 27 + 52, 2 + 12 + 30 + 56, 3 + 14 + 33 + 60, 4 + 16 + 36 + 64));
    Vector4f s;
    EXPECT_EQ(Vector4f::Scaled(s, Vector4f(1, -2, 3, 0.5f), 2.0f), Vector4f(2, -4, 6, 1));

    Vector2f q(1, 2);
    q.Transform(Matrix22f(3, 4, 5, 6));
    EXPECT_EQ(q, Vector2f(13, 16));
}

TEST(Vector2f, TurnAndAngle)
{
    EXPECT_TRUE(Vector2f::IsTurnNonPositive({1, 0}, {0, -1}));
    EXPECT_FALSE(Vector2f::IsTurnNonPositive({1, 0}, {0, 1}));
    EXPECT_TRUE(Vector2f::IsTurnNonPositive({1, 0}, {2, 0}));
    EXPECT_TRUE(Vector2f::IsTurnNonPositive({1, 0}, {-1, 0}));

    // Unit in theory, but the float dot product of this vector with itself
    // rounds to 1.0000001: the clamp keeps the arc cosine away from NaN.
    const Vector2f a(0.9998267889022827f, 0.01861286163330078f);
    EXPECT_GT(a.Dot(a), 1.0f);
    EXPECT_EQ(Vector2f::ClampedDot(a, a), 1.0f);
    EXPECT_EQ(Vector2f::AngleBetween(a, a), 0.0f);
    EXPECT_EQ(Vector2f::ClampedDot(a, -a), -1.0f);
    EXPECT_NEAR(Vector2f::AngleBetween({1, 0}, {0, 1}), kPi / 2, kVectorTol);
}

TEST(MatrixProducts, OrderAppliesLeftFirst)
{
    // T R moves first, then rotates: (1, 0, 0) + (1, 0, 0) turned a quarter
    // about Z is (0, 2, 0). R T rotates first: (0, 1, 0) + (1, 0, 0).
    const Matrix43f t = Matrix43f::MakeTranslation({1, 0, 0});
    const Matrix43f r = Matrix43f::MakeRotationZ(kHalfPi);
    Matrix43f tr = t;
    tr.Multiply(r);
    Matrix43f rt = r;
    rt.Multiply(t);
    Vector3f p(1, 0, 0);
    ExpectVectorNear(p.TransformPoint(tr), {0, 2, 0});
    p = {1, 0, 0};
    ExpectVectorNear(p.TransformPoint(rt), {1, 1, 0});
    // Product is the same order as a new matrix, its arguments untouched.
    EXPECT_EQ(Product(t, r), tr);
    EXPECT_EQ(Product(r, t), rt);
    EXPECT_EQ(t, Matrix43f::MakeTranslation({1, 0, 0}));

    // Multiplying a matrix by itself reads all inputs first.
    Matrix43f a = Sample43();
    Matrix43f b = Sample43();
    const Matrix43f copy = Sample43();
    a.Multiply(a);
    b.Multiply(copy);
    EXPECT_EQ(a, b);
    // Translation of A B is A.t B.basis + B.t.
    EXPECT_EQ(b.GetTranslation(), Vector3f(-1 + 8 - 21 - 1, -2 + 10 - 24 + 2, -3 + 12 - 30 - 3));

    Matrix44f m = Sample44();
    Matrix44f sq = Sample44();
    sq.Multiply(Sample44());
    m.Multiply(m);
    EXPECT_EQ(m, sq);
    EXPECT_EQ(m.m[0][0], 1 * 1 + 2 * 5 + 3 * 9 + 4 * 13);

    Matrix33f m33({1, 2, 3}, {4, 5, 6}, {7, 8, 10});
    Matrix33f sq33 = m33;
    sq33.Multiply(Matrix33f({1, 2, 3}, {4, 5, 6}, {7, 8, 10}));
    m33.Multiply(m33);
    EXPECT_EQ(m33, sq33);
    EXPECT_EQ(m33.m[2][1], 7 * 2 + 8 * 5 + 10 * 8);
}

TEST(MatrixInverse, InverseTimesMatrixIsIdentity)
{
    // det = -3: the inverse is exact up to the division by 3.
    Matrix33f m({1, 2, 3}, {4, 5, 6}, {7, 8, 10});
    Matrix33f inv = m;
    inv.Invert();
    EXPECT_NEAR(inv.m[0][0], -2.0f / 3.0f, kVectorTol);
    EXPECT_NEAR(inv.m[0][1], -4.0f / 3.0f, kVectorTol);
    EXPECT_NEAR(inv.m[2][2], 1.0f, kVectorTol);
    m.Multiply(inv);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(m.m[i][j], i == j ? 1.0f : 0.0f, 1e-5f);

    // Affine inverses undo the transform of a point.
    Matrix43f frame = Matrix43f::MakeRotationY(0.7f);
    frame.PostScale({2, 3, 0.5f});
    frame.SetTranslation({5, -6, 7});
    Matrix43f back = frame;
    back.InvertAffine();
    Vector3f p(1.5f, -2, 3);
    p.TransformPoint(frame).TransformPoint(back);
    ExpectVectorNear(p, {1.5f, -2, 3}, 1e-5f);

    Matrix44f f44 = Matrix44f::FromMatrix43(frame);
    f44.m[0][3] = 9.0f; // column 3 garbage is replaced
    Matrix44f b44 = f44;
    b44.InvertAffine();
    EXPECT_EQ(b44.m[0][3], 0.0f);
    EXPECT_EQ(b44.m[3][3], 1.0f);
    p = {1.5f, -2, 3};
    p.TransformPoint44(f44).TransformPoint44(b44);
    ExpectVectorNear(p, {1.5f, -2, 3}, 1e-5f);

    // A singular matrix is not detected.
    Matrix33f zero({0, 0, 0}, {0, 0, 0}, {0, 0, 0});
    zero.Invert();
    EXPECT_FALSE(std::isfinite(zero.m[0][0]));
}

TEST(Rotations, SenseOfElementaryAndAxisRotations)
{
    struct Case {
        const char* name;
        Matrix43f m;
        Vector3f from;
        Vector3f to;
    };
    const Case cases[] = {
        {"Z turns +X to +Y", Matrix43f::MakeRotationZ(kHalfPi), {1, 0, 0}, {0, 1, 0}},
        {"X turns +Y to +Z", Matrix43f::MakeRotationX(kHalfPi), {0, 1, 0}, {0, 0, 1}},
        {"Y turns +Z to +X", Matrix43f::MakeRotationY(kHalfPi), {0, 0, 1}, {1, 0, 0}},
        {"quaternion about Z",
         Matrix43f::FromQuatTranslation({0, 0, Sin(kPi / 4), Cos(kPi / 4)}, {0, 0, 5}),
         {1, 0, 0},
         {0, 1, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vector3f v = c.from;
        ExpectVectorNear(v.TransformPoint(c.m), c.to);
    }

    // The axis form about Z is the elementary Z rotation; about any axis it
    // leaves the axis fixed.
    const Matrix33f axisZ = Matrix33f::MakeRotationAxis({0, 0, 1}, 0.3f);
    const Matrix33f elemZ = Matrix43f::MakeRotationZ(0.3f).GetBasis();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(axisZ.m[i][j], elemZ.m[i][j], kVectorTol);
    const Vector3f axis = Vector3f(1, 2, 2) / 3.0f;
    Vector3f onAxis = axis;
    ExpectVectorNear(onAxis.TransformVector(Matrix33f::MakeRotationAxis(axis, 1.1f)), axis);

    // Post-rotation rotates the translation row too, and equals multiplying
    // by the elementary matrix.
    Matrix43f post = Matrix43f::MakeTranslation({1, 0, 0});
    post.PostRotateZ(kHalfPi);
    ExpectVectorNear(post.GetTranslation(), {0, 1, 0});
    Matrix43f a = Sample43();
    Matrix43f b = Sample43();
    a.PostRotateX(0.4f).PostRotateY(-1.2f);
    b.Multiply(Matrix43f::MakeRotationX(0.4f)).Multiply(Matrix43f::MakeRotationY(-1.2f));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], 1e-5f);

    Matrix33f m33 = Matrix33f::Identity();
    m33.PostRotateY(kHalfPi).PostRotateZ(kHalfPi);
    Vector3f z(0, 0, 1);
    ExpectVectorNear(z.TransformVector(m33), {0, 1, 0}); // z -> x (about Y) -> y (about Z)

    const Matrix44f rx = Matrix44f::MakeRotationX(kHalfPi);
    Vector3f y(0, 1, 0);
    ExpectVectorNear(y.TransformPoint44(rx), {0, 0, 1});
    EXPECT_EQ(rx.m[3][3], 1.0f);
}

TEST(ScaleAndTranslation, PostScaleTransformsTranslation)
{
    Matrix43f m = Matrix43f::MakeTranslation({1, 0, 0});
    m.PostScale({2, 2, 2});
    EXPECT_EQ(m.GetTranslation(), Vector3f(2, 0, 0));
    EXPECT_EQ(m.Row(1), Vector3f(0, 2, 0));

    EXPECT_EQ(Matrix43f::MakeScale({2, 3, 4}).GetBasis(), Matrix33f({2, 0, 0}, {0, 3, 0}, {0, 0, 4}));

    Matrix44f m44 = Sample44();
    m44.PostScale({2, 3, 4});
    EXPECT_EQ(m44.m[3][0], 26.0f);
    EXPECT_EQ(m44.m[3][2], 60.0f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m44.m[i][3], i == 3 ? 1.0f : 0.0f);

    const Matrix44f s = Matrix44f::MakeScale({2, 3, 4});
    EXPECT_EQ(s.m[1][1], 3.0f);
    EXPECT_EQ(s.m[3][3], 1.0f);
    const Matrix44f t = Matrix44f::MakeTranslation({5, 6, 7});
    Vector3f p(1, 1, 1);
    EXPECT_EQ(p.TransformPoint44(t), Vector3f(6, 7, 8));

    const Matrix43f narrowed = Matrix43f::FromMatrix44(Sample44());
    EXPECT_EQ(narrowed.Row(3), Vector3f(13, 14, 15));
    EXPECT_EQ(Matrix33f::FromMatrix44(Sample44()).Row(2), Vector3f(9, 10, 11));
    Matrix33f copy;
    CopyMatrix33(copy, Matrix33f({1, 2, 3}, {4, 5, 6}, {7, 8, 9}));
    EXPECT_EQ(copy.Row(1), Vector3f(4, 5, 6));
}

TEST(SharedConstants, ReturnedByReference)
{
    EXPECT_EQ(&Matrix43f::Identity(), &Matrix43f::Identity());
    EXPECT_EQ(Matrix43f::Identity(), Matrix43f());
    EXPECT_EQ(Matrix44f::Identity().m[3][3], 1.0f);
    EXPECT_EQ(Matrix33f::Identity().m[1][1], 1.0f);
    EXPECT_EQ(Vector3f::Zero(), Vector3f(0, 0, 0));
    EXPECT_EQ(Vector2f::Zero(), Vector2f(0, 0));
    EXPECT_EQ(Quatf::Identity(), Quatf(0, 0, 0, 1));
}

TEST(ComputePointsAABB, EmptyAndUnrolledRemainder)
{
    Vector3f lo, hi;
    ComputePointsAABB(nullptr, 0, lo, hi);
    EXPECT_EQ(lo, Vector3f(kFloatMax, kFloatMax, kFloatMax));
    EXPECT_EQ(hi, Vector3f(-kFloatMax, -kFloatMax, -kFloatMax));

    // Five points: four per loop step plus one; the last point alone sets
    // the x minimum and the z maximum.
    const Vector3f pts[] = {{0, 0, 0}, {1, 5, -1}, {2, -3, 1}, {3, 1, 2}, {-4, 0, 9}};
    ComputePointsAABB(pts, 5, lo, hi);
    EXPECT_EQ(lo, Vector3f(-4, -3, -1));
    EXPECT_EQ(hi, Vector3f(3, 5, 9));

    // A single point is both corners.
    ComputePointsAABB(pts + 1, 1, lo, hi);
    EXPECT_EQ(lo, pts[1]);
    EXPECT_EQ(hi, pts[1]);
}

} // namespace
