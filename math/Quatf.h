#pragma once
// Rotation quaternion (x, y, z, w): vector part first, scalar w last. A unit
// quaternion (axis sin(a/2), cos(a/2)) rotates by a about the axis in the
// same sense as the matrices. Operations take unit quaternions and do not
// renormalise their results. Default: the identity (0, 0, 0, 1).
namespace Math {

struct Matrix33f;
struct Matrix43f;

struct Quatf {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quatf() = default;
    constexpr Quatf(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr bool operator==(const Quatf& o) const = default;

    static const Quatf& Identity();

    // Shoemake's method on the row-form rotation matrix.
    static Quatf& FromMatrix33(Quatf& out, const Matrix33f& m);
    static Quatf& FromMatrix43(Quatf& out, const Matrix43f& m);

    // Spherical blend along the shorter arc: from at t = 0, +-to at t = 1.
    // out may be one of the inputs.
    static Quatf& Slerp(Quatf& out, const Quatf& from, const Quatf& to, float t);
    static Quatf& SlerpFromIdentity(Quatf& out, const Quatf& q, float t);
    // The core: a linear blend replaces the spherical one once the
    // (sign-corrected) dot product reaches threshold.
    static Quatf& SlerpLimited(Quatf& out, const Quatf& a, const Quatf& b, float t, float threshold);

    // -(conj(b) a) in Hamilton notation; as a rotation it equals conj(b) a.
    static Quatf& RelativeTo(Quatf& out, const Quatf& a, const Quatf& b);
};

} // namespace Math
