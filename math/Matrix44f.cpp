/*
 * Full 4x4 row-vector matrices: conversion from the affine form, product, affine inverse,
 * elementary transforms and a perspective projection. Multiply handles all sixteen elements, while
 * InvertAffine and PostScale assume column 3 is (0, 0, 0, 1) and write it back that way, so they
 * do not suit a projection matrix.
 */
#include "math/Matrix44f.h"

#include "math/MathFunc.h"
#include "math/Matrix33f.h"
#include "math/Matrix43f.h"

namespace Math {

const Matrix44f& Matrix44f::Identity()
{
    static constexpr Matrix44f kIdentity{};
    return kIdentity;
}

Matrix44f Matrix44f::FromMatrix43(const Matrix43f& src)
{
    Matrix44f r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j) r.m[i][j] = src.m[i][j];
        // Fills in the column the affine form leaves out, so points keep w = 1.
        r.m[i][3] = i == 3 ? 1.0f : 0.0f;
    }
    return r;
}

Matrix44f& Matrix44f::Multiply(const Matrix44f& b)
{
    float r[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i][j] = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j] + m[i][3] * b.m[3][j];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = r[i][j];
    return *this;
}

Matrix44f& Matrix44f::InvertAffine()
{
    Matrix33f basis = Matrix33f::FromMatrix44(*this);
    basis.Invert();
    // Copied out because row 3 is rewritten one element at a time below, and each new element
    // needs all three old ones.
    const float t[3] = {m[3][0], m[3][1], m[3][2]};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) m[i][j] = basis.m[i][j];
        m[i][3] = 0.0f;
    }
    for (int j = 0; j < 3; ++j) m[3][j] = -(t[0] * basis.m[0][j] + t[1] * basis.m[1][j] + t[2] * basis.m[2][j]);
    m[3][3] = 1.0f;
    return *this;
}

Matrix44f Matrix44f::MakeRotationX(float angle)
{
    const float c = Cos(angle);
    const float s = Sin(angle);
    Matrix44f r;
    r.m[1][1] = c;
    r.m[1][2] = s;
    r.m[2][1] = -s;
    r.m[2][2] = c;
    return r;
}

Matrix44f Matrix44f::MakeScale(const Vector3f& v)
{
    Matrix44f r;
    r.m[0][0] = v.x;
    r.m[1][1] = v.y;
    r.m[2][2] = v.z;
    return r;
}

Matrix44f Matrix44f::MakeTranslation(const Vector3f& t)
{
    Matrix44f r;
    r.m[3][0] = t.x;
    r.m[3][1] = t.y;
    r.m[3][2] = t.z;
    return r;
}

Matrix44f& Matrix44f::PostScale(const Vector3f& v)
{
    for (int i = 0; i < 4; ++i) {
        m[i][0] *= v.x;
        m[i][1] *= v.y;
        m[i][2] *= v.z;
        // Column 3 is reset rather than scaled, which discards any projective part the matrix
        // held.
        m[i][3] = i == 3 ? 1.0f : 0.0f;
    }
    return *this;
}

Matrix44f& Matrix44f::MakePerspective(Matrix44f& out, float fov, float xFactor, float zNear, float /*zFar*/)
{
    const float h = fov * 0.5f;
    // k is the cotangent of half the angle in radians, so a 90 degree fov gives k = 1. A fov of
    // zero would divide by zero.
    const float k = Cos(h) / Sin(h);
    out = Identity();
    out.m[0][0] = k * xFactor;
    out.m[1][1] = k;
    out.m[2][2] = 1.0f;
    // Copies view z into w. Together with -zNear in row 3, depth after the divide is (z - zNear) /
    // z: 0 at the near plane and approaching 1 with distance, with no far plane involved. For
    // zNear = 1, z = 4 gives 0.75.
    out.m[2][3] = 1.0f;
    out.m[3][2] = -zNear;
    out.m[3][3] = 0.0f;
    return out;
}

} // namespace Math
