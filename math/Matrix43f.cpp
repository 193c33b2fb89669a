/*
 * Builds, combines and inverts affine frames stored as three basis rows plus a translation row,
 * and computes the bounds of a point list. The missing fourth column is treated as (0, 0, 0, 1),
 * which is why the translation row gets its own step in the product and the inverse. Basis work
 * such as inversion and direction frames is passed to the 3x3 matrix and copied back. The
 * post-operations act on the translation as well as the basis, so the order in which they are
 * chained matters.
 */
#include "math/Matrix43f.h"

#include "math/MathFunc.h"
#include "math/Matrix44f.h"
#include "math/Quatf.h"
#include "math/RowRotation.h"

namespace Math {

const Matrix43f& Matrix43f::Identity()
{
    static constexpr Matrix43f kIdentity{};
    return kIdentity;
}

Matrix43f Matrix43f::FromMatrix44(const Matrix44f& src)
{
    Matrix43f r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = src.m[i][j];
    return r;
}

Matrix43f Matrix43f::FromQuatTranslation(const Quatf& q, const Vector3f& t)
{
    // The quaternion is expected to be unit length and is not normalised here; another length
    // would skew the basis. With z = w = sqrt(0.5), row 0 comes out as (0, 1, 0), a quarter turn
    // about Z.
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    Matrix43f r;
    r.m[0][0] = 1.0f - 2.0f * y * y - 2.0f * z * z;
    r.m[0][1] = 2.0f * x * y + 2.0f * w * z;
    r.m[0][2] = 2.0f * x * z - 2.0f * w * y;
    r.m[1][0] = 2.0f * x * y - 2.0f * w * z;
    r.m[1][1] = 1.0f - 2.0f * x * x - 2.0f * z * z;
    r.m[1][2] = 2.0f * y * z + 2.0f * w * x;
    r.m[2][0] = 2.0f * x * z + 2.0f * w * y;
    r.m[2][1] = 2.0f * y * z - 2.0f * w * x;
    r.m[2][2] = 1.0f - 2.0f * x * x - 2.0f * y * y;
    r.SetTranslation(t);
    return r;
}

Matrix43f Matrix43f::MakeRotationX(float angle)
{
    const float c = Cos(angle);
    const float s = Sin(angle);
    return Matrix43f({1.0f, 0.0f, 0.0f}, {0.0f, c, s}, {0.0f, -s, c}, {});
}

Matrix43f Matrix43f::MakeRotationY(float angle)
{
    const float c = Cos(angle);
    const float s = Sin(angle);
    return Matrix43f({c, 0.0f, -s}, {0.0f, 1.0f, 0.0f}, {s, 0.0f, c}, {});
}

Matrix43f Matrix43f::MakeRotationZ(float angle)
{
    const float c = Cos(angle);
    const float s = Sin(angle);
    return Matrix43f({c, s, 0.0f}, {-s, c, 0.0f}, {0.0f, 0.0f, 1.0f}, {});
}

Matrix43f Matrix43f::MakeScale(const Vector3f& v)
{
    return Matrix43f({v.x, 0.0f, 0.0f}, {0.0f, v.y, 0.0f}, {0.0f, 0.0f, v.z}, {});
}

Matrix43f Matrix43f::MakeTranslation(const Vector3f& t)
{
    Matrix43f r = Identity();
    r.SetTranslation(t);
    return r;
}

Matrix43f& Matrix43f::SetBasisFromDirection(const Vector3f& direction)
{
    Matrix33f basis;
    BasisFromDirection(basis, direction);
    SetBasis(basis);
    return *this;
}

Matrix43f& Matrix43f::Multiply(const Matrix43f& b)
{
    float r[4][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j];
    // Only the translation row adds b's translation, since its implied fourth element is 1 while
    // the basis rows have 0. A translation of (1, 0, 0) times a quarter turn about Z with
    // translation (0, 0, 5) gives (0, 1, 5).
    for (int j = 0; j < 3; ++j) r[3][j] = m[3][0] * b.m[0][j] + m[3][1] * b.m[1][j] + m[3][2] * b.m[2][j] + b.m[3][j];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = r[i][j];
    return *this;
}

// Each row times the rotation about X, rows (1, 0, 0), (0, c, s), (0, -s, c).
Matrix43f& Matrix43f::PostRotateX(float angle)
{
    const float c = Cos(angle);
    const float s = Sin(angle);
    Detail::PostRotateRowsX(m, c, s);
    return *this;
}

Matrix43f& Matrix43f::PostRotateY(float angle)
{
    const float c = Cos(angle);
    const float s = Sin(angle);
    Detail::PostRotateRowsY(m, c, s);
    return *this;
}

Matrix43f& Matrix43f::PostRotateZ(float angle)
{
    const float c = Cos(angle);
    const float s = Sin(angle);
    Detail::PostRotateRowsZ(m, c, s);
    return *this;
}

Matrix43f& Matrix43f::PostScale(const Vector3f& v)
{
    for (auto& row : m) {
        row[0] *= v.x;
        row[1] *= v.y;
        row[2] *= v.z;
    }
    return *this;
}

Matrix43f& Matrix43f::InvertAffine()
{
    Matrix33f basis = GetBasis();
    basis.Invert();
    const Vector3f t = GetTranslation();
    Vector3f nt;
    // Undoing p' = p B + t gives p = p' inv(B) - t inv(B), so the old translation must go through
    // the already inverted basis. A uniform scale of 2 with translation (4, 0, 0) inverts to scale
    // 0.5 and translation (-2, 0, 0).
    for (int j = 0; j < 3; ++j) nt[j] = -(t.x * basis.m[0][j] + t.y * basis.m[1][j] + t.z * basis.m[2][j]);
    SetBasis(basis);
    SetTranslation(nt);
    return *this;
}

Matrix43f& Matrix43f::LookAt(Matrix43f& out, const Vector3f& eye, const Vector3f& target, const Vector3f& up)
{
    const Vector3f f = target - eye;
    Vector3f forward;
    // The comparison is on the squared length, so a target within about 0.001 of the eye counts as
    // being on it.
    if (f.x * f.x + f.y * f.y + f.z * f.z <= 1e-6f)
        forward = {1.0f, 0.0f, 0.0f};
    else
        forward = f.Normalised();

    const float u = forward.Dot(up);
    Vector3f upRow;
    if (u == -1.0f || u == 1.0f)
        upRow = Abs(forward.z - 1.0f) <= 1e-6f ? Vector3f(0.0f, 1.0f, 0.0f) : Vector3f(0.0f, 0.0f, 1.0f);
    else
        upRow = up.Normalised();

    const Vector3f side = upRow.Cross(forward).Normalised();
    // The given up need not be perpendicular to the view, so it serves only to find side and is
    // then rebuilt from the two unit rows. A tilted up therefore still gives an orthonormal basis.
    upRow = forward.Cross(side);
    out.SetRow(0, side);
    out.SetRow(1, upRow);
    out.SetRow(2, forward);
    out.SetTranslation(eye);
    return out;
}

void ComputePointsAABB(const Vector3f* points, int n, Vector3f& min, Vector3f& max)
{
    // Working in locals keeps the points intact until all are read, even if min or max refers to
    // one of them.
    Vector3f lo(kFloatMax, kFloatMax, kFloatMax);
    Vector3f hi(-kFloatMax, -kFloatMax, -kFloatMax);
    // Both bounds are tested separately, not with else: the first point has to replace both
    // starting values, and a single point must give min equal to max.
    auto grow = [&lo, &hi](const Vector3f& p) {
        if (p.x < lo.x) lo.x = p.x;
        if (p.x > hi.x) hi.x = p.x;
        if (p.y < lo.y) lo.y = p.y;
        if (p.y > hi.y) hi.y = p.y;
        if (p.z < lo.z) lo.z = p.z;
        if (p.z > hi.z) hi.z = p.z;
    };
    int i = 0;
    // Whole groups of four go first, and the loop after it takes the remaining zero to three. For
    // n = 6 this runs once, leaving points 4 and 5.
    for (; i + 4 <= n; i += 4) {
        grow(points[i]);
        grow(points[i + 1]);
        grow(points[i + 2]);
        grow(points[i + 3]);
    }
    for (; i < n; ++i) grow(points[i]);
    min = lo;
    max = hi;
}

} // namespace Math
