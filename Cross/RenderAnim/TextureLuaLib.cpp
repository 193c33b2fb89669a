#include "Cross/RenderAnim/TextureLuaLib.h"

#include "Cross/RenderAnim/Texture.h"
#include "Engine/Script/StaticLuaLibrary.h"

#include <iterator>

const char* const LUALIB_RATEXTURE = "raTexture";

namespace {

int SetDetail(lua_State* state)
{
    LuaLibArgs::CheckCount(state, "texture_setdetail", 1);
    const float level = LuaLibArgs::GetFloat(state, 1, "texture_setdetail");
    // Only the three levels reach the texture code; anything else (huge,
    // not a number) would not survive the conversion to an integer.
    if (level >= 1.0f && level < 4.0f) Texture::SetDetailLevel(static_cast<int32_t>(level));
    return 0;
}

int GetDetail(lua_State* state)
{
    LuaLibArgs::CheckCount(state, "texture_getdetail", 0);
    LuaLibArgs::PushNumber(state, Texture::GetDetailLevel());
    return 1;
}

const LuaBinding::StaticBound kFunctions[] = {
    {"texture_setdetail", &SetDetail},
    {"texture_getdetail", &GetDetail},
};

StaticLuaLibrary g_textureLuaLib(LUALIB_RATEXTURE, kFunctions, std::size(kFunctions));

} // namespace
