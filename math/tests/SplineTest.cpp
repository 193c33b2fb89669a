// The TCB spline: end handling, the keys it passes through, clamping and
// the Catmull-Rom and smooth-step special cases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "math/Spline.h"

namespace {

struct Keys {
    std::vector<float> v, t, c, b;
    explicit Keys(std::vector<float> values) : v(std::move(values)), t(v.size()), c(v.size()), b(v.size()) {}
    float Eval(float x) const
    {
        return EvalTCBSpline(x, static_cast<int32_t>(v.size()), v.data(), t.data(), c.data(), b.data());
    }
};

TEST(EvalTCBSpline, FewKeysAndEnds)
{
    EXPECT_EQ(EvalTCBSpline(0.5f, 0, nullptr, nullptr, nullptr, nullptr), 0.0f);
    for (int n = 1; n <= 3; ++n) {
        Keys k({7, 8, 9});
        k.v.resize(n);
        k.t.resize(n), k.c.resize(n), k.b.resize(n);
        for (float x : {0.0f, 0.5f, 1.0f}) EXPECT_EQ(k.Eval(x), 7.0f) << n;
    }

    const Keys k({100, 1, 5, 2, 9, -50});
    struct Case {
        float x;
        float value;
    };
    // Segments run 1 -> 5 -> 2 -> 9; the outer keys only shape the ends.
    const Case cases[] = {
        {0.0f, 1.0f},
        {1.0f / 3.0f, 5.0f},
        {2.0f / 3.0f, 2.0f},
        {1.0f, 9.0f},
        {-5.0f, 1.0f},
        {7.0f, 9.0f},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(k.Eval(c.x), c.value, 1e-5f) << c.x;
    EXPECT_EQ(k.Eval(0.0f), 1.0f); // the keys are hit exactly at the ends
    EXPECT_EQ(k.Eval(1.0f), 9.0f);
}

TEST(EvalTCBSpline, WorkedValues)
{
    // Catmull-Rom through 0, 0, 1, 1 (one segment from 0 to 1 with the
    // neighbours repeating the ends): tangents 0.5 at both keys, so the
    // midpoint is 0.5, a quarter in 0.203125 and a tenth in 0.064.
    Keys k({0, 0, 1, 1});
    EXPECT_NEAR(k.Eval(0.5f), 0.5f, 1e-6f);
    EXPECT_NEAR(k.Eval(0.25f), 0.203125f, 1e-6f);
    EXPECT_NEAR(k.Eval(0.1f), 0.064f, 1e-6f);

    // Linear keys give a straight line with Catmull-Rom tangents.
    Keys line({-1, 0, 1, 2, 3});
    for (float x : {0.1f, 0.4f, 0.75f}) EXPECT_NEAR(line.Eval(x), 2.0f * x, 1e-5f) << x;

    // Tension 1 at both keys zeroes the tangents: the smooth step
    // 3t^2 - 2t^3 between the keys.
    Keys tense({0, 0, 1, 1});
    tense.t = {0, 1, 1, 0};
    EXPECT_NEAR(tense.Eval(0.1f), 0.028f, 1e-6f);
    EXPECT_NEAR(tense.Eval(0.25f), 0.15625f, 1e-6f);

    // Bias and continuity: outgoing tangent at P1 with B = 1 takes only the
    // incoming chord (a = 1, b = 0): keys 0, 2, 3, 3 -> M1 = 2, M2 = 0.5.
    Keys biased({0, 2, 3, 3});
    biased.b = {0, 1, 0, 0};
    // h00 P1 + h10 M1 + h01 P2 + h11 M2 at t = 0.5:
    // 0.5 * 2 + 0.125 * 2 + 0.5 * 3 - 0.125 * 0.5 = 2.6875.
    EXPECT_NEAR(biased.Eval(0.5f), 2.6875f, 1e-6f);
    Keys cont({0, 2, 3, 3});
    cont.c = {0, -1, 0, 0}; // C = -1: a = 0, b = 1: M1 = P2 - P1 = 1
    EXPECT_NEAR(cont.Eval(0.5f), 0.5f * 2 + 0.125f * 1 + 0.5f * 3 - 0.125f * 0.5f, 1e-6f);
}

} // namespace
