/*
 * Holds the out-of-line vector maths: lengths, angles and products with matrices. Vectors are rows
 * multiplied from the left, so each result component sums down one matrix column. The in-place
 * transforms compute the whole result before storing it, because later components still need the
 * old x, y and z.
 */
#include "math/Vector2f.h"
#include "math/Vector3f.h"
#include "math/Vector4f.h"

#include "math/MathFunc.h"
#include "math/Matrix22f.h"
#include "math/Matrix33f.h"
#include "math/Matrix43f.h"
#include "math/Matrix44f.h"

namespace Math {

// ---- Vector2f ---------------------------------------------------------------

const Vector2f& Vector2f::Zero()
{
    static constexpr Vector2f kZero{};
    return kZero;
}

float Vector2f::Length() const
{
    return Sqrt(LengthSquared());
}

Vector2f& Vector2f::Transform(const Matrix22f& m)
{
    const float nx = x * m.m[0][0] + y * m.m[1][0];
    const float ny = x * m.m[0][1] + y * m.m[1][1];
    x = nx;
    y = ny;
    return *this;
}

float Vector2f::ClampedDot(const Vector2f& a, const Vector2f& b)
{
    // Inputs are expected to be unit vectors. For longer ones the clamp hides the real angle: (2,
    // 0) and (1, 1) give 2, clamped to 1, so AngleBetween sees 0 rather than 45 degrees. A NaN
    // fails both comparisons and is returned.
    const float d = a.x * b.x + a.y * b.y;
    if (d > 1.0f) return 1.0f;
    if (d < -1.0f) return -1.0f;
    return d;
}

float Vector2f::AngleBetween(const Vector2f& a, const Vector2f& b)
{
    return Acos(ClampedDot(a, b));
}

bool Vector2f::IsTurnNonPositive(const Vector2f& a, const Vector2f& b)
{
    // With a = (1, 0), b = (0, -1) gives 1 and true, while b = (0, 1) gives -1 and false. A zero
    // vector counts as on the line and gives true.
    return a.y * b.x - a.x * b.y >= 0.0f;
}

// ---- Vector3f ---------------------------------------------------------------

const Vector3f& Vector3f::Zero()
{
    static constexpr Vector3f kZero{};
    return kZero;
}

float Vector3f::Length() const
{
    return Sqrt(LengthSquared());
}

Vector3f Vector3f::Normalised() const
{
    // The vector must not be zero, as its length has no finite reciprocal.
    const float inv = 1.0f / Sqrt(LengthSquared());
    return {x * inv, y * inv, z * inv};
}

Vector3f& Vector3f::Normalise()
{
    *this = Normalised();
    return *this;
}

Vector3f& Vector3f::TransformVector(const Matrix33f& m)
{
    const float nx = x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0];
    const float ny = x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1];
    const float nz = x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2];
    x = nx;
    y = ny;
    z = nz;
    return *this;
}

Vector3f& Vector3f::TransformPoint(const Matrix43f& m)
{
    // The row 3 terms add the translation, as if the point had a fourth component of 1.
    const float nx = x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0];
    const float ny = x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1];
    const float nz = x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2];
    x = nx;
    y = ny;
    z = nz;
    return *this;
}

Vector3f& Vector3f::TransformPoint44(const Matrix44f& m)
{
    // Column 3 takes no part and there is no divide by w, so a projection matrix needs
    // Vector4f::Transform instead.
    const float nx = x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0];
    const float ny = x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1];
    const float nz = x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2];
    x = nx;
    y = ny;
    z = nz;
    return *this;
}

Vector3f& Vector3f::RotateByBasis(Vector3f& out, const Vector3f& v, const Matrix43f& m)
{
    // Row 3 is left out, so a direction turns without being moved: a pure translation matrix
    // returns v unchanged. Working in locals lets out be v itself.
    const float nx = v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0];
    const float ny = v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1];
    const float nz = v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2];
    out = {nx, ny, nz};
    return out;
}

Vector3f& Vector3f::RotateByBasis44(Vector3f& out, const Vector3f& v, const Matrix44f& m)
{
    const float nx = v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0];
    const float ny = v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1];
    const float nz = v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2];
    out = {nx, ny, nz};
    return out;
}

// ---- Vector4f ---------------------------------------------------------------

Vector4f& Vector4f::Scaled(Vector4f& out, const Vector4f& v, float s)
{
    out = {v.x * s, v.y * s, v.z * s, v.w * s};
    return out;
}

Vector4f& Vector4f::Transform(const Matrix44f& m)
{
    float r[4];
    // Here w weighs row 3 and column 3 yields the new w: w = 1 moves by the translation, w = 0
    // ignores it. The result is not divided by w; that is left to the caller.
    for (int j = 0; j < 4; ++j) r[j] = x * m.m[0][j] + y * m.m[1][j] + z * m.m[2][j] + w * m.m[3][j];
    x = r[0];
    y = r[1];
    z = r[2];
    w = r[3];
    return *this;
}

} // namespace Math
