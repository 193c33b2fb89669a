/*
 * Checks the values, properties and curves of the effect system with no manager and no device.
 * Small helpers wrap a raw value as an FXValue; the property tests hand such values by name to a
 * TestType, once BuildProperties has set up its list, and read them back by name or from the bound
 * fields. The curve tests call free functions that turn key lists into values, segments, means and
 * colours. Each test builds its own objects, so none relies on another having run.
 */
#include "Cross/FX/FXCurve.h"
#include "Cross/FX/FXManager.h"
#include "Cross/FX/FXProp.h"

#include "Cross/FX/tests/FXTestStyle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The setter fixes the kind, so Float(1.0f) and Int(1) are different values to a property although
// the number is the same.
FXValue Float(float v)
{
    FXValue x;
    x.SetFloat(v);
    return x;
}

FXValue Bool(bool v)
{
    FXValue x;
    x.SetBool(v);
    return x;
}

FXValue Int(int32_t v)
{
    FXValue x;
    x.SetInt(v);
    return x;
}

FXValue Text(const char* v)
{
    FXValue x;
    x.SetString(v);
    return x;
}

FXValue Curve(FXTimeFloats keys)
{
    FXValue x;
    x.SetTimeFloats(std::move(keys));
    return x;
}

FXValue Volume(FXTimeVectors keys)
{
    FXValue x;
    x.SetTimeVectors(std::move(keys));
    return x;
}

TEST(FXValueTest, KindsReadsAndCopies)
{
    FXValue none;
    EXPECT_EQ(none.GetKind(), FXValue::Kind_None);
    float f = 7.0f;
    EXPECT_FALSE(none.GetFloat(f));
    EXPECT_EQ(f, 7.0f);

    FXValue text = Text("sparks");
    EXPECT_EQ(text.GetKind(), FXValue::Kind_String);
    int32_t i = 3;
    EXPECT_FALSE(text.GetInt(i)); // another kind: output untouched
    EXPECT_EQ(i, 3);
    FXValue copy = text;
    copy.SetString("other");
    std::string read;
    ASSERT_TRUE(text.GetString(read));
    EXPECT_EQ(read, "sparks"); // deep copy
    // Going through a reference makes this a self-assignment: a copy that dropped its old string
    // before reading the source would lose "sparks" here.
    const FXValue& self = text;
    text = self;
    ASSERT_TRUE(text.GetString(read));
    EXPECT_EQ(read, "sparks");

    FXValue curve = Curve({{0.0f, 1.0f}, {1.0f, 2.0f}});
    // One key is already in the output, so appending the two read keys would leave three.
    FXTimeFloats keys{{5.0f, 5.0f}};
    ASSERT_TRUE(curve.GetTimeFloats(keys));
    EXPECT_EQ(keys.size(), 2u); // emptied first
    curve.Reset();
    EXPECT_EQ(curve.GetKind(), FXValue::Kind_None);
}

// Which values each kind of property takes; a refused value leaves the old
// one in place.
TEST(FXPropTest, SetAcceptsOnlyItsKindWithinItsLimits)
{
    fxtest::TestType type;
    type.BuildProperties();
    struct Case {
        const char* property;
        FXValue value;
        bool accepted;
    };
    // The rows run in order on one object, so a refused row is compared with what earlier rows
    // left behind. The limits themselves are allowed: 0 and 100 pass for "Life", -0.1 and 100.5 do
    // not. NaN compares false with either limit, so a check written as v < low || v > high would
    // let it in.
    const Case cases[] = {
        {"Life", Float(1.5f), true},
        {"Life", Float(0.0f), true},
        {"Life", Float(100.0f), true},
        {"Life", Float(100.5f), false},
        {"Life", Float(-0.1f), false},
        {"Life", Float(std::nanf("")), false},
        {"Life", Int(1), false},
        {"Detail_From", Float(1.0f), true},
        {"Detail_From", Float(1.5f), false},
        {"Hollow_Kin", Bool(true), true},
        {"Hollow_Kin", Bool(false), true},
        {"Hollow_Kin", Int(1), false}, // a bool property refuses kind 2
        {"Count", Int(10), true},
        {"Count", Int(11), false},
        {"Count", Float(3.0f), false},
        {"SortOrder", Int(-50), true},
        {"Texture", Text("a.tga"), true},
        {"Texture", Float(1.0f), false},
        {"Size", Curve({{0.0f, 2.0f}, {1.0f, 4.0f}}), true},
        {"Size", Curve({{0.0f, 1.0f}, {0.9f, 2.0f}}), false},                             // does not end at 1
        {"Size", Curve({{0.0f, 1.0f}, {0.5f, 2.0f}, {0.5f, 3.0f}, {1.0f, 4.0f}}), false}, // not rising
        {"Size", Curve({{0.0f, 1.0f}}), false},                                           // one key
        {"Size", Curve({{0.1f, 1.0f}, {1.0f, 1.0f}}), false},                             // does not start at 0
        {"Size", Curve({{0.0f, 1.0f}, {1.0f, 11.0f}}), false},                            // value beyond its limit
        {"Volume", Volume({{0.0f, {1, 1, 2}}, {1.0f, {0, 0, 0}}}), true},
        {"Volume", Volume({{0.0f, {1, 1, 2}}, {0.5f, {1, -1, 2}}, {1.0f, {0, 0, 0}}}), false},
        {"Path", Volume({{0.7f, {-1, -1, -1}}}), true}, // unchecked: any keys
        {"Missing", Float(0.5f), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.property) + " kind " + std::to_string(c.value.GetKind()));
        FXValue before;
        // For "Missing" this read fails, and the read after the set must fail too.
        const bool known = type.GetProperty(c.property, before);
        EXPECT_EQ(type.SetProperty(c.property, c.value), c.accepted);
        FXValue after;
        EXPECT_EQ(type.GetProperty(c.property, after), known);
        if (c.accepted) {
            EXPECT_EQ(after, c.value);
        } else {
            EXPECT_EQ(after, before);
        }
    }
    EXPECT_EQ(type.life, 100.0f); // the last accepted value
    EXPECT_EQ(type.GetSortOrder(), -50);
}

TEST(FXPropTest, TextValuesAreNormalisedAndInfoIsListedInOrder)
{
    fxtest::TestType type;
    type.BuildProperties();
    // Backslashes turn into slashes and the .LUA ending goes, even in capitals; the .tga below
    // stays, so not every extension is cut.
    ASSERT_TRUE(type.SetProperty("Texture", Text("Art\\FX\\Sparks.LUA")));
    EXPECT_EQ(type.texture, "Art/FX/Sparks");
    ASSERT_TRUE(type.SetProperty("Texture", Text("smoke.tga")));
    EXPECT_EQ(type.texture, "smoke.tga");

    FXPropertyList list;
    ASSERT_TRUE(type.GetProperties(list));
    ASSERT_EQ(list.size(), type.GetPropertyCount());
    EXPECT_EQ(list.front().name, "Life");
    EXPECT_EQ(list.front().help, "seconds");
    // The common four come last, in their order.
    auto it = list.end();
    std::advance(it, -4);
    for (const char* name : {"Detail_From", "Detail_To", "Hollow_Kin", "No_Rotate"}) EXPECT_EQ((it++)->name, name);
    FXPropertyInfo info;
    // The count is one past the last index, so it must be refused.
    EXPECT_FALSE(type.GetPropertyInfo(type.GetPropertyCount(), info));
    ASSERT_TRUE(type.GetPropertyInfo(type.GetPropertyCount() - 1, info));
    EXPECT_EQ(info.name, "No_Rotate");
    EXPECT_EQ(info.help, "This effect does inherit parent's transform");
    EXPECT_EQ(info.value, Bool(false));
    // Names are exact.
    EXPECT_EQ(type.FindProperty("life"), nullptr);
}

TEST(FXCurveTest, ValuesAlongAFloatCurve)
{
    // The curve is 2 + 2t, which gives 3 at 0.5. Past the last key the end value 4 is held, but
    // before the first key the line runs on, so -0.5 gives 2 - 1 = 1.
    const FXTimeFloats curve{{0.0f, 2.0f}, {1.0f, 4.0f}};
    struct Case {
        float t;
        float value;
    } cases[] = {{0.5f, 3.0f}, {0.0f, 2.0f}, {1.0f, 4.0f}, {1.5f, 4.0f}, {-0.5f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_FLOAT_EQ(FXCurveValue(curve, c.t), c.value);
    }
    const FXTimeFloats three{{0.0f, 1.0f}, {0.5f, 1.0f}, {1.0f, 3.0f}};
    // A time equal to an inner key belongs to the segment ending there, so 0.5 is still segment 0.
    // Past the end the index is that of the last key, 2, which has no key after it.
    EXPECT_EQ(FXCurveSegment(three, 0.25f), 0u);
    EXPECT_EQ(FXCurveSegment(three, 0.5f), 0u);
    EXPECT_EQ(FXCurveSegment(three, 0.75f), 1u);
    EXPECT_EQ(FXCurveSegment(three, 2.0f), 2u);
    EXPECT_EQ(FXCurveValue(three, 0.75f), 2.0f);
    EXPECT_EQ(FXCurveValue(FXTimeFloats{}, 0.5f), 0.0f);
}

TEST(FXCurveTest, MeansOverRanges)
{
    // The mean is the area divided by the width: over 0..1 the flat half gives 0.5 * 1 and the
    // rising half 0.5 * 2, in all 1.5. An empty range and a reversed one both give 0.
    const FXTimeFloats curve{{0.0f, 1.0f}, {0.5f, 1.0f}, {1.0f, 3.0f}};
    struct Case {
        float a, b, mean;
    } cases[] = {{0.5f, 1.0f, 2.0f}, {0.0f, 0.5f, 1.0f}, {0.0f, 1.0f, 1.5f}, {0.5f, 0.5f, 0.0f}, {1.0f, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + ".." + std::to_string(c.b));
        EXPECT_FLOAT_EQ(FXCurveMean(curve, c.a, c.b), c.mean);
    }
}

TEST(FXCurveTest, VectorAndColourCurves)
{
    const FXTimeVectors vectors{{0.0f, {0, 0, 0}}, {1.0f, {2, 4, -2}}};
    EXPECT_EQ(FXCurveVectorValue(vectors, 0.5f), (Math::Vector3f{1, 2, -1}));
    EXPECT_EQ(FXCurveVectorValue(vectors, 3.0f), (Math::Vector3f{2, 4, -2}));

    const FXTimeColours colours{{0.0f, MathPrim::Colour::FromARGB(0x00000000)},
                                {1.0f, MathPrim::Colour::FromARGB(0xFFFF0A03)}};
    // Each channel a + (b - a) * f, truncated: 0.5 * 255 = 127.5 -> 127,
    // 0.5 * 3 = 1.5 -> 1.
    EXPECT_EQ(FXCurveColourValue(colours, 0.5f).ToARGB(), 0x7F7F0501u);
    EXPECT_EQ(FXCurveColourValue(colours, 1.0f).ToARGB(), 0xFFFF0A03u);
    EXPECT_EQ(FXCurveColourValue(colours, 9.0f).ToARGB(), 0xFFFF0A03u);
    // A falling channel tells two roundings apart: cutting the sum 127.5 gives 127, while cutting
    // the change to -127 first would give 128.
    const FXTimeColours falling{{0.0f, MathPrim::Colour::FromARGB(0xFF000000)},
                                {1.0f, MathPrim::Colour::FromARGB(0x00000000)}};
    EXPECT_EQ(FXCurveColourValue(falling, 0.5f).a, 127); // 255 - 127.5 truncated toward zero
}

TEST(FXDragFactorTest, RetentionOverAStep)
{
    // With 0.5 the short step keeps 0.75 and the long one keeps 0.5. A negative first argument
    // stops at 0 instead of going below it, and a negative step keeps everything, 1, instead of
    // growing.
    EXPECT_FLOAT_EQ(FXDragFactor(0.5f, 0.05f), 0.75f);
    EXPECT_FLOAT_EQ(FXDragFactor(0.5f, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ(FXDragFactor(-1.0f, 0.1f), 0.0f);
    EXPECT_FLOAT_EQ(FXDragFactor(0.5f, -1.0f), 1.0f);
}

} // namespace
