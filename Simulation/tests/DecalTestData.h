#pragma once
// Test support for the decal tests: a working folder that is the data alias
// too (decal textures are looked up under "DATA:art/decals/"), and the bytes
// of a small uncompressed 32-bit TGA to put there.
#include "Engine/File/FilePath.h"
#include "Engine/TestSupport/TempFolder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace decaltest {

// w x h texels of one alpha, stored top-down.
inline std::vector<uint8_t> TgaBytes(uint16_t w, uint16_t h, uint8_t alpha)
{
    const uint32_t texels = uint32_t(w) * h;
    std::vector<uint8_t> bytes(18 + 4 * size_t(texels), 0);
    bytes[2] = 2; // uncompressed true colour
    bytes[12] = uint8_t(w), bytes[13] = uint8_t(w >> 8);
    bytes[14] = uint8_t(h), bytes[15] = uint8_t(h >> 8);
    bytes[16] = 32;
    bytes[17] = 0x28;
    for (uint32_t i = 0; i < texels; ++i) {
        uint8_t* texel = &bytes[18 + 4 * size_t(i)];
        texel[0] = uint8_t(i), texel[1] = 0x40, texel[2] = 0x80, texel[3] = alpha;
    }
    return bytes;
}

class DataFolder : public TempWorkingFolder {
public:
    explicit DataFolder(const char* name) : TempWorkingFolder(name), m_name(name)
    {
        m_added = FilePath::AddAlias("data", m_name.c_str(), 100,
                                     FilePathHD::Create(Path().string().c_str(), FilePath::Mode_ReadWrite));
    }
    ~DataFolder()
    {
        if (m_added) FilePath::RemoveAlias("data", m_name.c_str());
    }
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

private:
    std::string m_name;
    bool m_added = false;
};

} // namespace decaltest
