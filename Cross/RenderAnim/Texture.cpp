#include "Cross/RenderAnim/Texture.h"

namespace {
// The detail level textures load with: 3 keeps every mip level.
int32_t g_textureDetailLevel = 3;
} // namespace

void Texture::SetDetailLevel(int32_t level)
{
    if (level >= 1 && level <= 3) {
        g_textureDetailLevel = level;
    }
}

int32_t Texture::GetDetailLevel()
{
    return g_textureDetailLevel;
}
