#pragma once
// The device layer's codes that the render terrain's shaders and textures
// pass (their meaning belongs to the device), and a locked texture level
// that unlocks itself. Internal to the terrain's sources.
#include "Cross/Vantix/Common/vxInterfaces.h"

#include <cstdint>

namespace TerrainDevice {

// Shader node kinds.
inline constexpr int32_t kNodeOperation = 0;
inline constexpr int32_t kNodeColour = 1;
inline constexpr int32_t kNodeTexture = 2;
// Node operations: 0 passes its first input on, 2 adds, 3 multiplies.
inline constexpr int32_t kOperationPass = 0;
inline constexpr int32_t kOperationAdd = 2;
inline constexpr int32_t kOperationMultiply = 3;
// Colour sources: the node's constant colour or the vertex colour.
inline constexpr int32_t kColourConstant = 0;
inline constexpr int32_t kColourVertex = 1;
// Texture address modes and coordinate sources.
inline constexpr int32_t kAddressClamp = 0;
inline constexpr int32_t kAddressTile = 1;
inline constexpr int32_t kCoordsUv0 = 0;
inline constexpr int32_t kCoordsPosition = 4;
inline constexpr int32_t kCoordsReflection = 6;
// Texture formats.
inline constexpr int32_t kFormatRgb = 0;
inline constexpr int32_t kFormatRgba = 1;
inline constexpr int32_t kFormatLuminance = 3;
inline constexpr int32_t kFormatPalette = 4;
// Primitive type of a triangle list.
inline constexpr int32_t kTriangles = 3;

// Level 0 of a device texture (or a part of it) locked for writing while
// the object lives; Data() is null when the lock failed.
class LockedLevel {
public:
    explicit LockedLevel(vx::Texture* texture, int32_t y = 0) : m_texture(texture)
    {
        void* data = nullptr;
        if (m_texture && m_texture->Lock(&data, &m_pitch, 1, 0, 0, y, -1, -1, 0)) m_data = static_cast<uint8_t*>(data);
    }
    ~LockedLevel()
    {
        if (m_data) m_texture->Unlock(0);
    }
    LockedLevel(const LockedLevel&) = delete;
    LockedLevel& operator=(const LockedLevel&) = delete;
    uint8_t* Data() const { return m_data; }
    int32_t Pitch() const { return m_pitch; }

private:
    vx::Texture* m_texture;
    uint8_t* m_data = nullptr;
    int32_t m_pitch = 0;
};

} // namespace TerrainDevice
