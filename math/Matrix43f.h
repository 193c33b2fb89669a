#pragma once
// Affine frame: rows 0-2 are the basis (the images of the x, y and z axes),
// row 3 is the translation. A point p becomes x r0 + y r1 + z r2 + t.
// Read as a 4x4 matrix its column 3 is (0, 0, 0, 1). A B applies A first.
// Default: the identity.
#include "math/Matrix33f.h"
#include "math/Vector3f.h"

namespace Math {

struct Matrix44f;
struct Quatf;

struct Matrix43f {
    float m[4][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}};

    constexpr Matrix43f() = default;
    constexpr Matrix43f(const Vector3f& r0, const Vector3f& r1, const Vector3f& r2, const Vector3f& t)
        : m{{r0.x, r0.y, r0.z}, {r1.x, r1.y, r1.z}, {r2.x, r2.y, r2.z}, {t.x, t.y, t.z}}
    {}

    // The most used constant by far: shared by reference, never copied
    // into each caller.
    static const Matrix43f& Identity();

    constexpr Vector3f Row(int i) const { return {m[i][0], m[i][1], m[i][2]}; }
    constexpr void SetRow(int i, const Vector3f& v)
    {
        m[i][0] = v.x;
        m[i][1] = v.y;
        m[i][2] = v.z;
    }
    constexpr Vector3f GetTranslation() const { return Row(3); }
    constexpr void SetTranslation(const Vector3f& t) { SetRow(3, t); }
    constexpr Matrix33f GetBasis() const { return Matrix33f(Row(0), Row(1), Row(2)); }
    constexpr void SetBasis(const Matrix33f& b)
    {
        SetRow(0, b.Row(0));
        SetRow(1, b.Row(1));
        SetRow(2, b.Row(2));
    }
    constexpr bool operator==(const Matrix43f& o) const = default;

    // Columns 0-2 of all four rows.
    static Matrix43f FromMatrix44(const Matrix44f& src);
    // Basis from the quaternion (row form), translation t.
    static Matrix43f FromQuatTranslation(const Quatf& q, const Vector3f& t);
    // Elementary rotations (radians), zero translation. A positive angle
    // about Z turns +X toward +Y, about X +Y toward +Z, about Y +Z toward +X.
    static Matrix43f MakeRotationX(float angle);
    static Matrix43f MakeRotationY(float angle);
    static Matrix43f MakeRotationZ(float angle);
    // Diagonal basis (v.x, v.y, v.z), zero translation.
    static Matrix43f MakeScale(const Vector3f& v);
    // The identity with translation t.
    static Matrix43f MakeTranslation(const Vector3f& t);

    // M := M B: basis A.basis B.basis, translation A.t B.basis + B.t.
    // B may be this matrix.
    Matrix43f& Multiply(const Matrix43f& b);
    // M := M R: every row, the translation included, is rotated.
    Matrix43f& PostRotateX(float angle);
    Matrix43f& PostRotateY(float angle);
    Matrix43f& PostRotateZ(float angle);
    // M := M S: columns x, y, z of all four rows (translation included)
    // times v.x, v.y, v.z.
    Matrix43f& PostScale(const Vector3f& v);
    // basis := inverse basis (as Matrix33f::Invert); t := -(t times it).
    Matrix43f& InvertAffine();
    // basis := BasisFromDirection(direction), row 1 along it; the
    // translation is kept.
    Matrix43f& SetBasisFromDirection(const Vector3f& direction);

    // Look-at frame: row 2 toward the target, row 1 up, row 0 = row 1 x
    // row 2, translation = eye. Guards: eye on the target gives row 2 =
    // (1, 0, 0); up exactly parallel to the view picks a fixed up.
    static Matrix43f& LookAt(Matrix43f& out, const Vector3f& eye, const Vector3f& target, const Vector3f& up);
};

// A B as a new matrix (A applied first); neither is changed.
inline Matrix43f Product(const Matrix43f& a, const Matrix43f& b)
{
    Matrix43f out = a;
    out.Multiply(b);
    return out;
}

// Bounds of n points: min starts at the largest float, max at its negation
// (so n = 0 gives an inverted box), then each component of each point
// lowers min and raises max independently.
void ComputePointsAABB(const Vector3f* points, int n, Vector3f& min, Vector3f& max);

} // namespace Math
