#pragma once
// Internal to math/: each row of a matrix with three columns times a
// rotation about one axis, as the post-multiplying rotations of the 3x3 and
// 4x3 matrices do (the 4x3 translation row turns with them). c and s are
// the rounded cosine and sine of the angle; the operation order is fixed,
// since peers must compute the same floats.
#include <cstddef>

namespace Math::Detail {

// Rows times (1, 0, 0), (0, c, s), (0, -s, c).
template <size_t Rows>
void PostRotateRowsX(float (&m)[Rows][3], float c, float s)
{
    for (auto& row : m) {
        const float y = row[1];
        const float z = row[2];
        row[1] = y * c - z * s;
        row[2] = y * s + z * c;
    }
}

// Rows times (c, 0, -s), (0, 1, 0), (s, 0, c).
template <size_t Rows>
void PostRotateRowsY(float (&m)[Rows][3], float c, float s)
{
    for (auto& row : m) {
        const float x = row[0];
        const float z = row[2];
        row[0] = x * c + z * s;
        row[2] = z * c - x * s;
    }
}

// Rows times (c, s, 0), (-s, c, 0), (0, 0, 1).
template <size_t Rows>
void PostRotateRowsZ(float (&m)[Rows][3], float c, float s)
{
    for (auto& row : m) {
        const float x = row[0];
        const float y = row[1];
        row[0] = x * c - y * s;
        row[1] = x * s + y * c;
    }
}

} // namespace Math::Detail
