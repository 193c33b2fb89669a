#pragma once
// A device for the font tests: the null device (whose textures keep their
// texels) that records every immediate draw (shader, primitive type,
// vertices) and, when asked, makes 16-bit textures of the 4-4-4-4 layout
// instead of 32-bit ones. DeviceTest opens it as the active device through
// the built-in driver table for each test and closes the device layer
// afterwards.
#include "Cross/Vantix/Common/NullDevice.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxDriver.h"
#include "Engine/TestSupport/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace fonttest {

struct ImmediateDraw {
    vx::Shader* shader = nullptr;
    int32_t type = -1;
    std::vector<vx::ImmediateVertex> vertices;
};

struct DeviceRecord {
    std::vector<ImmediateDraw> draws;
    bool sixteenBit = false; // textures made from now on
    int32_t modeFlags = 0;   // of the display mode the device reports
};

inline DeviceRecord& Record()
{
    static DeviceRecord s_record;
    return s_record;
}

// 4-4-4-4 texels, two bytes each, in rows of the texture's width.
class Texture16 final : public vx::NullTexture {
public:
    bool Create(int32_t format, int32_t width, int32_t height, bool mipmaps, int32_t dynamic, bool renderable) override
    {
        if (!vx::NullTexture::Create(format, width, height, mipmaps, dynamic, renderable)) return false;
        m_texels.assign(static_cast<size_t>(width) * height, 0);
        return true;
    }
    bool Lock(void** data, int32_t* pitch, int32_t, int32_t level, int32_t x, int32_t y, int32_t, int32_t,
              int32_t) override
    {
        if (level != 0 || x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight()) return false;
        *data = m_texels.data() + static_cast<size_t>(GetWidth()) * y + x;
        *pitch = GetWidth() * 2;
        return true;
    }
    bool GetPixelFormat(vx::PixelFormat* format) override
    {
        vx::PixelFormat pf;
        pf.bitsPerPixel = 16;
        pf.redMask = 0x0F00;
        pf.greenMask = 0x00F0;
        pf.blueMask = 0x000F;
        pf.alphaMask = 0xF000;
        pf.redShift = 8;
        pf.greenShift = 4;
        pf.alphaShift = 12;
        pf.redLoss = pf.greenLoss = pf.blueLoss = pf.alphaLoss = 4;
        *format = pf;
        return true;
    }
    uint16_t Texel(int32_t x, int32_t y) { return m_texels[static_cast<size_t>(GetWidth()) * y + x]; }

private:
    std::vector<uint16_t> m_texels;
};

class FontDevice final : public vx::NullDevice {
public:
    int32_t DrawPrimitives(vx::Shader* shader, int32_t type, const vx::ImmediateVertex* vertices,
                           int32_t count) override
    {
        Record().draws.push_back({shader, type, {vertices, vertices + count}});
        return count;
    }
    vx::Texture* CreateTexture() override
    {
        if (Record().sixteenBit) return new Texture16();
        return vx::NullDevice::CreateTexture();
    }
    const vx::DisplayMode* GetMode() override
    {
        m_mode.modeFlags = Record().modeFlags;
        return &m_mode;
    }
    const vx::DriverDesc* GetDriverInfo() override
    {
        m_desc.name = "FontTest";
        return &m_desc;
    }

private:
    vx::DriverDesc m_desc;
    vx::DisplayMode m_mode;
};

inline vx::DriverArray InspectFontDevice(int32_t* version, int32_t* revision, int32_t*)
{
    static const vx::DriverDesc s_desc = [] {
        vx::DriverDesc d;
        d.name = "FontTest";
        return d;
    }();
    *version = vx::kDriverVersion;
    *revision = vx::kDriverRevision;
    return {&s_desc, &s_desc + 1};
}

inline vx::Device* CreateFontDevice(int32_t, const char*)
{
    return new FontDevice();
}

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Close();
        Record() = DeviceRecord();
        m_drivers.Write("vxnone.so", "not a library");
        vxRegisterBuiltInDriver(&InspectFontDevice, &CreateFontDevice);
        int32_t status = 0;
        vxEnumerateDrivers(&status, (m_drivers.Path().string() + "/").c_str());
        for (const vx::DriverDesc& d : vxGetDriverList()) {
            if (d.name == "FontTest") {
                ASSERT_TRUE(vxOpenDevice(&d));
            }
        }
        ASSERT_NE(vxGetDevice(), nullptr);
        vxBeginScene();
    }
    void TearDown() override { Close(); }

    static void Close()
    {
        if (vxIsInScene()) vxEndScene();
        if (vxGetDevice()) vxDestroyDevice();
        vxResetState();
        vxClearBuiltInDrivers();
    }

private:
    TempFolder m_drivers{"vxdrivers"};
};

} // namespace fonttest
