#pragma once
// The null render device for the harnesses whose readers make device
// objects (textures, meshes, shaders): opened by the first input and kept
// for the rest of the run.
#include "Cross/Vantix/Common/Vantix.h"

namespace fuzz {

inline void OpenNullDevice()
{
    if (vxGetDevice()) return;
    vx::DriverDesc null;
    null.name = "Null";
    vxOpenDevice(&null);
}

} // namespace fuzz
