#pragma once
// 3x3 matrix, three rows of three floats, row after row. Used as a basis:
// a row vector v becomes x r0 + y r1 + z r2. Default: the identity.
#include "math/Vector3f.h"

namespace Math {

struct Matrix44f;

struct Matrix33f {
    float m[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

    constexpr Matrix33f() = default;
    constexpr Matrix33f(const Vector3f& r0, const Vector3f& r1, const Vector3f& r2)
        : m{{r0.x, r0.y, r0.z}, {r1.x, r1.y, r1.z}, {r2.x, r2.y, r2.z}}
    {}

    // Shared by reference, built on first use.
    static const Matrix33f& Identity();

    constexpr Vector3f Row(int i) const { return {m[i][0], m[i][1], m[i][2]}; }
    constexpr void SetRow(int i, const Vector3f& v)
    {
        m[i][0] = v.x;
        m[i][1] = v.y;
        m[i][2] = v.z;
    }
    constexpr bool operator==(const Matrix33f& o) const = default;

    // The upper-left 3x3.
    static Matrix33f FromMatrix44(const Matrix44f& src);

    // M := M B (B applied after M). B may be this matrix.
    Matrix33f& Multiply(const Matrix33f& b);
    // Adjugate divided by the determinant. A singular matrix is not
    // detected: its elements become infinite or NaN.
    Matrix33f& Invert();
    // Rotation by angle (radians) about the unit axis u, with k = 1 - cos:
    // rows (c + k ux², k ux uy + s uz, k ux uz - s uy), ... The axis is used
    // as passed, not normalised.
    static Matrix33f MakeRotationAxis(const Vector3f& axis, float angle);
    // M := M R with the elementary rotation about Y or Z.
    Matrix33f& PostRotateY(float angle);
    Matrix33f& PostRotateZ(float angle);
};

// Nine floats copied.
void CopyMatrix33(Matrix33f& dst, const Matrix33f& src);

// Orientation frame whose row 1 (up) is the direction; rows are side, up,
// forward with row 0 x row 1 = row 2. A zero direction uses (0, 1, 0).
Matrix33f& BasisFromDirection(Matrix33f& out, const Vector3f& dir);

// Keeps the direction of row 1 and rebuilds the others: n = r0 x r1;
// r0 = normalise(r1 x n); r1 = normalise(r1); r2 = normalise(n). Degenerate
// rows give non-finite components.
Matrix33f& OrthonormaliseKeepRow1(Matrix33f& m);

} // namespace Math
