#pragma once
// Opens the null device for a test whose game draws on one.
#include "Cross/Vantix/Common/Vantix.h"
#include "Cross/Vantix/Common/vxRecords.h"

#include <cstdint>

// The null device opened and set to a mode as the display set-up does it,
// with or without a stencil buffer (surface flag 8); destroyed at the end.
class NullScreen {
public:
    explicit NullScreen(int32_t surfaceFlags)
    {
        vx::DriverDesc desc;
        desc.name = "Null";
        vx::DisplayMode mode;
        mode.width = 800;
        mode.height = 600;
        mode.bitsPerPixel = 32;
        mode.surfaceFlags = surfaceFlags;
        mode.modeFlags = vx::MODE_32BIT | vx::MODE_NOVSYNC;
        opened = vxOpenDevice(&desc) && vxSetMode(&mode) == 2;
    }
    ~NullScreen()
    {
        if (vxGetDevice()) vxDestroyDevice();
    }
    NullScreen(const NullScreen&) = delete;
    NullScreen& operator=(const NullScreen&) = delete;

    bool opened = false;
};
