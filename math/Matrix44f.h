#pragma once
// 4x4 matrix, row after row. An affine one has column 3 = (0, 0, 0, 1) and
// its translation in row 3. A 3-float point uses rows 0-2 as the basis and
// row 3 as the translation, ignoring column 3. Default: the identity.
#include "math/Vector3f.h"

namespace Math {

struct Matrix43f;

struct Matrix44f {
    float m[4][4] = {
        {1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}};

    constexpr Matrix44f() = default;
    constexpr bool operator==(const Matrix44f& o) const = default;

    static const Matrix44f& Identity();

    // Widens an affine frame: column 3 = (0, 0, 0, 1).
    static Matrix44f FromMatrix43(const Matrix43f& src);

    // M := M B over all sixteen elements. B may be this matrix.
    Matrix44f& Multiply(const Matrix44f& b);
    // Upper 3x3 inverted as Matrix33f::Invert; translation := -(t times
    // the inverted basis); column 3 := (0, 0, 0, 1).
    Matrix44f& InvertAffine();
    static Matrix44f MakeRotationX(float angle);
    // diag(v.x, v.y, v.z, 1).
    static Matrix44f MakeScale(const Vector3f& v);
    // The identity with row 3 = (t, 1).
    static Matrix44f MakeTranslation(const Vector3f& t);
    // M := M S read as affine matrices: columns x, y, z of all four rows
    // times v.x, v.y, v.z, then column 3 := (0, 0, 0, 1) whatever it held.
    Matrix44f& PostScale(const Vector3f& v);

    // Perspective projection with the far plane at infinity: h = fov / 2,
    // k = cos h / sin h; m00 = k xFactor, m11 = k, m22 = 1, m23 = 1,
    // m32 = -zNear, m33 = 0, the rest identity. A view row (x, y, z, 1)
    // maps to (k xFactor x, k y, z - zNear, z). zFar is not used.
    static Matrix44f& MakePerspective(Matrix44f& out, float fov, float xFactor, float zNear, float zFar);
};

} // namespace Math
