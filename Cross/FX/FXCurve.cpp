#include "Cross/FX/FXCurve.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

template <class Curve>
size_t SegmentOf(const Curve& curve, float t)
{
    if (curve.size() <= 1) return 0;
    for (size_t i = 1; i < curve.size(); ++i) {
        if (curve[i].first >= t) return i - 1;
    }
    return curve.size() - 1;
}

// The key that starts t's segment and the one after it (the same key at the
// end of the curve).
template <class Curve>
std::pair<size_t, size_t> KeysAround(const Curve& curve, float t)
{
    const size_t s = SegmentOf(curve, t);
    return {s, s + 1 < curve.size() ? s + 1 : s};
}

float Lerp(float a, float b, float u)
{
    return a * (1.0f - u) + u * b;
}

// One trapezoid piece of the mean: end values p and q over width w.
float PieceArea(float p, float q, float w)
{
    if (w <= 0.0f) return 0.0f;
    return w * std::min(p, q) + 0.5f * w * std::fabs(p - q);
}

} // namespace

size_t FXCurveSegment(const FXTimeFloats& curve, float t)
{
    return SegmentOf(curve, t);
}

size_t FXCurveSegment(const FXTimeVectors& curve, float t)
{
    return SegmentOf(curve, t);
}

size_t FXCurveSegment(const FXTimeColours& curve, float t)
{
    return SegmentOf(curve, t);
}

float FXCurveValue(const FXTimeFloats& curve, float t)
{
    if (curve.empty()) return 0.0f;
    const auto [s, n] = KeysAround(curve, t);
    const auto& a = curve[s];
    const auto& b = curve[n];
    if (a.second == b.second) return a.second;
    const float u = (t - a.first) / (b.first - a.first);
    return Lerp(a.second, b.second, u);
}

Math::Vector3f FXCurveVectorValue(const FXTimeVectors& curve, float t)
{
    if (curve.empty()) return {0.0f, 0.0f, 0.0f};
    const auto [s, n] = KeysAround(curve, t);
    const auto& a = curve[s];
    const auto& b = curve[n];
    if (a.second == b.second) return a.second;
    const float u = (t - a.first) / (b.first - a.first);
    return {Lerp(a.second.x, b.second.x, u), Lerp(a.second.y, b.second.y, u), Lerp(a.second.z, b.second.z, u)};
}

MathPrim::Colour FXCurveColourValue(const FXTimeColours& curve, float t)
{
    if (curve.empty()) return {};
    const size_t s = SegmentOf(curve, t);
    if (s + 1 >= curve.size() || t >= curve.back().first) return curve.back().second;
    const auto& a = curve[s];
    const auto& b = curve[s + 1];
    const float f = (t - a.first) / (b.first - a.first);
    // Truncated toward zero and held to 0..255: below 0 (and NaN) is 0,
    // 255 and above is 255, and in between the conversion truncates, so no
    // call to trunc is needed.
    auto channel = [f](uint8_t x, uint8_t y) {
        const float v = float(x) + (float(y) - float(x)) * f;
        if (!(v > 0.0f)) return uint8_t(0);
        if (v >= 255.0f) return uint8_t(255);
        return static_cast<uint8_t>(static_cast<int>(v));
    };
    MathPrim::Colour c;
    c.a = channel(a.second.a, b.second.a);
    c.r = channel(a.second.r, b.second.r);
    c.g = channel(a.second.g, b.second.g);
    c.b = channel(a.second.b, b.second.b);
    return c;
}

float FXCurveMean(const FXTimeFloats& curve, float a, float b)
{
    if (!(b - a >= 1e-6f) || curve.empty()) return 0.0f;
    const size_t sa = SegmentOf(curve, a);
    const size_t sb = SegmentOf(curve, b);
    const float va = FXCurveValue(curve, a);
    const float vb = FXCurveValue(curve, b);
    if (sa >= sb) return (va + vb) * 0.5f;
    // From a to the key that ends a's segment, the whole segments up to key
    // sb, then from key sb to b.
    const size_t end = sa + 1;
    float area = PieceArea(va, curve[end].second, curve[end].first - a);
    for (size_t k = end; k < sb; ++k) {
        area += PieceArea(curve[k].second, curve[k + 1].second, curve[k + 1].first - curve[k].first);
    }
    area += PieceArea(curve[sb].second, vb, b - curve[sb].first);
    return area / (b - a);
}
