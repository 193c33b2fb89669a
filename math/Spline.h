#pragma once
// One-dimensional cubic Kochanek-Bartels (tension, continuity, bias) spline
// through n key values, evaluated by a global parameter x in [0, 1]. The
// curve runs from values[1] (x = 0) to values[n - 2] (x = 1); values[0] and
// values[n - 1] only shape the end segments. With all tension, continuity
// and bias 0 it is the Catmull-Rom spline through the keys.
#include <cstdint>

// x outside [0, 1] (or NaN) is clamped to the nearer end (NaN to 0). Fewer
// than four keys give values[0], or 0 when there are none. The four arrays
// hold n floats each.
float EvalTCBSpline(float x, int32_t n, const float* values, const float* tension, const float* continuity,
                    const float* bias);
