#pragma once
// Internal: the device layer's program-wide state (the active device, the
// render-state cache, the driver tables). One named singleton; the flat
// functions are its only users.
#include "Cross/Vantix/Common/vxDriver.h"
#include "Cross/Vantix/Common/vxWindow.h"

#include <vector>

namespace vx {

struct RenderStateCache {
    int32_t sceneDepth = 0;
    int32_t depthBuffer = 1;
    Texture* renderTarget = nullptr;
    float viewport[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    float clipRect[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    int32_t cullMode = 1;
    int32_t fillMode = 0;
    float ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    uint32_t lightMask = 0;
    bool depthWrite = false;
    int32_t depthFunc = kCompareAlways;
    float depthRange[2] = {0.0f, 1.0f};
    float depthBias = 0.0f;
    bool stencilEnable = false;
    uint32_t stencilWriteMask = 0xFFFFFFFF;
    int32_t stencilFunc = kCompareAlways;
    int32_t stencilRef = 0;
    uint32_t stencilMask = 0xFFFFFFFF;
    int32_t stencilOps[3] = {0, 0, 0};
    bool fogEnable = false;
    uint32_t colourWriteMask = 15;
};

class DeviceLayerGlobals {
public:
    static DeviceLayerGlobals& Instance();

    Device* device = nullptr; // owned through Release (vxDestroyDevice)
    RenderStateCache cache;
    // Not reset by vxResetState: all zero at program start (the constructor
    // clears the lights, whose record defaults are not zero) until first set.
    LightDesc lights[8];
    FogDesc fog;
    DisplayMode mode;
    DriverDesc activeDriver;

    std::vector<DriverDesc> driverList;
    std::vector<BuiltInDriver> builtIn;

    WindowServices* windowServices = nullptr; // not owned
    WindowHandle gameWindow = nullptr;

private:
    DeviceLayerGlobals();
};

} // namespace vx
