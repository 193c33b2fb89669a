// Colours read from Lua tables: clamping, order of writes, missing entries.
#include <gtest/gtest.h>

#include "Engine/Script/LuaConfig.h"
#include "math/ColourRead.h"

namespace {

TEST(ReadColourRGB, ClampsAndStopsAtFirstMissingEntry)
{
    struct Case {
        const char* script;
        bool ok;
        uint32_t argb; // starting from 0x00112233
    };
    const Case cases[] = {
        {"c = { r = 300, g = 16, b = 1 }", true, 0xFFFF1001u},
        {"c = { r = 255, g = 256, b = 0 }", true, 0xFFFFFF00u},
        {"c = { r = 7 }", false, 0xFF072233u},                     // r written, g and b kept
        {"c = { g = 1, b = 2 }", false, 0xFF112233u},              // stops at r: only alpha set
        {"c = { r = 1, g = -4, b = 2 }", false, 0xFF012233u},      // a negative value is no unsigned integer
        {"c = { r = 1, g = 2, b = 3, a = 9 }", true, 0xFF010203u}, // alpha is always 255
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        LuaConfig config("");
        ASSERT_TRUE(config.RunString(c.script));
        ASSERT_TRUE(config.PushTable("c"));
        MathPrim::Colour colour = MathPrim::Colour::FromARGB(0x00112233u);
        EXPECT_EQ(ReadColourRGB(config, colour), c.ok);
        EXPECT_EQ(colour.ToARGB(), c.argb);
        config.PopTable();
    }
}

} // namespace
