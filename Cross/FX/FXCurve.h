#pragma once
// Evaluating the curves of effect properties (FXValue.h) over an effect's
// life. A valid curve (the only kind properties accept, FXProp.h) has at
// least two keys, starts at time 0, ends at time 1 and rises strictly;
// these functions still answer for any non-empty curve.
//
//   FXCurveSegment  the key that starts the segment holding t: with one key
//                   0; else i - 1 for the first key i >= 1 whose time is
//                   >= t, the last key when there is none.
//   value at t      interpolated between that key and the next (the key
//                   itself when it is the last), so times past the end give
//                   the last value and times before the second key
//                   extrapolate along the first segment.
//   colours         each channel a + (b - a) * f truncated toward zero; at
//                   or past the last key, or with one key, the last colour.
//   FXCurveMean     the mean over [a, b] by trapezoids; 0 when b - a < 1e-6.
// An empty curve gives 0, (0, 0, 0) or colour 0.
#include "Cross/FX/FXValue.h"

#include <cstddef>

size_t FXCurveSegment(const FXTimeFloats& curve, float t);
size_t FXCurveSegment(const FXTimeVectors& curve, float t);
size_t FXCurveSegment(const FXTimeColours& curve, float t);

float FXCurveValue(const FXTimeFloats& curve, float t);
Math::Vector3f FXCurveVectorValue(const FXTimeVectors& curve, float t);
MathPrim::Colour FXCurveColourValue(const FXTimeColours& curve, float t);
float FXCurveMean(const FXTimeFloats& curve, float a, float b);
