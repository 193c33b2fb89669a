// The texture script library "raTexture", driven from a real Lua state.
#include "Cross/RenderAnim/TextureLuaLib.h"

#include "Cross/RenderAnim/Texture.h"
#include "Engine/Script/LuaConfig.h"
#include "Engine/Script/LuaLibrary.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextureLuaLib, ScriptsSetAndReadTheDetailLevel)
{
    EXPECT_STREQ(LUALIB_RATEXTURE, "raTexture");
    ASSERT_NE(LuaLibMan::FindLibrary(LUALIB_RATEXTURE), nullptr);
    // The detail level is shared by the whole process, so it is saved here and put back at the end
    // for the tests that follow.
    const int32_t before = Texture::GetDetailLevel();
    LuaConfig lua("test");
    ASSERT_TRUE(lua.RegisterLibrary(LUALIB_RATEXTURE));

    // Only the three levels are taken; fractions are cut.
    struct Case {
        const char* argument;
        int32_t level;
    };
    // The order of the rows matters, since a refused value leaves the level of the row before.
    // "2.7" sets 2, the five bad values must all leave 2, and the last row shows that a good value
    // is still taken.
    const Case cases[] = {{"1", 1}, {"2.7", 2}, {"0", 2}, {"4", 2}, {"-1", 2}, {"1e30", 2}, {"0/0", 2}, {"3", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        // Setting and reading run in one script, so the level can be checked both in Texture and
        // in the script's global d.
        ASSERT_TRUE(lua.RunString(
            (std::string("texture_setdetail(") + c.argument + ") d = texture_getdetail()").c_str(), false))
            << lua.GetLastError();
        EXPECT_EQ(Texture::GetDetailLevel(), c.level);
        EXPECT_EQ(lua.GetNumber("d"), c.level);
    }

    EXPECT_FALSE(lua.RunString("texture_setdetail('high')", false));
    EXPECT_NE(lua.GetLastError().find("Invalid parameter 1 in call to 'texture_setdetail': float expected"),
              std::string::npos)
        << lua.GetLastError();
    EXPECT_FALSE(lua.RunString("texture_getdetail(1)", false));

    ASSERT_TRUE(lua.DeRegisterLibrary(LUALIB_RATEXTURE));
    EXPECT_EQ(lua.GetType("texture_setdetail"), LuaConfig::TypeNil);
    Texture::SetDetailLevel(before);
}

} // namespace
