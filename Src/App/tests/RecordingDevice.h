#pragma once
// A null device that keeps the last immediate draw it was given, opened as
// the active device through the driver list as the program opens one, so a
// test sees the vertices that drawing code hands the device.
#include "Cross/Vantix/Common/NullDevice.h"
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxDriver.h"
#include "Engine/TestSupport/TempFolder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace apptest {

class RecordingDevice final : public vx::NullDevice {
public:
    int32_t DrawPrimitives(vx::Shader* shader, int32_t type, const vx::ImmediateVertex* vertices,
                           int32_t count) override
    {
        ++draws;
        lastShader = shader;
        lastType = type;
        lastVertices.assign(vertices, vertices + count);
        return count;
    }
    int draws = 0;
    vx::Shader* lastShader = reinterpret_cast<vx::Shader*>(1);
    int32_t lastType = -1;
    std::vector<vx::ImmediateVertex> lastVertices;

    static constexpr const char* kName = "Recording";

    // Opens a recording device as the active one, listed from the given
    // (empty) drivers folder; null when it did not open. CloseAll undoes it.
    static RecordingDevice* Open(const TempFolder& driversFolder)
    {
        CloseAll();
        // Built-in drivers are asked only when the drivers folder has a
        // library file; this one is passed over for its '_'.
        driversFolder.Write("vx_placeholder.so", "");
        vxRegisterBuiltInDriver(&Inspect, &Create);
        int32_t status = 0;
        vxEnumerateDrivers(&status, (driversFolder.Path().string() + "/").c_str());
        for (const vx::DriverDesc& d : vxGetDriverList()) {
            if (d.name == kName && vxOpenDevice(&d)) return static_cast<RecordingDevice*>(vxGetDevice());
        }
        return nullptr;
    }
    // Ends any open scene, closes the active device and forgets the
    // built-in drivers.
    static void CloseAll()
    {
        while (vxEndScene()) {}
        if (vxGetDevice()) vxDestroyDevice();
        vxResetState();
        vxClearBuiltInDrivers();
    }

private:
    static vx::DriverArray Inspect(int32_t* version, int32_t* revision, int32_t*)
    {
        static const vx::DriverDesc s_desc = [] {
            vx::DriverDesc d;
            d.name = kName;
            return d;
        }();
        *version = vx::kDriverVersion;
        *revision = vx::kDriverRevision;
        return {&s_desc, &s_desc + 1};
    }
    static vx::Device* Create(int32_t, const char*) { return std::make_unique<RecordingDevice>().release(); }
};

} // namespace apptest
