// The OpenGL driver library, "vxgl.so" in the drivers folder: lists one
// device when EGL gives a display without a window system and an OpenGL
// configuration with depth and stencil; status 1 and no devices otherwise.
#include "Cross/Vantix/Common/vxDriver.h"
#include "Cross/Vantix/GL/GlDevice.h"
#include "Cross/Vantix/GL/GlDriverInfo.h"

#include <cstring>
#include <memory>
#include <new>

#if defined(__clang__)
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
extern "C" __attribute__((visibility("default"))) vx::DriverArray vxInspectDLL(int32_t* version, int32_t* revision,
                                                                               int32_t* status)
{
    *version = vx::kDriverVersion;
    *revision = vx::kDriverRevision;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    if (!vx::OpenGlDisplay(&display, &config)) {
        *status = 1;
        return {};
    }
    // Left initialised for the device (see GlDevice::Close).
    static_cast<void>(display);
    *status = 0;
    const vx::DriverDesc& desc = vx::GlDriverDescription();
    return {&desc, &desc + 1};
}

extern "C" __attribute__((visibility("default"))) vx::Device* vxCreateDevice(int32_t adapter, const char* name)
{
    if (adapter != 0 || !name || std::strcmp(name, vx::kGlDeviceName) != 0) return nullptr;
    try {
        return std::make_unique<vx::GlDevice>().release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
