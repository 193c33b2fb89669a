#pragma once
// Texture settings: the texture detail level that the mod start sets. No
// texture resources are kept here.
#include <cstdint>

namespace Texture {
// Level 1, 2 or 3 (lower levels drop mip levels when textures load); other
// values are ignored.
void SetDetailLevel(int32_t level);
int32_t GetDetailLevel(); // 3 until set
} // namespace Texture
