// A renderer driver library for the discovery tests. One source builds
// several libraries; the compile definitions choose what its inspect call
// answers:
//   VX_TEST_GOOD          version 4, revision 32, three devices
//   VX_TEST_VERSION=n     a different version
//   VX_TEST_REVISION=n    a different revision
//   VX_TEST_STATUS=n      writes that status
//   VX_TEST_NO_DEVICES    an empty device array
//   VX_TEST_NO_CREATE     no "vxCreateDevice" export
//   VX_TEST_MESS_FP       its start-up code changes the rounding mode, as
//                         some drivers' runtimes change the floating-point
//                         environment
// Its devices record what the layer does to them into a log the test hands
// over with control operation kControlAttachLog.
#include "Cross/Vantix/Common/vxDriver.h"

#include "TestDriverProtocol.h"

#include <memory>
#include <string>
#include <vector>

#ifndef VX_TEST_VERSION
#define VX_TEST_VERSION 4
#endif
#ifndef VX_TEST_REVISION
#define VX_TEST_REVISION 32
#endif

#ifdef VX_TEST_MESS_FP
#include <cfenv>
#endif

namespace {

using vx::testdriver::Log;

#ifdef VX_TEST_MESS_FP
const int g_messedRounding = std::fesetround(FE_UPWARD);
#endif

class RecordingDevice final : public vx::Device {
public:
    RecordingDevice(int32_t adapter, std::string name) : m_adapter(adapter), m_name(std::move(name)) {}
    ~RecordingDevice() override { Note("destroyed"); }

    bool Open() override
    {
        Note("Open");
        return m_name != vx::testdriver::kRefusingDevice;
    }
    void Close() override { Note("Close"); }
    const vx::DriverDesc* GetDriverInfo() override { return nullptr; }
    int32_t SetMode(const vx::DisplayMode* mode) override
    {
        Note("SetMode");
        m_mode = *mode;
        return 2;
    }
    const vx::DisplayMode* GetMode() override { return &m_mode; }
    void ResetResources() override {}
    vx::Shader* CreateShader() override { return nullptr; }
    vx::Texture* CreateTexture() override { return nullptr; }
    vx::VertexSet* CreateVertexSet() override { return nullptr; }
    vx::PrimSet* CreatePrimSet() override { return nullptr; }
    intptr_t Control(int32_t operation, void* data) override
    {
        switch (operation) {
        case vx::testdriver::kControlAttachLog:
            m_log = static_cast<Log*>(data);
            Note("adapter " + std::to_string(m_adapter) + " " + m_name);
            return 1;
        case vx::CONTROL_SET_LIBRARY: m_library = data; return 0;
        case vx::CONTROL_GET_LIBRARY: Note("GetLibrary"); return reinterpret_cast<intptr_t>(m_library);
        case vx::testdriver::kControlHasLibrary: return m_library != nullptr;
        default: return 0;
        }
    }
    bool BeginScene() override { return true; }
    bool EndScene() override { return true; }
    int32_t Present() override { return 0; }
    void Clear(int32_t, uint32_t, float, int32_t) override {}
    void ReservedA(int32_t) override {}
    void NextFrame() override {}
    bool SetDepthBuffer(int32_t) override { return true; }
    bool SetRenderTarget(vx::Texture*) override { return true; }
    void DrawPrimSet(vx::PrimSet*) override {}
    int32_t DrawPrimitives(vx::Shader*, int32_t, const vx::ImmediateVertex*, int32_t) override { return 0; }
    int32_t BeginBatch() override { return 0; }
    void EndBatch() override {}
    void SetViewport(const float*) override {}
    void SetClipRect(const float*) override {}
    void LoadMatrix(int32_t, const float*) override {}
    void MultMatrix(int32_t, const float*) override {}
    void PushMatrix(int32_t) override {}
    void PopMatrix(int32_t) override {}
    void GetMatrix(int32_t, float*) override {}
    void SetCullMode(int32_t) override {}
    void ReservedB(int32_t, int32_t) override {}
    void ReservedC(int32_t, int32_t) override {}
    void SetFillMode(int32_t) override {}
    void SetLight(int32_t, const vx::LightDesc*) override {}
    void SetAmbientColour(const float*) override {}
    void EnableLight(int32_t, bool) override {}
    void SetLightMask(uint32_t) override {}
    void SetDepthWrite(bool) override {}
    void SetDepthFunc(int32_t) override {}
    void SetDepthRange(float, float) override {}
    void SetDepthBias(float) override {}
    void EnableStencil(bool) override {}
    void SetStencilWriteMask(uint32_t) override {}
    void SetStencilFunc(int32_t, int32_t, uint32_t) override {}
    void SetStencilOps(int32_t, int32_t, int32_t) override {}
    void SetFog(const vx::FogDesc*) override {}
    bool EnableFog(bool) override { return false; }
    void SetColourWriteMask(uint32_t) override {}
    void* GetUIRenderer() override { return nullptr; }
    void ReservedD() override {}

private:
    void Note(const std::string& event)
    {
        if (m_log) m_log->push_back(event);
    }

    int32_t m_adapter;
    std::string m_name;
    vx::DisplayMode m_mode;
    void* m_library = nullptr;
    Log* m_log = nullptr; // the test's, outlives the device
};

std::vector<vx::DriverDesc> MakeDevices()
{
    std::vector<vx::DriverDesc> devices;
#ifndef VX_TEST_NO_DEVICES
    for (int32_t adapter = 0; adapter < 2; ++adapter) {
        vx::DriverDesc d;
        d.id[0] = static_cast<uint8_t>(0xA0 + adapter);
        d.name = vx::testdriver::kRecordingDevice;
        d.description = "Recording device " + std::to_string(adapter);
        d.libraryPath = "ignored by the layer";
        d.adapter = adapter;
        d.capabilityFlags = vx::CAPS_ANTIALIAS;
        vx::DisplayMode mode;
        mode.width = 1024;
        mode.height = 768;
        mode.bitsPerPixel = 32;
        d.modes.push_back(mode);
        d.driverData[63] = 0x5A;
        devices.push_back(d);
    }
    vx::DriverDesc refusing;
    refusing.name = vx::testdriver::kRefusingDevice;
    refusing.description = "Refuses to open";
    devices.push_back(refusing);
#endif
    return devices;
}

const std::vector<vx::DriverDesc>& Devices()
{
    static const std::vector<vx::DriverDesc> s_devices = MakeDevices();
    return s_devices;
}

} // namespace

// The loader and the driver are C++ built by one compiler: extern "C" only
// gives the entry point the unmangled name the loader looks up.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
extern "C" __attribute__((visibility("default"))) vx::DriverArray vxInspectDLL(int32_t* version, int32_t* revision,
                                                                               int32_t* status)
{
    *version = VX_TEST_VERSION;
    *revision = VX_TEST_REVISION;
#ifdef VX_TEST_STATUS
    *status = VX_TEST_STATUS;
#else
    *status = 0;
#endif
    const std::vector<vx::DriverDesc>& devices = Devices();
    return {devices.data(), devices.data() + devices.size()};
}

#ifndef VX_TEST_NO_CREATE
extern "C" __attribute__((visibility("default"))) vx::Device* vxCreateDevice(int32_t adapter, const char* name)
{
    const std::string text = name ? name : "";
    if (text != vx::testdriver::kRecordingDevice && text != vx::testdriver::kRefusingDevice) return nullptr;
    // Ownership passes to the device layer, which disposes of it with Release.
    return std::make_unique<RecordingDevice>(adapter, text).release();
}
#endif
