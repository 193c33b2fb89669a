#pragma once
// 4D vector, usually a homogeneous row (x, y, z, w); a plain value.
namespace Math {

struct Matrix44f;

struct Vector4f {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vector4f() = default;
    constexpr Vector4f(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    constexpr bool operator==(const Vector4f& o) const = default;

    // out := v with each component times s; out may be v itself.
    static Vector4f& Scaled(Vector4f& out, const Vector4f& v, float s);
    // In place: the full row-vector product v M with all sixteen elements.
    Vector4f& Transform(const Matrix44f& m);
};

} // namespace Math
