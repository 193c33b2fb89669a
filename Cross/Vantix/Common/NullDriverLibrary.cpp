// The null driver library, "vxnull.so" in the drivers folder. It lists the
// built-in null device ("Null") so that a run without a screen finds it by
// the same discovery as any real driver: the device layer opens a
// description named "Null" itself, so this library's create function is
// never reached and makes nothing.
#include "Cross/Vantix/Common/NullDisplayModes.h"
#include "Cross/Vantix/Common/vxDriver.h"

#include <vector>

namespace {

const std::vector<vx::DriverDesc>& Devices()
{
    static const std::vector<vx::DriverDesc> s_devices = [] {
        vx::DriverDesc d;
        d.name = "Null";
        d.description = "Null device: draws nothing";
        d.adapter = 0;
        d.capabilityFlags = vx::kNullDriverCapabilities;
        d.modes = vx::NullDisplayModes();
        return std::vector<vx::DriverDesc>{d};
    }();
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
    *version = vx::kDriverVersion;
    *revision = vx::kDriverRevision;
    *status = 0;
    const std::vector<vx::DriverDesc>& devices = Devices();
    return {devices.data(), devices.data() + devices.size()};
}

extern "C" __attribute__((visibility("default"))) vx::Device* vxCreateDevice(int32_t, const char*)
{
    return nullptr;
}
