/*
 * Gives device tests a recording device and a fixture with clean-up on both sides of each test.
 * OpenCounting registers an inspect and a create function, enumerates the drivers, and opens the
 * entry that the inspect function listed, so a test goes through the same steps as a real driver.
 * The test then sets the results the device should report, makes flat vx calls, and reads back the
 * recorded strings. Clean runs before and after each test because the device layer's state is
 * global.
 */
#pragma once
// Test support: a null device that records the calls the layer makes, opened
// through the built-in driver table, and a fixture that leaves the device
// layer as it found it.
#include "Cross/Vantix/Common/NullDevice.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxDriver.h"
#include "Cross/Vantix/Common/vxWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vxtest {

constexpr const char* kCountingName = "Counting";

class CountingDevice : public vx::NullDevice {
public:
    std::vector<std::string> calls;
    bool beginResult = true;
    // Shared by SetDepthBuffer and SetRenderTarget, so clearing it refuses both.
    bool targetResult = true;
    int32_t modeResult = 2;
    // Differs from the 0 that a dropped draw returns, so a test can tell that the device was
    // reached.
    int32_t drawResult = 7;
    std::vector<vx::ImmediateVertex> lastVertices;
    int32_t lastType = -1;
    vx::LightDesc lastLight;
    uint32_t lastMask = 0;

    bool BeginScene() override
    {
        calls.push_back("BeginScene");
        return beginResult;
    }
    bool EndScene() override
    {
        calls.push_back("EndScene");
        return true;
    }
    bool SetDepthBuffer(int32_t s) override
    {
        calls.push_back("SetDepthBuffer " + std::to_string(s));
        return targetResult;
    }
    bool SetRenderTarget(vx::Texture*) override
    {
        calls.push_back("SetRenderTarget");
        return targetResult;
    }
    void SetViewport(const float* r) override { calls.push_back("SetViewport " + Rect(r)); }
    void SetClipRect(const float* r) override { calls.push_back("SetClipRect " + Rect(r)); }
    int32_t SetMode(const vx::DisplayMode*) override
    {
        calls.push_back("SetMode");
        return modeResult;
    }
    void SetLight(int32_t i, const vx::LightDesc* l) override
    {
        calls.push_back("SetLight " + std::to_string(i));
        // Copied, because the caller's record need not outlive the call.
        lastLight = *l;
    }
    void SetAmbientColour(const float*) override { calls.emplace_back("SetAmbientColour"); }
    void SetLightMask(uint32_t m) override
    {
        calls.push_back("SetLightMask");
        lastMask = m;
    }
    void EnableStencil(bool) override { calls.push_back("EnableStencil"); }
    void DrawPrimSet(vx::PrimSet*) override { calls.push_back("DrawPrimSet"); }
    int32_t DrawPrimitives(vx::Shader*, int32_t type, const vx::ImmediateVertex* v, int32_t count) override
    {
        calls.push_back("DrawPrimitives");
        lastType = type;
        lastVertices.assign(v, v + count);
        return drawResult;
    }

    size_t Count(const std::string& call) const
    {
        size_t n = 0;
        // Compares whole strings, so calls recorded with arguments need them in the search text:
        // "SetLight 2" is not counted under "SetLight".
        for (const std::string& c : calls) n += c == call;
        return n;
    }

private:
    // std::to_string writes six decimals, so 0.5 is recorded as 0.500000 and expected strings must
    // be spelt that way.
    static std::string Rect(const float* r)
    {
        return std::to_string(r[0]) + "," + std::to_string(r[1]) + "," + std::to_string(r[2]) + "," +
               std::to_string(r[3]);
    }
};

inline vx::DriverArray InspectCounting(int32_t* version, int32_t* revision, int32_t*)
{
    // Static because the returned range points at it after the function has ended. The range is
    // half open and holds this one description.
    static const vx::DriverDesc s_desc = [] {
        vx::DriverDesc d;
        d.name = kCountingName;
        d.description = "Counts calls";
        return d;
    }();
    *version = vx::kDriverVersion;
    *revision = vx::kDriverRevision;
    return {&s_desc, &s_desc + 1};
}

inline vx::Device* CreateCounting(int32_t, const char*)
{
    // Ownership passes to the caller as a raw pointer.
    return std::make_unique<CountingDevice>().release();
}

class DeviceLayerTest : public ::testing::Test {
protected:
    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }

    static void Clean()
    {
        // Nested scenes need one end each. The loop stops at depth 0, where vxEndScene returns
        // false, and it runs while the device still exists.
        while (vxEndScene()) {}
        // Checked first because destroying with no device open traces a message.
        if (vxGetDevice()) vxDestroyDevice();
        // Needed as well as the destroy, since the state cache outlives the device.
        vxResetState();
        vxClearBuiltInDrivers();
        // A test may have installed a local object that is already gone by TearDown, so the layer
        // must not keep the pointer.
        vxSetWindowServices(nullptr);
    }

    static bool OpenNull()
    {
        vx::DriverDesc desc;
        desc.name = "Null";
        return vxOpenDevice(&desc);
    }

    // Opens the counting device through the built-in driver table (which is
    // asked only when the drivers folder has a library).
    static CountingDevice* OpenCounting()
    {
        vxRegisterBuiltInDriver(&InspectCounting, &CreateCounting);
        int32_t status = 0;
        vxEnumerateDrivers(&status, VX_TEST_DRIVER_DIR);
        for (const vx::DriverDesc& d : vxGetDriverList()) {
            // The static cast relies on the name check: an entry called Counting is made by
            // CreateCounting.
            if (d.name == kCountingName && vxOpenDevice(&d)) return static_cast<CountingDevice*>(vxGetDevice());
        }
        ADD_FAILURE() << "counting device did not open";
        return nullptr;
    }
};

} // namespace vxtest
