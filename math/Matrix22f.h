#pragma once
// 2x2 matrix, two rows (m00, m01), (m10, m11); a 2D row vector is
// transformed as (x m00 + y m10, x m01 + y m11). Default: the identity.
namespace Math {

struct Matrix22f {
    float m[2][2] = {{1.0f, 0.0f}, {0.0f, 1.0f}};

    constexpr Matrix22f() = default;
    constexpr Matrix22f(float m00, float m01, float m10, float m11) : m{{m00, m01}, {m10, m11}} {}

    constexpr bool operator==(const Matrix22f& o) const = default;
};

} // namespace Math
