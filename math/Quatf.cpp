/*
 * Turns row-form rotation matrices into quaternions, blends two quaternions and forms the relative
 * rotation between them. The 4x3 conversion reduces to the 3x3 one, and the slerps are calls of
 * SlerpLimited with threshold 1. Results are built before out is written, so out may be an input
 * quaternion.
 */
#include "math/Quatf.h"

#include "math/MathFunc.h"
#include "math/Matrix33f.h"
#include "math/Matrix43f.h"

namespace Math {

const Quatf& Quatf::Identity()
{
    static constexpr Quatf kIdentity{};
    return kIdentity;
}

Quatf& Quatf::FromMatrix33(Quatf& out, const Matrix33f& mat)
{
    const float(&m)[3][3] = mat.m;
    float x, y, z, w;
    const float trace = m[0][0] + m[1][1] + m[2][2];
    // With trace >= 0 the root is at least 1, so dividing by it is well conditioned. It equals 2w,
    // which makes 0.5 / s the 1 / (4w) that scales the off-diagonal differences. The identity has
    // trace 3: s = 2, w = 1, the rest 0.
    if (trace >= 0.0f) {
        float s = Sqrt(trace + 1.0f);
        w = s / 2.0f;
        s = 0.5f / s;
        x = (m[1][2] - m[2][1]) * s;
        y = (m[2][0] - m[0][2]) * s;
        z = (m[0][1] - m[1][0]) * s;
    } else {
        int i;
        // Picks the largest diagonal element, hence the largest of x, y, z, to keep the divisor
        // away from 0. A half turn about x, diag(1, -1, -1), takes i = 0: s = 2, x = 1, w = 0.
        if (m[0][0] < m[1][1])
            i = m[1][1] < m[2][2] ? 2 : 1;
        else
            i = m[0][0] < m[2][2] ? 2 : 0;
        if (i == 0) {
            float s = Sqrt(m[0][0] - (m[1][1] + m[2][2]) + 1.0f);
            x = s / 2.0f;
            s = 0.5f / s;
            y = (m[1][0] + m[0][1]) * s;
            z = (m[2][0] + m[0][2]) * s;
            w = (m[1][2] - m[2][1]) * s;
        } else if (i == 1) {
            float s = Sqrt(m[1][1] - (m[0][0] + m[2][2]) + 1.0f);
            y = s / 2.0f;
            s = 0.5f / s;
            z = (m[2][1] + m[1][2]) * s;
            x = (m[1][0] + m[0][1]) * s;
            w = (m[2][0] - m[0][2]) * s;
        } else {
            float s = Sqrt(m[2][2] - (m[0][0] + m[1][1]) + 1.0f);
            z = s / 2.0f;
            s = 0.5f / s;
            x = (m[2][0] + m[0][2]) * s;
            y = (m[2][1] + m[1][2]) * s;
            w = (m[0][1] - m[1][0]) * s;
        }
    }
    out = {x, y, z, w};
    return out;
}

Quatf& Quatf::FromMatrix43(Quatf& out, const Matrix43f& m)
{
    return FromMatrix33(out, m.GetBasis());
}

Quatf& Quatf::Slerp(Quatf& out, const Quatf& from, const Quatf& to, float t)
{
    return SlerpLimited(out, from, to, t, 1.0f);
}

Quatf& Quatf::SlerpFromIdentity(Quatf& out, const Quatf& q, float t)
{
    return SlerpLimited(out, Identity(), q, t, 1.0f);
}

Quatf& Quatf::SlerpLimited(Quatf& out, const Quatf& a, const Quatf& b, float t, float threshold)
{
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    float sign = 1.0f;
    // b and -b are the same rotation; flipping b's sign when the dot is negative selects the
    // shorter arc.
    if (d < 0.0f) {
        d = -d;
        sign = -1.0f;
    }
    float wa, wb;
    // Threshold 1 also sends a dot that rounding pushed above 1 to the linear branch, keeping Acos
    // and the root in range.
    if (threshold > d) {
        const float theta = Acos(d);
        const float inv = 1.0f / Sqrt(1.0f - d * d);
        wa = Sin((1.0f - t) * theta) * inv;
        wb = Sin(t * theta) * inv;
    } else {
        // Identical or opposite inputs (sin theta would be 0): blend linearly.
        wa = 1.0f - t;
        wb = t;
    }
    const float wbs = wb * sign;
    const Quatf r(a.x * wa + b.x * wbs, a.y * wa + b.y * wbs, a.z * wa + b.z * wbs, a.w * wa + b.w * wbs);
    out = r;
    return out;
}

Quatf& Quatf::RelativeTo(Quatf& out, const Quatf& a, const Quatf& b)
{
    // For a equal to b the vector part cancels and w is -1, which is still the identity rotation.
    const Quatf r(a.w * b.x - b.w * a.x + a.z * b.y - a.y * b.z, a.w * b.y - b.w * a.y + a.x * b.z - a.z * b.x,
                  a.w * b.z - b.w * a.z + a.y * b.x - a.x * b.y, -(a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z));
    out = r;
    return out;
}

} // namespace Math
