#pragma once
// What the program requires of a renderer driver library, and the table of
// drivers built into the program.
//
// A driver library lives in the drivers folder, is named "vx*.so" with no
// '_' in its file name, and exports two C functions:
//   vxInspectDLL: writes version 4 and revision 32 (kDriverVersion,
//     kDriverRevision), writes *status = 1 when the machine cannot run its
//     devices, and returns its array of device descriptions;
//   vxCreateDevice: makes a new, unopened device for an adapter and device
//     name, or null.
// Its devices keep the handle given with Control(CONTROL_SET_LIBRARY, handle)
// and return it from Control(CONTROL_GET_LIBRARY, null), so that the layer
// can unload the library once the device is gone.
#include "Cross/Vantix/Common/vxInterfaces.h"

#include <cstdint>
#include <vector>

namespace vx {

struct DriverArray {
    const DriverDesc* begin = nullptr;
    const DriverDesc* end = nullptr;
};

using InspectFunction = DriverArray (*)(int32_t* version, int32_t* revision, int32_t* status);
using CreateFunction = Device* (*)(int32_t adapter, const char* name);

constexpr const char* kInspectExport = "vxInspectDLL";
constexpr const char* kCreateExport = "vxCreateDevice";

struct BuiltInDriver {
    InspectFunction inspect = nullptr;
    CreateFunction create = nullptr;
    std::vector<DriverDesc> devices; // filled by the last enumeration
};

} // namespace vx

// Appends a built-in driver with an empty device list. Built-in drivers are
// asked only when the drivers folder holds at least one library.
void vxRegisterBuiltInDriver(vx::InspectFunction inspect, vx::CreateFunction create);
const std::vector<vx::BuiltInDriver>& vxGetBuiltInDrivers();
// Empties the built-in table (tests, and the program's shutdown).
void vxClearBuiltInDrivers();
