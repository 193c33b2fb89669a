#include "Cross/RenderAnim/TextureLuaLib.h"

#include "Cross/RenderAnim/Texture.h"
#include "Engine/Script/StaticLuaLibrary.h"

const char* const LUALIB_RATEXTURE = "raTexture";

namespace {

void SetDetail(float level)
{
    // Only the three levels reach the texture code; anything else (huge,
    // not a number) would not survive the conversion to an integer.
    if (level >= 1.0f && level < 4.0f) Texture::SetDetailLevel(static_cast<int32_t>(level));
}

int32_t GetDetail()
{
    return Texture::GetDetailLevel();
}

const LuaBinding::Function kFunctions[] = {
    {"texture_setdetail", &SetDetail},
    {"texture_getdetail", &GetDetail},
};

StaticLuaLibrary g_textureLuaLib(LUALIB_RATEXTURE, kFunctions);

} // namespace
