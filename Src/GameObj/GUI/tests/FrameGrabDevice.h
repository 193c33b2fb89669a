#pragma once
// Test support for the captures: a null device whose frame grab answers a
// small synthetic frame (a new one for every grab: pixel (x, y) of grab k
// is blue k, green x, red y, alpha 200 + k) and records the captures'
// other controls, opened as the active device; a "Screen:" folder of the
// test's own; and reading back the TGA files written there.
#include "Cross/Vantix/Common/NullDevice.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxDriver.h"
#include "Engine/File/FilePath.h"
#include "Engine/TestSupport/TempFolder.h"
#include "Src/GameObj/GUI/ScreenshotWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace capturetest {

struct ControlCall {
    int32_t operation = 0;
    float offset[3] = {};
    intptr_t value = 0;
};

struct GrabState {
    int32_t width = 3;
    int32_t height = 2;
    int32_t grabs = 0;
    int32_t releases = 0;
    std::vector<ControlCall> controls; // 6 and 7
    std::vector<uint8_t> pixels;
    FrameGrab record;
};

inline GrabState& Grab()
{
    static GrabState s_state;
    return s_state;
}

// The bytes (B, G, R, A) of pixel (x, y) of grab k.
inline std::vector<uint8_t> GrabPixel(int32_t k, int32_t x, int32_t y)
{
    return {uint8_t(k), uint8_t(x), uint8_t(y), uint8_t(200 + k)};
}

class GrabDevice : public vx::NullDevice {
public:
    intptr_t Control(int32_t operation, void* data) override
    {
        GrabState& s = Grab();
        if (operation == kControlGrabFrame) {
            s.pixels.clear();
            for (int32_t y = 0; y < s.height; ++y) {
                for (int32_t x = 0; x < s.width; ++x) {
                    const std::vector<uint8_t> p = GrabPixel(s.grabs, x, y);
                    s.pixels.insert(s.pixels.end(), p.begin(), p.end());
                }
            }
            ++s.grabs;
            s.record = {s.width, s.height, s.pixels.data()};
            return reinterpret_cast<intptr_t>(&s.record);
        }
        if (operation == kControlReleaseGrab) {
            EXPECT_EQ(data, &s.record);
            ++s.releases;
            return 1;
        }
        if (operation == kControlProjectionOffset) {
            ControlCall call{operation};
            std::memcpy(call.offset, data, sizeof(call.offset));
            s.controls.push_back(call);
            return 1;
        }
        if (operation == kControlProjectionJitter) {
            ControlCall call{operation};
            call.value = reinterpret_cast<intptr_t>(data);
            s.controls.push_back(call);
            return 1;
        }
        return vx::NullDevice::Control(operation, data);
    }
    const vx::DisplayMode* GetMode() override
    {
        m_mode.width = Grab().width;
        m_mode.height = Grab().height;
        return &m_mode;
    }

private:
    vx::DisplayMode m_mode;
};

inline vx::DriverArray InspectGrab(int32_t* version, int32_t* revision, int32_t*)
{
    static const vx::DriverDesc s_desc = [] {
        vx::DriverDesc d;
        d.name = "Grab";
        return d;
    }();
    *version = vx::kDriverVersion;
    *revision = vx::kDriverRevision;
    return {&s_desc, &s_desc + 1};
}

inline vx::Device* CreateGrab(int32_t, const char*)
{
    return new GrabDevice();
}

// Every test gets its own "Screen:" folder and the grab device (or, with
// OpenNullDevice, the null device, which has no frame to give).
class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CloseDevice();
        Grab() = GrabState{};
        ASSERT_TRUE(FilePath::AddAlias("Screen", "capturetest", 0, FilePathHD::Create(m_screen.File("").c_str(), 3)));
        OpenDevice("Grab");
        ScreenshotWriter::Destroy();
    }
    void TearDown() override
    {
        ScreenshotWriter::Destroy();
        CloseDevice();
        FilePath::RemoveAlias("Screen", "capturetest");
    }

    void OpenDevice(const char* name)
    {
        CloseDevice();
        m_drivers.Write("vxnone.so", "not a library");
        vxRegisterBuiltInDriver(&InspectGrab, &CreateGrab);
        int32_t status = 0;
        vxEnumerateDrivers(&status, (m_drivers.Path().string() + "/").c_str());
        for (const vx::DriverDesc& d : vxGetDriverList()) {
            if (d.name == name) {
                ASSERT_TRUE(vxOpenDevice(&d));
            }
        }
        if (vxGetDevice() == nullptr) {
            vx::DriverDesc null;
            null.name = "Null";
            ASSERT_TRUE(vxOpenDevice(&null));
        }
    }
    void OpenNullDevice() { OpenDevice("Null"); }
    static void CloseDevice()
    {
        if (vxIsInScene()) vxEndScene();
        if (vxGetDevice()) vxDestroyDevice();
        vxResetState();
        vxClearBuiltInDrivers();
    }

    bool Exists(const std::string& name) const { return m_screen.Exists(name); }
    std::vector<uint8_t> Bytes(const std::string& name) const
    {
        std::ifstream in(m_screen.File(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // A composite's expected file: the 24-bit header, then the pixels.
    static std::vector<uint8_t> Tga24(int32_t width, int32_t height, const std::vector<uint8_t>& pixels)
    {
        std::vector<uint8_t> file(18 + pixels.size(), 0);
        file[2] = 2;
        file[12] = uint8_t(width);
        file[13] = uint8_t(width >> 8);
        file[14] = uint8_t(height);
        file[15] = uint8_t(height >> 8);
        file[16] = 24;
        std::copy(pixels.begin(), pixels.end(), file.begin() + 18);
        return file;
    }

    TempFolder m_screen{"screen"};
    TempFolder m_drivers{"vxdrivers"};
};

} // namespace capturetest
