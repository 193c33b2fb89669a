#pragma once
// 2D vector or point: two 32-bit floats (x, y), a plain value.
namespace Math {

struct Matrix22f;

struct Vector2f {
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2f() = default;
    constexpr Vector2f(float x_, float y_) : x(x_), y(y_) {}

    // (0, 0), shared by reference.
    static const Vector2f& Zero();

    constexpr Vector2f operator+(const Vector2f& o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2f operator-(const Vector2f& o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2f operator-() const { return {-x, -y}; }
    constexpr Vector2f operator*(float s) const { return {x * s, y * s}; }
    constexpr Vector2f operator/(float s) const { return {x / s, y / s}; }
    constexpr Vector2f& operator+=(const Vector2f& o)
    {
        x += o.x;
        y += o.y;
        return *this;
    }
    constexpr Vector2f& operator-=(const Vector2f& o)
    {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    constexpr Vector2f& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    constexpr bool operator==(const Vector2f& o) const = default;

    constexpr float Dot(const Vector2f& o) const { return x * o.x + y * o.y; }
    constexpr float LengthSquared() const { return x * x + y * y; }
    float Length() const;

    // In place: (x m00 + y m10, x m01 + y m11).
    Vector2f& Transform(const Matrix22f& m);

    // The dot product rounded to float and clamped to [-1, 1], so that an
    // arc cosine of it never sees a value that rounding pushed past 1.
    static float ClampedDot(const Vector2f& a, const Vector2f& b);
    // Arc cosine of ClampedDot, in [0, pi].
    static float AngleBetween(const Vector2f& a, const Vector2f& b);
    // True when a.y b.x - a.x b.y >= 0: b lies on the negative-turn side of
    // a (clockwise with y up) or on its line.
    static bool IsTurnNonPositive(const Vector2f& a, const Vector2f& b);
};

constexpr Vector2f operator*(float s, const Vector2f& v)
{
    return v * s;
}

} // namespace Math
