/*
 * Builds, multiplies and inverts 3x3 row-vector matrices and makes orthonormal frames from a
 * direction or from an existing basis. The in-place operations finish reading their inputs before
 * they store results. Rotations about Y and Z hand the rows to helpers shared with the 4x3 matrix,
 * so both types rotate by the same code.
 */
#include "math/Matrix33f.h"

#include "math/MathFunc.h"
#include "math/Matrix44f.h"
#include "math/RowRotation.h"

namespace Math {

const Matrix33f& Matrix33f::Identity()
{
    static constexpr Matrix33f kIdentity{};
    return kIdentity;
}

Matrix33f Matrix33f::FromMatrix44(const Matrix44f& src)
{
    Matrix33f r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = src.m[i][j];
    return r;
}

void CopyMatrix33(Matrix33f& dst, const Matrix33f& src)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) dst.m[i][j] = src.m[i][j];
}

Matrix33f& Matrix33f::Multiply(const Matrix33f& b)
{
    // The product is gathered in r first: writing into m directly would overwrite elements the
    // rest of the row still needs, and would corrupt b when it is this matrix.
    float r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = r[i][j];
    return *this;
}

Matrix33f& Matrix33f::Invert()
{
    // a is another name for m, not a copy, so all nine cofactors must be computed before the first
    // element is stored.
    const float(&a)[3][3] = m;
    // Cofactors, each written as the signed 2x2 minor exactly as the row-0
    // ones are (the sign is applied to the difference, which fixes the sign
    // of a zero result).
    float c[3][3];
    c[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    c[0][1] = -(a[1][0] * a[2][2] - a[1][2] * a[2][0]);
    c[0][2] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    c[1][0] = -(a[0][1] * a[2][2] - a[0][2] * a[2][1]);
    c[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
    c[1][2] = -(a[0][0] * a[2][1] - a[0][1] * a[2][0]);
    c[2][0] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    c[2][1] = -(a[0][0] * a[1][2] - a[0][2] * a[1][0]);
    c[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    const float det = a[0][0] * c[0][0] + a[0][1] * c[0][1] + a[0][2] * c[0][2];
    const float r = 1.0f / det;
    // The swapped indices transpose the cofactors into the adjugate. For a diagonal of 2, 4, 5,
    // c[0][0] = 20 and det = 40, so element (0, 0) becomes 0.5.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = r * c[j][i];
    return *this;
}

Matrix33f Matrix33f::MakeRotationAxis(const Vector3f& u, float angle)
{
    const float c = Cos(angle);
    const float s = Sin(angle);
    // For u = (0, 0, 1) and a quarter turn, c = 0, s = 1 and k = 1, so row 0 becomes (0, 1, 0): +X
    // turns to +Y.
    const float k = 1.0f - c;
    Matrix33f r;
    r.m[0][0] = c + k * u.x * u.x;
    r.m[0][1] = k * u.x * u.y + s * u.z;
    r.m[0][2] = k * u.x * u.z - s * u.y;
    r.m[1][0] = k * u.x * u.y - s * u.z;
    r.m[1][1] = c + k * u.y * u.y;
    r.m[1][2] = k * u.y * u.z + s * u.x;
    r.m[2][0] = k * u.x * u.z + s * u.y;
    r.m[2][1] = k * u.y * u.z - s * u.x;
    r.m[2][2] = c + k * u.z * u.z;
    return r;
}

// Row times the rotation about Y, rows (c, 0, -s), (0, 1, 0), (s, 0, c).
Matrix33f& Matrix33f::PostRotateY(float angle)
{
    const float c = Cos(angle);
    const float s = Sin(angle);
    Detail::PostRotateRowsY(m, c, s);
    return *this;
}

// Row times the rotation about Z, rows (c, s, 0), (-s, c, 0), (0, 0, 1).
Matrix33f& Matrix33f::PostRotateZ(float angle)
{
    const float c = Cos(angle);
    const float s = Sin(angle);
    Detail::PostRotateRowsZ(m, c, s);
    return *this;
}

Matrix33f& BasisFromDirection(Matrix33f& out, const Vector3f& dir)
{
    Vector3f up;
    // Normalising a zero vector would divide by zero. The fallback then takes the near-y branch
    // below and yields the identity axes.
    if (dir.x == 0.0f && dir.y == 0.0f && dir.z == 0.0f)
        up = {0.0f, 1.0f, 0.0f};
    else
        up = dir.Normalised();
    const float d = up.y;
    Vector3f side;
    Vector3f forward;
    // The other branch's side vector shrinks to nothing as up nears the y axis. Switching at 0.9
    // keeps its length above about 0.43 before it is normalised.
    if (d > 0.9f || d < -0.9f) {
        // Close to the world y axis: build from x instead, (1, 0, 0) x up.
        forward = Vector3f(0.0f, -up.z, up.y).Normalised();
        // No normalising needed: up and forward are already unit length and perpendicular.
        side = up.Cross(forward);
    } else {
        // up x (0, 1, 0).
        side = Vector3f(-up.z, 0.0f, up.x).Normalised();
        forward = side.Cross(up);
    }
    out.SetRow(0, side);
    out.SetRow(1, up);
    out.SetRow(2, forward);
    return out;
}

Matrix33f& OrthonormaliseKeepRow1(Matrix33f& m)
{
    // Rows 0 and 1 are copied because the first SetRow overwrites row 0. The old row 2 is never
    // read, so a left-handed basis comes out right-handed.
    const Vector3f r0 = m.Row(0);
    const Vector3f r1 = m.Row(1);
    const Vector3f n = r0.Cross(r1);
    // r1 x (r0 x r1) is r0 with its part along r1 removed, up to scale. With r0 = (1, 1, 0) and r1
    // = (0, 2, 0), n = (0, 0, 2) and the product is (4, 0, 0), which normalises to (1, 0, 0).
    m.SetRow(0, r1.Cross(n).Normalised());
    m.SetRow(1, r1.Normalised());
    m.SetRow(2, n.Normalised());
    return m;
}

} // namespace Math
