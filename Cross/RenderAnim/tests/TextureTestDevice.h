#pragma once
// Test support for textures: a device whose textures take the formats and
// pixel layouts a test gives them (the null device takes neither luminance
// nor palette textures and has one 32-bit layout), opened as the active
// device through the built-in driver table, with the small-texture flag on
// request.
#include "Cross/Vantix/Common/NullDevice.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxDriver.h"
#include "Engine/File/FilePath.h"
#include "Engine/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <vector>

namespace textest {

// The layouts the tests use.
inline vx::PixelFormat Bgra8888()
{
    vx::PixelFormat pf;
    pf.bitsPerPixel = 32;
    pf.redMask = 0x00FF0000u, pf.greenMask = 0x0000FF00u, pf.blueMask = 0x000000FFu, pf.alphaMask = 0xFF000000u;
    pf.redShift = 16, pf.greenShift = 8, pf.blueShift = 0, pf.alphaShift = 24;
    return pf;
}
inline vx::PixelFormat Xrgb8888() // no alpha bits
{
    vx::PixelFormat pf = Bgra8888();
    pf.alphaMask = 0, pf.alphaShift = 0, pf.alphaLoss = 8;
    return pf;
}
inline vx::PixelFormat Abgr8888() // R in the low byte: repacked, never copied
{
    vx::PixelFormat pf;
    pf.bitsPerPixel = 32;
    pf.redMask = 0x000000FFu, pf.greenMask = 0x0000FF00u, pf.blueMask = 0x00FF0000u, pf.alphaMask = 0xFF000000u;
    pf.redShift = 0, pf.greenShift = 8, pf.blueShift = 16, pf.alphaShift = 24;
    return pf;
}
inline vx::PixelFormat Argb4444()
{
    vx::PixelFormat pf;
    pf.bitsPerPixel = 16;
    pf.redMask = 0x0F00u, pf.greenMask = 0x00F0u, pf.blueMask = 0x000Fu, pf.alphaMask = 0xF000u;
    pf.redShift = 8, pf.greenShift = 4, pf.blueShift = 0, pf.alphaShift = 12;
    pf.redLoss = 4, pf.greenLoss = 4, pf.blueLoss = 4, pf.alphaLoss = 4;
    return pf;
}
inline vx::PixelFormat Rgb565()
{
    vx::PixelFormat pf;
    pf.bitsPerPixel = 16;
    pf.redMask = 0xF800u, pf.greenMask = 0x07E0u, pf.blueMask = 0x001Fu;
    pf.redShift = 11, pf.greenShift = 5, pf.blueShift = 0, pf.alphaShift = 0;
    pf.redLoss = 3, pf.greenLoss = 2, pf.blueLoss = 3, pf.alphaLoss = 8;
    return pf;
}
inline vx::PixelFormat Argb1555()
{
    vx::PixelFormat pf;
    pf.bitsPerPixel = 16;
    pf.redMask = 0x7C00u, pf.greenMask = 0x03E0u, pf.blueMask = 0x001Fu, pf.alphaMask = 0x8000u;
    pf.redShift = 10, pf.greenShift = 5, pf.blueShift = 0, pf.alphaShift = 15;
    pf.redLoss = 3, pf.greenLoss = 3, pf.blueLoss = 3, pf.alphaLoss = 7;
    return pf;
}
inline vx::PixelFormat Rgb888() // 24 bits: B, G, R bytes
{
    vx::PixelFormat pf;
    pf.bitsPerPixel = 24;
    pf.redMask = 0xFF0000u, pf.greenMask = 0x00FF00u, pf.blueMask = 0x0000FFu;
    pf.redShift = 16, pf.greenShift = 8, pf.blueShift = 0, pf.alphaShift = 0;
    pf.alphaLoss = 8;
    return pf;
}
inline vx::PixelFormat Luminance8()
{
    vx::PixelFormat pf;
    pf.bitsPerPixel = 8;
    pf.redMask = 0xFF, pf.greenMask = 0xFF, pf.blueMask = 0xFF;
    pf.alphaLoss = 8;
    return pf;
}

// What the device's textures do; shared by every texture it makes.
struct TextureRules {
    std::set<int32_t> refused; // formats whose Create fails
    vx::PixelFormat colourLayout = Bgra8888();
    int32_t extraPitch = 0; // bytes after each row of a pixel level
    int32_t createCalls = 0;
    std::vector<int32_t> formatsTried;
};

// Levels are rows of `pitch` bytes (pixel formats) or packed 4x4 blocks,
// as the null texture keeps them.
class RuleTexture : public vx::Texture {
public:
    explicit RuleTexture(TextureRules& rules) : m_rules(rules) {}

    bool Create(int32_t format, int32_t width, int32_t height, bool mipmaps, int32_t dynamic, bool renderable) override
    {
        ++m_rules.createCalls;
        m_rules.formatsTried.push_back(format);
        if (m_rules.refused.count(format) || format < 0 || format > vx::TF_DXT5 || width <= 0 || height <= 0)
            return false;
        m_format = format;
        m_width = width;
        m_height = height;
        m_dynamic = dynamic;
        m_renderable = renderable;
        m_levels.assign(static_cast<size_t>(vx::TextureLevelCount(width, height, mipmaps)), {});
        for (int32_t l = 0; l < GetLevelCount(); ++l) m_levels[l].assign(LevelBytes(l), 0xCD);
        return true;
    }
    bool CreateCopy(vx::Texture*, int32_t) override { return false; }
    void Destroy() override { m_levels.clear(); }
    bool Lock(void** data, int32_t* pitch, int32_t, int32_t level, int32_t, int32_t, int32_t, int32_t, int32_t) override
    {
        if (level < 0 || level >= GetLevelCount()) return false;
        *data = m_levels[level].data();
        *pitch = Pitch(level);
        ++locks;
        return true;
    }
    void Unlock(int32_t) override { ++unlocks; }
    bool SetPalette(int32_t count, const uint8_t* entries) override
    {
        if (m_format != vx::TF_PALETTE) return false;
        palette.assign(entries, entries + count * 4);
        ++paletteSets;
        return true;
    }
    bool GetPalette(int32_t count, uint8_t* entries) override
    {
        if (m_format != vx::TF_PALETTE || palette.size() < size_t(count) * 4) return false;
        std::memcpy(entries, palette.data(), size_t(count) * 4);
        return true;
    }
    int32_t GetFormat() override { return m_format; }
    int32_t GetDynamic() override { return m_dynamic; }
    int32_t GetWidth() override { return m_width; }
    int32_t GetHeight() override { return m_height; }
    bool GetPixelFormat(vx::PixelFormat* format) override
    {
        switch (m_format) {
        case vx::TF_RGB:
        case vx::TF_RGBA:
        case vx::TF_RGBAMASK: *format = m_rules.colourLayout; return true;
        case vx::TF_LUMINANCE: *format = Luminance8(); return true;
        case vx::TF_DXT1: *format = vx::PixelFormat{}, format->bitsPerPixel = 4; return true;
        case vx::TF_DXT3:
        case vx::TF_DXT5: *format = vx::PixelFormat{}, format->bitsPerPixel = 8; return true;
        default: return false;
        }
    }
    bool IsRenderable() override { return m_renderable; }
    int32_t GetLevelCount() override { return static_cast<int32_t>(m_levels.size()); }
    void SetUserValue(int32_t) override {}
    int32_t GetUserValue() override { return 0; }
    void SetLodBias(float) override {}
    float GetLodBias() override { return 0.0f; }

    std::vector<uint8_t>& Level(int32_t level) { return m_levels[level]; }
    int32_t LevelWidth(int32_t level) const { return std::max(1, m_width >> level); }
    int32_t LevelHeight(int32_t level) const { return std::max(1, m_height >> level); }
    int32_t Pitch(int32_t level) const
    {
        if (m_format >= vx::TF_DXT1) return BlockRowBytes(level) / 4; // texel rows of a block row
        return LevelWidth(level) * TexelBytes() + m_rules.extraPitch;
    }

    std::vector<uint8_t> palette;
    int32_t paletteSets = 0;
    int32_t locks = 0;
    int32_t unlocks = 0;

private:
    int32_t TexelBytes() const
    {
        if (m_format == vx::TF_PALETTE || m_format == vx::TF_LUMINANCE) return 1;
        return m_rules.colourLayout.bitsPerPixel / 8;
    }
    int32_t BlockRowBytes(int32_t level) const
    {
        return std::max(1, LevelWidth(level) / 4) * (m_format == vx::TF_DXT1 ? 8 : 16);
    }
    size_t LevelBytes(int32_t level) const
    {
        if (m_format >= vx::TF_DXT1) return size_t(BlockRowBytes(level)) * std::max(1, LevelHeight(level) / 4);
        return size_t(Pitch(level)) * LevelHeight(level);
    }

    TextureRules& m_rules; // the device's; outlives its textures in the tests
    int32_t m_format = vx::TF_NONE;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_dynamic = 0;
    bool m_renderable = false;
    std::vector<std::vector<uint8_t>> m_levels;
};

inline TextureRules& Rules()
{
    static TextureRules s_rules;
    return s_rules;
}
inline int32_t& Capabilities()
{
    static int32_t s_caps = 0;
    return s_caps;
}

class RuleDevice : public vx::NullDevice {
public:
    vx::Texture* CreateTexture() override { return new RuleTexture(Rules()); }
    const vx::DriverDesc* GetDriverInfo() override
    {
        m_desc.name = "Rules";
        m_desc.capabilityFlags = Capabilities();
        return &m_desc;
    }

private:
    vx::DriverDesc m_desc;
};

inline vx::DriverArray InspectRules(int32_t* version, int32_t* revision, int32_t*)
{
    static const vx::DriverDesc s_desc = [] {
        vx::DriverDesc d;
        d.name = "Rules";
        return d;
    }();
    *version = vx::kDriverVersion;
    *revision = vx::kDriverRevision;
    return {&s_desc, &s_desc + 1};
}

inline vx::Device* CreateRules(int32_t, const char*)
{
    return new RuleDevice();
}

// Opens the rule device (small textures on request) for each test and
// leaves the device layer closed afterwards.
class TextureDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Close();
        Rules() = TextureRules{};
        Capabilities() = 0;
        // The built-in drivers are asked only when the drivers folder has a
        // candidate file; a file that is no library is passed over.
        m_drivers.Write("vxnone.so", "not a library");
        vxRegisterBuiltInDriver(&InspectRules, &CreateRules);
        int32_t status = 0;
        vxEnumerateDrivers(&status, (m_drivers.Path().string() + "/").c_str());
        for (const vx::DriverDesc& d : vxGetDriverList()) {
            if (d.name == "Rules") {
                ASSERT_TRUE(vxOpenDevice(&d));
            }
        }
        ASSERT_NE(vxGetDevice(), nullptr);
    }
    void TearDown() override { Close(); }

    static void Close()
    {
        if (vxGetDevice()) vxDestroyDevice();
        vxResetState();
        vxClearBuiltInDrivers();
    }

    static void SmallTextures(bool on) { Capabilities() = on ? vx::CAPS_SMALLTEXTURES : 0; }

private:
    TempFolder m_drivers{"vxdrivers"};
};

// A 32-bit TGA file, rows as given.
inline std::vector<uint8_t> TexTgaBytes(uint16_t w, uint16_t h, uint8_t alpha)
{
    const uint32_t texels = uint32_t(w) * h;
    std::vector<uint8_t> bytes(18 + 4 * size_t(texels), 0);
    bytes[2] = 2;
    bytes[12] = uint8_t(w), bytes[13] = uint8_t(w >> 8);
    bytes[14] = uint8_t(h), bytes[15] = uint8_t(h >> 8);
    bytes[16] = 32;
    bytes[17] = 0x28;
    for (uint32_t i = 0; i < texels; ++i) {
        uint8_t* texel = &bytes[18 + 4 * size_t(i)];
        texel[0] = uint8_t(i), texel[1] = uint8_t(i * 3), texel[2] = uint8_t(i * 5), texel[3] = alpha;
    }
    return bytes;
}

// The working folder of a test that is the data alias too: image files are
// looked up under "DATA:" (a name without an alias gets it).
class TextureDataFolder : public TempWorkingFolder {
public:
    explicit TextureDataFolder(const char* name) : TempWorkingFolder(name), m_name(name)
    {
        m_added = FilePath::AddAlias("data", m_name.c_str(), 100,
                                     FilePathHD::Create(Path().string().c_str(), FilePath::Mode_ReadWrite));
    }
    ~TextureDataFolder()
    {
        if (m_added) FilePath::RemoveAlias("data", m_name.c_str());
    }
    TextureDataFolder(const TextureDataFolder&) = delete;
    TextureDataFolder& operator=(const TextureDataFolder&) = delete;

private:
    std::string m_name;
    bool m_added = false;
};

} // namespace textest
