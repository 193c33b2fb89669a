// Rows of numbers read from Lua data tables.
#include "math/LuaFloatArray.h"

#include "Engine/Script/LuaConfig.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Feeds named Lua globals to ReadLuaFloatArray and checks the returned count, the values written
// and the table depth left behind. Reading ends at the first element that is not a number, so gap
// yields 2 although a 4 follows its nil, and a name that holds no table yields 0.
TEST(LuaFloatArray, StopsAtTheFirstMissingNumber)
{
    LuaConfig config("");
    ASSERT_TRUE(config.RunString("three = {1, 2.5, 3}  gap = {1, 2, nil, 4}  five = {1, 2, 3, 4, 5}\n"
                                 "word = {7, 'x', 9}  number = 5  keyed = {a = 1}  text = '1'\n"
                                 "outer = { inner = {10, 20} }"));
    struct Case {
        const char* name;
        int32_t count;
        int32_t read;
        std::vector<float> values;
    };
    const Case cases[] = {
        {"three", 4, 3, {1.0f, 2.5f, 3.0f}},
        {"gap", 4, 2, {1.0f, 2.0f}},
        {"five", 4, 4, {1.0f, 2.0f, 3.0f, 4.0f}},
        {"word", 3, 1, {7.0f}},
        {"three", 0, 0, {}},
        {"number", 4, 0, {}},
        {"text", 4, 0, {}},
        {"keyed", 4, 0, {}},
        {"missing", 4, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No expected row contains -1, so a slot still holding it was not written; the fifth slot
        // lies past the largest count, 4.
        float out[5] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
        EXPECT_EQ(ReadLuaFloatArray(config, c.name, out, c.count), c.read);
        for (size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(out[i], c.values[i]) << i;
        for (size_t i = c.values.size(); i < 5; ++i) EXPECT_EQ(out[i], -1.0f) << "untouched " << i;
        EXPECT_EQ(config.GetTableDepth(), 0u);
    }

    // Names resolve in the table entered.
    ASSERT_TRUE(config.PushTable("outer"));
    float out[2] = {};
    EXPECT_EQ(ReadLuaFloatArray(config, "inner", out, 2), 2);
    EXPECT_EQ(out[1], 20.0f);
    // The read must leave the entered table open, or PopTable below would have nothing to match.
    EXPECT_EQ(config.GetTableDepth(), 1u);
    config.PopTable();
}

} // namespace
