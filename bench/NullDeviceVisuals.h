#pragma once
// What the application sets up for every game a benchmark plays: the null
// device, open for the rest of the program, and the entity visuals (every
// entity the factories make gets its animator), registered for the rest of
// it (they hold no state).
#include "Cross/Vantix/Common/Vantix.h"
#include "simvis/EntityVisualsImp.h"

namespace benchvis {

inline void OpenNullDeviceAndVisuals()
{
    if (!vxGetDevice()) {
        vx::DriverDesc null;
        null.name = "Null";
        vxOpenDevice(&null);
    }
    static EntityVisualsImp visuals;
    if (!GetEntityVisuals()) SetEntityVisuals(&visuals);
}

} // namespace benchvis
