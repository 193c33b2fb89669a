#pragma once
// 3D vector or point: three 32-bit floats (x, y, z), a plain value.
//
// Conventions shared by the whole math library (and by every subsystem that
// computes with these types in place):
//  - Row vectors: a point p is transformed as p' = p M = x r0 + y r1 + z r2 + t,
//    with r0..r2 the basis rows of M and t its translation row; a direction
//    takes no translation.
//  - Every product and sum is a float rounded as it is formed, evaluated
//    left to right as written; the build forbids fused multiply-add
//    contraction so that lockstep peers agree bit for bit.
//  - Normalising multiplies by 1 / sqrt(squared length); the zero vector
//    gives non-finite components, callers guard where it matters.
namespace Math {

struct Matrix33f;
struct Matrix43f;
struct Matrix44f;

struct Vector3f {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3f() = default;
    constexpr Vector3f(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    // (0, 0, 0), shared by reference.
    static const Vector3f& Zero();

    constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    constexpr Vector3f operator+(const Vector3f& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3f operator-(const Vector3f& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3f operator-() const { return {-x, -y, -z}; }
    constexpr Vector3f operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3f operator/(float s) const { return {x / s, y / s, z / s}; }
    constexpr Vector3f& operator+=(const Vector3f& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    constexpr Vector3f& operator-=(const Vector3f& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    constexpr Vector3f& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    constexpr bool operator==(const Vector3f& o) const = default;

    constexpr float Dot(const Vector3f& o) const { return x * o.x + y * o.y + z * o.z; }
    constexpr Vector3f Cross(const Vector3f& o) const
    {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    constexpr float LengthSquared() const { return x * x + y * y + z * z; }
    float Length() const;
    // This vector times 1 / sqrt(LengthSquared()).
    Vector3f Normalised() const;
    Vector3f& Normalise();

    // In place: v := x r0 + y r1 + z r2 of the 3x3 matrix.
    Vector3f& TransformVector(const Matrix33f& m);
    // In place: v := x r0 + y r1 + z r2 + t.
    Vector3f& TransformPoint(const Matrix43f& m);
    // In place: rows 0-2 and row 3 of the 4x4 matrix; column 3 is ignored
    // (no division by w).
    Vector3f& TransformPoint44(const Matrix44f& m);
    // out := x r0 + y r1 + z r2 (no translation); out may be v itself.
    static Vector3f& RotateByBasis(Vector3f& out, const Vector3f& v, const Matrix43f& m);
    // The same with the upper 3x3 of a 4x4 matrix.
    static Vector3f& RotateByBasis44(Vector3f& out, const Vector3f& v, const Matrix44f& m);
};

constexpr Vector3f operator*(float s, const Vector3f& v)
{
    return v * s;
}

} // namespace Math
