#include "math/Spline.h"

float EvalTCBSpline(float x, int32_t n, const float* values, const float* tension, const float* continuity,
                    const float* bias)
{
    if (n < 4) return n >= 1 ? values[0] : 0.0f;
    // Written so that NaN lands on 0: a NaN index would be undefined.
    if (!(x >= 0.0f)) x = 0.0f;
    if (x > 1.0f) x = 1.0f;

    const float s = static_cast<float>(n - 3) * x;
    int32_t i = static_cast<int32_t>(s);
    if (i > n - 4) i = n - 4;
    const float t = s - static_cast<float>(i);

    const float p0 = values[i];
    const float p1 = values[i + 1];
    const float p2 = values[i + 2];
    const float p3 = values[i + 3];

    // Outgoing tangent at the segment's start key, incoming at its end key.
    const float T = tension[i + 1], C = continuity[i + 1], B = bias[i + 1];
    const float a = (1.0f - T) * 0.5f * (1.0f + C) * (1.0f + B);
    const float b = (1.0f - T) * 0.5f * (1.0f - C) * (1.0f - B);
    const float m1 = a * (p1 - p0) + b * (p2 - p1);

    const float T2 = tension[i + 2], C2 = continuity[i + 2], B2 = bias[i + 2];
    const float c = (1.0f - T2) * 0.5f * (1.0f - C2) * (1.0f + B2);
    const float d = (1.0f - T2) * 0.5f * (1.0f + C2) * (1.0f - B2);
    const float m2 = c * (p2 - p1) + d * (p3 - p2);

    // Hermite basis, each in nested form; at t = 0 and t = 1 they are
    // exactly 0 or 1, so the curve passes through the keys exactly.
    const float h00 = (2.0f * t - 3.0f) * t * t + 1.0f;
    const float h10 = ((t - 2.0f) * t + 1.0f) * t;
    const float h01 = (-2.0f * t + 3.0f) * t * t;
    const float h11 = (t - 1.0f) * t * t;
    return h00 * p1 + h10 * m1 + h01 * p2 + h11 * m2;
}
